/*
 * Owns one UDP socket, created and deleted by open and close, and passes on each datagram it reads
 * with its sender and a running number. The count survives a close and reopen, so numbers never
 * repeat within one link.
 */
#include "devsetup/DatagramLink.h"

#include "comm/TMplSocket.h"

#include <QNetworkProxy>
#include <QUdpSocket>

void DatagramLink::open()
{
    close();
    m_socket = new QUdpSocket(this);
    // Broadcasts and their answers go straight to the network: no system proxy lookup.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    bool ok = false;
    // DontShareAddress makes the bind fail on a port already in use, which moves the loop to the
    // next lower one.
    for (int p = TMplSocket::FirstDatagramPort; !ok && p >= TMplSocket::LastDatagramPort; --p)
        ok = m_socket->bind(QHostAddress::AnyIPv4, quint16(p), QAbstractSocket::DontShareAddress);
    if (!ok) {
        close();
        emit opened(false);
        return;
    }
    m_socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    connect(m_socket, &QUdpSocket::readyRead, this, &DatagramLink::readPending);
    emit opened(true);
}

void DatagramLink::close()
{
    delete m_socket;
    m_socket = nullptr;
}

void DatagramLink::send(const QByteArray &datagram, const QHostAddress &address, quint16 port)
{
    if (m_socket)
        m_socket->writeDatagram(datagram, address, port);
}

void DatagramLink::readPending()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        QByteArray datagram(qMax<qint64>(size, 0), '\0');
        QHostAddress sender;
        quint16 port = 0;
        const qint64 n = m_socket->readDatagram(datagram.data(), datagram.size(), &sender, &port);
        // A failed read takes no number, so the numbers have no gaps.
        if (n < 0)
            continue;
        datagram.truncate(n);
        emit received(datagram, sender, port, ++m_received);
    }
}
