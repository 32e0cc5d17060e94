/*
 * Pins the fixed formats and small rules around a conversion without running one: the descriptor's
 * bytes, the cleared state, command-line options, status-bar widths and the settings file. The
 * descriptor test fills a structure, reads its bytes at literal offsets, then loads them into a
 * second structure to prove the round trip. The option and width tests run tables of cases through
 * functions that return plain results. The settings test depends on its order, since each step
 * uses the file the previous one left.
 */
#include "cravit/CravitShell.h"
#include "cravit/TAppAccess.h"
#include "cravit/V10xxAppConfig.h"
#include "cravit/tests/ConverterTestSupport.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

namespace {

TEST(CravitRecords, OlderDescriptorAndModuleRecordSitOnTheirBytes)
{
    V10xx_AppConfigStruct d;
    d.name = QStringLiteral("NOVO");
    d.description = QStringLiteral("Projeto OLD (ARDUN6/7)");
    d.company = QStringLiteral("Empresa não definida");
    d.version = 1;
    d.firstDate = 1.5;
    // The top bit is set so that a lost or altered sign bit shows in the unsigned read at 448.
    d.createdWith = int32_t(0x80000000u);
    d.savedWith = 104;
    d.nodeAddress = 255;
    d.allocation[0] = 0x1234;
    d.allocation[12] = 1;
    d.model = 201;
    d.moduleCount = 1;
    // Clearing must come before the fields are set: it gives the record defaults of its own, such
    // as kind 5000, which would replace 5013.
    d.modules[0].clearModule();
    d.modules[0].code = 1240001;
    d.modules[0].kind = 5013;
    d.modules[0].position = 1;
    d.modules[0].name = QStringLiteral("WAJ730-01");
    d.modules[0].channelCount = 1;
    d.modules[0].slotByte = 0x11;
    d.modules[0].channels[0] = {4001, QStringLiteral("Entrada digital")};
    d.modules[1].clearModule();
    d.timerBits = 3;
    d.analogBits = 2;

    const QByteArray b = d.toBytes();
    // Stops the test on a wrong size, because the reads below use fixed offsets up to the last
    // byte.
    ASSERT_EQ(b.size(), 44832);
    const LeReader r(b);
    EXPECT_EQ(b.mid(2, 5), QByteArray("NOVO\0", 5));
    EXPECT_EQ(b.mid(34, 22), QByteArray("Projeto OLD (ARDUN6/7)"));
    EXPECT_EQ(uint8_t(b[354 + 9]), 0xE3);   // "ã" in Windows-1252
    EXPECT_EQ(r.i16At(418), 1);
    EXPECT_EQ(r.u32At(448), 0x80000000u);
    EXPECT_EQ(r.i32At(452), 104);
    EXPECT_EQ(r.i32At(456), 255);
    EXPECT_EQ(r.u16At(460), 0x1234);
    // Entries are two bytes wide, so allocation[12] lies at 460 + 12 * 2 = 484.
    EXPECT_EQ(r.u16At(484), 1);
    EXPECT_EQ(r.i32At(488), 201);
    EXPECT_EQ(r.i32At(496), 1);
    EXPECT_EQ(r.i32At(500), 1240001);
    EXPECT_EQ(r.i32At(504), 5013);
    EXPECT_EQ(r.i32At(512), 1);
    EXPECT_EQ(b.mid(516, 9), QByteArray("WAJ730-01"));
    EXPECT_EQ(r.i32At(580), 1);
    EXPECT_EQ(r.i32At(584), 0x11);
    EXPECT_EQ(r.i32At(588), 4001);
    EXPECT_EQ(b.mid(592, 15), QByteArray("Entrada digital"));
    // Within a module record, -1 marks unset entries 32 bytes apart; the first (1240) and the
    // thirty-second (2232) are checked.
    EXPECT_EQ(r.i32At(500 + 740), -1);
    EXPECT_EQ(r.i32At(500 + 740 + 31 * 32), -1);
    EXPECT_EQ(r.i32At(500 + 744), 0);
    EXPECT_EQ(r.i32At(500 + 1840 + 4), 5000);   // the second, empty record
    // Module records are 1840 bytes from offset 500, so 24 of them end at 500 + 24 * 1840 = 44660,
    // where these fields begin.
    EXPECT_EQ(r.i32At(44660), 3);
    EXPECT_EQ(r.i32At(44664), 2);
    EXPECT_EQ(b.mid(44668), QByteArray(164, '\0'));

    V10xx_AppConfigStruct back;
    ASSERT_TRUE(back.fromBytes(b));
    // Comparing the bytes again covers every stored field without listing them.
    EXPECT_EQ(back.toBytes(), b);
    EXPECT_FALSE(back.fromBytes(b.left(100)));
}

TEST(CravitRecords, ClearedDescriptorAndTerminalAreWhatTheRunStartsFrom)
{
    TAppAccess access(CravitHeaderTexts());
    const QByteArray d = access.Descriptor().toBytes();
    EXPECT_EQ(LeReader(d).u16At(484), 1);
    // The 1 at offset 484 is the single byte that is not zero.
    EXPECT_EQ(d.count('\0'), d.size() - 1);
    // Both password-range sets are undefined in a cleared block.
    EXPECT_EQ(access.Terminal().supervisor.ranges[0], -1);
    EXPECT_EQ(access.Terminal().operatorLevel.ranges[7], -1);
    EXPECT_EQ(access.Terminal().modelId, 0);
    EXPECT_EQ(CravitHeaderTexts().version, QStringLiteral("1.4.02A"));
}

TEST(CravitShellTest, CommandLineOptions)
{
    struct Case {
        QStringList args;
        QString input, output, caller;
        bool autoMode, askMode;
    };
    // An option takes the next argument whatever it looks like, so "-W -I x" gives the caller "-I"
    // and no input. A repeated option keeps its last value, and an -O after the unknown -X is not
    // taken. Without an input both modes are false, so askMode is not simply the opposite of
    // autoMode.
    const Case cases[] = {
        {{"-I", "/p/Velho.PJT", "-O", "/p/Novo.PJW", "-W", "k1"}, "/p/Velho.PJT", "/p/Novo.PJW", "k1", true, false},
        {{"-i", "/p/a.pjt"}, "/p/a.pjt", "", "", false, true},
        {{"/I", "/p/a.pjt"}, "", "", "", false, false},
        {{"-I", "/p/a.pjt", "-X", "-O", "/p/b.pjw"}, "/p/a.pjt", "", "", false, true},
        {{"-I"}, "", "", "", false, false},
        {{"-I", "a", "-I", "b"}, "b", "", "", false, true},
        {{"-W", "-I", "x"}, "", "", "-I", false, false},
    };
    for (const Case &c : cases) {
        const CravitCommandLine cl = CravitCommandLine::Parse(c.args);
        EXPECT_EQ(cl.input, c.input) << c.args.join(' ').toStdString();
        EXPECT_EQ(cl.output, c.output) << c.args.join(' ').toStdString();
        EXPECT_EQ(cl.caller, c.caller) << c.args.join(' ').toStdString();
        EXPECT_EQ(cl.autoMode(), c.autoMode) << c.args.join(' ').toStdString();
        EXPECT_EQ(cl.askMode(), c.askMode) << c.args.join(' ').toStdString();
    }
}

TEST(CravitShellTest, StatusBarPanelsFollowTheWindowWidth)
{
    struct Case {
        int width;
        int p0, p1, p2;
    };
    // The four widths add up to the window width less 20, unless that is too narrow. Width 303
    // leaves 303 - 20 - 13 - 130 = 140 for the first panel and the second stays hidden; 304 leaves
    // 141, so the second takes 140 and the first keeps 1.
    for (const Case &c : {Case{300, 137, 0, 130}, Case{500, 197, 140, 130}, Case{303, 140, 0, 130},
                          Case{304, 1, 140, 130}, Case{100, 67, 0, 0}, Case{30, 0, 0, 0}}) {
        const FooterPanels p = FormResize(c.width);
        EXPECT_EQ(p.widths[0], c.p0) << c.width;
        EXPECT_EQ(p.widths[1], c.p1) << c.width;
        EXPECT_EQ(p.widths[2], c.p2) << c.width;
        EXPECT_EQ(p.widths[3], 13);
    }
}

TEST(CravitShellTest, SettingsFileIsReadAndWrittenBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CRAVIT.INI"));
    CravitSettings s;
    EXPECT_EQ(s.Read(path, QStringLiteral("/prog/")), 17002);
    // QFile::copy does not overwrite, so this also proves that the failed read created no file.
    ASSERT_TRUE(QFile::copy(deliveredFile("CRAVIT.INI"), path));
    // The copy inherits the source's permissions, which may be read-only and would make the later
    // Write fail.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(s.Read(path, QStringLiteral("/prog/")), 0);
    EXPECT_EQ(s.bounds, QRect(50, 50, 500, 300));
    EXPECT_EQ(s.station, 1);
    EXPECT_EQ(s.ptxFile, QStringLiteral("/prog/SCPVELM.PTX"));
    s.bounds = QRect(10, 20, 640, 480);
    s.station = 3;
    ASSERT_EQ(s.Write(path), 0);
    // A fresh object ensures that the values come from the file and not from memory.
    CravitSettings again;
    ASSERT_EQ(again.Read(path, QStringLiteral("/x/")), 0);
    EXPECT_EQ(again.bounds, QRect(10, 20, 640, 480));
    EXPECT_EQ(again.station, 3);
    // The program folder added on reading is not written back, so the entry holds the bare file
    // name.
    EXPECT_TRUE(fileBytes(path).contains("M_PTX_FILE=SCPVELM.PTX\r\n"));
}

} // namespace
