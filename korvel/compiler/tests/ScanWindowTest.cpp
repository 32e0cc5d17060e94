// The scan of the later generations is entered the way the firmware enters it: its
// 32-bit start selects the XPC window that shows it in the lower half. When the start-up
// code pushes the scan start into the upper half of the window the code was assembled
// in, the scan runs through the next window, 4 KB lower in logical addresses: only the
// code's relative jumps and its long transfers may be used inside a page. A master-relay
// zone, with few and with many clearing stores, runs right from either half, in the
// compiler's emulator and in the double's program runner, in both banks.

#include "EmulatedController.h"
#include "LaterGenFixture.h"

#include "comm/TCodeGeneration.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/compiler/ControllerSources.h"
#include "korvel/compiler/TBaseMemoryAllocGIII.h"
#include "tests/double/ProgramRunner.h"

#ifdef KORVEL_HAVE_Z80HARNESS

using namespace CodeGenTest;

namespace {

// Logic states of the zone's inputs (I0 opens the zone, I1 drives its coils) and what
// the coils must hold after the scan: the zone closed clears them.
struct ZoneScan {
    bool zone, input;
    uint8_t coils;
};
constexpr ZoneScan kZoneScans[] = {{true, true, 0xFF}, {false, true, 0x00}, {true, true, 0xFF}, {true, false, 0x00}};

// A zone (I0) with `coils` coils R1.. (each I1), then `timers` timer rungs (I2 and I3
// into TMR Mn,K0, output R100+n) whose start-up code moves the scan start.
QStringList zoneProgram(int coils, int timers)
{
    QStringList rows{QStringLiteral("NOC=I0 - - - - - - - - MRL")};
    for (int c = 1; c <= coils; ++c)
        rows << QStringLiteral("NOC=I1 - - - - - - - - RLY=R%1").arg(c);
    rows << QStringLiteral("- - - - - - - - - EMR") << LaterGenTest::timerRungs(timers, 0, 100)
         << QStringLiteral("- - - - - - - - - ENP");
    return rows;
}

// Where a code address is entered: the XPC of the window that shows it in its lower half.
uint8_t entryXpc(uint32_t physical)
{
    return uint8_t((physical - 0xE000) >> 12);
}

class ScanWindow : public LaterGenTest::LaterProjectTest
{
protected:
    // The project of `model` (900 or 902, a processor and `modules`) with `texts` text
    // constants W0.. and the zone program; false when the front end refuses it.
    bool prepareZone(int model, int coils, int timers, int texts,
                     std::initializer_list<int32_t> modules = {108900000, 108500000})
    {
        useModel(model, modules);
        descriptions.Clear();
        setK(0, 0);
        for (int w = 0; w < texts; ++w)
            setW(w, QStringLiteral("'texto %1'").arg(w));
        return prepare(zoneProgram(coils, timers));
    }

};

// Scan starts just below and just above the middle of the window of the code start, for
// both models and banks, with a zone of few clearing stores, with one of as many as a
// relative jump reaches, and with one of more; the start is moved by timers' start-up
// code or by text constants.
TEST_F(ScanWindow, ZoneRunsFromEitherHalfOfTheWindow)
{
    struct Case {
        int model, bank, coils, timers, texts;
        bool upper;
    };
    const Case cases[] = {
        // The reported program: 121 timers move bank 1's scan start to 3100Bh, 120 keep it
        // at 30FFAh.
        {900, 1, 1, 120, 0, false},
        {900, 1, 1, 121, 0, true},
        // Three text constants move it the same way.
        {900, 1, 1, 112, 3, true},
        // As many clearing stores as a relative jump reaches, and one more.
        {900, 1, 41, 121, 0, true},
        {900, 1, 42, 121, 0, true},
        {900, 1, 45, 120, 0, false},
        {900, 1, 45, 121, 0, true},
        {900, 0, 1, 240, 0, false},
        {900, 0, 1, 241, 0, true},
        {900, 0, 45, 241, 0, true},
        {902, 1, 1, 120, 0, false},
        {902, 1, 1, 121, 0, true},
        {902, 1, 1, 111, 3, true},
        {902, 1, 45, 120, 0, false},
        {902, 1, 45, 121, 0, true},
        {902, 0, 1, 240, 0, false},
        {902, 0, 1, 241, 0, true},
        {902, 0, 45, 241, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("model %1, bank %2, %3 coils, %4 timers, %5 texts")
                         .arg(c.model)
                         .arg(c.bank)
                         .arg(c.coils)
                         .arg(c.timers)
                         .arg(c.texts)
                         .toStdString());
        ASSERT_TRUE(prepareZone(c.model, c.coils, c.timers, c.texts)) << refusal;
        LaterGenTest::RecordedBases bases = c.model == 900 ? LaterGenTest::basesGII() : LaterGenTest::basesGIII();
        TBaseMemoryAllocGII *map = nullptr;
        const auto gen = laterCodeGen(c.model, bases, map);
        gen->SetListingName(qEnvironmentVariable("KORVEL_CODEGEN_LISTING"));
        int length = 0;
        const uint8_t *image = nullptr;
        ASSERT_EQ(errorOf([&] { image = gen->GenerateBank(c.bank, length); }), 0);
        const LeReader base(gen->ProgramBase());
        const bool third = c.model == 902;
        const uint32_t codeStart = base.u32At(third ? ProgramBaseGIII::CodeStart : 72);
        const uint32_t scanStart = base.u32At(third ? ProgramBaseGIII::ScanStart : 80);
        // The assembler's window is the one of the code start; its middle is 1000h into it.
        const uint32_t middle = entryXpc(codeStart) * 4096u + 0xF000u;
        EXPECT_EQ(entryXpc(scanStart) != entryXpc(codeStart), c.upper) << std::hex << scanStart;
        EXPECT_LT(scanStart > middle ? scanStart - middle : middle - scanStart, 0x40u) << std::hex << scanStart;

        // The zone's first logic: OR A,A, then JR NZ over the stores and the long jump, or
        // JR Z over a long jump past the stores.
        const QByteArray head(reinterpret_cast<const char *>(image) + (scanStart - map->BankBase(c.bank)), 16);
        const int skipped = 3 * c.coils + 4;
        EXPECT_TRUE(head.contains(skipped <= 127 ? QByteArray::fromHex("b720") + char(skipped) : QByteArray::fromHex("b72804c7")))
            << head.toHex(' ').toStdString();

        EmulatedController emu(*map, c.bank, image, length, codeStart, scanStart);
        ASSERT_TRUE(emu.startup()) << emu.error();
        for (const ZoneScan &s : kZoneScans) {
            emu.setInput(0, s.zone);
            emu.setInput(1, s.input);
            ASSERT_TRUE(emu.scan()) << emu.error();
            for (int r = 1; r <= c.coils; ++r)
                ASSERT_EQ(emu.point(1, r), s.coils) << "R" << r << ", zone " << s.zone << ", I1 " << s.input;
        }
    }
}

// The reported program and its long-zone variant loaded into the double as a load leaves
// them, bank by bank, and run by its program runner. The code area is moved into far
// memory as the controllers have it: in the first 64 KB, where the double keeps it, a
// jump assembled for the other window still finds a copy of the code.
TEST_F(ScanWindow, DoubleRunsTheZoneInBothBanks)
{
    if (!testdouble::ProgramRunner::available())
        GTEST_SKIP() << "built without the emulator";
    constexpr uint32_t farArea = 0x10000, farSize = 0x30000;
    for (const int model : {900, 902}) {
        for (const int coils : {1, 45}) {
            SCOPED_TRACE(QStringLiteral("model %1, %2 coils").arg(model).arg(coils).toStdString());
            const bool third = model == 902;
            accesstest::DeviceOnPty d(third ? 4 : 2);
            QByteArray area(8, '\0');
            LeWriter(area).setU32(0, farSize);
            LeWriter(area).setU32(4, farArea);
            d.device.model().setMemory(testdouble::ControllerDevice::SpecBase + (third ? 20 : 16), area);
            ASSERT_TRUE(d.open());
            ASSERT_EQ(d.port->CheckStation(accesstest::kStation), 0);
            TGIIPlcAccess access(d.port.get(), TCodeGenLater::EnvironmentVersion);
            PlcBasesSource source(access, accesstest::kStation);
            // The processor alone, as the double has it.
            ASSERT_TRUE(prepareZone(model, coils, 121, 0, {108900000})) << refusal;
            TBaseMemoryAllocGII *map = nullptr;
            const auto gen = laterCodeGen(model, source, map);
            ASSERT_EQ(gen->ReadStatus(), 0);
            ASSERT_EQ(errorOf([&] { gen->WriteBinaryLadderFile(work("BLC")); }), 0);

            TCodeGeneration file;
            CodeFileHeader header;
            qint64 size = 0;
            int status = 0;
            ASSERT_EQ(file.ReadCodeFileHeader(work("BLC"), header, size), 0);
            const QByteArray body = file.ReadCodeFileBody(work("BLC"), size, status);
            ASSERT_EQ(status, 0);
            ASSERT_EQ(header.blockCount, 4);
            for (const int bank : {0, 1}) {
                SCOPED_TRACE(bank);
                // A load of this bank: its image and its program base.
                for (const int i : {2 * bank, 2 * bank + 1}) {
                    const CodeBlockDescriptor &b = header.blocks[size_t(i)];
                    ASSERT_GE(uint32_t(b.loadAddress), farArea);
                    d.device.model().setFarMemory(b.loadAddress, body.mid(header.BlockOffset(i), b.length));
                }
                // The reader keeps no copy: the bytes it reads must outlive it.
                const QByteArray baseBytes = body.mid(header.BlockOffset(2 * bank + 1), header.blocks[size_t(2 * bank + 1)].length);
                const LeReader base(baseBytes);
                const uint32_t scanStart = base.u32At(third ? ProgramBaseGIII::ScanStart : 80);
                const uint32_t codeStart = base.u32At(third ? ProgramBaseGIII::CodeStart : 72);
                // Bank 1 starts in the middle of a 4 KB page: its scan starts in the upper
                // half of the window.
                EXPECT_EQ(entryXpc(scanStart) != entryXpc(codeStart), bank == 1) << std::hex << scanStart;
                d.device.setStatusFlags(0x03);
                testdouble::ProgramRunner runner(d.device);
                for (const ZoneScan &s : kZoneScans) {
                    runner.setInput(0, s.zone);
                    runner.setInput(1, s.input);
                    ASSERT_TRUE(runner.cycle()) << runner.error().toStdString();
                    const QByteArray r = d.device.model().operands(0);
                    for (int n = 1; n <= coils; ++n)
                        ASSERT_EQ(uint8_t(r.at(n)), s.coils) << "R" << n << ", zone " << s.zone << ", I1 " << s.input;
                }
                EXPECT_EQ(runner.scans(), 4);
            }
        }
    }
}

} // namespace

#endif
