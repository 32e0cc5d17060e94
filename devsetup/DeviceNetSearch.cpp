/*
 * Finds devices with a search frame addressed to every device, and exchanges single commands with
 * them. The free functions build and check frames, SearchReplyReader cuts collected bytes into
 * replies, and TDeviceNetAccess owns the thread on which its DatagramLink works. Arrivals cross to
 * the owner's thread as queued signals and land in m_queue, from which Search and DeviceCommand
 * take them between waits. Open must have succeeded before Search sends anything, and Search fills
 * m_peers, by which DeviceCommand checks who sent a reply.
 */
#include "devsetup/DeviceNetSearch.h"

#include "comm/TScpLinkLayer.h"
#include "support/ByteBuffer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace DeviceNetSearch {
namespace {

constexpr int SearchCommand = 153;

// The sum wraps at 16 bits and is then inverted: bytes 1 and 2 give 3, returned as 0xFFFC.
uint16_t complementedSum(const uint8_t *bytes, int count)
{
    uint16_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum = uint16_t(sum + bytes[i]);
    return uint16_t(~sum);
}

} // namespace

QByteArray SearchFrame()
{
    const uint8_t data = 'p';
    const uint8_t everyDevice[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t frame[TScpLinkLayer::MaxFrame];
    int length = 0;
    BuildScpFrame(0, SearchCommand, &data, 1, everyDevice, frame, &length);
    return QByteArray(reinterpret_cast<const char *>(frame), length);
}

QByteArray CommandFrame(int command, const QByteArray &data, const std::array<uint8_t, 6> &mac, int &status)
{
    uint8_t frame[TScpLinkLayer::MaxFrame];
    int length = 0;
    status = BuildScpFrame(0, command, reinterpret_cast<const uint8_t *>(data.constData()), int(data.size()),
                           mac.data(), frame, &length);
    if (status != 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(frame), length);
}

int CheckCommandReply(const QByteArray &reply, int expected, QByteArray &data)
{
    const int size = int(reply.size());
    // Four leading bytes and a two-byte checksum surround the data, hence the 6: with 4 bytes
    // expected, a reply below 10 bytes counts as no answer.
    if (size < expected + 6)
        return StatusTimeout;
    const auto *r = reinterpret_cast<const uint8_t *>(reply.constData());
    const int len = r[2];
    if (len < expected || len + 6 != size)
        return StatusBadLength;
    const uint16_t received = LeReader(reply).u16At(len + 4);
    // Byte 0 stays out of the sum: for len 4 it covers bytes 1 to 7, and the checksum sits in 8
    // and 9.
    if (complementedSum(r + 1, len + 3) != received)
        return StatusBadChecksum;
    if (r[3] != 0)
        return r[3];
    data = reply.mid(4, len);
    return 0;
}

FoundDevice DecodeReply(const uint8_t *reply, int length)
{
    FoundDevice d;
    d.kind = length == LongReplyLength ? 4 : 3;
    LeReader in(reply, qsizetype(length) + 6, 5);
    d.firmwareKind = reply[4];
    d.firmwareVersion = in.u16();
    d.modelCode = reply[7];
    std::copy(reply + 10, reply + 16, d.mac.begin());
    const auto *name = reinterpret_cast<const char *>(reply + 16);
    // A name that fills all 16 bytes has no terminator; the search then stops at the end of the
    // field.
    d.name = QString::fromLatin1(name, qsizetype(std::find(name, name + 16, '\0') - name));
    // The address comes most significant byte first: 192, 168, 0, 10 gives 0xC0A8000A.
    if (d.kind == 4)
        d.ip = uint32_t(reply[32]) << 24 | uint32_t(reply[33]) << 16 | uint32_t(reply[34]) << 8 | reply[35];
    return d;
}

int SearchReplyReader::Append(const QByteArray &bytes)
{
    // Take moves m_start without removing bytes, so replies already read still use up room until
    // Clear.
    const int room = ReceiveArea - int(m_area.size());
    const int kept = std::min(room, int(bytes.size()));
    if (kept > 0)
        m_area.append(bytes.constData(), kept);
    return std::max(kept, 0);
}

int SearchReplyReader::Take(std::vector<FoundDevice> &found)
{
    int result = 0;
    const auto *area = reinterpret_cast<const uint8_t *>(m_area.constData());
    while (m_area.size() - m_start >= 3) {
        const uint8_t *reply = area + m_start;
        const int len = reply[2];
        // An incomplete reply stays in place for the next Append: with len 4 and only 7 of its 10
        // bytes present, nothing is consumed.
        if (m_area.size() - m_start < len + 6)
            break;
        if (reply[3] != 0)
            result = reply[3];
        else if (len == ShortReplyLength || len == LongReplyLength)
            found.push_back(DecodeReply(reply, len));
        else
            result = StatusBadLength;
        // Refused and odd-sized replies are stepped over too, so the next one is read from its own
        // first byte. The result keeps the last error, while good replies around it are still
        // added.
        m_start += len + 6;
    }
    return result;
}

void SearchReplyReader::Clear()
{
    m_area.clear();
    m_start = 0;
}

} // namespace DeviceNetSearch

using namespace DeviceNetSearch;

TDeviceNetAccess::TDeviceNetAccess(QObject *owner)
    : QObject(owner)
{
    // The link gets no parent, because Qt does not move an object with a parent to another thread;
    // the thread's finished signal deletes it instead.
    m_link = new DatagramLink;
    m_link->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_link, &QObject::deleteLater);
    connect(m_link, &DatagramLink::received, this, &TDeviceNetAccess::onReceived, Qt::QueuedConnection);
    connect(m_link, &DatagramLink::opened, this, [this](bool ok) {
        m_opened = ok;
        m_openAnswered = true;
        emit datagramArrived();
    }, Qt::QueuedConnection);
    m_thread.start();
}

TDeviceNetAccess::~TDeviceNetAccess()
{
    // The socket must be deleted on the thread that uses it, so the close runs there and is waited
    // for before the thread is told to quit.
    QMetaObject::invokeMethod(m_link, [link = m_link] { link->close(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TDeviceNetAccess::SetTarget(const QHostAddress &address, uint16_t port)
{
    m_target = address;
    m_targetPort = port;
}

bool TDeviceNetAccess::Open()
{
    if (m_opened)
        return true;
    // Cleared before the request is posted, or the answer to an earlier failed open would end the
    // wait at once. Without a waiter the queued answer cannot be in yet, so this call returns
    // false and a later one may find the link open.
    m_openAnswered = false;
    QMetaObject::invokeMethod(m_link, [link = m_link] { link->open(); });
    waitFor([this] { return m_openAnswered; }, 5000);
    return m_opened;
}

void TDeviceNetAccess::onReceived(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort,
                                  quint64 number)
{
    // Signals posted before a discard can still be delivered after it: if the link had counted 7
    // and only 5 had arrived here, 6 and 7 are dropped now.
    if (number <= m_discardedThrough || datagram.size() > MaxDatagram)
        return;
    m_queue.push_back({datagram, sender, senderPort});
    emit datagramArrived();
}

bool TDeviceNetAccess::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return m_wait ? m_wait(done, timeoutMs) : done();
}

void TDeviceNetAccess::send(const QByteArray &frame)
{
    // Frame, target and port are captured by value because the call runs later, on the link's
    // thread.
    QMetaObject::invokeMethod(m_link, [link = m_link, frame, target = m_target, port = m_targetPort] {
        link->send(frame, target, port);
    });
}

void TDeviceNetAccess::discardPending()
{
    // Everything the link has received so far is dropped: what was taken already, and
    // what is still queued to us, by its number.
    quint64 last = 0;
    // Blocking makes the count final before it is used and keeps the captured reference to `last`
    // valid.
    QMetaObject::invokeMethod(m_link, [link = m_link, &last] { last = link->receivedCount(); },
                              Qt::BlockingQueuedConnection);
    m_discardedThrough = last;
    m_queue.clear();
}

std::vector<FoundDevice> TDeviceNetAccess::Search(const std::function<void()> &step)
{
    std::vector<FoundDevice> found;
    if (!m_opened)
        return found;
    discardPending();
    m_peers.clear();
    SearchReplyReader reader;
    send(SearchFrame());
    int failures = 0;
    // Failures add up over the whole search and are not reset by a good reply, so each quiet wait
    // or faulty datagram brings the end nearer.
    while (failures < SearchAllowedFailures) {
        const bool arrived = waitFor([this] { return !m_queue.empty(); }, SearchReadWaitMs);
        if (!arrived) {
            ++failures;
        } else {
            const Arrival a = m_queue.front();
            m_queue.erase(m_queue.begin());
            reader.Append(a.bytes);
            const size_t before = found.size();
            if (reader.Take(found) != 0)
                ++failures;
            // Only the devices added by this datagram are tied to its sender; `before` marks where
            // they start.
            for (size_t i = before; i < found.size(); ++i)
                m_peers.push_back({found[i].mac, a.sender, a.port});
        }
        if (step)
            step();
    }
    return found;
}

int TDeviceNetAccess::DeviceCommand(int command, const QByteArray &data, const std::array<uint8_t, 6> &mac,
                                    int expected, QByteArray &reply, int timeoutMs)
{
    int status = 0;
    const QByteArray frame = CommandFrame(command, data, mac, status);
    if (status != 0)
        return status;
    // Without an entry from the last search there is no sender to compare, and the reply is judged
    // by its content alone.
    const auto peer = std::find_if(m_peers.begin(), m_peers.end(), [&](const Peer &p) { return p.mac == mac; });
    int result = StatusTimeout;
    for (int attempt = 0; attempt < 3; ++attempt) {
        discardPending();
        send(frame);
        bool accepted = false;
        QElapsedTimer clock;
        clock.start();
        while (!accepted) {
            // The time limit covers the whole attempt: a reply that is skipped or fails its check
            // does not restart it. With 500 ms allowed and 200 gone, the next wait gets 300.
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || !waitFor([this] { return !m_queue.empty(); }, int(left)))
                break;
            const Arrival a = m_queue.front();
            m_queue.erase(m_queue.begin());
            if (peer != m_peers.end() && (a.sender.toIPv4Address() != peer->address.toIPv4Address() ||
                                          a.port != peer->port))
                continue;
            QByteArray payload;
            if (CheckCommandReply(a.bytes, expected, payload) == 0) {
                reply = payload;
                accepted = true;
            }
        }
        if (accepted)
            return 0;
        result = StatusTimeout;
    }
    return result;
}
