#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class TMplComPort;

// Value texts, typed-value parsing and the highest-index probe shared by the variable
// dumps and the variable logs. Values are kept in the controller's byte order (little
// endian): R one byte (0 open, 255 closed), M 16-bit signed, D 32-bit float, L 32-bit
// signed; X is the 50-byte text record {length 0..48, characters, zero}.
namespace OperandValues {

enum Kind { R = 0, M = 1, D = 2, L = 3, X = 4 };

constexpr int TextRecordSize = 50;
constexpr int TextMaxLength = 48;
constexpr int TextCount = 120;
// Controller statuses of the typed operand reads.
constexpr int TypeNotDefined = 205;
constexpr int OutOfRange = 206;
constexpr int OutOfRangeAlt = 245;
constexpr int InvalidValue = 19280;

int ValueSize(Kind kind);
QChar Letter(Kind kind);
// The operand-description type bit of the kind (R 1, M 2, D 4, L 256, X 2048).
int DescriptionType(Kind kind);
// The M word at which text operand `index` begins: 3000 - 25 (index + 1).
int TextStartWord(int index);

// R "0", "1" or "1[?]"; M "%d" or "%04Xh"; D "%.*f" or the four bytes "%02X%02X %02X%02Xh"
// from the most significant, `invalid` when not finite; L "%d" or, hexadecimal,
// `longHex8` ? "%08Xh" : "%02X%02X %02X%02Xh". `value` holds ValueSize bytes.
struct TextStyle {
    bool hex = false;
    int precision = 2;
    QString invalid;
    bool longHex8 = true;
};
QString ValueText(Kind kind, const uint8_t *value, const TextStyle &style);

// The text an edit box starts with for a value (decimal unless `hex`).
QString EditText(Kind kind, const uint8_t *value, int precision, bool hex);

// Parses a typed value (upper-cased first) into ValueSize bytes: R "0"/"OFF" -> 0,
// "1"/"ON" -> 255; M with "H" hexadecimal, else decimal, -32768..65535 stored as the
// low 16 bits; D a float text; L with "H" hexadecimal, else decimal (not -2147483648).
// False for anything else.
bool Parse(Kind kind, const QString &typed, QByteArray &value);
// A typed text for an X operand: at most 48 characters, Windows-1252.
bool ParseText(const QString &typed, QByteArray &text);
// Why `typed` was refused for operand `index` of `kind` (Parse false): the value, the
// operand ("M0002") and what the operand takes, in the user's language.
QString RefusedText(Kind kind, int index, const QString &typed);
// A typed value whose write the controller at `station` did not confirm (refused, or its
// answer lost: it may have been written): the value, the operand, the station, then after
// the colon the status's text as a clause; a line that went away names `port` with the
// line's own cause.
QString NotWrittenText(Kind kind, int index, const QString &typed, int station, int status, TMplComPort *port = nullptr);

// The text of an X record after its length byte ("" for length 0).
QString RecordText(const QByteArray &record);
// The 49 bytes after the length byte with bytes below 32 shown as ".".
QString RecordChars(const QByteArray &record);
// "X%04d\t.%s [M%04d]" (marker "?" in place of "." for a doubtful read).
QString TextLine(int index, const QByteArray &record, QChar marker = QLatin1Char('.'));
// The five rows of ten bytes of a record in hexadecimal view.
QStringList TextHexRows(const QByteArray &record);

// The answer of a request made without waiting: the status and the reply's bytes.
using Done = std::function<void(int status, const QByteArray &reply)>;
// Reads `count` consecutive R, M, D or L operands from `first` (ValueSize bytes each), or
// writes one, without waiting (the port component's asynchronous path): `done` gets the
// controller's status and the values as an event. 0 when posted; otherwise the status (-1
// without a port or for X, which the text access reads), and `done` is not called.
int ReadOperandsAsync(TMplComPort *port, int station, Kind kind, int first, int count, Done done);
int WriteOperandAsync(TMplComPort *port, int station, Kind kind, int index, const QByteArray &value, Done done);

// Reads one operand at an index: 0, or the controller's status.
using ReadOne = std::function<int(int index)>;
struct ProbeResult {
    int status = 0;   // 0, or the status that ended the probe
    int highest = -1; // -1: no valid index
};
// Bisection for the highest readable index in 0..bound: 206 or 245 mean beyond the
// last index, 205 that the type is not defined (status 0, highest -1). The search ends
// when index 0 itself is beyond the range (highest -1).
ProbeResult ProbeHighest(const ReadOne &read, int bound);

// The bisection one read at a time: read Next(), give its status to Take, until Take
// says the search has ended.
class HighestSearch
{
public:
    explicit HighestSearch(int bound);
    int Next() const { return m_mid; }
    bool Take(int status);
    const ProbeResult &Result() const { return m_result; }

private:
    int m_upper;
    int m_lower = 0;
    int m_mid;
    int m_confirmed = -1;
    ProbeResult m_result;
};

// Posts the read of one operand; `done` gets its status once. 0 when posted; otherwise
// the status, and `done` is not called.
using ReadOneAsync = std::function<int(int index, std::function<void(int status)> done)>;
// ProbeHighest over reads made without waiting, each posted when the one before has
// answered; `done` gets the result. A read that cannot be posted ends the search with its
// status, `done` then being called before this returns.
void ProbeHighestAsync(const ReadOneAsync &read, int bound, std::function<void(const ProbeResult &)> done);
// The same for the operands of `kind` on a station, one operand read at a time.
void ProbeHighestAsync(TMplComPort *port, int station, Kind kind, int bound,
                       std::function<void(const ProbeResult &)> done);

} // namespace OperandValues
