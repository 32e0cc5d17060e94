// The shared windows show every text in the program's language: the product
// information, the password prompts (the new-password form too) and the help window.

#include "support/Texts.h"
#include "support/ui/HelpWindow.h"
#include "support/ui/PasswordDialogs.h"
#include "support/ui/TAboutPanel.h"
#include "tests/GTestQt.h"
#include "tests/LanguageCheck.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

class WindowLanguage : public ::testing::TestWithParam<language_check::Language>
{
protected:
    void SetUp() override { SetTextLanguage(GetParam().text); }
    void TearDown() override { SetTextLanguage(0); }
};

} // namespace

TEST_P(WindowLanguage, SharedWindowsShowTheProgramsLanguage)
{
    const language_check::Language &lang = GetParam();
    using Make = std::function<std::unique_ptr<QWidget>()>;
    const struct {
        const char *name;
        Make make;
    } windows[] = {
        {"about", [] { return std::make_unique<TAboutPanel>(); }},
        {"access_password", [] { return std::unique_ptr<QWidget>(TfmAcsPassword::CreatePrompt(nullptr, QString())); }},
        {"password",
         [] {
             // The form that asks for a new password shows both of its areas.
             auto w = std::make_unique<TFmSenha>(nullptr, QStringList{QStringLiteral("A")}, 1,
                                                 PasswordStages::AskNewPassword);
             w->findChild<QFrame *>(QStringLiteral("BvNewSenha"))->show();
             return w;
         }},
    };
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    for (const auto &w : windows) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<QWidget> window = w.make();
        const QStringList foreign = language_check::foreignTexts(window.get(), lang);
        EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
        if (lang.text == 1) {
            window->show();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/shared_%1_english.png").arg(QLatin1String(w.name))));
        }
    }

    // The help window is titled by its page; a page without a title leaves it saying what it is.
    QTemporaryDir pages;
    QFile page(pages.filePath(QStringLiteral("untitled.htm")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p>-</p></body></html>");
    page.close();
    HelpWindow *help = HelpWindow::instance();
    help->browser()->setSource(QUrl::fromLocalFile(page.fileName()));
    EXPECT_EQ(help->windowTitle(), LoadText(60834));
    const QStringList foreign = language_check::foreignTexts(help, lang);
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
    help->close();
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguage,
                         ::testing::Values(language_check::kEnglish, language_check::kPortuguese),
                         [](const ::testing::TestParamInfo<language_check::Language> &info) {
                             return std::string(info.param.name);
                         });
