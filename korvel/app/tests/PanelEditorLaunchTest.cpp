#include "korvel/app/PanelEditorLaunch.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "platform/FilePaths.h"
#include "platform/MessageChannel.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"
#include "tests/GuiTestApp.h"
#include "tests/StartedProgram.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>


namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("app_tests"));

bool makeExecutable(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n");
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

TEST(PanelEditorLaunch, ArgumentsPerProjectState)
{
    const QString opj = QStringLiteral("/p/proj one.OPJ");
    struct Case {
        bool exists, create;
        int model;
        QStringList args;
    };
    const Case cases[] = {
        // An existing panel project opens as it is, whatever the model.
        {true, false, 900, {opj}},
        {false, false, 900, {}},
        {false, true, 900, {"-o", "/ed/Modelo.OPJ", "-a", opj}},
        {false, true, 950, {"-o", "/ed/Modelo.OPJ", "-a", opj}},
        {false, true, 901, {"-n", opj}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PanelEditorLaunch::Arguments(opj, c.exists, c.create, c.model, "/ed", "Modelo.OPJ"), c.args);
}

TEST(PanelEditorLaunch, FindsTheSiblingFolderElseTheProgramBeside)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(program));
    EXPECT_TRUE(PanelEditorLaunch::FindEditor(program).isEmpty());
    ASSERT_TRUE(makeExecutable(program + QStringLiteral("/ombrel")));
    EXPECT_EQ(PanelEditorLaunch::FindEditor(program), program + QStringLiteral("/ombrel"));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("Ombrel"))));
    ASSERT_TRUE(makeExecutable(root.filePath(QStringLiteral("Ombrel/OMBREL"))));
    EXPECT_EQ(PanelEditorLaunch::FindEditor(program), root.filePath(QStringLiteral("Ombrel/OMBREL")));
}

namespace {

class PanelEditorWindowTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        copyDeliveredData();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "documentação"));
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
    }
    void TearDown() override
    {
        window.reset();
        if (editor.started()) {
            editor.stop();
            EXPECT_TRUE(WaitFor([&] { return bool(!platform::MessageChannel::isActive(QStringLiteral("OMBREL"), 100)); }, 20000));
        }
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    QueuePresenter presenter{MbAnswer::Yes};
    MessagePresenter *previous = nullptr;
    std::unique_ptr<TFmKorvelMain> window;
    // The panel editor the main window starts, ended with the fixture.
    StartedProgram editor;
};

} // namespace

TEST_F(PanelEditorWindowTest, StartsTheRealPanelEditorForTheNamedProjectAndRaisesIt)
{
    if (platform::MessageChannel::isActive(QStringLiteral("OMBREL")))
        GTEST_SKIP() << "a panel editor already runs for this user";
    // The panel editor beside Korvel's program.
    ASSERT_TRUE(QFile::link(QStringLiteral(KORVEL_BINARY_DIR "/bin/ombrel"), programFile(QStringLiteral("ombrel"))));
    window = std::make_unique<TFmKorvelMain>();
    ASSERT_EQ(window->FormCreate(), 0);
    window->show();
    EXPECT_TRUE(WaitFor([&] { return bool(window->Program() != nullptr); }, 10000));
    QStringList started;
    window->Hooks().StartProgram = [&](const QString &program, const QStringList &arguments) {
        started << program << arguments;
        return editor.start(program, arguments);
    };
    QAction *a = window->action(QStringLiteral("acOMBREL"));
    ASSERT_NE(a, nullptr);
    for (const char *f : {"Template", "Projetos"})
        ASSERT_TRUE(QDir().mkpath(dataFile(QString::fromLatin1(f))));
    env->TemplateDir = dataFile(QStringLiteral("Template")) + QLatin1Char('/');
    env->ProjectsDir = dataFile(QStringLiteral("Projetos")) + QLatin1Char('/');
    env->LastProjectDir.clear();

    // A named project: save the new one under a name.
    whenModal<TFmNewPData>([](TFmNewPData *d) {
        QTest::keyClicks(d->EdName, QStringLiteral("painel"));
        d->EdVer->clear();
        QTest::keyClicks(d->EdVer, QStringLiteral("3"));
        d->CbModel->setCurrentIndex(0);
        d->BtOk->click();
    });
    window->action(QStringLiteral("AcNew"))->trigger();
    QCoreApplication::sendPostedEvents();
    const QString project = dataFile(QStringLiteral("Projetos/painel.PJW"));
    chooseFile(project);
    window->action(QStringLiteral("AcSave"))->trigger();
    QCoreApplication::sendPostedEvents();
    window->UpdateActionStates();
    EXPECT_FALSE(window->Program()->IsUnnamed()) << presenter.texts.join('|').toStdString();
    EXPECT_FALSE(env->PanelEditorPath.isEmpty());
    EXPECT_TRUE(a->isEnabled());
    EXPECT_NE(a->toolTip(), LoadText(40995));

    presenter.texts.clear();
    a->trigger();
    const QString opj = dataFile(QStringLiteral("Projetos/painel.OPJ"));
    ASSERT_EQ(started.size(), 3) << started.join(' ').toStdString();
    EXPECT_EQ(started.mid(1), QStringList({QStringLiteral("-n"), opj}));
    EXPECT_EQ(presenter.texts.size(), 1); // the question whether to create the panel project
    ASSERT_TRUE(editor.running());
    EXPECT_TRUE(WaitFor([&] { return bool(platform::MessageChannel::isActive(QStringLiteral("OMBREL"), 100)); }, 30000));
    EXPECT_TRUE(WaitFor([&] { return bool(QFileInfo::exists(opj)); }, 30000));

    // A second start of the program ends at once with 0.
    StartedProgram second;
    ASSERT_TRUE(second.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/ombrel"), {}));
    ASSERT_TRUE(second.process().waitForFinished(30000));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);

    // A second acOMBREL raises the running editor and starts nothing; so does the
    // terminal display of a project whose terminal is a separate panel.
    a->trigger();
    EXPECT_EQ(started.size(), 3);
    window->Program()->Mmi().modelType = 3;
    EXPECT_TRUE(window->DisplayStartsPanelEditor());
    EXPECT_EQ(started.size(), 3);
}

TEST_F(PanelEditorWindowTest, MissingOrFailingEditorIsReportedAndAnUnnamedProjectAsksNothing)
{
    window = std::make_unique<TFmKorvelMain>();
    ASSERT_EQ(window->FormCreate(), 0);
    window->show();
    EXPECT_TRUE(WaitFor([&] { return bool(window->Program() != nullptr); }, 10000));
    QStringList started;
    bool succeed = false;
    window->Hooks().StartProgram = [&](const QString &program, const QStringList &arguments) {
        started = QStringList{program} + arguments;
        return succeed;
    };
    env->PanelEditorPath.clear();
    presenter.texts.clear();
    window->LaunchMmiEditor();
    EXPECT_EQ(presenter.texts, QStringList({LoadText(40642)}));
    EXPECT_TRUE(started.isEmpty());

    const QString fake = programFile(QStringLiteral("ombrel"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(fake, "#!/bin/sh\n"));
    env->PanelEditorPath = fake;
    if (platform::MessageChannel::isActive(QStringLiteral("OMBREL")))
        GTEST_SKIP() << "a panel editor already runs for this user";
    presenter.texts.clear();
    window->LaunchMmiEditor(); // no project: no question, no arguments
    EXPECT_EQ(started, QStringList({fake}));
    EXPECT_EQ(presenter.texts, QStringList({LoadText(40643)}));
    succeed = true;
    presenter.texts.clear();
    window->LaunchMmiEditor();
    EXPECT_TRUE(presenter.texts.isEmpty());

    // The terminal display of a separate panel (type 3) starts the editor too.
    started.clear();
    EXPECT_FALSE(window->DisplayStartsPanelEditor()); // no project
    EXPECT_TRUE(started.isEmpty());
}
