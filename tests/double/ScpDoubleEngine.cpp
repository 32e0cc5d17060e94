/*
 * Builds and checks SCP frames and works out what a controller double sends back for each one.
 * answer() goes in a fixed order: frame checks, station and device id, choice of one fault, log,
 * reply, and last the damage that fault does to the finished frame. The setters and log readers
 * share their state with it under m_lock, which it holds even while it calls the handler. Pausing
 * has a lock of its own, so a parked serving thread holds up nobody who sets replies or reads the
 * log.
 */
#include "tests/double/ScpDoubleEngine.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace testdouble {

namespace {

constexpr int kGlobalStation = 255;

// The checksum leaves out the start byte: it runs from byte 1 over station, LEN, command and data,
// hence 3 + the data size. LEN is one byte, so data must not exceed 255 bytes.
QByteArray buildFrame(int station, int commandByte, const QByteArray &data)
{
    QByteArray f;
    f.reserve(data.size() + 6);
    f.append(char(0x5A));
    f.append(char(station & 0xFF));
    f.append(char(data.size() & 0xFF));
    f.append(char(commandByte & 0xFF));
    f.append(data);
    const uint16_t cs = SetupBaseChecksum(f, 1, 3 + int(data.size()));
    f.append(char(cs & 0xFF));
    f.append(char(cs >> 8));
    return f;
}

// The kept requests from `first` on, in buffers of their own: what a test reads never
// shares a buffer with the log the double's thread goes on growing (Qt's implicit sharing
// would hand such a buffer between the threads outside the lock).
QList<ScpRequest> ownCopy(const QList<ScpRequest> &log, qsizetype first)
{
    // A null array stays null in the copy, where the pointer and size constructor would turn it
    // into an empty one that is not null.
    const auto own = [](const QByteArray &b) { return b.isNull() ? QByteArray() : QByteArray(b.constData(), b.size()); };
    QList<ScpRequest> copy;
    copy.reserve(log.size() - first);
    for (qsizetype i = first; i < log.size(); ++i) {
        const ScpRequest &r = log.at(i);
        copy.append(ScpRequest {r.station, r.command, own(r.data), own(r.deviceId), own(r.frame), r.client});
    }
    return copy;
}

} // namespace

QByteArray buildReplyFrame(int station, int status, const QByteArray &data)
{
    return buildFrame(station, status, data);
}

QByteArray buildRequestFrame(int station, int command, const QByteArray &data)
{
    // Station 0x123 with command 2 puts 0x23 in the station byte and 1 << 5 in the command byte,
    // making it 0x22; answer() takes the two apart again.
    return buildFrame(station, command | (((station >> 8) & 3) << 5), data);
}

std::optional<ScpReply> replyOf(const ScpAnswer &answer)
{
    const QByteArray &b = answer.bytes;
    // Goes by length alone: six bytes of framing plus the LEN at byte 2. An answer emptied by a
    // fault or cut short gives nullopt.
    if (b.size() < 6 || b.size() < 6 + uint8_t(b.at(2)))
        return std::nullopt;
    return ScpReply{uint8_t(b.at(3)), b.mid(4, uint8_t(b.at(2)))};
}

void ScpDoubleEngine::setGeneration(int generation)
{
    std::lock_guard g(m_lock);
    m_generation = generation;
}

void ScpDoubleEngine::setStation(int station)
{
    std::lock_guard g(m_lock);
    m_station = station;
}

void ScpDoubleEngine::setDeviceId(const QByteArray &id)
{
    std::lock_guard g(m_lock);
    // Kept at exactly 6 bytes, cut or filled with zeros, because answer() compares it with the
    // last 6 data bytes.
    m_deviceId = id.left(6).leftJustified(6, '\0');
}

void ScpDoubleEngine::setReply(int command, const ScpReply &reply)
{
    std::lock_guard g(m_lock);
    m_replies.insert(command, reply);
}

void ScpDoubleEngine::clearReplies()
{
    std::lock_guard g(m_lock);
    m_replies.clear();
    m_handler = nullptr;
}

void ScpDoubleEngine::setHandler(Handler handler)
{
    std::lock_guard g(m_lock);
    m_handler = std::move(handler);
}

void ScpDoubleEngine::setClientGone(ClientGone gone)
{
    std::lock_guard g(m_lock);
    m_clientGone = std::move(gone);
}

void ScpDoubleEngine::clientGone(uint64_t client)
{
    ClientGone gone;
    {
        std::lock_guard g(m_lock);
        // Copied under the lock and called after it is released, so the callback may use the
        // double's own methods.
        gone = m_clientGone;
    }
    if (gone)
        gone(client);
}

void ScpDoubleEngine::queueFault(const Fault &fault, int times)
{
    std::lock_guard g(m_lock);
    for (int i = 0; i < times; ++i)
        m_faults.push_back(fault);
}

void ScpDoubleEngine::setPaused(bool on)
{
    {
        // The flag is atomic, yet it is set under the lock so that a waiter cannot miss the change
        // between its test and its sleep.
        std::lock_guard l(m_pauseLock);
        m_paused = on;
    }
    m_pauseChanged.notify_all();
}

void ScpDoubleEngine::waitWhilePaused(const std::atomic<bool> &stop)
{
    std::unique_lock l(m_pauseLock);
    // waitParked() sees this flag only while the wait below has given up the lock, so only when
    // the thread really sleeps. Without a pause the wait returns at once, still holding the lock,
    // and the flag is false again before anyone can look.
    m_parked = true;
    m_pauseChanged.notify_all();
    m_pauseChanged.wait(l, [&] { return !m_paused || stop; });
    m_parked = false;
}

bool ScpDoubleEngine::waitParked(int timeoutMs)
{
    std::unique_lock l(m_pauseLock);
    return m_pauseChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return m_parked; });
}

void ScpDoubleEngine::wakePaused()
{
    // Taken so that a waiter is either before its test of `stop` or waiting.
    { std::lock_guard l(m_pauseLock); }
    m_pauseChanged.notify_all();
}

// Removes queued, matched and random faults alike; the count of random faults already applied
// stays readable.
void ScpDoubleEngine::clearFaults()
{
    std::lock_guard g(m_lock);
    m_faults.clear();
    m_matchedFaults.clear();
    m_randomPerMille = 0;
}

// Counts only what queueFault() added, not the faults waiting for a match.
int ScpDoubleEngine::pendingFaults() const
{
    std::lock_guard g(m_lock);
    return int(m_faults.size());
}

void ScpDoubleEngine::queueFaultOn(Match match, const Fault &fault)
{
    std::lock_guard g(m_lock);
    m_matchedFaults.emplace_back(std::move(match), fault);
}

void ScpDoubleEngine::setRandomFaults(int perMille, uint32_t seed)
{
    std::lock_guard g(m_lock);
    m_randomPerMille = perMille;
    m_randomApplied = 0;
    m_random.seed(seed);
}

int ScpDoubleEngine::randomFaultsApplied() const
{
    std::lock_guard g(m_lock);
    return m_randomApplied;
}

int ScpDoubleEngine::framesReceived() const
{
    std::lock_guard g(m_lock);
    return int(std::min<qint64>(m_requestCount, std::numeric_limits<int>::max()));
}

QList<ScpRequest> ScpDoubleEngine::requests() const
{
    std::lock_guard g(m_lock);
    return ownCopy(m_requests, 0);
}

QList<ScpRequest> ScpDoubleEngine::requestsAfter(qint64 &seen) const
{
    std::lock_guard g(m_lock);
    // With 10 requests counted, 7 seen and a log limited to 2, three are new but only the last 2
    // can be returned. After clearLog() the count may be below `seen`; the clamp then gives 0, and
    // `seen` moves back to the count.
    const qint64 fresh = std::clamp<qint64>(m_requestCount - seen, 0, m_requests.size());
    seen = m_requestCount;
    return ownCopy(m_requests, m_requests.size() - fresh);
}

void ScpDoubleEngine::setRequestLogLimit(int limit)
{
    std::lock_guard g(m_lock);
    // A negative limit becomes 0, which keeps everything. Trimming drops the oldest requests and
    // leaves the count alone, so waitForFrames() and requestsAfter() go on correctly.
    m_requestLimit = std::max(0, limit);
    if (m_requestLimit > 0 && m_requests.size() > m_requestLimit)
        m_requests.remove(0, m_requests.size() - m_requestLimit);
}

int ScpDoubleEngine::framesIgnored() const
{
    std::lock_guard g(m_lock);
    return m_ignored;
}

void ScpDoubleEngine::clearLog()
{
    std::lock_guard g(m_lock);
    m_requests.clear();
    m_requestCount = 0;
    m_ignored = 0;
}

bool ScpDoubleEngine::waitForFrames(int count, int timeoutMs) const
{
    std::unique_lock g(m_lock);
    // answer() keeps the lock from counting a request until its reply is built, so once the count
    // is seen here the handler has finished with that request.
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requestCount >= count; });
}

ScpAnswer ScpDoubleEngine::answer(const QByteArray &f, uint64_t client)
{
    std::optional<Fault> fault;
    QByteArray reply;
    {
        std::lock_guard g(m_lock);
        const int len = f.size() >= 3 ? uint8_t(f.at(2)) : 0;
        // The size must match LEN exactly: a frame with 4 data bytes has 10 bytes, and one more or
        // less is ignored. This also makes the checksum reads below stay inside the frame.
        if (f.size() < 6 || uint8_t(f.at(0)) != 0x5A || f.size() != len + 6) {
            ++m_ignored;
            return {};
        }
        const uint16_t received = uint16_t(uint8_t(f.at(4 + len)) | (uint8_t(f.at(5 + len)) << 8));
        if (SetupBaseChecksum(f, 1, 3 + len) != received) {
            ++m_ignored;
            return {};
        }
        const int st = uint8_t(f.at(1));
        const int cmdByte = uint8_t(f.at(3));
        ScpRequest req;
        req.station = st | (((cmdByte >> 5) & 3) << 8);
        req.command = cmdByte & 0x9F;
        req.frame = f;
        req.data = f.mid(4, len);
        req.client = client;
        // 255 is the global address: the one controller on the line answers it.
        if (m_station >= 0 && req.station != m_station && req.station != kGlobalStation) {
            ++m_ignored;
            return {};
        }
        // Tests the low byte only, so stations 256, 512 and 768 carry a device id too. With no id
        // set, the last 6 bytes of long enough data are still split off as the id, and handlers
        // see the data without them.
        if (st == 0) {
            if (m_deviceId && (len < 6 || req.data.right(6) != *m_deviceId)) {
                ++m_ignored;
                return {};
            }
            if (len >= 6) {
                req.deviceId = req.data.right(6);
                req.data.chop(6);
            }
        }
        // One request takes at most one fault: queued ones first, then the first that matches,
        // then chance. Frames ignored above use up none.
        if (!m_faults.empty()) {
            fault = m_faults.front();
            m_faults.pop_front();
        } else {
            const auto matched = std::find_if(m_matchedFaults.begin(), m_matchedFaults.end(),
                                              [&](const auto &entry) { return entry.first(req); });
            if (matched != m_matchedFaults.end()) {
                fault = matched->second;
                m_matchedFaults.erase(matched);
            } else if (m_randomPerMille > 0 && int(m_random() % 1000) < m_randomPerMille) {
                static const Fault kinds[] = {Fault::lost(), Fault::drop(), Fault::badChecksum(),
                                              Fault::shortReply(2)};
                fault = kinds[m_random() % 4];
                ++m_randomApplied;
            }
        }
        // Leaves before the log and the handler, so the request is neither counted nor carried
        // out; a dropped reply, in contrast, follows a request that was.
        if (fault && fault->kind == FaultKind::Lost)
            return {};
        m_requests.append(req);
        ++m_requestCount;
        if (m_requestLimit > 0 && m_requests.size() > m_requestLimit)
            m_requests.removeFirst();

        std::optional<ScpReply> r;
        if (m_handler)
            r = m_handler(req);
        if (!r && m_replies.contains(req.command))
            r = m_replies.value(req.command);
        if (!r) {
            // A memory read at address 0 (what the frame layer reads to bring the line in
            // step) is answered with as many zero bytes as it asks; otherwise a
            // first-generation controller answers 6 to what it does not know, and the
            // others echo the request.
            if (req.command == 130 && req.data.size() == 3 && req.data.at(0) == 0 && req.data.at(1) == 0)
                r = ScpReply {0, QByteArray(uint8_t(req.data.at(2)), '\0')};
            else
                r = m_generation == 1 ? ScpReply {6, {}} : ScpReply {0, req.data};
        }
        // Set before the frame is built, so the checksum fits the changed status; the data stays
        // as it was.
        if (fault && fault->kind == FaultKind::Status)
            r->status = fault->value;
        reply = buildReplyFrame(st, r->status, r->data);
    }
    m_changed.notify_all();

    ScpAnswer a;
    a.bytes = reply;
    if (!fault)
        return a;
    switch (fault->kind) {
    case FaultKind::Drop:
        a.bytes.clear();
        break;
    case FaultKind::BadChecksum:
        // XOR with a value other than 0 is sure to change the checksum's high byte: 0x12 becomes
        // 0x48.
        a.bytes[a.bytes.size() - 1] = char(a.bytes.at(a.bytes.size() - 1) ^ 0x5A);
        break;
    case FaultKind::Junk: {
        QByteArray junk;
        // The bytes cycle through 0x11 to 0x55 and never equal the start byte 0x5A, so junk cannot
        // pass for the start of a frame.
        for (int i = 0; i < fault->value; ++i)
            junk.append(char(0x11 * (i % 5 + 1)));
        a.bytes.prepend(junk);
        break;
    }
    case FaultKind::Late:
        a.delayMs = fault->value;
        break;
    case FaultKind::HeldToNext:
        a.heldToNext = true;
        break;
    case FaultKind::Short:
        // A cut longer than the frame leaves nothing to send.
        a.bytes.chop(std::min<qsizetype>(fault->value, a.bytes.size()));
        break;
    case FaultKind::CloseLine:
        a.bytes.clear();
        a.close = true;
        break;
    case FaultKind::Raw:
        a.bytes = fault->bytes;
        break;
    // Both were dealt with before the frame was finished.
    case FaultKind::Status:
    case FaultKind::Lost:
        break;
    }
    return a;
}

} // namespace testdouble
