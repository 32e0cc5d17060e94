/*
 * Checks the byte layout of the preferences file and how it is written and read back. A file is a
 * 272-byte header, the 864-byte project record and a 1000-byte debugger list, 2136 bytes in all.
 * The application's effective flags travel inside the project record. Most tests write the
 * process-wide records, change them in memory and read the file again, so that a value can be
 * traced either to the file or to memory.
 */
#include "AppTestSupport.h"

#include "korvel/project/PreferencesFile.h"
#include "support/ByteBuffer.h"

#include <QFile>

namespace {

// EXPECT is used because ASSERT cannot return from a function with a result; if the open fails,
// the caller gets empty bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The file is closed when the function returns, so a read that follows sees all the bytes. A
// failed ASSERT leaves only this function, not the calling test.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const FileHeaderTexts &texts()
{
    return GetProjectEnv()->FileHeaderTexts;
}

// The file of the process-wide records.
int writeRecords(const QString &path)
{
    return WritePreferencesFile(path, texts(), GetAppPreferences(), GetProjectPreferences(), GetDebuggerList());
}

// Reads into the live records, so a test must set them to other values first to prove that
// something was loaded.
int readRecords(const QString &path)
{
    return ReadPreferencesFile(path, texts(), GetAppPreferences(), GetProjectPreferences(), GetDebuggerList());
}

class PreferencesFileTest : public AppFixture
{
};

} // namespace

// Needs no fixture, as the record converts to and from bytes by itself. Fields are given distinct
// values so that a shifted one shows up at its offset.
TEST(ProjectPreferences, FieldsSitAtTheirOffsetsAndTheRecordReadsBack)
{
    ProjectPreferences p;
    p.Editor.CursorColumn = 9;
    p.Debugger.Position[2] = 0x11223344;
    p.Debugger.SmallRealFormat = 3;
    p.Debugger.RefreshMs = 1000;
    p.Debugger.FlagsCopy = 0x40100;
    p.Debugger.State3[0] = char(0xAB);
    const QByteArray b = p.toBytes();
    ASSERT_EQ(b.size(), 864);
    LeReader r(b);
    EXPECT_EQ(r.i32At(0), 0);
    EXPECT_EQ(r.i32At(4), 50);     // editor left
    EXPECT_EQ(r.i32At(16), 400);   // editor height
    EXPECT_EQ(r.i32At(28), 9);     // editor cursor column
    EXPECT_EQ(r.i32At(232), 150);  // debugger left
    EXPECT_EQ(r.i32At(244), 400);  // debugger height
    EXPECT_EQ(r.i32At(256), 0x11223344);
    EXPECT_EQ(r.i32At(460), 0);    // reference slot
    EXPECT_EQ(r.i32At(464), 3);
    EXPECT_EQ(r.i32At(472), 1000);
    EXPECT_EQ(r.u32At(664), 0x40100u);
    EXPECT_EQ(uint8_t(b.at(668)), 0xAB);

    ProjectPreferences back;
    ASSERT_TRUE(back.fromBytes(b));
    EXPECT_EQ(back.toBytes(), b);
    // One byte short of 864 is enough for a refusal.
    EXPECT_FALSE(back.fromBytes(b.left(863)));
}

TEST_F(PreferencesFileTest, WritesHeaderAndBothRecords)
{
    GetAppPreferences().EffectiveFlags = 0x20201;
    GetDebuggerList().Data[0] = 1;
    const QString path = dataFile("KORVEL.PFC");
    ASSERT_EQ(writeRecords(path), 0);

    const QByteArray file = readAll(path);
    ASSERT_EQ(file.size(), 2136);
    LeReader r(file);
    EXPECT_EQ(r.i32At(188), 100);
    EXPECT_EQ(file.mid(144, 25), QByteArray("\n\rArquivo de Preferencias"));
    EXPECT_EQ(r.i32At(272 + 4), 50);
    EXPECT_EQ(r.u32At(272 + 664), 0x20201u); // the effective flags are copied in
    // The list follows the project record: 272 + 864 = 1136.
    EXPECT_EQ(uint8_t(file.at(1136)), 1);     // debugger list record
}

// The debugger position is written to the file but zeroed on reading, while the flags go back from
// the project record to the application preferences.
TEST_F(PreferencesFileTest, ReadTakesFlagsAndClearsDebuggerPosition)
{
    ProjectPreferences &project = GetProjectPreferences();
    project.Editor.TopLine = 120;
    project.Debugger.Position[0] = 5;
    project.Debugger.Position[1] = 6;
    project.Debugger.Position[2] = 7;
    GetAppPreferences().EffectiveFlags = 0x300;
    // Index 999 is the last byte of the list and of the file, at 1136 + 999 = 2135.
    GetDebuggerList().Data[999] = 9;
    const QString path = dataFile("P.PFC");
    ASSERT_EQ(writeRecords(path), 0);
    const QByteArray written = readAll(path);

    GetProjectPreferences() = ProjectPreferences();
    GetDebuggerList().clear();
    // Differs from the 0x300 in the file, so the check below can pass only if the read replaces
    // it.
    GetAppPreferences().EffectiveFlags = 1;
    ASSERT_EQ(readRecords(path), 0);
    EXPECT_EQ(GetAppPreferences().EffectiveFlags, 0x300u);
    EXPECT_EQ(GetProjectPreferences().Editor.TopLine, 120);
    EXPECT_EQ(GetProjectPreferences().Debugger.Position[0], 0);
    EXPECT_EQ(GetProjectPreferences().Debugger.Position[2], 0);
    EXPECT_EQ(GetDebuggerList().Data.at(999), 9);

    // Written again, the bytes are those of the first file except the cleared words.
    ASSERT_EQ(writeRecords(path), 0);
    QByteArray expected = written;
    // Offsets 248, 252 and 256 in the project record are the three position words, zeroed by the
    // read before the second write.
    LeWriter(expected).setI32(272 + 248, 0);
    LeWriter(expected).setI32(272 + 252, 0);
    LeWriter(expected).setI32(272 + 256, 0);
    EXPECT_EQ(readAll(path), expected);
}

// A stored zero means that there are no flags to take over, so the value in memory is kept.
TEST_F(PreferencesFileTest, ZeroFlagCopyLeavesEffectiveFlags)
{
    GetAppPreferences().EffectiveFlags = 0;
    const QString path = dataFile("Z.PFC");
    ASSERT_EQ(writeRecords(path), 0);
    GetAppPreferences().EffectiveFlags = 0x10;
    ASSERT_EQ(readRecords(path), 0);
    EXPECT_EQ(GetAppPreferences().EffectiveFlags, 0x10u);
}

TEST_F(PreferencesFileTest, RefusedFiles)
{
    EXPECT_EQ(readRecords(dataFile("NONE.PFC")), 30071);

    // Another file type (a project descriptor) is refused by the container.
    QByteArray other = TFileMannager::BuildHeader(env->FileHeaderTexts, QStringLiteral("Arquivo Descritor de Projeto"), 128);
    // 864 + 1000 bytes give the body its full length, which leaves the file type as the reason for
    // refusal.
    other.append(1864, '\0');
    writeAll(dataFile("X.PFC"), other);
    EXPECT_EQ(readRecords(dataFile("X.PFC")), 15207);

    // A truncated file leaves the records as they were.
    GetAppPreferences().EffectiveFlags = 0x4;
    GetProjectPreferences().Editor.Left = 77;
    ASSERT_EQ(writeRecords(dataFile("T.PFC")), 0);
    // Keeps 500 of the project record's 864 bytes.
    writeAll(dataFile("T.PFC"), readAll(dataFile("T.PFC")).left(272 + 500));
    GetProjectPreferences().Editor.Left = 1;
    EXPECT_EQ(readRecords(dataFile("T.PFC")), 15218);
    EXPECT_EQ(GetProjectPreferences().Editor.Left, 1);

    // The bytes entry point refuses them alike.
    AppPreferences prefs;
    ProjectPreferences project;
    DebuggerListRecord list;
    EXPECT_EQ(ReadPreferencesBytes(other, texts(), prefs, project, list), 15207);
    EXPECT_EQ(ReadPreferencesBytes(readAll(dataFile("T.PFC")), texts(), prefs, project, list), 15218);
    ASSERT_EQ(writeRecords(dataFile("T.PFC")), 0);
    EXPECT_EQ(ReadPreferencesBytes(readAll(dataFile("T.PFC")), texts(), prefs, project, list), 0);
    // The refused read left the live record at 1, and the rewrite above stored that, not the
    // earlier 77.
    EXPECT_EQ(project.Editor.Left, 1);
}

// Here the project record is complete and only the list is short, so a reader that applied each
// part as it went would fail. The whole length must be checked before the first record changes.
TEST_F(PreferencesFileTest, FileCutInsideTheDebuggerListChangesNothing)
{
    GetAppPreferences().EffectiveFlags = 0x300;
    GetProjectPreferences().Editor.Left = 77;
    GetDebuggerList().Data[0] = 5;
    const QString path = dataFile("L.PFC");
    ASSERT_EQ(writeRecords(path), 0);
    // Leaves 400 of the list's 1000 bytes.
    writeAll(path, readAll(path).left(272 + ProjectPreferences::Size + 400));

    GetAppPreferences().EffectiveFlags = 0x4;
    GetProjectPreferences().Editor.Left = 1;
    GetProjectPreferences().Debugger.Position[0] = 9;
    GetDebuggerList().Data[0] = 8;
    EXPECT_EQ(readRecords(path), 15218);
    EXPECT_EQ(GetAppPreferences().EffectiveFlags, 0x4u);
    EXPECT_EQ(GetProjectPreferences().Editor.Left, 1);
    // The zeroing of the position must not happen either when the file is refused.
    EXPECT_EQ(GetProjectPreferences().Debugger.Position[0], 9);
    EXPECT_EQ(GetDebuggerList().Data.at(0), 8);
}
