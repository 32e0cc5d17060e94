#include "AppTestSupport.h"

#include "korvel/ladder/TBaseLadderProg.h"

#include <QFile>
#include <QObject>

namespace {

// Ladder files of the test hold their checksum as text; "bad" fails to load.
int fakeChecksum(const QString &path, uint32_t *checksum)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 15202;
    const QByteArray text = f.readAll();
    if (text == "bad")
        return 30001;
    *checksum = text.toUInt();
    return 0;
}

void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

class AppContextTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        SetLadderChecksumFunction(fakeChecksum);
    }
    void TearDown() override
    {
        SetLadderChecksumFunction(nullptr);
        AppFixture::TearDown();
    }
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
        {true, "1234", "1234", true},
        {true, "1234", "1235", false},
        {true, "0", "0", false},       // a zero checksum never counts
        {true, "1234", nullptr, false},
        {true, nullptr, "1234", false},
        {true, "bad", "1234", false},
        {false, "1234", "1234", false}, // no project: the files are not looked at
    };
    for (const Case &c : cases) {
        QFile::remove(dataFile("KORVEL_WP.LBF"));
        QFile::remove(dataFile("KORVEL_WP.LBG"));
        if (c.lbf)
            writeText(dataFile("KORVEL_WP.LBF"), c.lbf);
        if (c.lbg)
            writeText(dataFile("KORVEL_WP.LBG"), c.lbg);
        SetCodeCurrent(true);
        EXPECT_EQ(CheckCodeCurrent(c.loaded, work), c.current) << (c.lbf ? c.lbf : "-") << " " << (c.lbg ? c.lbg : "-");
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

// Without an installed function the ladder files themselves are read and their stored
// checksums compared.
TEST_F(AppFixture, CheckCodeCurrentReadsLadderFiles)
{
    SetLadderChecksumFunction(nullptr);
    const QString work = data.path();
    TBaseLadderProg prog(env->FileHeaderTexts);
    ASSERT_EQ(prog.PlaceInstruction(0, 0, 12), 0);
    ASSERT_EQ(prog.Save(dataFile(QStringLiteral("KORVEL_WP.LBF"))), 0);
    ASSERT_NE(prog.Checksum(), 0u);
    ASSERT_EQ(prog.Save(dataFile(QStringLiteral("KORVEL_WP.LBG"))), 0);
    EXPECT_TRUE(CheckCodeCurrent(true, work));
    EXPECT_TRUE(IsCodeCurrent());

    // The program changed since the last compile.
    ASSERT_EQ(prog.PlaceInstruction(10, 0, 12), 0);
    ASSERT_EQ(prog.Save(dataFile(QStringLiteral("KORVEL_WP.LBF"))), 0);
    EXPECT_FALSE(CheckCodeCurrent(true, work));
    EXPECT_FALSE(IsCodeCurrent());
}
