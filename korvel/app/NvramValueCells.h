#pragma once

#include "korvel/project/TAppProgram.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

// The rules of the NVRAM/Flash value editor apart from its grids: the allocations of the
// project and of the controller and whether they match, and the texts of value cells in
// both directions.
namespace NvramValueCells {

enum List { R = 0, M = 1, D = 2 };
constexpr int ElementSize[3] = {1, 2, 4};

// Where the retained operands and the Flash base of R, M and D lie.
struct Allocation {
    std::array<int, 3> nvOffsets{};
    std::array<int, 3> nvCounts{};
    std::array<int, 3> flashCounts{};   // operands of each Flash area
    std::array<int, 3> nvExtra{};       // the words past D the controller keeps (X; L)
};

// The controller's allocation from its first-generation program header (NVRAM counts,
// Flash area byte sizes; offsets 0), second-generation program base record or
// third-generation program base. Counts are bounded by the record's bytes: a short
// record gives false.
bool FromHeaderGI(const std::array<uint16_t, 3> &nvCounts, const std::array<uint16_t, 6> &flashLayout, Allocation *out);
bool FromProgramBaseGII(const QByteArray &record, Allocation *out);
bool FromProgramBaseGIII(const QByteArray &record, Allocation *out);

Allocation FromProject(const TAppProgram::NvRamAllocation &nv, const TAppProgram::FlashAllocation &flash);

// Synchronising is allowed only when both allocations are the same.
bool Equal(const Allocation &project, const Allocation &controller);

// The text of a project value: R and M whole numbers (M with the hexadecimal flag as at
// least four upper-case digits and "h"), D with 5 significant digits.
QString ProjectText(int list, float value, bool hex);

// The text of a controller value of `bytes` (1, 2 or 4 bytes per operand, little-endian)
// at row `row`; an R byte other than 0 and 255 gives an empty text and sets *invalid.
QString ControllerText(int list, const QByteArray &bytes, int row, bool *invalid);

// Converts a controller cell for sending: R 0 or 1 (stored as 0 or 255), M -32768..32767,
// D a finite real with "." or "," as its separator whatever the locale. False (the value
// 0 stored) for an empty, non-numeric or out-of-range cell. `rewritten` receives the D
// text with the locale's separator.
bool ParseControllerCell(int list, const QString &text, QByteArray &bytes, int row, QChar localeSeparator,
                         QString *rewritten = nullptr);

// The value of a controller cell that was cleared: 255 in Flash mode, 0 in NVRAM mode.
QString ClearedText(bool flash);

// A value typed into a project cell, checked against what the operand holds: R 0 or 1,
// M -32768..32767 or a hexadecimal 0h..FFFFh (nothing after the h), D a real within the
// 32-bit range that the file's six decimal places keep as typed. 0 with the value and its
// hexadecimal flag, else the id of the refusal (RefusalText).
int CheckProjectValue(int list, const QString &text, bool *hex, float *value);
// The refusal of `typed` for `operand` ("M0006"), naming the range the operand takes.
QString RefusedText(int list, const QString &operand, const QString &typed);
// The refusal `id` that CheckProjectValue gave for `typed` in `operand`.
QString RefusalText(int id, const QString &operand, const QString &typed);

// Operand numbers as a message names them: consecutive ones as a range, "R0000–R0007,
// R0010".
QString OperandRanges(char letter, const QList<int> &numbers);

} // namespace NvramValueCells
