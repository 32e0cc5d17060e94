// The controller access over loopback TCP: a double of each generation is identified,
// set up, switched between modes, loaded and its file system used.

#include "comm/ControllerBases.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

using namespace accesstest;
using testdouble::ControllerDevice;

// The parameter is the controller generation, 1 to 4; it selects the double as well as the calls
// made on it.
class AccessOverTcp : public ::testing::TestWithParam<int>
{
};

// The steps run in sequence on one connection and one device, so each starts from the state the
// last one left. ASSERT stops the run where a later step would have nothing to work on.
TEST_P(AccessOverTcp, IdentifySetUpSwitchLoadAndCopy)
{
    const int generation = GetParam();
    DeviceOnTcp d(generation);
    ASSERT_TRUE(d.open());
    TGIIPlcAccess access(d.port.get(), 2903);
    noWaits(access);
    PlcIdentStruct ident;
    ASSERT_EQ(access.Identify(kStation, ident), 0);
    EXPECT_EQ(ident.generation, generation);

    // Generation 1 has its setup read and written through TControllerAccess and ends here, without
    // the mode, load and file steps. The read back still addresses kStation, although the setup
    // now holds station 3.
    if (generation == 1) {
        TControllerAccess gi(d.port.get());
        SetupBaseGI setup;
        ASSERT_EQ(gi.ReadSetupBase(kStation, setup), 0);
        setup.station = 3;
        ASSERT_EQ(gi.WriteSetupBase(kStation, setup), 0);
        ASSERT_EQ(gi.ReadSetupBase(kStation, setup), 0);
        EXPECT_EQ(setup.station, 3);
        return;
    }
    // Setup written back as read.
    QByteArray setup;
    if (generation == 2) {
        ASSERT_EQ(access.ReadGIISetup(kStation, setup), 0);
        ASSERT_EQ(access.WriteGIISetup(kStation, setup), 0);
    } else if (generation == 3) {
        ASSERT_EQ(access.ReadDuoSetup(kStation, setup), 0);
        ASSERT_EQ(access.WriteDuoSetup(kStation, setup), 0);
    } else {
        ASSERT_EQ(access.ReadGIIISetup(kStation, setup), 0);
        ASSERT_EQ(access.WriteGIIISetup(kStation, setup), 0);
    }
    // Identifying again shows that the controller still answers after its setup was written.
    ASSERT_EQ(access.Identify(kStation, ident), 0);

    // Loader mode and back, with the port closed and reopened in between.
    ASSERT_EQ(access.EnterLoaderMode(kStation), 0);
    EXPECT_TRUE(d.device.loaderMode());
    ASSERT_EQ(access.EnterApplicationMode(kStation), 0);
    EXPECT_FALSE(d.device.loaderMode());

    // A program into bank 0.
    CodeFileHeader h = headerFor(d.device);
    QByteArray body;
    const QByteArray code = pattern(700, generation);
    QByteArray base;
    // Generation 4 takes a 231-byte base whose checksum, over the 229 bytes from offset 2, is
    // stored in front once the name is set. The others get theirs from EncodeProgramBaseGII, whose
    // output length follows the area count, zero here.
    if (generation == 4) {
        base = QByteArray(231, '\0');
        base[5] = 'P';
        LeWriter(base).setU16(0, SetupBaseChecksum(base, 2, 229));
    } else {
        QByteArray record(ProgramBaseGII::RecordSize, '\0');
        record[ProgramBaseGII::ProgramName] = 'P';
        EncodeProgramBaseGII(record, base);
    }
    const uint32_t a = ControllerDevice::CodeStart;
    // Code goes 4096 above the start and the base to the start itself; the second pair repeats
    // this with its code at 0x4000.
    addBlock(h, body, int32_t(a + 4096), CodeBlockDescriptor::FlashBlock, code);
    addBlock(h, body, int32_t(a), CodeBlockDescriptor::FlashBlock, base);
    addBlock(h, body, int32_t(a + 0x4000), CodeBlockDescriptor::FlashBlock, code);
    addBlock(h, body, int32_t(a), CodeBlockDescriptor::FlashBlock, base);
    const QString path = writeCodeFile(d.dir, QStringLiteral("T.BLC"), h, body);
    ASSERT_EQ(access.LoadApplication(kStation, path, 2903, 3), 0);
    EXPECT_EQ(d.device.model().farMemory().mid(int(a + 4096), code.size()), code);
    EXPECT_EQ(d.device.commands(), (QList<int> {128}));

    // File system.
    ASSERT_EQ(access.FormatFileSystem(kStation), 0);
    // Placed straight into the device, so that finding and fetching the file are tested without
    // relying on an earlier upload.
    d.device.putFile(QStringLiteral("NOTES.TXT"), "some notes", 64);
    RemoteFileEntry entry;
    ASSERT_EQ(access.FindRemoteFile(kStation, QStringLiteral("NOTES.TXT"), entry), 0);
    const QString pc = d.dir.filePath(QStringLiteral("NOTES.TXT"));
    ASSERT_EQ(access.CopyFileFromController(kStation, QStringLiteral("NOTES.TXT"), pc), 0);
    // The controller's copy must go before the upload; otherwise the last check could pass on the
    // old file.
    ASSERT_EQ(access.DeleteRemoteFile(kStation, QStringLiteral("NOTES.TXT")), 0);
    ASSERT_EQ(access.CopyFileToController(kStation, pc, 64), 0);
    // A missing file turns into an empty array and fails the comparison instead of throwing.
    EXPECT_EQ(d.device.file(QStringLiteral("NOTES.TXT")).value_or(QByteArray()), QByteArray("some notes"));
}

INSTANTIATE_TEST_SUITE_P(Generations, AccessOverTcp, ::testing::Values(1, 2, 3, 4));
