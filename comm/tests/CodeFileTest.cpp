/*
 * Tests the code file from its header layout up to the loader's decision whether a file fits a
 * device. sampleHeader gives a sound header and identFor a device that matches it, and most cases
 * then spoil one field and expect one particular status. Files are written to temporary
 * directories and read back both by path and from bytes in memory. The loaders are built without a
 * port, since the comparisons and header checks exercised here need no device.
 */
#include "comm/TCodeGeneration.h"
#include "comm/TCodeLoader.h"
#include "support/ByteBuffer.h"
#include "support/DayCount.h"
#include "support/TFileMannager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace CodeFileError;

namespace {

// Two blocks of 100 and 40 bytes, so the matching body has 140 bytes. Tests depend on these
// numbers, among them the first block's address 0x5000.
CodeFileHeader sampleHeader()
{
    CodeFileHeader h;
    h.format = 1100;
    h.environmentId = 3;
    h.environmentVersion = 2903;
    h.deviceModel = 60;
    h.firmwareType = 12;
    h.firmwareVersion = 1500;
    h.deviceVariant = 7;
    h.blockCount = 2;
    h.blocks[0] = {0x5000, 100, 10, 0};
    // The type carries a flag in its high bit: 20 | 0x8000 is 0x8014, the value the layout test
    // expects.
    h.blocks[1] = {0x4000, 40, 20 | 0x8000, 0};
    return h;
}

// Copies the model and firmware fields from the header, so every comparison starts out equal and a
// test can change just the one it is about.
PlcIdentStruct identFor(const CodeFileHeader &h)
{
    PlcIdentStruct ident;
    ident.generation = 4;
    ident.modelCode = h.deviceModel;
    ident.firmwareType = h.firmwareType;
    ident.firmwareVersion = h.firmwareVersion;
    ident.setupVersion = 3100;
    return ident;
}

} // namespace

// Checks fixed offsets in the 248 bytes, because a round trip alone would not notice two fields
// swapped in both directions. Blocks start at 60 and take 16 bytes each, so the second one's type
// is at 76 + 8 = 84.
TEST(CodeFileHeader, LayoutIsPinned)
{
    CodeFileHeader h = sampleHeader();
    h.created = 2.5;
    const QByteArray b = h.toBytes();
    ASSERT_EQ(b.size(), 248);
    const LeReader in(b);
    EXPECT_EQ(in.i32At(0), 1100);
    EXPECT_EQ(in.i32At(8), 2903);
    EXPECT_EQ(in.i32At(16), 12);
    EXPECT_EQ(in.i32At(28), 7);
    // 2.5 is 1.25 times 2, which gives exponent bits 0x400 and a leading fraction of 0x40000. The
    // high word comes second in little-endian order, at 36.
    EXPECT_EQ(in.u32At(36), 0x40040000u) << "2.5 as an IEEE double, high word";
    EXPECT_EQ(in.i32At(56), 2);
    EXPECT_EQ(in.i32At(60), 0x5000);
    EXPECT_EQ(in.i32At(64), 100);
    EXPECT_EQ(in.i32At(76 + 8), 0x8014);
    CodeFileHeader back;
    ASSERT_TRUE(back.fromBytes(b));
    EXPECT_EQ(back, h);
    // One byte short of the full size must already be refused.
    EXPECT_FALSE(back.fromBytes(b.left(247)));
}

// The whole file is checked before anything is sent.
TEST(CodeFileHeader, BlocksAreCheckedAgainstTheData)
{
    // The length, address and type replace those of the first block; the second stays as in
    // sampleHeader, with 40 bytes. The list holds one load address per block.
    struct Case {
        const char *what;
        int count;
        int32_t length0, address0, type0;
        qint64 body;
        std::vector<int32_t> list;
        int expected;
    };
    // With two blocks the body must be exactly 100 + 40 = 140 bytes, so 139 and 141 both fail. A
    // list entry of -2 skips a block: its negative address no longer matters, but its length still
    // counts. An entry of -1 is accepted, while another negative one such as -7 is an invalid
    // address.
    const Case cases[] = {
        {"sound", 2, 100, 0x5000, 10, 140, {}, 0},
        {"no blocks", 0, 100, 0x5000, 10, 0, {}, 0},
        {"count 12", 12, 100, 0x5000, 10, 1000, {}, InvalidBlockLength},
        {"count -1", -1, 100, 0x5000, 10, 1000, {}, InvalidBlockLength},
        {"negative length", 2, -4, 0x5000, 10, 140, {}, InvalidBlockLength},
        {"past the data", 2, 100, 0x5000, 10, 139, {}, InvalidBlockLength},
        {"past the data, skipped", 2, 100, 0x5000, 10, 139, {-2, -1}, InvalidBlockLength},
        {"bytes after the last block", 2, 100, 0x5000, 10, 141, {}, InvalidBlockLength},
        {"bytes after the last block, skipped", 2, 100, 0x5000, 10, 141, {-2, -1}, InvalidBlockLength},
        {"no blocks, some data", 0, 100, 0x5000, 10, 1, {}, InvalidBlockLength},
        {"negative address", 2, 100, -1, 10, 140, {}, InvalidLoadAddress},
        {"negative address, skipped", 2, 100, -1, 10, 140, {-2, -1}, 0},
        {"negative list address", 2, 100, 0x5000, 10, 140, {-7, -1}, InvalidLoadAddress},
        {"unknown type", 2, 100, 0x5000, 30, 140, {}, InvalidBlockType},
    };
    for (const Case &c : cases) {
        CodeFileHeader h = sampleHeader();
        h.blockCount = c.count;
        h.blocks[0].length = c.length0;
        h.blocks[0].loadAddress = c.address0;
        h.blocks[0].typeFlags = c.type0;
        // An empty list is passed as a null pointer, which stands for no list at all.
        EXPECT_EQ(h.CheckBlocks(c.body, c.list.empty() ? nullptr : &c.list), c.expected) << c.what;
    }
}

TEST(TCodeGeneration, WritesAndReadsACodeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("APP.BLC"));
    CodeFileHeader h = sampleHeader();
    // Cleared so that the 1100 read back can only have come from the writer.
    h.format = 0;
    const QByteArray body = QByteArray(100, 'c') + QByteArray(40, 'm');
    const double before = DayCountNow();
    TCodeGeneration gen;
    ASSERT_EQ(gen.WriteCodeFile(path, h, body), 0);

    TFileMannager fm;
    ASSERT_EQ(fm.OpenFile(path, 102), 0) << "Korvel's program files are of type 102";
    fm.Close();
    CodeFileHeader read;
    qint64 bodyLength = -1;
    ASSERT_EQ(gen.ReadCodeFileHeader(path, read, bodyLength), 0);
    EXPECT_EQ(read.format, 1100) << "the writer sets the format";
    EXPECT_GE(read.created, before - 1e-6);
    EXPECT_EQ(bodyLength, 140);
    int status = -1;
    qint64 length = 0;
    EXPECT_EQ(gen.ReadCodeFileBody(path, length, status), body);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, 140);

    // The same over the file's bytes, and a cut file refused alike.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    CodeFileHeader fromBytes;
    bodyLength = -1;
    ASSERT_EQ(gen.ReadCodeFileHeaderBytes(bytes, fromBytes, bodyLength), 0);
    // Both headers come from the same file, so even the creation time must agree byte for byte.
    EXPECT_EQ(fromBytes.toBytes(), read.toBytes());
    EXPECT_EQ(bodyLength, 140);
    EXPECT_EQ(gen.ReadCodeFileBodyBytes(bytes, length, status), body);
    EXPECT_EQ(status, 0);
    // The file holds at least 248 + 140 = 388 bytes, so keeping 300 cuts it, and reading the
    // header alone already reports this.
    EXPECT_EQ(gen.ReadCodeFileHeaderBytes(bytes.left(300), fromBytes, bodyLength), 15218);
}

TEST(TCodeGeneration, ReaderRefusesMissingShortAndForeignFiles)
{
    QTemporaryDir dir;
    TCodeGeneration gen;
    CodeFileHeader h;
    qint64 n = 0;
    EXPECT_EQ(gen.ReadCodeFileHeader(dir.filePath(QStringLiteral("none.BLC")), h, n), 15202);
    int status = 0;
    // The body reader returns the data itself, so a failure shows as an empty array together with
    // a status; an empty result alone does not tell why.
    EXPECT_TRUE(gen.ReadCodeFileBody(dir.filePath(QStringLiteral("none.BLC")), n, status).isEmpty());
    EXPECT_EQ(status, 15202);

    // Format 1150 is read (its hundreds are 11); 1250 is not a code file.
    CodeFileHeader other = sampleHeader();
    for (int format : {1150, 1250}) {
        const QString path = dir.filePath(QStringLiteral("F%1.BLC").arg(format));
        TFileMannager fm;
        ASSERT_EQ(fm.CreateFile(path, QStringLiteral("x"), true, 102), 0);
        other.format = format;
        ASSERT_EQ(fm.Write(other.toBytes()), 0);
        ASSERT_EQ(fm.Close(), 0);
        EXPECT_EQ(gen.ReadCodeFileHeader(path, h, n), format == 1150 ? 0 : InvalidCodeFile) << format;
    }
    // A file cut inside the 248-byte header.
    const QString cut = dir.filePath(QStringLiteral("CUT.BLC"));
    TFileMannager fm;
    ASSERT_EQ(fm.CreateFile(cut, QStringLiteral("x"), true, 102), 0);
    // Only 100 of the 248 header bytes are written, inside an otherwise well-formed typed file.
    // The test asks for a failure without fixing its code.
    ASSERT_EQ(fm.Write(sampleHeader().toBytes().left(100)), 0);
    ASSERT_EQ(fm.Close(), 0);
    EXPECT_NE(gen.ReadCodeFileHeader(cut, h, n), 0);
}

// The major comparison ignores the last two digits: 2903 and 2950 both count as 29, 2899 as 28 and
// 3000 as 30. CompareVersion uses the whole number. The result is 1 when the first argument is
// newer and -1 when it is older.
TEST(TCodeLoader, VersionComparisons)
{
    EXPECT_EQ(TCodeLoader::CompareMajorVersion(2903, 2950), 0);
    EXPECT_EQ(TCodeLoader::CompareMajorVersion(2903, 2899), 1);
    EXPECT_EQ(TCodeLoader::CompareMajorVersion(2903, 3000), -1);
    EXPECT_EQ(TCodeLoader::CompareVersion(5, 5), 0);
    EXPECT_EQ(TCodeLoader::CompareVersion(5, 4), 1);
    EXPECT_EQ(TCodeLoader::CompareVersion(5, 6), -1);
}

TEST(TCodeLoader, CheckHeaderFollowsItsOrder)
{
    const CodeFileHeader h = sampleHeader();
    const PlcIdentStruct ident = identFor(h);
    // A 2903 file: accepted by 2950 and 3000 environments, refused by 2899; 0 compares nothing.
    for (auto [environment, expected] : {std::pair {2950, 0}, {3000, 0}, {2899, EnvironmentOutdated}, {0, 0}}) {
        TCodeLoader loader(nullptr, environment);
        EXPECT_EQ(loader.CheckHeader(h, ident, 3), expected) << environment;
    }
    TCodeLoader loader(nullptr, 2903);
    CodeFileHeader f = h;
    // The reader accepts 1150, as shown above, but the loader does not, neither in CheckHeader nor
    // in ConfirmHeader.
    f.format = 1150;
    EXPECT_EQ(loader.CheckHeader(f, ident, 3), FormatNotCompatible);
    EXPECT_EQ(loader.ConfirmHeader(f, ident), FormatNotCompatible);
    // The last argument is compared with the file's environment id, which is 3 in the sample.
    EXPECT_EQ(loader.CheckHeader(h, ident, 2), OtherEnvironment);
    PlcIdentStruct other = ident;
    other.modelCode = 61;
    EXPECT_EQ(loader.CheckHeader(h, other, 3), OtherModel);
    other = ident;
    other.firmwareVersion = 1501;
    EXPECT_EQ(loader.CheckHeader(h, other, 3), VersionMismatch);
    // Version and type now both differ, and the type mismatch is the one reported, so the type is
    // checked first.
    other.firmwareType = 13;
    EXPECT_EQ(loader.CheckHeader(h, other, 3), FirmwareMismatch);
    // A file for a loader-mode device skips the firmware checks.
    f = h;
    f.firmwareType = 250;
    EXPECT_EQ(loader.CheckHeader(f, other, 3), 0);
    // The hook has the last word.
    loader.OnCheckHeader = [](const CodeFileHeader &, const PlcIdentStruct &, int &status) { status = 77; };
    EXPECT_EQ(loader.CheckHeader(h, ident, 3), 77);
}

// A model mismatch is refused outright unless AskOnModelMismatch is set; then the answer from
// OnQuestion decides.
TEST(TCodeLoader, ConfirmHeaderAsksOnAModelMismatchAndChecksTheLoadAddress)
{
    const CodeFileHeader h = sampleHeader();
    PlcIdentStruct ident = identFor(h);
    ident.modelCode = 61;
    TCodeLoader loader(nullptr, 0);
    EXPECT_EQ(loader.ConfirmHeader(h, ident), OtherModel);
    loader.AskOnModelMismatch = true;
    QString asked;
    bool yes = false;
    // Captures by reference, so changing yes further down changes the next answer without a new
    // hook.
    loader.OnQuestion = [&](const QString &text) {
        asked = text;
        return yes;
    };
    EXPECT_EQ(loader.ConfirmHeader(h, ident), OtherModel);
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_FALSE(asked.contains(QLatin1String("%s"))) << "every place is filled: " << asked.toStdString();
    yes = true;
    EXPECT_EQ(loader.ConfirmHeader(h, ident), 0);

    // A loader-mode device: the first block must go to its application load address.
    ident = identFor(h);
    ident.firmwareType = 250;
    ident.loadAddress = 0x6000;
    // The first block loads at 0x5000 and the device expects 0x6000. The second block's 0x4000 is
    // not compared, since the header passes once the device reports 0x5000.
    EXPECT_EQ(loader.ConfirmHeader(h, ident), InvalidLoadAddress);
    ident.loadAddress = 0x5000;
    EXPECT_EQ(loader.ConfirmHeader(h, ident), 0);
    ident.loadAddress = 0x6000;
    loader.SkipLoadAddressCheck = true;
    EXPECT_EQ(loader.ConfirmHeader(h, ident), 0);
    // Skipping the address check leaves the firmware check in force: type 13 is not the file's 12.
    ident.firmwareType = 13;
    EXPECT_EQ(loader.ConfirmHeader(h, ident), FirmwareMismatch);
}
