/*
 * Emulates a set of modules behind one UDP socket: waiting datagrams are drained, checked against
 * their trailing checksum and answered as a search or as a command addressed by MAC. A command
 * finds its module first, then its fault rule, then its memory block, and the reply step alters
 * the answer according to the fault. Memory, counters and fault rules outlast a request, so later
 * requests build on earlier ones. Nothing is received until start has bound the sockets.
 */
#include "tests/double/Vq642ModuleDouble.h"

#include "support/AddressText.h"
#include "support/ByteBuffer.h"

#include <QUdpSocket>

namespace testdouble {

namespace {

// Ones' complement of the 16-bit byte sum. The bytes of "OVQ642" add up to 0x0192, giving 0xFE6D,
// which a request carries low byte first as 6D FE.
uint16_t checksum(const QByteArray &b)
{
    uint16_t sum = 0;
    for (char c : b)
        sum = uint16_t(sum + uint8_t(c));
    return uint16_t(~sum);
}

bool checksumOk(const QByteArray &d)
{
    // Two checksum bytes need at least one text byte before them; handle relies on this when it
    // reads d[0].
    if (d.size() < 3)
        return false;
    const uint16_t sent = uint16_t(uint8_t(d[d.size() - 2]) | (uint8_t(d[d.size() - 1]) << 8));
    return sent == checksum(d.left(d.size() - 2));
}

} // namespace

Vq642ModuleDouble::Vq642ModuleDouble() = default;

Vq642ModuleDouble::~Vq642ModuleDouble() = default;

bool Vq642ModuleDouble::start()
{
    m_socket = new QUdpSocket(this);
    m_stray = new QUdpSocket(this);
    // Port 0 lets the system pick free ports, so port() has a usable value only after this
    // succeeds.
    if (!m_socket->bind(QHostAddress::LocalHost, 0) || !m_stray->bind(QHostAddress::LocalHost, 0))
        return false;
    connect(m_socket, &QUdpSocket::readyRead, this, &Vq642ModuleDouble::readPending);
    return true;
}

uint16_t Vq642ModuleDouble::port() const
{
    return m_socket ? m_socket->localPort() : 0;
}

int Vq642ModuleDouble::addModule(const QString &macText, const QString &ipText, const QString &owner)
{
    Module m;
    TextToMacBytes(macText, m.mac.data());
    TextToIp(ipText, m.ip);
    m.model = QStringLiteral("VQ642");
    LeWriter g(m.blockG);
    g.setU32(64, m.ip);
    g.setU32(68, (m.ip & 0xFFFFFF00u) | 1);
    g.setU32(72, 0xFFFFFF00u);
    g.setU8(76, 4);
    g.setU8(77, 5);       // communication id
    g.setU16(78, 0x1234); // reserved word
    // Both lengths are capped at 32, so Latin-1 text overwrites in place and the block keeps its
    // 80 bytes and later offsets.
    m.blockG.replace(0, qMin<qsizetype>(owner.size(), 32), owner.toLatin1().left(32));
    m.blockG.replace(32, 6, "Modulo");
    // Taken once the block is filled, because command U copies this snapshot back; channels have
    // no such snapshot.
    m.defaultsG = m.blockG;
    for (int n = 0; n < 3; ++n) {
        LeWriter c(m.channels[size_t(n)]);
        c.setU8(0, 0);
        c.setU16(1, uint16_t(502 + n));
        c.setI16(3, 60);
        c.setU8(7, 3);
    }
    // Growing the vector may move its elements, so a reference obtained from module() must not be
    // kept across this call.
    m_modules.push_back(m);
    return int(m_modules.size()) - 1;
}

void Vq642ModuleDouble::injectFault(Fault fault, char command, char block, int times)
{
    m_faults.push_back({fault, command, block, times});
}

Vq642ModuleDouble::Fault Vq642ModuleDouble::takeFault(char command, char block)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // The first matching rule wins, in order of injection; a rule with block 0 matches
        // whatever block is asked for.
        if (it->command != command || (it->block != 0 && it->block != block))
            continue;
        const Fault f = it->fault;
        // A count of -1 fails the first test and the rule stays. Erasing invalidates the iterator,
        // hence the copy in f and the immediate return.
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        return f;
    }
    return Fault::None;
}

void Vq642ModuleDouble::readPending()
{
    // Drains the queue, since readyRead is not emitted again for datagrams left unread.
    while (m_socket->hasPendingDatagrams()) {
        QByteArray d(int(qMax<qint64>(m_socket->pendingDatagramSize(), 0)), '\0');
        QHostAddress from;
        quint16 port = 0;
        const qint64 n = m_socket->readDatagram(d.data(), d.size(), &from, &port);
        if (n < 0)
            continue;
        d.truncate(n);
        handle(d, from, port);
    }
}

void Vq642ModuleDouble::reply(QByteArray answer, Fault fault, const QHostAddress &to, quint16 port)
{
    switch (fault) {
    case Fault::Silence:
        return;
    case Fault::WrongEcho:
        // In a block reply, index 6 is the last address digit: address 0001 is echoed as 0002, and
        // 0009 as 0008. Shorter answers pass unchanged.
        if (answer.size() >= 10)
            answer[6] = char(answer[6] == '9' ? '8' : answer[6] + 1);
        break;
    case Fault::CutReply:
        answer.chop(1);
        break;
    case Fault::Status3:
        answer = "3";
        break;
    case Fault::Stray: {
        QByteArray bogus = answer;
        // The first 10 bytes, status and echoed header, stay believable; just the data after them
        // is overwritten.
        for (qsizetype i = 10; i < bogus.size(); ++i)
            bogus[i] = char(0xEE);
        m_stray->writeDatagram(bogus, to, port);
        break;
    }
    case Fault::Twice:
        m_again = answer;
        m_againTo = to;
        m_againPort = port;
        break;
    case Fault::None:
        break;
    }
    m_socket->writeDatagram(answer, to, port);
}

void Vq642ModuleDouble::handle(const QByteArray &d, const QHostAddress &from, quint16 port)
{
    if (!checksumOk(d))
        return;
    if (d.size() == 8 && d.startsWith("OVQ642")) {
        m_requests.push_back("OVQ642");
        for (const QByteArray &noise : m_noise)
            m_socket->writeDatagram(noise, from, port);
        for (const Module &m : m_modules) {
            QByteArray r;
            LeWriter w(r);
            w.u16(0).i16(m.firmware).bytes(m.mac.data(), 6).u32be(m.ip).u16(m.port).zeros(8);
            w.cp1252(m.model, 32, false);
            m_socket->writeDatagram(r, from, port);
        }
        return;
    }
    const char command = d[0];
    qsizetype textSize = 1;
    int address = 0;
    int count = 0;
    char block = 0;
    if (command == 'R' || command == 'W') {
        // Nine header bytes (letter, block, four address digits, three count digits) plus six of
        // MAC and two of checksum.
        if (d.size() < 9 + 8)
            return;
        block = d[1];
        address = d.mid(2, 4).toInt();
        count = d.mid(6, 3).toInt();
        textSize = command == 'R' ? 9 : 9 + count;
    }
    if (d.size() != textSize + 8)
        return;
    const QByteArray mac = d.mid(textSize, 6);
    Module *target = nullptr;
    for (Module &m : m_modules) {
        if (QByteArray(reinterpret_cast<const char *>(m.mac.data()), 6) == mac)
            target = &m;
    }
    if (!target)
        return;
    m_requests.push_back(d.left(command == 'W' ? 9 : textSize));
    // Checked before takeFault, so the request that loses its answer uses up no fault rule and
    // changes no memory.
    if (!m_again.isEmpty()) {
        // The earlier answer again, this request's own lost: it is answered when repeated.
        m_socket->writeDatagram(m_again, m_againTo, m_againPort);
        m_again.clear();
        return;
    }
    const Fault fault = takeFault(command, block);
    QByteArray *memory = nullptr;
    int size = 0;
    if (block == 'G') {
        memory = &target->blockG;
        size = 80;
    } else if (block >= '1' && block <= '3') {
        memory = &target->channels[size_t(block - '1')];
        size = 22;
    }
    const QByteArray head = "0" + d.left(9);
    switch (command) {
    case 'R':
        // Addresses count from 1: in block G, address 65 with count 16 ends exactly at 80 and is
        // served, while address 66 gets status "1".
        if (!memory || address < 1 || address - 1 + count > size)
            return reply("1", fault, from, port);
        return reply(head + memory->mid(address - 1, count), fault, from, port);
    case 'W':
        if (!memory || address < 1 || address - 1 + count > size)
            return reply("1", fault, from, port);
        // Silence acts as a lost request and leaves memory alone; under the other faults the write
        // takes effect even if its reply is spoiled.
        if (fault != Fault::Silence)
            memory->replace(address - 1, count, d.mid(9, count));
        return reply(head, fault, from, port);
    case 'U':
        if (fault == Fault::None || fault == Fault::Twice) {
            ++target->restores;
            target->blockG = target->defaultsG;
        }
        return reply("0U", fault, from, port);
    case 'X':
        if (fault == Fault::None || fault == Fault::Twice)
            ++target->stores;
        return reply("0X", fault, from, port);
    case 'V':
        // Counted whatever the fault, even when no reply is sent.
        ++target->restarts;
        return reply("0V", fault, from, port);
    default:
        return;
    }
}

} // namespace testdouble
