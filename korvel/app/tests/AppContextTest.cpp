#include "AppTestSupport.h"

#include "korvel/ladder/TBaseLadderProg.h"

#include <QFile>
#include <QObject>

namespace {

void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Puts a ladder program file in place: "A" and "B" two programs of different checksums,
// "empty" a program without elements (checksum 0), "bad" a file that does not load;
// nullptr leaves no file.
void writeLadder(const QString &path, const char *kind)
{
    QFile::remove(path);
    if (!kind)
        return;
    const QByteArray k(kind);
    if (k == "bad") {
        writeText(path, k);
        return;
    }
    TBaseLadderProg prog(GetGlobEnv()->FileHeaderTexts);
    if (k != "empty") {
        ASSERT_EQ(prog.PlaceInstruction(0, 0, 12), 0);
    }
    if (k == "B") {
        ASSERT_EQ(prog.PlaceInstruction(10, 0, 12), 0);
    }
    ASSERT_EQ(prog.Save(path), 0);
}

class AppContextTest : public AppFixture
{
};

} // namespace

TEST_F(AppContextTest, CheckCodeCurrent)
{
    const QString work = data.path();
    struct Case {
        bool loaded;
        const char *lbf; // nullptr: no file
        const char *lbg;
        bool current;
    };
    const Case cases[] = {
        {true, "A", "A", true},
        {true, "A", "B", false},
        {true, "empty", "empty", false}, // a zero checksum never counts
        {true, "A", nullptr, false},
        {true, nullptr, "A", false},
        {true, "bad", "A", false},
        {false, "A", "A", false}, // no project: the files are not looked at
    };
    for (const Case &c : cases) {
        writeLadder(dataFile("KORVEL_WP.LBF"), c.lbf);
        writeLadder(dataFile("KORVEL_WP.LBG"), c.lbg);
        SetCodeCurrent(true);
        EXPECT_EQ(CheckCodeCurrent(c.loaded, work, GetProjectEnv()->FileHeaderTexts), c.current)
            << (c.lbf ? c.lbf : "-") << " " << (c.lbg ? c.lbg : "-");
        EXPECT_EQ(IsCodeCurrent(), c.current);
    }
}

TEST_F(AppContextTest, ContextAndWindows)
{
    AppContext &ctx = GetAppContext();
    EXPECT_EQ(ctx.Preferences, &GetAppPreferences());
    EXPECT_EQ(ctx.Editor, &GetProjectPreferences().Editor);
    EXPECT_EQ(ctx.Debugger, &GetProjectPreferences().Debugger);

    GetMainWindowState().UnflushedMask = 0x12;
    EXPECT_TRUE(HasUnflushedChanges(0x2));
    EXPECT_FALSE(HasUnflushedChanges(0x1));
    EXPECT_FALSE(HasUnsavedChanges(0xFFFF));

    bool destroyed = false;
    ctx.DebuggerWindow = new QObject;
    QObject::connect(ctx.DebuggerWindow, &QObject::destroyed, [&destroyed] { destroyed = true; });
    GetMainWindowState().BusyCount = 2;
    FreeDebuggerWindow();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ctx.DebuggerWindow, nullptr);
    EXPECT_EQ(GetMainWindowState().BusyCount, 1);
    FreeDebuggerWindow(); // nothing open: the count stays
    EXPECT_EQ(GetMainWindowState().BusyCount, 1);
    GetMainWindowState() = MainWindowState();
}

// The ladder files themselves are read and their stored checksums compared.
TEST_F(AppFixture, CheckCodeCurrentReadsLadderFiles)
{
    const QString work = data.path();
    TBaseLadderProg prog(env->FileHeaderTexts);
    ASSERT_EQ(prog.PlaceInstruction(0, 0, 12), 0);
    ASSERT_EQ(prog.Save(dataFile(QStringLiteral("KORVEL_WP.LBF"))), 0);
    ASSERT_NE(prog.Checksum(), 0u);
    ASSERT_EQ(prog.Save(dataFile(QStringLiteral("KORVEL_WP.LBG"))), 0);
    EXPECT_TRUE(CheckCodeCurrent(true, work, GetProjectEnv()->FileHeaderTexts));
    EXPECT_TRUE(IsCodeCurrent());

    // The program changed since the last compile.
    ASSERT_EQ(prog.PlaceInstruction(10, 0, 12), 0);
    ASSERT_EQ(prog.Save(dataFile(QStringLiteral("KORVEL_WP.LBF"))), 0);
    EXPECT_FALSE(CheckCodeCurrent(true, work, GetProjectEnv()->FileHeaderTexts));
    EXPECT_FALSE(IsCodeCurrent());
}
