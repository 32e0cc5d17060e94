#include "korvel/KorvelWindows.h"
#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "support/Texts.h"
#include "tests/LanguageCheck.h"
#include "tests/MenuMnemonics.h"

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

// The underlined letters of a menu pick one entry each: with every tool installed, in both
// languages, no menu of the main window (the menu bar, each menu and submenu) nor of the
// ladder editor underlines one letter twice.

namespace {

using language_check::Language;

class MenuMnemonics : public MainWindowBase, public ::testing::WithParamInterface<Language>
{
protected:
    void SetUp() override
    {
        SetUpMainWindow("print_tests", Delivered::BuildFolder, [] { InstallKorvelWindows(); });
        env->LanguageId = GetParam().id;
        env->TextLanguage = GetParam().text;
        SetTextLanguage(GetParam().text);
    }
    void TearDown() override
    {
        MainWindowBase::TearDown();
        SetTextLanguage(0);
    }
    // A new project on a controller (which the editor needs), its ladder editor open.
    void openEditor(const QString &project)
    {
        ASSERT_NO_FATAL_FAILURE(newProject(project));
        ASSERT_NE(env->PlcDb, nullptr);
        window->Program()->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
        window->UpdateActionStates();
        presenter.otherwise = MbAnswer::No;
        action("AcLadder")->trigger();
        flush();
        editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
        ASSERT_NE(editor, nullptr);
    }
    TFmEditor *editor = nullptr;
};

TEST_P(MenuMnemonics, EachMenuUnderlinesEachLetterOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    // Every menu of the bar, the operating-mode submenu and the recent projects' entries.
    EXPECT_GE(menu_mnemonics::menuCount(window.get()), 9);
    const QStringList main = menu_mnemonics::clashes(window.get());
    EXPECT_TRUE(main.isEmpty()) << main.join(QLatin1Char('\n')).toStdString();

    ASSERT_NO_FATAL_FAILURE(openEditor(QStringLiteral("letras")));
    EXPECT_GE(menu_mnemonics::menuCount(editor), 1);
    const QStringList inEditor = menu_mnemonics::clashes(editor);
    EXPECT_TRUE(inEditor.isEmpty()) << inEditor.join(QLatin1Char('\n')).toStdString();
    editor->close();
    flush();
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuMnemonics,
                         ::testing::Values(language_check::kPortuguese, language_check::kEnglish),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });

// A menu entry that opens a setup window is named as that window: its text, without the
// underline mark and the "...", is the window's title (letter case aside), in both languages.
class MenuTexts : public MenuMnemonics
{
};

TEST_P(MenuTexts, EachSetupEntryNamesTheWindowItOpens)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("nomes")));
    const auto entryName = [](QString text) {
        text.remove(QLatin1Char('&'));
        text.remove(QStringLiteral("..."));
        return text.trimmed();
    };
    for (const char *name : {"AcPjProp", "AcPrintCfg", "AcPageSetup"}) {
        SCOPED_TRACE(name);
        QAction *entry = action(name);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        // The window the entry opens, closed as soon as it stands.
        QString title;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                dialog && !dialog->property("opening").toBool()) {
                watch.stop();
                title = dialog->windowTitle();
                dialog->reject();
            }
        });
        watch.start();
        entry->trigger();
        flush();
        ASSERT_FALSE(title.isEmpty()) << "no window opened";
        EXPECT_EQ(entryName(entry->text()).toLower().toStdString(), title.toLower().toStdString())
            << entry->text().toStdString() << " opens " << title.toStdString();
    }
}

// The locked project menu's tip (why it is grey, and what a click on it does) stands whole
// in the footer, in both languages and in each of the window's screen modes.
TEST_P(MenuTexts, TheLockedProjectMenusTipStandsWholeInTheFooter)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(openEditor(QStringLiteral("dica")));
    window->UpdateActionStates();
    QAction *project = window->menu(QStringLiteral("MNProj"))->menuAction();
    ASSERT_FALSE(project->isEnabled());
    const QString tip = project->statusTip();
    ASSERT_FALSE(tip.isEmpty());
    auto *footer = window->findChild<TStatusBar *>(QStringLiteral("SbFooter"));
    ASSERT_NE(footer, nullptr);
    for (int mode : {1, 2, 4}) {
        SCOPED_TRACE(mode);
        window->SetScreenMode(mode);
        flush();
        // What hovering the entry does: its tip goes up to the main window's footer.
        project->showStatusText(window->menuBar());
        flush();
        ASSERT_EQ(footer->currentMessage().toStdString(), tip.toStdString());
        EXPECT_LE(footer->fontMetrics().horizontalAdvance(tip), footerMessageRoom(footer)) << tip.toStdString();
        footer->clearMessage();
        flush();
    }
    editor->close();
    flush();
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuTexts,
                         ::testing::Values(language_check::kPortuguese, language_check::kEnglish),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });

} // namespace
