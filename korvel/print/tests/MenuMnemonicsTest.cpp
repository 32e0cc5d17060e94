#include "korvel/KorvelWindows.h"
#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "support/Texts.h"
#include "tests/LanguageCheck.h"
#include "tests/MenuMnemonics.h"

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
};

TEST_P(MenuMnemonics, EachMenuUnderlinesEachLetterOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    // Every menu of the bar, the operating-mode submenu and the recent projects' entries.
    EXPECT_GE(menu_mnemonics::menuCount(window.get()), 9);
    const QStringList main = menu_mnemonics::clashes(window.get());
    EXPECT_TRUE(main.isEmpty()) << main.join(QLatin1Char('\n')).toStdString();

    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("letras")));
    // A controller, which the editor needs.
    ASSERT_NE(env->PlcDb, nullptr);
    window->Program()->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
    window->UpdateActionStates();
    presenter.otherwise = MbAnswer::No;
    action("AcLadder")->trigger();
    flush();
    auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    EXPECT_GE(menu_mnemonics::menuCount(editor), 1);
    const QStringList inEditor = menu_mnemonics::clashes(editor);
    EXPECT_TRUE(inEditor.isEmpty()) << inEditor.join(QLatin1Char('\n')).toStdString();
    editor->close();
    flush();
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuMnemonics,
                         ::testing::Values(language_check::kPortuguese, language_check::kEnglish),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });

} // namespace
