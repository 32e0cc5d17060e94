/*
 * Drives the converter's main window in Portuguese and again in English and searches what it shows
 * for text belonging to the other language. The fixture fills the program folder with the
 * delivered files, picks the language and only then builds the window, so each test starts from a
 * window created in its own language. The tests take the expected strings and the foreign-text
 * check from the same parameter, and pass window, menus, dialogs, log lines and help page through
 * it. The text language and the message presenter are set outside the fixture object, so teardown
 * has to put them back for the tests that follow.
 */
#include "cravit/tests/ConverterTestSupport.h"
#include "cravit/ui/TFmMain.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "support/UserLanguage.h"
#include "tests/GuiTestApp.h"
#include "tests/HelpPageControls.h"
#include "tests/LanguageCheck.h"
#include "support/ui/HelpWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QTextBrowser>
#include <QLabel>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

// The converter speaks the user's language throughout: its window, menus and log, a
// question box with Qt's own buttons and its file dialogs.

namespace {

using language_check::Language;

// Registered while the constant is initialised, before the tests run. Googletest takes ownership
// of the environment and deletes it, so nothing here may.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("cravit_tests"));

// The parameter gives three things: text, the number handed to SetTextLanguage (0 is Portuguese);
// name, which ends test and screenshot names; and foreign, which tells whether a line belongs to
// the other language.
class CravitLanguageTest : public AppFixture, public ::testing::WithParamInterface<Language>
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        language_check::names() = {};
        for (const char *name : {"CRAVIT.INI", "DEFAULT.PFC", "KORVELDB0416.hsf", "APPHELP.HTD"})
            ASSERT_TRUE(QFile::copy(deliveredFile(name), programFile(QString::fromLatin1(name)))) << name;
        // The converter's help page in both languages, as the suite delivers them.
        for (const char *language : {"0416", "0409"}) {
            const QString folder = QStringLiteral("help/%1/").arg(QLatin1String(language));
            // QFile::copy creates no folders and fails when the target exists, so the language's
            // folder must be there first.
            ASSERT_TRUE(QDir().mkpath(programFile(folder)));
            for (const char *page : {"index.htm", "42000.htm"}) {
                // One relative name serves as source and target, which keeps the
                // help/0416/42000.htm layout that the F1 test looks for at the end of the page's
                // path.
                const QString name = folder + QLatin1String(page);
                ASSERT_TRUE(QFile::copy(deliveredFile(name.toLatin1().constData()), programFile(name))) << name.toStdString();
            }
        }
        SetTextLanguageFallback(true);
        SetTextLanguage(GetParam().text);
        previous = SetMessagePresenter(&presenter);
        window = std::make_unique<TFmMain>(QStringList{});
        window->show();
        ASSERT_EQ(window->FormCreate(), 0);
    }
    void TearDown() override
    {
        // The window goes while the fixture's presenter is still installed. The previous presenter
        // must then come back, since the installed one is a member that dies with the fixture.
        window.reset();
        SetMessagePresenter(previous);
        SetTextLanguage(0);
        AppFixture::TearDown();
    }
    static std::string report(const QStringList &found) { return found.join(QLatin1Char('\n')).toStdString(); }
    // The texts of the file dialog the action opens; the dialog is then cancelled.
    QStringList fileDialogTexts(QAction *action, const QString &shotName)
    {
        // The handler is armed before the trigger because a modal dialog can hold trigger() until
        // it closes, and reject() is what closes it. An empty result also means "nothing foreign",
        // so the check on seen is what tells a clean dialog from one that never opened. That check
        // is an EXPECT because googletest's ASSERT macros cannot be used in a function returning a
        // value.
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
    // The maker's name, in the status bar whole.
    const QString maker = lang.text == 0 ? QStringLiteral("Korvel Automação Industrial")
                                         : QStringLiteral("Korvel Industrial Automation");
    EXPECT_EQ(window->Me->toPlainText().section(QLatin1Char('\n'), 0, 0), maker);
    QLabel *panel = window->Panels[1];
    EXPECT_EQ(panel->text(), maker);
    EXPECT_TRUE(panel->isVisible());
    // A label too narrow for its text still returns the whole of it from text(), so the room
    // inside the label is measured against the text's width in its font.
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(maker)) << panel->width();
    shot(window.get(), QStringLiteral("cravit_language_main_%1").arg(QLatin1String(lang.name)));

    // A failed run logs its steps and its failure in the same language.
    ArdunProject p = sampleProject();
    // This value makes the run end with the unsupported controller message expected below; it has
    // to be set before the project is written.
    p.setWord(Legacy::Hdr::Family, 1);
    QTemporaryDir folder;
    ASSERT_TRUE(p.writeTo(folder.path(), QStringLiteral("Antigo")));
    chooseFile(folder.filePath(QStringLiteral("Antigo.PJT")));
    window->AcOpen->trigger();
    chooseFile(folder.filePath(QStringLiteral("Novo.PJW")));
    window->AcSelOFile->trigger();
    // Triggering a disabled action does nothing, so without this check a missing input or output
    // choice would only show up later as a wrong last log line.
    ASSERT_TRUE(window->AcConvert->isEnabled());
    window->AcConvert->trigger();
    const QStringList log = window->Me->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(log.last(), lang.text == 0
                              ? QStringLiteral(">>> Falha: Controlador não suportado para conversão de projeto")
                              : QStringLiteral(">>> Failure: The controller is not supported by the project conversion"));
    for (const QString &line : log)
        EXPECT_FALSE(lang.foreign(line)) << "log: " << line.toStdString();
    shot(window.get(), QStringLiteral("cravit_language_failure_%1").arg(QLatin1String(lang.name)));
}

TEST_P(CravitLanguageTest, QuestionBoxAndFileDialogsSpeakOneLanguage)
{
    const Language lang = GetParam();
    // Installed before the box and dialogs are built, since their standard buttons take their
    // words from Qt's own translations, not from LoadText.
    ASSERT_TRUE(InstallQtTranslations(lang.text)) << "Qt's translations are missing (tools/setup.sh installs them)";
    // "The ARDUN5/6/7 input project was not found" in a Yes/No box.
    QMessageBox box(QMessageBox::Question, QStringLiteral("CRAVIT"), LoadText(32022), QMessageBox::Yes | QMessageBox::No);
    // Shown with show(), not exec(), so the test goes on while the box is open.
    box.show();
    // The mnemonic mark is dropped before comparing: "&Yes" becomes "Yes".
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

// F1 opens the converter's page in the language the window speaks, and the log names the
// release month in that language.
TEST_P(CravitLanguageTest, HelpAndReleaseFollowTheSessionsLanguage)
{
    const Language lang = GetParam();
    EXPECT_EQ(window->Me->toPlainText().section(QLatin1Char('\n'), 2, 2).toStdString(),
              lang.text == 0 ? "Versão: 1.22,  Liberação: Ago/2004" : "Version: 1.22,  Release: Aug/2004");
    // The key press reaches the F1 shortcut only when the window is active.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);
    HelpWindow *help = HelpWindow::instance();
    const QString page = lang.text == 0 ? QStringLiteral("0416/42000.htm") : QStringLiteral("0409/42000.htm");
    // The path includes the language folder, so a page left in the shared help window by the other
    // language's run does not end the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return help->isVisible() && help->browser()->source().path().endsWith(page); },
                                10000))
        << help->browser()->source().toString().toStdString();
    EXPECT_FALSE(lang.foreign(help->browser()->documentTitle())) << help->browser()->documentTitle().toStdString();
    EXPECT_FALSE(lang.foreign(help->browser()->toPlainText().section(QLatin1Char('\n'), 0, 3)))
        << help->browser()->toPlainText().left(400).toStdString();
    shot(help, QStringLiteral("cravit_help_%1").arg(QLatin1String(lang.name)));
    help->close();
}

// The converter's page names only what its window shows, in the window's language.
TEST_P(CravitLanguageTest, TheHelpPageNamesOnlyWhatTheWindowShows)
{
    helpcheck::CheckedPages pages{42000};
    pages.oneLanguagePerRun();
    EXPECT_EQ(pages.missing(42000, {window.get()}), "") << "named by the page and not shown by the window";
}

// Runs each of the four tests once per language, eight in all. Googletest accepts only letters,
// digits and underscores in the generated suffix, and it must differ between parameters.
INSTANTIATE_TEST_SUITE_P(Languages, CravitLanguageTest,
                         ::testing::Values(language_check::kPortuguese, language_check::kEnglish),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });
