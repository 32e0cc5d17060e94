#include "EmulatedController.h"
#include "LadderReference.h"
#include "LaterGenFixture.h"

#include "korvel/compiler/TMemoryAllocGII.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <map>

#ifdef KORVEL_HAVE_Z80HARNESS

using namespace CodeGenTest;

namespace {

// Compiles drawn ladders through the whole chain and runs them in the emulator next to
// the reference interpreter.
class EmulatedScan : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        for (int k = 0; k < 8; ++k)
            setK(k, k * 7 - 20);
        for (int q = 0; q < 4; ++q) {
            const float f = float(q) * 12.75f - 9.5f;
            descriptions.SetConstant(512, q, QString::number(double(f)), 0, int32_t(bitsOf(f)));
        }
    }

    // Compiles and starts the program; null (with a failure) when that fails.
    std::unique_ptr<EmulatedController> start(const QStringList &rows)
    {
        if (!prepare(rows, true)) {
            ADD_FAILURE() << "front end refused (" << refusal << " at line " << refusalLine << "):\n" << rows.join('\n').toStdString();
            return nullptr;
        }
        gen = codeGen();
        const int error = errorOf([&] { gen->GenerateProgram(qEnvironmentVariable("KORVEL_CODEGEN_LISTING"), nullptr, false); });
        if (error != 0) {
            ADD_FAILURE() << "compile error " << error << ":\n" << rows.join('\n').toStdString();
            return nullptr;
        }
        auto emu = std::make_unique<EmulatedController>(*gen, controllerRecords().programInfo);
        if (!emu->startup()) {
            ADD_FAILURE() << "start-up: " << emu->error();
            return nullptr;
        }
        ladder = std::make_unique<TBaseLadderProg>();
        LadderPicture::draw(*ladder, 0, rows);
        reference = std::make_unique<LadderReference>(*ladder, [this](int type, int n) {
            QString text;
            int flags = 0;
            int32_t value = 0;
            descriptions.GetConstant(type, n, text, flags, value);
            return value;
        });
        reference->startup();
        return emu;
    }

    // One scan of both with the inputs given; the first difference as text.
    std::string scanBoth(EmulatedController &emu, uint32_t inputs, const std::array<int16_t, 8> &words,
                         const std::array<float, 4> &reals = {})
    {
        for (int i = 0; i < 16; ++i) {
            emu.setInput(i, inputs & (1u << i));
            reference->inputs[size_t(i)] = inputs & (1u << i);
        }
        const ProgramHeaderGI &h = gen->Header();
        for (int i = 0; i < std::min<int>(8, h.groups[2].count); ++i) {
            emu.setWord(i, words[size_t(i)]);
            reference->mWords[i] = words[size_t(i)];
        }
        for (int i = 0; i < std::min<int>(4, h.groups[4].count); ++i) {
            emu.setDword(i, bitsOf(reals[size_t(i)]));
            reference->dWords[i] = bitsOf(reals[size_t(i)]);
        }
        if (!emu.scan())
            return "scan: " + emu.error();
        reference->scan();
        // Operands the program uses (the others have no place in memory).
        for (int n = 0; n < h.groups[0].count; ++n)
            if (emu.point(1, n) != reference->r[n])
                return QString::asprintf("R%d: %02X, expected %02X", n, emu.point(1, n), reference->r[n]).toStdString();
        for (int n = 0; n < 16 * h.blockClass[2].count; ++n)
            if (emu.point(16, n) != reference->o[n])
                return QString::asprintf("O%d: %02X, expected %02X", n, emu.point(16, n), reference->o[n]).toStdString();
        for (int n = 0; n < h.groups[2].count; ++n)
            if (emu.word(n) != reference->mWords[n])
                return QString::asprintf("M%d: %d, expected %d", n, emu.word(n), reference->mWords[n]).toStdString();
        for (int n = 0; n < h.groups[4].count; ++n)
            if (emu.dword(n) != reference->dWords[n])
                return QString::asprintf("D%d: %08X, expected %08X", n, emu.dword(n), reference->dWords[n]).toStdString();
        return {};
    }

    std::unique_ptr<TCodeGen> gen;
    std::unique_ptr<TBaseLadderProg> ladder;
    std::unique_ptr<LadderReference> reference;
};

// A random ladder of the kinds the reference knows.
class RandomLadder
{
public:
    explicit RandomLadder(uint32_t seed) : m_rng(seed) {}

    // At least `minimum` rungs before the end of the program.
    QStringList build(int minimum = 0)
    {
        QStringList rows;
        int open = 0;
        const int rungs = std::max(minimum, 3 + pick(6));
        const bool block = pick(2) == 0;
        const int blockNumber = pick(2); // block 0 also runs once at start-up
        for (int i = 0; i < rungs; ++i) {
            const int kind = pick(10);
            if (block && kind == 9) {
                const int count = pick(3);
                // A block on the left rail may be followed by contacts in series, whose
                // text is longer than the block's: the rail, not they, enables it.
                const int trail = count == 0 ? pick(4) : 0;
                rows << (count ? contacts(count) + QLatin1Char(' ') : QString()) + QStringLiteral("BLK=T%1").arg(blockNumber)
                            + (trail ? QLatin1Char(' ') + contacts(trail) : QString()) + fill(count + 1 + trail)
                            + QStringLiteral(" RLY=R%1").arg(m_nextR++);
                QStringList below;
                for (int c = 0; c < count; ++c)
                    below << QStringLiteral(".");
                rows << (below + QStringList{QStringLiteral(":")}).join(' ');
            } else if (kind < 4)
                contactRung(rows);
            else if (kind < 8)
                functionRung(rows);
            else if (kind == 8 && open < 2) {
                const int count = 1 + pick(2);
                rows << contacts(count) + fill(count) + QStringLiteral(" MRL");
                ++open;
            } else if (open > 0) {
                rows << QStringLiteral("- - - - - - - - - EMR");
                --open;
            } else {
                contactRung(rows);
            }
        }
        while (open-- > 0)
            rows << QStringLiteral("- - - - - - - - - EMR");
        rows << QStringLiteral("- - - - - - - - - ENP");
        if (block) {
            rows << QStringLiteral("- - - - - - - - - BBK=T%1").arg(blockNumber);
            for (int i = pick(3); i > 0; --i) {
                const int count = 1 + pick(2);
                rows << contacts(count) + fill(count) + QStringLiteral(" RLY=R%1").arg(m_nextR++);
            }
            const int count = 1 + pick(2);
            rows << contacts(count) + fill(count) + QStringLiteral(" EBK");
        }
        return rows;
    }

private:
    int pick(int n) { return int(m_rng.bounded(uint32_t(n))); }

    QString contact()
    {
        static const char *const kinds[] = {"NOC", "NCC"};
        static const char *const types[] = {"R", "I", "O"};
        // R contacts read the coils of the program (R40 on), so their values change.
        const int t = pick(3);
        return QStringLiteral("%1=%2%3").arg(kinds[pick(2)], types[t]).arg(t == 0 ? 40 + pick(16) : pick(16));
    }

    QString contacts(int count)
    {
        QStringList cells;
        for (int i = 0; i < count; ++i)
            cells << contact();
        return cells.join(' ');
    }

    // "-" cells from the current token count up to column 8.
    QString fill(int used) const
    {
        QStringList cells;
        for (int c = used; c < 9; ++c)
            cells << QStringLiteral("-");
        return cells.isEmpty() ? QString() : QLatin1Char(' ') + cells.join(' ');
    }

    QString output()
    {
        static const char *const outs[] = {"RLY", "RLY", "RLY", "EFS", "EFR", "CFP", "CFT", "SEF", "REF"};
        const bool toO = pick(3) == 0 && m_nextO < 16;
        if (m_nextR >= 1000)
            m_nextR = 40;
        const QString target = toO ? QStringLiteral("O%1").arg(m_nextO++) : QStringLiteral("R%1").arg(m_nextR++);
        return QStringLiteral("%1=%2").arg(outs[pick(9)], target);
    }

    void contactRung(QStringList &rows)
    {
        const int branches = 1 + pick(3);
        std::vector<int> lengths;
        int longest = 0;
        for (int b = 0; b < branches; ++b) {
            lengths.push_back(1 + pick(3));
            longest = std::max(longest, lengths.back());
        }
        const bool second = branches == 1 && m_nextR < 60 && pick(3) == 0;
        QStringList lines;
        for (int b = 0; b < branches; ++b) {
            QStringList cells;
            for (int c = 0; c < longest; ++c)
                cells << (c < lengths[size_t(b)] ? contact() : QStringLiteral("-"));
            if (b + 1 < branches)
                cells.last() += QLatin1Char('|');
            lines << cells.join(' ');
        }
        QStringList tail;
        for (int c = longest; c < 9; ++c)
            tail << (c == 7 && second ? QStringLiteral("-|") : QStringLiteral("-"));
        lines[0] += QLatin1Char(' ') + tail.join(' ') + QLatin1Char(' ') + output();
        if (second) {
            if (lines.size() < 2)
                lines << QString();
            QStringList cells = lines[1].split(' ', Qt::SkipEmptyParts);
            while (cells.size() < 8)
                cells << QStringLiteral(".");
            cells << QStringLiteral("-") << output();
            lines[1] = cells.join(' ');
        }
        rows << lines;
    }

    QString word()
    {
        // Mostly the words the test sets each scan (M0-M7), sometimes results (M8-M15).
        return pick(3) == 0 ? QStringLiteral("K%1").arg(pick(8)) : QStringLiteral("M%1").arg(pick(4) ? pick(8) : 8 + pick(8));
    }

    // An operand of a comparison or an arithmetic element: also D and Q.
    QString number()
    {
        switch (pick(6)) {
        case 0: return QStringLiteral("D%1").arg(pick(4) ? pick(4) : 4 + pick(4));
        case 1: return QStringLiteral("Q%1").arg(pick(4));
        default: return word();
        }
    }

    void functionRung(QStringList &rows)
    {
        static const char *const compare[] = {"EQU", "NEQ", "LES", "LEQ", "MOR", "MOE"};
        static const char *const arithmetic[] = {"ADD", "SUB", "MUL", "DIV"};
        static const char *const three[] = {"AND", "LOR", "XOR", "SHL", "SHR"};
        const int lead = pick(3);
        QStringList line0;
        for (int i = 0; i < lead; ++i)
            line0 << contact();
        const int column = lead;
        QStringList below;
        const int kind = pick(6);
        if (kind == 0) {
            line0 << QStringLiteral("%1=%2").arg(compare[pick(6)], number());
            below << number();
        } else if (kind == 1) {
            line0 << QStringLiteral("TST=%1").arg(word());
            below << word();
        } else if (kind == 2) {
            line0 << QStringLiteral("%1=%2").arg(arithmetic[pick(4)], number());
            below << number() << (pick(2) ? QStringLiteral("M%1").arg(8 + pick(8)) : QStringLiteral("D%1").arg(4 + pick(4)));
        } else if (kind == 3) {
            line0 << QStringLiteral("%1=%2").arg(three[pick(5)], word());
            below << word() << QStringLiteral("M%1").arg(8 + pick(8));
        } else {
            switch (pick(8)) {
            case 5: line0 << QStringLiteral("MOV=%1").arg(number()); below << QStringLiteral("D%1").arg(4 + pick(4)); break;
            case 6: line0 << QStringLiteral("MOV=D%1").arg(pick(8)); below << QStringLiteral("M%1").arg(8 + pick(8)); break;
            case 7: line0 << QStringLiteral("MOV=Q%1").arg(pick(4)); below << QStringLiteral("M%1").arg(8 + pick(8)); break;
            case 0: line0 << QStringLiteral("MOV=%1").arg(word()); below << QStringLiteral("M%1").arg(8 + pick(8)); break;
            case 1: line0 << QStringLiteral("MOV=R32"); below << QStringLiteral("M%1").arg(8 + pick(8)); break;
            case 2: line0 << QStringLiteral("MOV=I0"); below << QStringLiteral("M%1").arg(8 + pick(8)); break;
            case 3: line0 << QStringLiteral("MOV=M%1").arg(pick(16)); below << QStringLiteral("R80"); break;
            default: line0 << QStringLiteral("SWP=M%1").arg(8 + pick(4)); below << QStringLiteral("M%1").arg(12 + pick(4)); break;
            }
        }
        // An element on the left rail may feed contacts, in series or with a parallel
        // contact on its second line.
        const int trail = lead == 0 && pick(2) ? 1 + pick(2) : 0;
        const bool parallel = trail > 0 && pick(2) == 0;
        if (parallel)
            line0.last() += QLatin1Char('|');
        for (int i = 0; i < trail; ++i)
            line0 << contact() + (parallel && i == 0 ? QStringLiteral("|") : QString());
        rows << line0.join(' ') + fill(int(line0.size())) + QLatin1Char(' ') + QStringLiteral("RLY=R%1").arg(m_nextR++);
        for (qsizetype i = 0; i < below.size(); ++i) {
            QStringList cells;
            for (int c = 0; c < column; ++c)
                cells << QStringLiteral(".");
            cells << QStringLiteral(":=") + below[i];
            if (parallel && i == 0)
                cells << contact();
            rows << cells.join(' ');
        }
    }

    QRandomGenerator m_rng;
    int m_nextR = 40;
    int m_nextO = 0;
};

} // namespace

TEST_F(EmulatedScan, DocumentedRungsRunAsDrawn)
{
    const QStringList rows = {
        "NOC=R1 NOC=R2 - - - - - - - RLY=O3",       // series
        "NOC=I1| - - - - - - - - RLY=O4",           // parallel
        "NCC=I2",
        "NOC=I9 - - - - - - -| - CFP=R10",          // two outputs, the pulse first
        ". . . . . . . . - RLY=R11",
        "NOC=I3 - - - - - - - - MRL",                // zone with coils R20 and nested R21
        "NOC=I4 - - - - - - - - RLY=R20",
        "NOC=I5 - - - - - - - - MRL",
        "- - - - - - - - - RLY=R21",
        "- - - - - - - - - EMR",
        "- - - - - - - - - EMR",
        "NOC=I6 - - - - - - - - EFS=R22",
        "NOC=I7 - - - - - - - - EFR=R22",
        "NOC=I8 - - - - - - - - CFT=R23",
        "ADD=D0 SUB=Q1 - - - - - - - RLY=R26",      // floats and conversions
        ":=M1 :=M2",
        ":=D4 :=M9",
        "NOC=I13 MUL=M1 DIV=M1 - - - - - - RLY=R27",
        ". :=D1 :=M2",
        ". :=M10 :=D5",
        "LES=D0 MOV=D1 MOV=K3 - - - - - - RLY=R28",
        ":=M3 :=M11 :=D6",
        "NOC=I10 BLK=T1 - - - - - - - RLY=R24",      // logic block call
        ". :",
        "- - - - - - - - - ENP",
        "- - - - - - - - - BBK=T1",
        "NOC=I11 - - - - - - - - RLY=R25",
        "NOC=I12 - - - - - - - - EBK",
    };
    auto emu = start(rows);
    ASSERT_TRUE(emu);
    const uint32_t inputs[] = {0x0000, 0x001A, 0x0178, 0x0118, 0x0050, 0x0100, 0x01FE, 0x0000,
                               0x0400, 0x1C00, 0x1C00, 0x1000, 0x1C00, 0x0800};
    for (uint32_t in : inputs)
        ASSERT_EQ(scanBoth(*emu, in, {int16_t(in & 0xFF), 2, -3, 4, 5, 6, 7, 8}, {float(in) / 7.0f, -2.5f}), "")
            << "inputs " << std::hex << in;
}

TEST_F(EmulatedScan, KeptCases)
{
    // Once a failing random program: a move into an R block wrote past the R operands.
    const QStringList rows = {
        "MOV=M9 - - - - - - - - RLY=R40",
        ":=R80",
        "NOC=R9 MOV=M1 - - - - - - - RLY=R41",
        ". :=R80",
        "NOC=I5 NOC=I14 NCC=O10 - - - - - - CFP=R42",
        "- - - - - - - - - ENP",
    };
    auto emu = start(rows);
    ASSERT_TRUE(emu);
    for (int scan = 0; scan < 3; ++scan)
        ASSERT_EQ(scanBoth(*emu, 0x4020u << scan, {44, -3, 7, 1, 2, 3, 4, 5}), "") << "scan " << scan;
}

TEST_F(EmulatedScan, FunctionAtTheRailBeforeContacts)
{
    // A function element straight on the left rail runs every scan and passes the
    // power on to the contacts after it.
    const QStringList rows = {
        "MOV=M1| NOC=I2| NCC=I0 - - - - - - RLY=O15",
        ":=M10 NCC=I3",
        "MOV=O0 NCC=I12 NOC=I4 - - - - - - RLY=R40",
        ":=M11",
        "ADD=M1 NOC=I5 - - - - - - - RLY=R41",
        ":=M2",
        ":=M12",
        "- - - - - - - - - ENP",
    };
    auto emu = start(rows);
    ASSERT_TRUE(emu);
    for (uint32_t in : {0x0000u, 0x0004u, 0x0008u, 0x0009u, 0x1010u, 0x0030u, 0x8001u})
        ASSERT_EQ(scanBoth(*emu, in, {1, int16_t(in), 7, 1, 2, 3, 4, 5}), "") << "inputs " << std::hex << in;
}

TEST_F(EmulatedScan, BlockAtTheRailBeforeContacts)
{
    // A logic block straight on the left rail is called every scan, whatever the
    // contacts after it (a chain longer than the block) give.
    const QStringList rows = {
        "BLK=T1 NCC=I8 NCC=I7 NOC=I3 - - - - - RLY=R40",
        ":",
        "BLK=T1 NOC=I2 - - - - - - - RLY=R41",
        ":",
        "- - - - - - - - - ENP",
        "- - - - - - - - - BBK=T1",
        "NOC=I11 - - - - - - - - RLY=R42",
        "NOC=I12 - - - - - - - - EBK",
    };
    auto emu = start(rows);
    ASSERT_TRUE(emu);
    for (uint32_t in : {0x0100u, 0x0900u, 0x1808u, 0x1000u, 0x0884u, 0x1984u, 0x0000u})
        ASSERT_EQ(scanBoth(*emu, in, {1, 2, 3, 4, 5, 6, 7, 8}), "") << "inputs " << std::hex << in;
}

TEST_F(EmulatedScan, RandomLaddersMatchTheReference)
{
    // A failing seed is named in the failure; its program is then kept as a case of
    // its own (KeptCases), as the programs of a seed change with the generator.
    std::vector<uint32_t> seeds;
    for (uint32_t s = 100; s < 220; ++s)
        seeds.push_back(s);
    int refused = 0;
    for (uint32_t seed : seeds) {
        const QStringList rows = RandomLadder(seed).build();
        if (!prepare(rows, true)) {
            ++refused;
            continue;
        }
        auto emu = start(rows);
        ASSERT_TRUE(emu) << "seed " << seed;
        QRandomGenerator rng(seed * 7919u);
        for (int scan = 0; scan < 10; ++scan) {
            const uint32_t in = rng.bounded(0x10000u);
            std::array<int16_t, 8> words{};
            for (int16_t &w : words)
                w = int16_t(rng.bounded(3) == 0 ? rng.bounded(0x10000u) : rng.bounded(200) - 100);
            std::array<float, 4> reals{};
            for (float &r : reals)
                r = float(int(rng.bounded(4000)) - 2000) / (rng.bounded(2) ? 16.0f : 3.0f);
            const std::string diff = scanBoth(*emu, in, words, reals);
            ASSERT_EQ(diff, "") << "seed " << seed << ", scan " << scan << ":\n" << rows.join('\n').toStdString();
        }
    }
    EXPECT_LT(refused, int(seeds.size()) / 3) << "the generator draws ladders the front end refuses";
}

// Second-generation programs large enough to span several 8 KB pages, compiled for
// both banks and run through the XPC window next to the reference interpreter.
class EmulatedLaterScan : public LaterGenTest::LaterProjectTest
{
protected:
    void SetUp() override
    {
        LaterProjectTest::SetUp();
        for (int k = 0; k < 8; ++k)
            setK(k, k * 7 - 20);
        for (int q = 0; q < 4; ++q) {
            const float f = float(q) * 12.75f - 9.5f;
            descriptions.SetConstant(512, q, QString::number(double(f)), 0, int32_t(bitsOf(f)));
        }
    }
    // `timers`: timer rungs in front of the ladder, whose start-up code moves the scan start.
    void runLadders(bool third, int timers = 0);
};

TEST_F(EmulatedLaterScan, RandomLaddersAcrossPagesMatchTheReference)
{
    useGII();
    runLadders(false);
}

TEST_F(EmulatedLaterScan, ThirdGenerationLaddersAcrossPagesMatchTheReference)
{
    useGIII();
    runLadders(true);
}

// The scan start pushed by the start-up code into the upper half of the window the code is
// assembled in, in both banks: the scan is entered through the next window, where only
// relative jumps and long transfers land where they were assembled to. The timers'
// outputs stay off in both (no time passes between the scans).
TEST_F(EmulatedLaterScan, LaddersEnteredThroughTheNextWindowMatchTheReference)
{
    for (const bool third : {false, true}) {
        SCOPED_TRACE(third ? "third generation" : "second generation");
        if (third)
            useGIII();
        else
            useGII();
        runLadders(third, 241);
    }
}

void EmulatedLaterScan::runLadders(bool third, int timers)
{
    int ran = 0;
    for (uint32_t seed = 300; seed < 306; ++seed) {
        const QStringList drawn = RandomLadder(seed).build(700);
        // The timers last, so that the drawn rungs start the scan.
        const qsizetype end = drawn.indexOf(QStringLiteral("- - - - - - - - - ENP"));
        const QStringList rows = drawn.mid(0, end) + LaterGenTest::timerRungs(timers, 200, 1000, 0) + drawn.mid(end);
        if (!prepare(rows))
            continue;
        LaterGenTest::RecordedBases bases = third ? LaterGenTest::basesGIII() : LaterGenTest::basesGII();
        std::unique_ptr<TCodeGenLater> owner;
        TBaseMemoryAllocGII *map = nullptr;
        if (third) {
            auto g = std::make_unique<TCodeGenGIII>(work("PFS"), work("LBF"), *project, bases);
            map = g->Allocator();
            owner = std::move(g);
        } else {
            auto g = std::make_unique<TCodeGenGII>(work("PFS"), work("LBF"), *project, bases);
            map = g->Allocator();
            owner = std::move(g);
        }
        TCodeGenLater &gen = *owner;
        gen.SetListingName(qEnvironmentVariable("KORVEL_CODEGEN_LISTING"));
        for (int bank = 0; bank < 2; ++bank) {
            int length = 0;
            const uint8_t *image = nullptr;
            const int error = errorOf([&] { image = gen.GenerateBank(bank, length); });
            ASSERT_EQ(error, 0) << "seed " << seed;
            const LeReader base(gen.ProgramBase());
            const uint32_t codeStart = base.u32At(third ? ProgramBaseGIII::CodeStart : 72);
            const uint32_t scanStart = base.u32At(third ? ProgramBaseGIII::ScanStart : 80);
            // Entered through the window of the code start, or through the next one.
            EXPECT_EQ((scanStart - 0xE000) >> 12 != (codeStart - 0xE000) >> 12, timers > 0) << std::hex << scanStart;
            // The code runs over at least three pages.
            const uint32_t bankBase = map->BankBase(bank);
            const uint32_t firstPageEnd = ((codeStart - 0xE000) >> 12) * 4096 + 0x10000;
            ASSERT_GT(bankBase + uint32_t(length), firstPageEnd + 0x2000) << "seed " << seed << " length " << length;
            EmulatedController emu(*map, bank, image, length, codeStart, scanStart);
            ASSERT_TRUE(emu.startup()) << "seed " << seed << ", bank " << bank << ": " << emu.error();
            TBaseLadderProg ladder;
            LadderPicture::draw(ladder, 0, rows);
            LadderReference reference(ladder, [this](int type, int n) {
                QString text;
                int flags = 0;
                int32_t value = 0;
                descriptions.GetConstant(type, n, text, flags, value);
                return value;
            });
            reference.startup();
            QRandomGenerator rng(seed * 7919u + uint32_t(bank));
            for (int scan = 0; scan < 4; ++scan) {
                const uint32_t in = rng.bounded(0x10000u);
                for (int i = 0; i < 16; ++i) {
                    emu.setInput(i, in & (1u << i));
                    reference.inputs[size_t(i)] = in & (1u << i);
                }
                for (int i = 0; i < 8; ++i) {
                    const int16_t w = int16_t(rng.bounded(200) - 100);
                    emu.setWord(i, w);
                    reference.mWords[i] = w;
                }
                for (int i = 0; i < 4; ++i) {
                    const float f = float(int(rng.bounded(2000)) - 1000) / 8.0f;
                    emu.setDword(i, bitsOf(f));
                    reference.dWords[i] = bitsOf(f);
                }
                ASSERT_TRUE(emu.scan()) << "seed " << seed << ", bank " << bank << ": " << emu.error();
                reference.scan();
                for (int n = 0; n < 1024; ++n)
                    ASSERT_EQ(emu.point(1, n), reference.r[n]) << "R" << n << ", seed " << seed << ", bank " << bank;
                for (int n = 0; n < 16; ++n) {
                    ASSERT_EQ(emu.point(16, n), reference.o[n]) << "O" << n << ", seed " << seed;
                    ASSERT_EQ(emu.word(n), reference.mWords[n]) << "M" << n << ", seed " << seed;
                    ASSERT_EQ(emu.dword(n), reference.dWords[n]) << "D" << n << ", seed " << seed;
                }
            }
            ++ran;
        }
    }
    EXPECT_GE(ran, 6);
}

// Inside a page the code leaves its place only by relative jumps, long jumps and calls,
// and calls of the firmware's routines below the window: an absolute jump or call to an
// address of the window lands 4 KB off when the scan runs through the next window.
TEST_F(EmulatedLaterScan, NoAbsoluteTransferIntoTheWindow)
{
    const QRegularExpression line(QStringLiteral("^[0-9A-F]+h-[0-9A-F]+:[0-9A-F]+h\t(JP|CALL)\t(.*)$"));
    const QRegularExpression routine(QStringLiteral("^([0-9A-F]+)h$"));
    int calls = 0;
    for (const bool third : {false, true}) {
        if (third)
            useGIII();
        else
            useGII();
        for (uint32_t seed = 300; seed < 303; ++seed) {
            ASSERT_TRUE(prepare(RandomLadder(seed).build(700)));
            LaterGenTest::RecordedBases bases = third ? LaterGenTest::basesGIII() : LaterGenTest::basesGII();
            std::unique_ptr<TCodeGenLater> gen;
            if (third)
                gen = std::make_unique<TCodeGenGIII>(work("PFS"), work("LBF"), *project, bases);
            else
                gen = std::make_unique<TCodeGenGII>(work("PFS"), work("LBF"), *project, bases);
            gen->SetListingName(work("LST"));
            int length = 0;
            ASSERT_EQ(errorOf([&] { gen->GenerateBank(1, length); }), 0);
            QFile listing(work("LST"));
            ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
            for (const QByteArray &raw : listing.readAll().split('\n')) {
                const QRegularExpressionMatch m = line.match(QString::fromLatin1(raw).trimmed());
                if (!m.hasMatch())
                    continue;
                const QRegularExpressionMatch to = routine.match(m.captured(2));
                EXPECT_TRUE(m.captured(1) == QLatin1String("CALL") && to.hasMatch()
                            && to.captured(1).toUInt(nullptr, 16) < 0xE000)
                    << raw.toStdString() << ", seed " << seed << (third ? ", third generation" : "");
                ++calls;
            }
        }
    }
    EXPECT_GT(calls, 100);
}

// The image of a paged program disassembles, between its long calls, jumps, returns and
// page fills, to the instructions of its listing.
TEST_F(EmulatedLaterScan, ImageDisassemblesToTheListing)
{
    const QString disassembler = QStandardPaths::findExecutable(QStringLiteral("z80dasm"));
    if (disassembler.isEmpty())
        GTEST_SKIP() << "z80dasm not installed";
    useGII();
    const QStringList rows = RandomLadder(301).build(700);
    ASSERT_TRUE(prepare(rows));
    LaterGenTest::RecordedBases bases = LaterGenTest::basesGII();
    TCodeGenGII gen(work("PFS"), work("LBF"), *project, bases);
    gen.SetListingName(work("LST"));
    int length = 0;
    const uint8_t *image = gen.GenerateBank(0, length);
    const uint32_t bankBase = gen.Allocator()->BankBase(0);

    // Listed instructions by image offset; a later line at an offset replaces an earlier
    // one (the code dropped at a page break was listed first).
    QFile listing(work("LST"));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    std::map<int, std::string> listed;
    const QByteArray listingText = listing.readAll();
    // Every page break lists the fill behind its jump (possibly of no bytes).
    EXPECT_GE(listingText.count("bytes inseridos"), 2);
    const QRegularExpression line(QStringLiteral("^([0-9A-F]+)h-[0-9A-F]+:[0-9A-F]+h\t([A-Z]+)"));
    for (const QByteArray &raw : listingText.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromLatin1(raw));
        if (m.hasMatch())
            listed[int(m.captured(1).toUInt(nullptr, 16) - bankBase)] = m.captured(2).toLower().toStdString();
    }
    ASSERT_FALSE(listed.empty());
    const int first = listed.begin()->first;

    // Segments between the long transfers and the fills behind the page-break jumps.
    std::map<int, std::string> disassembled;
    const auto disassemble = [&](int from, int to) {
        if (to <= from)
            return;
        QFile bin(work("SEG"));
        ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
        bin.write(reinterpret_cast<const char *>(image + from), to - from);
        bin.close();
        QProcess p;
        p.start(disassembler, {QStringLiteral("-a"), QStringLiteral("-g"), QString::number(from), work("SEG")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QRegularExpression row(QStringLiteral("^\t([a-z]+)[^;]*;([0-9a-f]+)"));
        for (const QByteArray &out : p.readAllStandardOutput().split('\n')) {
            const QRegularExpressionMatch m = row.match(QString::fromLatin1(out));
            if (m.hasMatch() && m.captured(1) != QLatin1String("org"))
                disassembled[int(m.captured(2).toUInt(nullptr, 16))] = m.captured(1).toStdString();
        }
    };
    int start = first;
    int at = first;
    while (at < length) {
        const auto it = listed.find(at);
        const std::string op = it == listed.end() ? std::string() : it->second;
        if (op == "lcall" || op == "ljp" || op == "lret") {
            disassemble(start, at);
            at += op == "lret" ? 2 : 4;
            while (op == "ljp" && at < length && image[at] == 0xFF)
                ++at;
            start = at;
        } else {
            ++at;
        }
    }
    disassemble(start, length);
    int compared = 0;
    for (const auto &[offset, op] : disassembled) {
        const auto it = listed.find(offset);
        ASSERT_NE(it, listed.end()) << "offset " << offset << ": " << op << " not listed";
        EXPECT_EQ(it->second, op) << "offset " << offset;
        ++compared;
    }
    EXPECT_GT(compared, 1000);
}

#endif
