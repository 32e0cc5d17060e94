// Korvel off the happy road, walked through its windows against the controller double
// running as a program of its own: the double killed and started again on the same
// device or TCP port, killed in the middle of a load, a device path that is not there, a
// station that does not answer, a first-generation project whose expansion module the
// controller lacks, and a project opened while linked. Every failure is one message in
// Portuguese, with the error icon, naming what it concerns; each is saved as a picture.

#include "korvel/app/tests/CommSettingsRoad.h"
#include "korvel/app/tests/MainWindowBase.h"
#include "tests/StartedProgram.h"
#include "korvel/commsetup/ui/CommSetupInstall.h"
#include "korvel/compiler/ui/LoadCommands.h"
#include "korvel/compiler/tests/EditorKeys.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "platform/MessageEvent.h"
#include "korvel/compiler/TControllerAcs.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "comm/ui/TfmLoadFirmware.h"
#include "comm/ui/TfrLoadFirmware.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/hardware/ui/TXioModuleWindow.h"
#include "korvel/hardware/ui/TEqpTreeView.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/online/InspectList.h"
#include "korvel/online/ui/DebuggerInstall.h"
#include "korvel/online/ui/TFmDebugger.h"
#include "korvel/online/TDebuggerCom.h"
#include "korvel/online/ui/TLadDebugger.h"
#include "korvel/terminal/ui/TFmMmi.h"
#include "korvel/terminal/ui/TerminalInstall.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/project/TAppProgram.h"
#include "devsetup/ui/TFmComTest.h"
#include "devsetup/ui/TFmFindS.h"
#include "devsetup/ui/TFmPrgPcSta.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "support/ui/Controls.h"
#include "support/ui/TTrafficLight.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cstdio>
#include <utility>

#include <signal.h>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-road-failures-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// The double program of one generation and station, on a pseudo-terminal reached through
// a fixed device path (a link the test points at the double's terminal, as a serial
// adapter's device comes back under its name) or on a fixed TCP port; it can be killed
// and started again on the same path or port.
class DoubleProcess
{
public:
    DoubleProcess(int generation, int station, bool tcp, const QString &devicePath)
        : m_generation(generation), m_station(station), m_devicePath(devicePath)
    {
        if (tcp) {
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost))
                m_port = probe.serverPort();
        }
    }
    ~DoubleProcess() { stop(); }

    // Further options of the double program (e.g. the modules it holds).
    void setExtraArguments(const QStringList &extra) { m_extra = extra; }

    bool start()
    {
        QStringList args = {QStringLiteral("--generation"), QString::number(m_generation), QStringLiteral("--station"),
                            QString::number(m_station)};
        args << m_extra;
        if (m_port > 0)
            args << QStringLiteral("--tcp") << QString::number(m_port);
        if (!m_program.start(QStringLiteral(KORVEL_SCP_DOUBLE), args))
            return false;
        const QString line = m_program.nextLine(QStringLiteral("serving "));
        if (line.isEmpty())
            return false;
        if (m_port > 0)
            return true;
        m_served = line.mid(8);
        QFile::remove(m_devicePath);
        return QFile::link(m_served, m_devicePath);
    }
    // Killed as a crash or a pulled cable kills it: nothing is said on the line.
    void kill()
    {
        if (!m_program.started())
            return;
        forgetDevice();
        m_program.kill();
        // A killed double leaves the folder of its terminal's link behind.
        if (QFileInfo(m_served).path().contains(QLatin1String("/scp-double-")))
            QDir(QFileInfo(m_served).path()).removeRecursively();
    }
    void stop()
    {
        if (!m_program.started())
            return;
        forgetDevice();
        m_program.stop();
    }
    // Stopped and let go on again, as a controller busy for a moment is: it holds its
    // line and answers nothing meanwhile.
    void pause(bool paused) { m_program.pause(paused); }
    int port() const { return m_port; }
    // Served on the TCP port of `other` (another controller put in its place).
    void takePortOf(const DoubleProcess &other) { m_port = other.port(); }
    int station() const { return m_station; }
    const QString &devicePath() const { return m_devicePath; }

private:
    // The link goes before the program: the number of its pseudo-terminal is free once
    // the program is gone, and a port reopening the link must not reach another test's.
    void forgetDevice()
    {
        if (m_port == 0)
            QFile::remove(m_devicePath);
    }

    int m_generation;
    int m_station;
    QString m_devicePath;
    QStringList m_extra;
    QString m_served;
    int m_port = 0;
    StartedProgram m_program;
};

// The remote I/O unit (GIW590) the first generation's compact controller takes in its
// expansion slot; the double has none.
constexpr int32_t kExpansionModule = 105530000;

using commroad::pick;

// Records every message with its icon, answers as the queue presenter does, and saves
// the box the program would show as a picture.
class ShotPresenter : public QueuePresenter
{
public:
    int present(const QString &caption, const QString &text, unsigned flags) override
    {
        icons << int(flags & MbFlags::IconMask);
        if (!shotName.isEmpty()) {
            QMessageBox box;
            box.setWindowTitle(caption);
            box.setText(text);
            switch (flags & MbFlags::IconMask) {
            case MbFlags::IconError: box.setIcon(QMessageBox::Critical); break;
            case MbFlags::IconQuestion: box.setIcon(QMessageBox::Question); break;
            case MbFlags::IconWarning: box.setIcon(QMessageBox::Warning); break;
            default: box.setIcon(QMessageBox::Information); break;
            }
            if ((flags & MbFlags::ButtonMask) == MbFlags::YesNo)
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.show();
            shot(&box, std::exchange(shotName, QString()));
        }
        return QueuePresenter::present(caption, text, flags);
    }
    QList<int> icons;
    // The next message is saved under this name.
    QString shotName;
};

class RoadFailures : public MainWindowBase
{
protected:
    void SetUp() override
    {
        SetUpMainWindow("compiler_tests", Delivered::AllCopied, [] {
            InstallLoadCommands();
            InstallCommSetupWindows();
            InstallDebugger();
            InstallHardwareConfiguration();
            InstallIOModuleWindows();
            InstallTerminalWindows();
        });
        SetMessagePresenter(&shots);
        shots.otherwise = MbAnswer::Yes;
        shots.yesToQuestions = true;
    }
    void TearDown() override
    {
        if (GetAppContext().DebuggerWindow)
            FreeDebuggerWindow();
        MainWindowBase::TearDown();
    }

    QString shown() const { return shots.texts.join(QLatin1Char('|')); }
    QString device() const { return data.filePath(QStringLiteral("ttyKorvelDouble")); }
    void clearShown()
    {
        shots.texts.clear();
        shots.icons.clear();
    }
    // The one message shown since the last clear, with the error icon.
    void expectOneError(const QString &mustContain)
    {
        ASSERT_EQ(shots.texts.size(), 1) << shown().toStdString();
        EXPECT_TRUE(shots.texts[0].contains(mustContain)) << shown().toStdString();
        EXPECT_EQ(shots.icons.value(0), int(MbFlags::IconError)) << shown().toStdString();
    }
    bool waitEnabled(const char *name)
    {
        QAction *a = action(name);
        return a && WaitFor([a] { return a->isEnabled(); });
    }
    bool linked() const { return window->CtrlCom() && window->CtrlCom()->Identified; }

    void newSavedProject(const QString &name)
    {
        newProject(name);
        if (HasFatalFailure())
            return;
        const QString path = dataFile(QStringLiteral("Projetos/%1/%1.PJW").arg(name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        chooseFile(path);
        action("AcSave")->trigger();
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(path); }));
    }

    // The controller model, with `module` (a database code, 0 for none) in slot 1.
    void controllerSetup(int32_t model, int32_t module)
    {
        bool asked = false;
        whenModal<TFmEqpCfg>([&](TFmEqpCfg *d) {
            asked = true;
            const auto &models = d->ControllerEntries();
            pick(d->CbCtrl, int(std::find(models.begin(), models.end(), model) - models.begin()));
            if (module != 0) {
                for (const TEqpTreeMan &m : d->TreeView1->Records())
                    if (m.NodeType == TEqpTreeMan::SlotNode && m.Rack == 0 && m.Slot == 1 && m.Channel == -1)
                        d->TreeView1->setCurrentItem(m.Node);
                const auto &codes = d->ModuleEntries();
                pick(d->CbMod, int(std::find(codes.begin(), codes.end(), module) - codes.begin()));
            }
            d->BitBtn3->click();
        });
        action("AcCtrlSetup")->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(asked);
        ASSERT_EQ(window->Program()->Descriptor().ctrl.modelNumber, model) << shown().toStdString();
    }

    // The settings dialog: COM1 on `path`, or the TCP channel of the double's port with
    // the double's station and 255 linked to it; confirmed.
    void settings(const DoubleProcess &dbl, const QString &path)
    {
        commroad::Link link;
        link.devicePath = path;
        link.tcpPort = dbl.port();
        link.station = dbl.station();
        link.shown = [this] { return shown(); };
        ASSERT_NO_FATAL_FAILURE(commroad::configure(*window, link));
    }

    // The station typed into the station dialog of the status bar.
    void station(int number)
    {
        commroad::Link link;
        link.station = number;
        link.shown = [this] { return shown(); };
        ASSERT_NO_FATAL_FAILURE(commroad::station(*window, link));
        flush();
    }

    // "Procura" in the station search window (after `before` has acted on it), which is
    // then closed; the station it shows.
    QString searchStation(const std::function<void(TFmFindS *)> &before = {})
    {
        QString found;
        whenModal<TFmFindS>([&](TFmFindS *d) {
            if (before)
                before(d);
            d->SbIdentifica->click();
            WaitFor([&] { return !d->StIdSta->text().isEmpty(); });
            found = d->StIdSta->text();
            d->BtClose->click();
        });
        EXPECT_TRUE(waitEnabled("AcFindId"));
        action("AcFindId")->trigger();
        flush();
        return found;
    }

    // Port and station set from the windows; the main window links.
    void link(const DoubleProcess &dbl)
    {
        ASSERT_NO_FATAL_FAILURE(settings(dbl, dbl.devicePath()));
        ASSERT_NO_FATAL_FAILURE(station(dbl.station()));
        ASSERT_TRUE(WaitFor([&] { return linked(); })) << shown().toStdString();
    }

    // "Compilar e carregar" with `during` called on every step of the bar while the load
    // runs; the window's picture as it ended and whether the run failed. A failed compile
    // leaves the window open (it is closed here, `leftOpen` set); a failed load closes it
    // with its message.
    bool compileAndLoad(const QString &picture, const std::function<void(TFmLoad *)> &during = {})
    {
        bool failed = false;
        leftOpen = false;
        whenModal<TFmLoad>([&](TFmLoad *w) {
            if (during)
                QObject::connect(w->PBar, &QProgressBar::valueChanged, w, [w, during] { during(w); });
            const auto ended = [&, w, picture] {
                failed = true;
                barAtEnd = w->PBar->value();
                loadLight = loadLightOf(w);
                shot(w, picture);
            };
            QObject::connect(w, &QDialog::finished, w, [&, w, ended] {
                if (!failed && w->Context() && w->Context()->RunResult() != 0)
                    ended();
            });
            auto *poll = new QTimer(w);
            QObject::connect(poll, &QTimer::timeout, w, [&, w, poll, ended] {
                if (w->BtEnd->isEnabled() && !w->Running()) {
                    poll->stop();
                    ended();
                    leftOpen = true;
                    w->BtEnd->click();
                }
            });
            poll->start(20);
        });
        EXPECT_TRUE(waitEnabled("AcLoad")) << shown().toStdString();
        action("AcLoad")->trigger();
        return failed;
    }

    // The rungs `rungs` types into the ladder editor, the program's end put on line
    // `endLine` from the editor's flow palette, saved with Ctrl+S; the editor is closed
    // again.
    void ladder(const std::function<void(TFmEditor *, TLadderEditor *)> &rungs, int endLine)
    {
        action("AcLadder")->trigger();
        auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        TLadderEditor *ed = editor->Editor();
        if (rungs) {
            editor->activateWindow();
            ed->FocusGrid();
            rungs(editor, ed);
            if (HasFatalFailure())
                return;
        }
        ed->SelectCell(endLine, 0);
        QTest::mouseClick(editor->Button(QStringLiteral("TbFlux"), 5), Qt::LeftButton);
        QCoreApplication::sendPostedEvents();
        ed->FocusGrid();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : editor, Qt::Key_S, Qt::ControlModifier);
        const QString lbf = window->Program()->GetWorkFilePath(QStringLiteral("LBF"));
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(lbf); }));
        action("AcLadder")->trigger();
        flush();
    }
    void endOnlyLadder() { ladder({}, 0); }
    // The double `dbl` started and linked to a new project `name` of only the end, compiled
    // and loaded into it through the windows (`shot` names the load's picture).
    void loadedEndOnly(DoubleProcess &dbl, const QString &name, const QString &shot)
    {
        ASSERT_TRUE(dbl.start());
        ASSERT_NO_FATAL_FAILURE(linkedProject(dbl, name));
        ASSERT_NO_FATAL_FAILURE(endOnlyLadder());
        ASSERT_NO_FATAL_FAILURE(station(dbl.station()));
        ASSERT_TRUE(WaitFor([&] { return shownLinked(); })) << linkShown().toStdString();
        ASSERT_FALSE(compileAndLoad(shot)) << shown().toStdString();
    }
    // One rung "MOV M10 D10 -> R5" and the end.
    void movLadder()
    {
        ladder([](TFmEditor *editor, TLadderEditor *ed) {
            const EditorKeys keys{ed};
            ed->SelectCell(0, 0);
            keys.key(Qt::Key_M);
            ASSERT_NO_FATAL_FAILURE(keys.operand(QStringLiteral("M10")));
            ASSERT_NO_FATAL_FAILURE(keys.operand(QStringLiteral("D10")));
            ed->SelectCell(0, 1);
            keys.key(Qt::Key_B);
            ASSERT_NO_FATAL_FAILURE(keys.operand(QStringLiteral("R5")));
            for (int c = 1; c < 9; ++c) {
                ed->SelectCell(0, c);
                if (TBaseLadElement::ElementCode(*editor->Program()->CellAt(0, c)) != LadderCode::HorizontalLink)
                    keys.key(Qt::Key_H);
            }
        }, 2);
        window->activateWindow();
    }

    // A project of the third generation's KYV19X, saved as `name`, linked to `dbl`.
    // `model`: the double's own, so that no load asks about another model whether or not
    // the identification has answered by then.
    void linkedProject(const DoubleProcess &dbl, const QString &name, int32_t model = 902)
    {
        ASSERT_NO_FATAL_FAILURE(startWindow());
        ASSERT_NO_FATAL_FAILURE(newSavedProject(name));
        ASSERT_NO_FATAL_FAILURE(controllerSetup(model, 0));
        ASSERT_NO_FATAL_FAILURE(link(dbl));
        ASSERT_TRUE(WaitFor([&] { return shownLinked(); })) << linkShown().toStdString();
    }

    // Opens `name` from the recent list of the project menu.
    void openRecent(const QString &name)
    {
        QAction *recent = nullptr;
        for (QAction *a : window->menu(QStringLiteral("MNProj"))->actions())
            if (a->isVisible() && a->text().contains(name, Qt::CaseInsensitive))
                recent = a;
        ASSERT_NE(recent, nullptr);
        // Nothing the user did with no project open (the station chosen, the port set)
        // is a change to save: opening asks nothing.
        clearShown();
        shots.yesToQuestions = false;
        shots.otherwise = MbAnswer::No;
        recent->trigger();
        const bool opened = WaitFor([&] { return window->Program()->IsProjectOpen(); });
        shots.yesToQuestions = true;
        shots.otherwise = MbAnswer::Yes;
        ASSERT_TRUE(opened) << shown().toStdString();
        flush();
        EXPECT_FALSE(shown().contains(QStringLiteral("Projeto corrente foi modificado"))) << shown().toStdString();
    }

    // What the main window says of the link: the controller pane's heading, the info
    // panel of the footer and the connection lamp.
    QString linkShown() const
    {
        return QStringLiteral("%1 / %2 / lamp %3")
            .arg(window->HcCtrl->text(), window->sbInfoPanel->panelText(0))
            .arg(window->ConnLight->trafficLight());
    }
    // The station marked failed and the main window says so.
    bool shownFailed() const
    {
        return !linked() && window->ConnLight->trafficLight() == int(st1Vermelho)
            && window->HcCtrl->text() == QStringLiteral("Controlador não Conectado")
            && window->sbInfoPanel->panelText(0) == QStringLiteral("Modo Offline");
    }
    // Linked again and the main window says so.
    bool shownLinked() const
    {
        return linked() && window->ConnLight->trafficLight() == int(st1Verde)
            && window->HcCtrl->text() == QStringLiteral("Controlador Conectado");
    }

    // The state of the window's "Carga" light.
    static int loadLightOf(TFmLoad *w)
    {
        const QList<TTrafficLight *> lights = w->findChildren<TTrafficLight *>();
        return lights.size() == 4 ? lights[3]->trafficLight() : -1;
    }

    ShotPresenter shots;
    int barAtEnd = -1;
    int loadLight = -1;
    bool leftOpen = false;
};

// The double killed: "Conectar" says which port did not open; started again on the same
// device path or TCP port, "Conectar" links again and says so, and once linked it says
// so again (never that a module is missing). A confirmed settings dialog, unchanged,
// reopens the port and links too.
TEST_F(RoadFailures, ConnectLinksAgainAfterTheDoubleComesBack)
{
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pty");
        DoubleProcess dbl(4, 1, tcp, device());
        ASSERT_TRUE(dbl.start());
        ASSERT_NO_FATAL_FAILURE(startWindow());
        if (!tcp) {
            // A first start names no station: the port opens, and "Conectar" says the
            // station is what is missing.
            ASSERT_EQ(window->Session().Station(-1), -1);
            ASSERT_NO_FATAL_FAILURE(settings(dbl, dbl.devicePath()));
            clearShown();
            shots.shotName = QStringLiteral("road_failure_no_station");
            action("AcConnect")->trigger();
            flush();
            ASSERT_EQ(shots.texts.size(), 1) << shown().toStdString();
            EXPECT_EQ(shots.icons.value(0), int(MbFlags::IconWarning));
            EXPECT_TRUE(shots.texts[0].contains(QStringLiteral("nenhum controlador foi escolhido"))) << shown().toStdString();
            EXPECT_TRUE(shots.texts[0].contains(device())) << shown().toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(link(dbl));

        dbl.kill();
        clearShown();
        shots.shotName = QStringLiteral("road_failure_lost_%1").arg(tcp ? "tcp" : "pty");
        action("AcConnect")->trigger();
        flush();
        ASSERT_EQ(shots.texts.size(), 1) << shown().toStdString();
        EXPECT_EQ(shots.icons.value(0), int(MbFlags::IconError));
        EXPECT_TRUE(shots.texts[0].contains(tcp ? QStringLiteral("127.0.0.1:%1").arg(dbl.port()) : device()))
            << shown().toStdString();
        EXPECT_FALSE(linked()) << shown().toStdString();

        ASSERT_TRUE(dbl.start());
        clearShown();
        action("AcConnect")->trigger();
        ASSERT_TRUE(WaitFor([&] { return linked(); })) << shown().toStdString();
        ASSERT_EQ(shots.texts.size(), 1) << shown().toStdString();
        EXPECT_TRUE(shots.texts[0].startsWith(QStringLiteral("Controlador conectado: estação 1"))) << shown().toStdString();

        // Once more while linked.
        clearShown();
        action("AcConnect")->trigger();
        ASSERT_TRUE(WaitFor([&] { return linked(); }));
        flush();
        EXPECT_FALSE(shown().contains(QStringLiteral("Módulo não existe"))) << shown().toStdString();
        ASSERT_EQ(shots.texts.size(), 1) << shown().toStdString();
        EXPECT_TRUE(shots.texts[0].startsWith(QStringLiteral("Controlador conectado"))) << shown().toStdString();

        // The station search open while the line goes away: its search fails; with the
        // double back the next search opens the port again and finds the station.
        clearShown();
        bool restarted = false;
        const QString found = searchStation([&](TFmFindS *d) {
            dbl.kill();
            d->SbIdentifica->click();
            restarted = dbl.start();
        });
        ASSERT_TRUE(restarted);
        EXPECT_EQ(found, QStringLiteral("1")) << shown().toStdString();

        // The same with the communication test: its connect fails while the double is
        // gone and succeeds once it is back.
        QString log;
        restarted = false;
        whenModal<TFmComTest>([&](TFmComTest *d) {
            dbl.kill();
            d->SbConnect->click();
            restarted = dbl.start();
            d->SbConnect->click();
            log = d->MeLog->toPlainText();
            d->BtClose->click();
        });
        ASSERT_TRUE(waitEnabled("AcComTest"));
        action("AcComTest")->trigger();
        flush();
        ASSERT_TRUE(restarted);
        const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << log.toStdString();
        EXPECT_TRUE(lines[1].contains(QStringLiteral("Sucesso na Conexão"))) << log.toStdString();

        // Lost again, back again: the settings confirmed as they stand link again.
        dbl.kill();
        ASSERT_TRUE(dbl.start());
        clearShown();
        bool confirmed = false;
        whenModal<TFmScpCfg>([&](TFmScpCfg *d) {
            for (QAbstractButton *b : d->Buttons->buttons())
                if (d->Buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    b->click();
            confirmed = true;
        });
        action("AcCfgCom")->trigger();
        ASSERT_TRUE(confirmed);
        ASSERT_TRUE(WaitFor([&] { return linked(); })) << shown().toStdString();
        EXPECT_TRUE(shown().contains(QStringLiteral("Controlador conectado"))) << shown().toStdString();
        shot(window.get(), QStringLiteral("road_failure_relinked_%1").arg(tcp ? "tcp" : "pty"));
        window.reset();
    }
}

// A wrong device path and a station that does not answer each give one error naming
// them, in Portuguese.
TEST_F(RoadFailures, WrongPathAndWrongStationAreNamed)
{
    DoubleProcess dbl(4, 1, false, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(startWindow());

    const QString wrong = data.filePath(QStringLiteral("ttyNaoExiste"));
    clearShown();
    shots.shotName = QStringLiteral("road_failure_wrong_path");
    ASSERT_NO_FATAL_FAILURE(settings(dbl, wrong));
    ASSERT_NO_FATAL_FAILURE(expectOneError(QStringLiteral("Não foi possível abrir a porta de comunicação: porta COM1, dispositivo %1").arg(wrong)));
    EXPECT_TRUE(shots.texts.value(0).contains(QStringLiteral("Porta de comunicação não encontrada"))) << shown().toStdString();

    ASSERT_NO_FATAL_FAILURE(link(dbl));
    clearShown();
    shots.shotName = QStringLiteral("road_failure_wrong_station");
    ASSERT_NO_FATAL_FAILURE(station(7));
    ASSERT_NO_FATAL_FAILURE(expectOneError(QStringLiteral("O controlador da estação 7 não respondeu (porta COM1, dispositivo %1)").arg(device())));
    EXPECT_FALSE(linked());
}

// A new project saved into a folder that does not exist (typed into the save dialog):
// one error names the file, the folder and why; Ctrl+S then asks for a place instead of
// failing on the same path, and the project is saved where the user says.
TEST_F(RoadFailures, ASaveIntoAMissingFolderNamesItAndTheNextSaveAsksWhere)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("sem_pasta")));
    const QString missing = dataFile(QStringLiteral("Projetos/nao_existe"));
    clearShown();
    shots.shotName = QStringLiteral("road_failure_save_missing_folder");
    chooseFile(missing + QStringLiteral("/sem_pasta.PJW"));
    action("AcSave")->trigger();
    flush();
    ASSERT_NO_FATAL_FAILURE(expectOneError(QStringLiteral("Falha ao salvar arquivo .PJW\n%1/sem_pasta.PJW").arg(missing)));
    EXPECT_TRUE(shots.texts[0].endsWith(QStringLiteral("\n%1: a pasta não existe").arg(missing))) << shown().toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));

    // The next save asks where (the save dialog), and a folder that exists takes it.
    EXPECT_EQ(action("AcSave")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    const QString chosen = dataFile(QStringLiteral("Projetos/sem_pasta.PJW"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(chosen).absolutePath()));
    bool asked = false;
    whenModal<QFileDialog>([&](QFileDialog *d) {
        asked = true;
        d->selectFile(chosen);
        static_cast<QDialog *>(d)->accept();
    });
    clearShown();
    action("AcSave")->trigger();
    flush();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(QFileInfo::exists(chosen)) << shown().toStdString();
    EXPECT_TRUE(shots.texts.isEmpty()) << shown().toStdString();
    // Saved once, the project saves on its path again without asking.
    asked = false;
    action("AcSave")->trigger();
    flush();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(shots.texts.isEmpty()) << shown().toStdString();
}

// The station dialog of the status bar opens at the station in use: empty while none
// is chosen (never "-1"), at the station "Procura" just found, and at the station
// linked once one is.
TEST_F(RoadFailures, TheStationDialogOpensAtTheStationInUse)
{
    DoubleProcess dbl(4, 1, false, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_EQ(window->Session().Station(-1), -1);
    ASSERT_NO_FATAL_FAILURE(settings(dbl, dbl.devicePath()));
    // What the dialog shows when the status bar's field is clicked; cancelled unless
    // `confirm`.
    const auto offered = [&](bool confirm, const QString &picture) {
        QString text;
        whenModal<TFmPrgPcSta>([&](TFmPrgPcSta *d) {
            text = d->EdStation->text();
            shot(d, picture);
            (confirm ? d->SbProg : d->BitBtn1)->click();
        });
        QTest::mouseClick(window->StId, Qt::LeftButton);
        flush();
        return text;
    };
    EXPECT_EQ(offered(false, QStringLiteral("road_station_none")), QString());

    ASSERT_EQ(searchStation(), QStringLiteral("1")) << shown().toStdString();

    EXPECT_EQ(offered(true, QStringLiteral("road_station_found")), QStringLiteral("1"));
    ASSERT_TRUE(WaitFor([&] { return linked(); })) << shown().toStdString();
    EXPECT_EQ(offered(false, QStringLiteral("road_station_in_use")), QStringLiteral("1"));
}

// Where a load is cut: the double of `generation`, the project's controller `model`,
// and the first bar value at or above `killAt` (with the load running) at which the
// double is killed: 1 in the middle of the code, 99 once the last block is written and
// the load's closing steps (force table, commit, restart) are under way.
struct LoadCut {
    int generation;
    int32_t model;
    int killAt;
};

class InterruptedLoads : public RoadFailures, public ::testing::WithParamInterface<LoadCut>
{
};

// The double killed while the load runs: the bar stays where the load stopped, below its
// end, the load light red, and the message says the load was interrupted and what the
// controller may hold; once linked again the next load is clean.
TEST_P(InterruptedLoads, TheBarStaysWhereTheLoadStoppedAndTheNextLoadIsClean)
{
    const LoadCut cut = GetParam();
    DoubleProcess dbl(cut.generation, 1, false, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newSavedProject(QStringLiteral("carga")));
    ASSERT_NO_FATAL_FAILURE(controllerSetup(cut.model, 0));
    ASSERT_NO_FATAL_FAILURE(link(dbl));
    ASSERT_NO_FATAL_FAILURE(endOnlyLadder());

    const QString name = QStringLiteral("road_failure_load_interrupted_g%1_at%2").arg(cut.generation).arg(cut.killAt);
    int barAtKill = -1;
    QStringList seen;
    clearShown();
    shots.shotName = name;
    const bool failed = compileAndLoad(name + QStringLiteral("_window"), [&](TFmLoad *w) {
        const int value = w->PBar->value();
        seen << QString::number(value);
        if (barAtKill < 0 && loadLightOf(w) == st1Amarelo && value >= cut.killAt) {
            barAtKill = value;
            dbl.kill();
        }
    });
    const std::string steps = seen.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(failed) << shown().toStdString() << " bar: " << steps;
    ASSERT_GT(barAtKill, 0) << shown().toStdString() << " bar: " << steps;
    EXPECT_GE(barAtEnd, barAtKill) << steps;
    EXPECT_LT(barAtEnd, 100) << steps;
    EXPECT_EQ(loadLight, st1Vermelho);
    // The window went with the load's message: nothing is left holding the main window.
    EXPECT_FALSE(leftOpen);
    ASSERT_NO_FATAL_FAILURE(expectOneError(QStringLiteral("A carga do programa foi interrompida")));
    EXPECT_TRUE(shots.texts[0].contains(QStringLiteral("gravado só em parte e o controlador está parado")))
        << shown().toStdString();
    // The cause goes on the sentence after its colon: no capital of a new sentence there
    // (a name such as SCP keeps its capitals).
    const QString &text = shots.texts[0];
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    ASSERT_TRUE(colon >= 0 && colon + 3 < text.size()) << shown().toStdString();
    const QChar first = text.at(colon + 2), next = text.at(colon + 3);
    EXPECT_FALSE(first.isUpper() && (next.isSpace() || next.isLower())) << shown().toStdString();

    ASSERT_TRUE(dbl.start());
    action("AcConnect")->trigger();
    ASSERT_TRUE(WaitFor([&] { return linked(); })) << shown().toStdString();
    clearShown();
    EXPECT_FALSE(compileAndLoad(name + QStringLiteral("_after_relink"))) << shown().toStdString();
    for (const int icon : shots.icons)
        EXPECT_NE(icon, int(MbFlags::IconError)) << shown().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Generations, InterruptedLoads,
                         ::testing::Values(LoadCut{1, 500, 99}, LoadCut{2, 900, 99}, LoadCut{3, 9001, 99},
                                           LoadCut{4, 902, 1}, LoadCut{4, 902, 99}),
                         [](const ::testing::TestParamInfo<LoadCut> &info) {
                             return "g" + std::to_string(info.param.generation) + "_at" + std::to_string(info.param.killAt);
                         });

// A first-generation project with an expansion module in slot 1 that the controller
// does not have: the load names the module, the slot and the station.
TEST_F(RoadFailures, AMissingExpansionModuleIsNamed)
{
    DoubleProcess dbl(1, 1, false, device());
    dbl.setExtraArguments({QStringLiteral("--modules"), QStringLiteral("none")});
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newSavedProject(QStringLiteral("expansao")));
    ASSERT_NO_FATAL_FAILURE(controllerSetup(500, kExpansionModule));
    ASSERT_NO_FATAL_FAILURE(link(dbl));
    ASSERT_NO_FATAL_FAILURE(endOnlyLadder());
    const ModuleConfigStruct &module = window->Program()->Descriptor().ctrl.racks[0].modules[1];
    clearShown();
    shots.shotName = QStringLiteral("road_failure_expansion_module");
    ASSERT_TRUE(compileAndLoad(QStringLiteral("road_failure_expansion_module_window"))) << shown().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectOneError(
        QStringLiteral("O módulo de expansão %1 do slot 1, definido no projeto, não foi encontrado no controlador da estação 1")
            .arg(module.moduleName().trimmed())));
}

// A project for the third generation's KYV19X against a linked dual-port eKYV170: before
// anything is compiled both are named; No stops, Yes opens the controller configuration.
TEST_F(RoadFailures, AnotherControllerModelIsNamedBeforeCompiling)
{
    DoubleProcess dbl(3, 1, false, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newSavedProject(QStringLiteral("outro_modelo")));
    ASSERT_NO_FATAL_FAILURE(controllerSetup(902, 0));
    ASSERT_NO_FATAL_FAILURE(link(dbl));
    // A load window that opens is closed at once and counted.
    int loadWindows = 0;
    auto *watch = new QTimer(window.get());
    QObject::connect(watch, &QTimer::timeout, [&loadWindows] {
        if (auto *w = qobject_cast<TFmLoad *>(QApplication::activeModalWidget())) {
            ++loadWindows;
            w->done(TFmLoad::ResultCancel);
        }
    });
    watch->start(5);

    clearShown();
    shots.yesToQuestions = false;
    shots.otherwise = MbAnswer::No;
    shots.shotName = QStringLiteral("road_failure_other_model");
    ASSERT_TRUE(waitEnabled("AcLoad"));
    action("AcLoad")->trigger();
    flush();
    ASSERT_EQ(shots.texts.size(), 1) << shown().toStdString();
    EXPECT_TRUE(shots.texts[0].startsWith(QStringLiteral("O controlador conectado é ")));
    EXPECT_TRUE(shots.texts[0].contains(QStringLiteral(", mas o projeto é para KYV19X."))) << shown().toStdString();
    EXPECT_EQ(loadWindows, 0);

    shots.yesToQuestions = true;
    shots.otherwise = MbAnswer::Yes;
    bool configuration = false;
    whenModal<TFmEqpCfg>([&](TFmEqpCfg *d) {
        configuration = true;
        d->reject();
    });
    action("AcLoad")->trigger();
    ASSERT_TRUE(WaitFor([&] { return configuration; })) << shown().toStdString();
    EXPECT_EQ(loadWindows, 0);
    watch->stop();
}

// A project whose descriptor names no station opens on the station of the link; one
// that names its own station shows it.
TEST_F(RoadFailures, AProjectOpenedWhileLinkedKeepsTheStation)
{
    DoubleProcess dbl(4, 3, false, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newSavedProject(QStringLiteral("sem_estacao")));
    action("AcClose")->trigger();
    flush();
    ASSERT_NO_FATAL_FAILURE(link(dbl));
    // Port and station set with no project open leave nothing to save.
    EXPECT_FALSE(action("AcSave")->isEnabled());

    ASSERT_NO_FATAL_FAILURE(openRecent(QStringLiteral("sem_estacao")));
    EXPECT_EQ(window->StId->text(), QStringLiteral("3"));
    EXPECT_EQ(window->Session().Station(-1), 3);
    ASSERT_TRUE(WaitFor([&] { return linked(); })) << shown().toStdString();
    shot(window.get(), QStringLiteral("road_failure_project_keeps_station"));

    // The project takes station 5 of its own, saved; opened again while the link is at
    // station 3, it shows 5.
    ASSERT_NO_FATAL_FAILURE(station(5));
    action("AcSave")->trigger();
    flush();
    action("AcClose")->trigger();
    flush();
    ASSERT_NO_FATAL_FAILURE(station(3));
    ASSERT_TRUE(WaitFor([&] { return linked(); })) << shown().toStdString();
    EXPECT_FALSE(action("AcSave")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(openRecent(QStringLiteral("sem_estacao")));
    EXPECT_EQ(window->StId->text(), QStringLiteral("5"));
}

// A controller that stops answering for a moment while the ladder editor stays open
// behind the main window: the poll finds the station failed, and once it answers again
// the main window links again by itself.
TEST_F(RoadFailures, ALinkLostBehindTheOpenEditorComesBackByItself)
{
    DoubleProcess dbl(4, 1, false, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newSavedProject(QStringLiteral("volta")));
    ASSERT_NO_FATAL_FAILURE(controllerSetup(902, 0));
    ASSERT_NO_FATAL_FAILURE(link(dbl));
    action("AcLadder")->trigger();
    auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    window->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    clearShown();

    dbl.pause(true);
    const bool lost = WaitFor([&] { return !linked(); }, 60000);
    dbl.pause(false);
    ASSERT_TRUE(lost) << shown().toStdString();
    ASSERT_TRUE(WaitFor([&] { return linked() && window->CtrlLight->trafficLight() != int(st1Cinza); }, 60000))
        << shown().toStdString();
    EXPECT_EQ(GetAppContext().LadderEditorWindow, editor);
    shot(window.get(), QStringLiteral("road_failure_link_back_behind_editor"));
}

// Over TCP the double killed and started again on the same port, with the main window
// alone, with the debugger open and with a module window open: the station is marked
// failed (connection lamp red, "Controlador não Conectado", "Modo Offline"), the
// debugger's values turn stale, and once a double listens again the link comes back by
// itself. One session, one state: what a module window finds, the main window shows.
TEST_F(RoadFailures, AControllerKilledOverTcpIsNoticedAndComesBack)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(linkedProject(dbl, QStringLiteral("tcp")));
    clearShown();

    // The main window alone.
    window->activateWindow();
    dbl.kill();
    ASSERT_TRUE(WaitFor([&] { return shownFailed(); }, 60000)) << linkShown().toStdString();
    shot(window.get(), QStringLiteral("road_failure_tcp_killed_idle"));
    ASSERT_TRUE(dbl.start());
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();
    shot(window.get(), QStringLiteral("road_failure_tcp_back_idle"));

    // The debugger open on a loaded program: M10 read, then stale, then read again.
    ASSERT_NO_FATAL_FAILURE(movLadder());
    ASSERT_FALSE(compileAndLoad(QStringLiteral("road_failure_tcp_load"))) << shown().toStdString();
    ASSERT_TRUE(waitEnabled("AcDebug")) << shown().toStdString();
    action("AcDebug")->trigger();
    auto *debugger = qobject_cast<TFmDebugger *>(GetAppContext().DebuggerWindow);
    ASSERT_NE(debugger, nullptr) << shown().toStdString();
    TLadDebugger *view = debugger->View();
    ASSERT_NE(view, nullptr);
    debugger->activateWindow();
    const auto m10 = [&] { return view->CellOperandText(0, 0, 0); };
    const auto read = [&] { bool number = false; m10().toInt(&number); return number; };
    ASSERT_TRUE(WaitFor(read)) << m10().toStdString();
    dbl.kill();
    ASSERT_TRUE(WaitFor([&] { return m10().startsWith(QLatin1Char('?')) && shownFailed(); }, 60000))
        << m10().toStdString() << " " << linkShown().toStdString();
    shot(debugger, QStringLiteral("road_failure_tcp_killed_debugger"));
    shot(window.get(), QStringLiteral("road_failure_tcp_killed_debugger_main"));
    // The double comes back empty: the link returns, and what the debugger showed of the
    // program stays unknown, as the controller holds no program now.
    ASSERT_TRUE(dbl.start());
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();
    ASSERT_TRUE(WaitFor([&] { return view->Engine() && view->Engine()->StateKnown(); }, 60000));
    EXPECT_TRUE(m10().startsWith(QLatin1Char('?'))) << m10().toStdString();
    shot(debugger, QStringLiteral("road_failure_tcp_back_debugger"));
    // The user closes the debugger.
    debugger->close();
    ASSERT_TRUE(WaitFor([] { return GetAppContext().DebuggerWindow == nullptr; }));
    window->activateWindow();

    // A module window open: its lamps and the main window agree.
    QMenu *modules = window->menu(QStringLiteral("MnHdwAjt"));
    ASSERT_TRUE(WaitFor([&] { return modules->menuAction()->isVisible(); })) << linkShown().toStdString();
    modules->popup(window->mapToGlobal(QPoint(40, 40)));
    QCoreApplication::processEvents();
    QAction *first = nullptr;
    for (QAction *a : modules->actions())
        if (a->objectName().startsWith(QLatin1String("Slot")) && a->isVisible() && a->isEnabled() && !first)
            first = a;
    modules->hide();
    ASSERT_NE(first, nullptr);
    bool failedShown = false, backShown = false;
    whenModal<QDialog>([&](QDialog *d) {
        auto *w = qobject_cast<TXioModuleWindow *>(d);
        if (w && WaitFor([&] { return w->Live(); })) {
            dbl.kill();
            failedShown = WaitFor([&] { return shownFailed(); }, 60000);
            shot(d, QStringLiteral("road_failure_tcp_killed_module"));
            shot(window.get(), QStringLiteral("road_failure_tcp_killed_module_main"));
            if (dbl.start())
                backShown = WaitFor([&] { return shownLinked(); }, 60000);
            shot(d, QStringLiteral("road_failure_tcp_back_module"));
        }
        d->done(0);
    });
    first->trigger();
    flush();
    EXPECT_TRUE(failedShown) << linkShown().toStdString();
    EXPECT_TRUE(backShown) << linkShown().toStdString();
}

// A command that asks the controller's access first, given just after the controller
// died over TCP (before the poll noticed): the message names the station and the channel,
// as "Conectar" does, not the socket's bare cause.
TEST_F(RoadFailures, AGatedCommandAfterATcpKillNamesTheChannel)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(linkedProject(dbl, QStringLiteral("porta")));
    // Linked, with a project open: every grey entry still says why.
    const QStringList silent = silentDisabledEntries(window.get());
    EXPECT_TRUE(silent.isEmpty()) << silent.join(QStringLiteral(", ")).toStdString();
    QAction *reset = action("AcCtrRst");
    ASSERT_TRUE(reset->isEnabled());
    clearShown();
    dbl.kill();
    reset->trigger();
    flush();
    ASSERT_FALSE(shots.texts.isEmpty());
    EXPECT_TRUE(shots.texts[0].startsWith(QStringLiteral("O controlador da estação 1 não respondeu (canal TCP 127.0.0.1:")))
        << shown().toStdString();
    shot(window.get(), QStringLiteral("road_failure_tcp_gate"));
}

// "Compilar e carregar" given after a first-generation controller on a serial line died,
// before the poll noticed: the load window's check of the connected controller fails on
// the line, and the message names the port and its device and where to set them, not
// the line's bare cause ("Servidor de comunicação não ativo").
TEST_F(RoadFailures, ALoadAfterTheSerialLineDiedNamesThePort)
{
    DoubleProcess dbl(1, 1, false, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(linkedProject(dbl, QStringLiteral("carga"), 500));
    QAction *load = action("AcLoad");
    ASSERT_TRUE(load->isEnabled());
    clearShown();
    dbl.kill();
    load->trigger();
    flush();
    ASSERT_FALSE(shots.texts.isEmpty());
    EXPECT_TRUE(shots.texts[0].startsWith(QStringLiteral("Não foi possível abrir a porta de comunicação: porta COM1, dispositivo ")))
        << shown().toStdString();
    EXPECT_TRUE(shots.texts[0].endsWith(QStringLiteral("Comunicação > Configurar comunicação."))) << shown().toStdString();
}

// Over TCP the controller killed with the main window alone and its poll stopped: the
// connection's close is the event that shows the station failed; with the poll back the
// link returns once a double listens again. The times are printed for the record.
TEST_F(RoadFailures, AClosedTcpConnectionIsSeenWithoutThePoll)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(linkedProject(dbl, QStringLiteral("evento")));
    window->activateWindow();
    ASSERT_NE(window->ScpPort(), nullptr);
    window->ScpPort()->PollTimer()->stop();
    QElapsedTimer clock;
    clock.start();
    dbl.kill();
    ASSERT_TRUE(WaitFor([&] { return shownFailed(); }, 30000)) << linkShown().toStdString();
    const qint64 noticed = clock.elapsed();
    shot(window.get(), QStringLiteral("road_failure_tcp_close_event"));
    window->ScpPort()->SetPolling(true);
    ASSERT_TRUE(dbl.start());
    clock.restart();
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();
    std::printf("[ times ] TCP kill noticed in %lld ms; linked again %lld ms after the restart\n",
                static_cast<long long>(noticed), static_cast<long long>(clock.elapsed()));
}

// The debugger open on a running program while the main window is the active one: it
// keeps reading (its values are the controller's), a frozen controller turns its values
// and its ladder's live picture unknown ("?", greyed cells) and the main window says the
// controller does not answer; once it answers again both come back by themselves, the
// main window still the active one.
TEST_F(RoadFailures, AnInactiveDebuggerFollowsAFrozenControllerAndItsReturn)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(linkedProject(dbl, QStringLiteral("inativo")));
    ASSERT_NO_FATAL_FAILURE(movLadder());
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); })) << linkShown().toStdString();
    ASSERT_NO_FATAL_FAILURE(station(dbl.station()));
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); })) << linkShown().toStdString();
    ASSERT_FALSE(compileAndLoad(QStringLiteral("road_failure_inactive_debugger_load"))) << shown().toStdString();
    ASSERT_TRUE(waitEnabled("AcDebug")) << shown().toStdString();
    action("AcDebug")->trigger();
    auto *debugger = qobject_cast<TFmDebugger *>(GetAppContext().DebuggerWindow);
    ASSERT_NE(debugger, nullptr) << shown().toStdString();
    TLadDebugger *view = debugger->View();
    ASSERT_NE(view, nullptr);
    const auto m10 = [&] { return view->CellOperandText(0, 0, 0); };
    const auto read = [&] { bool number = false; m10().toInt(&number); return number; };
    // The coil R5 at the right rail: drawn from its value while it is known, greyed (109)
    // once it is not.
    const auto coil = [&] { return view->CellDrawState(0, 9); };
    // The program's run state in the status bar: unknown too while the controller is frozen.
    const auto runState = [&] { return view->RunStateText(); };
    ASSERT_TRUE(WaitFor([&] { return read() && coil() != 109 && runState() != "?"; }))
        << m10().toStdString() << " " << coil() << " " << runState().toStdString();

    window->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    EXPECT_TRUE(view->Engine()->IsPolling()) << "behind the main window the debugger keeps reading";
    QElapsedTimer clock;
    clock.start();
    dbl.pause(true);
    const bool stale = WaitFor(
        [&] { return m10().startsWith(QLatin1Char('?')) && coil() == 109 && shownFailed() && runState() == "?"; }, 60000);
    const qint64 noticed = clock.elapsed();
    shot(debugger, QStringLiteral("road_failure_inactive_debugger_frozen"));
    shot(window.get(), QStringLiteral("road_failure_inactive_debugger_frozen_main"));
    clock.restart();
    dbl.pause(false);
    ASSERT_TRUE(stale) << m10().toStdString() << " coil " << coil() << " " << linkShown().toStdString() << " "
                       << runState().toStdString();
    ASSERT_TRUE(WaitFor([&] { return read() && coil() != 109 && shownLinked() && runState() != "?"; }, 60000))
        << m10().toStdString() << " " << linkShown().toStdString() << " " << runState().toStdString();
    std::printf("[ times ] frozen controller behind the inactive debugger noticed in %lld ms; linked again %lld ms "
                "after the resume\n",
                static_cast<long long>(noticed), static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    shot(debugger, QStringLiteral("road_failure_inactive_debugger_back"));
}

// The block loader's window ("Carga da aplicação") of the load under way, once shown.
static TfmLoadFirmware *blockLoader()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<TfmLoadFirmware *>(w); b && b->isVisible())
            return b;
    return nullptr;
}

// The gestures that end a frozen load: on the compile window, or on the block loader's
// window that is in front while the blocks are written.
enum class EndGesture { LoadClose, LoadEscape, LoaderClose, LoaderEscape, LoaderTitleClose };

// A load frozen as it writes (the controller stops answering at about a quarter of the
// load): each gesture, given through the window system as a user gives it while a
// request waits, ends the wait at once: no question about the failing line comes, both
// windows close and the message says that the user cancelled and that the controller
// holds no complete program (the double held none before). After the first the main
// window's supervision sees the frozen controller; after each, once it answers again,
// the link back.
TEST_F(RoadFailures, AFrozenLoadEndsAtOnceByEveryGestureOfEitherWindow)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(linkedProject(dbl, QStringLiteral("congela")));
    ASSERT_NO_FATAL_FAILURE(endOnlyLadder());
    ASSERT_TRUE(waitEnabled("AcLoad")) << shown().toStdString();
    TMplComPort *port = window->Session().Port();
    ASSERT_NE(port, nullptr);
    // Were the question after repeated failures asked, No ends the load with the failure.
    shots.yesToQuestions = false;
    shots.otherwise = MbAnswer::No;
    const QString failureQuestion = QStringLiteral("Falha detectada no processo de carga");

    const struct {
        EndGesture gesture;
        const char *name;
    } cases[] = {{EndGesture::LoadClose, "load_close"},
                 {EndGesture::LoadEscape, "load_escape"},
                 {EndGesture::LoaderClose, "loader_close"},
                 {EndGesture::LoaderEscape, "loader_escape"},
                 {EndGesture::LoaderTitleClose, "loader_title_close"}};
    bool first = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool onLoader = c.gesture != EndGesture::LoadClose && c.gesture != EndGesture::LoadEscape;
        bool frozen = false, given = false, stayedOpen = false;
        QPointer<TFmLoad> load;
        QPointer<TfmLoadFirmware> loader;
        whenModal<TFmLoad>([&](TFmLoad *w) {
            load = w;
            QObject::connect(w->PBar, &QProgressBar::valueChanged, w, [&, w] {
                if (!frozen && loadLightOf(w) == st1Amarelo && w->PBar->value() >= 25) {
                    frozen = true;
                    dbl.pause(true);
                }
            });
            auto *watch = new QTimer(w);
            QObject::connect(watch, &QTimer::timeout, w, [&, w] {
                // Once a request waits on the frozen line.
                if (frozen && !given && w->Running() && port->Awaiting() && (!onLoader || blockLoader())) {
                    given = true;
                    loader = blockLoader();
                    const QString picture = QStringLiteral("road_failure_frozen_load_%1").arg(QLatin1String(c.name));
                    shot(onLoader && loader ? static_cast<QWidget *>(loader.data()) : w, picture);
                    switch (c.gesture) {
                    case EndGesture::LoadClose:
                        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, w->BtEnd->geometry().center());
                        break;
                    case EndGesture::LoadEscape:
                        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
                        break;
                    case EndGesture::LoaderClose: {
                        QToolButton *close = loader->Frame->tbClose;
                        ASSERT_TRUE(close->isEnabled());
                        QTest::mouseClick(loader->windowHandle(), Qt::LeftButton, {},
                                          close->mapTo(loader.data(), close->rect().center()));
                        break;
                    }
                    case EndGesture::LoaderEscape:
                        QTest::keyClick(loader->windowHandle(), Qt::Key_Escape);
                        break;
                    case EndGesture::LoaderTitleClose:
                        loader->windowHandle()->close();
                        break;
                    }
                }
                // A window still open once its run has ended after the gesture did not take it.
                if (given && w->BtEnd->isEnabled() && !w->Running() && !stayedOpen) {
                    stayedOpen = true;
                    shot(w, QStringLiteral("road_failure_frozen_load_not_closed"));
                    w->done(TFmLoad::ResultCancel);
                }
            });
            watch->start(20);
        });
        clearShown();
        shots.shotName = QStringLiteral("road_failure_frozen_load_canceled_%1").arg(QLatin1String(c.name));
        action("AcLoad")->trigger();
        ASSERT_TRUE(frozen) << shown().toStdString();
        ASSERT_TRUE(given) << shown().toStdString();
        EXPECT_FALSE(stayedOpen) << shown().toStdString();
        EXPECT_TRUE(load.isNull() || !load->isVisible());
        EXPECT_TRUE(loader.isNull() || !loader->isVisible());
        EXPECT_FALSE(shown().contains(failureQuestion)) << shown().toStdString();
        ASSERT_NO_FATAL_FAILURE(expectOneError(QStringLiteral("cancelada pelo usuário")));
        EXPECT_TRUE(shots.texts[0].contains(QStringLiteral("não tem um programa completo"))) << shown().toStdString();
        EXPECT_TRUE(shots.texts[0].contains(QStringLiteral("estação 1"))) << shown().toStdString();
        if (first) {
            // The windows closed, the main window's supervision sees the frozen controller.
            EXPECT_TRUE(WaitFor([&] { return shownFailed(); }, 60000)) << linkShown().toStdString();
            first = false;
        }
        dbl.pause(false);
        ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();
    }
}

// A load that fails on a frozen line asks whether to go on; while that question is open
// the controller answers again and the main window links again, the box still open. Once
// the load's failure is answered its window goes with the message: nothing is left
// holding the main window, and F5 loads again.
TEST_F(RoadFailures, ALoadsBoxLeavesTheLinkSupervisedAndItsWindowGoesWithIt)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(linkedProject(dbl, QStringLiteral("caixa")));
    ASSERT_NO_FATAL_FAILURE(endOnlyLadder());
    ASSERT_NO_FATAL_FAILURE(station(dbl.station()));
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); })) << linkShown().toStdString();
    ASSERT_TRUE(waitEnabled("AcLoad")) << shown().toStdString();

    bool frozen = false, linkedWhileOpen = false, stayedOpen = false;
    QElapsedTimer clock;
    // The load's question after repeated failures, shown for real: the double goes on as
    // it shows; No once the main window says the link is back (or at the bound).
    RealBoxOnce question(
        shots,
        [&](QMessageBox *box) {
            shot(box, QStringLiteral("road_failure_load_question_open"));
            clock.start();
            dbl.pause(false);
            auto *watch = new QTimer(box);
            QObject::connect(watch, &QTimer::timeout, box, [&, box, watch] {
                if (shownLinked())
                    linkedWhileOpen = true;
                if (linkedWhileOpen || clock.elapsed() > 120000) {
                    watch->stop();
                    shot(window.get(), QStringLiteral("road_failure_load_question_linked_again"));
                    box->button(QMessageBox::No)->click();
                }
            });
            watch->start(50);
        },
        [](const QString &text) { return text.contains(QStringLiteral("Falha detectada no processo de carga")); });
    SetMessagePresenter(&question);
    whenModal<TFmLoad>([&](TFmLoad *w) {
        QObject::connect(w->PBar, &QProgressBar::valueChanged, w, [&, w] {
            if (frozen || loadLightOf(w) != st1Amarelo || w->PBar->value() < 25)
                return;
            frozen = true;
            dbl.pause(true);
        });
        auto *watch = new QTimer(w);
        QObject::connect(watch, &QTimer::timeout, w, [&, w] {
            if (!stayedOpen && w->BtEnd->isEnabled() && !w->Running()) {
                stayedOpen = true;
                shot(w, QStringLiteral("road_failure_load_left_open"));
                w->done(TFmLoad::ResultCancel);
            }
        });
        watch->start(50);
    });
    clearShown();
    shots.otherwise = MbAnswer::Ok;
    shots.yesToQuestions = false;
    action("AcLoad")->trigger();
    SetMessagePresenter(&shots);
    dbl.pause(false);
    ASSERT_TRUE(frozen) << shown().toStdString();
    ASSERT_TRUE(question.shown()) << shown().toStdString();
    EXPECT_TRUE(linkedWhileOpen) << linkShown().toStdString();
    if (linkedWhileOpen)
        std::printf("[ times ] linked again %lld ms after the resume, the load's question open\n",
                    static_cast<long long>(clock.elapsed()));
    // No to the question ends the load as the user's cancel, and its message says so.
    EXPECT_TRUE(shown().contains(QStringLiteral("cancelada pelo usuário"))) << shown().toStdString();
    EXPECT_FALSE(stayedOpen) << shown().toStdString();
    // F5 is the user's again: the next load runs and ends well.
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();
    clearShown();
    shots.yesToQuestions = true;
    EXPECT_FALSE(compileAndLoad(QStringLiteral("road_failure_load_after_box"))) << shown().toStdString();
}

// A generation-4 controller running a program: a load cancelled while its blocks go to
// the bank that program does not run from leaves it running and says so, read back (its
// name and that it runs); with the controller frozen the read-back cannot be made, and
// the message says so rather than that the controller holds no complete program.
TEST_F(RoadFailures, ACancelledLoadOverARunningProgramSaysItIsKept)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_NO_FATAL_FAILURE(loadedEndOnly(dbl, QStringLiteral("bancos"), QStringLiteral("road_failure_banked_first_load")));
    // The main window's light says the controller runs it.
    const auto running = [&] { return window->CtrlLight->trafficLight() == st3Verde; };
    ASSERT_TRUE(waitEnabled("AcCtrRun")) << shown().toStdString();
    action("AcCtrRun")->trigger();
    ASSERT_TRUE(WaitFor(running, 30000)) << shown().toStdString();
    const QString program =
        QString::fromLatin1(window->Program()->Descriptor().programName(16)).remove(QChar(0)).trimmed();

    const struct {
        bool frozen;
        const char *name;
        const char *says;
    } cases[] = {{false, "kept", "Lido de volta, o controlador continua com o programa"},
                 {true, "not_read", "não pôde ser lido de volta"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool canceled = false;
        whenModal<TFmLoad>([&](TFmLoad *w) {
            QObject::connect(w->PBar, &QProgressBar::valueChanged, w, [&, w] {
                TfmLoadFirmware *loader = blockLoader();
                if (canceled || !loader || loadLightOf(w) != st1Amarelo || w->PBar->value() < 25)
                    return;
                canceled = true;
                if (c.frozen)
                    dbl.pause(true);
                shot(loader, QStringLiteral("road_failure_banked_cancel_%1").arg(QLatin1String(c.name)));
                // The message that follows (the question whether to replace the running
                // program came before).
                clearShown();
                shots.shotName = QStringLiteral("road_failure_banked_canceled_%1").arg(QLatin1String(c.name));
                loader->Frame->tbCancel->click();
            });
        });
        action("AcLoad")->trigger();
        dbl.pause(false);
        ASSERT_TRUE(canceled) << shown().toStdString();
        ASSERT_EQ(shots.texts.size(), 1) << shown().toStdString();
        EXPECT_TRUE(shots.texts[0].contains(QString::fromUtf8(c.says))) << shown().toStdString();
        EXPECT_FALSE(shots.texts[0].contains(QStringLiteral("não tem um programa completo"))) << shown().toStdString();
        if (!c.frozen) {
            EXPECT_TRUE(shots.texts[0].contains(program + QStringLiteral(", em execução"))) << shown().toStdString();
            EXPECT_EQ(shots.icons.value(0), int(MbFlags::IconInformation)) << shown().toStdString();
        }
        // The controller never stopped its program.
        ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();
        EXPECT_TRUE(WaitFor(running, 30000)) << window->CtrlLight->trafficLight();
    }
}


// The operator terminal's display editor open and active on a live link: the poll goes
// on and the link stays up; the port released while another application is active comes
// back on return to the display editor, without the main window.
TEST_F(RoadFailures, TheTerminalDisplayEditorKeepsTheLinkUp)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(linkedProject(dbl, QStringLiteral("ihm")));
    // The project's terminal: model FYD420 (Programa > IHM...).
    bool chosen = false;
    whenModal<TFmMmi>([&](TFmMmi *d) {
        for (int r = 0; r < d->CbMmi->count(); ++r)
            if (d->RowModel(r) == 2)
                pick(d->CbMmi, r);
        d->BtAply->click();
        d->Buttons->button(QDialogButtonBox::Ok)->click();
        chosen = true;
    });
    action("AcMMI")->trigger();
    flush();
    ASSERT_TRUE(chosen);
    action("AcDisplay")->trigger();
    flush();
    auto *display = qobject_cast<QWidget *>(GetAppContext().TerminalDisplayWindow);
    ASSERT_NE(display, nullptr) << shown().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(display));
    display->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == display; }));
    // Requests reach the station a while; the link never drops meanwhile.
    TMplComPort *port = window->Session().Port();
    const auto ticksSeeIt = [&](int ticks) {
        const int checked = port->SuccessCount();
        bool dropped = false;
        const bool seen = WaitFor([&] {
            dropped = dropped || !shownLinked();
            return port->SuccessCount() >= checked + ticks;
        }, 90000);
        return seen && !dropped;
    };
    EXPECT_TRUE(ticksSeeIt(2)) << linkShown().toStdString();
    shot(display, QStringLiteral("road_failure_terminal_display_linked"));

    // Another application active: the port is released. Back to the display editor: the
    // port opens again and the poll links.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(WaitFor([&] { return !linked() && window->sbInfoPanel->panelText(0) == QStringLiteral("Modo Offline"); }))
        << linkShown().toStdString();
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_EQ(QApplication::activeWindow(), display);
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();
    EXPECT_TRUE(ticksSeeIt(1)) << linkShown().toStdString();
    shot(window.get(), QStringLiteral("road_failure_terminal_display_linked_main"));
}

// A project used at its own station, opened where the link had none (a fresh start):
// a new project keeps the link where it is, and the link is supervised as a project's is,
// by itself: the controller frozen is seen lost and back, and another controller put in
// its place is identified with its own generation.
TEST_F(RoadFailures, ANewProjectKeepsTheLinkAndTheLinkIsSupervised)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newSavedProject(QStringLiteral("bomba")));
    ASSERT_NO_FATAL_FAILURE(link(dbl));
    action("AcSave")->trigger();
    flush();
    const QString project = dataFile(QStringLiteral("Projetos/bomba/bomba.PJW"));

    // A fresh start on another day: the user's settings as delivered (no station), the
    // project opened from its file.
    const QString settings = env->SettingsFile;
    forgetProcess();
    ASSERT_TRUE(QFile::remove(settings));
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_EQ(window->Session().Station(-1), -1);
    chooseFile(project);
    action("AcOpen")->trigger();
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); })) << shown().toStdString();
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();

    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("NOVO")));
    EXPECT_EQ(window->StId->text(), QStringLiteral("1"));
    EXPECT_EQ(window->Session().Station(-1), 1);
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();
    shot(window.get(), QStringLiteral("road_failure_new_project_keeps_link"));

    // Nothing asks: the supervisor's own polls see the controller freeze and come back.
    clearShown();
    dbl.pause(true);
    const bool lost = WaitFor([&] { return shownFailed(); }, 60000);
    dbl.pause(false);
    ASSERT_TRUE(lost) << linkShown().toStdString();
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();

    // Another controller, of the second generation's dual-port kind, in its place.
    dbl.kill();
    DoubleProcess other(3, 1, true, device());
    other.takePortOf(dbl);
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(WaitFor([&] {
        return shownLinked() && env->Generation == 3
               && window->StCtrFirm->text() == QStringLiteral("eKYV170 - Geração II, porta dupla");
    }, 60000)) << linkShown().toStdString() << " " << window->StCtrFirm->text().toStdString();
    shot(window.get(), QStringLiteral("road_failure_new_project_other_controller"));
}

// F10 on a project whose compiled program was not saved with it (compiled and loaded,
// then closed answering No): the debugger, which shows the compiled program, is not
// offered; the message says what is missing in the user's words and what to do.
TEST_F(RoadFailures, TheDebuggerIsNotOfferedWithoutTheCompiledProgram)
{
    DoubleProcess dbl(4, 1, false, device());
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(linkedProject(dbl, QStringLiteral("semcodigo")));
    action("AcSave")->trigger();
    flush();
    ASSERT_NO_FATAL_FAILURE(endOnlyLadder());
    ASSERT_FALSE(compileAndLoad(QStringLiteral("road_failure_nocode_load"))) << shown().toStdString();
    flush();

    // Closed without saving, opened again: the saved project has no compiled program.
    shots.answers = {MbAnswer::No};
    action("AcClose")->trigger();
    flush();
    ASSERT_FALSE(window->Program()->IsProjectOpen()) << shown().toStdString();
    ASSERT_NO_FATAL_FAILURE(openRecent(QStringLiteral("semcodigo")));
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();

    clearShown();
    shots.shotName = QStringLiteral("road_failure_debugger_without_code");
    ASSERT_TRUE(waitEnabled("AcDebug"));
    action("AcDebug")->trigger();
    flush();
    EXPECT_EQ(GetAppContext().DebuggerWindow, nullptr);
    ASSERT_NO_FATAL_FAILURE(expectOneError(QStringLiteral("O programa compilado deste projeto não está disponível")));
    EXPECT_FALSE(shown().contains(QStringLiteral("KORVEL_WP"))) << shown().toStdString();
    EXPECT_FALSE(shown().contains(QStringLiteral("mesmo assim"))) << shown().toStdString();
}

// A good load into a first-generation controller on a 9600-baud line: while the program's
// name is read after the load, the main window never says the access failed; it ends on
// the program's name.
TEST_F(RoadFailures, AGoodFirstGenerationLoadNeverShowsAnAccessFailure)
{
    DoubleProcess dbl(1, 1, false, device());
    dbl.setExtraArguments({QStringLiteral("--line-rate"), QStringLiteral("9600")});
    ASSERT_TRUE(dbl.start());
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newSavedProject(QStringLiteral("prim")));
    ASSERT_NO_FATAL_FAILURE(controllerSetup(500, 0));
    ASSERT_NO_FATAL_FAILURE(link(dbl));
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();
    ASSERT_NO_FATAL_FAILURE(endOnlyLadder());

    // Every text the program's line shows from the load on.
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString now = window->StCtrProg->isVisible() ? window->StCtrProg->text() : QString();
        if (seen.isEmpty() || seen.back() != now)
            seen << now;
    });
    watch.start(5);
    ASSERT_FALSE(compileAndLoad(QStringLiteral("road_failure_first_generation_load"))) << shown().toStdString();
    ASSERT_TRUE(WaitFor([&] { return window->StCtrProg->text() == QStringLiteral("PRIM"); }, 60000))
        << seen.join(QLatin1Char('|')).toStdString();
    watch.stop();
    EXPECT_FALSE(seen.contains(QStringLiteral("Falha de acesso"))) << seen.join(QLatin1Char('|')).toStdString();
}

// The debugger opened and closed on a project without an inspect list changes nothing:
// nothing to save, and the close asks nothing. The list a run ended by a kill kept, put
// beside the project by the next start's recovery while the project's preferences still
// say no list was ever taken over, is the list the debugger shows, and stays as it is.
TEST_F(RoadFailures, TheDebuggerChangesNothingAndShowsTheListTheProjectHolds)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_NO_FATAL_FAILURE(loadedEndOnly(dbl, QStringLiteral("lista"), QStringLiteral("road_failure_list_load")));
    action("AcSave")->trigger();
    flush();
    ASSERT_FALSE(action("AcSave")->isEnabled()) << shown().toStdString();
    const QString dgs = window->Program()->GetProjectFilePath(QStringLiteral("DGS"));

    const auto openDebugger = [&]() -> TFmDebugger * {
        clearShown();
        EXPECT_TRUE(waitEnabled("AcDebug"));
        action("AcDebug")->trigger();
        flush();
        EXPECT_TRUE(shots.texts.isEmpty()) << shown().toStdString();
        return qobject_cast<TFmDebugger *>(GetAppContext().DebuggerWindow);
    };
    const auto closeDebugger = [&] {
        action("AcDebug")->trigger();
        EXPECT_TRUE(WaitFor([] { return GetAppContext().DebuggerWindow == nullptr; }));
        flush();
    };
    ASSERT_NE(openDebugger(), nullptr);
    closeDebugger();
    EXPECT_FALSE(action("AcSave")->isEnabled());
    EXPECT_EQ(GetMainWindowState().UnflushedMask | GetMainWindowState().UnsavedMask, 0u);

    InspectList kept;
    ASSERT_EQ(kept.Add(TDebuggerCom::TypeM, 21), 0);
    ASSERT_EQ(kept.Add(TDebuggerCom::TypeD, 12), 0);
    ASSERT_EQ(kept.SaveListFile(dgs), 0);
    const auto readDgs = [&] {
        QFile f(dgs);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray list = readDgs();

    clearShown();
    shots.yesToQuestions = false;
    shots.otherwise = MbAnswer::No;
    action("AcClose")->trigger();
    flush();
    shots.yesToQuestions = true;
    shots.otherwise = MbAnswer::Yes;
    ASSERT_FALSE(window->Program()->IsProjectOpen());
    EXPECT_TRUE(shots.texts.isEmpty()) << shown().toStdString();

    ASSERT_NO_FATAL_FAILURE(openRecent(QStringLiteral("lista")));
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();
    TFmDebugger *w = openDebugger();
    ASSERT_NE(w, nullptr);
    const auto lines = [w] {
        const QString text = w->MeInspect->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    };
    EXPECT_TRUE(WaitFor([&] {
        const QStringList l = lines();
        return l.size() == 2 && l[0].startsWith(QStringLiteral("M0021")) && l[1].startsWith(QStringLiteral("D0012"));
    })) << lines().join(QLatin1Char('|')).toStdString();
    shot(w, QStringLiteral("road_failure_recovered_inspect_list"));
    closeDebugger();
    EXPECT_FALSE(action("AcSave")->isEnabled());
    EXPECT_EQ(readDgs(), list);
}

// A load that did not reach the controller (here cancelled, as a kill of Korvel during
// the program write leaves it) leaves the controller with the program of the last load,
// under the project's name and id: the debugger's action says the controller's program is
// out of date before it draws the new one over it. After a load that did reach it, the
// action asks nothing.
TEST_F(RoadFailures, TheDebuggerAsksWhenTheLastCompileNeverReachedTheController)
{
    DoubleProcess dbl(4, 1, true, device());
    ASSERT_NO_FATAL_FAILURE(loadedEndOnly(dbl, QStringLiteral("anterior"), QStringLiteral("road_failure_earlier_load")));
    ASSERT_TRUE(waitEnabled("AcCtrRun")) << shown().toStdString();
    action("AcCtrRun")->trigger();
    ASSERT_TRUE(WaitFor([&] { return window->CtrlLight->trafficLight() == st3Verde; }, 30000)) << shown().toStdString();

    clearShown();
    ASSERT_TRUE(waitEnabled("AcDebug"));
    action("AcDebug")->trigger();
    flush();
    EXPECT_TRUE(shots.texts.isEmpty()) << shown().toStdString();
    ASSERT_NE(GetAppContext().DebuggerWindow, nullptr) << shown().toStdString();
    action("AcDebug")->trigger();
    ASSERT_TRUE(WaitFor([] { return GetAppContext().DebuggerWindow == nullptr; }));

    // Another program, compiled and its load cancelled in the block transfer.
    {
        const QString lbf = window->Program()->GetWorkFilePath(QStringLiteral("LBF"));
        TBaseLadderProg prog;
        ASSERT_EQ(prog.LoadFromFile(lbf), 0);
        LadderPicture::draw(prog, 0, {"NOC=R1 - - - - - - - - RLY=R3", "- - - - - - - - - ENP"});
        ASSERT_EQ(prog.Save(lbf), 0);
        platform::postMessage(window.get(), TAppProgram::MsgProjectParts, TAppProgram::PartLbf);
        flush();
    }
    bool canceled = false;
    whenModal<TFmLoad>([&](TFmLoad *w) {
        QObject::connect(w->PBar, &QProgressBar::valueChanged, w, [&, w] {
            TfmLoadFirmware *loader = blockLoader();
            if (canceled || !loader || loadLightOf(w) != st1Amarelo || w->PBar->value() < 25)
                return;
            canceled = true;
            loader->Frame->tbCancel->click();
        });
    });
    action("AcLoad")->trigger();
    ASSERT_TRUE(canceled) << shown().toStdString();
    ASSERT_TRUE(WaitFor([&] { return shownLinked(); }, 60000)) << linkShown().toStdString();

    clearShown();
    shots.yesToQuestions = false;
    shots.otherwise = MbAnswer::No;
    shots.shotName = QStringLiteral("road_failure_debugger_over_an_earlier_load");
    ASSERT_TRUE(waitEnabled("AcDebug"));
    action("AcDebug")->trigger();
    flush();
    shots.yesToQuestions = true;
    shots.otherwise = MbAnswer::Yes;
    ASSERT_EQ(shots.texts.size(), 1) << shown().toStdString();
    EXPECT_TRUE(shots.texts[0].contains(QStringLiteral("Aplicação no controlador está desatualizada")))
        << shown().toStdString();
    EXPECT_EQ(GetAppContext().DebuggerWindow, nullptr);
}

} // namespace
