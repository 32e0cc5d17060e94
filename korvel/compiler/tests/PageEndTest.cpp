// The last logic of a later-generation program at the end of a code page. A logic that
// leaves the program counter above FFFCh, where the long jump to the next page would no
// longer fit, is moved whole to the next page; when it is the program's last logic it is
// judged at the end of the text, and it must then be generated exactly as at a logic
// start. Programs whose last logic ends at FFFAh-10000h compile for both models and both
// banks and run like the reference interpreter.

#include "EmulatedController.h"
#include "LadderReference.h"
#include "LaterGenFixture.h"

#include <QRandomGenerator>

#ifdef KORVEL_HAVE_Z80HARNESS

using namespace CodeGenTest;

namespace {

// Rungs of known code sizes: a set coil (9 bytes), a relay (6) and a reset coil behind a
// closed contact (11).
QString setRung(int n)
{
    return QStringLiteral("NOC=I%1 - - - - - - - - EFS=R%2").arg(n % 16).arg(40 + n % 400);
}
QString relayRung(int n)
{
    return QStringLiteral("NOC=I%1 - - - - - - - - RLY=R%2").arg((n + 3) % 16).arg(450 + n);
}
QString resetRung(int n)
{
    return QStringLiteral("NCC=I%1 - - - - - - - - EFR=R%2").arg((n + 7) % 16).arg(40 + (5 * n) % 400);
}

// What follows the end of the program: the reported empty start-up block (block 0, run
// once by the start-up code), or a block called every scan whose end takes a contact (its
// power is the call's output).
enum class Tail { EmptyStartupBlock, CalledBlock };

QStringList program(int sets, int relays, int resets, Tail tail)
{
    QStringList rows;
    if (tail == Tail::CalledBlock)
        rows << QStringLiteral("NOC=I4 BLK=T1 - - - - - - - RLY=R2") << QStringLiteral(". :");
    for (int n = 0; n < sets; ++n)
        rows << setRung(n);
    for (int n = 0; n < relays; ++n)
        rows << relayRung(n);
    for (int n = 0; n < resets; ++n)
        rows << resetRung(n);
    rows << QStringLiteral("- - - - - - - - - ENP");
    if (tail == Tail::EmptyStartupBlock)
        return rows << QStringLiteral("- - - - - - - - - BBK=T0") << QStringLiteral("- - - - - - - - - EBK");
    return rows << QStringLiteral("- - - - - - - - - BBK=T1") << QStringLiteral("NOC=I5 - - - - - - - - RLY=R3")
                << QStringLiteral("NCC=I6 - - - - - - - - EBK");
}

// The logical address just past the last byte of a bank's code: the pages follow one
// another in physical memory, each seen at E000h-FFFFh, the first one through the window
// of the code start.
uint32_t logicalEnd(uint32_t codeStart, uint32_t physicalEnd)
{
    const uint32_t firstWindow = ((codeStart - 0xE000) >> 12) * 0x1000 + 0xE000;
    return 0xE000 + (physicalEnd - firstWindow - 1) % 0x2000 + 1;
}

class PageEnd : public LaterGenTest::LaterProjectTest
{
protected:
    // Compiles `rows` for `bank`; the error (0 on success) and, on success, the image, its
    // length and where the code lies.
    struct Compiled {
        int error = 0;
        int line = -1;
        const uint8_t *image = nullptr;
        int length = 0;
        uint32_t codeStart = 0, scanStart = 0, end = 0;
    };
    Compiled compile(int model, int bank, const QStringList &rows)
    {
        Compiled c;
        if (!prepare(rows)) {
            c.error = refusal;
            c.line = refusalLine;
            return c;
        }
        bases = model == 900 ? LaterGenTest::basesGII() : LaterGenTest::basesGIII();
        gen = laterCodeGen(model, bases, map);
        c.error = errorOf([&] { c.image = gen->GenerateBank(bank, c.length); }, &c.line);
        if (c.error != 0)
            return c;
        const LeReader base(gen->ProgramBase());
        const bool third = model == 902;
        c.codeStart = base.u32At(third ? ProgramBaseGIII::CodeStart : 72);
        c.scanStart = base.u32At(third ? ProgramBaseGIII::ScanStart : 80);
        c.end = logicalEnd(c.codeStart, map->BankBase(bank) + uint32_t(c.length));
        return c;
    }

    LaterGenTest::RecordedBases bases = LaterGenTest::basesGII();
    std::unique_ptr<TCodeGenLater> gen;
    TBaseMemoryAllocGII *map = nullptr;
};

// The reported program and its neighbours: 678-681 set-coil rungs, 0-2 relay and 0-2
// reset rungs, the end of the program and an empty block 0. Several of them place the
// block's end in the last bytes of the first page on each model.
TEST_F(PageEnd, NeighboursOfTheReportedProgramCompile)
{
    for (const int model : {900, 902}) {
        useModel(model, {108900000, 108500000});
        for (int sets = 678; sets <= 681; ++sets) {
            for (int relays = 0; relays <= 2; ++relays) {
                for (int resets = 0; resets <= 2; ++resets) {
                    const QStringList rows = program(sets, relays, resets, Tail::EmptyStartupBlock);
                    for (const int bank : {0, 1}) {
                        const Compiled c = compile(model, bank, rows);
                        EXPECT_EQ(c.error, 0) << "model " << model << ", bank " << bank << ": " << sets << " + "
                                              << relays << " + " << resets << " rungs, line " << c.line;
                    }
                }
            }
        }
    }
}

// The last logic ends at each of the page's last addresses (the program counter after
// it): up to FFFCh it stays, beyond it moves to the start of the next page. Either way the
// program runs as its ladder reads, at start-up (block 0) and scan after scan (block 1).
TEST_F(PageEnd, LastLogicAtThePageEndRunsAsItsLadder)
{
    for (const int model : {900, 902}) {
        useModel(model, {108900000, 108500000});
        for (const int bank : {0, 1}) {
            for (const Tail tail : {Tail::EmptyStartupBlock, Tail::CalledBlock}) {
                const auto trace = [&](uint32_t target) {
                    return QStringLiteral("model %1, bank %2, %3, last logic ending at %4h")
                        .arg(model)
                        .arg(bank)
                        .arg(tail == Tail::CalledBlock ? QStringLiteral("called block") : QStringLiteral("block 0"))
                        .arg(target, 4, 16)
                        .toStdString();
                };
                // The scan's end with no rungs, and the bytes the tail adds.
                const Compiled bare = compile(model, bank, {QStringLiteral("- - - - - - - - - ENP")});
                ASSERT_EQ(bare.error, 0) << trace(0);
                const Compiled tailOnly = compile(model, bank, program(0, 0, 0, tail));
                ASSERT_EQ(tailOnly.error, 0) << trace(0);
                const int tailBytes = int(tailOnly.end - bare.end);
                for (uint32_t target = 0xFFFA; target <= 0x10000; ++target) {
                    SCOPED_TRACE(trace(target));
                    // Set-coil rungs by nines, and 0-2 relay (6) and reset (11) rungs: every
                    // remainder modulo 9 is one of 6a + 11b.
                    const int room = int(target - tailOnly.end);
                    int sets = -1, relays = 0, resets = 0;
                    for (int a = 0; a <= 2 && sets < 0; ++a)
                        for (int b = 0; b <= 2 && sets < 0; ++b)
                            if ((room - 6 * a - 11 * b) % 9 == 0) {
                                sets = (room - 6 * a - 11 * b) / 9;
                                relays = a;
                                resets = b;
                            }
                    ASSERT_GT(sets, 400);
                    const QStringList rows = program(sets, relays, resets, tail);
                    const Compiled c = compile(model, bank, rows);
                    ASSERT_EQ(c.error, 0) << "line " << c.line;
                    if (target <= 0xFFFC)
                        ASSERT_EQ(c.end, target);
                    else // the last logic alone on the next page
                        ASSERT_LE(c.end, 0xE000u + uint32_t(tailBytes));

                    EmulatedController emu(*map, bank, c.image, c.length, c.codeStart, c.scanStart);
                    TBaseLadderProg ladder;
                    LadderPicture::draw(ladder, 0, rows);
                    LadderReference reference(ladder, [](int, int) { return 0; });
                    for (int i = 0; i < 16; ++i)
                        emu.setInput(i, false);
                    ASSERT_TRUE(emu.startup()) << emu.error();
                    reference.startup();
                    QRandomGenerator rng(target);
                    for (int scan = 0; scan < 4; ++scan) {
                        const uint32_t in = rng.bounded(0x10000u);
                        for (int i = 0; i < 16; ++i) {
                            emu.setInput(i, in & (1u << i));
                            reference.inputs[size_t(i)] = in & (1u << i);
                        }
                        ASSERT_TRUE(emu.scan()) << emu.error();
                        reference.scan();
                        for (int n = 0; n < 1024; ++n)
                            ASSERT_EQ(emu.point(1, n), reference.r[n]) << "R" << n << ", scan " << scan;
                    }
                }
            }
        }
    }
}

} // namespace

#endif
