// The help pages of the windows that read the controller as they open, against those
// windows opened from the main window on a controller double that answers, in each
// language: the page that F1 opens names only what the window shows.

#include "CommSetupFixture.h"

#include "comm/ui/TfmLoadFirmware.h"
#include "comm/ui/TfrLoadFirmware.h"
#include "devsetup/ui/TFmCtrlComCfg.h"
#include "devsetup/ui/TFmLdFirm.h"
#include "devsetup/ui/TFmLoaderFunc.h"
#include "support/Texts.h"
#include "tests/HelpPageControls.h"


#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the page of the window of type W, opened by `open`, names and neither that window
// nor the other forms `others` makes (the window on a controller that does not answer,
// say) shows.
template <class W>
std::string missingFrom(helpcheck::CheckedPages &pages, int page, const std::function<void()> &open,
                        const std::function<std::vector<std::unique_ptr<QWidget>>()> &others, bool &opened)
{
    std::string out;
    whenModal<W>([&](W *w) {
        opened = true;
        EXPECT_EQ(w->property("helpContext").toInt(), page);
        QList<QWidget *> shown {w};
        const auto forms = others ? others() : std::vector<std::unique_ptr<QWidget>>();
        // Shown and read at once: a form may close itself from its event loop (the later
        // generations' firmware window without a file chosen).
        for (const auto &f : forms) {
            EXPECT_EQ(f->property("helpContext").toInt(), page);
            f->show();
            shown << f.get();
        }
        out = pages.missing(page, shown);
        w->reject();
    });
    open();
    return out;
}

} // namespace

TEST_F(CommSetupTest, HelpPagesOfControllerWindowsNameOnlyWhatTheyShow)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    const auto triggered = [this](const char *name) { return [this, name] { triggerWhenEnabled(name); }; };
    helpcheck::CheckedPages pages{16110, 16010, 41540};
    for (int language : {0, 1}) {
        SetTextLanguage(language);
        const struct {
            int page;
            const char *action;
            std::function<std::string(helpcheck::CheckedPages &, bool &)> open;
        } cases[] = {
            {16110, "AcComCtr",
             [&](helpcheck::CheckedPages &pages, bool &opened) {
                 // The same window on a controller that does not answer shows only its first tab.
                 const auto unanswered = [] {
                     std::vector<std::unique_ptr<QWidget>> forms;
                     forms.push_back(std::make_unique<TFmCtrlComCfg>(nullptr, 1, nullptr));
                     return forms;
                 };
                 return missingFrom<TFmCtrlComCfg>(pages, 16110, triggered("AcComCtr"), unanswered, opened);
             }},
            {TFmLdFirm::HelpContext, "AcFirmware",
             [&](helpcheck::CheckedPages &pages, bool &opened) {
                 // The later generations' firmware window shares the page.
                 const auto later = [] {
                     TfmLoadFirmware::ChooseFile = [](QWidget *, const QString &, const QString &) { return QString(); };
                     std::vector<std::unique_ptr<QWidget>> forms;
                     forms.push_back(std::make_unique<TfmLoadFirmware>(nullptr, false, false, TfrLoadFirmware::LoadTypeFirmware, 1,
                                                                       nullptr));
                     TfmLoadFirmware::ChooseFile = nullptr;
                     return forms;
                 };
                 return missingFrom<TFmLdFirm>(pages, TFmLdFirm::HelpContext, triggered("AcFirmware"), later, opened);
             }},
            {41540, "AcLoaderCmd",
             [&](helpcheck::CheckedPages &pages, bool &opened) {
                 return missingFrom<TFmLoaderFunc>(pages, 41540, [this] { window->AcLoaderCmdExecute(); }, {}, opened);
             }},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(helpcheck::CheckedPages::folder()) + "/" + std::to_string(c.page) + ".htm");
            bool opened = false;
            EXPECT_EQ(c.open(pages, opened), "") << "named by the page and not shown by the window";
            EXPECT_TRUE(opened) << c.action;
        }
    }
    SetTextLanguage(0);
}
