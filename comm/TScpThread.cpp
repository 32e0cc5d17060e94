/*
 * Runs communication requests on a worker thread of their own, one package at a time, and returns
 * each package to its caller with a status. Post queues a package pointer to the inbox, which
 * lives on the worker; from there it goes either to the local link through RunRequest or, in
 * server mode, to a local part followed by an exchange of blocks with the communication server.
 * Both paths write the result into the block, publish the frame length limit and end in Complete.
 * The link is created, used and destroyed on the worker, so other threads reach it through
 * packages. Timings travel inside each block.
 */
#include "comm/TScpThread.h"

#include "comm/EScp.h"
#include "comm/ScpStatus.h"
#include "comm/TEscComm.h"
#include "comm/TScpDataPack.h"
#include "comm/TScpLinkLayer.h"
#include "comm/TScpServerApi.h"
#include "platform/MessageEvent.h"

#include <QDeadlineTimer>
#include <QObject>

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {


// Folds an exception into one status number. A system error takes precedence and is marked by the
// top bit, so system error 5 becomes 0x80000005, a negative int that cannot be mistaken for the
// positive communication codes; without a system error the exception's own code is used.
int statusOf(const EScp &e)
{
    return e.SystemError() != 0 ? int(0x80000000u | unsigned(e.SystemError())) : e.Ident();
}

// The frame layer behind the worker's link interface.
class FrameLayerLink : public TScpLink
{
public:
    // The lambda captures this object and looks up OnModemState when the modem state changes, not
    // now. That is why run() can install its handler after construction, and why the object must
    // stay at one address while the layer lives.
    explicit FrameLayerLink(ScpChannel::Factory channels)
    {
        m_layer.SetChannelFactory(std::move(channels));
        m_layer.OnModemState = [this](TAscModemDrv *, int state) {
            if (OnModemState)
                OnModemState(state);
        };
    }

    int OpenLink(const QString &settingsFile) override { return m_layer.OpenLink(settingsFile); }
    int CloseLink() override { return m_layer.CloseLink(); }
    int ExecuteCommand(int station, int command, const uint8_t *request, int &count, uint8_t *reply,
                       int replySize) override
    {
        return m_layer.ExecuteCommand(station, command, request, count, reply, replySize);
    }
    int ExecuteRawFrame(const uint8_t *frame, int &length, uint8_t *reply, int replySize) override
    {
        return m_layer.ExecuteRawFrame(frame, length, reply, replySize);
    }
    void SetDeviceId(const uint8_t *id) override { m_layer.SetDeviceId(id); }
    void ResetStatistics() override { m_layer.ResetStatistics(); }
    const ScpLinkStatistics *Statistics() const override { return &m_layer.Statistics(); }
    // The settings the layer holds, applied by an open or loaded in server mode; the
    // default before any.
    int MaxDataFrameLen() const override
    {
        // Before settings are applied the record can hold 0, which a caller could not use as a
        // data length, so zero and negative values give way to the default.
        const int v = m_layer.Settings().MAX_DATA_FRAME_LEN;
        return v > 0 ? v : ScpCommSettings::Defaults().MAX_DATA_FRAME_LEN;
    }
    ScpLinkTimings Timings() const override { return m_layer.Settings().Timings(); }
    void SetTimings(const ScpLinkTimings &timings) override { m_layer.Settings().SetTimings(timings); }

    int ReadSettings(const QString &fileName, ScpCommSettings &record) override
    {
        return m_layer.ReadSettings(fileName, record);
    }
    int WriteSettings(const QString &fileName, const ScpCommSettings &record) override
    {
        return m_layer.WriteSettings(fileName, record);
    }
    int ValidateSettings(const ScpCommSettings &record) override { return TAscModemDrv::ValidateSettings(record); }
    // Reads into the layer's own record instead of a caller's. Afterwards Timings and
    // MaxDataFrameLen reflect the file although no line was opened, which is what server mode
    // relies on.
    int LoadSettings(const QString &fileName) override { return m_layer.ReadSettings(fileName, m_layer.Settings()); }

    // The layer's outcome is not passed on here, nor in SetRts, SetModemState and SetAnswerMode:
    // they return a fixed 0, so such a request fails only by an exception.
    int ResetPort() override
    {
        m_layer.ResetPort();
        return 0;
    }
    int Dial(const QString &phone) override { return m_layer.Dial(phone); }
    int HangUp() override { return m_layer.HangUp(); }
    int CheckModem() override { return m_layer.Check(); }
    int ResetModem() override { return m_layer.Reset(); }
    int PollModem(bool &connected) override { return m_layer.PollModem(connected); }
    bool RtsState() const override { return m_layer.RtsState(); }
    int SetRts(bool on) override
    {
        m_layer.SetRTS(on);
        return 0;
    }
    int ModemState() const override { return m_layer.GetModemState(); }
    int SetModemState(int state) override
    {
        m_layer.SetModemState(state);
        return 0;
    }
    int SetAnswerMode(bool on) override
    {
        m_layer.SetAnswerMode(on);
        return 0;
    }

private:
    TScpLinkLayer m_layer;
};

} // namespace

// Receives the posted packages on the worker thread.
class TScpThread::Inbox : public QObject
{
public:
    explicit Inbox(TScpThread *worker) : m_worker(worker) {}

    // Runs on the worker because the object was moved there, and one message is handled to its end
    // before the next. The link therefore needs no lock of its own against concurrent requests.
    bool event(QEvent *e) override
    {
        if (!MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<MessageEvent *>(e);
        // Messages other than 49554 are ignored.
        if (m->message() != MsgRunRequest)
            return true;
        auto *pack = reinterpret_cast<TScpDataPack *>(m->lParam());
        if (!pack)
            return true;
        // A request that ended in an exception still goes back to its caller, with
        // the result it had when it was posted (19095), so that no package is lost.
        // Only an exception tells: once completed, the package may already be the
        // caller's again.
        bool failed = false;
        try {
            if (m_worker->ServerMode())
                m_worker->HandleServerMessage(pack);
            else
                m_worker->HandleRequestMessage(pack);
        } catch (const EScp &ex) {
            // The handlers already turn an EScp from the request itself into a result, so what
            // arrives here comes from the steps around it. The code is kept apart from the
            // package, whose result field must stay as posted.
            m_worker->m_lastFailure = int(0x80000000u | unsigned(ex.SystemError()));
            failed = true;
        } catch (...) {
            m_worker->m_lastFailure = int(0x80000000u);
            failed = true;
        }
        if (failed)
            m_worker->Complete(pack);
        return true;
    }

private:
    TScpThread *m_worker;
};

std::unique_ptr<TScpLink> TScpThread::CreateFrameLayerLink(ScpChannel::Factory channels)
{
    return std::make_unique<FrameLayerLink>(std::move(channels));
}

// Starts the worker and waits for it to have a link. Without a link factory it builds one from the
// channel factory, falling back to the serial port driver's channels. A start that takes longer
// than the wait leaves an error code behind but does not stop the thread.
TScpThread::TScpThread(TScpServerApi *server, QObject *mainWindow, LinkFactory factory,
                       ScpChannel::Factory channels)
    : m_server(server)
    , m_mainWindow(mainWindow)
    , m_factory(std::move(factory))
    , m_started(std::make_shared<TMplEvent>(true))
    , m_timings(ScpCommSettings::Defaults().Timings())
{
    if (!m_factory) {
        if (!channels)
            channels = TEscComm::Factory();
        m_factory = [channels] { return CreateFrameLayerLink(channels); };
    }
    m_inbox = new Inbox(this);
    // Must come before the first post, since Qt delivers an event in the thread its receiver
    // belongs to. The inbox has no parent because Qt refuses to move an object that has one.
    m_inbox->moveToThread(this);
    start();
    if (!m_started->Wait(StartWaitMs))
        m_startError = ScpStatus::ThreadNotStarted;
}

// The inbox goes after the thread has ended: while the event loop runs, a message may still be in
// delivery to it.
TScpThread::~TScpThread()
{
    Terminate();
    delete m_inbox;
}

// The interruption flag makes Post refuse new packages, quit ends the event loop once the current
// handler returns, and wait blocks until run() has closed the link. Nothing here cuts a running
// exchange short, so the call can last as long as that exchange. Call it from another thread,
// since a thread cannot wait for itself.
void TScpThread::Terminate()
{
    requestInterruption();
    quit();
    wait();
}

bool TScpThread::Post(TScpDataPack *pack)
{
    // Both thread tests are needed: Qt no longer reports an interruption request once the thread
    // has finished. On false the package was not queued and remains the caller's.
    if (!pack || isFinished() || isInterruptionRequested())
        return false;
    // Only the address travels, so the package must stay alive until Complete has handed it back.
    return postMessage(m_inbox, MsgRunRequest, 0, reinterpret_cast<qint64>(pack));
}

// Returns a copy made under the lock, so the caller gets one consistent set. These values are
// separate from the link's: RunRequest applies the timings in the package's block, not these.
ScpLinkTimings TScpThread::LinkTimings() const
{
    QMutexLocker lock(&m_timingsLock);
    return m_timings;
}

void TScpThread::SetLinkTimings(const ScpLinkTimings &timings)
{
    QMutexLocker lock(&m_timingsLock);
    m_timings = timings;
}

void TScpThread::run()
{
    // Built here and not in the constructor so that the Qt objects inside belong to the worker
    // thread, where their events and timers are served.
    m_link = m_factory();
    m_link->OnModemState = [this](int state) { ModemStateCallback(state); };
    // The creator may have stopped waiting; the shared event stays valid.
    std::shared_ptr<TMplEvent> started = m_started;
    // Signalled after the link and its callback are in place. A package posted before exec()
    // starts simply waits in the event queue.
    started->Set();
    exec();
    // An exception while closing must neither skip the link's destruction nor leave run(), which
    // would end the program. The reset stays on this thread, the one that created the link.
    try {
        m_link->CloseLink();
    } catch (...) {
    }
    m_link.reset();
}

void TScpThread::ModemStateCallback(int state)
{
    // Posted rather than called, because the modem state changes on the worker while the receiver
    // belongs to the main window's thread.
    postMessage(m_mainWindow, MsgModemState, 0, state);
}

void TScpThread::HandleRequestMessage(TScpDataPack *pack)
{
    int result = ScpStatus::NotProcessed;
    try {
        result = RunRequest(pack);
    } catch (const EScp &e) {
        // A request that failed by exception still completes, with its code.
        result = statusOf(e);
    }
    pack->block.result = result;
    // Published before Complete, so a caller woken by the completion already reads the limit that
    // belongs to this request, for instance the one from settings it just opened.
    m_maxDataFrameLen.store(m_link->MaxDataFrameLen(), std::memory_order_release);
    Complete(pack);
}

// Handles a package when a communication server owns the line. The local part runs first and its
// failure ends the request; open, close, transaction, reopen and close link then go to the server,
// while settings requests are finished locally.
void TScpThread::HandleServerMessage(TScpDataPack *pack)
{
    ScpRequestBlock &b = pack->block;
    int result = ScpStatus::NotProcessed;
    try {
        result = RunLocalServerPart(pack);
    } catch (const EScp &e) {
        result = statusOf(e);
    }
    const int code = b.requestCode;
    const bool remote = code == ScpRqOpen || code == ScpRqClose || code == ScpRqTransaction || code == ScpRqReopen
        || code == ScpRqCloseLink;
    if (result == 0 && remote)
        result = ExchangeWithServer(pack);
    // Socket codes are reported in the communication range.
    if (result >= ScpStatus::SocketCodesFirst && result <= ScpStatus::SocketCodesLast)
        result += 3000;
    b.result = result;
    m_maxDataFrameLen.store(m_link->MaxDataFrameLen(), std::memory_order_release);
    Complete(pack);
}

int TScpThread::ExchangeWithServer(TScpDataPack *pack)
{
    ScpRequestBlock &b = pack->block;
    try {
        // Addresses in this process mean nothing to the server.
        ScpRequestBlock wire = b;
        wire.addressParam = 0;
        wire.statisticsAddress = 0;
        if (m_server->SendBlock(wire.toBytes()) != 0)
            return ScpStatus::SendTimeout;
        // One deadline covers the whole loop, so skipped answers do not extend the wait: with 5000
        // ms and a stale answer after 3000 ms, the next receive gets 2000 ms. A negative setting
        // counts as 0.
        QDeadlineTimer deadline(std::max(0, b.timings.M_SERVER_TMO));
        for (;;) {
            QByteArray answer;
            const int r = m_server->ReceiveBlock(answer, int(std::max<qint64>(0, deadline.remainingTime())),
                                                 ScpRequestBlock::Size);
            // A time-out with no bytes means the server stayed silent; one with some bytes means a
            // block broke off, which is reported as a bad package.
            if (r == ScpStatus::SocketTimeout)
                return answer.isEmpty() ? ScpStatus::ServerTimeout : ScpStatus::PackageInvalid;
            if (r != 0)
                return r;
            ScpRequestBlock reply;
            if (!reply.fromBytes(answer) || reply.blockLength != ScpRequestBlock::Size)
                return ScpStatus::PackageInvalid;
            // SendBlock drops old bytes before sending, but an answer to a timed-out request can
            // still arrive after that. The sequence number tells it apart from the answer to this
            // one.
            if (reply.sequence != b.sequence) {
                // The late answer of an earlier request: skip it.
                if (deadline.hasExpired())
                    return ScpStatus::ServerTimeout;
                continue;
            }
            // Only result, length and data are taken from the answer.
            const int limit = b.requestCode == ScpRqTransaction ? std::min(b.replyBufferSize, int(ScpRequestBlock::DataSize))
                                                                 : int(ScpRequestBlock::DataSize);
            // Checked before the copy because the length comes from outside. For a transaction the
            // caller's reply size also limits it: with room for 16 bytes, an answer of 20 is
            // refused, not cut. A refused answer leaves the block's length and data untouched.
            if (reply.dataLength < 0 || reply.dataLength > limit)
                return ScpStatus::PackageInvalid;
            b.dataLength = reply.dataLength;
            std::memcpy(b.data.data(), reply.data.data(), size_t(reply.dataLength));
            return reply.result;
        }
    } catch (...) {
        return ScpStatus::ServerNotActive;
    }
}

int TScpThread::RunLocalServerPart(TScpDataPack *pack)
{
    ScpRequestBlock &b = pack->block;
    switch (b.requestCode) {
    case ScpRqOpen: {
        // Loads the settings without opening a line, since the server does that. The timings must
        // be in the block before ExchangeWithServer, which takes its time-out from them.
        const int r = m_link->LoadSettings(pack->text);
        b.timings = m_link->Timings();
        b.statisticsAddress = 0;
        pack->statistics = nullptr;
        return r;
    }
    case ScpRqClose:
    case ScpRqTransaction:
    case ScpRqReopen:
    case ScpRqCloseLink:
        // Nothing to do locally; 0 lets HandleServerMessage go on to the server.
        return 0;
    case ScpRqReadSettings:
    case ScpRqWriteSettings:
    case ScpRqValidateSettings:
        return RunRequest(pack);
    default:
        return ScpStatus::InvalidCommand;
    }
}

int TScpThread::RunRequest(TScpDataPack *pack)
{
    ScpRequestBlock &b = pack->block;
    // Writes the block's timings into the link's settings, where they stay until replaced.
    // Requests that talk to the line or modem under time-outs call it first, so a package runs
    // with its own values.
    auto useBlockTimings = [&] { m_link->SetTimings(b.timings); };
    switch (b.requestCode) {
    case ScpRqOpen: {
        // Remembered before the open, so a later reopen can retry the same file even if this
        // attempt fails.
        m_settingsFile = pack->text;
        const int r = m_link->OpenLink(pack->text);
        b.timings = m_link->Timings();
        // Points at the link's live record, not a copy, so it is valid only as long as the worker
        // keeps its link.
        pack->statistics = m_link->Statistics();
        return r;
    }
    case ScpRqClose:
    case ScpRqCloseLink:
        return m_link->CloseLink();
    case ScpRqTransaction:
    case ScpRqRawFrame: {
        useBlockTimings();
        // Guards the copy into the fixed request buffer below; a length out of range is refused
        // before anything is sent.
        if (b.dataLength < 0 || b.dataLength > ScpRequestBlock::DataSize)
            return ScpStatus::FieldOverflow;
        const int replySize = std::clamp(b.replyBufferSize, 0, int(ScpRequestBlock::DataSize));
        uint8_t request[ScpRequestBlock::DataSize];
        uint8_t reply[ScpRequestBlock::DataSize];
        std::memcpy(request, b.data.data(), size_t(b.dataLength));
        // Serves both directions: the request length going in, the reply length coming out.
        int count = b.dataLength;
        const int r = b.requestCode == ScpRqTransaction
            ? m_link->ExecuteCommand(b.station, b.command, request, count, reply, replySize)
            : m_link->ExecuteRawFrame(request, count, reply, replySize);
        // Only a successful exchange has reply bytes; a failed one leaves none.
        if (r == 0) {
            // Keeps the copy within the reply area whatever length the link reports: with a reply
            // size of 16, a count of 20 becomes 16 and a negative one 0.
            count = std::clamp(count, 0, replySize);
            b.dataLength = count;
            std::memcpy(b.data.data(), reply, size_t(count));
        } else {
            b.dataLength = 0;
        }
        return r;
    }
    case ScpRqReadSettings: {
        const int r = m_link->ReadSettings(pack->text, pack->settings);
        b.timings = m_link->Timings();
        return r;
    }
    case ScpRqWriteSettings:
        return m_link->WriteSettings(pack->text, pack->settings);
    case ScpRqValidateSettings:
        return m_link->ValidateSettings(pack->settings);
    case ScpRqResetPort:
        return m_link->ResetPort();
    case ScpRqDial:
        useBlockTimings();
        return m_link->Dial(pack->text);
    case ScpRqHangUp:
        useBlockTimings();
        return m_link->HangUp();
    case ScpRqCheckModem:
        useBlockTimings();
        return m_link->CheckModem();
    case ScpRqResetModem:
        useBlockTimings();
        return m_link->ResetModem();
    case ScpRqPollModem: {
        useBlockTimings();
        // Preset so that a poll which fails before it learns the state reports not connected.
        bool connected = false;
        const int r = m_link->PollModem(connected);
        b.intParam = connected ? 1 : 0;
        return r;
    }
    case ScpRqReadRts:
        b.intParam = m_link->RtsState() ? 1 : 0;
        return 0;
    case ScpRqSetRts:
        return m_link->SetRts(b.intParam != 0);
    case ScpRqReadModemState:
        b.intParam = m_link->ModemState();
        return 0;
    case ScpRqSetModemState:
        return m_link->SetModemState(b.intParam);
    case ScpRqAnswerMode:
        return m_link->SetAnswerMode(b.intParam != 0);
    case ScpRqResetStatistics:
        m_link->ResetStatistics();
        return 0;
    case ScpRqReopen: {
        // Empty until an open has run through this method, so there is no file to reopen with yet.
        if (m_settingsFile.isEmpty())
            return ScpStatus::ServerSendFailed;
        const int r = m_link->OpenLink(m_settingsFile);
        b.timings = m_link->Timings();
        return r;
    }
    case ScpRqSetDeviceId:
        m_link->SetDeviceId(b.data.data());
        return 0;
    default:
        return ScpStatus::InvalidCommand;
    }
}

// Hands a finished package back: a message for an asynchronous caller, the package's event for a
// waiting one, neither for an abandoned one.
void TScpThread::Complete(TScpDataPack *pack)
{
    // The package goes back to the caller here: the lock makes "done" and the
    // caller's "abandoned" exclusive, so an abandoned package is never signalled and
    // a signalled one never taken back by the pool before the worker is through.
    QMutexLocker lock(&pack->handOver);
    const bool abandoned = pack->abandoned || pack->block.abandoned != 0;
    if (!abandoned) {
        if (pack->block.async != 0) {
            QObject *target = pack->completionTarget ? pack->completionTarget : m_mainWindow;
            // A completion nobody can receive would keep the package out of the pool
            // for good; the pool takes it back as an abandoned one instead.
            if (!postMessage(target, MsgRequestDone, 0, reinterpret_cast<qint64>(pack)))
                pack->abandoned = true;
        } else {
            pack->event.Set();
        }
    }
    // Set for abandoned packages too, and last, while the lock is still held: a caller woken by
    // the event that then takes the lock finds the package done. The worker must not touch the
    // package after this method.
    pack->done = true;
}
