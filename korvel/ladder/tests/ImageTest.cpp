/*
 * Pins the byte layout of a ladder program image and what is built on it: clearing, saving,
 * loading, checksum and searches. Hand-made files start in dataPart and contactBytes, which lay
 * out the data part, and pass through writeFile, which puts the common header in front. The load
 * tests then compare the resulting image with a cleared one or with the bytes put in. The other
 * tests draw their programs from text pictures. The sizes rest on 32 PID records of 44 bytes, a
 * block of 800 bytes and 3000 lines of ten 8-byte cells.
 */
#include "LadderPicture.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "support/ByteBuffer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A .LBF-like file: the common header of `type` and `data` behind it.
QString writeFile(const QTemporaryDir &dir, const QString &name, int type, const QByteArray &data)
{
    // EXPECT and not ASSERT: gtest's fatal checks cannot be used in a function that returns a
    // value.
    const QString path = dir.filePath(name);
    TFileMannager fm;
    EXPECT_EQ(fm.CreateFile(path, QStringLiteral("Arquivo do Programa Ladder"), true, type), 0);
    EXPECT_EQ(fm.Write(data), 0);
    EXPECT_EQ(fm.Close(), 0);
    return path;
}

// The data part of a file: `pids` PID records, the binding, reserved bytes and cells.
QByteArray dataPart(int pids, int projectId, const QByteArray &password, const QByteArray &cells)
{
    // With 32 records the cells start at 1408 + 800 = 2208, with 8 records at 352 + 800 = 1152.
    // The 800 bytes are 12 of password, 4 of id, 4 of checksum and 780 reserved.
    QByteArray out;
    for (int i = 0; i < pids; ++i) {
        TPidRecord r;
        // A different SP in each record shows which record landed in which slot.
        r.SP = 100 + i;
        LadderImage::writePid(out, r);
    }
    // At most 11 characters are kept, so the 12-byte field ends in at least one zero.
    QByteArray pw = password.left(11);
    pw.resize(12, '\0');
    out += pw;
    // The checksum is a fixed value, not computed from the cells, so a test can see that loading
    // keeps what the file holds.
    LeWriter(out).i32(projectId).u32(0xDEADBEEF);
    out += QByteArray(780, '\x5A');
    out += cells;
    return out;
}

// The 8 bytes of a contact cell with operand R<number>.
QByteArray contactBytes(int number)
{
    QByteArray b;
    LeWriter(b).u16(0xC002).u16(0).u16(1).u16(uint16_t(number));
    return b;
}

// Reference CRC: polynomial 04C11DB7h, MSB first, initial 0, no final XOR.
uint32_t referenceCrc(const QByteArray &bytes)
{
    // Worked out bit by bit, apart from the program's own code. Starting from 0, an empty input
    // gives 0.
    uint32_t crc = 0;
    for (char ch : bytes) {
        crc ^= uint32_t(uint8_t(ch)) << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

bool isCleared(const TLdProgAcs &prog)
{
    // Comparing serialized bytes covers the id, password, checksum and reserved bytes along with
    // the records and cells.
    LadderImage clear;
    clear.clear();
    return prog.Image().toBytes() == clear.toBytes();
}

} // namespace

TEST(LadderImage, NewProgramIsCleared)
{
    TLdProgAcs prog;
    EXPECT_TRUE(prog.HasImage());
    EXPECT_EQ(prog.UsedLineCount(), 0);
    EXPECT_EQ(prog.ComputeChecksum(), 0u);
    EXPECT_TRUE(prog.FilePath().isEmpty());
    for (int i = 0; i < 32; ++i) {
        const TPidRecord *r = prog.PidRecord(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(*r, TPidRecord{});
        EXPECT_EQ(r->SP, -1);
        EXPECT_EQ(r->OvMax, 100.0f);
    }
    EXPECT_EQ(prog.PidRecord(32), nullptr);
    EXPECT_EQ(prog.PidRecord(-1), nullptr);
    // Counting the differing cells gives one failure with a total instead of up to 30000 separate
    // ones.
    int dirty = 0;
    for (int line = 0; line < 3000; ++line)
        for (int column = 0; column < 10; ++column)
            dirty += !(*prog.CellAt(line, column) == LadderCell{});
    EXPECT_EQ(dirty, 0);
    EXPECT_EQ(prog.CellAt(3000, 0), nullptr);
    EXPECT_EQ(prog.CellAt(0, 10), nullptr);
}

TEST(LadderImage, FieldsSitAtTheirOffsetsAndTheImageReadsBack)
{
    TLdProgAcs prog;
    LadderImage &img = prog.Image();
    // Four different bytes in PV would expose a wrong byte order.
    img.pid[1].PV = 0x01020304;
    prog.SetPassword("AB");
    img.projectId = 7;
    img.checksum = 0xA1B2C3D4;
    img.reserved[0] = 0x55;
    *prog.CellAt(0, 0) = LadderCell{{0xC002, 0x0010, 0x0002, 0xFFFF}};
    *prog.CellAt(2999, 9) = LadderCell{{0x0001, 0, 0, 0}};

    const QByteArray b = prog.Image().toBytes();
    // 2208 bytes before the cells plus 30000 cells of 8 bytes.
    ASSERT_EQ(b.size(), 242208);
    LeReader r(b);
    EXPECT_EQ(r.u32At(0), 0xFFFFFFFFu);                  // record 0 SP
    // 0x42C80000 is 100.0 as a 32-bit float, the default of OvMax.
    EXPECT_EQ(r.u32At(36), 0x42C80000u);                 // record 0 OV maximum
    EXPECT_EQ(r.u32At(44 + 4), 0x01020304u);             // record 1 PV
    // The offsets follow from the sizes: 32 * 44 = 1408, + 12 = 1420, + 4 = 1424, + 4 = 1428, +
    // 780 = 2208.
    EXPECT_EQ(b.mid(1408, 3), QByteArray("AB\0", 3));
    EXPECT_EQ(r.i32At(1420), 7);
    EXPECT_EQ(r.u32At(1424), 0xA1B2C3D4u);
    EXPECT_EQ(uint8_t(b[1428]), 0x55);
    // Words are stored low byte first, so 0xC002 reads 02 C0. fromHex skips the blank.
    EXPECT_EQ(b.mid(2208, 8), QByteArray::fromHex("02c0100002 00ffff"));
    // The last cell has index 2999 * 10 + 9 = 29999 and sits at 2208 + 29999 * 8 = 242200.
    EXPECT_EQ(b.mid(242200, 8), QByteArray::fromHex("0100000000000000"));

    LadderImage copy;
    ASSERT_TRUE(copy.fromBytes(b));
    EXPECT_EQ(copy.toBytes(), b);
    EXPECT_FALSE(copy.fromBytes(b.left(100)));
}

TEST(LadderImage, SaveAndLoadRoundTrip)
{
    QTemporaryDir dir;
    TBaseLadderProg prog;
    const QString empty = dir.filePath("EMPTY.LBF");
    ASSERT_EQ(prog.Save(empty), 0);
    EXPECT_EQ(QFileInfo(empty).size(), 272 + 1408 + 800);

    LadderPicture::draw(prog, 0, {"NOC=R1 - ADD RLY=R2", ". NCC=I3| : .", ". - : ."});
    prog.PidRecord(4)->OvInit = 12.5f;
    prog.SetProjectId(42);
    prog.SetPassword("xyz");
    const QString path = dir.filePath("PROG.LBF");
    ASSERT_EQ(prog.Save(path), 0);
    // Only used lines are written, 80 bytes each. The third line counts because the ADD reaches
    // into it.
    EXPECT_EQ(QFileInfo(path).size(), 272 + 1408 + 800 + 3 * 80);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    EXPECT_EQ(LeReader(file).i32At(188), 106);
    // Behind the 272-byte header the file keeps the offsets of the image, so the checksum is at
    // 272 + 1424.
    EXPECT_EQ(LeReader(file).u32At(272 + 1424), prog.Checksum());

    TLdProgAcs loaded;
    ASSERT_EQ(loaded.LoadFromFile(path), 0);
    EXPECT_EQ(loaded.Image().toBytes(), prog.Image().toBytes());
    EXPECT_EQ(loaded.FilePath(), path);
    EXPECT_EQ(loaded.UsedLineCount(), 3);
    // The file's bytes read the same without the file.
    TLdProgAcs fromBytes;
    ASSERT_EQ(fromBytes.LoadFromBytes(file), 0);
    EXPECT_EQ(fromBytes.Image().toBytes(), prog.Image().toBytes());
    EXPECT_TRUE(fromBytes.FilePath().isEmpty());
}

TEST(LadderImage, OlderTypesReadEightPidRecords)
{
    QTemporaryDir dir;
    QByteArray cells;
    // One contact and nine zero cells make a line of 80 bytes, and the operand number equals the
    // line. Reading 32 records here would put the cells 24 * 44 = 1056 bytes too far on.
    for (int line = 0; line < 5; ++line)
        cells += contactBytes(line) + QByteArray(72, '\0');
    const QString path = writeFile(dir, "OLD.LBF", 105, dataPart(8, 0, {}, cells));

    TLdProgAcs prog;
    ASSERT_EQ(prog.LoadFromFile(path), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(prog.PidRecord(i)->SP, 100 + i);
    for (int i = 8; i < 32; ++i)
        EXPECT_EQ(*prog.PidRecord(i), TPidRecord{});
    EXPECT_EQ(prog.UsedLineCount(), 5);
    EXPECT_EQ(TBaseLadElement::OperandNumber(*prog.CellAt(4, 0)), 4);
    // The checksum comes from the file and is not recomputed on loading.
    EXPECT_EQ(prog.Checksum(), 0xDEADBEEFu);
    EXPECT_EQ(prog.Image().reserved[779], 0x5A);
}

TEST(LadderImage, BadFilesLeaveTheImageCleared)
{
    QTemporaryDir dir;
    const QByteArray good = dataPart(32, 9, "pw", contactBytes(1));
    const QString goodPath = writeFile(dir, "GOOD.LBF", 106, good);
    // An expected id of 0 and an absent password demand no match: the good file is bound to id 9
    // and loads with the defaults. The password case passes the right id, so only the password can
    // fail it. 1408 + 799 is one byte short of the fixed part, and 240008 is one cell more than
    // the grid holds.
    struct Case {
        const char *name;
        int type;
        QByteArray data;
        int expectedId;
        std::optional<QByteArray> password;
        int status;
    } cases[] = {
        {"type 104", 104, good, 0, std::nullopt, 30201},
        {"foreign id", 106, good, 7, std::nullopt, 30201},
        {"foreign password", 106, good, 9, QByteArray("other"), 30201},
        {"short fixed part", 106, good.left(1408 + 799), 0, std::nullopt, 30201},
        {"cells past the grid", 106, dataPart(32, 0, {}, QByteArray(240008, '\0')), 0, std::nullopt, 30201},
        {"older type, short", 103, dataPart(8, 0, {}, {}).left(1000), 0, std::nullopt, 30201},
    };
    for (const Case &c : cases) {
        const QString path = writeFile(dir, QStringLiteral("BAD.LBF"), c.type, c.data);
        TLdProgAcs prog;
        // Loading a good program first makes the cleared image prove something: the failed load
        // has to wipe it. The path, by contrast, stays that of the last good load.
        ASSERT_EQ(prog.LoadFromFile(goodPath), 0);
        ASSERT_EQ(prog.UsedLineCount(), 1);
        EXPECT_EQ(prog.LoadFromFile(path, c.password, c.expectedId), c.status) << c.name;
        EXPECT_TRUE(isCleared(prog)) << c.name;
        EXPECT_EQ(prog.FilePath(), goodPath) << c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The failed load emptied the program, so it is filled again before the same bytes are
        // tried from memory.
        ASSERT_EQ(prog.LoadFromFile(goodPath), 0);
        EXPECT_EQ(prog.LoadFromBytes(f.readAll(), c.password, c.expectedId), c.status) << c.name;
        EXPECT_TRUE(isCleared(prog)) << c.name;
    }
    // Bytes too short for the common header, or with a damaged one.
    TLdProgAcs fromBytes;
    EXPECT_EQ(fromBytes.LoadFromBytes(QByteArray(100, '\0')), 15216);
    QByteArray damaged = TFileMannager::BuildHeader({}, QStringLiteral("x"), 106) + good;
    // A single flipped bit in the header is enough for a refusal, with another status than the
    // short input gets.
    damaged[10] = char(damaged[10] ^ 1);
    EXPECT_EQ(fromBytes.LoadFromBytes(damaged), 15208);

    TLdProgAcs prog;
    EXPECT_EQ(prog.LoadFromFile(dir.filePath("MISSING.LBF")), 15202);
    // A full grid of cells is accepted.
    const QString full = writeFile(dir, "FULL.LBF", 106, dataPart(32, 0, {}, QByteArray(240000, '\0')));
    EXPECT_EQ(prog.LoadFromFile(full), 0);
}

TEST(LadderImage, LoadBindsAnUnboundProgram)
{
    QTemporaryDir dir;
    const QString unbound = writeFile(dir, "A.LBF", 106, dataPart(32, 0, {}, {}));
    TLdProgAcs prog;
    // The file has id 0 and no password, so the program takes over both values given by the
    // caller.
    ASSERT_EQ(prog.LoadFromFile(unbound, QByteArray("secret"), 7), 0);
    EXPECT_EQ(prog.ProjectId(), 7);
    EXPECT_EQ(prog.Password(), QByteArray("secret"));

    const QString bound = writeFile(dir, "B.LBF", 106, dataPart(32, 7, "secret", {}));
    EXPECT_EQ(prog.LoadFromFile(bound, QByteArray("secret"), 7), 0);
    EXPECT_EQ(prog.LoadFromFile(bound), 0);
    EXPECT_EQ(prog.ProjectId(), 7);
}

TEST(LadderImage, ChecksumCoversSignificantCellsOnly)
{
    TLdProgAcs a, b;
    LadderPicture::draw(a, 0, {"NOC=R1 - - RLY=R2"});
    LadderPicture::draw(b, 0, {"NOC=R1 . - RLY=R2"});
    // The two pictures differ only in a link at column 1, which does not enter the checksum.
    EXPECT_EQ(a.ComputeChecksum(), b.ComputeChecksum());
    EXPECT_EQ(a.Checksum(), a.Image().checksum);

    // The same bytes in a shifted position give the same checksum.
    TLdProgAcs shifted;
    LadderPicture::draw(shifted, 0, {"- NOC=R1 . RLY=R2"});
    EXPECT_EQ(shifted.ComputeChecksum(), a.Checksum());

    // Pinned against an independent CRC of the two significant cells' bytes.
    QByteArray bytes(16, '\0');
    // Only the contact and the coil are fed in, 16 bytes in column order.
    LadderImage::writeCell(bytes.data(), *a.CellAt(0, 0));
    LadderImage::writeCell(bytes.data() + 8, *a.CellAt(0, 3));
    EXPECT_EQ(a.Checksum(), referenceCrc(bytes));

    // A vertical link on a free cell counts.
    LadderPicture::draw(b, 0, {"NOC=R1 .| - RLY=R2"});
    EXPECT_NE(b.ComputeChecksum(), a.Checksum());

    // A program holding only a vertical link has no used line.
    TLdProgAcs links;
    LadderPicture::draw(links, 10, {". .|"});
    EXPECT_EQ(links.UsedLineCount(), 0);
    EXPECT_EQ(links.ComputeChecksum(), 0u);
}

TEST(LadderImage, Searches)
{
    TLdProgAcs prog;
    LadderPicture::draw(prog, 0, {
        "NOC=M3 PID=T2 NOC=M12",
        ". : .",
        "NOC=M12 PID=T40 .",
        ". : MOV=M1",
        ". . :=M12",
    });
    prog.PidRecord(2)->PV = 12;

    // M12 is found in the cells and through the PID record of T2.
    int line = -1, col = -1;
    // The line and column are both the start and the result. The search begins behind the given
    // cell, so repeating the call walks through the hits until 30609 reports that there are no
    // more.
    ASSERT_EQ(prog.FindOperand(line, col, 12, 2, 2999), 0);
    EXPECT_EQ(std::make_pair(line, col), std::make_pair(0, 1));
    ASSERT_EQ(prog.FindOperand(line, col, 12, 2, 2999), 0);
    EXPECT_EQ(std::make_pair(line, col), std::make_pair(0, 2));
    ASSERT_EQ(prog.FindOperand(line, col, 12, 2, 2999), 0);
    EXPECT_EQ(std::make_pair(line, col), std::make_pair(2, 0));
    ASSERT_EQ(prog.FindOperand(line, col, 12, 2, 2999), 0);
    EXPECT_EQ(std::make_pair(line, col), std::make_pair(4, 2));
    EXPECT_EQ(prog.FindOperand(line, col, 12, 2, 2999), 30609);
    // Column 9 of line -1 is the cell just before (0, 0), so the first cell is searched too.
    line = -1, col = 9;
    EXPECT_EQ(prog.FindOperand(line, col, 3, 2, 2999), 0);
    EXPECT_EQ(std::make_pair(line, col), std::make_pair(0, 0));
    line = 0, col = 0;
    EXPECT_EQ(prog.FindOperand(line, col, 3, 2, 0), 30609); // past the last line given

    int number = 0;
    line = 0, col = 2;
    ASSERT_EQ(prog.FindOperandOfType(line, col, number, 2, 2999), 0);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(line, 2);
    line = 2, col = 0;
    EXPECT_EQ(prog.FindOperandOfType(line, col, number, 2, 2), 30609);

    line = -1, col = -1;
    ASSERT_EQ(prog.FindElement(line, col, 27), 0);
    EXPECT_EQ(std::make_pair(line, col), std::make_pair(0, 1));
    ASSERT_EQ(prog.FindElement(line, col, 27), 0);
    EXPECT_EQ(std::make_pair(line, col), std::make_pair(2, 1));
    EXPECT_EQ(prog.FindElement(line, col, 27), 30608);

    EXPECT_EQ(prog.ElementInputCount(1, 1), 2); // PID: both lines take power
    EXPECT_EQ(prog.ElementInputCount(3, 2), 1);
    EXPECT_EQ(prog.HighestOperandNumber(2), 12);
    EXPECT_EQ(prog.HighestOperandNumber(8), -1);
    EXPECT_EQ(prog.OperandOccurrence(4, 2, 0, 0), 3);
    EXPECT_EQ(prog.OperandOccurrence(4, 2, 1, 2), 1);
    // Cell (1, 0) is free, so there is no operand to count.
    EXPECT_EQ(prog.OperandOccurrence(1, 0, 0, 0), 0);
}

TEST(LadderImage, FreeOperandNumber)
{
    TLdProgAcs prog;
    LadderPicture::draw(prog, 0, {"NOC=M0 NOC=M1 NOC=M2 NOC=M3 NOC=M5 NOC=R4"});
    int n = 99;
    EXPECT_EQ(prog.FreeOperandNumber(2, 0, n, 10), 0);
    EXPECT_EQ(n, 4);
    // M0 to M3 are taken, so a limit of 3 leaves nothing. The status is still 0, and only n = -1
    // tells the caller.
    EXPECT_EQ(prog.FreeOperandNumber(2, 0, n, 3), 0);
    EXPECT_EQ(n, -1);
    // The second argument is where the search starts: R4 is taken, so R5 is the answer.
    EXPECT_EQ(prog.FreeOperandNumber(1, 4, n, 8), 0);
    EXPECT_EQ(n, 5);
}
