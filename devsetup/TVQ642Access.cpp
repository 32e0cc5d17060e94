/*
 * Runs request and reply exchanges with modules over a datagram link living in a thread of its
 * own. Calls to the link are queued into that thread and its signals are queued back, so the
 * search list and reply fields are touched in this object's thread alone. A search fills the list
 * of modules; a block transfer builds a frame, looks up the module's address in that list, notes
 * what the reply must echo and sends until `onReceived` stores a reply to parse. Setup transfers
 * open the link first and close it again on success and failure alike.
 */
#include "devsetup/TVQ642Access.h"

#include "platform/MessageEvent.h"
#include "support/AddressText.h"

#include <QTimer>

#include <algorithm>

TVQ642Access::TVQ642Access(QObject *owner)
    : m_owner(owner)
{
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread; `finished` deletes it instead.
    m_link = new DatagramLink;
    m_link->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_link, &QObject::deleteLater);
    connect(m_link, &DatagramLink::received, this, &TVQ642Access::onReceived, Qt::QueuedConnection);
    connect(m_link, &DatagramLink::opened, this, [this](bool ok) {
        m_opened = ok;
        m_openReported = true;
        // `Search` queues the opening and does not wait for it, so its request goes out from here,
        // once the socket is ready.
        if (ok && m_searching)
            QMetaObject::invokeMethod(m_link, [link = m_link, target = m_target, port = m_targetPort] {
                link->send(Vq642SearchFrame(), target, port);
            });
        emit replyArrived();
    }, Qt::QueuedConnection);
    m_thread.start();
}

TVQ642Access::~TVQ642Access()
{
    // Closing runs in the link's thread and blocks until done, so it has to come before `quit`
    // ends the event loop that serves it.
    QMetaObject::invokeMethod(m_link, [link = m_link] { link->close(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TVQ642Access::SetTarget(const QHostAddress &address, uint16_t port)
{
    m_target = address;
    m_targetPort = port;
}

bool TVQ642Access::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // Without a waiter the condition is looked at once and the time-out is not used.
    return m_wait ? m_wait(done, timeoutMs) : done();
}

void TVQ642Access::onReceived(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort)
{
    // This bound also lets a read's data fit the 512-byte scratch buffer of
    // `answersEarlierRequest`.
    if (datagram.size() > Vq642MaxDatagram)
        return;
    if (m_searching) {
        Entry e;
        // A module that answers twice gets two entries; once 32 are held, further replies are
        // dropped.
        if (int(m_found.size()) >= MaxEntries || !Vq642DecodeSearchReply(datagram, e.found))
            return;
        e.sender = sender;
        e.senderPort = senderPort;
        m_found.push_back(e);
        if (m_owner)
            platform::postMessage(m_owner, MsgFound, int(m_found.size()) - 1);
        return;
    }
    // The tolerant comparison treats an IPv4 address and its IPv4-mapped IPv6 form as equal, since
    // a socket may report either.
    if (!m_peer.isNull() && (!sender.isEqual(m_peer, QHostAddress::TolerantConversion) || senderPort != m_peerPort))
        return;
    if (answersEarlierRequest(datagram))
        return;
    m_reply = datagram;
    m_hasReply = true;
    if (m_owner)
        platform::postMessage(m_owner, MsgReply, datagram.size());
    // Makes the waiter look again at the condition `Exchange` is waiting on.
    emit replyArrived();
}

bool TVQ642Access::Search()
{
    m_found.clear();
    m_current = 0;
    m_searching = true;
    m_opened = false;
    QMetaObject::invokeMethod(m_link, [link = m_link] { link->open(); });
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [this] {
        if (m_owner)
            platform::postMessage(m_owner, MsgSearchTick, 1);
    });
    tick.start(50);
    // The condition never holds, so the wait lasts the full search time and gathers replies from
    // many modules instead of ending at the first.
    waitFor([] { return false; }, m_searchMs);
    tick.stop();
    CloseLink();
    m_searching = false;
    return !m_found.empty();
}

const TVQ642Access::Entry *TVQ642Access::current() const
{
    // `SetCurrentEntry` stores any index unchecked; the range test here makes the Found getters
    // return an empty text or 0 for a bad one.
    if (m_current < 0 || m_current >= int(m_found.size()))
        return nullptr;
    return &m_found[size_t(m_current)];
}

QString TVQ642Access::FoundIpText() const
{
    const Entry *e = current();
    return e ? IpToText(e->found.ip) : QString();
}

QString TVQ642Access::FoundMacText() const
{
    const Entry *e = current();
    return e ? Vq642MacText(e->found.mac) : QString();
}

QString TVQ642Access::FoundModelName() const
{
    const Entry *e = current();
    return e ? e->found.model : QString();
}

int TVQ642Access::FoundPort() const
{
    const Entry *e = current();
    return e ? e->found.port : 0;
}

int TVQ642Access::FoundFirmwareVersion() const
{
    const Entry *e = current();
    return e ? e->found.firmware : 0;
}

bool TVQ642Access::OpenLink()
{
    // Both flags are cleared before the opening is queued, so a report from an earlier opening
    // cannot end this wait.
    m_opened = false;
    m_openReported = false;
    QMetaObject::invokeMethod(m_link, [link = m_link] { link->open(); });
    // A local socket opens at once, yet the link thread of a loaded machine may report it
    // late: wait for its report, ready or failed, rather than calling a slow start a failure.
    waitFor([this] { return m_openReported; }, OpenReportMs);
    return m_opened;
}

void TVQ642Access::CloseLink()
{
    QMetaObject::invokeMethod(m_link, [link = m_link] { link->close(); }, Qt::BlockingQueuedConnection);
    m_opened = false;
}

void TVQ642Access::selectModule(const QString &mac)
{
    // A MAC that is not in the list leaves the peer null, and replies are then accepted from any
    // sender. Of several entries with the same MAC the first is used.
    m_peer.clear();
    m_peerPort = 0;
    for (const Entry &e : m_found) {
        if (Vq642MacText(e.found.mac).compare(mac, Qt::CaseInsensitive) == 0) {
            m_peer = e.sender;
            m_peerPort = e.senderPort;
            return;
        }
    }
}

void TVQ642Access::expectReply(const Vq642Expect &expect)
{
    // The request waited for so far joins the earlier ones; beyond 16 the oldest is dropped.
    // Closing the link does not empty the list, so late answers are still recognised after it is
    // opened again.
    if (m_expecting) {
        m_earlier.push_back(m_expect);
        if (m_earlier.size() > 16)
            m_earlier.erase(m_earlier.begin());
    }
    m_expect = expect;
    m_expecting = true;
}

// Whether `datagram` answers one of the requests sent before the one waited for, and not
// that one. A request repeated after its timeout is answered twice, the second answer
// arriving while the next request waits, or once the link was opened again on the same
// local port; taken as the answer, it would fail a request the module is still answering.
// A reply that answers no request sent stays a wrong reply.
bool TVQ642Access::answersEarlierRequest(const QByteArray &datagram) const
{
    if (!m_expecting || m_earlier.empty())
        return false;
    uint8_t data[Vq642MaxDatagram];
    const auto answers = [&](const Vq642Expect &e) {
        return Vq642ParseReply(datagram, e, data, int(sizeof data)) == 0;
    };
    // The current request is tried first: if the same block is read twice in a row, a reply fits
    // both requests and must be accepted. While address 33 of block G is awaited, a second answer
    // for address 1 is dropped.
    return !answers(m_expect) && std::any_of(m_earlier.begin(), m_earlier.end(), answers);
}

int TVQ642Access::Exchange(const QByteArray &message, bool singleSend, int timeoutMs, int capacity,
                           QByteArray &reply)
{
    reply.clear();
    const int sends = singleSend ? 1 : 3;
    for (int i = 0; i < sends; ++i) {
        // Cleared before each send, so a reply stored earlier cannot satisfy this wait. With 3
        // sends of 1000 ms a silent module costs about 3 seconds.
        m_hasReply = false;
        m_reply.clear();
        QMetaObject::invokeMethod(m_link, [link = m_link, message, target = m_target, port = m_targetPort] {
            link->send(message, target, port);
        });
        // A reply longer than `capacity` does not end the wait; a later, shorter one replaces it
        // and does.
        if (waitFor([this, capacity] { return m_hasReply && m_reply.size() <= capacity; }, timeoutMs)) {
            reply = m_reply;
            return 0;
        }
    }
    return -1;
}

int TVQ642Access::ReadBlock(const QString &mac, char block, uint8_t *data, int count, int firstAddress)
{
    QByteArray frame;
    int status = Vq642ReadFrame(mac, block, firstAddress, count, frame);
    if (status != 0)
        return status;
    selectModule(mac);
    expectReply({'R', block, firstAddress, count});
    QByteArray reply;
    // A read reply is 10 bytes of head plus the data, so the 32-byte reads of `ReadSetup` need 42
    // of these 140.
    if (Exchange(frame, false, 1000, 140, reply) != 0)
        return -1;
    return Vq642ParseReply(reply, {'R', block, firstAddress, count}, data, count);
}

int TVQ642Access::WriteBlock(const QString &mac, char block, const QByteArray &data, int firstAddress)
{
    QByteArray frame;
    int status = Vq642WriteFrame(mac, block, firstAddress, data, frame);
    if (status != 0)
        return status;
    selectModule(mac);
    expectReply({'W', block, firstAddress, int(data.size())});
    QByteArray reply;
    if (Exchange(frame, false, 1000, 50, reply) != 0)
        return -1;
    return Vq642ParseReply(reply, {'W', block, firstAddress, int(data.size())}, nullptr, 0);
}

int TVQ642Access::Command(const QString &mac, char command, bool checked)
{
    QByteArray frame;
    const int status = Vq642CommandFrame(mac, command, frame);
    if (status != 0)
        return status;
    selectModule(mac);
    expectReply({command});
    QByteArray reply;
    if (!checked) {
        // Sent once, and the outcome is ignored: the wait lasts up to 2 seconds, and a module that
        // stays silent is no failure.
        Exchange(frame, true, 2000, Vq642MaxDatagram, reply);
        return 0;
    }
    if (Exchange(frame, false, 1000, Vq642MaxDatagram, reply) != 0)
        return -1;
    return Vq642ParseReply(reply, {command}, nullptr, 0);
}

int TVQ642Access::ReadSetup(const QString &mac, Vq642Setup &setup)
{
    setup = Vq642Setup{};
    if (!OpenLink()) {
        // The close is queued behind the opening, so a socket that opens after the wait gave up is
        // closed too.
        CloseLink();
        return -1;
    }
    QByteArray g(Vq642BlockGSize, '\0');
    auto *gData = reinterpret_cast<uint8_t *>(g.data());
    // Addresses count from 1: the 80 bytes of block G come as 32 at 1, 32 at 33 and 16 at 65. The
    // first failure skips the remaining reads.
    int status = ReadBlock(mac, 'G', gData, 32, 1);
    if (status == 0)
        status = ReadBlock(mac, 'G', gData + 32, 32, 33);
    if (status == 0)
        status = ReadBlock(mac, 'G', gData + 64, 16, 65);
    QByteArray channels[3];
    for (int n = 0; n < 3 && status == 0; ++n) {
        channels[n] = QByteArray(Vq642ChannelSize, '\0');
        status = ReadBlock(mac, char('1' + n), reinterpret_cast<uint8_t *>(channels[n].data()),
                           Vq642ChannelSize, 1);
    }
    CloseLink();
    if (status != 0)
        return status;
    // Decoding waits until all blocks have arrived, so a failed read leaves `setup` at its
    // defaults and not half filled.
    Vq642DecodeBlockG(g, setup);
    for (int n = 0; n < 3; ++n)
        Vq642DecodeChannel(channels[n], setup.channels[size_t(n)]);
    return 0;
}

int TVQ642Access::WriteSetup(const QString &mac, const Vq642Setup &setup)
{
    if (!OpenLink()) {
        CloseLink();
        return -1;
    }
    const QByteArray g = Vq642EncodeBlockG(setup);
    int status = WriteBlock(mac, 'G', g.mid(0, 32), 1);
    if (status == 0)
        status = WriteBlock(mac, 'G', g.mid(32, 32), 33);
    if (status == 0)
        status = WriteBlock(mac, 'G', g.mid(64, 16), 65);
    for (int n = 0; n < 3 && status == 0; ++n)
        status = WriteBlock(mac, char('1' + n), Vq642EncodeChannel(setup.channels[size_t(n)]), 1);
    // Store is sent only after all four blocks were accepted, and restart only after the store was
    // confirmed; the restart's outcome does not change the status returned.
    if (status == 0)
        status = Command(mac, 'X', true);
    if (status == 0)
        Command(mac, 'V', false);
    CloseLink();
    return status;
}

int TVQ642Access::RestoreDefaults(const QString &mac)
{
    if (!OpenLink()) {
        CloseLink();
        return -1;
    }
    // The restart follows only a confirmed restore.
    int status = Command(mac, 'U', true);
    if (status == 0)
        Command(mac, 'V', false);
    CloseLink();
    return status;
}
