/*
 * Loads code files into a simulated controller and follows the data from disk to the device's
 * memory. A test composes a header and a body block by block, writes them to a temporary file and
 * passes the path to the loader. It then checks the returned status, the requests the device
 * logged and the contents of its memory model.
 */
#include "comm/TCodeLoader.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"

#include <gtest/gtest.h>

using namespace accesstest;
using testdouble::ControllerDevice;
using testdouble::Fault;

namespace {

constexpr int32_t kAppMemory = CodeBlockDescriptor::MemoryBlock | CodeBlockDescriptor::ApplicationMode;

// A firmware file: a flash block written in loader mode and a memory block written
// while the application runs.
QString firmwareFile(DeviceOnPty &d, const QByteArray &flash, const QByteArray &memory, bool loaderBlock = true)
{
    CodeFileHeader h = headerFor(d.device);
    QByteArray body;
    // Blocks are numbered in the order they are added, so the flash block, when wanted, is block 0
    // and the memory block follows it.
    if (loaderBlock)
        addBlock(h, body, int32_t(ControllerDevice::CodeStart + 4096), CodeBlockDescriptor::FlashBlock, flash);
    addBlock(h, body, 0x0400, kAppMemory, memory);
    return writeCodeFile(d.dir, QStringLiteral("FW.EFF"), h, body);
}

// Command 153 also sets the clock, so the first data byte is needed to tell a mode switch ('S')
// from other uses.
int count153(const DeviceOnPty &d, char code)
{
    int n = 0;
    for (const auto &r : d.requestsOf(153))
        n += r.data.startsWith(code) ? 1 : 0;
    return n;
}

} // namespace

TEST(TCodeLoader, FirmwareLoadSwitchesModesAroundTheLoaderBlocks)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    const QByteArray flash = pattern(700, 2);
    const QByteArray memory = pattern(90, 5);
    const QString path = firmwareFile(d, flash, memory);
    TCodeLoader loader(d.port.get(), 0);
    noWaits(loader);
    uint32_t total = 0;
    // One call per block adds 700 and then 90. A count carried over from the flash block would add
    // 700 and then 790, giving 1490.
    loader.OnBlock = [&](int, const uint8_t *, int &) { total += loader.TotalBytes; };
    ASSERT_EQ(loader.LoadCodeFile(kStation, path, true), 0);
    EXPECT_FALSE(d.device.loaderMode()) << "back in application mode";
    EXPECT_EQ(count153(d, 'S'), 1);
    ASSERT_FALSE(d.requestsOf(155).isEmpty());
    EXPECT_EQ(d.requestsOf(155).first().data, QByteArray(1, 1)) << "the load is announced";
    EXPECT_EQ(d.device.model().farMemory().mid(int(ControllerDevice::CodeStart + 4096), 700), flash);
    EXPECT_EQ(d.device.model().memory().mid(0x0400, 90), memory);
    EXPECT_EQ(total, 700u + 90u) << "each kind counts its own blocks";
}

TEST(TCodeLoader, ApplicationBlocksAloneNeedNoLoaderMode)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    const QByteArray memory = pattern(90, 5);
    const QString path = firmwareFile(d, {}, memory, false);
    TCodeLoader loader(d.port.get(), 0);
    noWaits(loader);
    ASSERT_EQ(loader.LoadCodeFile(kStation, path, true), 0);
    EXPECT_EQ(count153(d, 'S'), 0);
    EXPECT_EQ(d.device.model().memory().mid(0x0400, 90), memory);

    // A device left in loader mode must be in application mode for them.
    d.device.setLoaderMode(true);
    // With the flag set the loader refuses a device in loader mode with 16418. With it cleared,
    // the same file loads and the loader itself brings the device back to application mode.
    loader.RequireApplicationMode = true;
    EXPECT_EQ(loader.LoadCodeFile(kStation, path, false), 16418);
    loader.RequireApplicationMode = false;
    ASSERT_EQ(loader.LoadCodeFile(kStation, path, false), 0);
    EXPECT_FALSE(d.device.loaderMode());
}

TEST(TCodeLoader, AFileIsCheckedWholeBeforeAnythingIsSent)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TCodeLoader loader(d.port.get(), 0);
    noWaits(loader);
    // The second block claims more data than the file holds.
    CodeFileHeader h = headerFor(d.device);
    QByteArray body;
    addBlock(h, body, 0x0400, kAppMemory, pattern(50, 1));
    addBlock(h, body, 0x0500, kAppMemory, pattern(50, 2));
    // The header now claims 50 + 51 = 101 bytes over a body of 100. Block 0 stays valid on
    // purpose: checking block by block would write it before block 1 failed, and the memory
    // comparison below would show that.
    h.blocks[1].length = 51;
    const QString path = writeCodeFile(d.dir, QStringLiteral("BAD.EFF"), h, body);
    const QByteArray before = d.device.model().memory();
    EXPECT_EQ(loader.LoadCodeFile(kStation, path, true), 16520);
    EXPECT_TRUE(d.requestsOf(131).isEmpty());
    EXPECT_EQ(d.device.model().memory(), before);
    EXPECT_EQ(loader.LoadBlocks(kStation, path, 3, nullptr), 16520);
    EXPECT_EQ(loader.CheckCodeFile(kStation, path, 3), 16520);

    // A firmware file with loader blocks into a device that must already be in loader mode.
    const QString fw = firmwareFile(d, pattern(10, 1), pattern(10, 2));
    // The flag turns the automatic switch into a refusal: 16421 comes back and no 'S' request goes
    // out.
    loader.RequireLoaderMode = true;
    EXPECT_EQ(loader.LoadCodeFile(kStation, fw, true), 16421);
    EXPECT_EQ(count153(d, 'S'), 0);
}

// Address lists: -2 skips a block (its data is still passed over), other values move it.
TEST(TCodeLoader, AddressListSkipsAndMovesBlocks)
{
    DeviceOnPty d(3);
    ASSERT_TRUE(d.open());
    CodeFileHeader h = headerFor(d.device);
    QByteArray body;
    const QByteArray first = pattern(40, 1), second = pattern(40, 2);
    addBlock(h, body, 0x0400, CodeBlockDescriptor::MemoryBlock, first);
    addBlock(h, body, 0x0500, CodeBlockDescriptor::MemoryBlock, second);
    const QString path = writeCodeFile(d.dir, QStringLiteral("L.BLC"), h, body);
    TCodeLoader loader(d.port.get(), 2903);
    noWaits(loader);
    // Entries pair with blocks in file order: block 0 is skipped, block 1 moves from 0x0500 to
    // 0x0600. If the skipped 40 bytes were not passed over in the file, the first pattern would
    // land at 0x0600. TotalBytes counts just the 40 bytes sent.
    const TCodeLoader::AddressList list {-2, 0x0600};
    ASSERT_EQ(loader.LoadBlocks(kStation, path, 3, &list), 0);
    EXPECT_EQ(loader.TotalBytes, 40u);
    EXPECT_NE(d.device.model().memory().mid(0x0400, 40), first);
    EXPECT_EQ(d.device.model().memory().mid(0x0600, 40), second);
}
