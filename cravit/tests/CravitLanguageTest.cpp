#include "cravit/tests/ConverterTestSupport.h"
#include "cravit/ui/TFmMain.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "support/UserLanguage.h"
#include "tests/GuiTestApp.h"
#include "tests/LanguageCheck.h"

#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

// The converter speaks the user's language throughout: its window, menus and log, a
// question box with Qt's own buttons and its file dialogs.

namespace {

using language_check::Language;

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("cravit_tests"));

class CravitLanguageTest : public AppFixture, public ::testing::WithParamInterface<Language>
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        language_check::names() = {QString::fromUtf8(TFmMain::MakerName)};
        for (const char *name : {"CRAVIT.INI", "DEFAULT.PFC", "KORVELDB0416.hsf"})
            ASSERT_TRUE(QFile::copy(deliveredFile(name), programFile(QString::fromLatin1(name)))) << name;
        SetTextLanguageFallback(true);
        SetTextLanguage(GetParam().text);
        previous = SetMessagePresenter(&presenter);
        window = std::make_unique<TFmMain>(QStringList{});
        window->show();
        ASSERT_EQ(window->FormCreate(), 0);
    }
    void TearDown() override
    {
        window.reset();
        SetMessagePresenter(previous);
        SetTextLanguage(0);
        AppFixture::TearDown();
    }
    static std::string report(const QStringList &found) { return found.join(QLatin1Char('\n')).toStdString(); }
    // The texts of the file dialog the action opens; the dialog is then cancelled.
    QStringList fileDialogTexts(QAction *action, const QString &shotName)
    {
        QStringList found;
        bool seen = false;
        whenModal<QFileDialog>([&](QFileDialog *d) {
            seen = true;
            found = language_check::foreignTexts(d, GetParam());
            shot(d, shotName);
            d->reject();
        });
        action->trigger();
        EXPECT_TRUE(WaitFor([&] { return seen; }));
        return found;
    }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    std::unique_ptr<TFmMain> window;
};

} // namespace

TEST_P(CravitLanguageTest, WindowMenusAndLogSpeakOneLanguage)
{
    const Language lang = GetParam();
    QStringList found = language_check::foreignTexts(window.get(), lang);
    EXPECT_TRUE(found.isEmpty()) << report(found);
    for (QAction *menu : window->menuBar()->actions()) {
        QMenu *m = menu->menu();
        ASSERT_NE(m, nullptr);
        found = language_check::foreignMenuTexts(m, lang);
        EXPECT_TRUE(found.isEmpty()) << report(found);
    }
    for (const QString &line : window->Me->toPlainText().split(QLatin1Char('\n')))
        EXPECT_FALSE(lang.foreign(line)) << "log: " << line.toStdString();
    shot(window.get(), QStringLiteral("cravit_language_main_%1").arg(QLatin1String(lang.name)));
}

TEST_P(CravitLanguageTest, QuestionBoxAndFileDialogsSpeakOneLanguage)
{
    const Language lang = GetParam();
    ASSERT_TRUE(InstallQtTranslations(lang.text)) << "Qt's translations are missing (tools/setup.sh installs them)";
    // "The ARDUN5/6/7 input project was not found" in a Yes/No box.
    QMessageBox box(QMessageBox::Question, QStringLiteral("CRAVIT"), LoadText(32022), QMessageBox::Yes | QMessageBox::No);
    box.show();
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')),
              lang.text == 0 ? QStringLiteral("Sim") : QStringLiteral("Yes"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')),
              lang.text == 0 ? QStringLiteral("Não") : QStringLiteral("No"));
    QStringList found = language_check::foreignTexts(&box, lang);
    EXPECT_TRUE(found.isEmpty()) << report(found);

    found = fileDialogTexts(window->AcOpen, QStringLiteral("cravit_language_open_%1").arg(QLatin1String(lang.name)));
    EXPECT_TRUE(found.isEmpty()) << report(found);
    found = fileDialogTexts(window->AcSelOFile, QStringLiteral("cravit_language_save_%1").arg(QLatin1String(lang.name)));
    EXPECT_TRUE(found.isEmpty()) << report(found);
}

INSTANTIATE_TEST_SUITE_P(Languages, CravitLanguageTest,
                         ::testing::Values(language_check::kPortuguese, language_check::kEnglish),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });
