// Acceptance of the program load commands on the real main window, linked through its
// port settings to a third-generation controller double: a project made from a template
// that names the controller, compiled and loaded from the Controller menu (the project
// archives in the controller asked about and deleted), a code file loaded from disk, the
// statistics window, and the FIFO base listing of the preferences.

#include "LinkedMainWindowFixture.h"

#include "comm/ControllerBases.h"
#include "cravit/TCravitConverter.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/project/TPlcDb.h"
#include "comm/TCodeGeneration.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/ui/TfmLoadFirmware.h"
#include "comm/ui/TfrLoadFirmware.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/ProtectedControllerDouble.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/app/ui/TFmPref.h"
#include "korvel/compiler/ui/LoadCommands.h"
#include "korvel/compiler/tests/RecordedBases.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "korvel/compiler/tests/EditorKeys.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/online/ui/TFmStat.h"
#include "platform/MessageEvent.h"
#include "support/ui/PasswordDialogs.h"
#include "support/ui/Controls.h"
#include "support/ui/TTrafficLight.h"
#include "tests/GuiTestApp.h"
#include "tests/double/ProgramRunner.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>

#include <gtest/gtest.h>

namespace {

using testdouble::ControllerDevice;

// Windows of this test process listen on a channel of their own.
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-load-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// The two banks of the double's code area and the head of the program base that the
// loader fills itself.
constexpr uint32_t kBank0 = ControllerDevice::CodeStart + 4096;
constexpr uint32_t kBank1 = ControllerDevice::CodeStart + (ControllerDevice::CodeSize - 4096) / 2 + 4096;
constexpr int kBaseHead = 30;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every block of a code file, by load address.
QList<std::pair<int32_t, QByteArray>> codeBlocks(const QString &path)
{
    TCodeGeneration code;
    CodeFileHeader header;
    qint64 length = 0;
    int status = 0;
    EXPECT_EQ(code.ReadCodeFileHeader(path, header, length), 0) << path.toStdString();
    const QByteArray body = code.ReadCodeFileBody(path, length, status);
    EXPECT_EQ(status, 0);
    QList<std::pair<int32_t, QByteArray>> blocks;
    for (int i = 0; i < header.blockCount; ++i) {
        const CodeBlockDescriptor &b = header.blocks[size_t(i)];
        blocks.append({b.loadAddress, body.mid(header.BlockOffset(i), b.length)});
    }
    return blocks;
}

class MainWindowLoad : public LinkedMainWindowTest
{
protected:
    void SetUp() override { SetUpLinked(4); }
    void startLinkedWindow() { LinkedMainWindowTest::startLinkedWindow(4); }
    void makeTemplate(const QStringList &rows = {"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "- - - - - - - - - ENP"})
    {
        LinkedMainWindowTest::makeTemplate(rows, "modelo do controlador");
    }

    // The controller of `model` in the open project.
    void configureController(int32_t model)
    {
        laterController(window->Program()->Descriptor().ctrl, model);
        finishDescriptor();
    }

    // Creates the project "MAQUINA" version 3 from the template through the project
    // data dialog and gives it the controller of `model`.
    void newProjectFromTemplate(int32_t model)
    {
        whenModal<TFmNewPData>([](TFmNewPData *d) {
            QTest::keyClicks(d->EdName, QStringLiteral("maquina"));
            d->EdVer->clear();
            QTest::keyClicks(d->EdVer, QStringLiteral("3"));
            d->CbModel->setCurrentIndex(d->CbModel->findText(QStringLiteral("CLP4")));
            shot(d, QStringLiteral("project_data_dialog_controller_template"));
            d->BtOk->click();
        });
        window->action(QStringLiteral("AcNew"))->trigger();
        TAppProgram *program = window->Program();
        ASSERT_TRUE(program->IsProjectOpen()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        configureController(model);
    }

    // Saves the open project, closes it and reopens it from the recent list.
    void saveCloseAndReopen()
    {
        TAppProgram *program = window->Program();
        const QString path = folder("Projetos") + QStringLiteral("maquina.PJW");
        chooseFile(path);
        window->action(QStringLiteral("AcSave"))->trigger();
        ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
        window->action(QStringLiteral("AcClose"))->trigger();
        ASSERT_FALSE(program->IsProjectOpen());
        reopenFromRecentList();
    }

    // Opens "maquina" again from the project menu's recent list.
    void reopenFromRecentList()
    {
        TAppProgram *program = window->Program();
        QAction *recent = nullptr;
        for (QAction *a : window->menu(QStringLiteral("MNProj"))->actions())
            if (a->isVisible() && a->text().contains(QStringLiteral("maquina")))
                recent = a;
        ASSERT_NE(recent, nullptr);
        recent->trigger();
        ASSERT_TRUE(socktest::waitUntil([program] { return program->IsProjectOpen(); }));
    }

    // A code file of both banks for the double, in the projects folder.
    struct DiskCode {
        QString path;
        QByteArray bank0 = accesstest::pattern(900, 3), base0 = accesstest::pattern(240, 9);
        QByteArray bank1 = accesstest::pattern(900, 5), base1 = accesstest::pattern(240, 11);
    };
    DiskCode writeDiskCode()
    {
        DiskCode code;
        code.path = folder("Projetos") + QStringLiteral("GUARDADO.BLC");
        CodeFileHeader header = accesstest::headerFor(*device);
        QByteArray body;
        const auto flash = CodeBlockDescriptor::FlashBlock;
        accesstest::addBlock(header, body, int32_t(kBank0), flash, code.bank0);
        accesstest::addBlock(header, body, int32_t(ControllerDevice::CodeStart), flash, code.base0);
        accesstest::addBlock(header, body, int32_t(kBank1), flash, code.bank1);
        accesstest::addBlock(header, body, int32_t(ControllerDevice::CodeStart), flash, code.base1);
        EXPECT_EQ(TCodeGeneration().WriteCodeFile(code.path, header, body), 0);
        return code;
    }

    // What the double holds at `address`: its 64 KB, or far memory above them.
    QByteArray memory(int32_t address, qsizetype length)
    {
        if (address >= 0x10000)
            return device->model().farMemory().mid(address, length);
        return device->model().memory().mid(address, length);
    }

};

} // namespace

// A converted project names the station its old project had (LINHA7: station 7) while the
// window is linked to station 1: opening it takes station 7, and the window shows that
// link as it stands (not connected, the controller no longer identified, the address 7),
// not what it knew of station 1.
TEST_F(MainWindowLoad, AProjectNamingAnotherStationShowsThatStationNotItsPredecessor)
{
    startLinkedWindow();
    ASSERT_EQ(window->HcCtrl->text(), LoadText(40154));
    TPlcDb plcDb(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVELDB0416.hsf"));
    ASSERT_EQ(plcDb.Status(), 0);
    TCravitConverter converter(QStringLiteral(KORVEL_BINARY_DIR "/bin/"), &plcDb);
    converter.SetInputPath(QStringLiteral(KORVEL_SOURCE_DIR "/tests/fixtures/legacy-linha/LINHA7.PJT"));
    const QString converted = folder("Projetos") + QStringLiteral("LINHA7.PJW");
    converter.SetOutputPath(converted);
    ASSERT_EQ(converter.AcConvertExecute(), 0);

    ASSERT_EQ(window->OpenProjectFile(converted), 0);
    ASSERT_EQ(window->ScpPort()->Station(), 7);
    // At once, not once station 7 fails to answer: a station the port has no channel for
    // never answers nor fails, and the window went on showing station 1.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->HcCtrl->text(), LoadText(40158));
    EXPECT_FALSE(window->CtrlCom()->Identified);
    EXPECT_TRUE(window->StId->text().contains(QLatin1Char('7'))) << window->StId->text().toStdString();
    EXPECT_FALSE(window->action(QStringLiteral("AcLoad"))->isEnabled());
    shot(window.get(), QStringLiteral("korvel_converted_project_other_station"));
}

// A project made from a template and given the connected controller is compiled and
// loaded from the Controller menu: the archive question comes once per project archive, a
// refusal loads nothing, a Yes deletes the archives (other files stay) and the double
// then holds the compiled code. A code file chosen on disk is loaded next; the
// statistics window shows the figures of the compiled program.
TEST_F(MainWindowLoad, TemplateProjectIsCompiledAndLoadedThenACodeFileFromDisk)
{
    startLinkedWindow();
    const int32_t model = connectedModel();
    makeTemplate();
    newProjectFromTemplate(model);
    saveCloseAndReopen();
    TAppProgram *program = window->Program();
    EXPECT_EQ(program->Descriptor().nameText(), QStringLiteral("MAQUINA"));
    EXPECT_EQ(program->Descriptor().version, 3);
    EXPECT_EQ(program->Descriptor().ctrl.modelCode, model);
    EXPECT_EQ(program->GetControllerName(), QStringLiteral("KYV19X"));
    EXPECT_EQ(readAll(program->GetProjectFilePath(QStringLiteral("TXT"))), QByteArray("modelo do controlador"));
    QCoreApplication::sendPostedEvents();
    shot(window.get(), QStringLiteral("main_window_project_open_linked"));

    // The load actions are there; the file-system ones, and the send that ends in the
    // file system, say they are not.
    for (const char *name : {"AcLoad", "AcDiskLoad", "AcStatistics"})
        EXPECT_TRUE(window->action(QString::fromLatin1(name))->property("available").toBool()) << name;
    for (const char *name : {"acGetPrjFromCtrl", "acSystemFile", "acSendPrjToCtrl"}) {
        QAction *a = window->action(QString::fromLatin1(name));
        EXPECT_FALSE(a->isEnabled()) << name;
        EXPECT_EQ(a->toolTip(), LoadText(40995)) << name;
    }

    device->putFile(QStringLiteral("MAQUINA.PRJ"), QByteArray(300, 'p'), RemoteFileEntry::ProjectArchive);
    device->putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'd'), 0);
    const QByteArray before = device->model().memory();

    // The question is a real Yes/No box, No by default. Escape answers No: the archive
    // stays and nothing is compiled or loaded.
    const QString question = QStringLiteral("Projeto de aplicação MAQUINA.PRJ salvo no controlador será eliminado.\n"
                                            "Confirma esta operação ?");
    const auto yesNo = [&](QMessageBox *box) {
        EXPECT_EQ(box->text(), question);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    };
    presenter.texts.clear();
    RealBoxOnce escape(presenter, [&](QMessageBox *box) {
        yesNo(box);
        shot(box, QStringLiteral("archive_question_before_load"));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    SetMessagePresenter(&escape);
    triggerWhenEnabled("AcLoad");
    SetMessagePresenter(&presenter);
    EXPECT_TRUE(escape.shown());
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("MAQUINA.PRJ")));
    EXPECT_TRUE(window->ArchiveDeleteRefused);
    EXPECT_TRUE(device->file(QStringLiteral("MAQUINA.PRJ")).has_value());
    EXPECT_FALSE(QFileInfo::exists(program->GetWorkFilePath(QStringLiteral("BLC"))));
    EXPECT_EQ(device->model().memory(), before);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    // Yes: the archive goes, the program is compiled and loaded.
    presenter.texts.clear();
    closeFailedLoadWindow();
    RealBoxOnce yes(presenter, [&](QMessageBox *box) {
        yesNo(box);
        box->button(QMessageBox::Yes)->click();
    });
    SetMessagePresenter(&yes);
    triggerWhenEnabled("AcLoad");
    SetMessagePresenter(&presenter);
    EXPECT_TRUE(yes.shown());
    EXPECT_FALSE(window->ArchiveDeleteRefused);
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("MAQUINA.PRJ")));
    EXPECT_EQ(device->fileNames(), QStringList({QStringLiteral("DADOS.DAT")}));
    const QString compiled = program->GetWorkFilePath(QStringLiteral("BLC"));
    ASSERT_TRUE(QFileInfo::exists(compiled));
    // An empty controller takes the first bank; the loader keeps the bank number and its
    // own flags at the head of the program base.
    const auto blocks = codeBlocks(compiled);
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(blocks[0].first, int32_t(kBank0));
    EXPECT_EQ(memory(blocks[0].first, blocks[0].second.size()), blocks[0].second);
    EXPECT_EQ(blocks[1].first, int32_t(ControllerDevice::CodeStart));
    EXPECT_EQ(memory(blocks[1].first, blocks[1].second.size()).mid(kBaseHead), blocks[1].second.mid(kBaseHead));
    EXPECT_TRUE(memory(ControllerDevice::CodeStart, 16).contains("MAQUINA"));
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    EXPECT_EQ(env->ControllerAccessCode, 0);
    EXPECT_TRUE(WaitFor([&] { return window->StCtrProg->text() == QStringLiteral("MAQUINA"); }))
        << window->StCtrProg->text().toStdString();

    // The statistics of the compiled program; the link counts as busy while they show.
    int busyWhileOpen = -1;
    QString codeBytes;
    whenModal<TFmStat>([&](TFmStat *d) {
        busyWhileOpen = GetMainWindowState().BusyCount;
        codeBytes = d->SgStatics->item(1, 1)->text();
        shot(d, QStringLiteral("statistics_window_main_window"));
        d->done(1);
    });
    window->AcStatisticsExecute();
    EXPECT_EQ(busyWhileOpen, 1);
    EXPECT_GT(codeBytes.toInt(), 0);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    // A code file from disk: chosen in the file dialog and loaded into the other bank,
    // as a controller with a program takes it; its folder is kept.
    const DiskCode disk = writeDiskCode();
    presenter.texts.clear();
    chooseFile(disk.path);
    triggerWhenEnabled("AcDiskLoad");
    EXPECT_EQ(memory(int32_t(kBank1), disk.bank1.size()), disk.bank1)
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(memory(ControllerDevice::CodeStart, disk.base1.size()).mid(kBaseHead), disk.base1.mid(kBaseHead));
    EXPECT_EQ(memory(blocks[0].first, blocks[0].second.size()), blocks[0].second); // the first bank as it was
    EXPECT_EQ(GetAppPreferences().CompiledDir, QFileInfo(disk.path).absolutePath());
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    // The controller pane no longer names the program before it (the code file's program
    // base is a pattern, whose name the controller cannot give).
    EXPECT_TRUE(WaitFor([&] { return window->StCtrProg->text() != QStringLiteral("MAQUINA"); }));
}

// The archives the user agreed to go only once the compile and every check have passed,
// right before the program is written: a refused model check and a failed compile leave
// them in the controller; the load
// that goes through deletes them before its first page is written.
TEST_F(MainWindowLoad, AgreedArchivesStayUntilTheProgramIsWritten)
{
    startLinkedWindow();
    const int32_t model = connectedModel();
    makeTemplate();
    newProjectFromTemplate(model);
    device->putFile(QStringLiteral("MAQUINA.PRJ"), QByteArray(300, 'p'), RemoteFileEntry::ProjectArchive);
    device->putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'd'), 0);
    const QStringList both = {QStringLiteral("MAQUINA.PRJ"), QStringLiteral("DADOS.DAT")};
    const QString compiled = window->Program()->GetWorkFilePath(QStringLiteral("BLC"));
    const auto deleteRequests = [&] {
        int n = 0;
        for (const testdouble::ScpRequest &r : dbl.requests())
            n += r.command == 135 && r.data.contains("MAQUINA.PRJ");
        return n;
    };
    const auto files = [&] {
        QStringList names = device->fileNames();
        names.sort();
        return names;
    };
    QStringList sorted = both;
    sorted.sort();

    // A project for another controller model: the model check, which can refuse, comes
    // before the controller's files are read, so no archive is asked about.
    configureController(720);
    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes, MbAnswer::No};
    triggerWhenEnabled("AcLoad");
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("KYV19X"))) << presenter.texts[0].toStdString();
    EXPECT_EQ(files(), sorted);
    EXPECT_EQ(deleteRequests(), 0);
    EXPECT_FALSE(QFileInfo::exists(compiled));
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    // The controller's model again, but its description base now counts fewer R operands
    // than the program uses: Yes to the archive, and the compile fails.
    configureController(model);
    const QByteArray spec = device->model().memory().mid(ControllerDevice::SpecBase, 0x60);
    QByteArray few = spec;
    LeWriter(few).setU16(0, 2);
    device->model().setMemory(ControllerDevice::SpecBase, few);
    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes};
    whenModal<TFmLoad>([](TFmLoad *w) {
        auto *poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, w, [w] {
            if (w->BtEnd->isEnabled() && !w->Running()) {
                shot(w, QStringLiteral("TFmLoad_compile_failed_archive_kept"));
                w->BtEnd->click();
            }
        });
        poll->start(10);
    });
    triggerWhenEnabled("AcLoad");
    ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("MAQUINA.PRJ")));
    EXPECT_FALSE(QFileInfo::exists(compiled));
    EXPECT_EQ(files(), sorted);
    EXPECT_EQ(deleteRequests(), 0);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    // The full description base: the program compiles and loads, and the archive goes
    // right before the first page of the program is written; other files stay.
    device->model().setMemory(ControllerDevice::SpecBase, spec);
    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes};
    closeFailedLoadWindow();
    dbl.clearLog();
    triggerWhenEnabled("AcLoad");
    ASSERT_TRUE(QFileInfo::exists(compiled)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(device->fileNames(), QStringList({QStringLiteral("DADOS.DAT")}));
    const QList<testdouble::ScpRequest> requests = dbl.requests();
    int lastDelete = -1, firstPage = -1;
    for (int i = 0; i < requests.size(); ++i) {
        if (requests[i].command == 135 && requests[i].data.contains("MAQUINA.PRJ"))
            lastDelete = i;
        if (requests[i].command == 156 && firstPage < 0)
            firstPage = i;
    }
    EXPECT_GE(lastDelete, 0);
    EXPECT_GT(firstPage, lastDelete);
    const auto blocks = codeBlocks(compiled);
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(memory(blocks[0].first, blocks[0].second.size()), blocks[0].second);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// A loaded program that the double's runner halts on a fault: the double reports it in
// the controller's status as a halted program with failure code 7, and the main window
// shows the red light and names the failure in its footer and the light's tip.
TEST_F(MainWindowLoad, AProgramHaltedOnAFaultIsShownWithItsFailure)
{
    if (!testdouble::ProgramRunner::available())
        GTEST_SKIP() << "built without the emulator";
    startLinkedWindow();
    makeTemplate();
    newProjectFromTemplate(connectedModel());
    presenter.texts.clear();
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    ASSERT_TRUE(QFileInfo::exists(window->Program()->GetWorkFilePath(QStringLiteral("BLC"))))
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    testdouble::ProgramRunner runner(*device);
    device->setStatusFlags(0x03);
    ASSERT_TRUE(runner.cycle()) << runner.error().toStdString();
    const auto refresh = [&] {
        pollLink();
        platform::postMessage(window.get(), TAppProgram::MsgStatus, 3);
        QCoreApplication::sendPostedEvents();
    };
    ASSERT_TRUE(socktest::waitUntil([&] {
        refresh();
        return window->CtrlLight->trafficLight() == int(st3Verde);
    }));

    // The scan now jumps to an address without a routine.
    const QByteArray base = device->model().farMemory().mid(int(ControllerDevice::CodeStart), 128);
    const uint32_t scan = LeReader(base).u32At(100);
    device->writeFar(scan, QByteArray::fromHex("c30000"));
    for (int i = 0; i < 3; ++i)
        runner.cycle();
    EXPECT_TRUE(runner.error().contains(QStringLiteral("without a routine"))) << runner.error().toStdString();
    EXPECT_EQ(device->statusFlags() & 0x03, 0x01);
    EXPECT_EQ(device->model().memory().at(ControllerDevice::StatusBase + 2) & 0x40, 0x40);
    ASSERT_TRUE(socktest::waitUntil([&] {
        refresh();
        return window->CtrlLight->trafficLight() == int(st3Vermelho);
    }));
    EXPECT_TRUE(window->sbInfoPanel->panelText(0).contains(LoadText(59060)))
        << window->sbInfoPanel->panelText(0).toStdString();
    EXPECT_TRUE(window->CtrlLight->toolTip().contains(LoadText(59060)));
    shot(window.get(), QStringLiteral("main_window_program_halted_on_a_fault"));

    // Run again: the same program halts again at once, and says so again.
    device->setStatusFlags(0x03);
    runner.cycle();
    EXPECT_EQ(device->statusFlags() & 0x03, 0x01);
}

// The controller pane offline: once the link is lost the picture shows the project's
// controller, not the one linked last.
TEST_F(MainWindowLoad, OfflineThePaneShowsTheProjectsController)
{
    startLinkedWindow();
    makeTemplate();
    newProjectFromTemplate(720);
    ASSERT_TRUE(WaitFor([&] { return !window->ControllerPictureName().isEmpty(); }));
    EXPECT_EQ(window->ControllerPictureName(), window->StCtrFirm->text());
    EXPECT_TRUE(window->ControllerPictureName().startsWith(QStringLiteral("KYV19X")));
    const QString own = window->Program()->GetControllerName();
    ASSERT_FALSE(own.isEmpty());
    ASSERT_FALSE(own.startsWith(QStringLiteral("KYV19X"))) << own.toStdString();
    dbl.stop();
    ASSERT_TRUE(socktest::waitUntil([&] {
        pollLink();
        return window->StCtrFirm->text() == LoadText(40159);
    }));
    EXPECT_EQ(window->ControllerPictureName(), own);
    shot(window.get(), QStringLiteral("main_window_offline_project_controller"));
}

// A running controller: the load asks before replacing its program; No leaves the
// controller as it was, Yes loads without a second question.
TEST_F(MainWindowLoad, ALoadIntoARunningControllerAsksFirst)
{
    startLinkedWindow();
    makeTemplate();
    newProjectFromTemplate(connectedModel());
    const QString compiled = window->Program()->GetWorkFilePath(QStringLiteral("BLC"));
    presenter.texts.clear();
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad"); // a stopped controller: nothing is asked
    ASSERT_TRUE(QFileInfo::exists(compiled)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();

    device->setStatusFlags(uint8_t(device->statusFlags() | 0x03));
    const QString question = QStringLiteral("O controlador está em execução.\nSeu programa será substituído");
    const int commandsBefore = int(device->commands().size());
    presenter.answers = {MbAnswer::No};
    triggerWhenEnabled("AcLoad");
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.first().contains(question)) << presenter.texts.first().toStdString();
    EXPECT_EQ(int(device->commands().size()), commandsBefore);
    EXPECT_TRUE(device->statusFlags() & 0x02);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    presenter.texts.clear();
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts.first().contains(question));
    EXPECT_GT(int(device->commands().size()), commandsBefore);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    // A code file from disk replaces it with the file's program, which the question says
    // (not the project's); No loads nothing.
    device->setStatusFlags(uint8_t(device->statusFlags() | 0x03));
    const int commandsNow = int(device->commands().size());
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    triggerWhenEnabled("AcDiskLoad");
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("arquivo de código"))) << presenter.texts.first().toStdString();
    EXPECT_FALSE(presenter.texts.first().contains(QStringLiteral("do projeto"))) << presenter.texts.first().toStdString();
    EXPECT_EQ(int(device->commands().size()), commandsNow);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// A load over a running controller whose file system holds many files: once the user says
// Yes to the running-program question, every request the command makes (the controller's
// file list one entry a request, the archive questions, the compile, the load) goes out
// while a window of the command is in sight, the list's progress or the load window; none
// while the main window alone shows.
TEST_F(MainWindowLoad, EveryRequestAfterTheRunningQuestionHasAWindowInSight)
{
    startLinkedWindow();
    makeTemplate();
    newProjectFromTemplate(connectedModel());
    for (int i = 0; i < 40; ++i)
        device->putFile(QStringLiteral("DADO%1.DAT").arg(i, 2, 10, QLatin1Char('0')), QByteArray(20, 'd'), 0);
    device->putFile(QStringLiteral("MAQUINA.PRJ"), QByteArray(300, 'p'), RemoteFileEntry::ProjectArchive);
    device->setStatusFlags(uint8_t(device->statusFlags() | 0x03));

    // Top-level windows other than the main window in sight, counted on the window thread
    // as they show and hide; the double's thread reads the count as each request arrives.
    class InSight : public QObject
    {
    public:
        explicit InSight(QWidget *main) : m_main(main) {}
        std::atomic<int> shown {0};
        // The load window has closed: what the main window reads after it is its own.
        std::atomic<bool> loadClosed {false};
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (o == m_main || !o->isWidgetType() || !static_cast<QWidget *>(o)->isWindow())
                return false;
            if (e->type() == QEvent::Show) {
                ++shown;
            } else if (e->type() == QEvent::Hide) {
                --shown;
                if (qobject_cast<TFmLoad *>(o))
                    loadClosed = true;
            }
            return false;
        }

    private:
        QWidget *m_main;
    } inSight(window.get());
    qApp->installEventFilter(&inSight);
    std::atomic<bool> answered {false};
    std::atomic<int> requests {0}, bare {0};
    dbl.setHandler([inner = device->handler(), &answered, &inSight, &requests, &bare](const testdouble::ScpRequest &r) {
        if (answered && !inSight.loadClosed) {
            ++requests;
            if (inSight.shown <= 0)
                ++bare;
        }
        return inner(r);
    });
    // The running-program question answered Yes marks the start; the archive's question
    // is answered Yes too.
    struct MarkingPresenter : MessagePresenter {
        QueuePresenter *inner;
        std::atomic<bool> *answered;
        int present(const QString &caption, const QString &text, unsigned flags) override
        {
            const int a = inner->present(caption, text, flags);
            if (text.contains(QStringLiteral("em execução")))
                *answered = true;
            return a;
        }
    } marking;
    marking.inner = &presenter;
    marking.answered = &answered;
    presenter.texts.clear();
    SetMessagePresenter(&marking);
    const QString compiled = window->Program()->GetWorkFilePath(QStringLiteral("BLC"));
    triggerWhenEnabled("AcLoad");
    SetMessagePresenter(&presenter);
    qApp->removeEventFilter(&inSight);
    dbl.setHandler(device->handler());
    ASSERT_TRUE(QFileInfo::exists(compiled)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(answered) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(device->file(QStringLiteral("MAQUINA.PRJ")).has_value());
    // The list alone takes a request an entry.
    EXPECT_GT(requests.load(), 41);
    EXPECT_EQ(bare.load(), 0) << "of " << requests.load() << " requests after the question";
}

// The controller goes silent right after the access check of "Compilar e carregar": the
// question about a running program reads the status, then (when the command gets that far
// before the line's failure is known) the load window reads the generation, each waiting
// with the thread free and the link commands off; the failure is named once. Linked again, a load that went well is followed by the status
// and program reads, which wait the same way when the controller goes silent then.
TEST_F(MainWindowLoad, ASilentControllerLeavesTheLoadCommandFree)
{
    startLinkedWindow();
    makeTemplate();
    newProjectFromTemplate(connectedModel());
    TMplComPort *port = window->ComPort();
    QAction *load = window->action(QStringLiteral("AcLoad"));
    const auto silence = [&] {
        for (int i = 0; i < 1000; ++i)
            dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command != 153; },
                             testdouble::Fault::drop());
    };
    // Whether the load window showed, and whether the link's commands were on while the
    // command waited for an answer outside it.
    bool windowSeen = false, linkCommandsOn = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The load window, or the block loader window over it.
        const bool open = QApplication::activeModalWidget() != nullptr;
        windowSeen = windowSeen || qobject_cast<TFmLoad *>(QApplication::activeModalWidget());
        if (port->Awaiting() && !open && load->isEnabled())
            linkCommandsOn = true;
    });
    ticker.start(5);
    // The thread turned its event loop while a request was on the line, however late a
    // loaded machine let it run.
    SilentLineProbe probe(port);

    ASSERT_TRUE(waitEnabled("AcLoad"));
    presenter.texts.clear();
    silence();
    // A read the link holds back (the line still owes the last reply) fails at once without
    // a wait: the port's count of the requests that held the thread is what tells.
    int held = port->HeldRequests();
    probe.start();
    window->action(QStringLiteral("AcLoad"))->trigger();
    probe.stop();
    EXPECT_TRUE(probe.turnedOnTheLine) << "the running program's question held the thread";
    EXPECT_EQ(port->HeldRequests(), held) << "a read held the thread while the controller was silent";
    EXPECT_FALSE(linkCommandsOn);
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    dbl.clearFaults();
    ASSERT_TRUE(waitEnabled("AcLoad")) << "linked again";
    presenter.texts.clear();
    windowSeen = false;
    // The load goes through; once its window has closed the controller is silent.
    whenModal<TFmLoad>([&](TFmLoad *w) {
        QObject::connect(w, &QDialog::finished, w, [&] {
            silence();
            probe.start();
        });
    });
    held = port->HeldRequests();
    window->action(QStringLiteral("AcLoad"))->trigger();
    probe.stop();
    EXPECT_TRUE(windowSeen);
    EXPECT_TRUE(probe.turnedOnTheLine) << "the reads after the load held the thread";
    EXPECT_EQ(port->HeldRequests(), held) << "a read held the thread while the controller was silent";
    EXPECT_FALSE(linkCommandsOn);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    dbl.clearFaults();
}

// A program the syntax check refuses: the statistics show the failure once and open no
// window; the load window stops at it, and its editor button opens the ladder editor at
// the failing cell.
TEST_F(MainWindowLoad, ACompileFailureIsShownOnceAndOpensTheEditorAtItsCell)
{
    startLinkedWindow();
    makeTemplate({"NOC=R1 - - - - - - - - RLY=R100", ". . . . . . . . . BBK=T0", ". . . . . . . . . ENP"});
    newProjectFromTemplate(connectedModel());

    presenter.texts.clear();
    bool statisticsShown = false;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<TFmStat *>(QApplication::activeModalWidget())) {
            statisticsShown = true;
            d->done(1);
        }
    });
    guard.start(10);
    window->AcStatisticsExecute();
    EXPECT_FALSE(statisticsShown);
    ASSERT_EQ(presenter.texts.size(), 1);
    const QString failure = presenter.texts.first();
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    presenter.texts.clear();
    whenModal<TFmLoad>([](TFmLoad *w) {
        auto *poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, w, [w] {
            if (w->BtEdit->isEnabled()) {
                shot(w, QStringLiteral("TFmLoad_main_window_compile_error"));
                w->BtEdit->click();
            }
        });
        poll->start(10);
    });
    triggerWhenEnabled("AcLoad");
    EXPECT_EQ(presenter.texts, QStringList({failure}));
    const AppContext &ctx = GetAppContext();
    ASSERT_NE(ctx.LadderEditorWindow, nullptr);
    EXPECT_EQ(ctx.Editor->CursorLine, 1);
    EXPECT_EQ(ctx.Editor->CursorColumn, 9);
    FreeEditorWindow();
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// A protected controller: the load asks for its password through the password dialog,
// loads, and locks the controller again; a wrong password loads nothing.
TEST_F(MainWindowLoad, AProtectedControllerIsUnlockedForTheLoadAndLockedAgain)
{
    cmdtest::ProtectedController guard(*device, dbl, PasswordHash(env, cmdtest::kPassword));
    startLinkedWindow();
    makeTemplate();
    newProjectFromTemplate(connectedModel());
    const DiskCode disk = writeDiskCode();
    const QByteArray before = device->model().memory();
    auto typePassword = [](const QString &password) {
        whenModal<TfmAcsPassword>([password](TfmAcsPassword *d) {
            QTest::keyClicks(d->Edit1, password);
            QTest::keyClick(d->Edit1, Qt::Key_Return);
        });
    };

    presenter.texts.clear();
    typePassword(QStringLiteral("ERRADA"));
    triggerWhenEnabled("AcDiskLoad");
    EXPECT_EQ(presenter.texts.size(), 1); // the wrong password
    EXPECT_EQ(device->model().memory(), before);
    EXPECT_FALSE(guard.unlocked());
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    presenter.texts.clear();
    typePassword(cmdtest::kPassword);
    chooseFile(disk.path);
    triggerWhenEnabled("AcDiskLoad");
    EXPECT_EQ(memory(int32_t(kBank0), disk.bank0.size()), disk.bank0)
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    // Unlocked with the password's hash, locked again after the load.
    QList<uint16_t> codes;
    for (const testdouble::ScpRequest &r : comptest::requestsOf(dbl, 153))
        if (r.data.size() == 5 && uint8_t(r.data.at(0)) == 0x55)
            codes << uint16_t(uint8_t(r.data.at(1)) | uint8_t(r.data.at(2)) << 8);
    EXPECT_EQ(codes, QList<uint16_t>({PasswordHash(env, cmdtest::kPassword), 0}));
    EXPECT_FALSE(guard.unlocked());
    EXPECT_EQ(env->ControllerAccessCode, 0);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// The FIFO base listing of the developer page reads the double's base; a base whose
// checksum does not match says so and lists what was decoded.
// The firmware action of a later generation opens the firmware window behind the
// controller gate; the chosen file goes into the double and the window stays until closed.
TEST_F(MainWindowLoad, FirmwareActionLoadsAFirmwareFile)
{
    startLinkedWindow();
    using namespace accesstest;
    CodeFileHeader h = headerFor(*device);
    QByteArray body;
    const QByteArray flash = pattern(600, 7);
    addBlock(h, body, int32_t(ControllerDevice::CodeStart + 4096), CodeBlockDescriptor::FlashBlock, flash);
    QTemporaryDir dir;
    const QString path = writeCodeFile(dir, QStringLiteral("FW.EFF"), h, body);
    TfmLoadFirmware::ChooseFile = [path](QWidget *, const QString &, const QString &) { return path; };
    TfrLoadFirmware::PrepareLoader = [](TCodeLoader &loader, TfrLoadFirmware &) { noWaits(loader); };
    int status = -1;
    int busyWhileOpen = -1;
    // The load runs inside the window's own event handling: the answer only looks in
    // on it from a timer and closes the window once the load has ended.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *d = qobject_cast<TfmLoadFirmware *>(QApplication::activeModalWidget());
        if (!d || d->Status() < 0)
            return;
        closer.stop();
        busyWhileOpen = GetMainWindowState().BusyCount;
        status = d->Status();
        d->Frame->tbClose->click();
    });
    closer.start();
    triggerWhenEnabled("AcFirmware");
    TfmLoadFirmware::ChooseFile = nullptr;
    TfrLoadFirmware::PrepareLoader = nullptr;
    EXPECT_EQ(status, 0) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(busyWhileOpen, 1);
    EXPECT_EQ(memory(int32_t(ControllerDevice::CodeStart + 4096), flash.size()), flash);
    EXPECT_FALSE(device->loaderMode());
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

TEST_F(MainWindowLoad, FifoBaseListingFromThePreferences)
{
    startLinkedWindow();
    GetAppPreferences().DeveloperMode = 1;
    auto listing = [this](const QString &screenshot) {
        QString text;
        whenModal<TFmPref>([&text, screenshot](TFmPref *d) {
            d->pc->setCurrentWidget(d->TabCfg);
            d->findChild<QPushButton *>(QStringLiteral("btFifos"))->click();
            text = d->CfgMemo->toPlainText();
            shot(d, screenshot);
            d->reject();
        });
        window->action(QStringLiteral("AcPref"))->trigger();
        return text.split(QLatin1Char('\n'));
    };

    // One FIFO in use, of four pages and one field.
    QByteArray record(FifoBase::RecordSize, '\0');
    record[FifoBase::Revision] = 2;
    record[FifoBase::InUse] = 1;
    record[FifoBase::Configured] = 1;
    record[FifoBase::pageCount(0)] = 4;
    record[FifoBase::nameIndex(0)] = 0x11;
    record[FifoBase::fieldsInUse(0)] = 1;
    record[FifoBase::field(0, 0)] = 2;
    record[FifoBase::field(0, 0) + 1] = 3;
    record[FifoBase::field(0, 0) + 2] = 10;
    QByteArray wire;
    ASSERT_EQ(EncodeFifoBase(record, wire), 0);
    device->model().setFifoWire(wire);

    QStringList lines = listing(QStringLiteral("preferences_dialog_fifo_base_double"));
    ASSERT_EQ(lines.size(), 3 + 4 * 6);
    EXPECT_EQ(lines[0], QStringLiteral("Base de configuração das FIFOs"));
    EXPECT_EQ(lines[2], QStringLiteral("Revision: 2, UsedFifos: 1"));
    EXPECT_EQ(lines[3], QStringLiteral("Fifo 0: Pages: 4, FNameInx: 11h, UsedFields: 1"));
    EXPECT_EQ(lines[4], QStringLiteral("Field 0: Basic: 02h, Derived: 03h, Qnty: 10"));

    wire[3] = 3; // fifos in use, the checksum left as it was
    device->model().setFifoWire(wire);
    lines = listing(QStringLiteral("preferences_dialog_fifo_base_invalid"));
    ASSERT_EQ(lines.size(), 4 + 4 * 6);
    EXPECT_EQ(lines[2], QStringLiteral("Base da Fifo inválida..."));
    EXPECT_EQ(lines[3], QStringLiteral("Revision: 2, UsedFifos: 3"));
    EXPECT_EQ(lines[4], QStringLiteral("Fifo 0: Pages: 4, FNameInx: 11h, UsedFields: 1"));

    // A controller that does not answer: the failure's text is the last line.
    dbl.stop();
    lines = listing(QStringLiteral("preferences_dialog_fifo_base_unread"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines[2].isEmpty());
}

namespace {

// The load commands with the project's hardware dialogs, as the installed program has them.
class MainWindowLoadPaths : public MainWindowLoad
{
protected:
    void SetUp() override
    {
        MainWindowLoad::SetUp();
        InstallHardwareConfiguration();
    }

    int pageWrites() const
    {
        int n = 0;
        for (const testdouble::ScpRequest &r : dbl.requests())
            n += r.command == 156;
        return n;
    }
};

} // namespace

// The ladder editor's compile-load-debug asks what "Compilar e carregar" asks: first that
// the editor's unsaved change goes to the controller (No: nothing is loaded and the change
// can still be discarded), then about the stored project archive (No: nothing is loaded);
// Yes to both loads, the archive going right before the first page. The archive question
// opens over the main window.
TEST_F(MainWindowLoadPaths, TheEditorsLoadAsksWhatTheLoadAsks)
{
    startLinkedWindow();
    makeTemplate();
    newProjectFromTemplate(connectedModel());
    device->putFile(QStringLiteral("MAQUINA.PRJ"), QByteArray(300, 'p'), RemoteFileEntry::ProjectArchive);
    const QString compiled = window->Program()->GetWorkFilePath(QStringLiteral("BLC"));

    // F5's archive question, a real box, belongs to the main window.
    QWidget *boxParent = nullptr;
    RealBoxOnce escape(presenter, [&](QMessageBox *box) {
        boxParent = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    SetMessagePresenter(&escape);
    triggerWhenEnabled("AcLoad");
    SetMessagePresenter(&presenter);
    ASSERT_TRUE(escape.shown());
    EXPECT_EQ(boxParent, window.get());

    // A rung changed in the editor and not saved.
    triggerWhenEnabled("AcLadder");
    auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->activateWindow();
    TLadderEditor *ed = editor->Editor();
    ed->FocusGrid();
    ed->SelectCell(1, 0);
    presenter.texts.clear();
    QTest::keyClick(ed->ScrollBar(), Qt::Key_A);
    ASSERT_TRUE(QTest::qWaitFor([ed] { return ed->EditBox()->IsEditing(); }, 30000))
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    EditorKeys{ed}.operand(QStringLiteral("7"));
    ASSERT_TRUE(GetMainWindowState().UnflushedMask & TAppProgram::PartLbf);
    const auto compileLoadDebug = [&] {
        ASSERT_EQ(editor->RunCommand(214), 0);
        QCoreApplication::sendPostedEvents();
    };

    const QString unsaved = LoadText(59710).section(QLatin1Char('\n'), 0, 0);
    dbl.clearLog();
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    compileLoadDebug();
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[0].startsWith(unsaved)) << presenter.texts[0].toStdString();
    EXPECT_EQ(pageWrites(), 0);
    EXPECT_FALSE(QFileInfo::exists(compiled));
    EXPECT_TRUE(GetMainWindowState().UnflushedMask & TAppProgram::PartLbf);

    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes, MbAnswer::No};
    compileLoadDebug();
    ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[1].contains(QStringLiteral("MAQUINA.PRJ"))) << presenter.texts[1].toStdString();
    EXPECT_EQ(pageWrites(), 0);
    EXPECT_TRUE(device->file(QStringLiteral("MAQUINA.PRJ")).has_value());
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes, MbAnswer::Yes};
    closeFailedLoadWindow();
    compileLoadDebug();
    ASSERT_TRUE(QFileInfo::exists(compiled)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(pageWrites(), 0);
    EXPECT_FALSE(device->file(QStringLiteral("MAQUINA.PRJ")).has_value());
    int lastDelete = -1, firstPage = -1;
    const QList<testdouble::ScpRequest> requests = dbl.requests();
    for (int i = 0; i < requests.size(); ++i) {
        if (requests[i].command == 135 && requests[i].data.contains("MAQUINA.PRJ"))
            lastDelete = i;
        if (requests[i].command == 156 && firstPage < 0)
            firstPage = i;
    }
    EXPECT_GT(firstPage, lastDelete);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    // The editor, minimised while the load ran, is back once it is over.
    EXPECT_TRUE(editor->isVisible() && !editor->isMinimized());

    // F5 from the main window with the editor open: the same.
    window->activateWindow();
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    ASSERT_EQ(GetAppContext().LadderEditorWindow, editor);
    EXPECT_TRUE(editor->isVisible() && !editor->isMinimized());
    EXPECT_FALSE(window->menu(QStringLiteral("MNProj"))->menuAction()->isEnabled());

    // The questions of the editor's command open over the editor, not over the main
    // window.
    editor->activateWindow();
    ed->FocusGrid();
    ed->SelectCell(1, 1);
    QTest::keyClick(ed->ScrollBar(), Qt::Key_A);
    ASSERT_TRUE(QTest::qWaitFor([ed] { return ed->EditBox()->IsEditing(); }, 30000));
    EditorKeys{ed}.operand(QStringLiteral("8"));
    ASSERT_TRUE(GetMainWindowState().UnflushedMask & TAppProgram::PartLbf);
    QWidget *editorBoxParent = nullptr;
    RealBoxOnce editorEscape(presenter, [&](QMessageBox *box) {
        editorBoxParent = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    SetMessagePresenter(&editorEscape);
    compileLoadDebug();
    SetMessagePresenter(&presenter);
    ASSERT_TRUE(editorEscape.shown());
    EXPECT_EQ(editorBoxParent, editor);
    FreeEditorWindow();
}

// Yes to the question about a project for another controller model opens the controller
// configuration; once the linked model is chosen there the load goes on.
TEST_F(MainWindowLoadPaths, YesToTheModelQuestionLoadsOnceTheModelIsChosen)
{
    startLinkedWindow();
    const int32_t model = connectedModel();
    makeTemplate();
    newProjectFromTemplate(model);
    configureController(720);
    const QString compiled = window->Program()->GetWorkFilePath(QStringLiteral("BLC"));
    bool configured = false;
    whenModal<TFmEqpCfg>([&](TFmEqpCfg *d) {
        const std::vector<int32_t> entries = d->ControllerEntries();
        const auto it = std::find(entries.begin(), entries.end(), model);
        ASSERT_NE(it, entries.end());
        d->CbCtrl->setCurrentIndex(int(it - entries.begin()));
        emit d->CbCtrl->activated(d->CbCtrl->currentIndex());
        configured = true;
        d->BitBtn3->click();
    });
    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes};
    dbl.clearLog();
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    EXPECT_TRUE(configured);
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("KYV19X"))) << presenter.texts[0].toStdString();
    EXPECT_EQ(window->Program()->Descriptor().ctrl.modelCode, model);
    EXPECT_TRUE(QFileInfo::exists(compiled)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(pageWrites(), 0);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// Compiling switched off and a change left unsaved in the editor: the load never says that
// the controller receives the change (nothing is compiled); it asks only whether the code
// compiled before goes, and on Yes loads it as it is. The editor keeps its change, the
// project names the time that code was compiled and does not mark it current.
TEST_F(MainWindowLoadPaths, CompilingSwitchedOffTheLoadSaysWhatTheControllerReceives)
{
    startLinkedWindow();
    makeTemplate();
    newProjectFromTemplate(connectedModel());
    const QString compiled = window->Program()->GetWorkFilePath(QStringLiteral("BLC"));
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    ASSERT_TRUE(QFileInfo::exists(compiled)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    const auto readCode = [&] {
        QFile f(compiled);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray code = readCode();
    CodeFileHeader header;
    qint64 length = 0;
    ASSERT_EQ(TCodeGeneration().ReadCodeFileHeader(compiled, header, length), 0);
    AppPreferences &prefs = GetAppPreferences();
    prefs.EffectiveFlags |= OptionFlags::DisableCompile;
    const auto restore = qScopeGuard([&prefs] { prefs.EffectiveFlags &= ~OptionFlags::DisableCompile; });

    triggerWhenEnabled("AcLadder");
    auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->activateWindow();
    TLadderEditor *ed = editor->Editor();
    ed->FocusGrid();
    ed->SelectCell(1, 0);
    QTest::keyClick(ed->ScrollBar(), Qt::Key_A);
    ASSERT_TRUE(QTest::qWaitFor([ed] { return ed->EditBox()->IsEditing(); }, 30000));
    EditorKeys{ed}.operand(QStringLiteral("7"));
    ASSERT_TRUE(GetMainWindowState().UnflushedMask & TAppProgram::PartLbf);

    dbl.clearLog();
    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes};
    window->activateWindow();
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[0].startsWith(QStringLiteral("A compilação e a geração de código estão desabilitadas")))
        << presenter.texts[0].toStdString();
    EXPECT_GT(pageWrites(), 0);
    EXPECT_EQ(readCode(), code);
    EXPECT_TRUE(GetMainWindowState().UnflushedMask & TAppProgram::PartLbf) << "the change is the editor's still";
    EXPECT_FALSE(IsCodeCurrent());
    EXPECT_EQ(window->Program()->Descriptor().lastLoad, header.created);
    shot(window.get(), QStringLiteral("MainWindowLoad_compile_switched_off_loaded"));
}

// A saved project whose compiled program is current, loaded as it stands, is left with
// nothing to save: the load's date is in its files, and the close asks nothing. (A load
// that compiles on the way leaves the new compiled program to the user to save.)
TEST_F(MainWindowLoadPaths, ALoadOfASavedProjectLeavesNothingToSave)
{
    startLinkedWindow();
    makeTemplate();
    newProjectFromTemplate(connectedModel());
    ASSERT_NO_FATAL_FAILURE(saveCloseAndReopen());
    TAppProgram *program = window->Program();
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(window->action(QStringLiteral("AcSave"))->isEnabled()) << "compiled on the way";
    window->action(QStringLiteral("AcSave"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(window->action(QStringLiteral("AcSave"))->isEnabled());

    presenter.texts.clear();
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window->action(QStringLiteral("AcSave"))->isEnabled());
    const double loaded = program->Descriptor().lastLoad;
    window->action(QStringLiteral("AcClose"))->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(program->IsProjectOpen());
    // The load's date is the project's on disk.
    ASSERT_NO_FATAL_FAILURE(reopenFromRecentList());
    EXPECT_EQ(program->Descriptor().lastLoad, loaded);
}
