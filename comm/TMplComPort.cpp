#include "comm/TMplComPort.h"

#include "comm/TMplComPortFrames.h"

#include "comm/EScp.h"
#include "comm/ScpSettingsKeys.h"
#include "comm/TScpServerApi.h"
#include "comm/TScpThread.h"
#include "platform/MessageEvent.h"
#include "support/AddressText.h"
#include "support/IniDocument.h"

#include <QMetaMethod>
#include <QPointer>
#include <QThread>
#include <QTimer>

using namespace mplport;

TMplComPort::TMplComPort(QObject *owner, const QString &settingsFile, ScpChannel::Factory channels)
    : QObject(owner)
    , TScpThreadLayer(owner)
    , m_settingsFileName(settingsFile)
{
    m_lastError = StartWorker(settingsFile, std::move(channels));
}

TMplComPort::~TMplComPort()
{
    SetWorker(nullptr);
    m_workerThread.reset();
    m_server.reset();
}

int TMplComPort::StartWorker(const QString &settingsFile, ScpChannel::Factory channels)
{
    m_serverMode = false;
    IniDocument ini;
    if (!ScpSettingsKeys::LoadIni(ScpSettingsKeys::ResolvePath(settingsFile), ini)) {
        // No worker: every request is refused with the same status, nothing is sent.
        SetStartError(SettingsFileNotFound);
        return SettingsFileNotFound;
    }
    const QString &server = ScpSettingsKeys::ServerSection;
    m_serverMode = ini.ReadBool(server, QStringLiteral("M_USE_SCP_SERVER"), false);
    int status = 0;
    uint32_t address = 0;
    QString hostName;
    uint16_t port = 2000;
    if (m_serverMode) {
        port = uint16_t(ini.ReadInteger(server, QStringLiteral("M_SERVER_PORT"), 2000));
        const QString ip = ini.ReadString(server, QStringLiteral("M_SERVER_IPADD"));
        if (!ip.isEmpty()) {
            status = TextToIp(ip, address);
        } else {
            hostName = ini.ReadString(server, QStringLiteral("M_SERVER_HOST_NAME"));
            if (hostName.isEmpty())
                status = ServerHostMissing;
        }
    }
    if (status == 0 && m_serverMode) {
        m_server = std::make_unique<TScpServerApi>(MainWindow());
        // The socket thread reports server states; they are handled on this
        // component's thread so that port state, station tables and signals stay there
        // (posted as a message, whose hand-over the sanitizer build marks).
        QObject *inbox = Inbox();
        m_server->OnServerState = [this, inbox](int newState, int) {
            if (QThread::currentThread() == thread())
                ServerStateChanged(newState);
            else
                platform::postMessage(inbox, MsgServerState, newState, 0);
        };
        m_server->HostName = hostName;
        m_server->IpAddress = address;
        m_server->Port = port;
    }
    m_workerThread = std::make_unique<TScpThread>(m_server.get(), MainWindow(), TScpThread::LinkFactory {},
                                                  std::move(channels));
    SetWorker(m_workerThread.get());
    SetStartError(m_workerThread->StartError());
    if (status == 0)
        status = m_workerThread->StartError();
    m_stationStates.fill(StationUnknown);
    m_stationSeen.fill(false);
    return status;
}

bool TMplComPort::StationSeen(int station) const
{
    return station >= 1 && station < Stations && m_stationSeen[size_t(station)];
}

ScpLinkStatistics::Snapshot TMplComPort::Statistics() const
{
    const ScpLinkStatistics *s = LinkStatistics();
    return s ? s->Take() : ScpLinkStatistics::Snapshot {};
}

uint32_t TMplComPort::FramesLeft() const
{
    const ScpLinkStatistics *s = LinkStatistics();
    return s ? s->FramesLeft() : 0;
}

int TMplComPort::MaxDataFrameLen() const
{
    // The settings reader refuses other values; a link applied with a refused file
    // must still never build an empty or oversized frame.
    return std::clamp(TScpThreadLayer::MaxDataFrameLen(), 49, kFrameData);
}

int TMplComPort::WriteFrameLen(int station) const
{
    const int room = (station & 0xFF) == 0 ? kFrameDataWithId : kFrameData;
    return std::min(MaxDataFrameLen(), room) - kWriteHeader;
}

// ---- port and station states ---------------------------------------------------------

int TMplComPort::Open(const QString &settingsFile)
{
    StopLineWatch();
    int r;
    if (!m_serverMode) {
        r = OpenPort(settingsFile);
        if (r == 0)
            SetPortState(IsModemLink() ? PortNoLink : PortReady);
    } else if (!m_server) {
        r = ServerOpenError;
    } else {
        r = m_server->Connect();
        if (r == 0)
            r = OpenPort(settingsFile);
    }
    // The settings this open applied (or tried), read now and kept for the texts that
    // name the port: those never wait behind the requests on the line.
    KeepCommSettings(settingsFile);
    if (r != 0) {
        m_lastError = r;
        SetPortState(PortError);
    } else {
        m_settingsFileName = settingsFile;
        // Over Ethernet a closed channel is opened again by the next exchange; only a
        // serial line that closed under the port leaves it unusable.
        m_ethernet = m_commSettings && m_commSettings->transport == ScpCommSettings::TransportEthernet;
    }
    return r;
}

void TMplComPort::KeepCommSettings(const QString &settingsFile)
{
    auto record = std::make_unique<ScpCommSettings>();
    int r;
    try {
        r = ReadCommSettings(settingsFile, *record);
    } catch (const EScp &e) {
        r = e.Ident();
    }
    m_commSettings = r == 0 ? std::move(record) : nullptr;
}

int TMplComPort::Close()
{
    StopLineWatch();
    int r = ClosePort();
    if (m_serverMode && m_server)
        r = m_server->Disconnect();
    SetPortState(r == 0 ? PortClosed : PortError);
    return r;
}

void TMplComPort::ServerStateChanged(int serverState)
{
    switch (serverState) {
    case 0: SetPortState(PortClosed); break;
    case 1:
    case 4: SetPortState(PortReady); break;
    case 2: SetPortState(PortNoLink); break;
    case 3:
        if (m_server)
            m_lastError = m_server->LastResult();
        SetPortState(PortError);
        break;
    default: break;
    }
}

void TMplComPort::ModemStateChanged(int modemState)
{
    switch (modemState) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6: SetPortState(PortNoLink); break;
    case 4: SetPortState(PortReady); break;
    case 7: SetPortState(PortError); break;
    default: break;
    }
}

void TMplComPort::SetPortState(int state)
{
    if (state == m_portState)
        return;
    const bool leavingReady = m_portState == PortReady;
    m_portState = state;
    if (leavingReady) {
        for (int st = 1; st < Stations; ++st)
            if (m_stationSeen[size_t(st)])
                SetStationState(st, StationUnknown);
        emit OnPortNotReady(this);
    } else if (state == PortReady) {
        emit OnPortReady(this);
    }
    emit OnPortState(this, state);
}

void TMplComPort::SetStationState(int station, int state)
{
    if (station < 1 || station >= Stations)
        return;
    const int previous = m_stationStates[size_t(station)];
    m_stationStates[size_t(station)] = state;
    if (previous == state || !isSignalConnected(QMetaMethod::fromSignal(&TMplComPort::OnStationState)))
        return;
    emit OnStationState(this, station, state);
    if (!m_stationSeen[size_t(station)] && state == StationOk) {
        m_stationSeen[size_t(station)] = true;
        emit OnStationFound(this, station);
    }
}

int TMplComPort::GetStationState(int station) const
{
    return station >= 1 && station < Stations ? m_stationStates[size_t(station)] : StationUnknown;
}

int TMplComPort::StationFailure(int station) const
{
    return GetStationState(station) == StationFailed ? m_stationFailure[size_t(station)] : 0;
}

void TMplComPort::ClearStationStates()
{
    m_stationStates.fill(StationUnknown);
}

// ---- transactions --------------------------------------------------------------------

int TMplComPort::SendCommand(int station, int command, bool async, int replySize, uint8_t *reply, int &count,
                             const uint8_t *request)
{
    if (station < 0 || station >= Stations)
        return InvalidStation;
    if (m_portState <= PortNoLink)
        return ServerNotActive;
    if (!async && m_awaitScopes > 0 && !m_awaiting)
        return AwaitCommand(station, command, replySize, reply, count, request);
    if (!async) {
        ++m_heldRequests;
        if (command >= 0 && command < int(m_heldByCommand.size()))
            ++m_heldByCommand[size_t(command)];
    }
    int r;
    try {
        r = PostCommand(station, command, async, replySize, reply, count, request);
    } catch (const EScp &e) {
        r = e.SystemError() != 0 ? int(0x80000000u | unsigned(e.SystemError())) : e.Ident();
    }
    if (r == 0 && async)
        return 0;
    m_toldSequence[size_t(station)] = LastSequence();
    NoteResult(station, r);
    return r;
}

bool TMplComPort::StationUnreachable(int r)
{
    // The frame layer's link errors (a request held back on a line out of step among
    // them) and a closed channel; over Ethernet also a
    // connection refused, closed or not writable (the channel's socket codes), and a
    // request the worker did not finish within the caller's wait. Only the codes the
    // socket layer gives count: the controller access's own refusals share their range
    // (a code file for another model, 16425, is no line that failed).
    namespace S = ScpStatus;
    const bool socketCode = r == S::InvalidUrl || r == S::SocketTimeout || r == S::NoPackages || r == S::NetworkNotFound
                            || r == S::AccessTimeout || r == S::Refused || r == S::SocketGeneric;
    return (r >= LinkErrorsFirst && r <= LinkErrorsLast) || r == OtherStationReply || r == NotSentOutOfStep || r == HeldBackAfterSent || r == ChannelNotOpen || r == ThreadTimeout
        || r == SocketWriteFail || r == ConnectionClosed || socketCode;
}

void TMplComPort::NoteResult(int station, int r)
{
    if (r == 0) {
        SetStationState(station, StationOk);
        ++m_successCount;
        return;
    }
    if (StationUnreachable(r)) {
        if (station > 0 && station < Stations)
            m_stationFailure[size_t(station)] = r;
        SetStationState(station, StationFailed);
        // The serial line closed under the port (its device went away and could not be
        // opened again): the port is no longer ready, so that it can be opened anew.
        if (r == ChannelNotOpen && !m_serverMode && !m_ethernet && m_portState == PortReady) {
            m_lastError = r;
            SetPortState(PortError);
            WatchVanishedLine();
        }
    } else if (m_serverMode && r == ServerNotActive) {
        SetPortState(PortError);
        if (m_server)
            m_server->Disconnect();
    }
    if (r >= 1 && r <= 254) {
        // The controller's own status: it answered.
        SetStationState(station, StationOk);
        ++m_successCount;
    }
}

void TMplComPort::WatchVanishedLine()
{
    // A modem line is told by its modem states; a plain serial line whose device went
    // is opened again by itself once the device is back at its path, as an Ethernet
    // channel connects again by itself.
    if (m_commSettings && m_commSettings->pcpsModemSuport)
        return;
    if (!m_reopenTimer) {
        m_reopenTimer = new QTimer(this);
        m_reopenTimer->setInterval(ReopenPeriodMs);
        connect(m_reopenTimer, &QTimer::timeout, this, &TMplComPort::ReopenVanishedLine);
    }
    m_lineGone = true;
    m_reopenTimer->start();
}

void TMplComPort::StopLineWatch()
{
    m_lineGone = false;
    if (m_reopenTimer)
        m_reopenTimer->stop();
}

void TMplComPort::ReopenVanishedLine()
{
    if (!m_lineGone || m_portState != PortError) {
        StopLineWatch();
        return;
    }
    if (m_reopenPending)
        return;
    // The worker opens the line after what is queued; nothing waits for it here.
    QPointer<TMplComPort> self(this);
    const int r = PostLinkRequest(ScpRqReopen, [self](int status) {
        if (!self)
            return;
        self->m_reopenPending = false;
        if (status != 0 || !self->m_lineGone || self->m_portState != PortError)
            return;
        self->StopLineWatch();
        self->m_lastError = 0;
        self->SetPortState(PortReady);
    });
    m_reopenPending = r == 0;
}
