// The user's road through the real main window: a new project gets its controller,
// program setup and access control through the project menu, is saved and reopened.

#include "HardwareWindowSupport.h"

#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/hardware/FifoArea.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/hardware/ui/TFifoCfg.h"
#include "korvel/hardware/ui/TFmAppSet.h"
#include "korvel/hardware/ui/TfmSecurity.h"
#include "tests/GTestQt.h"
#include "tests/GuiTestApp.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs during static initialisation, before a test builds a window, and puts the process id in the
// channel name so that two test processes running at once do not share a channel. The value itself
// is never read.
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-hw-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// Registers the hardware extension around each test. The registry does not belong to a window, so
// it is emptied on both sides of a test and nothing registered here reaches the next one.
class MainWindowHardware : public HardwareWindowTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because folder() is inherited from it. Clearing before
        // installing keeps an earlier registration from adding to this one, and both happen before
        // startWindow builds the window.
        HardwareWindowTest::SetUp();
        MainWindowExtensions::Clear();
        InstallHardwareConfiguration();
        ASSERT_TRUE(QDir().mkpath(folder("Template")));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, so that the window goes while its extensions and the base
        // fixture are still in place.
        window.reset();
        MainWindowExtensions::Clear();
        HardwareWindowTest::TearDown();
    }
    void startWindow()
    {
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
        window->show();
        // A FormCreate result of 0 is not taken to mean that the program exists yet: the event
        // loop gets up to 10 seconds to bring it. Only then are the folders pointed at the test's
        // own.
        ASSERT_TRUE(WaitFor([&] { return window->Program() != nullptr; }, 10000));
        env->TemplateDir = folder("Template");
        env->ProjectsDir = folder("Projetos");
        env->LastProjectDir.clear();
        QCoreApplication::sendPostedEvents();
    }
    void newProject(const QString &name)
    {
        // The handler has to be registered before the trigger, because a modal dialog holds up the
        // trigger call until it is closed. It captures name by value, so it has its own copy when
        // it runs.
        whenModal<TFmNewPData>([=](TFmNewPData *d) {
            QTest::keyClicks(d->EdName, name);
            d->BtOk->click();
        });
        window->action(QStringLiteral("AcNew"))->trigger();
        QCoreApplication::sendPostedEvents();
    }
    QAction *action(const char *name) const { return window->action(QString::fromLatin1(name)); }

    std::unique_ptr<TFmKorvelMain> window;
};

const char *const kProjectActions[] = {"AcCtrlSetup", "AcAppSetup", "acSecurity"};

} // namespace

TEST_F(MainWindowHardware, ProjectActionsConfigureSaveAndReopenAProject)
{
    startWindow();
    // Available and enabled are separate states: without a project the installed actions are
    // already available but stay disabled. Once newProject has run, the same three must be
    // enabled.
    for (const char *name : kProjectActions) {
        QAction *a = action(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->property("available").toBool()) << name;
        EXPECT_FALSE(a->isEnabled()) << name;
        EXPECT_NE(a->toolTip(), LoadText(40995)) << name;
    }
    newProject(QStringLiteral("hw"));
    TAppProgram *program = window->Program();
    ASSERT_TRUE(program->IsProjectOpen());
    QCoreApplication::sendPostedEvents();
    for (const char *name : kProjectActions)
        EXPECT_TRUE(action(name)->isEnabled()) << name;

    // The controller: a KYV170 with its fixed CPU and an analog module in slot 1.
    bool shown = false;
    // The flag tells a dialog that was handled from one that never opened. Without it, a missing
    // dialog would only show up as a wrong descriptor further on. The two dialogs below use it the
    // same way.
    whenModal<TFmEqpCfg>([&](TFmEqpCfg *d) {
        shown = true;
        chooseController(*d, 900);
        // Rack 0, slot 1. The fixed CPU already takes the first place, so after reopening
        // moduleCount is 2 and this module is found at modules[1].
        select(*d, TEqpTreeMan::SlotNode, 0, 1);
        chooseModule(*d, 108500000);
        shot(d, QStringLiteral("MainWindow_controller_setup"));
        d->BitBtn3->click();
    });
    action("AcCtrlSetup")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(program->Descriptor().ctrl.modelCode, 900);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window->HasProjectChanges());

    // Program setup: NVRAM, texts and one FIFO of 64 Kb with two fields.
    shown = false;
    whenModal<TFmAppSet>([&](TFmAppSet *d) {
        shown = true;
        d->EdNvM->setText(QStringLiteral("100"));
        d->EdBdD->setText(QStringLiteral("50"));
        d->PageControl1->setCurrentWidget(d->tsString);
        d->edStrings->setText(QStringLiteral("10"));
        d->PageControl1->setCurrentWidget(d->tsFifos);
        // Index 1 stands for one FIFO, and index 2 of cbFields below for two fields: the reopened
        // project must give Count() 1 and FieldCount(0) 2.
        d->cbFifosNo->setCurrentIndex(1);
        d->PageControl1->setCurrentWidget(d->Frames[0]);
        d->Frames[0]->TrackBar1->setValue(64);
        d->Frames[0]->cbFields->setCurrentIndex(2);
        shot(d, QStringLiteral("MainWindow_program_setup"));
        d->BtOk->click();
    });
    action("AcAppSetup")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(program->Descriptor().nvCountM, 100);

    // Access control: the controller application protected.
    shown = false;
    whenModal<TfmSecurity>([&](TfmSecurity *d) {
        shown = true;
        d->cbDevice->click();
        QTest::keyClicks(d->edDevice, QStringLiteral("SEGREDO"));
        QTest::keyClicks(d->edCfDevice, QStringLiteral("SEGREDO"));
        shot(d, QStringLiteral("MainWindow_security"));
        d->BtConf->click();
    });
    action("acSecurity")->trigger();
    ASSERT_TRUE(shown);
    // The cast matches the unsigned mask of the environment. The descriptor holds it signed, so
    // the check after reopening casts the same constant to int32_t.
    EXPECT_EQ(env->PermissionMask, uint32_t(TfmSecurity::DefaultProtection));

    // Save, close and reopen: everything came through the project file.
    const QString path = folder("Projetos") + QStringLiteral("hw.PJW");
    chooseFile(path);
    action("AcSave")->trigger();
    QCoreApplication::sendPostedEvents();
    // If no file was written, the texts gathered by the presenter are printed to show what the
    // window reported.
    ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    action("AcClose")->trigger();
    QCoreApplication::sendPostedEvents();
    // The program object outlives its project, so the pointer taken before the first dialog still
    // serves after closing and reopening.
    ASSERT_FALSE(program->IsProjectOpen());
    for (const char *name : kProjectActions)
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    ASSERT_EQ(window->OpenProjectFile(path), 0);
    // The descriptor is read only once the project is reported open, which may come after
    // OpenProjectFile has returned 0.
    ASSERT_TRUE(WaitFor([&] { return program->IsProjectOpen(); }, 10000));
    const AppConfigStruct &d = program->Descriptor();
    EXPECT_EQ(d.ctrl.modelCode, 900);
    EXPECT_EQ(d.ctrl.racks[0].moduleCount, 2);
    EXPECT_EQ(d.ctrl.racks[0].modules[1].code, 108500000);
    EXPECT_EQ(d.nvCountM, 100);
    EXPECT_EQ(d.flCountD, 50);
    EXPECT_EQ(d.ctrl.textCount, 10);
    const FifoArea fifos(d.ctrl.fifoConfig);
    EXPECT_EQ(fifos.Count(), 1);
    EXPECT_EQ(fifos.SizeKb(0), 64);
    EXPECT_EQ(fifos.FieldCount(0), 2);
    EXPECT_EQ(d.permissionMask, int32_t(TfmSecurity::DefaultProtection));
    // A first element other than zero shows that a password was stored, without tying the test to
    // its stored form.
    EXPECT_NE(d.appPassword[0], 0);
    shot(window.get(), QStringLiteral("MainWindow_hardware_project"));
}
