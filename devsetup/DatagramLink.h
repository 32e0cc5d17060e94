#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QTimer>
#include <QHostAddress>
#include <QObject>

#include <functional>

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

// Runs a local event loop until `done` holds or `timeoutMs` passes, checking again on
// every `signal` of `sender`. The datagram clients wait this way for their replies,
// with the caller's buttons disabled meanwhile.
template <class Sender, class Signal>
bool WaitForSignal(Sender *sender, Signal signal, const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    return done();
}
