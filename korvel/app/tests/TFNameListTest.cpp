/*
 * Checks the recent-files list that TFNameList keeps in a settings file. Keys LFILE1 to LFILE4 are
 * loaded at construction, SetCurrentFile pushes the previously open file to the top, and Forget
 * drops a file. The open file itself stays out of the entries until another replaces it. A click
 * posts the chosen path as a message, which a small receiver object catches.
 */
#include "AppTestSupport.h"

#include "support/TFNameList.h"
#include "platform/MessageEvent.h"
#include "support/TIniDataBase.h"
#include "tests/CoreTestApp.h"

#include <QCoreApplication>
#include <QObject>

namespace {

class TFNameListTest : public AppFixture
{
protected:
    // Builds a settings file holding the given lines under MAIN_SESSION and returns its path. The
    // file name is fixed, so a second call within one test targets the same file.
    QString settings(const QStringList &mainKeys)
    {
        const QString path = dataFile(QStringLiteral("K.hsf"));
        EXPECT_EQ(writeScript(path, QStringList{QStringLiteral("[MAIN_SESSION]")} + mainKeys), 0);
        return path;
    }
};

// Keeps the path from the last click message. A later message would overwrite it, which lets a
// test notice an unwanted second one.
class Receiver : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e, TFNameList::ClickMessage)) {
            path = static_cast<platform::MessageEvent *>(e)->data().toString();
            return true;
        }
        return QObject::event(e);
    }
    QString path;
};

} // namespace

TEST_F(TFNameListTest, OrderingRules)
{
    TFNameList list(settings({}), 4);
    int changes = 0;
    list.OnChanged = [&changes] { ++changes; };
    const QStringList empty4(4);

    list.SetCurrentFile(QStringLiteral("/p/A.PJW")); // the first project: nothing moves
    EXPECT_EQ(list.Entries(), empty4);
    EXPECT_EQ(changes, 0);
    list.SetCurrentFile(QStringLiteral("/p/B.PJW"));
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("/p/A.PJW"), {}, {}, {}}));
    // A leaves the entries as it becomes current and B, open until now, takes the top. The very
    // first call moved nothing and was not counted, hence two changes.
    list.SetCurrentFile(QStringLiteral("/p/A.PJW"));
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("/p/B.PJW"), {}, {}, {}}));
    EXPECT_EQ(list.CurrentFile(), QStringLiteral("/p/A.PJW"));
    EXPECT_EQ(changes, 2);

    // The list grows from B to A,B, then C,A,B, then D,C,A,B; opening F pushes E on top and B
    // falls off the end.
    for (const char *p : {"/p/C.PJW", "/p/D.PJW", "/p/E.PJW", "/p/F.PJW"})
        list.SetCurrentFile(QString::fromLatin1(p));
    // Four entries: the oldest (B) dropped out.
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("/p/E.PJW"), QStringLiteral("/p/D.PJW"),
                                           QStringLiteral("/p/C.PJW"), QStringLiteral("/p/A.PJW")}));
    // Letter case counts on this file system: a.PJW is another file.
    list.SetCurrentFile(QStringLiteral("/p/a.PJW"));
    EXPECT_EQ(list.Entries().first(), QStringLiteral("/p/F.PJW"));
    EXPECT_TRUE(list.Entries().contains(QStringLiteral("/p/A.PJW")) == false); // the oldest dropped
    EXPECT_TRUE(TFNameList::SamePath(QStringLiteral("/p/x/../A.PJW"), QStringLiteral("/p/A.PJW")));
}

// A deleted project leaves the list, whether it was an entry or the one open.
TEST_F(TFNameListTest, AForgottenFileLeavesTheListAndIsNoLongerCurrent)
{
    TFNameList list(settings({QStringLiteral("LFILE1=/p/A.PJW"), QStringLiteral("LFILE2=/p/B.PJW")}), 4);
    list.SetCurrentFile(QStringLiteral("/p/C.PJW"));
    // The path is written differently from the stored one, so it matches only if both are
    // normalized before comparing.
    list.Forget(QStringLiteral("/p/x/../A.PJW"));
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("/p/B.PJW"), {}, {}, {}}));
    list.Forget(QStringLiteral("/p/C.PJW"));
    EXPECT_TRUE(list.CurrentFile().isEmpty());
    // The next project opened does not bring the forgotten one back to the top.
    list.SetCurrentFile(QStringLiteral("/p/D.PJW"));
    list.SetCurrentFile(QStringLiteral("/p/E.PJW"));
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("/p/D.PJW"), QStringLiteral("/p/B.PJW"), {}, {}}));
}

TEST_F(TFNameListTest, LoadsUpToTheFirstEmptyKeyAndWritesAll)
{
    // The file stores backslashes and the list holds slashes. Loading stops at the empty LFILE2,
    // so the later C and D are ignored.
    const QString path = settings({QStringLiteral("LFILE1=\\p\\A.PJW"), QStringLiteral("LFILE2="),
                                   QStringLiteral("LFILE3=\\p\\C.PJW"), QStringLiteral("LFILE4=\\p\\D.PJW")});
    {
        // The inner block ends the list's life before the file is read back.
        TFNameList list(path, 4);
        EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("/p/A.PJW"), {}, {}, {}}));
    }
    TIniDataBase db(path);
    const QString main = QStringLiteral("MAIN_SESSION");
    EXPECT_EQ(db.Ini().ReadString(main, QStringLiteral("LFILE1")), QStringLiteral("\\p\\A.PJW"));
    EXPECT_TRUE(db.Ini().ValueExists(main, QStringLiteral("LFILE3")));
    // The default "x" tells a key that exists but is empty from one that is missing, as a missing
    // key would return "x".
    EXPECT_EQ(db.Ini().ReadString(main, QStringLiteral("LFILE3"), QStringLiteral("x")), QString());
    EXPECT_EQ(db.Ini().ReadString(main, QStringLiteral("LFILE4"), QStringLiteral("x")), QString());

    // An unreadable settings file gives an empty list and nothing is written.
    TFNameList none(dataFile(QStringLiteral("none.hsf")), 4);
    EXPECT_EQ(none.Entries(), QStringList(4));
}

TEST_F(TFNameListTest, DisplayNameAndClick)
{
    TFNameList list(settings({QStringLiteral("LFILE1=/home/u/pro.jects/A.PJW"), QStringLiteral("LFILE2=/home/u/B.PJW")}), 4);
    // Ten characters are removed from the first dot, here ".jects/A.P", which leaves "JW" behind.
    // In the second entry fewer than ten remain after the dot, so just the extension goes.
    EXPECT_EQ(list.GetDisplayName(0), QStringLiteral("/home/u/proJW")); // 10 characters from the first dot
    EXPECT_EQ(list.GetDisplayName(1), QStringLiteral("/home/u/B"));

    EnsureApplication("app_tests");
    Receiver r;
    list.OnRecentFileClick(1, &r);
    // Had this posted an empty path, it would have replaced the one from the first click, and the
    // check below would fail.
    list.OnRecentFileClick(3, &r); // empty entry: nothing posted
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.path, QStringLiteral("/home/u/B.PJW"));
}
