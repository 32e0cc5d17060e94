#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The controller memory dump: 256 bytes of the 16-bit address space as sixteen
// hexadecimal and character lines, address stepping and the change of a run of bytes.
namespace MemoryDump {

constexpr int PageBytes = 256;
constexpr int LineBytes = 16;
// The most byte values one change sends.
constexpr int MaxChangeValues = 256;

// "%04Xh: " then 16 x "%02X " then " [" the characters (below 32 as ".") "]"; the
// address of each line is taken modulo 65536.
QStringList Lines(uint16_t start, const QByteArray &bytes);

// The address box: hexadecimal, the low 16 bits; 0 when it does not read.
uint16_t ParseAddress(const QString &text);

enum class Step { LineUp, LineDown, PageUp, PageDown };
uint16_t Stepped(uint16_t start, Step step);

// The change memo's two heading lines.
QStringList ChangeHeading(uint16_t start);

struct Change {
    QByteArray values;
    // The memo lines with " <-???" after every invalid one.
    QStringList marked;
    bool invalid = false;
    // The first invalid line (0-based in the memo), -1 when none.
    int firstInvalid = -1;
    bool tooMany = false;
    bool sendable() const { return !invalid && !tooMany && !values.isEmpty(); }
};
// Every line after the two heading lines is one byte: with "H" hexadecimal (reading
// stops at the "H"), else decimal; 0..255. A line holds one value only: anything after
// it (a second value) makes the line invalid, so that no value lands at an address it
// was not typed for. When `heading` is given, heading lines that differ from it are
// invalid too (a value typed onto them would otherwise be dropped). More than
// MaxChangeValues lines are refused.
Change ParseChange(const QStringList &memoLines, const QStringList &heading = {});

// The memo's lines less the notes the window added to it after a failed send (each an
// empty line and the note), and less the empty lines at its end.
QStringList WithoutNotes(QStringList memoLines, const QStringList &notes);

// Memory access of `n` bytes from `address` through `call`, split where the run would
// cross FFFFh so that each piece stays inside the address space; the bytes past FFFFh
// are those from 0000h on. `call(address, count, offset)` returns 0 or a status.
int SplitAtWrap(uint16_t address, int n, const std::function<int(uint16_t address, int count, int offset)> &call);

// The same split for a read answered later. `read(address, count, done)` posts one piece
// and returns 0, or a status (then its `done` is never called); each piece is posted when
// the one before has answered, and `done(status, bytes)` gets the whole run once (no bytes
// on failure). Returns 0 when the first piece was posted, otherwise its status.
using ReadDone = std::function<void(int status, const QByteArray &bytes)>;
using ReadPiece = std::function<int(uint16_t address, int count, ReadDone done)>;
int ReadSplitAtWrap(uint16_t address, int n, ReadPiece read, ReadDone done);

} // namespace MemoryDump
