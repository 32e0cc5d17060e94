// Communication state of the main window: the port component, its supervisor and the
// controller access, the station, the two lights, the status bar and the action states.

#include "ombrel/ui/TFmOmbrelMain.h"

#include "comm/PortFailureText.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "devsetup/SerialPortDirectory.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "ombrel/ComInterf.h"
#include "ombrel/OPBase.h"
#include "ombrel/PanelFailure.h"
#include "ombrel/TGlobEnv.h"
#include "platform/MessageEvent.h"
#include "platform/SystemError.h"
#include "support/Texts.h"
#include "support/ui/DisabledReasons.h"
#include "support/ui/TTrafficLight.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

// Keeps the main window's link to the panel and shows its state. OpenCommunication builds the
// port, the controller access and the device operations on top of each other, and
// CloseCommunication takes them down from the top. Port and station events set the two lights and
// post MsgRefresh, while UpdateActionStates derives action enabling and the status bar from one
// snapshot made by commState. The shared count m_busy marks a running operation: while it is not
// 0, station selection is refused and a change of focus leaves the port alone.
int TFmOmbrelMain::Station() const
{
    return m_env->Station;
}

void TFmOmbrelMain::OpenCommunication()
{
    if (m_session.HasPort())
        return;
    ScpPortHooks hooks;
    ombrel::TGlobEnv *env = m_env;
    // The path is read through env at each call, so a later change of ComSettingsFile is seen
    // without creating the port again.
    hooks.settingsFile = [env] { return env->ComSettingsFile; };
    hooks.busy = [this] { return m_busy > 0; };
    m_session.Create(this, m_env->ComSettingsFile, hooks);
    TMplComPort *port = m_session.Port();
    // Taken straight after Create, so the message at the end reports the result of the creation
    // and not of a later call.
    const int st = port->LastError();
    connect(port, &TMplComPort::OnPortState, this, [this](TMplComPort *, int state) { onPortState(state); });
    connect(port, &TMplComPort::OnStationState, this,
            [this](TMplComPort *, int station, int state) { onStationState(station, state); });
    m_controller = std::make_unique<TController>(port);
    m_panel = std::make_unique<TComInterf>(port, m_controller.get());
    m_ops = std::make_unique<DeviceOperations>(*m_base, m_env, m_session, m_panel.get(), this);
    platform::postMessage(this, MsgRefresh);
    // Without a named settings file the port is simply not configured yet.
    if (st != 0 && !m_env->ComSettingsFile.isEmpty())
        ShowMessageId(st);
}

void TFmOmbrelMain::CloseCommunication()
{
    if (!m_session.HasPort())
        return;
    // What uses the port goes before it.
    m_ops.reset();
    // The panel access was built on the controller's raw pointer, so it must go first.
    m_panel.reset();
    m_controller.reset();
    m_session.Supervisor()->SetPortOpen(false);
    m_session.Release();
    // A pending close of the window is completed here, once the port is released.
    if (m_closePending)
        close();
}

void TFmOmbrelMain::ReopenPortTimer()
{
    // Stopped first, so one start of the timer gives one reopening even if the timer repeats.
    if (m_timer)
        m_timer->stop();
    if (TVelmScpPort *scp = m_session.Supervisor())
        scp->SetPortOpen(true);
    platform::postMessage(this, MsgSelectStation, Station());
}

void TFmOmbrelMain::onAppState(Qt::ApplicationState state)
{
    TVelmScpPort *scp = m_session.Supervisor();
    if (!scp || m_busy != 0 || m_closePending || !m_reopenMode)
        return;
    if (state == Qt::ApplicationActive) {
        // Coming to the front only starts the delay. If the window loses focus again before the
        // timer fires, the timer is stopped and the port stays closed.
        if (m_timer)
            m_timer->start();
    } else {
        // Another program may use the serial port while this one is not in front.
        if (m_timer)
            m_timer->stop();
        scp->SetPortOpen(false);
    }
}

// Returns 0 on success, -1 when the station is out of range or no selection is possible now, and
// otherwise the status of the request. ConnectStation relies on -1 being distinct: it does not
// reopen the port for it.
int TFmOmbrelMain::SelectStation(int station)
{
    if (station < 1 || station > 255)
        return -1;
    // Stored before the checks below, so a valid number becomes the current station even when the
    // call then returns -1 because of a missing port or a running operation.
    m_env->Station = station;
    TMplComPort *port = m_session.Port();
    if (!m_session.Supervisor() || m_busy != 0 || !port)
        return -1;
    int status = port->PingStation(station);
    if (m_panel) {
        int version = 0;
        // Once the panel access exists, its answer replaces the status of the ping.
        status = m_panel->Identify(station, version);
    }
    platform::postMessage(this, MsgRefresh);
    return status;
}

void TFmOmbrelMain::SetBusy(int n)
{
    m_busy = n;
    platform::postMessage(this, MsgRefresh);
    // Lets the window handle waiting events before the operation goes on. Handlers that run in
    // here already see the new count.
    QCoreApplication::processEvents();
}

void TFmOmbrelMain::acCfgPcExecute()
{
    constexpr int SettingsFileError = 19013;
    constexpr int RestartNeeded = 40314;
    ScpCommSettings record;
    // Without a port component there is no worker to read or write the file.
    TMplComPort *port = m_session.Port();
    // A missing port yields the same error as an unusable file and leaves below, so port is not
    // null from there on.
    int status = port ? port->ReadCommSettings(m_env->ComSettingsFile, record) : SettingsFileError;
    if (status == SettingsFileError) {
        ShowMessageId(status);
        return;
    }
    // Other read errors are dropped, and the dialog opens on the record as it stands.
    status = 0;
    // Both server flags are kept from before the dialog, to tell after the write whether they
    // changed.
    const bool server = record.M_USE_SCP_SERVER;
    const bool web = record.M_USE_WEB_SERVER;
    // Keeps a loss of focus from closing the port while the dialog runs.
    ++m_busy;
    {
        LiveSerialPortDirectory ports;
        TFmScpCfg window(this, record, &ports);
        const bool accepted = window.exec() == QDialog::Accepted;
        if (!accepted && window.ConfirmedUnchanged()) {
            // Confirmed as they stand: nothing is written, the port opens again on the
            // settings and the link is sought as "Conecta" seeks it, its failure said.
            if (TVelmScpPort *scp = m_session.Supervisor()) {
                scp->SetPortOpen(false);
                scp->SetPortOpen(true);
            }
            // Posted, not called: SelectStation would return -1 here, as the count is still
            // raised.
            platform::postMessage(this, MsgSelectStation, Station(), SayLinkFailure);
        } else if (accepted && window.OwnError() == 0) {
            status = port->WriteCommSettings(m_env->ComSettingsFile, record);
            // Read back, so the comparison below uses what the file now holds.
            if (status == 0)
                status = port->ReadCommSettings(m_env->ComSettingsFile, record);
            if (status == 0) {
                if (record.M_USE_SCP_SERVER == server && record.M_USE_WEB_SERVER == web) {
                    if (TVelmScpPort *scp = m_session.Supervisor()) {
                        scp->SetPortOpen(false);
                        scp->SetPortOpen(true);
                    }
                } else {
                    ShowMessageId(RestartNeeded);
                    // Held until the program ends: the port is not touched again.
                    ++m_busy;
                }
                // The link on the new settings is sought as "Conecta" seeks it, and a
                // failure said the same way.
                platform::postMessage(this, MsgSelectStation, Station(), SayLinkFailure);
            }
        }
    }
    // Starting from 0, the count normally goes 1, 0. After a changed server flag it goes 1, 2, 1,
    // so it remains raised.
    --m_busy;
    platform::postMessage(this, MsgRefresh);
    if (status != 0)
        ShowMessageId(status);
}

ombrel::CommState TFmOmbrelMain::commState() const
{
    ombrel::CommState s;
    s.open = m_base && m_base->IsOpen();
    const TMplComPort *port = m_session.Port();
    s.portExists = port != nullptr;
    s.stationState = port ? port->GetStationState(Station()) : 0;
    s.busy = m_busy;
    s.interfaceKnown = m_panel && m_panel->Status() == 0;
    return s;
}

void TFmOmbrelMain::sayWhyDisabled(QAction *action)
{
    // A running operation is the key's answer already (a box now would hold it up).
    if (m_busy != 0 || action->isEnabled())
        return;
    const ombrel::CommState s = commState();
    int reason = 0;
    // Actions are matched by object name, and a reason of 0 means there is nothing to explain.
    for (const ombrel::ActionEnabling &a : ombrel::ActionStates(s))
        if (a.action == action->objectName())
            reason = a.reasonId;
    if (reason == 0)
        return;
    QString caption = action->text();
    caption.remove(QLatin1Char('&'));
    // The three values go in with one arg call, so a percent sign within a caption is not taken
    // for a place marker.
    QString text = LoadText(TxKeyRefused)
                       .arg(caption, action->shortcut().toString(QKeySequence::NativeText),
                            AsClause(LoadText(reason)));
    StripMessageKind(text);
    // A panel not linked (or not identified) is linked by Connect.
    if (reason != ombrel::ReasonNoProject && reason != ombrel::ReasonNoPort) {
        const QAction *connectAction = Action(QStringLiteral("acConnect"));
        QString connectCaption = connectAction->text();
        connectCaption.remove(QLatin1Char('&'));
        text += QLatin1Char('\n')
                + LoadText(TxKeyConnectFirst)
                      .arg(connectCaption, connectAction->shortcut().toString(QKeySequence::NativeText));
    }
    ShowMessageBox(text, MkInw, MbFlags::DefButton1);
}

void TFmOmbrelMain::UpdateActionStates()
{
    const ombrel::CommState s = commState();
    for (const ombrel::ActionEnabling &a : ombrel::ActionStates(s))
        if (QAction *action = Action(a.action)) {
            action->setEnabled(a.enabled);
            // A disabled action says why in its status tip (the footer while hovered).
            SetDisabledReason(action, a.enabled, a.reasonId ? LoadText(a.reasonId) : QString());
        }
    // A running operation also counts as not linked, so the panel name gives way to the station
    // text meanwhile.
    const bool linked = s.portExists && s.stationState == 3 && s.busy == 0;
    // Includes the null check of m_panel for the uses below.
    const bool identified = m_panel && m_panel->ModelCode() != 0;
    // The loaded text serves as the printf format, so it must keep one integer conversion for the
    // station.
    if (!linked)
        m_panels[1]->setText(QString::asprintf(LoadText(40384).toUtf8().constData(), Station()));
    else
        m_panels[1]->setText(identified ? m_panel->ModelName() : LoadText(40104));
    if (identified)
        m_panels[2]->setText(LoadText(m_panel->FirmwareType() == TController::FirmwareLoader ? 40556 : 40555)
                             + m_panel->FirmwareVersionText());
    else
        m_panels[2]->setText(LoadText(50004));
    m_panels[3]->setText(s.portExists ? QStringLiteral("SCP-VELM") : LoadText(40382));
    // While a progress bar exists this field holds the percentage and is left alone.
    if (!m_progress)
        m_panels[4]->setText(QString::asprintf(LoadText(55028).toUtf8().constData(), 1, 9, 10, ' '));
}

void TFmOmbrelMain::onPortState(int state)
{
    const ombrel::LightState l = ombrel::PortLight(state);
    // A negative light means the state has no display of its own: light and hint stay as they
    // were.
    if (l.light >= 0) {
        m_portLight->SetTrafficLight(l.light);
        // A failed port says why in the user's language and names the port and its device.
        TMplComPort *port = m_session.Port();
        if (l.hintId || !port)
            m_portLight->setToolTip(LoadText(l.hintId));
        else
            m_portLight->setToolTip(PortFailureText::failedPortHint(*port, PanelFailure::Wording(port->LastError()), Station()));
    }
    platform::postMessage(this, MsgRefresh);
}

void TFmOmbrelMain::onStationState(int station, int state)
{
    // The light stands for the selected station only. With station 1 selected, an event of station
    // 5 is ignored.
    if (station != Station())
        return;
    const ombrel::LightState l = ombrel::StationLight(state);
    if (l.light >= 0) {
        m_stationLight->SetTrafficLight(l.light);
        m_stationLight->setToolTip(LoadText(l.hintId));
    }
    platform::postMessage(this, MsgRefresh);
}

void TFmOmbrelMain::onProgress(qint64 position, qint64 maximum)
{
    // The bar is created only by a report at position 1. Later positions without a bar are
    // ignored.
    if (maximum != 0 && position == 1 && !m_progress) {
        m_progress = new QProgressBar(statusBar());
        m_progress->setObjectName(QStringLiteral("ProgressBar"));
        m_progress->setTextVisible(false);
        // Leaves 133 pixels free but never goes below 10: a bar 500 wide gives 367, one 100 wide
        // gives 10.
        m_progress->setGeometry(2, 2, std::max(statusBar()->width() - 133, 10), statusBar()->height() - 2);
        m_progress->show();
    }
    // A maximum of 0 ends the display, and returning here also keeps it out of the division below.
    if (maximum == 0) {
        delete m_progress;
        // Cleared before UpdateActionStates, which rewrites the percentage field only when no bar
        // exists.
        m_progress = nullptr;
        UpdateActionStates();
        return;
    }
    if (m_progress) {
        m_progress->setMaximum(int(maximum));
        m_progress->setValue(int(std::min(position, maximum)));
        // Multiplied before dividing, as integer division would otherwise lose the fraction: 50 of
        // 200 gives 25%.
        m_panels[4]->setText(QStringLiteral("%1%").arg(position * 100 / maximum));
    }
}

void TFmOmbrelMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TFmOmbrelMain::FormResize()
{
    // Entries 1 to 4 belong to the panels of the same index and entry 5 to the lights. Entry 0 is
    // not used, since the first panel gets no fixed width.
    const std::array<int, 6> w = ombrel::StatusPanelWidths(width());
    for (int i = 1; i <= 4; ++i) {
        m_panels[size_t(i)]->setFixedWidth(w[size_t(i)]);
        // A width of 0 hides the panel.
        m_panels[size_t(i)]->setVisible(w[size_t(i)] > 0);
    }
    m_panels[0]->setMinimumWidth(0);
    m_lightPanel->setFixedWidth(w[5]);
}
