// A user opens an Ardun project from Korvel's real main window: Korvel hands the
// converter its arguments (the program start is the window's hook; the converter's
// window runs in this process in AskMode, its save dialog answered), the converter
// hands the converted project back over Korvel's channel and Korvel shows it.
#include "cravit/tests/ConverterTestSupport.h"
#include "cravit/ui/TFmMain.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("cravit_tests"));

class CravitKorvelLink : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        TFmKorvelMain::SetChannelName(QStringLiteral("korvel-cravit-%1").arg(QCoreApplication::applicationPid()));
        for (const char *name :
             {"KORVEL0416.hsf", "KORVELDB0416.hsf", "DOCBASE0416.TXT", "CRAVIT.INI", "DEFAULT.PFC"})
            ASSERT_TRUE(QFile::copy(deliveredFile(name), programFile(QString::fromLatin1(name)))) << name;
        SetTextLanguage(0);
        previous = SetMessagePresenter(&presenter);
        projects = dataFile(QStringLiteral("Projetos")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(projects));
    }
    void TearDown() override
    {
        cravit.reset();
        window.reset();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    // What the window does with a message its channel received, done: its handler is
    // called queued, and posts the message to the window in turn. Each delivery hands over
    // only what was posted before it, so one per step, whatever the machine's load made
    // of the wait that saw the message arrive.
    void handleChannelMessage()
    {
        for (int step = 0; step < 2; ++step)
            QCoreApplication::sendPostedEvents(window.get());
    }

    void startKorvel()
    {
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
        window->show();
        ASSERT_TRUE(WaitFor([this] { return window->Program() != nullptr; }, 60000));
        QCoreApplication::sendPostedEvents();
        // The converter starts as a program of its own would: after Korvel's command
        // has returned.
        window->Hooks().StartProgram = [this](const QString &program, const QStringList &arguments) {
            startedProgram = program;
            startedArguments = arguments;
            QTimer::singleShot(0, window.get(), [this, arguments] {
                cravit = std::make_unique<TFmMain>(arguments);
                // The window stands for one on the user's screen, where the output's name is
                // asked, unless a case says otherwise.
                cravit->WindowCanBeSeen = [this] { return cravitSeen; };
                QObject::connect(cravit.get(), &TFmMain::closed, [this] {
                    shot(cravit.get(), cravitShot);
                    cravitClosed = true;
                });
                cravit->show();
                whenModal<QFileDialog>([this](QFileDialog *d) {
                    d->selectFile(target);
                    static_cast<QDialog *>(d)->accept();
                });
                cravit->FormCreate();
            });
            return true;
        };
    }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    QString projects, target, cravitShot;
    std::unique_ptr<TFmKorvelMain> window;
    std::unique_ptr<TFmMain> cravit;
    QString startedProgram;
    QStringList startedArguments;
    bool cravitClosed = false;
    bool cravitSeen = true;
};

TEST_F(CravitKorvelLink, OpeningAnArdunProjectLandsInItsConvertedProject)
{
    ASSERT_TRUE(sampleProject().writeTo(projects, QStringLiteral("Antigo")));
    const QString pjt = projects + QStringLiteral("Antigo.PJT");
    target = projects + QStringLiteral("Convertido.PJW");
    cravitShot = QStringLiteral("cravit_askmode_success");
    startKorvel();

    chooseFile(pjt);
    window->action(QStringLiteral("AcOpen"))->trigger();
    EXPECT_TRUE(startedProgram.endsWith(QStringLiteral("/cravit")));
    EXPECT_EQ(startedArguments, (QStringList{"-I", pjt, "-W", TFmKorvelMain::ChannelName()}));

    ASSERT_TRUE(WaitFor([this] { return cravitClosed; }, 60000));
    EXPECT_TRUE(cravit->Me->toPlainText().endsWith(QStringLiteral("...Conversão efetuada com sucesso")));
    TAppProgram *program = window->Program();
    ASSERT_TRUE(WaitFor([&] { return program->IsProjectOpen(); }, 60000));
    EXPECT_EQ(program->GetProjectName(), QStringLiteral("Convertido"));
    EXPECT_EQ(program->Descriptor().ctrl.modelCode, 200);
    EXPECT_EQ(program->Descriptor().ctrl.racks[0].modules[1].code, 102240000);
    EXPECT_EQ(program->Mmi().modelId, 1);
    EXPECT_EQ(TMmiApi(&program->Mmi()).EntryLineText(4, 0, 0).trimmed(), QStringLiteral("TEMP"));
    EXPECT_EQ(GetGlobEnv()->LastProject, target);
    for (int pass = 0; pass < 20; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    shot(window.get(), QStringLiteral("korvel_converted_project"));

    // A second answer on the channel, with no conversion started, opens nothing.
    ASSERT_EQ(program->CloseProject(), 0);
    int received = 0;
    QObject::connect(window->Channel(), &platform::MessageChannel::messageReceived, [&] { ++received; });
    ASSERT_TRUE(platform::MessageChannel::send(TFmKorvelMain::ChannelName(), 51326, 0, 0, target.toUtf8()));
    ASSERT_TRUE(WaitFor([&] { return received == 1; }, 60000));
    handleChannelMessage();
    EXPECT_FALSE(program->IsProjectOpen());
}

TEST_F(CravitKorvelLink, AFailedConversionOpensNothing)
{
    ArdunProject p = sampleProject();
    p.setSlot(6, 0x61);
    ASSERT_TRUE(p.writeTo(projects, QStringLiteral("Antigo")));
    target = projects + QStringLiteral("Convertido.PJW");
    cravitShot = QStringLiteral("cravit_askmode_failure_closed");
    startKorvel();
    chooseFile(projects + QStringLiteral("Antigo.PJT"));
    window->action(QStringLiteral("AcOpen"))->trigger();
    // The failed run shows the log and waits for the user, who closes the window.
    ASSERT_TRUE(WaitFor([this] {
        return cravit && cravit->Me->toPlainText().contains(QStringLiteral(">>> Falha"));
    }, 60000));
    shot(cravit.get(), QStringLiteral("cravit_askmode_failure"));
    EXPECT_TRUE(cravit->Me->toPlainText().contains(QStringLiteral("posição 6 do bastidor: módulo de código 97 (QIZ780-01")));
    int received = 0;
    QObject::connect(window->Channel(), &platform::MessageChannel::messageReceived,
                     [&](int message, qint64, qint64, const QByteArray &payload) {
                         EXPECT_EQ(message, 51326);
                         EXPECT_TRUE(payload.isEmpty());
                         ++received;
                     });
    cravit->close();
    ASSERT_TRUE(cravitClosed);
    ASSERT_TRUE(WaitFor([&] { return received == 1; }, 60000));
    handleChannelMessage();
    EXPECT_FALSE(window->Program()->IsProjectOpen());
    EXPECT_TRUE(QDir(projects).entryList({QStringLiteral("Convertido.*")}, QDir::Files).isEmpty());
}

// Korvel's Ctrl+O on an Ardun project that is a link leading back to itself starts the
// converter on it, which names the loop as it does for its command line (no dialog calls
// it a missing file); where no window can be seen the converter ends with its failure.
TEST_F(CravitKorvelLink, AnArdunProjectLinkedToItselfIsNamedByTheConverter)
{
    const QString loop = projects + QStringLiteral("Laco.PJT");
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()), 0);
    cravitShot = QStringLiteral("cravit_korvel_link_loop");
    // Where no window can be seen, the refused input ends the converter.
    cravitSeen = false;
    startKorvel();
    QString box;
    chooseFileClosingItsBox(loop, box);
    window->action(QStringLiteral("AcOpen"))->trigger();
    EXPECT_TRUE(box.isEmpty()) << box.toStdString();
    ASSERT_EQ(startedArguments, (QStringList{"-I", loop, "-W", TFmKorvelMain::ChannelName()}));
    ASSERT_TRUE(WaitFor([this] { return cravitClosed; }, 60000));
    EXPECT_TRUE(cravit->Me->toPlainText().endsWith(
        QStringLiteral("Arquivo: %1 - O nome é um atalho que leva de volta a si mesmo (um laço de atalhos): não foi "
                       "lido\n>>> Falha: Erro no acesso ao arquivo de projeto PJT do ARDUN5/6/7")
            .arg(loop)))
        << cravit->Me->toPlainText().toStdString();
    EXPECT_EQ(cravit->ExitCode(), 1);
    EXPECT_FALSE(window->Program()->IsProjectOpen());
}

} // namespace

namespace {

TEST_F(CravitKorvelLink, TheAnswerCarriesThePathBeforeTheClipboard)
{
    // Two converted projects: the clipboard names one, the answer the other.
    ASSERT_TRUE(sampleProject().writeTo(projects, QStringLiteral("Antigo")));
    auto plcDb = std::make_unique<TPlcDb>(programFile(QStringLiteral("KORVELDB0416.hsf")));
    for (const char *name : {"Um.PJW", "Dois.PJW"}) {
        TCravitConverter converter(WithSeparator(program.path()), plcDb.get());
        converter.SetInputPath(projects + QStringLiteral("Antigo.PJT"));
        converter.SetOutputPath(projects + QLatin1String(name));
        ASSERT_EQ(converter.AcConvertExecute(), 0) << name;
    }
    startKorvel();
    window->Hooks().StartProgram = [](const QString &, const QStringList &) { return true; };
    ASSERT_EQ(window->OpenProjectFile(projects + QStringLiteral("Antigo.PJT")), 0);
    int received = 0;
    QObject::connect(window->Channel(), &platform::MessageChannel::messageReceived, [&] { ++received; });
    QGuiApplication::clipboard()->setText(projects + QStringLiteral("Um.PJW"));
    ASSERT_TRUE(platform::MessageChannel::send(TFmKorvelMain::ChannelName(), 51326, 0, 0,
                                               (projects + QStringLiteral("Dois.PJW")).toUtf8()));
    ASSERT_TRUE(WaitFor([&] { return received == 1; }, 60000));
    handleChannelMessage();
    ASSERT_TRUE(window->Program()->IsProjectOpen());
    EXPECT_EQ(window->Program()->GetProjectName(), QStringLiteral("Dois"));
}

// An old project opened over a modified one: nothing is asked while the converter runs
// (it may be cancelled or fail, and the window stays usable); the question comes once,
// when the converted project arrives, and the answer opens it.
TEST_F(CravitKorvelLink, AModifiedProjectIsAskedForOnceWhenTheConvertedOneArrives)
{
    ASSERT_TRUE(sampleProject().writeTo(projects, QStringLiteral("Antigo")));
    auto plcDb = std::make_unique<TPlcDb>(programFile(QStringLiteral("KORVELDB0416.hsf")));
    for (const char *name : {"Um.PJW", "Dois.PJW"}) {
        TCravitConverter converter(WithSeparator(program.path()), plcDb.get());
        converter.SetInputPath(projects + QStringLiteral("Antigo.PJT"));
        converter.SetOutputPath(projects + QLatin1String(name));
        ASSERT_EQ(converter.AcConvertExecute(), 0) << name;
    }
    startKorvel();
    window->Hooks().StartProgram = [](const QString &, const QStringList &) { return true; };
    ASSERT_EQ(window->OpenProjectFile(projects + QStringLiteral("Um.PJW")), 0);
    QCoreApplication::sendPostedEvents();
    platform::sendMessage(window.get(), 51262, TAppProgram::PartPjw);
    ASSERT_TRUE(window->HasProjectChanges());

    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    ASSERT_EQ(window->OpenProjectFile(projects + QStringLiteral("Antigo.PJT")), 0);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
    int received = 0;
    QObject::connect(window->Channel(), &platform::MessageChannel::messageReceived, [&] { ++received; });
    ASSERT_TRUE(platform::MessageChannel::send(TFmKorvelMain::ChannelName(), 51326, 0, 0,
                                               (projects + QStringLiteral("Dois.PJW")).toUtf8()));
    ASSERT_TRUE(WaitFor([&] { return received == 1; }, 60000));
    handleChannelMessage();
    // Asked once (the opened project's own note on its migration may follow).
    EXPECT_EQ(presenter.texts.filter(QStringLiteral("Projeto corrente foi modificado")).size(), 1)
        << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(presenter.texts.value(0).contains(QStringLiteral("Projeto corrente foi modificado")))
        << presenter.texts.join('|').toStdString();
    EXPECT_EQ(window->Program()->GetProjectName(), QStringLiteral("Dois"));
}

} // namespace
