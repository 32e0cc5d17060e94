#include "OmbrelWindowSupport.h"

#include "support/UserLanguage.h"
#include "tests/LanguageCheck.h"

#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

// The panel editor speaks the user's language throughout: its main window and menus,
// the tree of a new project, a question box with Qt's own buttons and Qt's file dialog.

namespace {

using language_check::Language;

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmOmbrelMain::SetChannelName(QStringLiteral("ombrel-lang-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

const auto *const g_gui = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("ombrel_tests"));

class OmbrelLanguageTest : public OmbrelWindowFixture, public ::testing::WithParamInterface<Language>
{
protected:
    OmbrelLanguageTest() { languageId = GetParam().text == 0 ? 1046 : 1033; }
    void TearDown() override
    {
        OmbrelWindowFixture::TearDown();
        ombrel::SelectLanguageFor(*ombrel::GetGlobEnv(), QString(), 1046);
        InstallQtTranslations(0);
    }
    QString report(const QStringList &found) const { return found.join(QLatin1Char('\n')); }
};

} // namespace

TEST_P(OmbrelLanguageTest, MainWindowMenusAndProjectTreeSpeakOneLanguage)
{
    const Language lang = GetParam();
    open();
    ASSERT_EQ(TextLanguage(), lang.text);
    QStringList found = language_check::foreignTexts(window.get(), lang);
    EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
    shot(window.get(), QStringLiteral("ombrel_language_main_%1").arg(QLatin1String(lang.name)));

    // A new project fills the tree with the names of its folders.
    const QString file = path(QStringLiteral("Painel.OPJ"));
    chooseFile(file);
    trigger("AcNew");
    ASSERT_TRUE(QFileInfo::exists(file));
    for (const QString &caption : treeCaptions())
        EXPECT_FALSE(lang.foreign(caption)) << "tree: " << caption.toStdString();
    found = language_check::foreignTexts(window.get(), lang);
    EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
    for (QAction *menu : window->menuBar()->actions()) {
        QMenu *m = menu->menu();
        ASSERT_NE(m, nullptr);
        found = language_check::foreignMenuTexts(m, lang);
        EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
    }
    shot(window.get(), QStringLiteral("ombrel_language_project_%1").arg(QLatin1String(lang.name)));
}

TEST_P(OmbrelLanguageTest, QuestionBoxAndFileDialogSpeakOneLanguage)
{
    const Language lang = GetParam();
    open();
    ASSERT_TRUE(InstallQtTranslations(lang.text)) << "Qt's translations are missing (tools/setup.sh installs them)";

    // "The project already exists and will be replaced. Continue?"
    QMessageBox box(QMessageBox::Question, QStringLiteral("OMBREL"), LoadText(40304), QMessageBox::Yes | QMessageBox::No);
    box.show();
    settle();
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')),
              lang.text == 0 ? QStringLiteral("Sim") : QStringLiteral("Yes"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')),
              lang.text == 0 ? QStringLiteral("Não") : QStringLiteral("No"));
    QStringList found = language_check::foreignTexts(&box, lang);
    EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
    shot(&box, QStringLiteral("ombrel_language_yes_no_%1").arg(QLatin1String(lang.name)));

    // The window's own open dialog: its title, filters and Qt's labels and buttons.
    bool seen = false;
    whenModal<QFileDialog>([&](QFileDialog *d) {
        seen = true;
        found = language_check::foreignTexts(d, lang);
        shot(d, QStringLiteral("ombrel_language_file_dialog_%1").arg(QLatin1String(lang.name)));
        d->reject();
    });
    trigger("AcOpen");
    ASSERT_TRUE(WaitFor([&] { return seen; }));
    EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, OmbrelLanguageTest,
                         ::testing::Values(language_check::kPortuguese, language_check::kEnglish),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });
