#pragma once

#include "comm/DeviceRecords.h" // SetupBaseChecksum: the frame checksum too

#include <QByteArray>
#include <QList>
#include <QMap>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>

namespace testdouble {

// The response time-out of a line to a double in the tests whose subject is not a
// time-out: on a busy machine (a load of several times the cores) a double, a thread or a
// process starved of processor time, answers far later than a controller does. A case
// about a time-out makes it with the double (a lost or dropped reply, a freeze), so it
// waits this out only for those.
inline constexpr int kBusyAnswerMs = 2000;

// One SCP request as the double received it.
struct ScpRequest {
    int station = 0;
    int command = 0;        // bits 5-6 cleared
    QByteArray data;        // request data, without the device id
    QByteArray deviceId;    // the 6 id bytes of a frame to a station with low byte 0
    QByteArray frame;       // the whole frame as received
    uint64_t client = 0;    // the connection it came on (0: the one line or a datagram)
};

// The reply the double gives to a request.
struct ScpReply {
    int status = 0;
    QByteArray data;
};

// Faults injected into the double's next replies.
enum class FaultKind {
    Drop,        // no reply
    BadChecksum, // reply with its checksum damaged
    Junk,        // `value` junk bytes before the reply
    Late,        // reply after `value` ms
    Short,       // reply without its last `value` bytes
    CloseLine,   // the line goes away instead of a reply
    Raw,         // `bytes` instead of the reply
    Status,      // the reply carries status `value`
    Lost,        // the request never arrived: not logged, not handled, no reply
    HeldToNext,  // reply held until the next frame starts to arrive (serial line only):
                 // late past whatever time-out the requester waited, by no clock
};

struct Fault {
    FaultKind kind;
    int value = 0;
    QByteArray bytes;

    static Fault drop() { return {FaultKind::Drop, 0, {}}; }
    static Fault badChecksum() { return {FaultKind::BadChecksum, 0, {}}; }
    static Fault junk(int n) { return {FaultKind::Junk, n, {}}; }
    static Fault late(int ms) { return {FaultKind::Late, ms, {}}; }
    static Fault shortReply(int cut) { return {FaultKind::Short, cut, {}}; }
    static Fault closeLine() { return {FaultKind::CloseLine, 0, {}}; }
    static Fault raw(const QByteArray &b) { return {FaultKind::Raw, 0, b}; }
    static Fault status(int s) { return {FaultKind::Status, s, {}}; }
    static Fault lost() { return {FaultKind::Lost, 0, {}}; }
    static Fault heldToNext() { return {FaultKind::HeldToNext, 0, {}}; }
};

// Builds an SCP frame the way a controller sends its reply (start byte, station low
// byte, LEN, status, data, complemented 16-bit sum low byte first).
QByteArray buildReplyFrame(int station, int status, const QByteArray &data);

// Builds an SCP request frame: as a reply, with the command in place of the status
// and bits 8-9 of the station in bits 5-6 of the command byte.
QByteArray buildRequestFrame(int station, int command, const QByteArray &data);

// What a double does with one request frame.
struct ScpAnswer {
    QByteArray bytes;    // what to send; empty for nothing
    int delayMs = 0;     // how long to wait before sending
    bool close = false;  // close the line instead of sending
    bool heldToNext = false; // send only once the next frame starts to arrive
};

// The status and data of an answer's reply frame; nullopt when it carries none. Lets a
// double in front of another (a guard, a script) pass the inner one's reply on.
std::optional<ScpReply> replyOf(const ScpAnswer &answer);

// The transport-independent part of a controller double: it takes whole SCP request
// frames, keeps the ones for this controller, and works out the reply from a handler,
// the scripted replies or the default (a memory read at address 0 answered with as
// many zero bytes as it asks; otherwise status 6 for a first-generation controller,
// else an echo of the request data), with the next queued fault applied. Thread-safe;
// the doubles that serve a line or a socket derive from it.
class ScpDoubleEngine
{
public:
    using Handler = std::function<std::optional<ScpReply>(const ScpRequest &)>;

    // Controller identity. Station -1 (the default) takes frames to any station; a
    // device id, once set, must end every frame to a station with low byte 0.
    void setGeneration(int generation);
    void setStation(int station);
    void setDeviceId(const QByteArray &id);

    // Scripted replies: per command, or a handler that may decline (nullopt). The
    // handler runs with the double's lock held: it must not call back into the double.
    void setReply(int command, const ScpReply &reply);
    void clearReplies();
    void setHandler(Handler handler);
    // Told when a client's connection is gone (as a controller that sees its client
    // leave frees what it kept for it). Runs without the double's lock held.
    using ClientGone = std::function<void(uint64_t client)>;
    void setClientGone(ClientGone gone);
    // A client's connection is gone: tells the ClientGone handler.
    void clientGone(uint64_t client);

    // Faults applied to the next replies, one per reply, in order.
    void queueFault(const Fault &fault, int times = 1);
    void clearFaults();
    int pendingFaults() const;
    // A fault for the reply to the first later request that `match` accepts (when no
    // queued fault takes that reply); each call adds one.
    using Match = std::function<bool(const ScpRequest &)>;
    void queueFaultOn(Match match, const Fault &fault);
    // Line faults at random: each request is lost, or its reply dropped, damaged or cut
    // short, with the chance `perMille`/1000, drawn from a generator seeded with `seed`. 0 turns them off.
    void setRandomFaults(int perMille, uint32_t seed);
    // Replies the random faults have hit since setRandomFaults.
    int randomFaultsApplied() const;

    // What arrived: the count of requests since the last clearLog, and the requests
    // themselves (the last `limit` of them once a log limit is set).
    int framesReceived() const;
    QList<ScpRequest> requests() const;
    // The kept requests after the first `seen` ones, and `seen` moved to the count.
    QList<ScpRequest> requestsAfter(qint64 &seen) const;
    // Keeps only the last `limit` requests (0: all, the default): a double that serves
    // without end keeps a bounded log.
    void setRequestLogLimit(int limit);
    // Frames that were not for this controller or failed their checksum.
    int framesIgnored() const;
    void clearLog();
    bool waitForFrames(int count, int timeoutMs) const;

    // A paused controller does nothing at all, as a frozen process: what arrives waits
    // on its line or socket, and replies it owes (late ones too) wait; resumed, it
    // answers everything that waited, in order.
    void setPaused(bool on);
    bool paused() const { return m_paused; }
    // Waits until the thread that serves the line or socket has stopped for the pause
    // (a frame it was already reading as the pause began is answered first): what
    // arrives from then on waits. False when it did not stop within `timeoutMs`.
    bool waitParked(int timeoutMs);
    // For the thread that serves the line or socket: returns once the controller is
    // resumed, or at once when `stop` is set; whoever sets `stop` calls wakePaused().
    void waitWhilePaused(const std::atomic<bool> &stop);
    void wakePaused();

    // The answer to one whole frame (start byte to checksum) that came on the
    // connection `client` (0: the one line or a datagram).
    ScpAnswer answer(const QByteArray &frame, uint64_t client = 0);

protected:
    // For the derived doubles' own state that waiters watch.
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;

private:
    std::atomic<bool> m_paused {false};
    bool m_parked = false;
    std::mutex m_pauseLock;
    std::condition_variable m_pauseChanged;
    int m_generation = 4;
    int m_station = -1;
    std::optional<QByteArray> m_deviceId;
    QMap<int, ScpReply> m_replies;
    Handler m_handler;
    ClientGone m_clientGone;
    std::deque<Fault> m_faults;
    std::deque<std::pair<Match, Fault>> m_matchedFaults;
    int m_randomPerMille = 0;
    int m_randomApplied = 0;
    std::mt19937 m_random;
    QList<ScpRequest> m_requests;
    qint64 m_requestCount = 0;
    int m_requestLimit = 0;
    int m_ignored = 0;
};

} // namespace testdouble
