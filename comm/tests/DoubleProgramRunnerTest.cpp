// The controller double running a program: small hand-assembled programs laid into its
// memory as a load leaves them, scanned cycle by cycle. The field inputs reach the
// program through the images, its outputs and operands reach the frames, operands
// written by frames and forced points act on it, and the run, stop and step modes of
// the status decide whether it scans. A load into the running double writes the other
// bank while the program goes on.

#include "comm/ControllerBases.h"
#include "comm/ProgramHeaderGI.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "support/ByteBuffer.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/ProgramRunner.h"

#include <gtest/gtest.h>

namespace {

using testdouble::ControllerDevice;
using testdouble::ProgramRunner;

int16_t mWord(ControllerDevice &d, int n)
{
    return LeReader(d.model().operands(1)).i16At(2 * n);
}

// First generation: I bytes at A000h, O bytes at A020h, packed images at A040h and
// A042h, the force table at A050h (one input and one output entry), M at A100h. The scan
// copies I0 to O0 and counts M0 up.
class FirstGenerationProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ProgramRunner::available())
            GTEST_SKIP() << "built without the emulator";
        ProgramHeaderGI h;
        h.codeStart = 0x2200;
        h.scanStart = 0x2210;
        h.blockClass[1].b = 0xA000;
        h.blockClass[2].b = 0xA020;
        h.ioImage[0] = {0xA040, 1, 0};
        h.ioImage[1] = {0xA042, 1, 0};
        h.ioImage[2] = {0xA050, 1, 0};
        h.ioImage[3] = {0, 1, 0};
        h.groups[2] = {0xA100, 4, 4};
        device.model().setMemory(ControllerDevice::CodeStartGI, h.EncodeWire());
        device.model().setMemory(0x2200, QByteArray::fromHex("c9"));
        // LD A,(A000h); LD (A020h),A; LD HL,(A100h); INC HL; LD (A100h),HL; RET
        device.model().setMemory(0x2210, QByteArray::fromHex("3a00a0" "3220a0" "2a00a1" "23" "2200a1" "c9"));
        device.model().setMemory(0xA050, QByteArray::fromHex("00ff00ff" "00ff00ff"));
        device.setStatusFlags(0x03);
    }
    uint8_t packedOutputs() { return uint8_t(device.model().memory().at(0xA042)); }

    ControllerDevice device {1};
    ProgramRunner runner {device};
};

TEST_F(FirstGenerationProgram, InputsOutputsOperandsAndForcing)
{
    runner.setInput(0, true);
    ASSERT_TRUE(runner.cycle()) << runner.error().toStdString();
    EXPECT_EQ(packedOutputs() & 1, 1);
    EXPECT_EQ(uint8_t(device.model().memory().at(0xA040)) & 1, 1); // the input image
    EXPECT_EQ(mWord(device, 0), 1); // started from 0: volatile operands are cleared
    runner.setInput(0, false);
    ASSERT_TRUE(runner.cycle());
    EXPECT_EQ(packedOutputs() & 1, 0);
    EXPECT_EQ(mWord(device, 0), 2);

    // M0 written by a frame: the program goes on from it.
    QByteArray m = device.model().operands(1);
    LeWriter(m).setI16(0, 100);
    device.model().setOperands(1, m);
    ASSERT_TRUE(runner.cycle());
    EXPECT_EQ(mWord(device, 0), 101);

    // O0 forced on while the program keeps it off; I0 forced on reaches the program.
    device.model().setMemory(0xA054, QByteArray::fromHex("0101"));
    ASSERT_TRUE(runner.cycle());
    EXPECT_EQ(packedOutputs() & 1, 1);
    EXPECT_EQ(uint8_t(device.model().memory().at(0xA020)), 0x00); // the program's own O0
    device.model().setMemory(0xA054, QByteArray::fromHex("00ff"));
    device.model().setMemory(0xA050, QByteArray::fromHex("0101"));
    ASSERT_TRUE(runner.cycle());
    EXPECT_EQ(uint8_t(device.model().memory().at(0xA020)), 0xFF);
    EXPECT_EQ(runner.scans(), 5);

    // Stopped, nothing scans; run again, it goes on where it was.
    device.setStatusFlags(0x01);
    EXPECT_FALSE(runner.cycle());
    EXPECT_FALSE(runner.active());
    EXPECT_EQ(mWord(device, 0), 103);
    device.setStatusFlags(0x03);
    ASSERT_TRUE(runner.cycle());
    EXPECT_EQ(mWord(device, 0), 104);
    EXPECT_TRUE(runner.unemulatedRoutines().isEmpty());
}

TEST_F(FirstGenerationProgram, NewProgramStartsAgainAndAFailingOneStops)
{
    ASSERT_TRUE(runner.cycle());
    ASSERT_TRUE(runner.cycle());
    EXPECT_EQ(mWord(device, 0), 2);
    // A new scan that counts by two, loaded over the old one: the program starts anew.
    device.model().setMemory(0x2219, QByteArray::fromHex("23" "23" "2200a1" "c9"));
    EXPECT_FALSE(runner.cycle());
    ASSERT_TRUE(runner.cycle()) << runner.error().toStdString();
    EXPECT_EQ(mWord(device, 0), 2);
    // A scan that never returns is stopped and reported, and not started again.
    device.model().setMemory(0x2210, QByteArray::fromHex("18fe")); // JR $
    EXPECT_FALSE(runner.cycle());
    EXPECT_FALSE(runner.cycle());
    EXPECT_FALSE(runner.error().isEmpty());
    EXPECT_FALSE(runner.cycle());
    EXPECT_FALSE(runner.active());
}

// Second generation: the program base at the code area start, the code in bank 0 run
// through the code window; in step mode a cycle runs only when one is asked for.
TEST(SecondGenerationProgram, StepModeScansOnePerRequest)
{
    if (!ProgramRunner::available())
        GTEST_SKIP() << "built without the emulator";
    ControllerDevice device(2);
    QByteArray base(128, '\0');
    LeWriter w(base);
    w.setU32(72, ControllerDevice::CodeStart + 0x1000);
    w.setU32(80, ControllerDevice::CodeStart + 0x1010);
    base[31] = 100;
    device.writeFar(ControllerDevice::CodeStart, base);
    const int m0 = ControllerDevice::MBaseArea;
    QByteArray at(2, '\0');
    at[0] = char(m0 & 0xFF);
    at[1] = char(m0 >> 8);
    device.writeFar(ControllerDevice::CodeStart + 0x1000, QByteArray::fromHex("ed45"));
    // LD HL,(M0); INC HL; LD (M0),HL; LRET
    device.writeFar(ControllerDevice::CodeStart + 0x1010,
                             QByteArray::fromHex("2a") + at + QByteArray::fromHex("23") + QByteArray::fromHex("22") + at
                                 + QByteArray::fromHex("ed45"));
    device.setStatusFlags(0x07); // present, running, step mode
    ProgramRunner runner(device);
    EXPECT_TRUE(runner.cycle()) << runner.error().toStdString();
    EXPECT_TRUE(runner.cycle());
    EXPECT_EQ(runner.scans(), 0);
    EXPECT_EQ(mWord(device, 0), 0);

    // "Run one cycle": command 136 with 55h through the command area.
    const auto handler = device.handler();
    const auto request = [&](int command, const QByteArray &data) {
        testdouble::ScpRequest r;
        r.station = 1;
        r.command = command;
        r.data = data;
        return handler(r);
    };
    QByteArray block(10, '\0');
    block[0] = char(136);
    block[2] = 0x55;
    QByteArray write;
    LeWriter(write).u16(ControllerDevice::CommandArea);
    write.append(char(block.size())).append(block);
    ASSERT_TRUE(request(131, write).has_value());
    QByteArray read;
    LeWriter(read).u16(ControllerDevice::CommandArea);
    read.append(char(10));
    ASSERT_TRUE(request(130, read).has_value());
    EXPECT_TRUE(runner.cycle());
    EXPECT_TRUE(runner.cycle());
    EXPECT_EQ(runner.scans(), 1);
    EXPECT_EQ(mWord(device, 0), 1);

    // Out of step mode it runs on.
    device.setStatusFlags(0x03);
    EXPECT_TRUE(runner.cycle());
    EXPECT_TRUE(runner.cycle());
    EXPECT_EQ(mWord(device, 0), 3);
}

// Third generation: a program that counts M{counter} up each scan, compiled for both
// banks (start-up code at the bank base, scan 10h above it, padded to span pages).
QString countingProgram(const accesstest::DeviceOnPty &d, int version, int counter)
{
    constexpr uint32_t a = ControllerDevice::CodeStart;
    constexpr uint32_t bankSize = (ControllerDevice::CodeSize - 4096) / 2;
    const uint16_t m = uint16_t(ControllerDevice::MBaseArea + 2 * counter);
    QByteArray at(2, '\0');
    LeWriter(at).setU16(0, m);
    QByteArray code = QByteArray::fromHex("ed45").leftJustified(0x10, '\0');
    // LD HL,(Mn); INC HL; LD (Mn),HL; LRET
    code += QByteArray::fromHex("2a") + at + QByteArray::fromHex("23") + QByteArray::fromHex("22") + at
            + QByteArray::fromHex("ed45");
    code = code.leftJustified(2000, '\0');
    CodeFileHeader h = accesstest::headerFor(d.device);
    QByteArray body;
    for (const int bank : {0, 1}) {
        const uint32_t from = a + 4096 + bank * bankSize;
        QByteArray base(231, '\0');
        LeWriter w(base);
        w.setU16(3, uint16_t(version));
        base.replace(5, 8, "COUNTING");
        base[29] = char(bank);
        base[30] = 100;
        w.setU32(92, from);
        w.setU32(100, from + 0x10);
        w.setU16(0, SetupBaseChecksum(base, 2, 229));
        accesstest::addBlock(h, body, int32_t(from), CodeBlockDescriptor::FlashBlock, code);
        accesstest::addBlock(h, body, int32_t(a), CodeBlockDescriptor::FlashBlock, base);
    }
    return accesstest::writeCodeFile(d.dir, QStringLiteral("COUNT%1.BLC").arg(version), h, body);
}

// Loads into a running controller: the pages go to the bank the program does not run
// from, and the program scans on, its operands kept, through every page of the load until
// the final command: 128 starts the changed program anew, 129 goes on with the same state
// from the bank just written, so that the next load again spares the bank that runs.
TEST(LaterGenerationProgram, ALoadLeavesTheRunningProgramScanningUntilItIsTaken)
{
    if (!ProgramRunner::available())
        GTEST_SKIP() << "built without the emulator";
    using namespace accesstest;
    constexpr uint32_t bank0 = ControllerDevice::CodeStart + 4096;
    constexpr uint32_t bankSize = (ControllerDevice::CodeSize - 4096) / 2;
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TGIIPlcAccess access(d.port.get(), 2903);
    noWaits(access);
    access.OnProgramChanged = [](bool &) {};
    ProgramRunner runner(d.device);
    const QString first = countingProgram(d, 1, 0), second = countingProgram(d, 2, 1),
                  third = countingProgram(d, 3, 2);
    ASSERT_EQ(access.LoadApplication(kStation, first, 2903, 3), 0);
    ASSERT_EQ(access.StartProgram(kStation), 0);
    ASSERT_TRUE(runner.cycle()) << runner.error().toStdString();
    ASSERT_EQ(mWord(d.device, 0), 1);

    const auto bank = [&](int k) {
        return d.device.model().farMemory().mid(int(bank0 + k * bankSize), int(bankSize));
    };
    // A cycle for every piece the load writes: the counter of the running program goes on.
    const auto loadWhileRunning = [&](const QString &path, int counter, int runningBank) {
        const QByteArray running = bank(runningBank);
        int cycles = 0, stops = 0;
        access.OnProgress = [&](int, int, int) {
            const int before = mWord(d.device, counter);
            if (!runner.cycle() || !runner.active() || mWord(d.device, counter) != before + 1)
                ++stops;
            ++cycles;
            return false;
        };
        const int r = access.LoadApplication(kStation, path, 2903, 3);
        access.OnProgress = nullptr;
        EXPECT_EQ(r, 0);
        EXPECT_GE(cycles, 8);
        EXPECT_EQ(stops, 0) << runner.error().toStdString();
        EXPECT_EQ(bank(runningBank), running) << "the bank the program runs from was written";
    };

    // A changed program goes to bank 1 and starts anew once it is taken.
    loadWhileRunning(second, 0, 0);
    EXPECT_EQ(d.device.commands(), (QList<int> {128, 130, 128}));
    EXPECT_FALSE(runner.cycle());
    ASSERT_TRUE(runner.cycle()) << runner.error().toStdString();
    EXPECT_EQ(mWord(d.device, 1), 1);

    // The same program again goes to bank 0; taken with 129, it goes on counting.
    loadWhileRunning(second, 1, 1);
    EXPECT_EQ(d.device.commands().last(), 129);
    const int counted = mWord(d.device, 1);
    ASSERT_TRUE(runner.cycle()) << runner.error().toStdString();
    EXPECT_EQ(mWord(d.device, 1), counted + 1);

    // It now runs from bank 0: the next load writes bank 1 and leaves it scanning.
    loadWhileRunning(third, 1, 0);
    EXPECT_FALSE(runner.cycle());
    ASSERT_TRUE(runner.cycle()) << runner.error().toStdString();
    EXPECT_EQ(mWord(d.device, 2), 1);
    EXPECT_FALSE(d.device.commands().contains(131));
}

// The same program loaded into a running controller that restarts without a program
// during the writes (the line lost and the writes done again): there is no program to go
// on from, so the load ends with 128 and the controller holds and takes the new one.
TEST(LaterGenerationProgram, TheSameProgramIntoAControllerThatRestartedEmptyIsTakenAnew)
{
    using namespace accesstest;
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TGIIPlcAccess access(d.port.get(), 2903);
    noWaits(access);
    access.OnProgramChanged = [](bool &) {};
    const QString program = countingProgram(d, 1, 0);
    ASSERT_EQ(access.LoadApplication(kStation, program, 2903, 3), 0);
    ASSERT_EQ(access.StartProgram(kStation), 0);
    ASSERT_EQ(d.device.statusFlags() & 0x03, 0x03);

    bool restarted = false;
    access.OnProgress = [&](int, int, int) {
        if (!restarted)
            d.device.setStatusFlags(0);
        restarted = true;
        return false;
    };
    EXPECT_EQ(access.LoadApplication(kStation, program, 2903, 3), 0);
    access.OnProgress = nullptr;
    ASSERT_TRUE(restarted);
    EXPECT_EQ(d.device.commands().last(), 128);
    EXPECT_EQ(d.device.statusFlags() & 0x01, 0x01) << "the controller holds the program";
    ASSERT_EQ(access.StartProgram(kStation), 0);
    EXPECT_EQ(d.device.statusFlags() & 0x03, 0x03);
}

} // namespace
