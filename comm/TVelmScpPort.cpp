#include "comm/TVelmScpPort.h"

#include "comm/ScpStatus.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "platform/MessageEvent.h"

#include <QTimer>

#include <climits>

namespace {

bool ask(const std::function<bool()> &hook)
{
    return hook && hook();
}

} // namespace

TVelmScpPort::TVelmScpPort(QObject *owner, TMplComPort *port, ScpPortHooks hooks)
    : QObject(owner)
    , m_port(port)
    , m_hooks(std::move(hooks))
    , m_gii(std::make_unique<TGIIPlcAccess>(port, EnvironmentVersion))
    , m_plc(port ? std::make_unique<TPlcAccess>(port) : nullptr)
{
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setInterval(ReconnectPeriod);
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(PollPeriod);
    connect(m_pollTimer, &QTimer::timeout, this, &TVelmScpPort::PollTimerTick);
    SetAutoConnect(m_hooks.autoReopen);
}

TVelmScpPort::~TVelmScpPort() = default;

bool TVelmScpPort::IsPortReady() const
{
    return m_port && m_port->PortState() == TMplComPort::PortReady;
}

void TVelmScpPort::SetStation(int station)
{
    if (!m_port)
        return;
    m_station = station;
    if (!m_polling)
        return;
    if (station != -1)
        StartCheck(station, false); // updates the station state the owner shows
    else
        SetPolling(false);
}

void TVelmScpPort::SetPolling(bool on)
{
    if (on) {
        m_pollTimer->setInterval(FirstPoll);
        m_pollTimer->start();
        m_successMark = INT_MAX;
    } else {
        m_pollTimer->stop();
    }
    m_polling = on;
}

void TVelmScpPort::PollTimerTick()
{
    m_pollTimer->setInterval(PollPeriod);
    if (!m_port || ask(m_hooks.busy) || ask(m_hooks.editorOrDebuggerActive))
        return;
    if (!IsPortReady() || m_station == -1)
        return;
    // The previous check is still on the line: it tells. Its outcome comes within the
    // worker's time-outs; one not heard of for several ticks is taken as lost.
    if (m_checksPending > 0 && ++m_ticksWaited < LostCheckTicks)
        return;
    m_checksPending = 0;
    m_ticksWaited = 0;
    // Other requests reached the station since the last tick: it answers, no check.
    const int count = m_port->SuccessCount();
    if (count > m_successMark) {
        m_successMark = count;
        return;
    }
    StartCheck(m_station, true);
}

void TVelmScpPort::ConnectionClosed()
{
    if (!m_polling || !m_port || ask(m_hooks.busy) || !IsPortReady() || m_station == -1 || m_checksPending > 0)
        return;
    StartCheck(m_station, true);
}

void TVelmScpPort::StartCheck(int station, bool report)
{
    // The worker waits for the station's answer; the window thread goes on and hears
    // the outcome when it comes.
    QPointer<TVelmScpPort> self(this);
    const int r = m_port->CheckStationAsync(station, [self, report](int status) {
        if (!self)
            return;
        --self->m_checksPending;
        self->m_ticksWaited = 0;
        if (report)
            self->CheckDone(status);
    });
    if (r == 0)
        ++m_checksPending;
}

void TVelmScpPort::CheckDone(int status)
{
    if (m_port)
        m_successMark = m_port->SuccessCount();
    // A failed check posts nothing: the port component has marked the station failed.
    if (status != 0 || !m_hooks.messageTarget)
        return;
    if (ask(m_hooks.identified))
        platform::postMessage(m_hooks.messageTarget, MsgRefreshStatus, 6, 0);
    else
        platform::postMessage(m_hooks.messageTarget, MsgIdentify, 0, 0);
}

void TVelmScpPort::SetPortOpen(bool open)
{
    if (!m_port)
        return;
    if (open) {
        int r = 0;
        if (m_port->PortState() < TMplComPort::PortNoLink)
            r = m_port->Open(m_hooks.settingsFile ? m_hooks.settingsFile() : QString());
        m_reconnectTimer->start();
        // A port asked open whose device is not there (not plugged in yet, held by another
        // program) is tried again at each period until it opens, as automatic reopening
        // does: the device coming back is taken without the user asking again.
        if (r == ScpStatus::PortNotFound && !m_reconnectHandler) {
            m_autoConnect = true;
            m_reconnectHandler = connect(m_reconnectTimer, &QTimer::timeout, this, &TVelmScpPort::ReconnectTimerTick);
        }
    } else {
        m_port->Close();
        m_reconnectTimer->stop();
    }
}

void TVelmScpPort::SetAutoConnect(bool on)
{
    if (on)
        m_reconnectTimer->start();
    else
        m_reconnectTimer->stop();
    m_autoConnect = on;
    if (on) {
        if (!m_reconnectHandler)
            m_reconnectHandler = connect(m_reconnectTimer, &QTimer::timeout, this, &TVelmScpPort::ReconnectTimerTick);
        SetPortOpen(true);
    } else if (m_reconnectHandler) {
        disconnect(m_reconnectHandler);
        m_reconnectHandler = {};
    }
}

void TVelmScpPort::ReconnectTimerTick()
{
    if (IsPortReady())
        SetAutoConnect(false);
    else
        SetPortOpen(true);
}

bool TVelmScpPort::IsLinked()
{
    TMplComPort *port = Port();
    if (!port)
        return false;
    if (port->GetStationState(Station()) != TMplComPort::StationOk) {
        m_linked = false;
        return false;
    }
    if (m_linked)
        return true;
    const int r = m_gii->ReadIdentification(Station());
    m_linked = r == 0 || r == CorruptedSetup;
    return m_linked;
}

bool TVelmScpPort::IsLinkedAsync(std::function<void(bool linked)> done)
{
    TMplComPort *port = Port();
    if (!port)
        return false;
    QPointer<TVelmScpPort> self(this);
    const auto answer = [self, done](bool linked) {
        if (self && done)
            done(linked);
    };
    if (port->GetStationState(Station()) != TMplComPort::StationOk)
        m_linked = false;
    if (m_linked || port->GetStationState(Station()) != TMplComPort::StationOk) {
        const bool linked = m_linked;
        QMetaObject::invokeMethod(this, [answer, linked] { answer(linked); }, Qt::QueuedConnection);
        return true;
    }
    const int station = Station();
    const int r = m_gii->ReadIdentificationAsync(station, [self, station, answer](int r) {
        if (!self)
            return;
        // An answer for a station no longer current leaves the link as it is.
        if (station == self->Station())
            self->m_linked = r == 0 || r == CorruptedSetup;
        answer(station == self->Station() && self->m_linked);
    });
    if (r != 0)
        QMetaObject::invokeMethod(this, [answer] { answer(false); }, Qt::QueuedConnection);
    return true;
}
