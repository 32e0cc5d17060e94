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
    QTemporaryDir editor;
    ASSERT_TRUE(platform::FilePaths::writeWhole(editor.filePath(QStringLiteral("Modelo.OPJ")), "modelo"));
    const QString model = editor.filePath(QStringLiteral("Modelo.OPJ"));
    const QString opj = QStringLiteral("/p/proj one.OPJ");
    struct Case {
        bool exists, create;
        int model;
        QString modelFile;
        QStringList args;
    };
    const Case cases[] = {
        // An existing panel project opens as it is, whatever the model.
        {true, false, 900, "Modelo.OPJ", {opj}},
        {false, false, 900, "Modelo.OPJ", {}},
        {false, true, 900, "Modelo.OPJ", {"-o", model, "-a", opj}},
        {false, true, 950, "Modelo.OPJ", {"-o", model, "-a", opj}},
        {false, true, 901, "Modelo.OPJ", {"-n", opj}},
        // No model project set, or none beside the editor: created for the panel model
        // of the controller's own terminal (KYV19X 22, KYV170 17, YOKT990_PLC 21), or
        // with none when the catalogue has no model of that number (920).
        {false, true, 902, "", {"-m", "22", "-n", opj}},
        {false, true, 902, "Outro.OPJ", {"-m", "22", "-n", opj}},
        {false, true, 900, "", {"-m", "17", "-n", opj}},
        {false, true, 950, "", {"-m", "21", "-n", opj}},
        {false, true, 920, "", {"-n", opj}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PanelEditorLaunch::Arguments(opj, c.exists, c.create, c.model, editor.path(), c.modelFile), c.args)
            << c.model << " " << c.modelFile.toStdString();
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

    // The main window with the real panel editor beside its program, what it starts
    // recorded in `started`, and the template and project folders of the data folder.
    void startWithEditor()
    {
        ASSERT_TRUE(QFile::link(QStringLiteral(KORVEL_BINARY_DIR "/bin/ombrel"), programFile(QStringLiteral("ombrel"))));
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
        window->show();
        ASSERT_TRUE(WaitFor([&] { return bool(window->Program() != nullptr); }, 10000));
        window->Hooks().StartProgram = [this](const QString &program, const QStringList &arguments) {
            started << program << arguments;
            return editor.start(program, arguments);
        };
        for (const char *f : {"Template", "Projetos"})
            ASSERT_TRUE(QDir().mkpath(dataFile(QString::fromLatin1(f))));
        env->TemplateDir = dataFile(QStringLiteral("Template")) + QLatin1Char('/');
        env->ProjectsDir = dataFile(QStringLiteral("Projetos")) + QLatin1Char('/');
        env->LastProjectDir.clear();
    }

    QueuePresenter presenter{MbAnswer::Yes};
    MessagePresenter *previous = nullptr;
    std::unique_ptr<TFmKorvelMain> window;
    QStringList started;
    // The panel editor the main window starts, ended with the fixture.
    StartedProgram editor;
};

} // namespace

TEST_F(PanelEditorWindowTest, StartsTheRealPanelEditorForTheNamedProjectAndRaisesIt)
{
    if (platform::MessageChannel::isActive(QStringLiteral("OMBREL")))
        GTEST_SKIP() << "a panel editor already runs for this user";
    // The panel editor beside Korvel's program.
    ASSERT_NO_FATAL_FAILURE(startWithEditor());
    QAction *a = window->action(QStringLiteral("acOMBREL"));
    ASSERT_NE(a, nullptr);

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

// "Editor de painéis" for a named project of a controller whose panel project is derived
// from a model project, on the delivered settings (no model project delivered): the offer
// is a Yes/No question; Sim starts the real panel editor, which creates the panel project
// for the controller's own terminal (the KYV19X panel), with no file missing on the way.
TEST_F(PanelEditorWindowTest, AKyv19xProjectIsOfferedAPanelBaseThatTheEditorCreates)
{
    if (platform::MessageChannel::isActive(QStringLiteral("OMBREL")))
        GTEST_SKIP() << "a panel editor already runs for this user";
    ASSERT_NO_FATAL_FAILURE(startWithEditor());
    // The delivered setting names no model project.
    EXPECT_TRUE(env->PanelModelFile.isEmpty());
    whenModal<TFmNewPData>([](TFmNewPData *d) {
        QTest::keyClicks(d->EdName, QStringLiteral("kyv19x"));
        d->CbModel->setCurrentIndex(0);
        d->BtOk->click();
    });
    window->action(QStringLiteral("AcNew"))->trigger();
    QCoreApplication::sendPostedEvents();
    // The project's controller, as the controller configuration sets it: a KYV19X (902).
    window->Program()->Descriptor().ctrl.modelCode = 902;
    chooseFile(dataFile(QStringLiteral("Projetos/kyv19x.PJW")));
    window->action(QStringLiteral("AcSave"))->trigger();
    QCoreApplication::sendPostedEvents();
    window->UpdateActionStates();
    ASSERT_FALSE(window->Program()->IsUnnamed()) << presenter.texts.join('|').toStdString();

    presenter.texts.clear();
    RealBoxOnce offer(presenter, [](QMessageBox *box) {
        EXPECT_EQ(box->text(), LoadText(40649));
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        shot(box, QStringLiteral("panel_editor_offer_kyv19x"));
        box->button(QMessageBox::Yes)->click();
    });
    SetMessagePresenter(&offer);
    window->action(QStringLiteral("acOMBREL"))->trigger();
    SetMessagePresenter(&presenter);
    EXPECT_TRUE(offer.shown());
    const QString opj = dataFile(QStringLiteral("Projetos/kyv19x.OPJ"));
    ASSERT_EQ(started.size(), 5) << started.join(' ').toStdString();
    EXPECT_EQ(started.mid(1), QStringList({QStringLiteral("-m"), QStringLiteral("22"), QStringLiteral("-n"), opj}));
    EXPECT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
    ASSERT_TRUE(editor.started());
    EXPECT_TRUE(WaitFor([&] { return bool(QFileInfo::exists(opj)); }, 30000));
    // The panel project has the KYV19X terminal as its model: the model's description
    // (its 2x16 display) is in the file, where a project with no model has none.
    EXPECT_TRUE(WaitFor([&] {
        QFile f(opj);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArrayLiteral("Display 2x16 - 15"));
    }, 30000));
}
