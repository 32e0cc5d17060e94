#include "comm/TVelmScpPort.h"

#include "comm/ControllerState.h"
#include "comm/ScpStatus.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TMplComPortFrames.h"
#include "platform/MessageEvent.h"

#include <QTimer>

#include <climits>

namespace {

bool ask(const std::function<bool()> &hook)
{
    return hook && hook();
}

using mplport::kDescription;
using mplport::kUnknownCommand;
// The setup record, read for the identity of a controller without a description.
constexpr int kReadSetup = 158;
constexpr int kIdentityReply = 255;

// An identity: the command's status and its reply.
QByteArray identityPart(int command, int status, const QByteArray &reply)
{
    return QByteArray::number(command) + ':' + QByteArray::number(status) + ':' + reply + ';';
}

} // namespace

TVelmScpPort::TVelmScpPort(QObject *owner, TMplComPort *port, ScpPortHooks hooks)
    : QObject(owner)
    , m_port(port)
    , m_hooks(std::move(hooks))
    , m_gii(std::make_unique<TGIIPlcAccess>(port, EnvironmentVersion))
    , m_plc(port ? std::make_unique<TPlcAccess>(port) : nullptr)
    , m_state(new ControllerState(this))
{
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setInterval(ReconnectPeriod);
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(PollPeriod);
    connect(m_pollTimer, &QTimer::timeout, this, &TVelmScpPort::PollTimerTick);
    // Whatever answers once the port is ready again (reopened, or on new line settings)
    // is identified anew: the first identity read there is its controller's, not one that
    // replaced the controller the line had before.
    if (port)
        connect(port, &TMplComPort::OnPortNotReady, this, [this](TMplComPort *) { m_state->ForgetIdentity(); });
    SetAutoConnect(m_hooks.autoReopen);
    m_gii->KeepUnconfirmedLoadsIn(m_hooks.unconfirmedLoadsFile);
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
    if (station != m_station)
        m_state->ForgetIdentity();
    m_station = station;
    // Polling left off because no station was chosen comes back with the station chosen
    // next: the link is supervised again, as when the station was there from the start.
    if (!m_polling && station != -1 && m_pollingWithoutStation)
        SetPolling(true);
    if (!m_polling)
        return;
    if (station != -1) {
        StartCheck(station, false); // updates the station state the owner shows
    } else {
        SetPolling(false);
        m_pollingWithoutStation = true;
    }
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
    m_pollingWithoutStation = false;
}

void TVelmScpPort::PollTimerTick()
{
    m_pollTimer->setInterval(PollPeriod);
    if (!m_port || ask(m_hooks.editorOrDebuggerActive) || ask(m_hooks.busy))
        return;
    if (!IsPortReady() || m_station == -1) {
        // Whatever answers once the port is ready again is identified anew.
        m_state->ForgetIdentity();
        return;
    }
    // The previous check is still on the line: it tells. Its outcome comes within the
    // worker's time-outs; one not heard of for several ticks is taken as lost.
    if (m_checksPending > 0 && ++m_ticksWaited < LostCheckTicks)
        return;
    m_checksPending = 0;
    m_ticksWaited = 0;
    ++m_ticksSinceIdentity;
    // Other requests reached the station since the last tick and it answers still: no
    // check; its status is refreshed all the same, so that what the windows show follows
    // the controller whatever other windows keep the line busy. Its identity is read
    // again every few ticks even so.
    const int count = m_port->SuccessCount();
    if (count > m_successMark && m_port->GetStationState(m_station) == TMplComPort::StationOk) {
        m_successMark = count;
        if (m_ticksSinceIdentity < IdentityTicks) {
            Report();
            return;
        }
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
    // the outcome when it comes. A check that reports reads the identity after it.
    QPointer<TVelmScpPort> self(this);
    const int r = m_port->CheckStationAsync(station, [self, station, report](int status) {
        if (!self)
            return;
        // Only an owner that identifies the controller has its identity read.
        if (status != 0 || !report || station != self->m_station || !self->m_hooks.messageTarget) {
            --self->m_checksPending;
            self->m_ticksWaited = 0;
            if (status != 0)
                self->m_state->ForgetIdentity();
            if (report)
                self->CheckDone(status);
            return;
        }
        self->ReadIdentity(station, [self, station](int r, const QByteArray &identity) {
            if (!self)
                return;
            --self->m_checksPending;
            self->m_ticksWaited = 0;
            if (r != 0 || station != self->m_station) {
                if (r != 0)
                    self->m_state->ForgetIdentity();
                self->CheckDone(r);
                return;
            }
            self->m_ticksSinceIdentity = 0;
            // Another controller answers at the station: the link is proven anew and
            // the owner identifies it, before anything uses the former identity.
            if (self->m_state->TakeIdentity(station, identity)) {
                self->m_linked = false;
                if (self->m_port)
                    self->m_successMark = self->m_port->SuccessCount();
                if (self->m_hooks.messageTarget)
                    platform::postMessage(self->m_hooks.messageTarget, MsgIdentify, 0, 0);
                return;
            }
            self->CheckDone(0);
        });
    });
    if (r == 0)
        ++m_checksPending;
}

void TVelmScpPort::ReadIdentity(int station, std::function<void(int, const QByteArray &)> done)
{
    QPointer<TVelmScpPort> self(this);
    const int r = m_port->RequestAsync(station, kDescription, {}, kIdentityReply,
                                       [self, station, done](int r, const QByteArray &description) {
        if (!self || !self->m_port)
            return;
        if (r != kUnknownCommand) {
            done(r, r == 0 ? identityPart(kDescription, r, description) : QByteArray());
            return;
        }
        // No description (the earlier generations): the setup record names the model
        // and the firmware.
        const int posted = self->m_port->RequestAsync(station, kReadSetup, {}, kIdentityReply,
                                                      [self, done](int r, const QByteArray &setup) {
            if (!self)
                return;
            const bool answered = r == 0 || r == kUnknownCommand;
            done(answered ? 0 : r,
                 answered ? identityPart(kDescription, kUnknownCommand, {}) + identityPart(kReadSetup, r, setup)
                          : QByteArray());
        });
        if (posted != 0)
            done(posted, {});
    });
    if (r != 0)
        done(r, {});
}

void TVelmScpPort::CheckDone(int status)
{
    if (m_port)
        m_successMark = m_port->SuccessCount();
    // A failed check posts nothing: the port component has marked the station failed.
    if (status != 0)
        return;
    Report();
}

void TVelmScpPort::Report()
{
    if (!m_hooks.messageTarget)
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
