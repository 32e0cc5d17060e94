/*
 * Puts several simulated controllers behind one loopback UDP socket and routes each datagram to
 * them. readPending() drains the socket and handle() decides: a search gets a reply from each
 * device, and another frame goes to the engine of the device whose MAC it carries. handle() also
 * remembers the sender, which sendStray() needs, so a client must have sent something first.
 * start() comes before any traffic, and the sockets are children of this object.
 */
#include "tests/double/DeviceNetworkDouble.h"

#include "support/AddressText.h"
#include "support/ByteBuffer.h"

#include <QUdpSocket>

namespace testdouble {

namespace {

QByteArray withChecksum(QByteArray frame)
{
    // The sum skips the first byte, is complemented and goes out low byte first: after 5A, the
    // bytes 00 01 02 sum to 3, which gives FFFC and appends FC FF.
    uint16_t sum = 0;
    for (qsizetype i = 1; i < frame.size(); ++i)
        sum = uint16_t(sum + uint8_t(frame[i]));
    sum = uint16_t(~sum);
    frame.append(char(sum & 0xFF)).append(char(sum >> 8));
    return frame;
}

} // namespace

QByteArray DeviceSearchReply(int status, int firmwareKind, int firmwareVersion, int modelCode,
                             const std::array<uint8_t, 6> &mac, const QString &name, uint32_t ip)
{
    QByteArray data(ip ? 41 : 28, '\0');
    LeWriter w(data);
    w.setU8(0, uint8_t(firmwareKind));
    w.setU16(1, uint16_t(firmwareVersion));
    w.setU8(3, uint8_t(modelCode));
    data.replace(6, 6, reinterpret_cast<const char *>(mac.data()), 6);
    // Latin-1 gives one byte per QChar, so as many bytes go in as come out and the data keeps its
    // size. A longer name is cut at 16, and a shorter one leaves zeros up to offset 27.
    data.replace(12, qMin<qsizetype>(name.size(), 16), name.toLatin1().left(16));
    if (ip) {
        // The most significant byte goes first: 0x0A0B0C0D is stored as 0A 0B 0C 0D from offset 28
        // on.
        for (int i = 0; i < 4; ++i)
            data[28 + i] = char(ip >> (24 - 8 * i));
    }
    QByteArray frame;
    frame.append(char(0x5A)).append(char(0)).append(char(data.size())).append(char(status)).append(data);
    return withChecksum(frame);
}

DeviceNetworkDouble::DeviceNetworkDouble() = default;
DeviceNetworkDouble::~DeviceNetworkDouble() = default;

bool DeviceNetworkDouble::start()
{
    m_socket = new QUdpSocket(this);
    m_stray = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::LocalHost, 0) || !m_stray->bind(QHostAddress::LocalHost, 0))
        return false;
    connect(m_socket, &QUdpSocket::readyRead, this, &DeviceNetworkDouble::readPending);
    return true;
}

uint16_t DeviceNetworkDouble::port() const
{
    return m_socket ? m_socket->localPort() : 0;
}

int DeviceNetworkDouble::addDevice(int generation, const QString &macText, const QString &name,
                                   const QString &ipText)
{
    // Devices live on the heap, so a reference from device() stays valid when a later call makes
    // the vector grow.
    auto d = std::make_unique<Device>();
    TextToMacBytes(macText, d->mac.data());
    d->name = name;
    if (!ipText.isEmpty())
        TextToIp(ipText, d->ip);
    d->engine = std::make_unique<ScpDoubleEngine>();
    d->engine->setGeneration(generation);
    d->engine->setDeviceId(QByteArray(reinterpret_cast<const char *>(d->mac.data()), 6));
    d->controller = std::make_unique<ControllerDevice>(generation);
    d->controller->attach(*d->engine);
    m_devices.push_back(std::move(d));
    return int(m_devices.size()) - 1;
}

void DeviceNetworkDouble::setSetupBase(int i, const QByteArray &wire)
{
    Device &d = device(i);
    QByteArray frame;
    // The length byte counts the setup base and the six MAC bytes behind it, not the checksum. As
    // it is one byte, the base can take at most 249 bytes.
    frame.append(char(0x5A)).append(char(0)).append(char(wire.size() + 6)).append(char(157)).append(wire);
    frame.append(reinterpret_cast<const char *>(d.mac.data()), 6);
    d.engine->answer(withChecksum(frame));
    // Clearing after the answer keeps this frame, which no client sent, out of the log; it also
    // drops whatever was logged before.
    d.engine->clearLog();
}

void DeviceNetworkDouble::sendStray(const QByteArray &datagram)
{
    m_stray->writeDatagram(datagram, m_lastClient, m_lastPort);
}

void DeviceNetworkDouble::readPending()
{
    // One readyRead can stand for several datagrams, so the loop runs until none is pending.
    while (m_socket->hasPendingDatagrams()) {
        QByteArray datagram(qMax<qint64>(m_socket->pendingDatagramSize(), 0), '\0');
        QHostAddress from;
        quint16 port = 0;
        const qint64 n = m_socket->readDatagram(datagram.data(), datagram.size(), &from, &port);
        if (n < 0)
            continue;
        datagram.truncate(n);
        handle(datagram, from, port);
    }
}

void DeviceNetworkDouble::handle(const QByteArray &frame, const QHostAddress &from, quint16 port)
{
    m_lastClient = from;
    m_lastPort = port;
    const QByteArray everyDevice(6, char(0xFF));
    // A search is 13 bytes: four of header, the letter, six of device id and two of checksum. The
    // size test comes first because it guards the indexing after it.
    if (frame.size() == 13 && uint8_t(frame[3]) == 153 && frame[4] == 'p' && frame.mid(5, 6) == everyDevice) {
        ++m_searches;
        for (const QByteArray &noise : m_noise)
            m_socket->writeDatagram(noise, from, port);
        for (const auto &d : m_devices) {
            const QByteArray reply =
                DeviceSearchReply(0, d->controller->firmwareType() & 0xFF, ControllerDevice::FirmwareVersion,
                                  d->controller->modelCode(), d->mac, d->name, d->ip);
            m_socket->writeDatagram(reply, from, port);
        }
        return;
    }
    for (const auto &d : m_devices) {
        // The MAC sits just ahead of the two checksum bytes, hence 8 from the end; 12 bytes is a
        // frame with nothing but header, MAC and checksum. If two devices share a MAC, the one
        // added first answers, and a frame that matches none gets no reply.
        if (frame.size() < 12 || frame.mid(frame.size() - 8, 6) !=
                                     QByteArray(reinterpret_cast<const char *>(d->mac.data()), 6))
            continue;
        if (uint8_t(frame[3]) == 152)
            ++d->signalCount;
        const ScpAnswer a = d->engine->answer(frame);
        if (!a.bytes.isEmpty())
            m_socket->writeDatagram(a.bytes, from, port);
        return;
    }
}

} // namespace testdouble
