// The main window's panel actions: connect, the panel's serial setup, communication
// test, compile, compile and load, delete, load a program file, firmware, passwords,
// reinitialise and the Ethernet device window; and what the device operations ask of
// the window (messages, questions, the password prompt, the progress bar).

#include "ombrel/ui/TFmOmbrelMain.h"

#include "comm/DeviceRecords.h"
#include "comm/PortFailureText.h"
#include "comm/ScpCommSettings.h"
#include "comm/ScpStatus.h"
#include "comm/TCodeLoader.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "devsetup/ui/TFmComTest.h"
#include "devsetup/ui/TfmDeviceComCfg.h"
#include "devsetup/ui/TfmDeviceEthCfg.h"
#include "devsetup/ui/TfmLaterDeviceComCfg.h"
#include "ombrel/ComInterf.h"
#include "ombrel/OPCompiler.h"
#include "ombrel/PanelFailure.h"
#include "ombrel/TGlobEnv.h"
#include "ombrel/ui/TfmPassw.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/PasswordDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>

#include <memory>

namespace {

constexpr int kLoadTitle = 40376;
constexpr int kProgramFilter = 40377;
constexpr int kFirmwareFilter = 40380;
constexpr int kDeleteQuestion = 40554;
constexpr int kFirmwareQuestion = 40315;
constexpr int kCableToCom1 = 40378;
constexpr int kCableToCom2 = 40379;
constexpr int kSetupChanged = 16528;
constexpr int kNoProject = 40370;
constexpr int kServiceCommand = 153;
constexpr uint8_t kRestartLoader = 'S';
// Where the user sets the PC link, named in the message of a port that cannot be opened.
constexpr int TxPcSettingsPlace = 55357;
// The footer while the link to a station is sought.
constexpr int TxConnecting = 59453;
// No channel of the PC's settings serves the station: the station, and where to link it.
constexpr int TxNoChannel = 55359;

// "Name (*%s)|*%s" of the string table as a file-dialog filter for one extension.
QString dialogFilter(int textId, const QString &ext)
{
    const QString name = LoadText(textId).section(QLatin1Char('|'), 0, 0);
    QString filter = name;
    filter.replace(QStringLiteral("(*%s)"), QStringLiteral("(*%1 *%2)").arg(ext.toUpper(), ext.toLower()));
    return filter.replace(QStringLiteral("%s"), ext);
}

// Sets a flag for the duration of a scope.
class FlagScope
{
public:
    explicit FlagScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }

private:
    bool &m_flag;
};

} // namespace

// ---------------------------------------------------------------- what the operations ask

void TFmOmbrelMain::ShowStatus(int status)
{
    // The link layer's "no channel for the controller Id" names no station: say which one
    // and where it is linked to a channel or changed.
    if (status == ScpStatus::NoChannelForStation) {
        ShowMessageBox(LoadText(TxNoChannel).arg(QString::number(Station()), LoadText(TxPcSettingsPlace)), MkWaw,
                       MbFlags::DefButton1);
        return;
    }
    // A line that went away names the port and its cause, as Connect does.
    PanelFailure::Show(m_session.Port(), Station(), status);
}

bool TFmOmbrelMain::Ask(int textId)
{
    return ShowMessageId(textId) == MrYes;
}

bool TFmOmbrelMain::AskPassword(int captionId, QString &password)
{
    std::unique_ptr<TfmAcsPassword> prompt(TfmAcsPassword::CreatePrompt(this, LoadText(captionId)));
    if (prompt->exec() != 1)
        return false;
    password = prompt->TypedPassword();
    return true;
}

int TFmOmbrelMain::CheckProject()
{
    return SyntaxCheck();
}

void TFmOmbrelMain::AppendStatusLine(const QString &line)
{
    appendStatus(line);
}

void TFmOmbrelMain::ProgressStart()
{
    delete m_progress;
    m_progress = new QProgressBar(statusBar());
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setGeometry(2, 2, std::max(statusBar()->width() - 133, 10), statusBar()->height() - 2);
    m_progress->show();
}

void TFmOmbrelMain::ProgressSet(double percent)
{
    if (!m_progress)
        return;
    m_progress->setValue(int(std::clamp(percent, 0.0, 100.0)));
    m_panels[4]->setText(QString::asprintf("%.1f%%", percent));
}

void TFmOmbrelMain::ProgressEnd()
{
    delete m_progress;
    m_progress = nullptr;
    UpdateActionStates();
}

void TFmOmbrelMain::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TFmOmbrelMain::RefreshActions()
{
    platform::postMessage(this, MsgRefresh);
}

bool TFmOmbrelMain::EditGIISetup(QByteArray &record)
{
    TfmDeviceComCfg window(this, false, record);
    return window.exec() == QDialog::Accepted;
}

bool TFmOmbrelMain::EditDuoSetup(const QByteArray &description, QByteArray &setup)
{
    TfmDuoDeviceComCfg window(this, 0, description, setup);
    return window.exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------- handlers

void TFmOmbrelMain::acConnectExecute()
{
    if (m_panel)
        m_panel->Reset();
    ConnectStation();
}

void TFmOmbrelMain::showWaitSign(const QString &line)
{
    if (m_waitSigns++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_panels[0]->setText(line);
    // The wait blocks this thread: the line and the pointer are shown before it starts.
    m_panels[0]->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    emit waitSignShown(line);
}

void TFmOmbrelMain::endWaitSign()
{
    if (m_waitSigns == 0 || --m_waitSigns > 0)
        return;
    m_panels[0]->clear();
    QApplication::restoreOverrideCursor();
}

void TFmOmbrelMain::ConnectStation()
{
    // Seeking a station that does not answer takes seconds (the retries of the line).
    showWaitSign(LoadText(TxConnecting).arg(Station()));
    // The user asked for the link. A line that went away (its device gone and back) is
    // reached only by opening the port again: when the panel does not answer, the port
    // opens anew and the station is asked once more. What still fails is said, with its cause.
    int status = SelectStation(Station());
    if (status != 0 && status != -1 && m_session.Supervisor()) {
        m_session.Supervisor()->SetPortOpen(false);
        m_session.Supervisor()->SetPortOpen(true);
        status = SelectStation(Station());
    }
    endWaitSign();
    TMplComPort *port = m_session.Port();
    if (status != 0 && port && port->PortState() < TMplComPort::PortNoLink) {
        // The port itself could not be opened (its device is gone or refused): name the
        // device and the line's own failure, and where the user sets the device.
        ScpCommSettings record;
        const QString device = port->ReadCommSettings(m_env->ComSettingsFile, record) == 0
                                   ? PortFailureText::portDescription(record, Station())
                                   : m_env->ComSettingsFile;
        ShowMessageBox(PortFailureText::notOpened(device, PanelFailure::Wording(port->LastError()),
                                                  LoadText(TxPcSettingsPlace)),
                       MkErw, MbFlags::DefButton1);
        return;
    }
    // The port is open and the station is silent: the station, the port and the line's
    // failure, and what the user checks.
    if (const QString silent = PanelFailure::LinkText(port, Station(), status); status != 0 && !silent.isEmpty()) {
        ShowMessageBox(silent, MkErw, MbFlags::DefButton1);
        return;
    }
    if (status > 0 || status < -1)
        ShowStatus(status);
}

void TFmOmbrelMain::acCfgCtrlExecute()
{
    if (!m_ops)
        return;
    int generation = 0;
    int status = ReadPanelGeneration(m_session.Port(), Station(), generation);
    const int gate = m_ops->CheckDeviceAccess(AccessGate::CommSetup);
    if (gate <= 0)
        return;
    RelockGuard relock(*m_ops, gate);
    TController controller(m_session.Port());
    if (status == 0 && (generation == TMplComPort::GenerationGII || generation == TMplComPort::GenerationDuo)) {
        m_ops->EditSerialSetup(Station(), &controller);
    } else if (status == 0 && generation == TMplComPort::GenerationGIII) {
        QByteArray setup(SetupBase::Size, '\0');
        QByteArray description(DeviceDesc::Size, '\0');
        status = controller.ReadGIIISetup(Station(), setup);
        if (status == 0)
            status = controller.ReadGIIIDescription(Station(), description);
        if (status == 0) {
            TfmGIIIDeviceComCfg window(this, 0, description, setup);
            if (window.exec() == QDialog::Accepted) {
                status = controller.WriteGIIISetup(Station(), setup);
                if (status == 0)
                    ShowMessageId(kSetupChanged);
            }
        }
        if (status != 0)
            ShowStatus(status);
    }
}

void TFmOmbrelMain::acComTestExecute()
{
    BusyScope busy(this);
    TVelmScpPort *scp = m_session.Supervisor();
    const bool polling = scp && scp->Polling();
    if (scp)
        scp->SetPolling(false);
    {
        TFmComTest window(this, Station(), m_session.Port());
        window.setProperty("helpContext", 35290); // the panel's page
        window.exec();
    }
    if (scp)
        scp->SetPolling(polling);
}

void TFmOmbrelMain::acCompileExecute()
{
    if (!m_ops)
        return;
    const int gate = m_ops->CheckDeviceAccess(AccessGate::CompileAndLoad);
    if (gate <= 0)
        return;
    int status;
    {
        RelockGuard relock(*m_ops, gate);
        status = m_ops->CompileProject();
    }
    ShowStatus(status);
}

void TFmOmbrelMain::acCompileAndLoadExecute()
{
    if (!m_ops)
        return;
    // The load's boxes open over this window, whichever window (the display) is active.
    MessageBoxOwner owner(this);
    int status = 0;
    bool loadFailed = false;
    {
        BusyScope busy(this);
        if (m_env->ProjectPath.isEmpty()) {
            status = kNoProject;
        } else {
            m_ops->ClearLastLoad();
            status = m_ops->CompileProject();
            // The compile identifies the panel before the load's first request: a line
            // that stops it there stops the load before anything of it left.
            if (status != 0 && PortFailureText::isLinkFailure(status))
                loadFailed = true;
            if (status == 0) {
                bool refused = false;
                status = m_ops->LoadProgramFile(m_ops->ProgramFilePath(), refused);
                if (refused)
                    return;
                if (status == 0)
                    m_ops->CheckPanelPasswords();
                else
                    loadFailed = true;
            }
        }
    }
    if (loadFailed)
        reportLoadFailure(m_ops->ProgramFilePath(), status);
    else
        ShowStatus(status);
}

void TFmOmbrelMain::reportLoadFailure(const QString &file, int status)
{
    // The failure, its cause and what the panel may now hold, with the error sign, and
    // the same on the status page.
    // A line that went away names the port with its cause.
    QString cause = PortFailureText::causeOnPort(m_session.Port(), status, Station(), &PanelFailure::Wording);
    // Whatever the cause, what of the load had left the PC and what the panel confirmed
    // follow it, from the load's first frame on; "not sent" is only true of the request
    // that found the line silent, so that cause is said with them instead.
    using Stage = DeviceOperations::LoadStage;
    const Stage stage = m_ops->LastLoadStage;
    const int count = m_ops->LastLoadFramesSent;
    const QString frames = QString::number(count);
    const QString confirmed = QString::number(m_ops->LastLoadBytesConfirmed);
    const QString total = QString::number(m_ops->LastLoadBytesTotal);
    const bool one = count == 1;
    if (count <= 0)
        cause += QStringLiteral("; ") + LoadText(TxLoadNoFrameSent);
    else if (stage == Stage::NothingSent || stage == Stage::Announced)
        cause += QStringLiteral("; ") + LoadText(one ? TxLoadFrameNoProgram : TxLoadFramesNoProgram).arg(frames);
    else if (status == ScpStatus::NotSentOutOfStep)
        cause = AsClause(LoadText(one ? TxLoadStoppedAfterOneFrame : TxLoadStoppedAfterSending).arg(frames, confirmed, total));
    else
        cause += QStringLiteral("; ") + LoadText(one ? TxLoadFrameSent : TxLoadFramesSent).arg(frames, confirmed, total);
    int held = TxLoadPanelUnchanged;
    if (stage == Stage::Announced)
        held = TxLoadPanelKept;
    else if (stage == Stage::Started)
        held = TxLoadPanelIncomplete;
    else if (stage == Stage::Written)
        held = TxLoadPanelUnconfirmed;
    QString text = LoadText(TxLoadFailed).arg(QFileInfo(file).fileName(), QString::number(Station()), cause,
                                              LoadText(held));
    StripMessageKind(text);
    appendStatus(text);
    m_pages->setTabVisible(0, true);
    ShowMessageBox(text, MkErw, MbFlags::DefButton1);
}

void TFmOmbrelMain::acDelProgExecute()
{
    if (!m_ops)
        return;
    const int gate = m_ops->CheckDeviceAccess(AccessGate::DeleteProgram);
    if (gate <= 0)
        return;
    int status;
    {
        RelockGuard relock(*m_ops, gate);
        if (ShowMessageId(kDeleteQuestion) != MrYes)
            return;
        status = m_ops->DeleteProgram();
        platform::postMessage(this, MsgRefresh);
    }
    ShowStatus(status);
}

void TFmOmbrelMain::acLoadProgExecute()
{
    if (!m_ops)
        return;
    MessageBoxOwner owner(this);
    BusyScope busy(this);
    if (QFileInfo(m_lastProgramFile).suffix().compare(QLatin1String("EDF"), Qt::CaseInsensitive) != 0)
        m_lastProgramFile.clear();
    QFileDialog dialog(this, LoadText(kLoadTitle), initialFolder(), dialogFilter(kProgramFilter, QStringLiteral(".EDF")));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setProperty("helpContext", 35300); // the program file's load
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("EDF"));
    if (!m_lastProgramFile.isEmpty())
        dialog.selectFile(m_lastProgramFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_lastProgramFile = dialog.selectedFiles().constFirst();
    int status;
    bool refused = false;
    {
        FlagScope loading(m_ops->LoadingProgramFile);
        status = m_ops->LoadProgramFile(m_lastProgramFile, refused);
    }
    if (refused)
        return;
    if (status != 0) {
        reportLoadFailure(m_lastProgramFile, status);
        return;
    }
    m_ops->CheckPanelPasswords();
    ShowStatus(status);
}

void TFmOmbrelMain::acLoadFirmwareExecute()
{
    if (!m_ops)
        return;
    int status = 0;
    const int gate = m_ops->CheckDeviceAccess(AccessGate::Firmware);
    if (gate > 0) {
        BusyScope busy(this);
        RelockGuard relock(*m_ops, gate); // ends before the busy count drops
        QFileDialog dialog(this, LoadText(kLoadTitle), initialFolder(),
                           dialogFilter(kFirmwareFilter, QStringLiteral(".EFF")));
        dialog.setObjectName(QStringLiteral("OpenDialog1"));
        dialog.setProperty("helpContext", 35260); // the firmware load
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("EFF"));
        m_lastProgramFile.clear();
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            m_lastProgramFile = dialog.selectedFiles().constFirst();
            if (ShowMessageId(kFirmwareQuestion) == MrYes) {
                m_ops->DeleteProgram();
                status = m_ops->LoadFirmwareFile(m_lastProgramFile);
                if (status == TCodeLoader::LoaderNotActive) {
                    // The panel restarts into loader mode on request, then the load runs again.
                    uint8_t request[1] = {kRestartLoader};
                    uint8_t reply[16] = {};
                    int n = 1;
                    m_session.Port()->SendCommand(Station(), kServiceCommand, false, sizeof reply, reply, n, request);
                    ShowMessageId(kCableToCom1);
                    status = m_ops->LoadFirmwareFile(m_lastProgramFile);
                }
                if (status == 0)
                    ShowMessageId(kCableToCom2);
            }
        }
    }
    if (status != 0)
        ShowStatus(status);
    platform::postMessage(this, MsgSelectStation, Station());
}

void TFmOmbrelMain::acPasswordExecute()
{
    TfmPassw dialog(this, m_panel.get(), m_env, *m_base);
    dialog.exec();
}

void TFmOmbrelMain::acReinitProgramExecute()
{
    if (m_ops)
        ShowStatus(m_ops->ReinitProgram());
}

void TFmOmbrelMain::acFindEthDevExecute()
{
    BusyScope busy(this);
    TfmDeviceEthCfg window(this);
    if (window.exec() == QDialog::Accepted && m_session.Supervisor()) {
        m_session.Supervisor()->SetPortOpen(false);
        m_session.Supervisor()->SetPortOpen(true);
    }
}
