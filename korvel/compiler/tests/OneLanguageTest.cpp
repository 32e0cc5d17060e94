#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "support/Texts.h"
#include "support/TextTable.h"
#include "support/UserLanguage.h"
#include "tests/GTestQt.h"
#include "tests/GuiTestApp.h"
#include "tests/LanguageCheck.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every text the user sees follows the chosen language: the string table's texts of the
// communication layer and of the compiler, Qt's own dialogs and buttons, and the main
// window. A text is taken for English when it holds a word that only English uses, for
// Portuguese when it holds a letter or word that only Portuguese uses.

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("compiler_tests"));

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-lang-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

using language_check::foreignTexts;
using language_check::kEnglish;
using language_check::kPortuguese;
using language_check::Language;

// The ids of the communication layer's and the compiler's messages in the table.
QList<int> commAndCompileIds()
{
    QList<int> ids;
    const auto range = [&](int from, int to) {
        QString text;
        for (int id = from; id <= to; ++id)
            if (TextTable::lookup(id, &text) && text.contains(QStringLiteral("||")))
                ids << id;
    };
    range(16000, 16999); // controller access
    range(19000, 20999); // link, ports, sockets
    range(22000, 22999); // firmware load
    range(30600, 31999); // compile and load
    range(40160, 40170); // compile positions
    return ids;
}

class OneLanguageTest : public AppFixture, public ::testing::WithParamInterface<Language>
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        EnsureTestApplication("compiler_tests");
        env->LanguageId = GetParam().text == 0 ? TGlobEnv::LanguagePortuguese : TGlobEnv::LanguageEnglish;
        env->TextLanguage = GetParam().text;
        SetTextLanguage(GetParam().text);
        previous = SetMessagePresenter(&presenter);
    }
    void TearDown() override
    {
        SetMessagePresenter(previous);
        SetTextLanguage(0);
        AppFixture::TearDown();
    }

    QueuePresenter presenter{MbAnswer::No};
    MessagePresenter *previous = nullptr;
};

} // namespace

TEST_P(OneLanguageTest, CommunicationAndCompileMessagesFollowTheLanguage)
{
    const Language lang = GetParam();
    const QList<int> ids = commAndCompileIds();
    // The errors a user meets first are among them.
    for (int id : {19010, 19016, 30802, 40162})
        EXPECT_TRUE(ids.contains(id)) << id << " keeps one language only";
    for (int id : ids)
        EXPECT_FALSE(lang.foreign(LoadText(id))) << lang.name << " session, text " << id << ": " << LoadText(id).toStdString();
    // The message box of such an error shows the text of the language.
    ShowMessageId(19010);
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_FALSE(lang.foreign(presenter.texts.last())) << presenter.texts.last().toStdString();
}

TEST_P(OneLanguageTest, QtDialogsAndButtonsFollowTheLanguage)
{
    const Language lang = GetParam();
    ASSERT_TRUE(InstallQtTranslations(lang.text)) << "Qt's translations are missing (tools/setup.sh installs them)";

    QMessageBox box(QMessageBox::Question, QStringLiteral("Korvel"), LoadText(31603), QMessageBox::Yes | QMessageBox::No);
    box.show();
    const QString yes = box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&'));
    const QString no = box.button(QMessageBox::No)->text().remove(QLatin1Char('&'));
    EXPECT_EQ(yes, lang.text == 0 ? QStringLiteral("Sim") : QStringLiteral("Yes"));
    EXPECT_EQ(no, lang.text == 0 ? QStringLiteral("Não") : QStringLiteral("No"));
    EXPECT_TRUE(foreignTexts(&box, lang).isEmpty()) << foreignTexts(&box, lang).join(QLatin1Char('\n')).toStdString();
    shot(&box, QStringLiteral("one_language_yes_no_%1").arg(QLatin1String(lang.name)));

    // A folder with a subfolder: the type column names it in the language.
    QTemporaryDir shown;
    ASSERT_TRUE(QDir(shown.path()).mkdir(QStringLiteral("obras")));
    QFileDialog dialog(nullptr, LoadText(22054), shown.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(foreignTexts(&dialog, lang).isEmpty()) << foreignTexts(&dialog, lang).join(QLatin1Char('\n')).toStdString();
    auto *files = dialog.findChild<QFileSystemModel *>();
    ASSERT_NE(files, nullptr);
    const auto typeOf = [&](const QString &name) {
        const QModelIndex at = files->index(QDir(shown.path()).filePath(name));
        return files->data(at.siblingAtColumn(2)).toString();
    };
    ASSERT_TRUE(WaitFor([&] { return !typeOf(QStringLiteral("obras")).isEmpty(); }));
    EXPECT_EQ(typeOf(QStringLiteral("obras")), lang.text == 0 ? QStringLiteral("Pasta") : QStringLiteral("Folder"));
    shot(&dialog, QStringLiteral("one_language_file_dialog_%1").arg(QLatin1String(lang.name)));
}

TEST_P(OneLanguageTest, KorvelMainWindowSpeaksOneLanguage)
{
    const Language lang = GetParam();
    copyDeliveredData();
    ASSERT_FALSE(HasFatalFailure());
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.Program() != nullptr; }, 20000));
    QCoreApplication::sendPostedEvents();
    const QStringList foreign = foreignTexts(&window, lang);
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QLatin1Char('\n')).toStdString();
    shot(&window, QStringLiteral("one_language_main_%1").arg(QLatin1String(lang.name)));
}

INSTANTIATE_TEST_SUITE_P(Languages, OneLanguageTest, ::testing::Values(kPortuguese, kEnglish),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });
