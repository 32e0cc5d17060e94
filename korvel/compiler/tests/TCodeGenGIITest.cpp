/*
 * Runs the second- and third-generation code generators over small ladder programs and recorded
 * controller bases, then checks the results byte by byte. Each test selects a generation, sets the
 * constants or PID records it needs, and calls prepare before it builds a generator, because the
 * generator reads the prepared work files. The code file tests split the written file into its
 * header and four blocks, while the others call GenerateBank or TextConstantBytes directly.
 * Expected failures are compared through the error number that errorOf returns.
 */
#include "LaterGenFixture.h"

#include "comm/ControllerBases.h"
#include "korvel/compiler/TMemoryAllocGII.h"
#include "support/TFileMannager.h"

#include <QFile>

using namespace LaterGenTest;
using CodeGenTest::errorOf;

namespace {

class LaterDriver : public LaterProjectTest
{
protected:
    // The header, then the four blocks of a written code file.
    struct CodeFile {
        QByteArray header;
        QByteArray blocks[4];
    };
    // The blocks lie one after another behind the 248-byte header, so each offset is the sum of
    // the lengths before it.
    CodeFile readCodeFile()
    {
        CodeFile f;
        TFileMannager file;
        EXPECT_EQ(file.OpenFile(work("BLC"), 102), 0);
        QByteArray data;
        file.ReadAll(data);
        file.Close();
        f.header = data.left(248);
        qsizetype at = 248;
        for (int i = 0; i < 4; ++i) {
            // The block descriptors start at header offset 60 and take 16 bytes each: load address
            // at +0, length at +4. For block 2 the length is at 60 + 32 + 4 = 96.
            const int length = LeReader(f.header).i32At(60 + 16 * i + 4);
            f.blocks[i] = data.mid(at, length);
            at += length;
        }
        // mid() shortens a block silently when the file ends early, so this comparison is what
        // catches a truncated file as well as surplus bytes.
        EXPECT_EQ(at, data.size());
        return f;
    }

    const QStringList program = {"NOC=R1 NCC=I2 - - - - - - - RLY=O3", "- TMR=M1 - - - - - - - RLY=R1",
                                 "NOC=R1 :=K5", "- - - - - - - - - ENP"};
};

} // namespace

TEST_F(LaterDriver, SecondGenerationCodeFile)
{
    useGII();
    setK(5, 5);
    setW(2, QStringLiteral("'AB\\41'"));
    ASSERT_TRUE(prepare(program));
    RecordedBases bases = basesGII();
    TCodeGenGII gen(work("PFS"), work("LBF"), *project, bases);
    ASSERT_EQ(gen.ReadStatus(), 0);
    gen.WriteBinaryLadderFile(work("BLC"));
    const CodeFile f = readCodeFile();
    const LeReader h(f.header);
    EXPECT_EQ(h.i32At(0), 1100);
    EXPECT_EQ(h.i32At(4), 3);
    EXPECT_EQ(h.i32At(8), 2903);
    EXPECT_EQ(h.i32At(12), ModelCodeOfNumber(900));
    EXPECT_EQ(h.i32At(16), 9);
    EXPECT_EQ(h.i32At(28), 7);
    EXPECT_EQ(h.i32At(56), 4);
    // Blocks 0 and 2 are the code of banks 0 and 1, blocks 1 and 3 their program bases. Both bases
    // carry the same load address, so byte 30 of the decoded base tells the banks apart.
    const int32_t loads[4] = {0x11000, 0x10000, 0x30800, 0x10000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.i32At(60 + 16 * i), loads[i]);
        EXPECT_EQ(h.i32At(60 + 16 * i + 8), 10);
    }
    // Both bases are encoded with their module tables (24 area entries).
    EXPECT_EQ(f.blocks[1].size(), ProgramBaseSizeGII(24));
    QByteArray base0, base1;
    ASSERT_EQ(DecodeProgramBaseGII(f.blocks[1], base0), 0);
    ASSERT_EQ(DecodeProgramBaseGII(f.blocks[3], base1), 0);
    // The checksum is taken over the encoded base and leaves out its own two bytes at the front.
    EXPECT_EQ(LeReader(f.blocks[1]).u16At(0), BaseChecksum(f.blocks[1], 2, f.blocks[1].size() - 2));
    EXPECT_EQ(base0.at(30), 0);
    EXPECT_EQ(base1.at(30), 1);
    // The text constant: length 3, "ABA"; the code follows the slot.
    for (const QByteArray *image : {&f.blocks[0], &f.blocks[2]}) {
        // The literal is split because A and B are hex digits and would otherwise be read as part
        // of the \x03 escape.
        EXPECT_EQ(image->left(4), QByteArray("\x03" "ABA", 4));
        // The slot is 50 bytes: the length byte, up to 48 text bytes and this last zero.
        EXPECT_EQ(image->at(49), 0);
    }
    const LeReader b0(base0);
    EXPECT_EQ(b0.u32At(72), 0x11000u + 50);
    // The image is the text slot, the startup code and the scan code without gaps. Each code part
    // has its own start, size and checksum in the base, and neither checksum covers the slot.
    const int startup = b0.u16At(76), scan = b0.u16At(84);
    EXPECT_EQ(b0.u32At(80), 0x11000u + 50 + uint32_t(startup));
    EXPECT_EQ(f.blocks[0].size(), 50 + startup + scan);
    EXPECT_EQ(b0.u16At(78), BaseChecksum(f.blocks[0], 50, startup));
    EXPECT_EQ(b0.u16At(86), BaseChecksum(f.blocks[0], 50 + startup, scan));
    EXPECT_EQ(b0.u16At(70), 0xFFFF);
    // Snapshots of the work files after the write.
    EXPECT_TRUE(QFile::exists(work("LBG")));
    EXPECT_TRUE(QFile::exists(work("ODG")));

    CompileStatistics s;
    gen.FillStatistics(s);
    EXPECT_EQ(s.codeAreaSize, int((CodeAreaSize - 4096) / 2));
    EXPECT_EQ(s.fixedSize, 0x1000);
    EXPECT_EQ(s.dataAreaSize, DataSize);
}

TEST_F(LaterDriver, ThirdGenerationCodeFile)
{
    useGIII();
    setK(5, 5);
    ASSERT_TRUE(prepare(program));
    RecordedBases bases = basesGIII();
    TCodeGenGIII gen(work("PFS"), work("LBF"), *project, bases);
    gen.WriteBinaryLadderFile(work("BLC"));
    const CodeFile f = readCodeFile();
    EXPECT_EQ(f.blocks[1].size(), 231);
    // 229 is the block's 231 bytes less the two of the checksum.
    EXPECT_EQ(LeReader(f.blocks[1]).u16At(0), BaseChecksum(f.blocks[1], 2, 229));
    EXPECT_EQ(f.blocks[3].at(ProgramBaseGIII::Bank), 1);
    // Without text constants the table is one byte; the code starts behind it.
    EXPECT_EQ(uint8_t(f.blocks[0].at(0)), 0x0A);
    EXPECT_EQ(LeReader(f.blocks[1]).u32At(ProgramBaseGIII::CodeStart), 0x11001u);
    EXPECT_EQ(LeReader(f.header).i32At(60 + 32), 0x30800);
}

TEST_F(LaterDriver, ControllerChecksAndFailures)
{
    useGII();
    setK(5, 5);
    ASSERT_TRUE(prepare(program));
    // Taking the bases by value and building a new generator per call keeps one case's settings
    // out of the next.
    const auto bankError = [&](RecordedBases bases) {
        TCodeGenGII gen(work("PFS"), work("LBF"), *project, bases);
        int length = 0;
        return errorOf([&] { gen.GenerateBank(0, length); });
    };
    EXPECT_EQ(bankError(basesGII()), 0);
    RecordedBases failing = basesGII();
    failing.failAt = 4;
    EXPECT_EQ(bankError(failing), 19003);
    RecordedBases other = basesGII();
    other.generation = 4;
    EXPECT_EQ(bankError(other), -1);
    EXPECT_EQ(bankError(basesGII(950)), TCodeGenLater::ErrModel);
    // Model 700 needs firmware 2000.
    useModel(700, {107300000});
    // The minimum is inclusive: 1999 is refused and 2000 passes.
    EXPECT_EQ(bankError(basesGII(700, 1999)), TCodeGenLater::ErrFirmware);
    EXPECT_EQ(bankError(basesGII(700, 2000)), 0);
    // Leaves model 700 again, so that the cleared permission mask is the only thing left to
    // refuse.
    useGII();
    project->Descriptor().permissionMask = 0;
    EXPECT_EQ(bankError(basesGII()), TCodeGenLater::ErrSecurityFlags);
}

TEST_F(LaterDriver, FailedWriteKeepsThePreviousFile)
{
    useGII();
    setK(5, 5);
    ASSERT_TRUE(prepare(program));
    RecordedBases bases = basesGII();
    TCodeGenGII gen(work("PFS"), work("LBF"), *project, bases);
    gen.WriteBinaryLadderFile(work("BLC"));
    // The successful write left this snapshot; with it removed, finding one later would mean that
    // a failed write had made it.
    QFile::remove(work("LBG"));
    const QByteArray before = [&] {
        QFile f(work("BLC"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // A file that cannot be created: its status, and no snapshots.
    EXPECT_NE(errorOf([&] { gen.WriteBinaryLadderFile(work("BLC") + QStringLiteral(".missing/KORVEL_WP.BLC")); }), 0);
    EXPECT_FALSE(QFile::exists(work("LBG")));
    // A failure while generating leaves the file as it was.
    project->Descriptor().permissionMask = 0;
    EXPECT_EQ(errorOf([&] { gen.WriteBinaryLadderFile(work("BLC")); }), TCodeGenLater::ErrSecurityFlags);
    QFile f(work("BLC"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(QFile::exists(work("LBG")));
}

TEST_F(LaterDriver, TextConstantBytes)
{
    struct Case {
        const char *text;
        QByteArray bytes;
    };
    // An escape takes exactly two hex digits, so \414 gives A followed by a plain 4. Quotes are
    // dropped only as a pair. The zero byte is built by count because a QByteArray made from a
    // plain literal would end before it.
    const Case cases[] = {
        {"'AB\\41'", QByteArray("ABA")},
        {"AB\\41", QByteArray("ABA")},
        // A backslash without two hex digits stays as it is.
        {"'\\4G'", QByteArray("\\4G")},
        {"'\\4'", QByteArray("\\4")},
        {"'\\414'", QByteArray("A4")},
        {"'\\00'", QByteArray(1, '\0')},
        {"'only one quote", QByteArray("'only one quote")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TCodeGenLater::TextConstantBytes(QString::fromLatin1(c.text)), c.bytes) << c.text;
    // Text beyond the 48 bytes of a slot is cut off.
    EXPECT_EQ(TCodeGenLater::TextConstantBytes(QString(60, QLatin1Char('x'))).size(), 48);
}

TEST_F(LaterDriver, PidParameterTable)
{
    useGII();
    pid[1].SP = 3;
    pid[1].PV = 4;
    pid[1].OV = 5;
    pid[1].GP = 6;
    pid[1].TI = 7;
    pid[1].TD = 8;
    pid[1].ControlWord = 1;
    pid[1].OvMax = 50.0f;
    // Block 2 has a record but no table room: the program uses blocks 0 and 1 only.
    pid[2] = pid[1];
    ASSERT_TRUE(prepare({"- PID=T1 - - - - - - - RLY=R1", "NOC=R2 :", "- - - - - - - - - ENP"}));
    RecordedBases bases = basesGII();
    TCodeGenGII gen(work("PFS"), work("LBF"), *project, bases);
    int length = 0;
    const uint8_t *image = gen.GenerateBank(0, length);
    const LeReader base(gen.ProgramBase());
    // The area entries start at offset 90 and take 8 bytes each, with the address at +2 and the
    // count at +6. Entry 3 is the PID table, so its address is read at 116.
    const uint32_t table = base.u32At(90 + 8 * 3 + 2);
    ASSERT_EQ(table, 0x11000u);
    EXPECT_EQ(base.u16At(90 + 8 * 3 + 6), 2);
    // An entry is 19 bytes and the table starts the image, so block 1 begins at offset 19 and the
    // code at 2 * 19 = 38.
    const QByteArray entry(reinterpret_cast<const char *>(image) + 19, 19);
    const LeReader e(entry);
    EXPECT_EQ(e.u8At(0), TCodeGen::PidOptions(pid[1]));
    // M operands take two bytes: SP = 3 gives MBase + 6, and OV = 5 gives MBase + 10.
    EXPECT_EQ(e.u16At(1), MBase + 6);
    EXPECT_EQ(e.u16At(5), MBase + 10);
    EXPECT_EQ(e.u16At(11), TCodeGen::ScalePercent(50.0f, 100, 0));
    // D operands take four bytes: GP = 6 gives DBase + 24, and TD = 8 gives DBase + 32.
    EXPECT_EQ(e.u16At(13), DBase + 24);
    EXPECT_EQ(e.u16At(17), DBase + 32);
    // The code follows the two table entries.
    EXPECT_EQ(base.u32At(72), 0x11000u + 38);
}
