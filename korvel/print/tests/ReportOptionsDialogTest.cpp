/*
 * Checks the report options dialog against a caller-owned option set. The first dialog is rejected
 * and must leave the options unchanged; the second edits the same set, is accepted and must write
 * it back. The constructor's last argument decides whether the terminal page is present.
 */
#include "korvel/print/ui/TFmRepCfg.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <QCheckBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Runs during static initialisation, so the environment is registered before any test starts;
// GoogleTest owns and deletes it.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("print_tests"));

TEST(ReportOptionsDialog, BoxesShowTheOptionsAndOnlyOkWritesThemBack)
{
    SetTextLanguage(0x0416);
    TReportOptions options{};
    options[ReportOption::TitlePage] = true;
    options[ReportOption::NoLineNumbers] = true;
    {
        // The inner scope destroys this dialog before the second one opens on the same options.
        TFmRepCfg dialog(nullptr, options, false);
        EXPECT_EQ(dialog.Pages->count(), 3); // no terminal of type 1 or 2
        EXPECT_EQ(dialog.Pages->indexOf(dialog.TsTerminal), -1);
        EXPECT_EQ(dialog.Pages->currentIndex(), 0);
        EXPECT_TRUE(dialog.Boxes[ReportOption::TitlePage]->isChecked());
        EXPECT_FALSE(dialog.Boxes[ReportOption::Ladder]->isChecked());
        // The special blocks have no content: not offered; the value base is.
        EXPECT_TRUE(dialog.Boxes[ReportOption::SpecialBlocks]->isHidden());
        EXPECT_FALSE(dialog.Boxes[ReportOption::NvramBase]->isHidden());
        EXPECT_TRUE(dialog.Boxes[ReportOption::NvramBase]->isEnabled());
        dialog.Boxes[ReportOption::Ladder]->setChecked(true);
        dialog.reject();
    }
    EXPECT_FALSE(options[ReportOption::Ladder]);

    TFmRepCfg dialog(nullptr, options, true);
    EXPECT_EQ(dialog.Pages->count(), 4);
    EXPECT_EQ(dialog.Pages->tabText(3), QStringLiteral("IHM Integrada"));
    dialog.Boxes[ReportOption::Ladder]->setChecked(true);
    dialog.Boxes[ReportOption::TitlePage]->setChecked(false);
    dialog.Boxes[ReportOption::TerminalScreens]->setChecked(true);
    dialog.accept();
    EXPECT_TRUE(options[ReportOption::Ladder]);
    EXPECT_FALSE(options[ReportOption::TitlePage]);
    EXPECT_TRUE(options[ReportOption::TerminalScreens]);
    // Left untouched in the dialog, so its initial true must survive the write-back.
    EXPECT_TRUE(options[ReportOption::NoLineNumbers]);
}

} // namespace
