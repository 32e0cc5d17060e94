/*
 * Drives the converter's main window with scripted file choices and message answers, to check
 * which question is asked about an output file that already exists. The fixture copies in the
 * delivered files and installs a presenter that keeps the texts shown and answers from a list. The
 * test names one of two existing files in an environment variable, builds the window, then picks
 * each file in turn and compares the question.
 */
#include "cravit/tests/ConverterTestSupport.h"
#include "cravit/ui/TFmMain.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// The name question of a conversion whose output exists says so when that project is
// the one open in the program that started the run.

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("cravit_tests"));

class CravitOpenProject : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        for (const char *name : {"CRAVIT.INI", "DEFAULT.PFC", "KORVELDB0416.hsf"})
            ASSERT_TRUE(QFile::copy(deliveredFile(name), programFile(QString::fromLatin1(name)))) << name;
        SetTextLanguage(0);
        previous = SetMessagePresenter(&presenter);
        ASSERT_TRUE(output.isValid());
    }
    void TearDown() override
    {
        // The variable belongs to the whole process, so left set it would reach later tests.
        qunsetenv(TFmMain::OpenProjectVariable);
        // Destroyed while the queue presenter is still installed, so a message raised on closing
        // cannot reach the previous one.
        window.reset();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    QTemporaryDir output;
    std::unique_ptr<TFmMain> window;
};

} // namespace

TEST_F(CravitOpenProject, ReplacingTheProjectOpenInTheCallerSaysSo)
{
    const QString open = output.filePath(QStringLiteral("Aberto.PJW"));
    const QString other = output.filePath(QStringLiteral("Outro.PJW"));
    // Opening for writing creates each file empty; both exist, so only the path can change the
    // question.
    for (const QString &path : {open, other})
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    qputenv(TFmMain::OpenProjectVariable, open.toUtf8());
    window = std::make_unique<TFmMain>(QStringList{});
    window->show();
    ASSERT_EQ(window->FormCreate(), 0);

    struct Case {
        QString chosen;
        const char *said;
    };
    for (const Case &c : {Case{open, "é o projeto aberto no KORVEL"}, Case{other, "já existe"}}) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Cleared for each case, so the size of 1 below counts this choice's question alone.
        presenter.texts.clear();
        presenter.answers = {MbAnswer::No};
        chooseFile(c.chosen);
        window->AcSelOFile->trigger();
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts.first().contains(QString::fromUtf8(c.said))) << presenter.texts.first().toStdString();
        if (c.chosen == open) {
            EXPECT_TRUE(presenter.texts.first().contains(QDir::toNativeSeparators(open))) << presenter.texts.first().toStdString();
        }
    }
}
