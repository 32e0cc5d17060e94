#include "comm/TMplComPort.h"

#include "comm/DeviceRecords.h"
#include "comm/EScp.h"
#include "comm/ScpSettingsKeys.h"
#include "comm/ScpStatus.h"
#include "comm/TScpServerApi.h"
#include "comm/TScpDataPack.h"
#include "comm/TScpThread.h"
#include "support/AddressText.h"
#include "support/ByteBuffer.h"
#include "support/IniDocument.h"
#include "platform/MessageEvent.h"

#include <QEventLoop>
#include <QMetaMethod>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstring>

using namespace ScpStatus;

namespace {

constexpr int kInfoBlock = 128;
constexpr int kReadMemory = 130;
constexpr int kWriteMemory = 131;
constexpr int kReadFifo = 134;
constexpr int kFileCommand = 135;
constexpr int kServiceCommand = 140;
constexpr int kDescription = 142;
constexpr int kReadFar = 143;
constexpr int kReadOperands = 144;
constexpr int kWriteOperands = 148;
constexpr int kStatusProbe = 152;
// A first-generation controller's answer to a command it does not know.
constexpr int kUnknownCommand = 6;
// The most data a frame carries, and what is left of it with a 6-byte device id.
constexpr int kFrameData = 249;
constexpr int kFrameDataWithId = 243;
constexpr int kWriteHeader = 3;
constexpr int kDescriptionSize = 64;

int operandSize(int type)
{
    static constexpr int sizes[] = {1, 2, 4, 4};
    return type >= 0 && type <= 3 ? sizes[type] : 0;
}

void putU16(uint8_t *p, unsigned v)
{
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

// A far-memory read frame's request: the 32-bit address as two 16-bit words, the count.
QByteArray farReadRequest(uint32_t at, int count)
{
    QByteArray request(5, '\0');
    auto *p = reinterpret_cast<uint8_t *>(request.data());
    putU16(p, at & 0xFFFF);
    putU16(p + 2, at >> 16);
    p[4] = uint8_t(count);
    return request;
}

// A write frame's request: the 16-bit address or first index, the count, then the bytes.
QByteArray writeRequest(unsigned at, int count, const uint8_t *data, int bytes)
{
    QByteArray request(kWriteHeader + bytes, '\0');
    auto *p = reinterpret_cast<uint8_t *>(request.data());
    putU16(p, at);
    p[2] = uint8_t(count);
    if (bytes > 0)
        std::memcpy(p + kWriteHeader, data, size_t(bytes));
    return request;
}

// The generation of a controller from its description record (its version word).
int generationOfDescription(const QByteArray &record)
{
    const QByteArray description = record.leftJustified(kDescriptionSize, '\0', true);
    const int version = LeReader(description).u16At(0);
    return version < 2000 ? TMplComPort::GenerationDuo : TMplComPort::GenerationGIII;
}

// Refuses an operand frame of an unknown type or whose operands or bytes pass limit;
// a write frame must also carry at least one byte of operands.
int CheckOperandFrame(int type, int operandCount, int byteCount, int limit, bool needsData)
{
    const int size = operandSize(type);
    if (size == 0)
        return InvalidVariableType;
    const int total = operandCount * size;
    if ((needsData && total < 1) || total > limit || byteCount < 0 || byteCount > limit)
        return FieldOverflow;
    return 0;
}

// Splits n bytes from address into frames of at most frame bytes and sends each with
// send(address, count, offset), offset being how many bytes went before; stops at the
// first failure.
template <typename Address, typename Send>
int SendInFrames(int frame, Address address, int n, Send &&send)
{
    int offset = 0;
    while (n > 0) {
        const int count = std::min(frame, n);
        const int r = send(address, count, offset);
        if (r != 0)
            return r;
        offset += count;
        address = Address(address + Address(count));
        n -= count;
    }
    return 0;
}

} // namespace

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
        // component's thread so that port state, station tables and signals stay there.
        m_server->OnServerState = [this](int newState, int) {
            if (QThread::currentThread() == thread())
                ServerStateChanged(newState);
            else
                QMetaObject::invokeMethod(this, [this, newState] { ServerStateChanged(newState); },
                                          Qt::QueuedConnection);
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
    int r;
    try {
        r = PostCommand(station, command, async, replySize, reply, count, request);
    } catch (const EScp &e) {
        r = e.SystemError() != 0 ? int(0x80000000u | unsigned(e.SystemError())) : e.Ident();
    }
    if (r == 0 && async)
        return 0;
    NoteResult(station, r);
    return r;
}

bool TMplComPort::StationUnreachable(int r)
{
    // The frame layer's link errors and a closed channel; over Ethernet also a
    // connection refused, closed or not writable (the channel's socket codes), and a
    // request the worker did not finish within the caller's wait.
    return (r >= LinkErrorsFirst && r <= LinkErrorsLast) || r == ChannelNotOpen || r == ThreadTimeout
        || r == SocketWriteFail || r == ConnectionClosed || (r >= SocketCodesFirst && r <= SocketCodesLast);
}

void TMplComPort::NoteResult(int station, int r)
{
    if (r == 0) {
        SetStationState(station, StationOk);
        ++m_successCount;
        return;
    }
    if (StationUnreachable(r)) {
        SetStationState(station, StationFailed);
        // The serial line closed under the port (its device went away and could not be
        // opened again): the port is no longer ready, so that it can be opened anew.
        if (r == ChannelNotOpen && !m_serverMode && !m_ethernet && m_portState == PortReady) {
            m_lastError = r;
            SetPortState(PortError);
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

// Receives the completions of the component's own asynchronous requests on its thread.
class TMplComPort::CompletionInbox : public QObject
{
public:
    explicit CompletionInbox(TMplComPort *port) : QObject(port), m_port(port) {}

    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        if (m->message() == TScpThread::MsgRequestDone)
            m_port->CompleteRequest(reinterpret_cast<TScpDataPack *>(m->lParam()));
        return true;
    }

private:
    TMplComPort *m_port;
};

int TMplComPort::CheckStationAsync(int station, std::function<void(int)> done)
{
    // A check is answered within the worker's time-outs; asked faster than that, checks
    // would hold the packages the windows' own requests need.
    const auto checks = std::count_if(m_pending.begin(), m_pending.end(), [](const PendingRequest &p) { return p.check; });
    if (station >= 0 && station < Stations && m_portState > PortNoLink && size_t(checks) >= MaxChecksInFlight)
        return NoPackage;
    return PostAsync(station, kStatusProbe, {}, 0, true, [done = std::move(done)](int r, const QByteArray &) {
        if (done)
            done(r == kUnknownCommand ? 0 : r);
    });
}

int TMplComPort::RequestAsync(int station, int command, const QByteArray &request, int replySize, AsyncDone done)
{
    return PostAsync(station, command, request, replySize, false, std::move(done));
}

int TMplComPort::PostAsync(int station, int command, const QByteArray &request, int replySize, bool check,
                           AsyncDone done)
{
    if (station < 0 || station >= Stations)
        return InvalidStation;
    if (m_portState <= PortNoLink)
        return ServerNotActive;
    if (request.size() > ScpRequestBlock::DataSize || replySize < 0)
        return FieldOverflow;
    if (!m_inbox)
        m_inbox = new CompletionInbox(this);
    TScpDataPack *pack = nullptr;
    try {
        pack = TakePackage();
    } catch (const EScp &e) {
        return e.Ident();
    }
    ScpRequestBlock &b = pack->block;
    b.station = station;
    b.command = command;
    b.replyBufferSize = replySize;
    b.dataLength = int(request.size());
    if (!request.isEmpty())
        std::memcpy(b.data.data(), request.constData(), size_t(request.size()));
    pack->completionTarget = m_inbox;
    const int r = PostRequest(ScpRqTransaction, pack, true);
    if (r != 0) {
        FinishPackage(pack);
        return r;
    }
    m_pending.push_back({b.sequence, station, replySize, check, std::move(done)});
    return 0;
}

void TMplComPort::CompleteRequest(TScpDataPack *pack)
{
    ScpRequestBlock b;
    if (!TakeCompleted(pack, b))
        return;
    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [&b](const PendingRequest &p) { return p.sequence == b.sequence; });
    if (it == m_pending.end())
        return;
    PendingRequest request = std::move(*it);
    m_pending.erase(it);
    int r = b.result;
    QByteArray reply;
    if (r == 0 && b.dataLength != 0) {
        if (b.dataLength < 0 || b.dataLength > request.replySize || b.dataLength > ScpRequestBlock::DataSize)
            r = ReplyBuffer;
        else
            reply = QByteArray(reinterpret_cast<const char *>(b.data.data()), b.dataLength);
    }
    // A request posted after this one has told the station's state since: it stands.
    if (b.sequence == LastSequence())
        NoteResult(request.station, r);
    else if (r == 0)
        ++m_successCount;
    if (request.done)
        request.done(r, reply);
}

int TMplComPort::Await(const std::function<int(AsyncDone)> &post, QByteArray *reply)
{
    struct Answer
    {
        bool done = false;
        int status = 0;
        QByteArray bytes;
        QEventLoop *loop = nullptr;
    };
    auto answer = std::make_shared<Answer>();
    const int r = post([answer](int status, const QByteArray &bytes) {
        answer->done = true;
        answer->status = status;
        answer->bytes = bytes;
        if (answer->loop)
            answer->loop->quit();
    });
    if (r != 0)
        return r;
    if (!answer->done) {
        QEventLoop loop;
        answer->loop = &loop;
        const QMetaObject::Connection gone = connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        QPointer<TMplComPort> self(this);
        const bool outer = m_awaiting;
        m_awaiting = true;
        emit OnAwait(this, true);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (self)
            emit OnAwait(this, false);
        answer->loop = nullptr;
        disconnect(gone);
        if (!self)
            return ServerNotActive;
        m_awaiting = outer;
        if (!answer->done)
            return ServerNotActive;
    }
    if (reply)
        *reply = answer->bytes;
    return answer->status;
}

TMplComPort::AwaitScope::AwaitScope(TMplComPort *port) : m_port(port)
{
    if (m_port)
        ++m_port->m_awaitScopes;
}

TMplComPort::AwaitScope::~AwaitScope()
{
    if (m_port)
        --m_port->m_awaitScopes;
}

int TMplComPort::AwaitCommand(int station, int command, int replySize, uint8_t *reply, int &count,
                              const uint8_t *request)
{
    if (count < 0 || count > ScpRequestBlock::DataSize || (count > 0 && !request))
        return FieldOverflow;
    const QByteArray data = count > 0 ? QByteArray(reinterpret_cast<const char *>(request), count) : QByteArray();
    QByteArray bytes;
    bool posted = false;
    QPointer<TMplComPort> self(this);
    const int r = Await(
        [&](AsyncDone done) {
            const int p = PostAsync(station, command, data, replySize, false, done);
            posted = p == 0;
            return p;
        },
        &bytes);
    if (!self)
        return r;
    // A request refused before it was posted tells the station's state as SendCommand does.
    if (!posted)
        NoteResult(station, r);
    if (r != 0)
        return r;
    if (!bytes.isEmpty()) {
        if (!reply)
            return NullPackage;
        std::memcpy(reply, bytes.constData(), size_t(bytes.size()));
    }
    count = int(bytes.size());
    return 0;
}

int TMplComPort::ReadFramesAsync(int station, int frames, std::function<FrameRequest(int)> frame, AsyncDone done)
{
    if (frames <= 0) {
        // Nothing to read: answered as any other request, on a later turn of the loop.
        if (station < 0 || station >= Stations)
            return InvalidStation;
        QMetaObject::invokeMethod(this, [done = std::move(done)] { if (done) done(0, {}); }, Qt::QueuedConnection);
        return 0;
    }
    struct Chain
    {
        int station;
        int frames;
        int next = 0;
        std::function<FrameRequest(int)> frame;
        AsyncDone done;
        QByteArray joined;
    };
    auto chain = std::make_shared<Chain>(Chain {station, frames, 0, std::move(frame), std::move(done), {}});
    // Each frame's answer posts the next; the chain holds itself through the callback.
    auto step = std::make_shared<std::function<int()>>();
    *step = [this, chain, weak = std::weak_ptr<std::function<int()>>(step)]() -> int {
        const FrameRequest f = chain->frame(chain->next);
        const int expected = f.expected;
        return PostAsync(chain->station, f.command, f.request, kFrameData + 1, false,
                         [this, chain, expected, self = weak.lock()](int r, const QByteArray &reply) {
                             if (r == 0 && expected >= 0 && reply.size() != expected)
                                 r = ReplyInconsistent;
                             if (r == 0) {
                                 if (expected >= 0)
                                     chain->joined += reply;
                                 if (++chain->next < chain->frames) {
                                     r = (*self)();
                                     if (r == 0)
                                         return;
                                 }
                             }
                             if (chain->done)
                                 chain->done(r, r == 0 ? chain->joined : QByteArray());
                         });
    };
    return (*step)();
}

int TMplComPort::ServiceRequestAsync(int station, int subFunction, const QByteArray &request, int replySize,
                                     AsyncDone done)
{
    const QByteArray data = subFunction >= 0 ? char(subFunction) + request : request;
    if (data.isEmpty())
        return InvalidCommand;
    return RequestAsync(station, kServiceCommand, data, replySize, std::move(done));
}

int TMplComPort::ReadMemoryAsync(int station, uint16_t address, int n, AsyncDone done)
{
    if (n < 0)
        return FieldOverflow;
    const int frame = MaxDataFrameLen();
    return ReadFramesAsync(station, (n + frame - 1) / frame,
                           [address, n, frame](int k) {
                               const int offset = k * frame;
                               const int count = std::min(frame, n - offset);
                               uint8_t request[3];
                               putU16(request, uint16_t(address + offset));
                               request[2] = uint8_t(count);
                               return FrameRequest {kReadMemory, QByteArray(reinterpret_cast<char *>(request), 3), count};
                           },
                           std::move(done));
}

int TMplComPort::ReadOperandsAsync(int station, int type, int firstIndex, int count, AsyncDone done)
{
    const int size = operandSize(type);
    if (size == 0)
        return InvalidVariableType;
    if (count < 0)
        return FieldOverflow;
    const int perFrame = MaxDataFrameLen() / size;
    return ReadFramesAsync(station, (count + perFrame - 1) / perFrame,
                           [type, firstIndex, count, perFrame, size](int k) {
                               const int first = firstIndex + k * perFrame;
                               const int operands = std::min(perFrame, count - k * perFrame);
                               uint8_t request[3];
                               putU16(request, unsigned(first));
                               request[2] = uint8_t(operands);
                               return FrameRequest {kReadOperands + type,
                                                    QByteArray(reinterpret_cast<char *>(request), 3), operands * size};
                           },
                           std::move(done));
}

int TMplComPort::ReadFarMemoryAsync(int station, uint32_t address, int n, AsyncDone done)
{
    // The limits of ReadFarMemory: even lengths inside one 64 KB page.
    if (n < 0 || (n & 1) != 0 || (n > 0 && ((address >> 16) & 0xFF) != (((address + uint32_t(n)) >> 16) & 0xFF)))
        return OddCommand;
    const int frame = (MaxDataFrameLen() - kWriteHeader) & ~1;
    return ReadFramesAsync(station, (n + frame - 1) / frame,
                           [address, n, frame](int k) {
                               const int offset = k * frame;
                               const int count = std::min(frame, n - offset);
                               return FrameRequest {kReadFar, farReadRequest(address + uint32_t(offset), count), count};
                           },
                           std::move(done));
}

int TMplComPort::WriteMemoryAsync(int station, uint16_t address, const QByteArray &data, AsyncDone done)
{
    const int frame = WriteFrameLen(station);
    const int n = int(data.size());
    // As WriteMemory, the replies are not checked.
    return ReadFramesAsync(station, (n + frame - 1) / frame,
                           [address, data, frame](int k) {
                               const int offset = k * frame;
                               const int count = std::min(frame, int(data.size()) - offset);
                               const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData()) + offset;
                               return FrameRequest {kWriteMemory, writeRequest(uint16_t(address + offset), count, bytes, count),
                                                    -1};
                           },
                           [done = std::move(done)](int r, const QByteArray &) {
                               if (done)
                                   done(r, {});
                           });
}

int TMplComPort::WriteOperandsAsync(int station, int type, int firstIndex, const QByteArray &data, AsyncDone done)
{
    const int size = operandSize(type);
    if (size == 0)
        return InvalidVariableType;
    if (data.size() % size != 0)
        return FieldOverflow;
    const int count = int(data.size()) / size;
    const int perFrame = WriteFrameLen(station) / size;
    if (perFrame <= 0)
        return FieldOverflow;
    // As WriteOperandFrame, a frame's reply carries no bytes.
    return ReadFramesAsync(station, (count + perFrame - 1) / perFrame,
                           [type, firstIndex, count, perFrame, size, data](int k) {
                               const int operands = std::min(perFrame, count - k * perFrame);
                               const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData()) + k * perFrame * size;
                               return FrameRequest {kWriteOperands + type,
                                                    writeRequest(unsigned(firstIndex + k * perFrame), operands, bytes,
                                                                 operands * size),
                                                    0};
                           },
                           std::move(done));
}

int TMplComPort::ReadDeviceGenerationAsync(int station, std::function<void(int status, int generation)> done)
{
    // The presence check first (a first generation does not know it), then the description
    // (a second generation does not know it), as ReadDeviceGeneration asks them.
    return RequestAsync(station, kStatusProbe, {}, 0, [this, station, done](int r, const QByteArray &) {
        if (r == kUnknownCommand || r != 0) {
            if (done)
                done(r == kUnknownCommand ? 0 : r, r == kUnknownCommand ? GenerationGI : 0);
            return;
        }
        const int posted =
            RequestAsync(station, kDescription, {}, kDescriptionSize, [done](int d, const QByteArray &description) {
                if (done)
                    done(d == kUnknownCommand ? 0 : d,
                         d == kUnknownCommand ? GenerationGII : d == 0 ? generationOfDescription(description) : 0);
            });
        if (posted != 0 && done)
            done(posted, 0);
    });
}

int TMplComPort::ReadFrame(int station, int command, bool async, int expected, uint8_t *buffer, int requestLength,
                           const uint8_t *request)
{
    // The reply lands in a frame-sized buffer first: one of another length is refused
    // and nothing goes past the caller's `expected` bytes.
    uint8_t frame[kFrameData + 1];
    int n = requestLength;
    const int r = SendCommand(station, command, async, int(sizeof frame), frame, n, request);
    if (r != 0 || async)
        return r;
    if (n != expected)
        return ReplyInconsistent;
    if (n > 0)
        std::memcpy(buffer, frame, size_t(n));
    return 0;
}

int TMplComPort::ReadInfoBlock(int station, int infoCode, bool async, int replyLength, uint8_t *buffer,
                               int parameter)
{
    if (replyLength == 0)
        return 0;
    const uint8_t request[2] = {uint8_t(infoCode), uint8_t(parameter)};
    int n = 2;
    return SendCommand(station, kInfoBlock, async, replyLength, buffer, n, request);
}

int TMplComPort::ReadMemory(int station, uint16_t address, bool async, int n, uint8_t *buffer)
{
    return SendInFrames(MaxDataFrameLen(), address, n, [&](uint16_t at, int count, int offset) {
        uint8_t request[3];
        putU16(request, at);
        request[2] = uint8_t(count);
        return ReadFrame(station, kReadMemory, async, count, buffer + offset, 3, request);
    });
}

int TMplComPort::WriteMemory(int station, uint16_t address, bool async, int n, const uint8_t *data)
{
    uint8_t ignored[kFrameData]; // no reply is expected or checked
    return SendInFrames(WriteFrameLen(station), address, n, [&](uint16_t at, int count, int offset) {
        const QByteArray request = writeRequest(at, count, data + offset, count);
        int length = int(request.size());
        return SendCommand(station, kWriteMemory, async, kFrameData, ignored, length,
                           reinterpret_cast<const uint8_t *>(request.constData()));
    });
}

int TMplComPort::ReadFifoArea(int station, uint16_t selector, bool async, int &length, uint8_t *buffer)
{
    if (length == 0)
        return 0;
    if (length < 0 || length > kFrameData)
        return FieldOverflow;
    uint8_t request[4];
    putU16(request, selector);
    putU16(request + 2, unsigned(length));
    int n = 4;
    const int r = SendCommand(station, kReadFifo, async, length, buffer, n, request);
    if (r == 0 && !async)
        length = n;
    return r;
}

int TMplComPort::SendPacketCommand(int station, int command, int subFunction, bool async, int &replyLength,
                                   uint8_t *buffer, const uint8_t *packet)
{
    uint8_t request[256];
    int n = 0;
    const int count = packet ? packet[0] : 0;
    if (subFunction >= 0) {
        request[n++] = uint8_t(subFunction);
        if (count > 0)
            std::memcpy(request + n, packet + 1, size_t(count));
        n += count;
    } else {
        if (!packet)
            return InvalidCommand;
        std::memcpy(request, packet + 1, size_t(count));
        n = count;
    }
    const int r = SendCommand(station, command, async, replyLength, buffer, n, request);
    if (r == 0 && !async)
        replyLength = n;
    return r;
}

int TMplComPort::SendFileCommand(int station, int subFunction, bool async, int &replyLength, uint8_t *buffer,
                                 const uint8_t *packet)
{
    return SendPacketCommand(station, kFileCommand, subFunction, async, replyLength, buffer, packet);
}

int TMplComPort::SendServiceCommand(int station, int subFunction, bool async, int &replyLength, uint8_t *buffer,
                                    const uint8_t *packet)
{
    return SendPacketCommand(station, kServiceCommand, subFunction, async, replyLength, buffer, packet);
}

int TMplComPort::ServiceRequest(int station, int subFunction, const QByteArray &request, QByteArray *reply,
                                int replySize)
{
    if (request.size() > 254)
        return -1;
    QByteArray packet;
    packet.append(char(request.size())).append(request);
    QByteArray buffer(std::max(replySize, 1), '\0');
    int length = replySize;
    const int r = SendServiceCommand(station, subFunction, false, length, reinterpret_cast<uint8_t *>(buffer.data()),
                                     reinterpret_cast<const uint8_t *>(packet.constData()));
    if (reply)
        *reply = r == 0 ? buffer.left(std::clamp(length, 0, replySize)) : QByteArray();
    return r;
}

int TMplComPort::ReadDeviceGeneration(int station, PlcIdentStruct &ident)
{
    ident.generation = 0;
    int r = PingStation(station);
    if (r == kUnknownCommand) {
        ident.generation = GenerationGI;
        return 0;
    }
    if (r != 0)
        return r;
    uint8_t description[kDescriptionSize] = {};
    int n = 0;
    r = SendCommand(station, kDescription, false, kDescriptionSize, description, n, nullptr);
    if (r == kUnknownCommand) {
        ident.generation = GenerationGII;
        return 0;
    }
    if (r != 0)
        return r;
    ident.generation = generationOfDescription(QByteArray(reinterpret_cast<const char *>(description), kDescriptionSize));
    return 0;
}

int TMplComPort::ReadFarMemory(int station, uint32_t address, bool async, int n, uint8_t *buffer)
{
    if (n == 0)
        return 0;
    // Even lengths inside one 64 KB page; a block ending at the page end counts as
    // crossing it.
    if (n < 0 || (n & 1) != 0 || ((address >> 16) & 0xFF) != (((address + uint32_t(n)) >> 16) & 0xFF))
        return OddCommand;
    const int frame = (MaxDataFrameLen() - kWriteHeader) & ~1;
    return SendInFrames(frame, address, n, [&](uint32_t at, int count, int offset) {
        const QByteArray request = farReadRequest(at, count);
        return ReadFrame(station, kReadFar, async, count, buffer + offset, int(request.size()),
                         reinterpret_cast<const uint8_t *>(request.constData()));
    });
}

int TMplComPort::ReadOperandFrame(int station, int type, bool async, int byteCount, uint8_t *buffer,
                                  int operandCount, int firstIndex)
{
    if (byteCount == 0 || operandCount == 0)
        return 0;
    if (const int refused = CheckOperandFrame(type, operandCount, byteCount, kFrameData, false))
        return refused;
    uint8_t request[3];
    putU16(request, unsigned(firstIndex));
    request[2] = uint8_t(operandCount);
    return ReadFrame(station, kReadOperands + type, async, byteCount, buffer, 3, request);
}

int TMplComPort::WriteOperandFrame(int station, int type, bool async, int byteCount, const uint8_t *data,
                                   int operandCount, int firstIndex)
{
    if (byteCount == 0 || operandCount == 0)
        return 0;
    if (const int refused = CheckOperandFrame(type, operandCount, byteCount, kFrameData - kWriteHeader, true))
        return refused;
    const QByteArray request = writeRequest(unsigned(firstIndex), operandCount, data, byteCount);
    int n = int(request.size());
    uint8_t reply[kFrameData];
    const int r = SendCommand(station, kWriteOperands + type, async, kFrameData, reply, n,
                              reinterpret_cast<const uint8_t *>(request.constData()));
    if (r == 0 && !async && n != 0)
        return ReplyInconsistent;
    return r;
}

int TMplComPort::TransferOperands(int station, int type, bool async, bool write, uint8_t *buffer, int count,
                                  int firstIndex)
{
    if (count == 0)
        return 0;
    const int size = operandSize(type);
    if (size == 0)
        return InvalidVariableType;
    const int perFrame = (write ? WriteFrameLen(station) : MaxDataFrameLen()) / size;
    while (count > 0) {
        const int operands = std::min(perFrame, count);
        const int bytes = operands * size;
        const int r = write ? WriteOperandFrame(station, type, async, bytes, buffer, operands, firstIndex)
                            : ReadOperandFrame(station, type, async, bytes, buffer, operands, firstIndex);
        if (r != 0)
            return r;
        buffer += bytes;
        firstIndex += operands;
        count -= operands;
    }
    return 0;
}

int TMplComPort::ReadROperands(int station, int firstIndex, bool async, uint8_t *buffer, int count)
{
    return TransferOperands(station, OperandR, async, false, buffer, count, firstIndex);
}

int TMplComPort::ReadMOperands(int station, int firstIndex, bool async, uint8_t *buffer, int count)
{
    return TransferOperands(station, OperandM, async, false, buffer, count, firstIndex);
}

int TMplComPort::ReadDOperands(int station, int firstIndex, bool async, uint8_t *buffer, int count)
{
    return TransferOperands(station, OperandD, async, false, buffer, count, firstIndex);
}

int TMplComPort::ReadLOperands(int station, int firstIndex, bool async, uint8_t *buffer, int count)
{
    return TransferOperands(station, OperandL, async, false, buffer, count, firstIndex);
}

// The writes never change the caller's data; the common worker takes one pointer.
int TMplComPort::WriteROperands(int station, int firstIndex, bool async, const uint8_t *data, int count)
{
    return TransferOperands(station, OperandR, async, true, const_cast<uint8_t *>(data), count, firstIndex);
}

int TMplComPort::WriteMOperands(int station, int firstIndex, bool async, const uint8_t *data, int count)
{
    return TransferOperands(station, OperandM, async, true, const_cast<uint8_t *>(data), count, firstIndex);
}

int TMplComPort::WriteDOperands(int station, int firstIndex, bool async, const uint8_t *data, int count)
{
    return TransferOperands(station, OperandD, async, true, const_cast<uint8_t *>(data), count, firstIndex);
}

int TMplComPort::WriteLOperands(int station, int firstIndex, bool async, const uint8_t *data, int count)
{
    return TransferOperands(station, OperandL, async, true, const_cast<uint8_t *>(data), count, firstIndex);
}

int TMplComPort::PingStation(int station, int)
{
    int n = 0;
    return SendCommand(station, kStatusProbe, false, 0, nullptr, n, nullptr);
}

int TMplComPort::CheckStation(int station)
{
    const int r = PingStation(station);
    return r == kUnknownCommand ? 0 : r;
}

int TMplComPort::ConnectStation(int station, int)
{
    return CheckStation(station);
}
