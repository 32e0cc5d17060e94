/*
 * Converts operand values between the controller's little-endian bytes and text, and searches for
 * the highest index that can be read. For R to L, Parse and ValueText are opposite directions over
 * the same ValueSize bytes, and the Kind number serves both as table index and as the port's
 * operand type. HighestSearch holds the state of the bisection: ProbeHighest drives it in a loop,
 * while ProbeHighestAsync feeds it one answer at a time. Text records (X) have their own
 * functions, and the operand reads and writes here refuse them.
 */
#include "korvel/online/OperandValues.h"

#include "comm/TMplComPort.h"
#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"
#include "support/NumberText.h"
#include "comm/PortFailureText.h"
#include "support/Texts.h"

#include <QStringList>

#include <cstring>
#include <limits>
#include <memory>

namespace OperandValues {

int ValueSize(Kind kind)
{
    switch (kind) {
    case R: return 1;
    case M: return 2;
    case D:
    case L: return 4;
    case X: return TextRecordSize;
    }
    return 0;
}

QChar Letter(Kind kind)
{
    // Kind is the index, so the order has to follow the enum, with D (2) before L (3). The same
    // holds for the other tables indexed by Kind.
    static const char letters[] = "RMDLX";
    return QLatin1Char(letters[int(kind)]);
}

int DescriptionType(Kind kind)
{
    static const int bits[] = {1, 2, 4, 256, 2048};
    return bits[int(kind)];
}

int TextStartWord(int index)
{
    // Records run downwards from the top: index 0 begins at word 2975 and index 119 at word 0. The
    // 25 words are the 50 bytes of one record.
    return 3000 - 25 * (index + 1);
}

namespace {

QString bytesHex(const uint8_t *p)
{
    return QString::asprintf("%02X%02X %02X%02Xh", p[3], p[2], p[1], p[0]);
}

float asFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

QString ValueText(Kind kind, const uint8_t *v, const TextStyle &style)
{
    switch (kind) {
    case R:
        // A byte that is neither 0 nor 255 still reads as 1, with the doubt shown: 01h gives
        // "1[?]".
        return v[0] == 0 ? QStringLiteral("0") : v[0] == 255 ? QStringLiteral("1") : QStringLiteral("1[?]");
    case M: {
        const int16_t m = LeReader(v, 2).i16At(0);
        // Without the uint16_t cast a negative value would be sign-extended: -1 shows as FFFFh,
        // not FFFFFFFFh.
        return style.hex ? QString::asprintf("%04Xh", unsigned(uint16_t(m))) : QString::number(m);
    }
    case D: {
        if (style.hex)
            return bytesHex(v);
        const uint32_t bits = LeReader(v, 4).u32At(0);
        if (!IsFiniteFloat(bits))
            return style.invalid;
        return QString::asprintf("%.*f", style.precision, double(asFloat(bits)));
    }
    case L: {
        const uint32_t bits = LeReader(v, 4).u32At(0);
        if (!style.hex)
            return QString::number(int32_t(bits));
        return style.longHex8 ? QString::asprintf("%08Xh", bits) : bytesHex(v);
    }
    case X:
        return RecordText(QByteArray(reinterpret_cast<const char *>(v), TextRecordSize));
    }
    return {};
}

QString EditText(Kind kind, const uint8_t *value, int precision, bool hex)
{
    TextStyle s;
    // Parse has no "H" branch for D, so a float is offered in decimal even when hexadecimal is
    // asked for.
    s.hex = hex && kind != D;
    s.precision = precision < 0 ? 0 : precision;
    s.invalid = QStringLiteral("0");
    return ValueText(kind, value, s);
}

namespace {

// "H" form: the first "H" removed, the rest hexadecimal digits only.
bool parseHex(QString text, uint64_t max, uint64_t &out)
{
    // Both callers have checked that an "H" is there, since its position is used as found. A
    // second "H" stays in the text and fails the conversion.
    text.remove(text.indexOf(QLatin1Char('H')), 1);
    text = text.trimmed();
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok, 16);
    if (!ok || v > max)
        return false;
    out = v;
    return true;
}

void putLe(QByteArray &out, uint32_t v, int n)
{
    // Low byte first, and only the low n bytes: -2 as an M value gives FE FF.
    out.resize(n);
    for (int i = 0; i < n; ++i)
        out[i] = char(v >> (8 * i));
}

} // namespace

bool Parse(Kind kind, const QString &typed, QByteArray &value)
{
    const QString t = typed.trimmed().toUpper();
    switch (kind) {
    case R:
        if (t == QLatin1String("0") || t == QLatin1String("OFF")) {
            putLe(value, 0, 1);
            return true;
        }
        if (t == QLatin1String("1") || t == QLatin1String("ON")) {
            putLe(value, 255, 1);
            return true;
        }
        return false;
    case M: {
        if (t.contains(QLatin1Char('H'))) {
            uint64_t v = 0;
            if (!parseHex(t, 0xFFFF, v))
                return false;
            putLe(value, uint32_t(v), 2);
            return true;
        }
        bool ok = false;
        const int v = t.toInt(&ok, 10);
        // A signed or an unsigned 16-bit value; the low 16 bits are stored.
        if (!ok || v < -32768 || v > 65535)
            return false;
        // The cast wraps a negative value, so -1 and 65535 both store FF FF.
        putLe(value, uint32_t(v), 2);
        return true;
    }
    case D: {
        QString text = t;
        if (text.isEmpty())
            return false;
        // Unreadable float text is reported by an exception, which becomes a plain false here as
        // for the other kinds.
        try {
            const float f = ParseFloatText(text);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            putLe(value, bits, 4);
            return true;
        } catch (const EConvertError &) {
            return false;
        }
    }
    case L: {
        if (t.contains(QLatin1Char('H'))) {
            uint64_t v = 0;
            if (!parseHex(t, 0xFFFFFFFFu, v))
                return false;
            putLe(value, uint32_t(v), 4);
            return true;
        }
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok, 10);
        // -2147483648 is refused only in decimal; "80000000H" stores the same bits.
        if (!ok || v <= std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            return false;
        putLe(value, uint32_t(int32_t(v)), 4);
        return true;
    }
    case X:
        // Passes typed, not t, so that a text keeps its case and its outer blanks.
        return ParseText(typed, value);
    }
    return false;
}

bool ParseText(const QString &typed, QByteArray &text)
{
    if (typed.size() > TextMaxLength)
        return false;
    // Only the characters are returned; the record's length byte and padding are not added here.
    text = platform::Cp1252::encode(typed);
    return true;
}

QString RefusedText(Kind kind, int index, const QString &typed)
{
    // What each kind takes, as Parse reads it.
    static const int kTexts[] = {59682, 59683, 59685, 59684, 59686};
    const QString operand = Letter(kind) + QString::asprintf("%04d", index);
    if (kind == X)
        return LoadText(kTexts[int(kind)]).arg(operand, QString::number(typed.size()), QString::number(TextMaxLength));
    // Both values go into one arg call: with chained calls a "%2" typed by the user would be taken
    // for a place marker.
    return LoadText(kTexts[int(kind)]).arg(typed.trimmed(), operand);
}

QString NotWrittenText(Kind kind, int index, const QString &typed, int station, int status, TMplComPort *port)
{
    return LoadText(59687).arg(typed.trimmed(), Letter(kind) + QString::asprintf("%04d", index),
                               LoadText(59691).arg(station))
        + QLatin1Char(' ') + PortFailureText::causeOnPortEnded(port, status, station);
}

QString RecordText(const QByteArray &record)
{
    if (record.isEmpty())
        return {};
    // The length byte is not relied on alone: 200 in a full record is cut to 48, and a 10-byte
    // record gives at most 9 characters.
    const int n = std::min<int>(uint8_t(record.at(0)), std::min<int>(TextMaxLength, int(record.size()) - 1));
    if (n <= 0)
        return {};
    return platform::Cp1252::decodeZ(record.constData() + 1, n);
}

namespace {

QByteArray shownChars(const QByteArray &bytes)
{
    QByteArray out = bytes;
    for (char &c : out)
        if (uint8_t(c) < 32)
            c = '.';
    return out;
}

} // namespace

QString RecordChars(const QByteArray &record)
{
    QByteArray body = record.mid(1, TextRecordSize - 1);
    // Missing bytes are filled with zeros, which shownChars turns into dots, so the column keeps
    // its width of 49.
    body.append(QByteArray(TextRecordSize - 1 - body.size(), '\0'));
    return platform::Cp1252::decode(shownChars(body));
}

QString TextLine(int index, const QByteArray &record, QChar marker)
{
    return QStringLiteral("X%1\t%2%3 [M%4]")
        .arg(index, 4, 10, QLatin1Char('0'))
        .arg(marker)
        .arg(RecordChars(record))
        .arg(TextStartWord(index), 4, 10, QLatin1Char('0'));
}

QStringList TextHexRows(const QByteArray &record)
{
    QByteArray r = record.left(TextRecordSize);
    r.append(QByteArray(TextRecordSize - r.size(), '\0'));
    QStringList rows;
    for (int row = 0; row < 5; ++row) {
        const QByteArray part = r.mid(row * 10, 10);
        QString line = platform::Cp1252::decode(shownChars(part)) + QStringLiteral("   [ ");
        for (char c : part)
            line += QString::asprintf("%02X  ", unsigned(uint8_t(c)));
        line += QStringLiteral(" ]");
        rows << line;
    }
    return rows;
}

// The first index tried is half the bound. With bound 8 and 5 as the last valid index, the reads
// are 4 (valid), 7 (beyond), 5 (valid), 6 (beyond) and 5 again, which then equals the upper limit
// and ends the search with 5.
HighestSearch::HighestSearch(int bound) : m_upper(bound), m_mid(bound / 2) {}

bool HighestSearch::Take(int st)
{
    if (st == 0) {
        m_confirmed = m_lower = m_mid;
        // The extra 1 makes the search advance even when the remaining half rounds to 0. The min
        // holds it at the upper limit, so next equals m_mid only when that limit itself has just
        // been read.
        const int next = std::min(m_upper, m_mid + (m_upper - m_mid) / 2 + 1);
        if (next == m_mid) {
            m_result.highest = m_mid;
            return true;
        }
        m_mid = next;
        return false;
    }
    if (st == OutOfRange || st == OutOfRangeAlt) {
        m_upper = m_mid - 1;
        // Index 0 (or an index read before) is beyond the range: nothing more to find.
        if (m_upper < m_lower) {
            m_result.highest = m_confirmed;
            return true;
        }
        m_mid = std::max(m_lower, m_mid - (m_upper - m_lower) / 2 - 1);
        return false;
    }
    // Any other status ends the search with highest still -1, even if lower indexes were
    // confirmed, so callers have to look at status first.
    if (st != TypeNotDefined)
        m_result.status = st;
    return true;
}

ProbeResult ProbeHighest(const ReadOne &read, int bound)
{
    HighestSearch search(bound);
    while (!search.Take(read(search.Next()))) {
    }
    return search.Result();
}

void ProbeHighestAsync(const ReadOneAsync &read, int bound, std::function<void(const ProbeResult &)> done)
{
    struct State
    {
        HighestSearch search;
        ReadOneAsync read;
        std::function<void(const ProbeResult &)> done;
        std::function<void()> post;
    };
    auto state = std::make_shared<State>(State {HighestSearch(bound), read, std::move(done), {}});
    // Each answer posts the next read; the chain holds itself through its callback and
    // lets go once the search has ended.
    state->post = [weak = std::weak_ptr<State>(state)] {
        const std::shared_ptr<State> s = weak.lock();
        if (!s)
            return;
        const auto taken = [s](int st) {
            if (!s->search.Take(st)) {
                s->post();
                return;
            }
            // Moved out of the state before the call, so that the callback and what it captured
            // are released once this answer has been handled.
            const auto finish = std::move(s->done);
            if (finish)
                finish(s->search.Result());
        };
        const int r = s->read(s->search.Next(), taken);
        // A read that was not posted does not call taken, so its status is fed to the search here.
        if (r != 0)
            taken(r);
    };
    state->post();
}

int ReadOperandsAsync(TMplComPort *port, int station, Kind kind, int first, int count, Done done)
{
    if (!port || kind == X)
        return -1;
    // The kinds R..L are the port's operand types.
    return port->ReadOperandsAsync(station, int(kind), first, count, std::move(done));
}

int WriteOperandAsync(TMplComPort *port, int station, Kind kind, int index, const QByteArray &value, Done done)
{
    if (!port || kind == X)
        return -1;
    // Surplus bytes are cut off to fit the one operand; a value that is too short goes to the port
    // as it is.
    return port->WriteOperandsAsync(station, int(kind), index, value.left(ValueSize(kind)), std::move(done));
}

void ProbeHighestAsync(TMplComPort *port, int station, Kind kind, int bound,
                       std::function<void(const ProbeResult &)> done)
{
    ProbeHighestAsync(
        [port, station, kind](int index, std::function<void(int)> answered) {
            return ReadOperandsAsync(port, station, kind, index, 1,
                                     [answered](int st, const QByteArray &) { answered(st); });
        },
        bound, std::move(done));
}

} // namespace OperandValues
