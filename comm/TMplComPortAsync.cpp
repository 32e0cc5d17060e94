/*
 * Requests go out through PostAsync, which fills a package, posts it and keeps an entry in
 * m_pending under the package's sequence number. The completion arrives as an event at the inbox;
 * CompleteRequest finds the entry by that number, updates the station's state and runs the
 * callback. Longer transfers go through ReadFramesAsync, where each answer posts the next frame.
 * Await turns such a request into a local wait by running a nested event loop, which a cancel
 * scope, a read-back deadline or the component's destruction can end early. A call that returns
 * non-zero has not run its callback and will not, so callers handle a refusal from the return
 * value.
 */
#include "comm/TMplComPort.h"

#include "comm/TMplComPortFrames.h"

#include "comm/EScp.h"
#include "comm/TScpDataPack.h"
#include "comm/TScpThread.h"
#include "platform/MessageEvent.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>

// The asynchronous request path: requests posted to the worker, answered on this
// component's thread, and the local wait of a user command's steps.

using namespace mplport;

// Receives the completions of the component's own asynchronous requests on its thread.
class TMplComPort::CompletionInbox : public QObject
{
public:
    // As a QObject child of the port the inbox is deleted with it, and Qt drops events still
    // queued for a deleted object; m_port therefore needs no null check.
    explicit CompletionInbox(TMplComPort *port) : QObject(port), m_port(port) {}

    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        // lParam carries the package pointer itself, so the sender must leave the package alive
        // until CompleteRequest has taken it.
        if (m->message() == TScpThread::MsgRequestDone)
            m_port->CompleteRequest(reinterpret_cast<TScpDataPack *>(m->lParam()));
        else if (m->message() == MsgServerState)
            m_port->ServerStateChanged(int(m->wParam()));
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
    // The limit applies just when the request could otherwise go out. With a bad station or no
    // link the call falls through, so that PostAsync reports InvalidStation or ServerNotActive
    // instead of NoPackage.
    if (station >= 0 && station < Stations && m_portState > PortNoLink && size_t(checks) >= MaxChecksInFlight)
        return NoPackage;
    // A station that answers kUnknownCommand is present all the same, so the caller gets 0 for it;
    // CompleteRequest has by then passed the raw status to NoteResult.
    return PostAsync(station, kStatusProbe, {}, 0, true, [done = std::move(done)](int r, const QByteArray &) {
        if (done)
            done(r == kUnknownCommand ? 0 : r);
    });
}

int TMplComPort::RequestAsync(int station, int command, const QByteArray &request, int replySize, AsyncDone done)
{
    return PostAsync(station, command, request, replySize, false, std::move(done));
}

// The arguments and the link are checked before a package is taken, so a refusal there costs none.
// A result of 0 means that the answer, good or bad, comes through done.
int TMplComPort::PostAsync(int station, int command, const QByteArray &request, int replySize, bool check,
                           AsyncDone done)
{
    if (station < 0 || station >= Stations)
        return InvalidStation;
    if (m_portState <= PortNoLink)
        return ServerNotActive;
    if (request.size() > ScpRequestBlock::DataSize || replySize < 0)
        return FieldOverflow;
    TScpDataPack *pack = nullptr;
    if (const int taken = TakeAsyncPackage(pack))
        return taken;
    ScpRequestBlock &b = pack->block;
    b.station = station;
    b.command = command;
    b.replyBufferSize = replySize;
    b.dataLength = int(request.size());
    if (!request.isEmpty())
        std::memcpy(b.data.data(), request.constData(), size_t(request.size()));
    const int r = PostRequest(ScpRqTransaction, pack, true);
    // A package that was not posted brings no completion, so it is finished here, and done is
    // dropped without being run.
    if (r != 0) {
        FinishPackage(pack);
        return r;
    }
    // The completion is handled as an event on this thread, so the entry is in place before
    // CompleteRequest looks for its sequence.
    m_pending.push_back({b.sequence, station, replySize, check, std::move(done)});
    return 0;
}

QObject *TMplComPort::Inbox()
{
    if (!m_inbox)
        m_inbox = new CompletionInbox(this);
    return m_inbox;
}

// Turns the exception of TakePackage into a status, which callers test as a condition: 0 means
// that pack is set. Inbox() comes first so that m_inbox exists when it becomes the completion
// target.
int TMplComPort::TakeAsyncPackage(TScpDataPack *&pack)
{
    Inbox();
    try {
        pack = TakePackage();
    } catch (const EScp &e) {
        return e.Ident();
    }
    // Its completion comes back to the window thread as an event.
    pack->completionTarget = m_inbox;
    return 0;
}

int TMplComPort::PostLinkRequest(int requestCode, std::function<void(int)> done)
{
    TScpDataPack *pack = nullptr;
    if (const int taken = TakeAsyncPackage(pack))
        return taken;
    const int r = PostRequest(requestCode, pack, true);
    if (r != 0) {
        FinishPackage(pack);
        return r;
    }
    // Station -1 marks a request to the link: CompleteRequest then skips the reply bytes and the
    // station's state and passes on the status alone.
    m_pending.push_back({pack->block.sequence, -1, 0, false, [done = std::move(done)](int status, const QByteArray &) {
                             if (done)
                                 done(status);
                         }});
    return 0;
}

// Works on b, the copy that TakeCompleted fills, and not on the package. A completion whose
// sequence has no entry in m_pending is dropped without a callback.
void TMplComPort::CompleteRequest(TScpDataPack *pack)
{
    ScpRequestBlock b;
    if (!TakeCompleted(pack, b))
        return;
    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [&b](const PendingRequest &p) { return p.sequence == b.sequence; });
    if (it == m_pending.end())
        return;
    // The entry is moved out and erased before the callback runs, because the callback may post
    // again, and a push_back into m_pending would invalidate the iterator.
    PendingRequest request = std::move(*it);
    m_pending.erase(it);
    int r = b.result;
    if (request.station < 0) {
        // A request to the link, not to a station.
        if (request.done)
            request.done(r, {});
        return;
    }
    // A reply longer than asked for is refused whole: with replySize 4, a dataLength of 5 gives
    // ReplyBuffer and no bytes. A shorter one passes with its real length, and callers that need
    // an exact length compare it themselves, as ReadFramesAsync does.
    QByteArray reply;
    if (r == 0 && b.dataLength != 0) {
        if (b.dataLength < 0 || b.dataLength > request.replySize || b.dataLength > ScpRequestBlock::DataSize)
            r = ReplyBuffer;
        else
            reply = QByteArray(reinterpret_cast<const char *>(b.data.data()), b.dataLength);
    }
    // Each outcome tells the station's state in the order the requests were posted, so
    // that windows whose requests overlap still tell a silent station; only one posted
    // after it that has already answered stands.
    if (request.station < Stations && b.sequence >= m_toldSequence[size_t(request.station)]) {
        // If requests 7 and 8 overlap and 8 completes first, 8 is stored here; 7 then fails the
        // comparison, and its late outcome leaves the station's state alone.
        m_toldSequence[size_t(request.station)] = b.sequence;
        NoteResult(request.station, r);
    } else if (r == 0) {
        // A success overtaken by a newer request still counts, though it says nothing about the
        // station's present state.
        ++m_successCount;
    }
    // The callback comes last, so it already sees the station's new state.
    if (request.done)
        request.done(r, reply);
}

// Returns the status of the post if it was refused, else the answer's status, or the reason why
// the wait ended without one. Other events run during the wait, so callers must expect the
// component's state to have changed, or the component to be gone, when it returns.
int TMplComPort::Await(const std::function<int(AsyncDone)> &post, QByteArray *reply)
{
    struct Answer
    {
        bool done = false;
        int status = 0;
        QByteArray bytes;
        QEventLoop *loop = nullptr;
    };
    // A command whose window cancelled sends nothing more; a read-back whose time is up
    // neither.
    if (AwaitCanceled())
        return UserCanceled;
    // The deadline belongs to the scope and not to the single wait: with a limit of 500 ms and a
    // first step that took 300, the second step waits at most 200.
    const QDeadlineTimer deadline = m_readBack ? m_readBack->m_deadline : QDeadlineTimer(QDeadlineTimer::Forever);
    if (!deadline.isForever() && deadline.hasExpired())
        return Timeout;
    // The answer is shared with the callback because it can arrive after a cancelled or timed-out
    // wait has returned. It is then written into this object, which the callback keeps alive, and
    // nobody reads it.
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
        // If the component is destroyed during the wait, this connection ends the loop and self
        // becomes null; without it the loop would wait for an answer that can no longer come.
        const QMetaObject::Connection gone = connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        QPointer<TMplComPort> self(this);
        // Waits nest when an event handled in this loop starts another command. The inner wait
        // puts back the outer value, so it does not clear the flag while the outer one still runs.
        const bool outer = m_awaiting;
        m_awaiting = true;
        emit OnAwait(this, true);
        // User input waits for later, unless the command's window keeps its controls
        // live (a cancel scope): its Cancel then ends this wait at once.
        const bool live = !m_cancelScopes.empty();
        // Cancel quits each loop listed here. Nested waits return innermost first, so the last
        // entry is this loop when it is popped.
        m_awaitLoops.push_back(&loop);
        // A read-back ends at its deadline whatever the line does.
        QTimer bound;
        if (!deadline.isForever()) {
            bound.setSingleShot(true);
            connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
            // remainingTime is 64 bits wide and the timer takes an int, hence the clamp; a
            // deadline that has just passed gives 0 and fires on the first turn of the loop.
            bound.start(int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX)));
        }
        loop.exec(live ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (self)
            emit OnAwait(this, false);
        // The loop is a local of this block, so a late answer must no longer find a pointer to it.
        answer->loop = nullptr;
        disconnect(gone);
        // From here on no member may be touched if the component is gone; that is why this test
        // stands before the pop and the restored flag.
        if (!self)
            return ServerNotActive;
        m_awaitLoops.pop_back();
        m_awaiting = outer;
        // Without an answer the cause is worked out in order: a cancel wins, then a single-shot
        // timer that is no longer active means the deadline passed, and any other end of the loop
        // counts as ServerNotActive.
        if (!answer->done)
            return AwaitCanceled() ? UserCanceled : !deadline.isForever() && !bound.isActive() ? Timeout : ServerNotActive;
    }
    if (reply)
        *reply = answer->bytes;
    return answer->status;
}

// Scopes are counted, so an inner one that ends does not end the outer one. With a null port the
// scope does nothing.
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

// While at least one cancel scope is registered, Await lets user input through to the windows.
TMplComPort::CancelScope::CancelScope(TMplComPort *port) : m_port(port)
{
    if (m_port)
        m_port->m_cancelScopes.push_back(this);
}

TMplComPort::CancelScope::~CancelScope()
{
    if (!m_port)
        return;
    // Removes this scope by value, wherever it stands, so cancel scopes need not end in the
    // reverse order of their creation.
    auto &scopes = m_port->m_cancelScopes;
    scopes.erase(std::remove(scopes.begin(), scopes.end(), this), scopes.end());
}

// The flag stays set for the life of the scope, so later steps of the same command are refused by
// Await before they post anything.
void TMplComPort::CancelScope::Cancel()
{
    m_canceled = true;
    if (!m_port)
        return;
    // The counter lets a read-back tell a new cancel from one made before it began, which the flag
    // alone cannot show.
    ++m_port->m_cancels;
    // Every wait under way ends, the innermost first; the code that waited sees
    // UserCanceled and sends nothing more.
    for (QObject *loop : m_port->m_awaitLoops)
        static_cast<QEventLoop *>(loop)->quit();
}

TMplComPort::ReadBackScope::ReadBackScope(TMplComPort *port, int limitMs) : m_port(port)
{
    if (!m_port)
        return;
    // The innermost read-back governs: its deadline and cancel count replace those of the outer
    // one until it ends.
    m_outer = std::exchange(m_port->m_readBack, this);
    m_cancels = m_port->m_cancels;
    // A negative limit becomes 0, which has expired at once, so the first Await returns Timeout.
    // Left as -1 it would mean forever to QDeadlineTimer.
    m_deadline = QDeadlineTimer(std::max(limitMs, 0));
}

// Puts back the scope that was current at construction, so read-back scopes must end in reverse
// order, as locals do.
TMplComPort::ReadBackScope::~ReadBackScope()
{
    if (m_port)
        m_port->m_readBack = m_outer;
}

// Suppose one Cancel has raised m_cancels to 1. A read-back opened now stores 1 and may send,
// although the cancelled scope is still registered; a second Cancel makes it 2, the values differ,
// and its waits end.
bool TMplComPort::AwaitCanceled() const
{
    // A read-back runs after the cancel that came before it; only a later one ends it.
    if (m_readBack)
        return m_cancels != m_readBack->m_cancels;
    return std::any_of(m_cancelScopes.begin(), m_cancelScopes.end(), [](const CancelScope *c) { return c->Canceled(); });
}

// count is the request's length on entry and the reply's length on success; on failure it keeps
// its value. The reply buffer must hold replySize bytes, the most that CompleteRequest lets
// through.
int TMplComPort::AwaitCommand(int station, int command, int replySize, uint8_t *reply, int &count,
                              const uint8_t *request)
{
    if (count < 0 || count > ScpRequestBlock::DataSize || (count > 0 && !request))
        return FieldOverflow;
    const QByteArray data = count > 0 ? QByteArray(reinterpret_cast<const char *>(request), count) : QByteArray();
    QByteArray bytes;
    // Separates a refusal by PostAsync from a failure that came as an answer; CompleteRequest has
    // already told the station's state for the latter.
    bool posted = false;
    QPointer<TMplComPort> self(this);
    // Capturing by reference is sound here because Await calls the lambda before it returns and
    // does not keep it.
    const int r = Await(
        [&](AsyncDone done) {
            const int p = PostAsync(station, command, data, replySize, false, done);
            posted = p == 0;
            return p;
        },
        &bytes);
    if (!self)
        return r;
    // A request refused before it was posted tells the station's state as SendCommand
    // does; a wait the user cancelled tells nothing of the station.
    if (!posted && r != UserCanceled)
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

// Sends the frames one at a time: frame(k) builds request k when its turn comes. With expected at
// 0 or more the reply must have exactly that length and is joined to the result; a negative value
// accepts any reply and drops its bytes. The first failure ends the chain, and done then gets the
// status with no bytes.
int TMplComPort::ReadFramesAsync(int station, int frames, std::function<FrameRequest(int)> frame, AsyncDone done)
{
    if (frames <= 0) {
        // Nothing to read: answered as any other request, on a later turn of the loop.
        if (station < 0 || station >= Stations)
            return InvalidStation;
        // Queued on this component, so the call is dropped if the component is destroyed first,
        // and done does not run before this function has returned.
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
        // The room asked for is 250 bytes, one more than a frame carries, so a reply one byte too
        // long still arrives and fails the length check. The callback holds step strongly while
        // its request is pending; step holds itself weakly, since a strong reference would be a
        // cycle that is never freed.
        return PostAsync(chain->station, f.command, f.request, kFrameData + 1, false,
                         [this, chain, expected, self = weak.lock()](int r, const QByteArray &reply) {
                             if (r == 0 && expected >= 0 && reply.size() != expected)
                                 r = ReplyInconsistent;
                             if (r == 0) {
                                 if (expected >= 0)
                                     chain->joined += reply;
                                 if (++chain->next < chain->frames) {
                                     // The caller got 0 when the first frame was posted, so a
                                     // refusal of a later one can reach it only through done.
                                     r = (*self)();
                                     if (r == 0)
                                         return;
                                 }
                             }
                             if (chain->done)
                                 chain->done(r, r == 0 ? chain->joined : QByteArray());
                         });
    };
    // A refusal of the first frame is returned directly, and done is not run.
    return (*step)();
}

// A subFunction of 0 or more becomes the first byte of the data: 5 with a request of 2 bytes sends
// 3. A negative one sends the request as it is, which must then not be empty.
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
    // The division rounds up: 600 bytes in frames of 249 give (600 + 248) / 249 = 3 frames, of
    // 249, 249 and 102 bytes. The lambda captures by value because later frames are built after
    // this function has returned.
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
    // Rounds down so that no operand is split: 249 bytes hold 62 operands of 4 bytes. Reading 100
    // of them takes 2 frames, of 62 and 38, the second starting at firstIndex + 62.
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
    // Clearing the lowest bit keeps each frame even, as the total is: 249 - 3 gives 246, and 500
    // bytes go as 246, 246 and 8.
    const int frame = (MaxDataFrameLen() - kWriteHeader) & ~1;
    return ReadFramesAsync(station, (n + frame - 1) / frame,
                           [address, n, frame](int k) {
                               const int offset = k * frame;
                               const int count = std::min(frame, n - offset);
                               return FrameRequest {kReadFar, farReadRequest(address + uint32_t(offset), count), count};
                           },
                           std::move(done));
}

// The frames are built as the answers come in, so the lambda keeps its own QByteArray and the
// caller's may go out of scope meanwhile.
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
    // Guards the division below: a frame too short for one operand would make perFrame 0.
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

// The status is 0 whenever a generation was found, also when it follows from a command the station
// did not know; on any other failure the generation is 0.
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
        // The first request was accepted long before, so a refusal to post the second one goes to
        // done.
        if (posted != 0 && done)
            done(posted, 0);
    });
}

