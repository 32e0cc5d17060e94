// F1 in Korvel's windows opens the page of the window in use, in the session's language,
// from the help the build delivers.

#include "korvel/project/AppContext.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmPref.h"
#include "korvel/app/ui/TfmNvRAM.h"
#include "korvel/ladder/ui/LadderIcons.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "support/Texts.h"
#include "support/ui/HelpWindow.h"
#include "tests/GuiTestApp.h"
#include "tests/HelpPageControls.h"

#include <QApplication>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-help-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("app_tests"));

class HelpKeyTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        copyDeliveredData();
        if (HasFatalFailure())
            return;
        // The topic maps beside the program and the pages in its help folder.
        const QString bin = QStringLiteral(KORVEL_BINARY_DIR "/bin");
        for (const char *map : {"APPHELP.HTD", "sharedHelp.htd"})
            ASSERT_TRUE(QFile::copy(bin + QLatin1Char('/') + QLatin1String(map), programFile(QLatin1String(map))));
        QDirIterator pages(bin + QStringLiteral("/help"), QDir::Files, QDirIterator::Subdirectories);
        while (pages.hasNext()) {
            const QString from = pages.next();
            const QString to = programFile(QStringLiteral("help") + from.mid(bin.size() + 5));
            QDir().mkpath(QFileInfo(to).path());
            ASSERT_TRUE(QFile::copy(from, to)) << qPrintable(from);
        }
        previous = SetMessagePresenter(&presenter);
    }
    void TearDown() override
    {
        if (HelpWindow *w = HelpWindow::instance())
            w->close();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    // Presses F1 on `target` and waits for the help window to show `page` of `language`.
    static bool pressF1AndWaitFor(QWidget *target, const QString &language, const QString &page)
    {
        // The help window of an earlier page is closed first, as a user would.
        if (QPointer<HelpWindow> help = HelpWindow::instance(); help->isVisible()) {
            help->close();
            if (!WaitFor([&] { return help.isNull() || !help->isVisible(); }, 10000))
                return false;
        }
        // The window the key is pressed in is the active one, and stays so (closing the
        // help window hands the activation back to another window a moment later).
        QWidget *window = target->window();
        int steady = 0;
        const bool active = WaitFor([&] {
            if (!window->isActiveWindow()) {
                window->activateWindow();
                steady = 0;
                return false;
            }
            return ++steady > 20;
        }, 10000);
        if (!active)
            return false;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_F1);
        const QString wanted = QStringLiteral("/help/%1/%2").arg(language, page);
        const bool shown = WaitFor([&] {
            HelpWindow *w = HelpWindow::instance();
            return w->isVisible() && w->browser()->source().toLocalFile().endsWith(wanted);
        }, 20000);
        EXPECT_TRUE(shown) << qPrintable(HelpWindow::instance()->browser()->source().toLocalFile()) << " for "
                           << qPrintable(wanted) << ", focus " << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "none")
                           << ", active " << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->objectName()) : "none");
        return shown;
    }

    // The page the help window shows (`id`) names only controls `window` shows.
    static void namesOnlyItsControls(helpcheck::CheckedPages &pages, int id, QWidget *window)
    {
        EXPECT_TRUE(HelpWindow::instance()->browser()->source().toLocalFile().endsWith(QStringLiteral("/%1.htm").arg(id)));
        EXPECT_EQ(pages.missing(id, {window}), "") << "named by page " << id << " and not shown by the window";
    }

    void walk(int languageId, const QString &folder, const QString &mainTitle, const QString &nvramTitle)
    {
        env->LanguageId = uint16_t(languageId);
        SetTextLanguage(languageId == 0x0416 ? 0 : 1);
        TFmKorvelMain window;
        ASSERT_EQ(window.FormCreate(), 0);
        window.show();
        ASSERT_TRUE(WaitFor([&] { return window.Program() != nullptr; }, 10000));
        helpcheck::CheckedPages pages{40000, 41350, 40190};
        pages.oneLanguagePerRun();

        // The main window: its contents page.
        ASSERT_TRUE(pressF1AndWaitFor(&window, folder, QStringLiteral("40000.htm")));
        EXPECT_EQ(HelpWindow::instance()->windowTitle(), mainTitle);
        namesOnlyItsControls(pages, 40000, &window);

        // A dialog that leaves F1 to the program: its own topic, from the focused button.
        TfmNvRAM nvram(&window, TfmNvRAM::Link{});
        nvram.show();
        ASSERT_TRUE(pressF1AndWaitFor(nvram.BtCancel, folder, QStringLiteral("41350.htm")));
        EXPECT_EQ(HelpWindow::instance()->windowTitle(), nvramTitle);
        namesOnlyItsControls(pages, 41350, &nvram);
        const QString text = HelpWindow::instance()->browser()->toPlainText();
        EXPECT_TRUE(text.contains(LoadText(46610).remove(QLatin1Char('&')))) << qPrintable(text); // its start button
        shot(HelpWindow::instance(), QStringLiteral("help_nvram_%1").arg(folder));
        nvram.close();

        // The preferences, which answer F1 themselves, open theirs.
        TFmPref prefs(&window, window.Env(), window.App(), window.Program(), window.Help());
        prefs.show();
        ASSERT_TRUE(pressF1AndWaitFor(&prefs, folder, QStringLiteral("40190.htm")));
        namesOnlyItsControls(pages, 40190, &prefs);
        prefs.close();
    }

    QueuePresenter presenter{MbAnswer::No};
    MessagePresenter *previous = nullptr;
};

} // namespace

// Where the desktop shows pictures on dialog buttons, the help button of the preferences
// shows the help picture of the other windows (the editor's help button, the main
// window's help entry), not the style's stand-in, which reads as a red cross.
TEST_F(HelpKeyTest, ThePreferencesHelpButtonShowsTheHelpPictureOfTheOtherWindows)
{
    class ButtonsWithPictures : public QProxyStyle
    {
    public:
        int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                      QStyleHintReturn *answer) const override
        {
            return hint == SH_DialogButtonBox_ButtonsHaveIcons ? 1 : QProxyStyle::styleHint(hint, option, widget, answer);
        }
    };
    const QString styleName = QApplication::style()->name();
    QApplication::setStyle(new ButtonsWithPictures);
    const auto restore = qScopeGuard([&] { QApplication::setStyle(styleName); });
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.Program() != nullptr; }, 10000));
    TFmPref prefs(&window, window.Env(), window.App(), window.Program(), window.Help());
    prefs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prefs));
    shot(&prefs, QStringLiteral("preferences_help_picture"));
    const auto picture = [](const QIcon &icon) { return icon.pixmap(QSize(16, 16)).toImage(); };
    auto *help = prefs.findChild<QPushButton *>(QStringLiteral("BtHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(picture(help->icon()), picture(LadderIcons::EditorImage(66))) << "the editor's help button";
    EXPECT_EQ(picture(help->icon()), picture(window.action(QStringLiteral("AcHelp"))->icon())) << "the main window's help";
    // The other buttons keep the style's pictures.
    EXPECT_FALSE(prefs.findChild<QPushButton *>(QStringLiteral("BtOk"))->icon().isNull());
    prefs.close();
}

TEST_F(HelpKeyTest, F1OpensThePageOfTheWindowInUseInPortuguese)
{
    walk(0x0416, QStringLiteral("0416"), QStringLiteral("Ambiente de programação"), QStringLiteral("Reset da NVRAM"));
}

TEST_F(HelpKeyTest, F1OpensThePageOfTheWindowInUseInEnglish)
{
    walk(0x0409, QStringLiteral("0409"), QStringLiteral("Programming environment"), QStringLiteral("NVRAM reset"));
}

// F1 in a file window opens the page of the command it serves (its controls take every
// key, F1 too); F1 in a message box the page of the window that raised it; Escape closes
// the help window.
TEST_F(HelpKeyTest, F1InFileWindowsAndMessageBoxesEscapeClosesTheHelp)
{
    env->LanguageId = 0x0416;
    SetTextLanguage(0);
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.Program() != nullptr; }, 10000));

    bool saveSeen = false;
    whenModal<QFileDialog>([&](QFileDialog *d) {
        saveSeen = true;
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        EXPECT_TRUE(pressF1AndWaitFor(name, QStringLiteral("0416"), QStringLiteral("40140.htm")));
        // Escape in the help window closes it, not the file window under it.
        QPointer<HelpWindow> help = HelpWindow::instance();
        QTest::keyClick(help->browser(), Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return help.isNull() || !help->isVisible(); }, 10000));
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    // The file window of Salvar como.
    window.SelectSavePath(LoadText(40152));
    EXPECT_TRUE(saveSeen);

    bool boxSeen = false;
    RealBoxOnce real(presenter, [&](QMessageBox *box) {
        boxSeen = true;
        EXPECT_TRUE(pressF1AndWaitFor(box->buttons().value(0), QStringLiteral("0416"), QStringLiteral("40000.htm")));
        box->reject();
    });
    SetMessagePresenter(&real);
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow(); }, 10000));
    ShowMessageId(40214);
    SetMessagePresenter(&presenter);
    EXPECT_TRUE(boxSeen);
}
