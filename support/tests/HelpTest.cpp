#include "support/HelpTopicMap.h"
#include "support/Texts.h"
#include "support/ui/THtmlHelp.h"
#include "support/tests/TestFiles.h"
#include "tests/HelpPageControls.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QSet>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <iostream>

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

// The pages of the session's language: its own folder when delivered, else those of the
// text language the string table shows.
TEST(HelpLanguage, PagesFollowTheLanguageOfTheTexts)
{
    QTemporaryDir dir;
    for (const char *language : {"0416", "0409"})
        writeFile(dir.filePath(QStringLiteral("help/%1/index.htm").arg(QLatin1String(language))), "x");
    const int saved = TextLanguage();
    SetTextLanguage(1);
    EXPECT_EQ(THtmlHelp::LanguageHelpFile(dir.path(), 0x0416), dir.filePath("help/0416/index.htm"));
    EXPECT_EQ(THtmlHelp::LanguageHelpFile(dir.path(), 0x0409), dir.filePath("help/0409/index.htm"));
    // Spanish has no pages: English, as its texts.
    EXPECT_EQ(THtmlHelp::LanguageHelpFile(dir.path(), 0x0C0A), dir.filePath("help/0409/index.htm"));
    SetTextLanguage(0);
    EXPECT_EQ(THtmlHelp::LanguageHelpFile(dir.path(), 0x0407), dir.filePath("help/0416/index.htm"));
    SetTextLanguage(saved);
}

namespace {

// The help the build delivers beside the programs.
const QString deliveredProgramDir = QStringLiteral(KORVEL_BINARY_DIR "/bin");

// Topics whose pages are not written yet in either language: their page says so and
// the help index lists them. A page written later must leave this list.
const QList<int> topicsStillToWrite = {};

// The topic ids of both maps.
QList<int> mappedTopics()
{
    QList<int> ids;
    for (const char *mapName : {"sharedHelp.htd", "APPHELP.HTD"}) {
        QFile map(deliveredProgramDir + QLatin1Char('/') + QLatin1String(mapName));
        EXPECT_TRUE(map.open(QIODevice::ReadOnly)) << mapName;
        const QRegularExpression line(QStringLiteral("=(\\d+);.*//(\\S+)"));
        for (const QByteArray &raw : map.readAll().split('\n')) {
            const auto m = line.match(QString::fromLatin1(raw));
            if (m.hasMatch())
                ids << m.captured(1).toInt();
        }
    }
    return ids;
}

QString mapOf(int id)
{
    return deliveredProgramDir + (id >= HelpTopicMap::FirstAppId ? QStringLiteral("/APPHELP.HTD") : QStringLiteral("/sharedHelp.htd"));
}

QString readPage(const QString &language, int id, QString *path = nullptr)
{
    QString topic, page, anchor;
    if (HelpTopicMap::FindTopic(mapOf(id), id, topic) != 0)
        return QString();
    if (!HelpTopicMap::ResolveTopic(deliveredProgramDir + QStringLiteral("/help/") + language, topic, page, anchor))
        return QString();
    if (path)
        *path = page;
    QFile f(page);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The text of a page's element with `cls`, tags removed; empty when there is none.
QString sectionText(const QString &html, const QString &element, const QString &cls)
{
    const QRegularExpression re(QStringLiteral("<%1 class=\"%2\">(.*?)</%1>").arg(element, cls),
                                QRegularExpression::DotMatchesEverythingOption);
    QString text = re.match(html).captured(1);
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text.simplified();
}

} // namespace

TEST(ShippedHelp, EveryTopicHasAWrittenPageInBothLanguages)
{
    const QList<int> ids = mappedTopics();
    ASSERT_GT(ids.size(), 100);
    QStringList missing;
    for (const char *language : {"0416", "0409"}) {
        const QString lang = QString::fromLatin1(language);
        for (int id : ids) {
            const QString html = readPage(lang, id);
            ASSERT_FALSE(html.isEmpty()) << "no page for topic " << id << " in " << language;
            const bool stub = html.contains(QLatin1String("class=\"missing\""));
            if (topicsStillToWrite.contains(id)) {
                EXPECT_TRUE(stub) << "topic " << id << " is written now: take it off the list";
                missing << QString::number(id);
                continue;
            }
            EXPECT_FALSE(stub) << "topic " << id << " has no text in " << language;
            // What the window is for, in a real paragraph, and what its controls do.
            EXPECT_GE(sectionText(html, QStringLiteral("p"), QStringLiteral("purpose")).size(), 80) << id << ' ' << language;
            const QString controls = sectionText(html, QStringLiteral("ul"), QStringLiteral("controls"));
            EXPECT_GE(controls.size(), 20) << id << ' ' << language;
            EXPECT_FALSE(html.contains(QStringLiteral("Tópico %1.").arg(id))) << id;
        }
    }
    if (!missing.isEmpty())
        std::cout << "help topics still to write: " << missing.join(QLatin1Char(' ')).toStdString() << '\n';
}

TEST(ShippedHelp, TheIndexOfEachLanguageLinksEveryTopic)
{
    const QList<int> ids = mappedTopics();
    for (const char *language : {"0416", "0409"}) {
        QFile index(deliveredProgramDir + QStringLiteral("/help/") + QLatin1String(language) + QStringLiteral("/index.htm"));
        ASSERT_TRUE(index.open(QIODevice::ReadOnly)) << language;
        const QString html = QString::fromUtf8(index.readAll());
        for (int id : ids)
            EXPECT_TRUE(html.contains(QStringLiteral("href=\"%1.htm\"").arg(id))) << id << ' ' << language;
    }
    // Each language names its pages in its own words.
    EXPECT_NE(readPage(QStringLiteral("0416"), 40310), readPage(QStringLiteral("0409"), 40310));
    EXPECT_TRUE(readPage(QStringLiteral("0416"), 40310).contains(QLatin1String("lang=\"pt-BR\"")));
    EXPECT_TRUE(readPage(QStringLiteral("0409"), 40310).contains(QLatin1String("lang=\"en\"")));
}

namespace {

// The program code of the folders `areas` under `root` (their .cpp and .h files, the
// tests left out): `read` gets each file's path and text. False when a file could not be
// read (it is left out).
bool readWindowCode(const QString &root, std::initializer_list<const char *> areas,
                    const std::function<void(const QString &path, const QString &code)> &read)
{
    bool all = true;
    for (const char *area : areas) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(area), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QLatin1String("/tests/")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                all = false;
                continue;
            }
            read(path, QString::fromUtf8(f.readAll()));
        }
    }
    return all;
}

} // namespace

// The windows ask for their topics by number in their code: a window's or control's
// "helpContext", a help-context constant, an editor's topic, the rows of the action and
// instruction tables. Every number found so must name a topic of the maps.
TEST(ShippedHelp, EveryTopicTheWindowsAskForIsMapped)
{
    const QList<QRegularExpression> asks = {
        QRegularExpression(QStringLiteral("\"helpContext\", (\\d{5})\\)")),
        QRegularExpression(QStringLiteral("HelpContext = (\\d{5});")),
        QRegularExpression(QStringLiteral("ItemTypeCaption\\(ItemType::\\w+\\), (\\d{5})\\)")),
        QRegularExpression(QStringLiteral("\\{\"[aA][cC]\\w+\", (\\d{5})\\}")),
        QRegularExpression(QStringLiteral("\\{\"[aA][cC]\\w+\", \"[mM][nN]\\w+\", \"[^\"]*\", (\\d{5}),")),
        QRegularExpression(QStringLiteral("ShowContext\\(0, (\\d{5})\\)")),
    };
    QSet<int> asked;
    const QString root = QStringLiteral(KORVEL_SOURCE_DIR);
    ASSERT_TRUE(readWindowCode(root, {"korvel", "ombrel", "cravit", "devsetup", "support/ui"},
                               [&](const QString &path, const QString &code) {
        for (const QRegularExpression &re : asks) {
            // Ombrel's action contexts are pairs of its main window's table; other tables
            // of such pairs hold text ids.
            if (&re == &asks[3] && !path.endsWith(QLatin1String("/TFmOmbrelMain.cpp")))
                continue;
            for (auto m = re.globalMatch(code); m.hasNext();)
                asked.insert(m.next().captured(1).toInt());
        }
    }));
    // The instruction table: ins(code, "mnemonic", height, topic, ...).
    QFile table(root + QStringLiteral("/korvel/ladder/LadderTables.cpp"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QString tableCode = QString::fromUtf8(table.readAll());
    int instructions = 0;
    for (auto m = QRegularExpression(QStringLiteral("ins\\(\\d+, \"\\w*\", \\d, (\\d+),")).globalMatch(tableCode); m.hasNext();) {
        asked.insert(m.next().captured(1).toInt());
        ++instructions;
    }
    EXPECT_GT(instructions, 50);

    EXPECT_GT(asked.size(), 60);
    const QList<int> mapped = mappedTopics();
    for (int id : asked)
        EXPECT_TRUE(mapped.contains(id)) << "a window asks for topic " << id << ", which no map names";
}

namespace {

// The pages the windows open: a window's or control's "helpContext" (the numbers of the
// expression it is given), a constant of a help context, a file dialog's context, an
// editor's topic, a context shown directly; not the pages of menu entries, the
// instruction pages of the ladder editor nor the owner's page a message box passes on.
QMap<int, QString> pagesWindowsOpen(const QString &root)
{
    const QList<QRegularExpression> asks = {
        QRegularExpression(QStringLiteral("\"helpContext\", ([^;]*)\\);")),
        QRegularExpression(QStringLiteral("\\b\\w*Help\\w* = (\\d{5})[;,]")),
        QRegularExpression(QStringLiteral("ItemTypeCaption\\(ItemType::\\w+\\), (\\d{5})\\)")),
        QRegularExpression(QStringLiteral("prepareDialog\\([^;]*, (\\d{5})\\);")),
        QRegularExpression(QStringLiteral("ShowContext\\(0, (\\d{5})\\)")),
    };
    const QRegularExpression number(QStringLiteral("\\b\\d{5}\\b"));
    QMap<int, QString> pages;
    readWindowCode(root, {"korvel", "ombrel", "cravit", "devsetup", "comm/ui", "support/ui"},
                   [&](const QString &path, const QString &code) {
        for (const QRegularExpression &re : asks)
            for (auto m = re.globalMatch(code); m.hasNext();)
                for (auto n = number.globalMatch(m.next().captured(1)); n.hasNext();)
                    pages.insert(n.next().captured(0).toInt(), path.mid(root.size() + 1));
    });
    return pages;
}

// The pages the tests check against their windows: each test source's declarations
// "helpcheck::CheckedPages name{...}", by the source that declares them.
QMap<int, QString> pagesCheckedAgainstWindows(const QString &root)
{
    const QRegularExpression declared(QStringLiteral("helpcheck::CheckedPages \\w+\\{([\\d,\\s]*)\\}"));
    QMap<int, QString> pages;
    QDirIterator it(root, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QLatin1String("/tests/")) || path.contains(QLatin1String("/build")))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString code = QString::fromUtf8(f.readAll());
        for (auto m = declared.globalMatch(code); m.hasNext();)
            for (const QString &n : m.next().captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                pages.insert(n.trimmed().toInt(), path.mid(root.size() + 1));
    }
    return pages;
}

} // namespace

// Every page a window opens is checked against the windows that open it, in both
// languages, by a test that declares it (and so checks it, or fails); the pages that
// cannot be checked so are named here with the reason.
TEST(ShippedHelp, EveryPageAWindowOpensIsCheckedAgainstItsWindows)
{
    const QMap<int, const char *> unchecked = {
    };
    const QString root = QStringLiteral(KORVEL_SOURCE_DIR);
    const QMap<int, QString> opened = pagesWindowsOpen(root);
    const QMap<int, QString> checked = pagesCheckedAgainstWindows(root);
    EXPECT_GT(opened.size(), 60);
    for (auto it = opened.cbegin(); it != opened.cend(); ++it)
        EXPECT_TRUE(checked.contains(it.key()) || unchecked.contains(it.key()))
            << "page " << it.key() << ", opened in " << it.value().toStdString() << ", is checked by no test";
    for (auto it = checked.cbegin(); it != checked.cend(); ++it)
        EXPECT_TRUE(opened.contains(it.key())) << "page " << it.key() << ", checked in " << it.value().toStdString()
                                               << ", is opened by no window";
    for (auto it = unchecked.cbegin(); it != unchecked.cend(); ++it) {
        EXPECT_TRUE(opened.contains(it.key())) << "page " << it.key() << " is opened by no window: take it off the list";
        EXPECT_FALSE(checked.contains(it.key())) << "page " << it.key() << " is checked now: take it off the list";
    }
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

#include "support/ui/HelpKey.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// F1 that no control takes reaches its window: the focused control's topic, else the
// nearest parent's, else the window's; a window that answers F1 itself keeps it.
TEST(HelpKeyFilter, F1GivesTheTopicOfTheControlInUse)
{
    QList<int> asked;
    QObject owner;
    HelpKey::install(&owner, [&](int context) { asked << context; });

    QDialog dialog;
    dialog.setProperty("helpContext", 41350);
    auto *button = new QPushButton(QStringLiteral("Inicia"), &dialog);
    auto *edit = new QLineEdit(&dialog);
    edit->setProperty("helpContext", 40340);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(button);
    layout->addWidget(edit);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    button->setFocus();
    QTest::keyClick(button, Qt::Key_F1);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1);
    QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier); // not the help key
    EXPECT_EQ(asked, (QList<int>{41350, 40340}));

    dialog.setProperty("ownsHelpKey", true);
    QTest::keyClick(button, Qt::Key_F1);
    EXPECT_EQ(asked.size(), 2);
    dialog.setProperty("ownsHelpKey", false);

    // A highlighted menu entry gives its action's topic; an entry without one, the
    // topic of the window the menu belongs to.
    QMenu menu(&dialog);
    QAction *withTopic = menu.addAction(QStringLiteral("Abrir..."));
    withTopic->setProperty("helpContext", 40120);
    QAction *without = menu.addAction(QStringLiteral("Sobre..."));
    menu.popup(dialog.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(withTopic);
    QTest::keyClick(&menu, Qt::Key_F1);
    menu.setActiveAction(without);
    QTest::keyClick(&menu, Qt::Key_F1);
    EXPECT_EQ(asked, (QList<int>{41350, 40340, 40120, 41350}));

    // A prompt without a page of its own gives the page of the window that opened it.
    QDialog prompt(&dialog);
    auto *password = new QLineEdit(&prompt);
    (new QVBoxLayout(&prompt))->addWidget(password);
    prompt.show();
    prompt.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
    password->setFocus();
    QTest::keyClick(password, Qt::Key_F1);
    EXPECT_EQ(asked, (QList<int>{41350, 40340, 40120, 41350, 41350}));
}

// A tool window (a panel that stays beside its main window) answers F1 with its own topic:
// the main window's F1 command must not answer for it, nor cancel out an F1 command of
// the tool window's own.
TEST(HelpKeyFilter, F1InAToolWindowGivesItsOwnTopic)
{
    QList<int> asked;
    QObject owner;
    HelpKey::install(&owner, [&](int context) { asked << context; });

    QWidget main;
    main.setProperty("helpContext", 40000);
    auto *mainHelp = new QAction(QStringLiteral("Conteúdo"), &main);
    mainHelp->setShortcut(QKeySequence(Qt::Key_F1));
    QObject::connect(mainHelp, &QAction::triggered, [&] { asked << 40000; });
    main.addAction(mainHelp);
    main.show();

    struct Case {
        const char *what;
        bool ownHelpCommand;
    };
    for (const Case c : {Case{"tool window", false}, Case{"tool window with its own F1 command", true}}) {
        SCOPED_TRACE(c.what);
        asked.clear();
        QWidget tool(&main, Qt::Tool);
        tool.setProperty("helpContext", 35490);
        auto *edit = new QLineEdit(&tool);
        (new QVBoxLayout(&tool))->addWidget(edit);
        if (c.ownHelpCommand) {
            auto *own = new QAction(QStringLiteral("Auxílio"), &tool);
            own->setShortcut(QKeySequence(Qt::Key_F1));
            QObject::connect(own, &QAction::triggered, [&] { asked << 35490; });
            tool.addAction(own);
        }
        tool.show();
        tool.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tool));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F1);
        EXPECT_EQ(asked, QList<int>{35490});
    }

    // The main window keeps its F1 command.
    asked.clear();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F1);
    EXPECT_EQ(asked, QList<int>{40000});
}

// The check that a help page names only what its window shows reads a picture-only
// button by its tooltip, a property grid by its rows' captions and the page a window
// shows without tabs; it still misses what the window hides or lacks.
TEST(HelpPageCheck, ReadsWhatTheWindowShowsAndNothingElse)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *picture = new QToolButton;
    picture->setToolTip(QStringLiteral("Procura operando [F3]"));
    layout->addWidget(picture);
    auto *labelled = new QPushButton(QStringLiteral("Inicia"));
    labelled->setToolTip(QStringLiteral("Apaga tudo"));
    layout->addWidget(labelled);
    auto *grid = new TPropertyEditor;
    int lines = 4, password = 0;
    grid->AddIntegerRow(1, 0, 99, &lines, 0, QStringLiteral("Linhas"));
    grid->AddIntegerRow(2, 0, 99, &password, 0, QStringLiteral("Senha"));
    grid->SetFieldVisible(2, false);
    layout->addWidget(grid);
    auto *pages = new QTabWidget;
    pages->addTab(new QLabel(QStringLiteral("Valor")), QStringLiteral("um"));
    pages->addTab(new QLabel(QStringLiteral("Taxa")), QStringLiteral("dois"));
    pages->setTabVisible(0, false);
    pages->setTabVisible(1, false);
    pages->setCurrentIndex(0);
    ASSERT_EQ(pages->currentIndex(), 0);
    layout->addWidget(pages);
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Help));

    const struct {
        const char *item; // one entry of the page's list
        const char *missing;
    } cases[] = {
        {"<b>Procura operando (F3)</b>: acha", ""},
        {"<b>Apaga tudo</b>: a dica de um botão com texto não é seu nome", "apaga tudo"},
        {"<b>Linhas</b>: linha do quadro", ""},
        {"<b>Senha</b>: linha escondida", "senha"},
        {"<b>Senha</b>: só aparece com um modelo", ""},
        {"<b>Valor</b>: na página mostrada sem aba", ""},
        {"<b>Taxa</b>: na outra página", "taxa"},
        {"<b>Taxa</b>: shown only on the other page", ""},
        {"<b>Cor</b>: nada na janela, shown only or not", "cor"},
        // The standard buttons by their role, whatever words the toolkit gives them.
        {"<b>Ajuda</b>: o botão de ajuda da caixa", ""},
        {"<b>OK / Cancela</b>: a janela não tem nenhum dos dois", "ok|cancela"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        const QString html = QStringLiteral("<ul class=\"controls\">\n<li>%1</li>\n</ul>").arg(QString::fromUtf8(c.item));
        EXPECT_EQ(helpcheck::controlsMissing(&window, html).join(QLatin1Char('|')).toStdString(), c.missing);
    }
}
