#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QUdpSocket;

// A broadcast-capable datagram socket meant to live on a thread of its own: what it
// receives reaches the owner through the queued `received` signal, so the owner's
// waits never pump the socket's handlers.
class DatagramLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Binds the local port (65000 or the first free one below it) with broadcast on.
    void open();
    void close();
    void send(const QByteArray &datagram, const QHostAddress &address, quint16 port);

signals:
    void opened(bool ok);
    void received(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);

private:
    void readPending();
    QUdpSocket *m_socket = nullptr;
};
