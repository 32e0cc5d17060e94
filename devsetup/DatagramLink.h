#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <functional>

class QUdpSocket;

// A broadcast-capable datagram socket meant to live on a thread of its own: what it
// receives reaches the owner through the queued `received` signal, so the owner's
// waits never pump the socket's handlers. Each datagram carries its number (1, 2, …),
// so that an owner can drop what was received before a point it asked for with
// `receivedCount` from the link's thread.
class DatagramLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Binds the local port (65000 or the first free one below it) with broadcast on.
    void open();
    void close();
    void send(const QByteArray &datagram, const QHostAddress &address, quint16 port);
    // The number of the last datagram received; read it on the link's thread.
    quint64 receivedCount() const { return m_received; }

signals:
    void opened(bool ok);
    void received(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort, quint64 number);

private:
    void readPending();
    QUdpSocket *m_socket = nullptr;
    quint64 m_received = 0;
};

// How the datagram clients wait for their replies. They run no event loop of their own:
// the window that drives one hands over a waiter, which keeps the window's event loop
// going until `done` holds or `timeoutMs` passes and looks at `done` again whenever the
// client announces an arrival. Returns what `done` says at the end. Without a waiter a
// client does not wait: it looks at `done` once.
using ReplyWaiter = std::function<bool(const std::function<bool()> &done, int timeoutMs)>;
