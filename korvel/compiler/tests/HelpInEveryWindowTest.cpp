// F1 and the help buttons in Korvel's windows: each window opened as the user opens it, F1
// pressed in it (and its "Ajuda" button clicked, where it has one), and the help window
// shows that window's page and can be reached: a help window left behind a modal dialog
// is one the user never sees. The page names only controls the window shows.

#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/compiler/tests/EditorKeys.h"
#include "korvel/compiler/ui/LoadCommands.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/hardware/ui/TFmAppSet.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/hardware/ui/TFmGIWAcs.h"
#include "korvel/hardware/ui/TfmSecurity.h"
#include "korvel/app/ui/TFmPref.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TFmOpDesc.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/online/ui/DebuggerInstall.h"
#include "korvel/online/ui/FileExplorerInstall.h"
#include "korvel/online/ui/TfmFileExplorer.h"
#include "korvel/project/AppContext.h"
#include "support/ui/HelpWindow.h"
#include "support/ui/PasswordDialogs.h"
#include "tests/HelpPageControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-help-windows-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// The help window's page, when it shows one a user can reach: shown, and not blocked by a
// modal dialog it does not belong to.
QString reachablePage()
{
    QPointer<HelpWindow> help = HelpWindow::instance();
    if (!help->isVisible())
        return QString();
    if (QWidget *modal = QApplication::activeModalWidget()) {
        bool inside = false;
        for (QWidget *w = help; w && !inside; w = w->parentWidget())
            inside = w == modal;
        if (!inside)
            return QStringLiteral("(behind the modal dialog) ") + help->browser()->source().fileName();
    }
    return help->browser()->source().fileName();
}

// F1 in `window` (on its focused control), or a click on `button`; true when the help
// window then shows `page`.
bool helpShows(QWidget *window, QAbstractButton *button, int page, QString &seen)
{
    if (QPointer<HelpWindow> help = HelpWindow::instance(); help->isVisible()) {
        help->close();
        WaitFor([&] { return help.isNull() || !help->isVisible(); }, 10000);
    }
    window->activateWindow();
    WaitFor([&] { return window->isActiveWindow(); }, 5000);
    if (button) {
        button->click();
    } else {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_F1);
    }
    const QString wanted = QStringLiteral("%1.htm").arg(page);
    const bool shown = WaitFor([&] { return reachablePage() == wanted; }, 10000);
    seen = reachablePage();
    return shown;
}

// The window's help button, the one of its button box with the help role.
QAbstractButton *helpButton(QWidget *window)
{
    for (QDialogButtonBox *box : window->findChildren<QDialogButtonBox *>())
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::HelpRole)
                return b;
    return nullptr;
}

class HelpInEveryWindow : public MainWindowBase
{
protected:
    void SetUp() override
    {
        SetUpMainWindow("compiler_tests", Delivered::BuildFolder, [] {
            InstallLoadCommands();
            InstallHardwareConfiguration();
            InstallDebugger();
            InstallFileExplorer();
        });
    }
    void TearDown() override
    {
        if (QPointer<HelpWindow> help = HelpWindow::instance())
            help->close();
        MainWindowBase::TearDown();
    }

    // Opens the window, calls `in` with it open (a modal one from inside its own loop), and
    // closes it.
    using Open = std::function<void(const std::function<void(QWidget *)> &in)>;

    // A modal dialog of type T opened by the main window's action `name`; `then` runs
    // after the checks, before the dialog closes (default: it is cancelled).
    template <class T>
    Open modal(const char *name, std::function<void(T *)> then = {})
    {
        return [this, name, then](const std::function<void(QWidget *)> &in) {
            whenModal<T>([in, then](T *d) {
                in(d);
                if (then)
                    then(d);
                if (d->isVisible())
                    d->reject();
            });
            action(name)->trigger();
            flush();
        };
    }
    // A window the test makes and shows (a modal one shown without its loop).
    template <class T>
    Open made(std::function<T *()> make)
    {
        return [make](const std::function<void(QWidget *)> &in) {
            std::unique_ptr<T> w(make());
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
            in(w.get());
            w->close();
        };
    }

    TLadderEditor *editor() const
    {
        auto *w = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
        return w ? w->Editor() : nullptr;
    }

    // Every window in the language of the texts: F1 and its help button open its page,
    // which names only what the window shows.
    void walkEveryWindow()
    {
        ASSERT_NO_FATAL_FAILURE(startWindow());
        ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("ajuda")));
        // A question (the project changed: save it?) is answered No.
        presenter.otherwise = MbAnswer::No;
        const auto inEditor = [this](std::function<void(TLadderEditor *)> place) -> Open {
            return [this, place](const std::function<void(QWidget *)> &in) {
                TLadderEditor *ed = editor();
                ASSERT_NE(ed, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(ed->window()));
                ed->window()->activateWindow();
                ASSERT_TRUE(WaitFor([ed] { return ed->window()->isActiveWindow(); }, 30000));
                ed->FocusGrid();
                place(ed);
                ed->FocusGrid();
                in(ed->window());
            };
        };
        struct Case {
            const char *window;
            int page;
            Open open;
        };
        // The page shown, as delivered: the controls it names are those of the window.
        helpcheck::CheckedPages pages{40000, 41230, 41210, 40310, 40360, 41400, 41440, 41450, 40190, 41245};
        pages.oneLanguagePerRun();
        const Case cases[] = {
            {"main window", 40000, [this](const auto &in) { in(window.get()); }},
            {"project data of a new project", 41230, modal<TFmNewPData>("AcNew")},
            // The controller is chosen here, for the editor below: the first of the list.
            {"controller setup", 41210, modal<TFmEqpCfg>("AcCtrlSetup", [](TFmEqpCfg *d) {
                 d->CbCtrl->setCurrentIndex(0);
                 emit d->CbCtrl->activated(0);
                 d->BitBtn3->click();
             })},
            {"program setup", 41220, modal<TFmAppSet>("AcAppSetup")},
            {"ladder editor, cursor on a coil", 40310,
             [this, inEditor](const auto &in) {
                 action("AcLadder")->trigger();
                 flush();
                 inEditor([](TLadderEditor *ed) {
                     const EditorKeys k{ed};
                     ed->FocusGrid();
                     ed->SelectCell(0, 0);
                     k.key(Qt::Key_B);
                     k.operand(QStringLiteral("100"));
                     ed->SelectCell(0, 9);
                 })(in);
             }},
            {"ladder editor, cursor on the program's end", 40310,
             inEditor([](TLadderEditor *ed) { ed->SelectCell(ed->Program()->UsedLineCount(), 0); })},
            {"operand descriptions, on a tab of constants", 40360,
             [this](const auto &in) {
                 whenModal<TFmOpDesc>([in](TFmOpDesc *d) {
                     // Only the constants' table has the value column the page names.
                     for (int t = 0; t < d->Tabs()->count() && !TBaseLadElement::IsConstantType(d->CurrentType()); ++t)
                         d->Tabs()->setCurrentIndex(t);
                     EXPECT_TRUE(TBaseLadElement::IsConstantType(d->CurrentType()));
                     in(d);
                     d->reject();
                 });
                 editor()->FocusGrid();
                 EditorKeys{editor()}.key(Qt::Key_F7);
                 flush();
             }},
            {"debugger", 41400,
             [this](const auto &in) {
                 // The debugger shows the program the editor wrote to the work folder.
                 TLadderDocument *program = editor()->Program();
                 ASSERT_EQ(program->Save(window->Program()->GetWorkFilePath(QStringLiteral("LBG"))), 0);
                 ASSERT_EQ(program->WriteDocumentation(window->Program()->GetWorkFilePath(QStringLiteral("LDG"))), 0);
                 made<QWidget>([this] { return window->Hooks().DebuggerFactory(); })(in);
             }},
            {"controller file system", TfmFileExplorer::HelpContext,
             made<TfmFileExplorer>([this] { return new TfmFileExplorer(window.get(), 1, window->Session().Port()); })},
            {"remote I/O unit", TFmGIWAcs::HelpContext,
             made<TFmGIWAcs>([this] { return new TFmGIWAcs(window.get(), 0, 1, window->Session().Port()); })},
            {"preferences", TFmPref::HelpContext, modal<TFmPref>("AcPref")},
            {"access control", TfmSecurity::HelpContext, modal<TfmSecurity>("acSecurity")},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.window);
            bool opened = false;
            c.open([&](QWidget *w) {
                opened = true;
                QString seen;
                EXPECT_TRUE(helpShows(w, nullptr, c.page, seen)) << "F1 showed: " << qPrintable(seen);
                if (QAbstractButton *b = helpButton(w)) {
                    EXPECT_TRUE(helpShows(w, b, c.page, seen)) << "its help button showed: " << qPrintable(seen);
                }
                // The program setup's page is checked with the window of each generation
                // elsewhere (print.ProjectWindowHelpPages); here the controller is the first.
                if (c.page != 41220) {
                    EXPECT_EQ(pages.missing(c.page, {w}), "") << "named by the page and not shown by the window";
                }
            });
            EXPECT_TRUE(opened);
        }

        // The ladder password asked before the project data opens: F1 in it gives the page
        // of the access control, which says what the password guards.
        env->ProjectLocked = 1;
        bool prompted = false;
        whenModal<TfmAcsPassword>([&prompted](TfmAcsPassword *d) {
            prompted = true;
            QString seen;
            EXPECT_TRUE(helpShows(d, nullptr, 41245, seen)) << "F1 showed: " << qPrintable(seen);
            shot(HelpWindow::instance(), QStringLiteral("help_ladder_password"));
            d->reject();
        });
        action("AcPjProp")->trigger();
        flush();
        EXPECT_TRUE(prompted);
        env->ProjectLocked = 0;

        // In the editor, Ctrl+H gives the page of the element under the cursor: the coil's.
        TLadderEditor *ed = editor();
        ASSERT_NE(ed, nullptr);
        ed->window()->activateWindow();
        ed->SelectCell(0, 9);
        ed->FocusGrid();
        EditorKeys{ed}.key(Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([] { return reachablePage() == QLatin1String("40660.htm"); }, 10000)) << qPrintable(reachablePage());
    }
};

TEST_F(HelpInEveryWindow, F1AndTheHelpButtonOpenTheWindowsPage)
{
    walkEveryWindow();
}

TEST_F(HelpInEveryWindow, F1AndTheHelpButtonOpenTheWindowsPageInEnglish)
{
    env->LanguageId = TGlobEnv::LanguageEnglish;
    SetTextLanguage(1);
    walkEveryWindow();
    SetTextLanguage(0);
}

} // namespace
