// Program and firmware loads while the line drops, corrupts, cuts and delays replies:
// each load either completes and reads back identical, or ends with a failure and never
// tells the controller to take a damaged program.

#include "comm/ControllerBases.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

using namespace accesstest;
using testdouble::ControllerDevice;
using testdouble::Fault;

namespace {

constexpr uint32_t A = ControllerDevice::CodeStart;
constexpr uint32_t Bank0Code = A + 4096;

struct Scenario {
    const char *name;
    Fault fault;
    // The frame layer repeats the exchange, so the load must complete (a cut reply ends
    // in a character time-out, which is not repeated).
    bool retried;
};

// A fault marked false may still let a load succeed; the tests then accept either outcome and
// check what each one must leave behind.
const Scenario kScenarios[] = {
    {"dropped", Fault::drop(), true},
    {"corrupted", Fault::badChecksum(), true},
    {"cut", Fault::shortReply(2), false},
    {"late", Fault::heldToNext(), true},
    {"junk before", Fault::junk(3), true},
    {"controller error", Fault::status(9), false},
};

// Program base of bank 0 for the third generation.
QByteArray baseGIII()
{
    // The checksum covers the 229 bytes from offset 2 to the end, 2 + 229 = 231, and sits in the
    // first two bytes. It is therefore written last: a field changed after it would make it stale.
    QByteArray b(231, '\0');
    LeWriter w(b);
    w.setU16(3, 11);
    b.replace(5, 6, "FAULTS");
    w.setU16(0, SetupBaseChecksum(b, 2, 229));
    return b;
}

} // namespace

// Each scenario starts with a fresh device and injects its fault from the progress callback, so
// the faults fall in the middle of the load and not at its start.
TEST(AccessFaults, ApplicationLoadCompletesOrFailsWithoutTakingTheProgram)
{
    for (const Scenario &s : kScenarios) {
        DeviceOnPty d(4, 3);
        ASSERT_TRUE(d.open()) << s.name;
        const QByteArray code = pattern(1500, 3), base = baseGIII();
        CodeFileHeader h = headerFor(d.device);
        QByteArray body;
        // Two images, one with its code 4096 above the start and one 0x4000 above it, each
        // followed by its base at the same start address. The checks below look for the first
        // image's code.
        addBlock(h, body, int32_t(Bank0Code), CodeBlockDescriptor::FlashBlock, code);
        addBlock(h, body, int32_t(A), CodeBlockDescriptor::FlashBlock, base);
        addBlock(h, body, int32_t(A + 0x4000), CodeBlockDescriptor::FlashBlock, code);
        addBlock(h, body, int32_t(A), CodeBlockDescriptor::FlashBlock, base);
        const QString path = writeCodeFile(d.dir, QStringLiteral("F.BLC"), h, body);

        TGIIPlcAccess access(d.port.get(), 2903);
        noWaits(access);
        int pieces = 0;
        access.OnProgress = [&](int, int, int) {
            // Calls 3, 6, 9 and so on each queue one fault, so good exchanges lie between the bad
            // ones and a repeated exchange has a chance to get through.
            if (++pieces % 3 == 0)
                d.dbl.queueFault(s.fault);
            return false;
        };
        const int r = access.LoadApplication(kStation, path, 2903, 3);
        if (s.retried) {
            EXPECT_EQ(r, 0) << s.name;
        }
        if (r == 0) {
            EXPECT_EQ(d.device.model().farMemory().mid(int(Bank0Code), code.size()), code) << s.name;
            EXPECT_EQ(d.device.model().farMemory().mid(int(A), base.size()), base) << s.name;
            // Exactly one command 128 may be logged after a successful load, and after a failed
            // one the log must be empty.
            EXPECT_EQ(d.device.commands(), (QList<int> {128})) << s.name;
        } else {
            EXPECT_TRUE(d.device.commands().isEmpty()) << s.name << " failed with " << r;
        }
        // More than three calls prove that at least one fault was queued, at call 3, and that the
        // load went on after it; otherwise the scenario would pass untested.
        EXPECT_GT(pieces, 3) << s.name;
    }
}

// The same scheme for a firmware file, with a fault at every second progress call. It carries a
// flash block and a memory block, which are read back from different memories of the model.
TEST(AccessFaults, FirmwareLoadCompletesOrFails)
{
    for (const Scenario &s : kScenarios) {
        DeviceOnPty d(2, 3);
        ASSERT_TRUE(d.open()) << s.name;
        const QByteArray flash = pattern(900, 7), memory = pattern(500, 9);
        CodeFileHeader h = headerFor(d.device);
        QByteArray body;
        addBlock(h, body, int32_t(Bank0Code), CodeBlockDescriptor::FlashBlock, flash);
        addBlock(h, body, 0x0400, CodeBlockDescriptor::MemoryBlock | CodeBlockDescriptor::ApplicationMode, memory);
        const QString path = writeCodeFile(d.dir, QStringLiteral("F.EFF"), h, body);
        TCodeLoader loader(d.port.get(), 0);
        noWaits(loader);
        int pieces = 0;
        loader.OnProgress = [&](int, int, int) {
            if (++pieces % 2 == 0)
                d.dbl.queueFault(s.fault);
            return false;
        };
        const int r = loader.LoadCodeFile(kStation, path, true);
        if (s.retried) {
            EXPECT_EQ(r, 0) << s.name;
        }
        if (r == 0) {
            EXPECT_EQ(d.device.model().farMemory().mid(int(Bank0Code), flash.size()), flash) << s.name;
            EXPECT_EQ(d.device.model().memory().mid(0x0400, memory.size()), memory) << s.name;
            // Success also includes leaving loader mode; a device still in it would not count as
            // loaded.
            EXPECT_FALSE(d.device.loaderMode()) << s.name;
        } else {
            // The memory block comes last in the file. If all of it had arrived, a reported
            // failure would contradict what the device holds.
            EXPECT_NE(d.device.model().memory().mid(0x0400, memory.size()), memory)
                << s.name << " failed with " << r << " yet wrote everything";
        }
    }
}
