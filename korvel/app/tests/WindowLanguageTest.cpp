// The windows of Korvel's shell show every text in the program's language: the
// preferences, the project data, the NVRAM editor and reset, the MAC file load and the
// product information, each opened from the main window as the menus open it.

#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/TFmEdNVR.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmLdFileMAC.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/app/ui/TFmPref.h"
#include "korvel/app/ui/TfmNvRAM.h"
#include "korvel/project/AppConfigStruct.h"
#include "support/Texts.h"
#include "support/ui/TAboutPanel.h"
#include "tests/GuiTestApp.h"
#include "tests/LanguageCheck.h"

#include <QAction>
#include <QTabWidget>

#include <functional>
#include <memory>

#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The initialiser runs before main, so the channel name is set before a test can build a main
// window. The process id keeps two runs at the same time on different names: process 4321 gets
// "korvel-language-test-4321".
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-language-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// GoogleTest takes ownership of the environment and deletes it, so nothing here does.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("app_tests"));

class WindowLanguage : public AppFixture, public ::testing::WithParamInterface<language_check::Language>
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        copyDeliveredData();
        // A fatal assertion inside a helper returns only from that helper, so the failure has to
        // be checked here to stop the set-up.
        if (HasFatalFailure())
            return;
        previous = SetMessagePresenter(&presenter);
        const language_check::Language &lang = GetParam();
        env->LanguageId = uint16_t(lang.id);
        env->TextLanguage = lang.text;
        // The language is set before the test body builds its windows. Text 0 is Portuguese and 1
        // is English.
        SetTextLanguage(lang.text);
        // The language list names each language in itself.
        language_check::names() << QStringLiteral("Português") << QStringLiteral("English");
    }
    void TearDown() override
    {
        SetMessagePresenter(previous);
        // The text language outlives the fixture, so it goes back to Portuguese and an English run
        // does not carry over into the next test.
        SetTextLanguage(0);
        AppFixture::TearDown();
    }
    // The expectation is not fatal, so one window with foreign texts does not keep the following
    // ones from being checked; the failure lists the texts found.
    void check(QWidget *w, const char *name)
    {
        SCOPED_TRACE(name);
        const language_check::Language &lang = GetParam();
        const QStringList foreign = language_check::foreignTexts(w, lang);
        EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
        if (lang.text == 1) {
            const QString shotName = QStringLiteral("app_%1_english").arg(QLatin1String(name));
            // shotPages puts the shown page back, so the whole-window picture taken afterwards has
            // the page the window opened on. Page 0 of "preferences" becomes
            // app_preferences_english_page0.png.
            for (QTabWidget *tabs : w->findChildren<QTabWidget *>())
                shotPages(w, tabs, shotName);
            shot(w, shotName);
        }
    }

    // Its queue stays empty in these tests, so every message that reaches it is answered No
    // without a box waiting for a user.
    QueuePresenter presenter{MbAnswer::No};
    MessagePresenter *previous = nullptr;
};

} // namespace

TEST_P(WindowLanguage, ShellWindowsShowTheProgramsLanguage)
{
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    // The windows below take the program's pointer, so none is built until it exists.
    ASSERT_TRUE(WaitFor([&] { return window.Program() != nullptr; }, 10000));

    AppConfigStruct descriptor;
    QString templateText;
    using Make = std::function<std::unique_ptr<QWidget>()>;
    // Each entry holds a function rather than a window, so a window is built on its turn and
    // destroyed before the next one.
    const struct {
        const char *name;
        Make make;
    } windows[] = {
        {"preferences",
         [&] { return std::make_unique<TFmPref>(&window, window.Env(), window.App(), window.Program(), window.Help()); }},
        {"project_data",
         [&] { return std::make_unique<TFmNewPData>(&window, &descriptor, &templateText, true, window.Help()); }},
        {"nvram_editor",
         [&] { return std::make_unique<TFmEdNVR>(&window, TFmEdNVR::Nvram, window.Program(), TFmEdNVR::Link{}); }},
        {"flash_editor",
         [&] { return std::make_unique<TFmEdNVR>(&window, TFmEdNVR::Flash, window.Program(), TFmEdNVR::Link{}); }},
        {"nvram_reset", [&] { return std::make_unique<TfmNvRAM>(&window, TfmNvRAM::Link{}); }},
        {"mac_file", [&] { return std::make_unique<TFmLdFileMAC>(&window, QString(), nullptr); }},
    };
    for (const auto &w : windows) {
        std::unique_ptr<QWidget> shown = w.make();
        shown->show();
        check(shown.get(), w.name);
    }

    // The product information, as Ajuda > Sobre shows it.
    bool seen = false;
    // Armed before the action is triggered, because the timer has to fire while the dialog is
    // open; reject then closes it.
    whenModal<TAboutPanel>([&](TAboutPanel *about) {
        seen = true;
        check(about, "about");
        about->reject();
    });
    window.action(QStringLiteral("AcInfo"))->trigger();
    // Without this, a dialog that never opened would pass unchecked.
    EXPECT_TRUE(seen);
}

// The NVRAM and Flash editors close with the suite's word for it ("Fecha"), as every other
// window does, not with the toolkit's own ("Fechar").
TEST_P(WindowLanguage, TheValueEditorsCloseWithTheSuitesWord)
{
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    ASSERT_TRUE(WaitFor([&] { return window.Program() != nullptr; }, 10000));
    for (const auto mode : {TFmEdNVR::Nvram, TFmEdNVR::Flash}) {
        TFmEdNVR editor(&window, mode, window.Program(), TFmEdNVR::Link{});
        auto *box = editor.findChild<QDialogButtonBox *>();
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->button(QDialogButtonBox::Close), nullptr);
        // The mnemonic mark is dropped from a copy of the text, so "&Close" compares as "Close"
        // and the button keeps its own.
        EXPECT_EQ(box->button(QDialogButtonBox::Close)->text().remove(QLatin1Char('&')).toStdString(),
                  GetParam().text == 0 ? "Fecha" : "Close");
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguage,
                         ::testing::Values(language_check::kEnglish, language_check::kPortuguese),
                         [](const ::testing::TestParamInfo<language_check::Language> &info) {
                             // The language's name becomes the test's suffix, so it must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });
