// A user's road through Ombrel's real main window to an operator panel: panel doubles
// of the second (VOJ930) and third generation (KYV19X) on a pseudo-terminal; connect,
// compile and load behind the password gate, passwords, delete, reinitialise, firmware,
// the communication test and Ethernet windows, and a link lost during a load.

#include "OmbrelWindowSupport.h"

#include "comm/ScpStatus.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TCodeGeneration.h"
#include "comm/TMplComPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "devsetup/NetworkSearchSettings.h"
#include "devsetup/ui/TFmComTest.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "devsetup/ui/TfmDeviceComCfg.h"
#include "devsetup/ui/TfmLaterDeviceComCfg.h"
#include "devsetup/ui/TfmDeviceEthCfg.h"
#include "ombrel/CommandTable.h"
#include "ombrel/ComInterf.h"
#include "ombrel/PanelModelTable.h"
#include "ombrel/ui/TfmPassw.h"
#include "support/TIniDataBase.h"
#include "support/ui/PasswordDialogs.h"
#include "support/ui/TTrafficLight.h"
#include "tests/double/NetControllerDouble.h"
#include "tests/double/PanelDevice.h"
#include "tests/HelpPageControls.h"
#include "tests/StartedProgram.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QUdpSocket>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmOmbrelMain::SetChannelName(QStringLiteral("ombrel-link-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

using testdouble::PanelDevice;
constexpr int kStation = accesstest::kStation;

QByteArray passwordBlockOf(const char *a, const char *b, const char *c, const char *d)
{
    QByteArray block;
    for (const char *p : {a, b, c, d})
        block += QByteArray(p).leftJustified(5, '\0', true);
    return block;
}

// Queues faults on the double as soon as a progress bar appears on the status bar.
class FaultOnProgress : public QObject
{
public:
    explicit FaultOnProgress(testdouble::ControllerDouble &dbl) : m_dbl(dbl) {}
    // The faults queued when the progress bar shows (the load's blocks are next).
    std::function<void(testdouble::ControllerDouble &)> faults;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ChildPolished && !fired) {
            auto *child = static_cast<QChildEvent *>(e)->child();
            if (qobject_cast<QProgressBar *>(child)) {
                fired = true;
                faults(m_dbl);
            }
        }
        return false;
    }
    bool fired = false;

private:
    testdouble::ControllerDouble &m_dbl;
};

// A text of the string table as a clause pattern: its numbers %1-%3 are taken.
QRegularExpression clausePattern(int id)
{
    QString text = LoadText(id);
    StripMessageKind(text);
    text = AsClause(text);
    QString re;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("%[123]")).globalMatch(text)) {
        re += QRegularExpression::escape(text.mid(from, m.capturedStart() - from)) + QStringLiteral("(\\d+)");
        from = m.capturedEnd();
    }
    return QRegularExpression(re + QRegularExpression::escape(text.mid(from)));
}

// The first of the texts `ids` that `text` holds, matched as clausePattern.
QRegularExpressionMatch matchAny(const QString &text, std::initializer_list<int> ids)
{
    QRegularExpressionMatch m;
    for (int id : ids) {
        m = clausePattern(id).match(text);
        if (m.hasMatch())
            break;
    }
    return m;
}

// The boxes shown, with their flags, each answered OK.
struct BoxRecorder : MessagePresenter {
    int present(const QString &, const QString &text, unsigned flag) override
    {
        texts << text;
        flags << flag;
        owners << MessageBoxOwner::Current();
        return MbAnswer::Ok;
    }
    QStringList texts;
    QList<unsigned> flags;
    QList<QObject *> owners; // the window each box was to open over
};

class OmbrelPanelLinkTest : public OmbrelWindowFixture
{
protected:
    // The boxes the action shows.
    BoxRecorder boxesOf(const char *action)
    {
        BoxRecorder recorder;
        SetMessagePresenter(&recorder);
        trigger(action);
        SetMessagePresenter(&presenter);
        return recorder;
    }
    void TearDown() override
    {
        OmbrelWindowFixture::TearDown();
        dbl.stop();
        SerialDeviceMap::clear();
    }

    // The window over settings that name the double's line and station, linked.
    void openLinked(const PanelDevice::Config &config)
    {
        panel = std::make_unique<PanelDevice>(config);
        panel->attach(dbl);
        // A project's model brings its own default station: the panel answers any.
        dbl.setStation(-1);
        ASSERT_TRUE(dbl.start());
        linkWindowTo(dbl.devicePath());
    }
    // The window over settings that name the serial line `devicePath` and the station, linked.
    void linkWindowTo(const QString &devicePath)
    {
        ASSERT_NO_FATAL_FAILURE(openOnDevice(devicePath));
        ASSERT_NO_FATAL_FAILURE(awaitPortReady());
    }
    // The window over settings that name the serial line `devicePath` and the station, or
    // over the port settings `portSettings` when given.
    void openOnDevice(const QString &devicePath, const QString &portSettings = {})
    {
        SerialDeviceMap::setDevicePath(accesstest::kPortNumber, devicePath);
        const QString portFile = path(QStringLiteral("PORT.PSF"));
        QFile out(portFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write((portSettings.isEmpty() ? accesstest::portSettings(accesstest::kPortNumber, 1) : portSettings).toLatin1());
        out.close();
        open();
        const QString settings = ombrel::GetGlobEnv()->SettingsFile;
        close();
        {
            TIniDataBase db(settings);
            ASSERT_EQ(db.LoadStatus(), 0);
            db.Ini().WriteString(QStringLiteral("MAIN_SESSION"), QStringLiteral("M_MPL_CONFIG_FILE"), portFile);
            // The device of the COM number, as the user's settings keep it.
            db.Ini().WriteString(QStringLiteral("SERIAL_DEVICES"), QStringLiteral("COM%1").arg(accesstest::kPortNumber),
                                 devicePath);
            db.Ini().WriteInteger(QStringLiteral("MAIN_SESSION"), QStringLiteral("M_STATION"), kStation);
            ASSERT_EQ(db.Save(settings), 0);
        }
        open();
    }
    // The port open on the settings; the loaders' mode-switch waits pass at once.
    void awaitPortReady()
    {
        ASSERT_TRUE(socktest::waitUntil([this] {
            settle();
            return port() && port()->PortState() == TMplComPort::PortReady;
        }, 30000)) << (port() ? port()->PortState() : -1) << " error " << (port() ? port()->LastError() : 0);
        window->DeviceOps()->Sleep = [](int) {};
        window->PanelInterface()->Sleep = nullptr;
    }
    void connectPanel()
    {
        // A modal dialog in front closes the port; it opens again after the window is back.
        ASSERT_TRUE(socktest::waitUntil([this] {
            settle();
            return port()->PortState() == TMplComPort::PortReady;
        }, 5000)) << port()->PortState() << " app state " << int(QGuiApplication::applicationState());
        trigger("acConnect");
        ASSERT_TRUE(socktest::waitUntil([this] {
            settle();
            return window->StationLight()->trafficLight() == st1Verde && window->Action("acPassword")->isEnabled();
        }, 5000)) << window->PanelInterface()->Status() << " busy " << window->Busy() << " light "
                   << window->StationLight()->trafficLight() << " " << presenter.texts.join('|').toStdString();
    }
    // A new project for the model, named as the program file will be.
    void newProject(const char *model)
    {
        chooseFile(path(QStringLiteral("PAINEL.OPJ")));
        trigger("AcNew");
        ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("PAINEL.OPJ"))));
        select(ItemType::Model);
        int row = -1;
        for (int r = 1; r < 8; ++r)
            if (PanelModels::Name(PanelModels::CodeAt(r)) == QLatin1String(model))
                row = r;
        ASSERT_GT(row, 0);
        choose(0, row);
        // The model brings its own link address in place of the station the settings name;
        // the box that says so is not what these cases look at.
        QString taken = LoadText(TModelEditor::AddressTaken);
        StripMessageKind(taken);
        const QString head = taken.section(QStringLiteral("%2"), 0, 0).arg(QLatin1String(model));
        presenter.texts.removeIf([&head](const QString &t) { return t.startsWith(head); });
        select(ItemType::Project);
        type(0, QStringLiteral("PAINEL"));
        addScreens(1);
        // The start action: a command that refreshes the screen.
        select(ItemType::Commands);
        trigger("acAddCommand");
        TOPBase *base = window->Workspace();
        choose(1, CommandTypes::PositionOf(base->Model()->Code(), 18));
        const QString command = base->Commands()->ItemAt(0)->Name;
        select(ItemType::Model);
        choose(4, indexOf(4, command));
        settle();
    }
    void addScreens(int n)
    {
        for (int i = 0; i < n; ++i) {
            select(ItemType::Screens);
            trigger("acAddScreen");
        }
    }
    // The PC communication settings confirmed in their window with `device` as the line
    // of COM1, as a new user does; the port opens on it.
    void linkThroughSettingsWindow(const QString &device, const char *shotName)
    {
        bool seen = false;
        whenModal<TFmScpCfg>([&](TFmScpCfg *w) {
            seen = true;
            w->PageControl->setCurrentWidget(w->TsSerial);
            w->CbPort->setCurrentIndex(0);
            w->CbDevice->setEditText(device);
            QTest::keyClick(w->CbDevice->lineEdit(), Qt::Key_Return);
            w->CbBaud->setCurrentIndex(w->CbBaud->findText(QStringLiteral("115200")));
            shot(w, QLatin1String(shotName));
            w->findChild<QPushButton *>(QStringLiteral("BtOk"))->click();
            if (w->isVisible()) {
                ADD_FAILURE() << "refused with " << w->OwnError();
                w->reject();
            }
        });
        trigger("acCfgPc");
        ASSERT_TRUE(seen);
        ASSERT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        ASSERT_NO_FATAL_FAILURE(awaitPortReady());
    }
    // A new project of the panel's model, compiled and loaded from the menu into the
    // linked double program `double_`: the panel holds the image of the program file.
    template <class DoubleProgram>
    void compileAndLoad(DoubleProgram &double_, const char *model)
    {
        ASSERT_NO_FATAL_FAILURE(newProject(model));
        ASSERT_NO_FATAL_FAILURE(connectPanel());
        EXPECT_EQ(window->StatusPanel(1)->text(), QLatin1String(model));
        presenter.texts.clear();
        ASSERT_TRUE(window->Action("acCompileAndLoad")->isEnabled());
        trigger("acCompileAndLoad");
        EXPECT_EQ(presenter.texts, QStringList{LoadText(0)}) << window->StatusMemo()->toPlainText().toStdString();
        const QByteArray file = readBytes(path(QStringLiteral("PAINEL.EDF")));
        ASSERT_GT(file.size(), 520 + 29);
        EXPECT_EQ(double_.program(int(file.size()) - 520), file.mid(520));
        EXPECT_EQ(loadedProgramCheck(), 0);
    }
    TMplComPort *port() const { return window ? window->Session().Port() : nullptr; }
    QList<QByteArray> securityFrames() const
    {
        QList<QByteArray> out;
        for (const auto &r : comptest::requestsOf(dbl, 153))
            out << r.data.toHex();
        return out;
    }
    bool shown(int id) const { return presenter.texts.contains(LoadText(id)); }
    int loadedProgramCheck()
    {
        return window->PanelInterface()->CheckLoadedProgram(window->Station(), *window->Workspace()->Project());
    }

    testdouble::ControllerDouble dbl;
    std::unique_ptr<PanelDevice> panel;
};

PanelDevice::Config protectedGen2()
{
    PanelDevice::Config c = PanelDevice::Gen2();
    c.protection = 2; // firmware free, the program protected
    c.accessCode = ombrel::AccessCodeOf(QStringLiteral("SEGREDO"));
    return c;
}

TEST_F(OmbrelPanelLinkTest, ConnectShowsBothPanelsOfTheirGeneration)
{
    for (const PanelDevice::Config &config : {PanelDevice::Gen2(), PanelDevice::Gen4()}) {
        SCOPED_TRACE(config.generation);
        window.reset();
        dbl.stop();
        ASSERT_NO_FATAL_FAILURE(openLinked(config));
        ASSERT_NO_FATAL_FAILURE(connectPanel());
        EXPECT_EQ(window->PortLight()->trafficLight(), st1Verde);
        EXPECT_EQ(window->StatusPanel(1)->text(), PanelModels::Name(config.model));
        EXPECT_TRUE(window->StatusPanel(2)->text().startsWith(QStringLiteral("Firmw: ")));
        EXPECT_TRUE(window->Action("acLoadFirmware")->isEnabled());
        EXPECT_FALSE(window->Action("acCompile")->isEnabled()); // no project open
        shot(window.get(), QStringLiteral("OmbrelPanelLink_connected_gen%1").arg(config.generation));
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
    }
}

TEST_F(OmbrelPanelLinkTest, CompileAndLoadBehindThePasswordThenPasswordsDeleteAndReinitialise)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(protectedGen2()));
    ASSERT_NO_FATAL_FAILURE(newProject("VOJ930"));
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    ASSERT_TRUE(window->Action("acCompileAndLoad")->isEnabled());

    bool prompted = false;
    whenModal<TfmAcsPassword>([&prompted](TfmAcsPassword *w) {
        prompted = true;
        QTest::keyClicks(w->Edit1, QStringLiteral("segredo"));
        shot(w, QStringLiteral("OmbrelPanelLink_password_prompt"));
        w->BtConf->click();
    });
    trigger("acCompileAndLoad");
    ASSERT_TRUE(prompted) << presenter.texts.join(QLatin1Char(0x7c)).toStdString() << window->StatusMemo()->toPlainText().toStdString();
    // Success text (0), no other message; the panel holds the program file's image.
    EXPECT_EQ(presenter.texts, QStringList{LoadText(0)});
    const QByteArray file = readBytes(path(QStringLiteral("PAINEL.EDF")));
    ASSERT_GT(file.size(), 520 + 29);
    EXPECT_EQ(panel->program(int(file.size()) - 520), file.mid(520));
    EXPECT_EQ(loadedProgramCheck(), 0);
    EXPECT_EQ(panel->commands(), (QList<int>{1, 2}));
    const uint16_t code = ombrel::AccessCodeOf(QStringLiteral("SEGREDO"));
    const QByteArray unlock = QByteArray::fromHex("55") + char(code & 0xFF) + char(code >> 8) + "\xff\xff";
    EXPECT_EQ(securityFrames(), (QList<QByteArray>{"60", unlock.toHex(), "550000ffff"}));
    EXPECT_FALSE(panel->unlocked());
    EXPECT_EQ(window->Busy(), 0);
    EXPECT_TRUE(window->StatusMemo()->toPlainText().contains(QStringLiteral("PAINEL.EDF")));

    // Passwords: read from the panel, defaults copied and transferred (command 8).
    presenter.texts.clear();
    panel->setPasswords(passwordBlockOf("9", "8", "7", "6"));
    bool dialog = false;
    whenModal<TfmPassw>([&dialog](TfmPassw *w) {
        dialog = true;
        EXPECT_EQ(w->Status(), 0);
        EXPECT_EQ(w->edAdm->text(), QStringLiteral("9"));
        EXPECT_EQ(w->eddAdm->text(), QStringLiteral("1"));
        shot(w, QStringLiteral("OmbrelPanelLink_passwords"));
        w->btCopyDef->click();
        EXPECT_EQ(w->edOpe->text(), QStringLiteral("4"));
        w->btTransfer->click();
        w->btClose->click();
    });
    trigger("acPassword");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(panel->passwords(), passwordBlockOf("1", "2", "3", "4"));
    EXPECT_EQ(panel->commands().last(), 8);
    EXPECT_EQ(presenter.texts, QStringList{LoadText(55572)}); // base 1200: no reset message

    // Delete: the panel is unlocked with the kept code and holds no program afterwards.
    presenter.texts.clear();
    trigger("acDelProg");
    EXPECT_EQ(presenter.texts, (QStringList{LoadText(40554), LoadText(0)}));
    EXPECT_EQ(loadedProgramCheck(), 40427);
    EXPECT_FALSE(panel->unlocked());

    presenter.texts.clear();
    trigger("acReinitProgram");
    EXPECT_EQ(panel->commands().last(), 4);
    EXPECT_EQ(presenter.texts, QStringList{LoadText(0)});
}

// A new user's road from a fresh install: the PC settings confirmed with the line of the
// panel (the double's pseudo-terminal as the device of COM1), then connect, a project
// compiled and loaded; the panel's program area holds the program file's image.
TEST_F(OmbrelPanelLinkTest, FreshInstallSetsUpTheLinkAndLoadsAProgram)
{
    panel = std::make_unique<PanelDevice>(PanelDevice::Gen2());
    panel->attach(dbl);
    dbl.setStation(-1);
    ASSERT_TRUE(dbl.start());
    open();
    ASSERT_NO_FATAL_FAILURE(linkThroughSettingsWindow(dbl.devicePath(), "OmbrelPanelLink_fresh_pc_settings"));
    ASSERT_NO_FATAL_FAILURE(newProject("VOJ930"));
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    shot(window.get(), QStringLiteral("OmbrelPanelLink_fresh_linked"));

    trigger("acCompileAndLoad");
    EXPECT_EQ(presenter.texts, QStringList{LoadText(0)});
    const QByteArray file = readBytes(path(QStringLiteral("PAINEL.EDF")));
    ASSERT_GT(file.size(), 520 + 29);
    EXPECT_EQ(panel->program(int(file.size()) - 520), file.mid(520));
    EXPECT_EQ(loadedProgramCheck(), 0);
}

TEST_F(OmbrelPanelLinkTest, DeclinedDeletionOnlyRelocks)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(protectedGen2()));
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    ombrel::GetGlobEnv()->DisableProtection = true;
    presenter.answers = {MbAnswer::No};
    dbl.clearLog();
    trigger("acDelProg");
    EXPECT_EQ(securityFrames().size(), 3);
    EXPECT_EQ(securityFrames().last(), QByteArray("550000ffff"));
    EXPECT_TRUE(comptest::requestsOf(dbl, 131).isEmpty());
    EXPECT_TRUE(panel->commands().isEmpty());
}

TEST_F(OmbrelPanelLinkTest, FirmwareLoadRestartsThePanelIntoLoaderModeAndRetries)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen2()));
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    // A firmware file as delivered for the panel.
    CodeFileHeader header;
    header.environmentId = 2;
    header.deviceModel = 50;
    header.firmwareType = 31;
    header.firmwareVersion = 2650;
    header.blockCount = 1;
    header.blocks[0] = {int32_t(PanelDevice::FirmwareAddress), 600, CodeBlockDescriptor::FlashBlock, 0};
    QByteArray firmware(600, '\0');
    for (int i = 0; i < firmware.size(); ++i)
        firmware[i] = char(i * 7);
    const QString file = path(QStringLiteral("VOJ930.EFF"));
    ASSERT_EQ(TCodeGeneration().WriteCodeFile(file, header, firmware, 0, QStringLiteral("Firmware")), 0);

    chooseFile(file);
    trigger("acLoadFirmware");
    EXPECT_EQ(presenter.texts, (QStringList{LoadText(40315), LoadText(40378), LoadText(40379)}));
    const QList<QByteArray> frames = securityFrames();
    EXPECT_TRUE(frames.contains("53")) << frames.join(' ').toStdString();
    EXPECT_FALSE(panel->loaderMode());
    EXPECT_EQ(window->Busy(), 0);
    EXPECT_EQ(window->ProgressBar(), nullptr);
}

// Connect, asked for while the panel is silent, says why in one message naming the
// station, the port and what to check; once the panel answers again, Connect links
// without a word.
TEST_F(OmbrelPanelLinkTest, ConnectToASilentPanelSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen4()));
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    presenter.texts.clear();
    dbl.queueFault(testdouble::Fault::drop(), 60);
    trigger("acConnect");
    ASSERT_EQ(presenter.texts.size(), 1);
    const QStringList lines = presenter.texts.first().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << presenter.texts.first().toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("O dispositivo da estação %1 não respondeu (porta COM%2, dispositivo ")
                                      .arg(ombrel::GetGlobEnv()->Station)
                                      .arg(accesstest::kPortNumber)))
        << presenter.texts.first().toStdString();
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_EQ(lines[2], QStringLiteral("Verifique o endereço de comunicação (Preferências > End. de Comunicação) e o cabo."));

    dbl.clearFaults();
    presenter.texts.clear();
    trigger("acConnect");
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
}

// "Conecta" and "Confirma" in the PC settings, waiting on a station that does not answer
// (the panel is at another), put up the sign of the wait: the busy pointer and
// "Conectando à estação N…" in the footer, both gone before the message that says why.
// After Confirma the failed link is said as Conecta says it.
TEST_F(OmbrelPanelLinkTest, WaitsOnASilentStationShowTheirSignAndSayWhy)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen4()));
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    struct Seen {
        QString line, footer;
        int cursor;
    };
    QList<Seen> seen;
    QObject::connect(window.get(), &TFmOmbrelMain::waitSignShown, window.get(), [&](const QString &line) {
        const QCursor *c = QApplication::overrideCursor();
        seen.append({line, window->StatusPanel(0)->text(), c ? int(c->shape()) : -1});
    });
    const int station = ombrel::GetGlobEnv()->Station;
    const QString connecting = QStringLiteral("Conectando à estação %1…").arg(station);
    const auto expectSignThenWhy = [&](const char *what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].line, connecting);
        EXPECT_EQ(seen[0].footer, connecting);
        EXPECT_EQ(seen[0].cursor, int(Qt::WaitCursor));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(window->StatusPanel(0)->text().isEmpty());
        ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(presenter.texts.first().startsWith(
            QStringLiteral("O dispositivo da estação %1 não respondeu (porta COM%2, dispositivo ")
                .arg(station)
                .arg(accesstest::kPortNumber)))
            << presenter.texts.first().toStdString();
    };

    dbl.setStation(station + 1);
    presenter.texts.clear();
    trigger("acConnect");
    expectSignThenWhy("Conecta");

    seen.clear();
    presenter.texts.clear();
    bool confirmed = false;
    whenModal<TFmScpCfg>([&](TFmScpCfg *w) {
        confirmed = true;
        // A change (an unchanged Confirma closes as Cancela does).
        w->PageControl->setCurrentWidget(w->TsSerial);
        w->CbBaud->setCurrentIndex((w->CbBaud->currentIndex() + 1) % w->CbBaud->count());
        w->findChild<QPushButton *>(QStringLiteral("BtOk"))->click();
        if (w->isVisible()) {
            ADD_FAILURE() << "refused with " << w->OwnError();
            w->reject();
        }
    });
    trigger("acCfgPc");
    ASSERT_TRUE(confirmed);
    EXPECT_TRUE(socktest::waitUntil([&] {
        settle();
        return !presenter.texts.isEmpty();
    }, 30000));
    expectSignThenWhy("Confirma");

    // The panel back at the station: Conecta links without a word.
    dbl.setStation(-1);
    seen.clear();
    presenter.texts.clear();
    trigger("acConnect");
    EXPECT_EQ(seen.size(), 1);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The panel's device gone (the double stopped, its pseudo-terminal vanished, the user's
// link to it left dangling): Connect names the port, its device and the line's own
// failure, and where the device is set. A device back on the same path links again.
TEST_F(OmbrelPanelLinkTest, ConnectWithTheDeviceGoneNamesTheDeviceAndItsFailure)
{
    panel = std::make_unique<PanelDevice>(PanelDevice::Gen4());
    panel->attach(dbl);
    dbl.setStation(-1);
    ASSERT_TRUE(dbl.start());
    const QString device = path(QStringLiteral("ttyPainel"));
    ASSERT_TRUE(QFile::link(dbl.devicePath(), device));
    ASSERT_NO_FATAL_FAILURE(linkWindowTo(device));
    ASSERT_NO_FATAL_FAILURE(connectPanel());

    dbl.stop();
    presenter.texts.clear();
    trigger("acConnect");
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    const QString text = presenter.texts.first();
    shot(window.get(), QStringLiteral("OmbrelPanelLink_device_gone"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Não foi possível abrir a porta de comunicação: porta COM%1, dispositivo %2.")
                                      .arg(accesstest::kPortNumber)
                                      .arg(device)))
        << text.toStdString();
    // The line's own failure, not the server's.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Porta de comunicação não encontrada"))) << text.toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Verifique o dispositivo em Ferramentas > Configuração > Comunicação com o Computador."));
    EXPECT_NE(window->StationLight()->trafficLight(), st1Verde);

    ASSERT_TRUE(dbl.start());
    ASSERT_TRUE(QFile::remove(device));
    ASSERT_TRUE(QFile::link(dbl.devicePath(), device));
    presenter.texts.clear();
    trigger("acConnect");
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(socktest::waitUntil([this] {
        settle();
        return window->StationLight()->trafficLight() == st1Verde;
    }, 20000));
}

// The line goes away while the panel is connected (the double ends, and its
// pseudo-terminal with it): each panel command then names the port and its device with the
// line's own failure, and where the PC link is set, never the worker's bare "communication
// server not active".
TEST_F(OmbrelPanelLinkTest, PanelCommandsAfterTheLineWentAwayNameThePort)
{
    panel = std::make_unique<PanelDevice>(PanelDevice::Gen4());
    panel->attach(dbl);
    dbl.setStation(-1);
    const QString device = path(QStringLiteral("ttyPainel"));
    QString bare = LoadText(ScpStatus::ServerNotActive);
    StripMessageKind(bare);
    bool linked = false;
    for (const char *action : {"acReinitProgram", "acDelProg", "acCompileAndLoad"}) {
        SCOPED_TRACE(action);
        // A panel connected through the device, whose line then goes away.
        ASSERT_TRUE(dbl.start());
        QFile::remove(device);
        ASSERT_TRUE(QFile::link(dbl.devicePath(), device));
        if (!linked) {
            ASSERT_NO_FATAL_FAILURE(linkWindowTo(device));
            ASSERT_NO_FATAL_FAILURE(newProject("KYV19X"));
            linked = true;
        }
        ASSERT_NO_FATAL_FAILURE(connectPanel());
        ASSERT_TRUE(window->Action(action)->isEnabled());
        dbl.stop();
        presenter.texts.clear();
        trigger(action);
        ASSERT_FALSE(presenter.texts.isEmpty());
        const QString &text = presenter.texts.last();
        EXPECT_TRUE(text.contains(QStringLiteral("dispositivo ") + device)) << text.toStdString();
        EXPECT_FALSE(text.contains(bare, Qt::CaseInsensitive)) << text.toStdString();
    }
}

// The port's device missing when the window opens its port: the red port light's tip is
// the line's failure in the user's language, without the table's kind prefix or the other
// language, and names the port and its device.
TEST_F(OmbrelPanelLinkTest, AMissingDeviceIsNamedByThePortLightInTheUsersLanguage)
{
    languageId = 1033;
    const QString device = path(QStringLiteral("sumiu/ttyPainel"));
    ASSERT_NO_FATAL_FAILURE(openOnDevice(device));
    ASSERT_TRUE(socktest::waitUntil([this] {
        settle();
        return window->PortLight()->trafficLight() == st1Vermelho;
    }, 30000));
    const QString tip = window->PortLight()->toolTip();
    const QStringList lines = tip.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << tip.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Communication port not found"))) << tip.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("port COM%1, device %2").arg(accesstest::kPortNumber).arg(device)) << tip.toStdString();
}

// A link lost while the blocks go: the load says it failed, with the error sign, its
// cause and that the panel may hold an incomplete program, also on the status page.
TEST_F(OmbrelPanelLinkTest, ALinkLostDuringALoadSaysTheLoadFailedAndWhatThePanelHolds)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen4()));
    ASSERT_NO_FATAL_FAILURE(newProject("KYV19X"));
    addScreens(7);
    ASSERT_EQ(window->Workspace()->Screens()->Count(), 8);
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    FaultOnProgress faults(dbl);
    // The line goes away at the first write of the program.
    faults.faults = [](testdouble::ControllerDouble &d) {
        d.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 156; }, testdouble::Fault::closeLine());
    };
    window->statusBar()->installEventFilter(&faults);
    const BoxRecorder boxes = boxesOf("acCompileAndLoad");
    ASSERT_TRUE(faults.fired);
    ASSERT_EQ(boxes.texts.size(), 1);
    const QString &text = boxes.texts.front();
    EXPECT_EQ(boxes.flags.front() & MbFlags::IconMask, MbFlags::IconError);
    QString failed = LoadText(TFmOmbrelMain::TxLoadFailed);
    StripMessageKind(failed);
    const QString head = failed.section(QStringLiteral("%3"), 0, 0).arg(QStringLiteral("PAINEL.EDF"), QString::number(window->Station()));
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(LoadText(TFmOmbrelMain::TxLoadPanelIncomplete))) << text.toStdString();
    EXPECT_TRUE(window->StatusMemo()->toPlainText().contains(head)) << window->StatusMemo()->toPlainText().toStdString();
    EXPECT_EQ(window->ProgressBar(), nullptr);
    EXPECT_EQ(window->Busy(), 0);
    EXPECT_EQ(panel->commands(), QList<int>{1});
}

// A panel that freezes once the load's first block has left: the block is carried out
// but not answered, and nothing after it arrives. The message says the load's start and
// that block left the PC (not "nothing was sent"), then that the panel may hold an
// incomplete program.
TEST_F(OmbrelPanelLinkTest, APanelFrozenAfterTheFirstWriteIsToldWhatLeftThePC)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen4()));
    ASSERT_NO_FATAL_FAILURE(newProject("KYV19X"));
    addScreens(7);
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    FaultOnProgress faults(dbl);
    // The first piece written to the page buffer is answered, the second is carried out
    // unanswered; from then on nothing reaches the panel.
    auto frozen = std::make_shared<std::atomic<bool>>(false);
    auto pieces = std::make_shared<std::atomic<int>>(0);
    faults.faults = [frozen, pieces](testdouble::ControllerDouble &d) {
        d.queueFaultOn([frozen, pieces](const testdouble::ScpRequest &r) {
            return r.command == 156 && ++*pieces == 2 && !frozen->exchange(true);
        }, testdouble::Fault::drop());
        for (int i = 0; i < 400; ++i)
            d.queueFaultOn([frozen](const testdouble::ScpRequest &) { return frozen->load(); }, testdouble::Fault::lost());
    };
    window->statusBar()->installEventFilter(&faults);
    const BoxRecorder boxes = boxesOf("acCompileAndLoad");
    dbl.clearFaults();
    ASSERT_TRUE(faults.fired);
    ASSERT_EQ(boxes.texts.size(), 1);
    const QString text = boxes.texts.front();
    QString sent = LoadText(TFmOmbrelMain::TxLoadStoppedAfterSending);
    StripMessageKind(sent);
    // After the load's colon, as a clause.
    EXPECT_TRUE(text.contains(AsClause(sent.section(QStringLiteral("%1"), 0, 0)))) << text.toStdString();
    // The one piece the panel answered is told as confirmed.
    EXPECT_FALSE(text.contains(sent.section(QStringLiteral("%2"), 0, 0).section(QStringLiteral("%1"), 1) + QLatin1Char('0')))
        << text.toStdString();
    const QString second = LoadText(TFmOmbrelMain::TxLoadPanelIncomplete);
    EXPECT_TRUE(text.endsWith(second)) << text.toStdString();
    QString notSent = LoadText(62411);
    StripMessageKind(notSent);
    EXPECT_FALSE(text.contains(notSent)) << text.toStdString();
}

// A load stopped at each point of its road says, after whatever cause the line met
// first, how many of its frames had left the PC and what of the program the panel had
// confirmed; then what the panel holds: its own program when no write of the program had
// left (stopped after the "before load" order), maybe an incomplete one once one had
// (the line closed at the first write), the whole program unconfirmed when only the
// "after load" order went unanswered.
TEST_F(OmbrelPanelLinkTest, AStoppedLoadSaysWhatLeftThePCAndWhatThePanelHolds)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen2()));
    ASSERT_NO_FATAL_FAILURE(newProject("VOJ930"));
    // The order of service `code` written into the panel's command area.
    const auto order = [](int code) {
        return [code](const testdouble::ScpRequest &r) {
            return r.command == 131 && r.data.size() >= 4 && LeReader(r.data).u16At(0) == PanelDevice::CommandArea
                   && uint8_t(r.data.at(3)) == code;
        };
    };
    // How the double stops at the request matched.
    enum How { AnswersThenFreezes, FreezesUnanswered, ClosesTheLine };
    struct Case {
        const char *what;
        testdouble::ScpDoubleEngine::Match at;
        How how;
        int held;
        bool programSent;
    };
    const auto command = [](int code) { return [code](const testdouble::ScpRequest &r) { return r.command == code; }; };
    const Case cases[] = {
        {"at the access gate", command(153), FreezesUnanswered, TFmOmbrelMain::TxLoadPanelUnchanged, false},
        {"after the access gate", command(153), AnswersThenFreezes, TFmOmbrelMain::TxLoadPanelUnchanged, false},
        {"after the before-load order", order(1), AnswersThenFreezes, TFmOmbrelMain::TxLoadPanelKept, false},
        {"after the after-load order", order(2), AnswersThenFreezes, TFmOmbrelMain::TxLoadPanelUnconfirmed, true},
        {"line closed at the first write", command(156), ClosesTheLine, TFmOmbrelMain::TxLoadPanelIncomplete, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(connectPanel());
        const int extent = panel->programExtent();
        auto frozen = std::make_shared<std::atomic<bool>>(false);
        if (c.how == ClosesTheLine) {
            dbl.queueFaultOn(c.at, testdouble::Fault::closeLine());
        } else {
            // Every request after the one matched is lost; the matched one is answered,
            // or lost as well.
            for (int i = 0; i < 400; ++i)
                dbl.queueFaultOn([frozen](const testdouble::ScpRequest &) { return frozen->load(); },
                                 testdouble::Fault::lost());
            const bool lost = c.how == FreezesUnanswered;
            dbl.queueFaultOn([frozen, lost, at = c.at](const testdouble::ScpRequest &r) {
                if (!at(r) || frozen->load())
                    return false;
                frozen->store(true);
                return lost;
            }, testdouble::Fault::lost());
        }
        const BoxRecorder boxes = boxesOf("acCompileAndLoad");
        dbl.clearFaults();
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join('|').toStdString();
        const QString text = boxes.texts.front();
        EXPECT_EQ(boxes.owners.front(), window.get()) << "the box opens over the main window";
        QString failed = LoadText(TFmOmbrelMain::TxLoadFailed);
        StripMessageKind(failed);
        EXPECT_TRUE(text.startsWith(failed.section(QStringLiteral("%3"), 0, 0).arg(QStringLiteral("PAINEL.EDF"),
                                                                                 QString::number(window->Station()))))
            << text.toStdString();
        const QString first = text.section(QLatin1Char('\n'), 0, -2);
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n') + LoadText(c.held))) << text.toStdString();
        EXPECT_FALSE(QRegularExpression(QStringLiteral("\\b1 (quadros|frames)\\b")).match(text).hasMatch())
            << text.toStdString();
        QRegularExpressionMatch sent;
        if (c.programSent) {
            sent = matchAny(first, {TFmOmbrelMain::TxLoadFramesSent, TFmOmbrelMain::TxLoadStoppedAfterSending,
                                    TFmOmbrelMain::TxLoadFrameSent, TFmOmbrelMain::TxLoadStoppedAfterOneFrame});
            ASSERT_TRUE(sent.hasMatch()) << text.toStdString();
            const int total = int(readBytes(path(QStringLiteral("PAINEL.EDF"))).size()) - 520;
            EXPECT_EQ(sent.captured(3).toInt(), total) << text.toStdString();
            if (c.held == TFmOmbrelMain::TxLoadPanelUnconfirmed) {
                EXPECT_EQ(sent.captured(2).toInt(), total) << text.toStdString();
            }
        } else {
            sent = matchAny(first, {TFmOmbrelMain::TxLoadFramesNoProgram, TFmOmbrelMain::TxLoadFrameNoProgram});
            ASSERT_TRUE(sent.hasMatch()) << text.toStdString();
            EXPECT_EQ(panel->programExtent(), extent) << "no write of the program reached the panel";
        }
        EXPECT_GT(sent.captured(1).toInt(), 0) << text.toStdString();
    }
}

// F9 stopped in the panel's identification, the frames that come before the load's
// access gate (the first, second or third frame): the box says the load failed, its
// cause, that no frame of the load left and that the panel keeps its program; and F9
// pressed then either starts a load or says in a box why it cannot.
TEST_F(OmbrelPanelLinkTest, ALoadStoppedBeforeItsGateSaysThePanelKeepsItsProgram)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen2()));
    ASSERT_NO_FATAL_FAILURE(newProject("VOJ930"));
    QString failed = LoadText(TFmOmbrelMain::TxLoadFailed);
    StripMessageKind(failed);
    const QString head =
        failed.section(QStringLiteral("%3"), 0, 0).arg(QStringLiteral("PAINEL.EDF"), QString::number(window->Station()));
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_NO_FATAL_FAILURE(connectPanel());
        const int extent = panel->programExtent();
        const QList<int> commands = panel->commands();
        // The frame counted from F9 on, and every one after it, is lost.
        auto frozen = std::make_shared<std::atomic<bool>>(false);
        auto seen = std::make_shared<std::atomic<int>>(0);
        auto lostCommand = std::make_shared<std::atomic<int>>(-1);
        for (int i = 0; i < 400; ++i)
            dbl.queueFaultOn([frozen](const testdouble::ScpRequest &) { return frozen->load(); },
                             testdouble::Fault::lost());
        dbl.queueFaultOn([frozen, seen, frame, lostCommand](const testdouble::ScpRequest &r) {
            if (frozen->load() || ++*seen != frame)
                return false;
            lostCommand->store(r.command);
            frozen->store(true);
            return true;
        }, testdouble::Fault::lost());
        qint64 before = dbl.framesReceived();
        const BoxRecorder boxes = boxesOf("acCompileAndLoad");
        dbl.clearFaults();
        // The frames before the lost one were answered; none of them, nor the lost one,
        // was the gate's.
        const QList<testdouble::ScpRequest> answered = dbl.requestsAfter(before);
        EXPECT_EQ(answered.size(), frame - 1);
        for (const testdouble::ScpRequest &r : answered)
            EXPECT_NE(r.command, 153);
        EXPECT_NE(lostCommand->load(), -1);
        EXPECT_NE(lostCommand->load(), 153);
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join('|').toStdString();
        const QString text = boxes.texts.front();
        EXPECT_EQ(boxes.flags.front() & MbFlags::IconMask, MbFlags::IconError);
        EXPECT_EQ(boxes.owners.front(), window.get());
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        EXPECT_TRUE(text.contains(LoadText(TFmOmbrelMain::TxLoadNoFrameSent))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n') + LoadText(TFmOmbrelMain::TxLoadPanelUnchanged)))
            << text.toStdString();
        EXPECT_EQ(panel->programExtent(), extent);
        EXPECT_EQ(panel->commands(), commands);
        EXPECT_EQ(window->Busy(), 0);
    }
    // F9 after the stop, whatever the station's state.
    settle();
    ASSERT_NO_FATAL_FAILURE(activate());
    BoxRecorder boxes;
    SetMessagePresenter(&boxes);
    const int before = dbl.framesReceived();
    QTest::keyClick(focused(), Qt::Key_F9);
    settle();
    SetMessagePresenter(&presenter);
    const bool loaded = window->Action("acCompileAndLoad")->isEnabled() && dbl.framesReceived() > before;
    EXPECT_TRUE(loaded || !boxes.texts.isEmpty()) << "F9 did nothing";
    if (!window->Action("acCompileAndLoad")->isEnabled()) {
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts.front().contains(QStringLiteral("(F9)"))) << boxes.texts.front().toStdString();
        EXPECT_TRUE(boxes.texts.front().contains(QStringLiteral("(F2)"))) << boxes.texts.front().toStdString();
    }
}

// A load whose TCP connection closes at the first write of the program, the controller's
// address refusing every reconnection (a relay in front of it went away): the message
// names the connection that closed, not the refused reconnections that followed, and
// counts only the frames that left the PC (the tries that found no connection did not).
TEST_F(OmbrelPanelLinkTest, ALoadWhoseConnectionClosesNamesTheCloseAndCountsOnlyWhatLeft)
{
    testdouble::NetControllerDouble net;
    panel = std::make_unique<PanelDevice>(PanelDevice::Gen2());
    panel->attach(net);
    net.setStation(-1);
    ASSERT_TRUE(net.start());
    QString settings = accesstest::portSettings(accesstest::kPortNumber, 1)
                       + QStringLiteral("pcpsTCP=1\r\n[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=%1\r\n"
                                        "pcpsScpRespTmo=1000\r\npcpsScpConexTmo=1000\r\n[PLC_ID]\r\n")
                             .arg(net.tcpPort());
    for (int station = 1; station < 256; ++station)
        settings += QStringLiteral("%1=0\r\n").arg(station, 3, 10, QLatin1Char('0'));
    ASSERT_NO_FATAL_FAILURE(openOnDevice(path(QStringLiteral("semSerial")), settings));
    ASSERT_NO_FATAL_FAILURE(awaitPortReady());
    ASSERT_NO_FATAL_FAILURE(newProject("VOJ930"));
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    const int extent = panel->programExtent();
    net.setRefuseAfterClose(true);
    net.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 156; }, testdouble::Fault::closeLine());
    const int before = net.framesReceived();
    const BoxRecorder boxes = boxesOf("acCompileAndLoad");
    const int received = net.framesReceived() - before;
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join('|').toStdString();
    const QString text = boxes.texts.front();
    QString closed = LoadText(ScpStatus::ConnectionClosed);
    StripMessageKind(closed);
    EXPECT_TRUE(text.contains(AsClause(closed))) << text.toStdString();
    for (int refused : {int(ScpStatus::Refused), 64604}) {
        QString t = LoadText(refused);
        StripMessageKind(t);
        EXPECT_FALSE(text.contains(AsClause(t))) << text.toStdString();
    }
    const QRegularExpressionMatch sent = matchAny(text, {TFmOmbrelMain::TxLoadFramesSent, TFmOmbrelMain::TxLoadFrameSent});
    ASSERT_TRUE(sent.hasMatch()) << text.toStdString();
    EXPECT_GT(sent.captured(1).toInt(), 0) << text.toStdString();
    EXPECT_LE(sent.captured(1).toInt(), received) << text.toStdString();
    EXPECT_EQ(sent.captured(2).toInt(), 0) << text.toStdString();
    EXPECT_TRUE(text.endsWith(LoadText(TFmOmbrelMain::TxLoadPanelIncomplete))) << text.toStdString();
    EXPECT_EQ(panel->programExtent(), extent);
    shot(window.get(), QStringLiteral("OmbrelPanelLink_connection_closed"));
}

// Connect with nothing listening at the panel's address, in English: the port that
// could not be opened says the address refused the connection, as the load's messages do.
TEST_F(OmbrelPanelLinkTest, ARefusedConnectionReadsAsInTheLoadMessages)
{
    languageId = 1033;
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    QString settings = accesstest::portSettings(accesstest::kPortNumber, 1)
                       + QStringLiteral("pcpsTCP=1\r\n[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=%1\r\n"
                                        "pcpsScpRespTmo=1000\r\npcpsScpConexTmo=1000\r\n[PLC_ID]\r\n")
                             .arg(closedPort);
    for (int station = 1; station < 256; ++station)
        settings += QStringLiteral("%1=0\r\n").arg(station, 3, 10, QLatin1Char('0'));
    ASSERT_NO_FATAL_FAILURE(openOnDevice(path(QStringLiteral("semSerial")), settings));
    settle();
    presenter.texts.clear();
    trigger("acConnect");
    ASSERT_FALSE(presenter.texts.isEmpty());
    const QString text = presenter.texts.join(QLatin1Char('|'));
    EXPECT_TRUE(text.contains(QStringLiteral("he address refused the connection"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Connection address refused"))) << text.toStdString();
}

TEST_F(OmbrelPanelLinkTest, CommunicationTestAndEthernetWindowsOpen)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen2()));
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    bool test = false;
    whenModal<TFmComTest>([&test](TFmComTest *w) {
        test = true;
        shot(w, QStringLiteral("OmbrelPanelLink_comm_test"));
        w->reject();
    });
    trigger("acComTest");
    EXPECT_TRUE(test);
    // The search asks a silent local port, not the network.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    CurrentNetworkSearchSettings().modulePort = silent.localPort();
    bool eth = false;
    whenModal<TfmDeviceEthCfg>([&eth](TfmDeviceEthCfg *w) {
        auto *poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, w, [&eth, w, poll] {
            if (!w->btOk->isEnabled())
                return;
            poll->stop();
            eth = true;
            w->BtOkClick();
        });
        poll->start(20);
    });
    trigger("acFindEthDev");
    EXPECT_TRUE(eth);
    EXPECT_EQ(window->Busy(), 0);
}

} // namespace

namespace {

// A program header of another project: valid checksum, program number 9999h.
QByteArray foreignProgram()
{
    QByteArray header(30, '\0');
    LeWriter w(header);
    w.setU16(2, 29);
    w.setU16(17, 0x9999);
    header.replace(19, 5, "OUTRO");
    w.setU16(0, SetupBaseChecksum(header, 2, 27));
    return header;
}

// The windows of the panel commands, opened on a linked panel in each language: the page
// F1 opens in each names only what the window shows.
TEST_F(OmbrelPanelLinkTest, ThePanelCommandsWindowsPagesNameOnlyWhatTheyShow)
{
    helpcheck::CheckedPages pages{35260, 35290, 35300};
    for (int language : {1046, 1033}) {
        languageId = language;
        if (window) {
            close();
            ASSERT_NO_FATAL_FAILURE(linkWindowTo(dbl.devicePath()));
        } else {
            ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen2()));
        }
        ASSERT_NO_FATAL_FAILURE(connectPanel());
        SCOPED_TRACE(helpcheck::CheckedPages::folder());
        for (const auto &[page, command] : {std::pair {35300, "acLoadProg"}, std::pair {35260, "acLoadFirmware"}}) {
            bool opened = false;
            whenModal<QFileDialog>([&, page = page](QFileDialog *d) {
                opened = true;
                EXPECT_EQ(pages.missing(page, {d}), "") << "named by the page and not shown by the file window";
                d->reject();
            });
            trigger(command);
            EXPECT_TRUE(opened) << command;
        }
        bool tested = false;
        whenModal<TFmComTest>([&](TFmComTest *w) {
            tested = true;
            EXPECT_EQ(pages.missing(35290, {w}), "") << "named by the page and not shown by the window";
            w->reject();
        });
        trigger("acComTest");
        EXPECT_TRUE(tested);
    }
    languageId = 1046;
    ombrel::SelectLanguageFor(*ombrel::GetGlobEnv(), QString(), languageId);
}

TEST_F(OmbrelPanelLinkTest, PasswordsDialogRefusesBadKeysAndSendsDecimalValues)
{
    PanelDevice::Config old = PanelDevice::Gen2();
    old.setupVersion = 1150; // passwords in the setup record; the panel needs a reset
    ASSERT_NO_FATAL_FAILURE(openLinked(old));
    ASSERT_NO_FATAL_FAILURE(connectPanel());

    // A program of another project: the dialog says so and closes.
    panel->setProgram(foreignProgram());
    trigger("acPassword");
    EXPECT_EQ(presenter.texts, QStringList{LoadText(40440)});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    panel->setProgram(QByteArray(30, char(0xFF)));
    presenter.texts.clear();
    bool seen = false;
    whenModal<TfmPassw>([&seen, this](TfmPassw *w) {
        seen = true;
        w->edAdm->clear();
        QTest::keyClicks(w->edAdm, QStringLiteral("40000"));
        EXPECT_EQ(w->edAdm->text(), QStringLiteral("4000"));
        QTest::keyClicks(w->edMan, QStringLiteral("x"));
        EXPECT_EQ(presenter.texts, (QStringList{LoadText(55571), LoadText(55570)}));
        w->edMan->setText(QStringLiteral("0"));
        w->edSup->clear();
        QTest::keyClicks(w->edSup, QStringLiteral("000123"));
        EXPECT_EQ(w->edSup->text(), QStringLiteral("000123"));
        w->edOpe->clear();
        w->btTransfer->click();
        w->btClose->click();
    });
    trigger("acPassword");
    ASSERT_TRUE(seen);
    // "000123" goes as its value 123; 0 and an empty text as five NUL bytes.
    EXPECT_EQ(panel->passwords(), passwordBlockOf("4000", "", "123", ""));
    EXPECT_EQ(presenter.texts.mid(2), (QStringList{LoadText(55572), LoadText(55573)}));
    EXPECT_TRUE(panel->commands().isEmpty());
}

} // namespace

namespace {

TEST_F(OmbrelPanelLinkTest, SerialSetupOpensTheWindowOfThePanelsGeneration)
{
    ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen2()));
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    bool second = false;
    whenModal<TfmDeviceComCfg>([&second](TfmDeviceComCfg *w) {
        second = true;
        static_cast<QDialog *>(w)->reject();
    });
    trigger("acCfgCtrl");
    EXPECT_TRUE(second);
    EXPECT_EQ(panel->setupWrites(), 0);
    // Nothing was written: no reset to announce.
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();

    window.reset();
    dbl.stop();
    presenter.texts.clear();
    ASSERT_NO_FATAL_FAILURE(openLinked(PanelDevice::Gen4()));
    ASSERT_NO_FATAL_FAILURE(connectPanel());
    bool third = false;
    whenModal<TfmGIIIDeviceComCfg>([&third](TfmGIIIDeviceComCfg *w) {
        third = true;
        static_cast<QDialog *>(w)->reject();
    });
    trigger("acCfgCtrl");
    EXPECT_TRUE(third);
    EXPECT_EQ(panel->setupWrites(), 0);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
}

#ifdef KORVEL_SCP_DOUBLE
// The double program as an operator panel of `model` on the pseudo-terminal it prints; its
// control line "dump program N" prints the panel's program image.
class PanelProgram
{
public:
    explicit PanelProgram(const char *model, const QString &program = QStringLiteral(KORVEL_SCP_DOUBLE))
    {
        if (!m_program.start(program, {QStringLiteral("--panel"), QLatin1String(model)}))
            return;
        const QString first = m_program.nextLine(QStringLiteral("serving "));
        if (!first.isEmpty())
            m_serving = first.mid(8);
    }
    const QString &serving() const { return m_serving; }
    QByteArray program(int length)
    {
        m_program.writeLine(QStringLiteral("dump program %1").arg(length));
        const QString line = m_program.nextLine(QStringLiteral("dump "));
        return QByteArray::fromHex(line.mid(5).toLatin1());
    }
    // "dump program" without a length: how many bytes of the loaded image it prints.
    qsizetype printedLength()
    {
        m_program.writeLine(QStringLiteral("dump program"));
        return m_program.nextLine(QStringLiteral("dump program, ")).section(QLatin1Char(' '), 2, 2).toLongLong();
    }

private:
    StartedProgram m_program;
    QString m_serving;
};

// Ombrel linked to `scp_double --panel` of each panel kind (firmware types 31, 10 and 12):
// a new project of the panel's model compiles and loads, and the panel holds the image of
// the program file.
TEST_F(OmbrelPanelLinkTest, CompileAndLoadIntoThePanelDoubleProgram)
{
    for (const char *model : {"VOJ930", "KYV170", "KYV19X"}) {
        SCOPED_TRACE(model);
        window.reset();
        QFile::remove(path(QStringLiteral("PAINEL.OPJ")));
        QFile::remove(path(QStringLiteral("PAINEL.EDF")));
        PanelProgram double_(model);
        ASSERT_FALSE(double_.serving().isEmpty());
        ASSERT_NO_FATAL_FAILURE(linkWindowTo(double_.serving()));
        ASSERT_NO_FATAL_FAILURE(compileAndLoad(double_, model));
        // Without a length the double prints what the load wrote, its erased or blank end
        // left out, not the whole program area.
        QByteArray image = readBytes(path(QStringLiteral("PAINEL.EDF"))).mid(520);
        while (!image.isEmpty() && (uint8_t(image.back()) == 0xFF || image.back() == 0))
            image.chop(1);
        EXPECT_EQ(double_.printedLength(), image.size());
        shot(window.get(), QStringLiteral("OmbrelPanelLink_scp_double_%1").arg(QLatin1String(model)));
        window.reset();
    }
}

// The double program's help lists its control lines beside its options.
TEST(ScpDoubleProgram, HelpListsTheControlLines)
{
    QProcess program;
    program.start(QStringLiteral(KORVEL_SCP_DOUBLE), {QStringLiteral("--help")});
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    for (const char *line : {"--panel", "input N 0|1", "timer M I", "dump near|far|flash3 ADDR LEN", "dump program [LEN]"})
        EXPECT_TRUE(help.contains(QLatin1String(line))) << line << "\n" << help.toStdString();
}

// Ombrel on an installed, read-only program folder with an empty home: the install test
// runs this case against the prefix it installed (KORVEL_INSTALLED_DATA names the
// program folder); elsewhere it is skipped. The first start finds the communication
// settings the install delivers, the settings window points them at the installed double
// serving a panel, and a new project compiles and loads into it.
class InstalledOmbrel : public OmbrelPanelLinkTest
{
protected:
    void SetUp() override
    {
        installed = qEnvironmentVariable("KORVEL_INSTALLED_DATA");
        if (installed.isEmpty())
            GTEST_SKIP() << "run by the install test against an installed prefix";
        OmbrelPanelLinkTest::SetUp();
        platform::FilePaths::setProgramDirOverride(installed);
        // The user's own folders under HOME, as the installed program uses them.
        platform::FilePaths::setDataRootOverride(QString());
    }

    QString installed;
};

TEST_F(InstalledOmbrel, LinksThroughItsSettingsWindowAndCompiles)
{
    PanelProgram double_("VOJ930", installed + QStringLiteral("/scp_double"));
    ASSERT_FALSE(double_.serving().isEmpty());
    ASSERT_NO_FATAL_FAILURE(open());
    // The delivered settings were found and copied into the user's folder.
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
    const QString own = ombrel::GetGlobEnv()->ComSettingsFile;
    EXPECT_TRUE(own.startsWith(QDir::homePath() + QLatin1Char('/'))) << own.toStdString();
    EXPECT_TRUE(QFileInfo::exists(own)) << own.toStdString();

    ASSERT_NO_FATAL_FAILURE(linkThroughSettingsWindow(double_.serving(), "InstalledOmbrel_settings_window"));
    ASSERT_NO_FATAL_FAILURE(compileAndLoad(double_, "VOJ930"));
    shot(window.get(), QStringLiteral("InstalledOmbrel_linked_and_compiled"));
}
#endif

} // namespace
