#pragma once

#include "korvel/ladder/LadderCell.h"

#include <QByteArray>

#include <array>
#include <cstdint>

// The parameters of one PID element (44 bytes on disk). Record n belongs to the PID
// element whose identifier is Tn.
struct TPidRecord
{
    int32_t SP = -1; // M operand of the setpoint
    int32_t PV = -1; // M operand of the process variable
    int32_t OV = -1; // M operand of the output value
    int32_t GP = -1; // D operand of the proportional gain
    int32_t TI = -1; // D operand of the integral time
    int32_t TD = -1; // D operand of the derivative time
    int32_t ControlWord = 0; // bit 0 direct control, bit 1 bumpless switching
    int32_t OutputType = 0;  // 0 direct, 1 complementary
    float OvMin = 0.0f;      // percent
    float OvMax = 100.0f;
    float OvInit = 0.0f;

    static constexpr int Size = 44;
    static constexpr int ControlDirect = 0x1;
    static constexpr int ControlBumpless = 0x2;

    friend bool operator==(const TPidRecord &, const TPidRecord &) = default;
};

// The program image: 32 PID records, the project binding, the checksum, a reserved
// area and the 3000 x 10 cells. Its stored form is 242,208 bytes:
//   0 PID records (32 x 44), 1408 password (12, stored scrambled form, NUL-terminated),
//   1420 project id, 1424 checksum, 1428 reserved (780), 2208 cells (3000 x 10 x 8).
struct LadderImage
{
    static constexpr int Lines = 3000;
    static constexpr int Columns = 10;
    static constexpr int PidCount = 32;
    static constexpr int PasswordSize = 12;
    static constexpr int ReservedSize = 780;
    static constexpr int CellSize = 8;
    static constexpr int LineSize = Columns * CellSize;
    static constexpr int HeaderSize = PidCount * TPidRecord::Size + PasswordSize + 4 + 4 + ReservedSize;
    static constexpr int CellsSize = Lines * LineSize;
    static constexpr int Size = HeaderSize + CellsSize;

    std::array<TPidRecord, PidCount> pid;
    std::array<char, PasswordSize> password{};
    int32_t projectId = 0;
    uint32_t checksum = 0;
    std::array<uint8_t, ReservedSize> reserved{};
    LadderCell cells[Lines][Columns];

    // Cleared state: zeros everywhere, PID records at their cleared values.
    void clear() { clearFrom(0); }
    // The cleared state except the first `keptCells` cells (in line order), left as
    // they are: a load that writes them next need not clear them first.
    void clearFrom(qsizetype keptCells);

    // The stored form of the image with its first `lines` lines of cells (all of them
    // by default; a .LBF holds only the used lines).
    QByteArray toBytes(int lines = Lines) const;
    // Reads a stored image of exactly Size bytes; false (image untouched) otherwise.
    bool fromBytes(const QByteArray &bytes);

    static void writePid(QByteArray &out, const TPidRecord &record);
    static TPidRecord readPid(const char *data);
    static void writeCell(char *out, const LadderCell &cell);
    static LadderCell readCell(const char *data);
};
