// Value texts, parsing and the range probe of the variable dumps; the variable log's
// checks and lines; the memory dump's lines, steps and changes; the PID tables, block
// and supervision file.

#include "korvel/online/MemoryDump.h"
#include "korvel/online/OperandValues.h"
#include "korvel/online/PidSupervision.h"
#include "korvel/online/VariableLog.h"
#include "support/Texts.h"
#include "tests/LanguageCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace OperandValues;

namespace {

// Puts the low n bytes of v in a QByteArray, lowest byte first, whatever the byte order of the
// host: le(0x6000, 2) gives 00 60. Higher bytes are dropped. n must not exceed 4, since a shift of
// a 32-bit value by 32 or more is undefined.
QByteArray le(uint32_t v, int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// Gives the bytes of a float's bit pattern in the order le() uses: 1.5f is 0x3FC00000, so 00 00 C0
// 3F.
QByteArray floatBytes(float f)
{
    uint32_t bits;
    // Copying the representation keeps the bits exactly; a cast to uint32_t would convert the
    // number, turning 1.5 into 1.
    std::memcpy(&bits, &f, 4);
    return le(bits, 4);
}

// Formats raw bytes through ValueText. Only a pointer is handed over, not a length, so v must hold
// the full width of the kind: one byte for R, two for M, four for D and L.
QString text(Kind k, const QByteArray &v, bool hex = false, int precision = 2, bool longHex8 = true)
{
    TextStyle s;
    s.hex = hex;
    s.precision = precision;
    // The text for an invalid value is supplied here, so the expectations below do not depend on
    // the language chosen by another test.
    s.invalid = QStringLiteral("Inválido");
    s.longHex8 = longHex8;
    return ValueText(k, reinterpret_cast<const uint8_t *>(v.constData()), s);
}

} // namespace

TEST(OperandValuesTest, ValueTexts)
{
    EXPECT_EQ(text(R, le(0, 1)), "0");
    EXPECT_EQ(text(R, le(255, 1)), "1");
    // 0 and 255 are the two regular bytes of an R; another nonzero byte still reads as 1 but
    // carries the [?] mark.
    EXPECT_EQ(text(R, le(7, 1)), "1[?]");
    EXPECT_EQ(text(M, le(0xFFFF, 2)), "-1");
    EXPECT_EQ(text(M, le(0xFFFF, 2), true), "FFFFh");
    EXPECT_EQ(text(M, le(0x00FF, 2), true), "00FFh");
    EXPECT_EQ(text(D, floatBytes(1.5f), false, 3), "1.500");
    // 0x7FC00000 has all exponent bits set and a nonzero fraction, which makes it a NaN, so the
    // caller's invalid text appears.
    EXPECT_EQ(text(D, le(0x7FC00000u, 4)), "Inválido");
    EXPECT_EQ(text(D, le(0x3FC00000u, 4), true), "3FC0 0000h");
    EXPECT_EQ(text(L, le(0xFFFFFFFEu, 4)), "-2");
    // Eight hex digits of an L stay together or split into groups of four according to longHex8;
    // the D above is split even with longHex8 true.
    EXPECT_EQ(text(L, le(0x12345678u, 4), true), "12345678h");
    EXPECT_EQ(text(L, le(0x12345678u, 4), true, 2, false), "1234 5678h");
}

TEST(OperandValuesTest, ParseRulesAndRanges)
{
    // One typed text with its expected verdict; bytes is compared only when the text is to be
    // accepted.
    struct Case {
        Kind kind;
        const char *typed;
        bool ok;
        QByteArray bytes;
    };
    // With a trailing H the digits are hexadecimal, in either case; without it, letters are
    // refused. For M, -1 and 65535 both store FFFFh, while 70000 and 10000H need more than 16
    // bits. For L the lowest decimal expected to pass is -2147483647, stored as 80000001h.
    const Case cases[] = {
        {M, "0FFH", true, le(255, 2)},       {M, "ffH", true, le(255, 2)},
        {M, "-1", true, le(0xFFFF, 2)},      {M, "65535", true, le(0xFFFF, 2)},
        {M, "-32768", true, le(0x8000, 2)},  {M, "70000", false, {}},
        // A 16-bit word is signed or unsigned; below -32768 is no 16-bit value.
        {M, "-32769", false, {}},            {M, "-65536", false, {}},
        {M, "1a", false, {}},                {M, "10000H", false, {}},
        {R, "on", true, le(255, 1)},         {R, "OFF", true, le(0, 1)},
        {R, "1", true, le(255, 1)},          {R, "2", false, {}},
        {L, "-2147483647", true, le(0x80000001u, 4)}, {L, "-2147483648", false, {}},
        {L, "FFFFFFFFH", true, le(0xFFFFFFFFu, 4)},   {L, "x", false, {}},
        {D, "1.25", true, floatBytes(1.25f)}, {D, "abc", false, {}},
    };
    for (const Case &c : cases) {
        QByteArray out;
        EXPECT_EQ(Parse(c.kind, QString::fromLatin1(c.typed), out), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_EQ(out.toHex(), c.bytes.toHex()) << c.typed;
        }
    }
    QByteArray t;
    // The limit lies between these two calls: 48 characters are accepted, 49 refused.
    EXPECT_TRUE(ParseText(QString(48, QLatin1Char('a')), t));
    EXPECT_FALSE(ParseText(QString(49, QLatin1Char('a')), t));
}

TEST(OperandValuesTest, TextLinesAndHexRows)
{
    QByteArray rec(50, '\0');
    rec[0] = 3;
    // Three bytes replace three, so the record keeps its 50 bytes; byte 0 holds 3, the number of
    // letters that follow it.
    rec.replace(1, 3, "ABC");
    const QString line = TextLine(0, rec);
    EXPECT_TRUE(line.startsWith(QStringLiteral("X0000\t.ABC...")));
    EXPECT_TRUE(line.endsWith(QStringLiteral(" [M2975]")));
    EXPECT_TRUE(TextLine(119, rec, QLatin1Char('?')).endsWith(QStringLiteral(" [M0000]")));
    EXPECT_EQ(RecordText(rec), "ABC");
    const QStringList rows = TextHexRows(rec);
    // Ten bytes a row, so 50 bytes make five rows.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], QStringLiteral(".ABC......   [ 03  41  42  43  00  00  00  00  00  00   ]"));
}

// The probe against a controller whose type holds `count` operands (-1: not defined,
// other negatives: a communication failure); the reads it made are counted.
TEST(OperandValuesTest, ProbeFindsTheHighestIndex)
{
    struct Case {
        int count;
        int bound;
        int status;
        int highest;
    };
    // The bound is itself an index that may be read: 9000 operands under a bound of 8000 give
    // 8000, not 7999. An undefined type and an empty one both end with status 0 and highest -1;
    // only the communication failure passes its status on.
    const Case cases[] = {
        {4096, 8000, 0, 4095}, {1, 8000, 0, 0},     {5, 8000, 0, 4},  {9000, 8000, 0, 8000},
        {-1, 8000, 0, -1},     {0, 8000, 0, -1},    {120, 120, 0, 119}, {-2, 8000, 16038, -1},
    };
    for (const Case &c : cases) {
        std::vector<int> reads;
        // Stands in for the controller: logs the index, then accepts it when it is below the
        // count. With 120 operands, 119 is accepted and 120 is OutOfRange.
        const auto controller = [&](int index) {
            reads.push_back(index);
            if (c.count == -1)
                return TypeNotDefined;
            if (c.count == -2)
                return 16038;
            return index < c.count ? 0 : OutOfRange;
        };
        const ProbeResult r = ProbeHighest(controller, c.bound);
        EXPECT_EQ(r.status, c.status) << c.count;
        EXPECT_EQ(r.highest, c.highest) << c.count;
        // Halving 8001 candidates takes about 13 reads, so 40 leaves room for extra probes yet
        // fails a search that walks the indexes one by one.
        EXPECT_LT(reads.size(), 40u) << c.count; // a bisection, and it ends

        // The same search one posted read at a time: never a second read while one is
        // outstanding, the same indexes, the same result once.
        const std::vector<int> waited = reads;
        // The controller lambda logs into this same vector by reference, so it must be emptied
        // before the second search for the two logs to be comparable.
        reads.clear();
        std::vector<std::function<void()>> outstanding;
        int results = 0;
        ProbeResult chained;
        ProbeHighestAsync(
            [&](int index, std::function<void(int)> done) {
                const int st = controller(index);
                // The answer is kept instead of being delivered inside the call, which imitates a
                // posted read; returning 0 tells the search that the read was accepted.
                outstanding.push_back([done, st] { done(st); });
                return 0;
            },
            c.bound, [&](const ProbeResult &p) { chained = p, ++results; });
        while (!outstanding.empty()) {
            ASSERT_EQ(outstanding.size(), 1u) << c.count;
            // Copied and removed before it is called, because the answer may post the next read,
            // which pushes into this vector while the call is still running.
            const auto answer = outstanding.back();
            outstanding.pop_back();
            answer();
        }
        EXPECT_EQ(results, 1) << c.count;
        EXPECT_EQ(reads, waited) << c.count;
        EXPECT_EQ(chained.status, r.status) << c.count;
        EXPECT_EQ(chained.highest, r.highest) << c.count;
    }
    // A read that cannot be posted ends the search with its status.
    ProbeResult refused;
    // The refusing reader never calls its callback, so the result must arrive before
    // ProbeHighestAsync returns; nothing later could deliver it.
    ProbeHighestAsync([](int, std::function<void(int)>) { return 19063; }, 8000,
                      [&](const ProbeResult &p) { refused = p; });
    EXPECT_EQ(refused.status, 19063);
    EXPECT_EQ(refused.highest, -1);
}

TEST(VariableLogTest, ChecksInOrderWithTheirMessages)
{
    SetTextLanguage(0x0416);
    using VariableLog::Range;
    VariableLog::Ranges ranges;
    // The highest valid index of each kind: 9 for R, 99 for M, 199 for D, and -1 for L.
    VariableLog::Highest highest {9, 99, 199, -1};
    const QList<Kind> order {Kind::R, Kind::M, Kind::D, Kind::L};
    struct Case {
        int kind;
        const char *start;
        const char *count;
        int id;
    };
    // A range ends at start + count - 1: R from 5 with 6 values ends at 10, past 9, and D from 0
    // with 201 ends at 200, past 199. The last case has a valid range, 0 to 9, and fails only
    // because the loop passes an empty file name.
    const Case cases[] = {
        {R, "", "1", 19803}, {R, "0", "x", 19804}, {R, "0", "0", 19805}, {R, "5", "6", 19806},
        {M, "a", "1", 19807}, {M, "99", "2", 19810}, {D, "0", "-1", 19812}, {D, "0", "201", 19814},
        // L uses the texts of D; a type not probed (-1) refuses every range.
        {L, "0", "1", 19814}, {R, "0", "10", 19815},
    };
    for (const Case &c : cases) {
        VariableLog::Ranges r;
        // Only the kind under test gets a range; the others stay as constructed, so the message
        // can come from this one alone.
        r[size_t(c.kind)] = Range {true, QString::fromLatin1(c.start), QString::fromLatin1(c.count)};
        const VariableLog::Check check = VariableLog::CheckRanges(r, highest, order, QString());
        EXPECT_EQ(check.id, c.id) << c.kind << c.start << c.count;
    }
    VariableLog::Ranges r;
    r[R] = Range {true, "5", "6"};
    const VariableLog::Check check = VariableLog::CheckRanges(r, highest, order, QStringLiteral("f.csv"));
    EXPECT_TRUE(VariableLog::CheckText(check).contains(QStringLiteral("R[0...9]")));
    // The range refused with 19815 in the loop passes once a file name is given.
    r[R] = Range {true, "0", "10"};
    EXPECT_EQ(VariableLog::CheckRanges(r, highest, order, QStringLiteral("f.csv")).id, 0);
}

TEST(VariableLogTest, LinesOfBothFormsAndTheFile)
{
    SetTextLanguage(0x0416);
    VariableLog::Ranges ranges;
    ranges[R] = {true, "0", "2"};
    ranges[D] = {true, "100", "2"};
    VariableLog::Values values;
    // Values are packed from the first index of the range, without gaps: one byte for each R, four
    // for each D.
    values[R] = QByteArray::fromHex("00ff");
    values[D] = floatBytes(1.5f) + le(0x7FC00000u, 4);
    VariableLog::Options tab;
    tab.separator = QStringLiteral(";");
    // Kinds follow one another in one list, indexes are padded to four digits, and the D values
    // start from the range's own first index, 100.
    EXPECT_EQ(VariableLog::Lines(ranges, values, tab),
              (QStringList {"R0000;0", "R0001;1", "D0100;1.50", "D0101;Inválido"}));
    VariableLog::Options window;
    window.form = VariableLog::Form::LogWindow;
    window.separator = QStringLiteral(";");
    window.decimalSeparator = QStringLiteral(",");
    // Entry 2 is the first D, after the two R lines. This form puts a space after the separator
    // and uses the chosen decimal separator.
    EXPECT_EQ(VariableLog::Lines(ranges, values, window).at(2), QStringLiteral("D0100; 1,50"));
    // An empty decimal separator keeps the point.
    window.decimalSeparator.clear();
    EXPECT_EQ(VariableLog::Lines(ranges, values, window).at(2), QStringLiteral("D0100; 1.50"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    ASSERT_EQ(VariableLog::Write(path, false, {"a", "b"}), 0);
    // With true the lines are added after those already there, as the read below shows; each line
    // ends in a newline.
    ASSERT_EQ(VariableLog::Write(path, true, {"c"}), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a\nb\nc\n"));
    // Missing folders are not created; the failure comes back as a message id.
    EXPECT_EQ(VariableLog::Write(dir.filePath(QStringLiteral("no/such/log.csv")), true, {"x"}),
              VariableLog::MsgFileAccess);
}

TEST(MemoryDumpTest, LinesStepsAndAddresses)
{
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    const QStringList lines = MemoryDump::Lines(0xFFF0, bytes);
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], QStringLiteral("FFF0h: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  [................]"));
    // FFF0h + 10h is 10000h, and addresses have 16 bits, so the second line starts at 0000h.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0000h: 10 11")));
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral(" [@ABCDEFGHIJKLMNO]")));
    // A page is 100h bytes; going back from 0 wraps to FF00h.
    EXPECT_EQ(MemoryDump::Stepped(0, MemoryDump::Step::PageUp), 0xFF00);
    EXPECT_EQ(MemoryDump::Stepped(0xFFF0, MemoryDump::Step::LineDown), 0);
    EXPECT_EQ(MemoryDump::ParseAddress(QStringLiteral("1a2b")), 0x1A2B);
    EXPECT_EQ(MemoryDump::ParseAddress(QStringLiteral("zz")), 0);
    // Only the last four hex digits count, and text that is not hexadecimal gives 0.
    EXPECT_EQ(MemoryDump::ParseAddress(QStringLiteral("12345")), 0x2345);
}

// The change memo's heading is in the session's language, and a change under it is read.
TEST(MemoryDumpTest, TheChangeHeadingIsInTheSessionsLanguage)
{
    SetTextLanguage(1);
    const QStringList heading = MemoryDump::ChangeHeading(0x0C00);
    // The language outlives the test. The next one sets none and expects the Portuguese heading,
    // so it is put back here.
    SetTextLanguage(0);
    EXPECT_FALSE(language_check::kEnglish.foreign(heading.join(QLatin1Char('\n')))) << heading.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(heading.at(1).endsWith(QStringLiteral("0C00")));
    // The heading is passed along because it was made in a language that is no longer the current
    // one.
    const MemoryDump::Change c = MemoryDump::ParseChange(heading + QStringList {"12", "0AH"}, heading);
    EXPECT_TRUE(c.sendable());
    EXPECT_EQ(c.values.toHex(), QByteArray("0c0a"));
}

TEST(MemoryDumpTest, ChangeMarksInvalidLinesAndHoldsAtMost256Values)
{
    const QStringList heading = MemoryDump::ChangeHeading(0x1234);
    EXPECT_EQ(heading.at(1), QStringLiteral("End. Inicial: 1234"));
    MemoryDump::Change c = MemoryDump::ParseChange(heading + QStringList {"12", "0AH", "300"});
    EXPECT_TRUE(c.invalid);
    EXPECT_FALSE(c.sendable());
    EXPECT_EQ(c.marked.at(4), QStringLiteral("300 <-???"));
    c = MemoryDump::ParseChange(heading + QStringList {"12", "0aH", "255"});
    EXPECT_TRUE(c.sendable());
    EXPECT_EQ(c.values.toHex(), QByteArray("0c0aff"));
    EXPECT_FALSE(MemoryDump::ParseChange(heading).sendable());
    EXPECT_EQ(MemoryDump::ChangeHeading(0xabc).at(1), QStringLiteral("End. Inicial: 0ABC"));
    // One value a line: a second value after the first makes the line invalid.
    c = MemoryDump::ParseChange(heading + QStringList {"AAh BBh", "CCh"}, heading);
    // The line number counts the heading. The bad line adds no value while CCh is still read, so
    // callers must look at sendable() and not only at values.
    EXPECT_EQ(c.firstInvalid, 2);
    EXPECT_EQ(c.marked.at(2), QStringLiteral("AAh BBh <-???"));
    EXPECT_EQ(c.values.toHex(), QByteArray("cc"));
    EXPECT_FALSE(c.sendable());
    EXPECT_TRUE(MemoryDump::ParseChange(heading + QStringList {"0FH 27H"}).invalid);
    EXPECT_TRUE(MemoryDump::ParseChange(heading + QStringList {"0F 27H"}).invalid);
    EXPECT_EQ(MemoryDump::ParseChange(heading + QStringList {" 0fh "}).values.toHex(), QByteArray("0f"));
    // A value typed onto the heading.
    c = MemoryDump::ParseChange({heading.at(0), heading.at(1) + "0Fh", "27h"}, heading);
    EXPECT_EQ(c.firstInvalid, 1);
    // The window's own notes after a failed send are no values.
    EXPECT_EQ(MemoryDump::WithoutNotes(heading + QStringList {"12", "", "...Falha no envio", ""}, {"...Falha no envio"}),
              heading + QStringList {"12"});
    QStringList many = heading;
    // 257 values are one too many; removing one leaves exactly 256, which is allowed.
    for (int i = 0; i < 257; ++i)
        many << QStringLiteral("1");
    EXPECT_TRUE(MemoryDump::ParseChange(many).tooMany);
    many.removeLast();
    EXPECT_TRUE(MemoryDump::ParseChange(many).sendable());

    // A run across FFFFh goes in two pieces, the second from 0000h.
    QList<std::pair<int, int>> pieces;
    // From FFF0h, 16 bytes reach the end of the address space, and the other 256 - 16 = 240 start
    // at 0.
    EXPECT_EQ(MemoryDump::SplitAtWrap(0xFFF0, 256, [&](uint16_t at, int n, int) {
                  pieces << std::make_pair(int(at), n);
                  return 0;
              }),
              0);
    EXPECT_EQ(pieces, (QList<std::pair<int, int>> {{0xFFF0, 16}, {0, 240}}));

    // The same run read later: one piece outstanding at a time, the bytes joined in order,
    // one answer; a failed piece ends the run with its status and no bytes; a refused
    // first piece gives its status and no answer.
    for (const int failAt : {-1, 0, 1, 2}) {
        QList<std::pair<int, int>> asked;
        std::vector<MemoryDump::ReadDone> outstanding;
        int status = -2, calls = 0;
        // A starting text that no read delivers, so an empty result below proves that the answer
        // itself was empty.
        QByteArray got("untouched");
        const int r = MemoryDump::ReadSplitAtWrap(
            0xFFF0, 256,
            [&](uint16_t at, int n, MemoryDump::ReadDone done) {
                // Logged before the refusal, so a refused piece still counts as asked.
                asked << std::make_pair(int(at), n);
                if (failAt == 2)
                    return 7;
                outstanding.push_back(std::move(done));
                return 0;
            },
            [&](int s, const QByteArray &b) { status = s, got = b, ++calls; });
        EXPECT_EQ(r, failAt == 2 ? 7 : 0) << failAt;
        for (int k = 0; !outstanding.empty(); ++k) {
            ASSERT_EQ(outstanding.size(), 1u) << failAt;
            const MemoryDump::ReadDone done = std::move(outstanding.back());
            // Taken off the list before it is answered, since the answer may ask for the next
            // piece and push its own callback here.
            outstanding.pop_back();
            // Each piece is filled with its own letter, a then b, so pieces joined in the wrong
            // order would be noticed.
            done(k == failAt ? 19101 : 0, k == failAt ? QByteArray() : QByteArray(asked.at(k).second, char('a' + k)));
        }
        // A failed first piece means the second is never asked: failAt 0 expects one piece, failAt
        // 1 both.
        EXPECT_EQ(asked, failAt < 0 ? pieces : pieces.mid(0, failAt == 2 ? 1 : failAt + 1)) << failAt;
        EXPECT_EQ(calls, failAt == 2 ? 0 : 1) << failAt;
        if (failAt != 2) {
            EXPECT_EQ(status, failAt < 0 ? 0 : 19101) << failAt;
            EXPECT_EQ(got, failAt < 0 ? QByteArray(16, 'a') + QByteArray(240, 'b') : QByteArray()) << failAt;
        }
    }
}

TEST(PidSupervisionTest, TablesPerGenerationAndTheBlock)
{
    using namespace PidSupervision;
    // The five numbers follow the order of the array in the loop below: three positions in the
    // base data, then the two entry sizes. Generations 2 and 3 share one layout.
    const std::map<int, std::array<int, 5>> layouts = {
        {1, {380, 384, 382, 55, 21}}, {2, {114, 116, 120, 61, 19}}, {3, {114, 116, 120, 61, 19}}, {4, {120, 122, 126, 62, 19}}};
    for (const auto &[g, l] : layouts) {
        const Layout x = LayoutOf(g);
        EXPECT_EQ((std::array<int, 5> {x.blockTableAt, x.operandTableAt, x.countAt, x.blockEntry, x.operandEntry}), l);
    }
    QByteArray base(231, '\0');
    // Three little-endian fields side by side at the generation 4 positions: 00 50 at 120 is
    // 5000h, 00 00 01 00 at 122 is 10000h, and 02 00 at 126 is 2.
    base.replace(120, 8, QByteArray::fromHex("0050" "00000100" "0200"));
    Tables t;
    ASSERT_TRUE(TablesFrom(LayoutOf(4), base, t));
    EXPECT_EQ(t.blockTable, 0x5000);
    EXPECT_EQ(t.operandTable, 0x10000u);
    EXPECT_EQ(t.count, 2);
    // 127 bytes cut the count at 126 in half, so the tables are refused.
    EXPECT_FALSE(TablesFrom(LayoutOf(4), base.left(127), t));

    QByteArray bytes(60, '\0');
    bytes[1] = char(0x81);
    bytes.replace(2, 2, le(0x6000, 2));
    bytes.replace(12, 2, le(0x6004, 2));
    bytes.replace(20, 4, le(0x7F800000u, 4));
    bytes[34] = 0;
    bytes.replace(51, 4, floatBytes(2.5f));
    Block b;
    // A block needs all 60 bytes; one fewer is refused.
    EXPECT_FALSE(DecodeBlock(bytes.left(59), b));
    ASSERT_TRUE(DecodeBlock(bytes, b));
    EXPECT_EQ(b.spAddress, 0x6000);
    EXPECT_EQ(b.ovAddress, 0x6004);
    EXPECT_EQ(FloatOf(b.kc), 2.5f);
    EXPECT_EQ(StateTextId(b), 19990);
    b.state = 0x04;
    EXPECT_EQ(StateTextId(b), 19989);
    b.state = 0x10;
    b.mode = 0;
    EXPECT_EQ(StateTextId(b), 19991);
    // 50 % of 0..4095 is 2047.5: written as 2048.
    EXPECT_EQ(RawWord(2047.5f), 2048);
    // With true the time is in minutes: 90,000 ms are 90 s, or 1.5. With false it is in seconds.
    EXPECT_EQ(TrendTime(90'000, true), 1.5);
    // No wrap after a day.
    EXPECT_EQ(TrendTime(25LL * 3600 * 1000, false), 90000.0);
}

TEST(PidSupervisionTest, SupervisionFileAndApplyRules)
{
    using namespace PidSupervision;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KORVEL_WP.SSP"));
    {
        SupervisionFile missing(path);
        EXPECT_EQ(missing.Place().rect, QRect(50, 50, 700, 445));
        const BlockSettings d = missing.Settings(3);
        // The default tag is built from the block number asked for.
        EXPECT_EQ(d.tag, "PID3");
        EXPECT_EQ(d.acquisitionMs, 1000);
        EXPECT_EQ(d.spMax, 100.0f);
        EXPECT_EQ(d.ovUnit, "%");
    }
    BlockSettings s;
    s.tag = QStringLiteral("Forno");
    // The shortest accepted acquisition time is 500 ms. The texts after it are limits in pairs,
    // and each minimum must lie below its maximum: 10 with 10 is refused like 5 with 1.
    EXPECT_EQ(ParseSettings("499", "0", "200", "0", "100", s), InvalidParameter);
    EXPECT_EQ(ParseSettings("500", "0", "x", "0", "100", s), InvalidParameter);
    EXPECT_EQ(ParseSettings("500", "10", "10", "0", "100", s), InvalidParameter);
    EXPECT_EQ(ParseSettings("500", "0", "100", "5", "1", s), InvalidParameter);
    // A decimal comma is accepted. The tag set earlier survives the parsing, as the saved file
    // shows.
    ASSERT_EQ(ParseSettings("500", "0,1", "200", "0", "100", s), 0);
    s.minutes = true;
    {
        SupervisionFile f(path);
        f.SetSettings(1, s);
        f.SetPlace({QRect(10, 20, 800, 500), 1});
        ASSERT_EQ(f.Save(), 0);
    }
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QString content = QString::fromLatin1(raw.readAll());
    EXPECT_TRUE(content.contains(QStringLiteral("[PID1_SESSION]")));
    EXPECT_TRUE(content.contains(QStringLiteral("PID_TAG=Forno")));
    // 0.1 has no exact float form; the stored float is written with 15 significant digits, which
    // shows its rounding.
    EXPECT_TRUE(content.contains(QStringLiteral("PID_SPMIN=0.100000001490116")));
    EXPECT_TRUE(content.contains(QStringLiteral("PID_TMEBASE=1")));
    EXPECT_TRUE(content.contains(QStringLiteral("M_WIN_WIDTH=800")));
    // A new object has to take its values from the disk, so this checks the file and not what f
    // held in memory.
    SupervisionFile back(path);
    EXPECT_EQ(back.Settings(1).tag, "Forno");
    EXPECT_EQ(back.Settings(1).acquisitionMs, 500);
    EXPECT_FLOAT_EQ(back.Settings(1).spMin, 0.1f);
    EXPECT_TRUE(back.Settings(1).minutes);
    EXPECT_EQ(back.Place().block, 1);

    // A file far beyond any real one is not read: the defaults stand.
    raw.close();
    ASSERT_TRUE(raw.open(QIODevice::Append));
    // The saved settings stay at the front and newlines follow them, so the file exceeds the
    // limit. Had it been read, the tag would still be Forno and the block 1.
    ASSERT_TRUE(raw.write(QByteArray(SupervisionFile::MaxFileSize, '\n')) > 0);
    raw.close();
    SupervisionFile huge(path);
    EXPECT_EQ(huge.Settings(1).tag, "PID1");
    EXPECT_EQ(huge.Place().block, 0);
}
