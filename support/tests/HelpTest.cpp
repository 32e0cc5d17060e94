#include "support/HelpTopicMap.h"
#include "support/ui/THtmlHelp.h"
#include "support/tests/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(dir.filePath("APPHELP.HTD"), "A=30000; //app.htm\r\n"
                                               "B;=40001 //wrong.htm\r\n"
                                               "C=40002; no topic here\r\n"
                                               "D=40002; //second.htm#part\r\n"
                                               "E=40002; //third.htm\r\n"
                                               "F=40003; //" + QByteArray(70, 'x') + "\r\n"
                                               "G=40004; //../outside.htm\r\n"
                                               "H=40005; //missing.htm\r\n");
        writeFile(dir.filePath("sharedHelp.htd"), "S=29999; //shared.htm\n");
        for (const char *page : {"app.htm", "second.htm", "third.htm", "shared.htm", "index.htm"})
            writeFile(dir.filePath(QStringLiteral("help/") + page), "<html><title>t</title></html>");
        writeFile(dir.filePath("outside.htm"), "x");
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(HelpTest, MapLookup)
{
    const QString map = dir.filePath("APPHELP.HTD");
    QString topic;
    EXPECT_EQ(HelpTopicMap::FindTopic(map, 30000, topic), 0);
    EXPECT_EQ(topic, QStringLiteral("app.htm"));
    EXPECT_EQ(HelpTopicMap::FindTopic(map, 40001, topic), 15272); // ";" before "="
    EXPECT_EQ(HelpTopicMap::FindTopic(map, 40002, topic), 0);      // first line with "//"
    EXPECT_EQ(topic, QStringLiteral("second.htm#part"));
    EXPECT_EQ(HelpTopicMap::FindTopic(map, 40003, topic), 0);
    EXPECT_EQ(topic, QString(60, QLatin1Char('x')));
    EXPECT_EQ(HelpTopicMap::FindTopic(dir.filePath("none.htd"), 1, topic), 15271);
}

TEST_F(HelpTest, ShowContextPicksTheMapAndStaysInTheHelpFolder)
{
    THtmlHelp help(nullptr, dir.filePath("APPHELP.HTD"), dir.filePath("help/index.htm"));
    EXPECT_EQ(help.Status(), 0);
    QList<QUrl> shown;
    help.SetViewer([&](const QUrl &u) {
        shown << u;
        return true;
    });
    EXPECT_EQ(help.ShowContext(0, 0), 0);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(help.ShowContext(0, 30000), 0);
    EXPECT_EQ(help.ShowContext(0, 29999), 0);
    EXPECT_EQ(help.ShowContext(0, 40002), 0);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].toLocalFile().endsWith("/help/app.htm"));
    EXPECT_TRUE(shown[1].toLocalFile().endsWith("/help/shared.htm"));
    EXPECT_EQ(shown[2].fragment(), QStringLiteral("part"));

    EXPECT_EQ(help.ShowContext(0, 40004), 15270); // outside the help folder
    EXPECT_EQ(help.ShowContext(0, 40005), 15270); // no such page
    EXPECT_EQ(help.ShowContext(0, 40099), 15272);
    EXPECT_EQ(help.ShowTopic(QString()), 0);
    EXPECT_TRUE(shown.last().toLocalFile().endsWith("/help/index.htm"));
    EXPECT_EQ(help.ShowTopic(QStringLiteral("/etc/passwd")), 15270);
    EXPECT_EQ(shown.size(), 4);

    QFile::remove(dir.filePath("sharedHelp.htd"));
    EXPECT_EQ(help.ShowContext(0, 16000), 15271);
}

TEST(ShippedHelp, EveryMappedTopicHasATitledPage)
{
    const QString root = QStringLiteral(KORVEL_SOURCE_DIR "/support/help");
    int topics = 0;
    for (const char *mapName : {"APPHELP.HTD", "sharedHelp.htd"}) {
        QFile map(root + QLatin1Char('/') + mapName);
        ASSERT_TRUE(map.open(QIODevice::ReadOnly)) << mapName;
        const QRegularExpression line(QStringLiteral("=(\\d+);.*//(\\S+)"));
        for (const QByteArray &raw : map.readAll().split('\n')) {
            const auto m = line.match(QString::fromLatin1(raw));
            if (!m.hasMatch())
                continue;
            const int id = m.captured(1).toInt();
            EXPECT_EQ(id >= HelpTopicMap::FirstAppId, QByteArray(mapName) == "APPHELP.HTD") << id;
            QString topic;
            ASSERT_EQ(HelpTopicMap::FindTopic(map.fileName(), id, topic), 0) << id;
            QString page, anchor;
            ASSERT_TRUE(HelpTopicMap::ResolveTopic(root + "/pages", topic, page, anchor)) << id;
            QFile f(page);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains("<title>")) << id;
            ++topics;
        }
    }
    EXPECT_GT(topics, 100);
}

#include "support/ui/HelpWindow.h"

#include <QTextBrowser>

TEST_F(HelpTest, DefaultViewerShowsThePageInTheHelpWindow)
{
    writeFile(dir.filePath("help/titled.htm"), "<html><head><title>Editor ladder</title></head>"
                                               "<body><a href=\"../outside.htm\">out</a></body></html>");
    writeFile(dir.filePath("APPHELP.HTD"), "X=40310; //titled.htm\n");
    THtmlHelp help(nullptr, dir.filePath("APPHELP.HTD"), dir.filePath("help/index.htm"));
    ASSERT_EQ(help.ShowContext(0, 40310), 0);
    HelpWindow *w = HelpWindow::instance();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Editor ladder"));
    EXPECT_TRUE(w->browser()->source().toLocalFile().endsWith("titled.htm"));
    // A link out of the help folder is not followed.
    emit w->browser()->anchorClicked(QUrl(QStringLiteral("../outside.htm")));
    EXPECT_TRUE(w->browser()->source().toLocalFile().endsWith("titled.htm"));
    w->close();
}
