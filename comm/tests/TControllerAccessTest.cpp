/*
 * Exercises reading and writing of setup and identity records, flash pages, programs and force
 * tables, and the loading of flash images from disk. Device tests run over a port to a simulated
 * controller and compare returned statuses with the device's state and its request log. State
 * carries over within a test: a setup that was read is changed and written back, and a program
 * header that was read supplies the addresses for the force table calls. Faults are queued before
 * the call that is to meet them.
 */
#include "comm/TController.h"
#include "comm/TControllerAccess.h"
#include "comm/TFlashF010.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "support/ByteBuffer.h"
#include "support/LegacyFile.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace accesstest;
using testdouble::ControllerDevice;
using testdouble::Fault;

namespace {

void noWait(TControllerAccess &a)
{
    a.Sleep = [](int) {};
}

// An image file: the legacy header of type 10, the 32-bit load address, the image.
QString imageFile(const QTemporaryDir &dir, const QString &name, uint32_t address, const QByteArray &image)
{
    // The check is computed over the header as packed before the check is filled in, so the header
    // has to be packed a second time to carry it into the file.
    LegacyFileHeader h;
    h.text[0] = "IMAGE";
    h.fileType = TFlashF010::ImageFileType;
    QByteArray stored = h.pack();
    h.check = LegacyFileHeader::ComputeCheck(stored);
    QByteArray file = h.pack();
    // The address follows the header low byte first: 40000 is 0x9C40 and is stored as 40 9C 00 00.
    LeWriter(file).u32(address);
    file.append(image);
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(file);
    return path;
}

// Lists the first data byte of the logged 140 requests in sending order. The cast to uint8_t
// matters where char is signed: 130 would otherwise come out as -126.
QList<int> subFunctions(const DeviceOnPty &d)
{
    QList<int> subs;
    for (const auto &r : d.requestsOf(140))
        subs << uint8_t(r.data.at(0));
    return subs;
}

} // namespace

TEST(TControllerAccess, SetupBaseChecksumAndAreas)
{
    DeviceOnPty d(1);
    ASSERT_TRUE(d.open());
    TControllerAccess access(d.port.get());
    SetupBaseGI setup;
    ASSERT_EQ(access.ReadSetupBase(kStation, setup), 0);
    EXPECT_EQ(setup.modelCode(), 4);
    setup.areaA = {1, 2, 3, 4, 5, 6, 7};
    setup.station = 9;
    ASSERT_EQ(access.WriteSetupBase(kStation, setup), 0);
    // The read sends 18, the write 19 and then 20. The parentheses around the list keep the
    // preprocessor from splitting the macro argument at its commas.
    EXPECT_EQ(subFunctions(d), (QList<int> {18, 19, 20}));
    const QByteArray written = d.device.model().setupWire();
    EXPECT_EQ(written.mid(30, 7), QByteArray::fromHex("01020304050607")) << "the encoder sends the areas";
    EXPECT_TRUE(TControllerAccess::CheckSetupChecksum(written));
    SetupBaseGI back;
    ASSERT_EQ(access.ReadSetupBase(kStation, back), 0);
    EXPECT_EQ(back.station, 9);
    EXPECT_EQ(back.areaA, (std::array<uint8_t, 7> {})) << "the decoder leaves the areas zero";

    // Bytes 46 and 47 hold the checksum, and zero in both switches the check off. Setting byte 46
    // to 1 switches it on again with a value that does not match the record.
    QByteArray base = written;
    base[46] = 0;
    base[47] = 0;
    EXPECT_TRUE(TControllerAccess::CheckSetupChecksum(base)) << "no checksum, no check";
    base[46] = 1;
    EXPECT_FALSE(TControllerAccess::CheckSetupChecksum(base));
}

TEST(TControllerAccess, IdBlockMustBeSevenBytes)
{
    DeviceOnPty d(1);
    ASSERT_TRUE(d.open());
    TControllerAccess access(d.port.get());
    IdBlockGI id;
    ASSERT_EQ(access.ReadIdBlock(kStation, id), 0);
    EXPECT_EQ(id.toBytes(), QByteArray::fromHex("01020304050607"));
    // The frame itself is well formed but carries five data bytes instead of seven. The record
    // starts as a copy of the good id, so even a partial overwrite with 09 bytes would show.
    d.dbl.queueFault(Fault::raw(testdouble::buildReplyFrame(kStation, 0, QByteArray::fromHex("0909090909"))));
    IdBlockGI kept = id;
    EXPECT_EQ(access.ReadIdentity(kStation, kept), 19101);
    EXPECT_EQ(kept.toBytes(), id.toBytes());
}

TEST(TControllerAccess, FlashReadsAndWritesKeepTheirLimits)
{
    DeviceOnPty d(1);
    ASSERT_TRUE(d.open());
    TControllerAccess access(d.port.get());
    const int timeout = d.port->GetRespTmo();
    // 248 bytes is the largest read accepted. 249 is refused before a request is sent, which the
    // empty log confirms.
    EXPECT_EQ(access.ReadFlash(kStation, 2, 249, 0), 15213);
    EXPECT_TRUE(d.requestsOf(140).isEmpty());
    ASSERT_EQ(access.ReadFlash(kStation, 2, 248, 0), 0);
    EXPECT_EQ(d.port->GetRespTmo(), timeout) << "the time-out is restored";

    const QByteArray data = pattern(300, 6);
    // 0x140 is 320, which lies 64 past a multiple of 128. The short length is not the obstacle, as
    // the 44-byte last piece below goes through. Mind the argument order: here the address comes
    // last, in WriteFlash it comes before the page.
    EXPECT_EQ(access.WriteFlashChunk(kStation, 1, reinterpret_cast<const uint8_t *>(data.constData()), 10, 0x140),
              19250);
    // Without clearing the log, the 248-byte read above would appear among the piece sizes.
    d.dbl.clearLog();
    ASSERT_EQ(access.WriteFlash(kStation, 0x0100, 1, reinterpret_cast<const uint8_t *>(data.constData()), 300), 0);
    QList<int> sizes;
    for (const auto &r : d.requestsOf(140))
        sizes << uint8_t(r.data.at(4));
    // 300 bytes from 0x0100 split into 128 + 128 + 44.
    EXPECT_EQ(sizes, (QList<int> {128, 128, 44}));
    EXPECT_EQ(d.device.flashPage(1).mid(0x0100, 300), data);
    ASSERT_EQ(access.ReadFlash(kStation, 1, 200, 0x0100), 0);
    EXPECT_EQ(access.ReplyBuffer.left(200), data.left(200));

    noWait(access);
    ASSERT_EQ(access.RestartInMode(kStation, 1), 0);
    EXPECT_EQ(d.device.selectedPage(), 1);
    EXPECT_EQ(d.device.restarts(), 1);
}

TEST(TControllerAccess, NameTables)
{
    // Name lookups work without a port, so null will do here.
    TControllerAccess access(nullptr);
    PlcIdentStruct ident;
    ident.modelCode = 4;
    QString name;
    // The index selects a name within model code 4, and indexes 0 and 1 share one. An unknown code
    // further down gives a fixed text instead of an error.
    for (auto [index, expected] : {std::pair {0, "KYV550"}, {1, "KYV550"}, {2, "VH85"}, {3, "VUQ-3"}}) {
        ident.modelIndex = index;
        access.GetModelName(ident, name);
        EXPECT_EQ(name, QLatin1String(expected)) << index;
    }
    ident.modelCode = 9;
    access.GetModelName(ident, name);
    EXPECT_EQ(name, QStringLiteral("Não identificado"));
    ident.firmwareType = 250;
    TControllerAccess::GetFirmwareTypeName(ident, name);
    EXPECT_EQ(name, QStringLiteral("LOADER"));
    ident.firmwareType = 99;
    TControllerAccess::GetFirmwareTypeName(ident, name);
    EXPECT_EQ(name, QStringLiteral("Não identificado"));
    // 2305 splits into 2 thousands, 3 hundreds and a remainder of 5, which is padded to two
    // digits: 2.3.05.
    ident.firmwareVersion = 2305;
    TControllerAccess::FormatFirmwareVersion(ident, name);
    EXPECT_EQ(name, QStringLiteral("2.3.05"));
}

TEST(TPlcAccess, FirstGenerationProgramAndStatus)
{
    DeviceOnPty d(1);
    ASSERT_TRUE(d.open());
    TPlcAccess plc(d.port.get());
    StatusGI status;
    ASSERT_EQ(plc.ReadStatus(kStation, status), 0);
    EXPECT_EQ(plc.Generation, 1);
    EXPECT_FALSE(TPlcAccess::HasProgram(status));
    ProgramHeaderGI header;
    EXPECT_EQ(plc.ReadProgramHeader(kStation, header), 19251);

    // A program: its header block at the code-area start.
    ProgramHeaderGI stored;
    stored.format = ProgramHeaderGI::Format;
    stored.name = {'L', 'A', 'D', 'D', 'E', 'R', '0', '1'};
    // Entry 2 describes the inputs and entry 3 the outputs. The force table calls below take their
    // address and size from here.
    stored.ioImage[2] = {0x3000, 2, 0};
    stored.ioImage[3] = {0x3100, 1, 0};
    d.device.model().setMemory(ControllerDevice::CodeStartGI, stored.EncodeWire());
    // The same header read returned 19251 above. It has to succeed now that the header is in
    // memory and the status flag is raised.
    d.device.setStatusFlags(0x01);
    ASSERT_EQ(plc.ReadProgramHeader(kStation, header), 0);
    EXPECT_EQ(header.name, stored.name);
    ProgramInfoGI info;
    ASSERT_EQ(plc.ReadProgramInfo(kStation, info), 0);
    EXPECT_EQ(info.codeStart, ControllerDevice::CodeStartGI);

    ASSERT_EQ(plc.StartProgram(kStation), 0);
    ASSERT_EQ(plc.ReadStatus(kStation, status), 0);
    EXPECT_TRUE(TPlcAccess::IsRunning(status));
    ASSERT_EQ(plc.StopProgram(kStation), 0);
    // Comparing just the tail of the list keeps the check independent of the 140 requests logged
    // by earlier calls.
    EXPECT_EQ(subFunctions(d).mid(subFunctions(d).size() - 2), (QList<int> {130, 142}));

    // Force table: input entries first, 00 FF 00 FF forces nothing.
    QByteArray table;
    ASSERT_EQ(plc.ClearForceTable(kStation, header, 1, table), 0);
    // Two input entries of 00 FF 00 FF fill eight bytes, matching the 2 in ioImage[2]. Four zero
    // bytes follow, which makes the 12 bytes found at 0x3000 after the write.
    EXPECT_EQ(table, QByteArray::fromHex("00ff00ff00ff00ff00000000"));
    ASSERT_EQ(plc.WriteForceTable(kStation, table, header), 0);
    EXPECT_EQ(d.device.model().memory().mid(0x3000, 12), table.left(12));
    QByteArray back;
    ASSERT_EQ(plc.ReadForceTable(kStation, back, header), 0);
    EXPECT_EQ(back, table.left(12));

    // Starting from -1 makes an output that was not filled in fail the check.
    int cpuClass = -1;
    plc.GetCpuClass(kStation, status, cpuClass);
    EXPECT_EQ(cpuClass, 1) << "id byte 6 bit 2";
    // This status bit outweighs the id: the same device drops from class 1 to class 0.
    status.word0 |= 0x1000;
    plc.GetCpuClass(kStation, status, cpuClass);
    EXPECT_EQ(cpuClass, 0);
    CodeGenInfoGI codeGen;
    ASSERT_EQ(plc.ReadCodeGenInfo(kStation, codeGen), 0);
    // The routine entries the double reports: routine 2 at its table + 8.
    EXPECT_EQ(LeReader(codeGen.bytes).u16At(4), ControllerDevice::RoutinesGI + 8);
}

TEST(TPlcAccess, OtherGenerations)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TPlcAccess plc(d.port.get());
    StatusGI status;
    // The status read does not serve generation 4 and returns -1, yet the CPU class below is still
    // answered, with 1.
    EXPECT_EQ(plc.ReadStatus(kStation, status), -1);
    EXPECT_EQ(d.requestsOf(152).size(), 1) << "one generation probe";
    int cpuClass = -1;
    plc.GetCpuClass(kStation, status, cpuClass);
    EXPECT_EQ(cpuClass, 1);
    EXPECT_EQ(TPlcAccess::MaxOperandIndex(3), -1);
    EXPECT_EQ(TPlcAccess::MaxOperandIndex(1), 2999);

    DeviceOnPty g(2);
    ASSERT_TRUE(g.open());
    // The detected generation is kept in the access object, so the second device gets an object of
    // its own.
    TPlcAccess gii(g.port.get());
    g.device.setStatusFlags(0x03);
    ASSERT_EQ(gii.ReadStatus(kStation, status), 0);
    EXPECT_TRUE(TPlcAccess::IsRunning(status));
    EXPECT_EQ(status.word4, 0);
}

TEST(TFlashF010, ImageFilesAreCheckedAtFullWidth)
{
    QTemporaryDir dir;
    TFlashF010 flash(nullptr, kStation, 0);
    QByteArray image;
    int length = 0;
    uint32_t address = 0;
    // 40000 + 9153 = 49153 is the highest end address accepted here. The first case below ends one
    // byte later, at 49154, and is refused.
    const QString fits = imageFile(dir, QStringLiteral("A.IMG"), 40000, pattern(9153, 1));
    ASSERT_EQ(flash.LoadImageFile(fits, image, length, address), 0);
    EXPECT_EQ(length, 9153);
    EXPECT_EQ(address, 40000u);
    EXPECT_EQ(image, pattern(9153, 1));
    EXPECT_EQ(flash.ImageBuffer.size(), 65536);
    // Index 9153 is the first byte behind the image: the rest of the 64 KB buffer is filled with
    // FF.
    EXPECT_EQ(uint8_t(flash.ImageBuffer.at(9153)), 0xFF);

    struct Case {
        const char *what;
        uint32_t address;
        int size;
    };
    // The last two cases would pass if cut to 16 bits: address 0x10000 would become 0, and a size
    // of 65553 would become 17.
    for (const Case &c : {Case {"one byte more", 40000, 9154}, Case {"address above 16 bits", 0x10000, 16},
                          Case {"image above 64 KB", 0, 65537 + 16}}) {
        const QString path = imageFile(dir, QStringLiteral("B.IMG"), c.address, QByteArray(c.size, 'x'));
        EXPECT_EQ(flash.LoadImageFile(path, image, length, address), 19262) << c.what;
    }
    EXPECT_EQ(flash.LoadImageFile(dir.filePath(QStringLiteral("none")), image, length, address), 15203);
    EXPECT_TRUE(image.isEmpty());
}

TEST(TFlashF010, ErasesThePagesSectorsAndProgramsInAlignedPieces)
{
    // 896 is 7 * 128, so long images also go in multiples of 128 bytes.
    EXPECT_EQ(TFlashF010::PieceLength(20000), 896);
    EXPECT_EQ(TFlashF010::PieceLength(1000), 128) << "short images go in aligned 128-byte pieces";

    DeviceOnPty d(1);
    ASSERT_TRUE(d.open());
    TControllerAccess access(d.port.get());
    TFlashF010 flash(&access, kStation, 0);
    std::vector<int> progress;
    flash.OnProgress = [&](int done, int) { progress.push_back(done); };
    const QByteArray image = pattern(20000, 3);
    ASSERT_EQ(flash.EraseAndProgram(reinterpret_cast<const uint8_t *>(image.constData()), 0x2000, 3, 20000), 0);
    EXPECT_EQ(d.device.erasedSectors(), (QList<int> {4, 5, 6}));
    EXPECT_EQ(d.device.flashPage(3).mid(0x2000, 20000), image);
    // 22 pieces of 896 make 19712, and a 23rd carries the remaining 288. One further call comes
    // before the first piece. The reported value is the running total, so the last one equals the
    // image length.
    ASSERT_EQ(progress.size(), 1u + 23u);
    EXPECT_EQ(progress[1], 896);
    EXPECT_EQ(progress.back(), 20000);
    EXPECT_EQ(progress.back() - progress[progress.size() - 2], 288);

    const QByteArray small = pattern(300, 4);
    ASSERT_EQ(flash.EraseAndProgram(reinterpret_cast<const uint8_t *>(small.constData()), 0x0400, 2, 300), 0);
    EXPECT_EQ(d.device.flashPage(2).mid(0x0400, 300), small);
}

// A base whose stored checksum is wrong: the record is still filled, the status says so.
TEST(TControllerAccess, CorruptedSetupBaseIsReportedAfterDecoding)
{
    DeviceOnPty d(1);
    ASSERT_TRUE(d.open());
    SetupBaseGI setup;
    setup.modelWord = 0x3000;
    setup.station = 5;
    setup.checksum = 0x1111;
    QByteArray packet;
    // The record travels behind a byte holding its size.
    packet.append(char(SetupBaseGI::Size)).append(setup.toBytes());
    int none = 0;
    // The record is sent straight through the port because WriteSetupBase stores a matching
    // checksum, which would hide the wrong one. Commands 19 and 20 are the pair that function
    // sends.
    ASSERT_EQ(d.port->SendServiceCommand(kStation, 19, false, none, nullptr,
                                         reinterpret_cast<const uint8_t *>(packet.constData())),
              0);
    ASSERT_EQ(d.port->SendServiceCommand(kStation, 20, false, none, nullptr, nullptr), 0);
    TControllerAccess access(d.port.get());
    SetupBaseGI read;
    EXPECT_EQ(access.ReadSetupBase(kStation, read), 19070);
    EXPECT_EQ(read.station, 5);
    TController c(d.port.get());
    PlcIdentStruct ident;
    // Identification does not pass on 19070 but reports the bad checksum under its own status.
    EXPECT_EQ(c.Identify(kStation, ident), 16275);
}
