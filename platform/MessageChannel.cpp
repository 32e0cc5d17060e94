#include "platform/MessageChannel.h"

#include "platform/MessageEvent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <unistd.h>

namespace platform {
namespace {

constexpr int kHeaderSize = 4 + 8 + 8 + 4;

QByteArray encodeMessage(int message, qint64 w, qint64 l, const QByteArray &payload)
{
    QByteArray out(kHeaderSize, Qt::Uninitialized);
    uchar *d = reinterpret_cast<uchar *>(out.data());
    qToLittleEndian<qint32>(message, d);
    qToLittleEndian<qint64>(w, d + 4);
    qToLittleEndian<qint64>(l, d + 12);
    qToLittleEndian<quint32>(quint32(payload.size()), d + 20);
    return out + payload;
}

} // namespace

MessageChannel::MessageChannel(QObject *target, QObject *parent)
    : QObject(parent)
    , m_target(target)
{
}

MessageChannel::~MessageChannel()
{
    close();
}

QString MessageChannel::runtimeFolder()
{
    // The session's runtime folder when it names one (created, private to the user, when
    // it is missing), else the one the platform falls back to.
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && QDir::isAbsolutePath(session) && !QDir(session).exists()) {
        if (QDir().mkpath(session))
            QFile::setPermissions(session, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

QString MessageChannel::socketName(const QString &name)
{
    return runtimeFolder() + QStringLiteral("/korvel-%1-%2").arg(::getuid()).arg(name);
}

bool MessageChannel::isActive(const QString &name, int timeoutMs)
{
    QLocalSocket probe;
    probe.connectToServer(socketName(name));
    // A connection still pending when the wait ends is a live listener that has not
    // taken it yet (its queue is full, the machine is loaded): only a missing socket or
    // one nobody listens on means that no process answers under the name.
    const bool ok = probe.waitForConnected(timeoutMs) || probe.state() == QLocalSocket::ConnectingState;
    probe.abort();
    return ok;
}

bool MessageChannel::listen(const QString &name)
{
    close();
    // A live process already answers under this name: the name is taken.
    if (isActive(name))
        return false;
    const QString full = socketName(name);
    // Whatever is left is a socket file of a process that died.
    QLocalServer::removeServer(full);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(full)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_name = name;
    connect(m_server, &QLocalServer::newConnection, this, &MessageChannel::onNewConnection);
    return true;
}

void MessageChannel::close()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_name.clear();
}

bool MessageChannel::isListening() const
{
    return m_server && m_server->isListening();
}

void MessageChannel::onNewConnection()
{
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] {
            onReadyRead(s);
            s->deleteLater();
        });
        if (s->bytesAvailable() > 0)
            onReadyRead(s);
    }
}

void MessageChannel::onReadyRead(QLocalSocket *s)
{
    // The whole messages the socket holds are taken out here; they are delivered from the
    // event loop, never inside the socket's own signal: a handler may wait in a loop of
    // its own while the peer goes away and its socket is freed.
    const qsizetype before = m_pending.size();
    for (;;) {
        if (s->bytesAvailable() < kHeaderSize)
            break;
        const QByteArray head = s->peek(kHeaderSize);
        const uchar *d = reinterpret_cast<const uchar *>(head.constData());
        const quint32 len = qFromLittleEndian<quint32>(d + 20);
        if (len > kMaxPayload) {
            s->abort(); // not a peer of ours
            break;
        }
        if (s->bytesAvailable() < kHeaderSize + qint64(len))
            break;
        s->skip(kHeaderSize);
        Message m;
        m.payload = s->read(len);
        m.message = qFromLittleEndian<qint32>(d);
        m.wParam = qFromLittleEndian<qint64>(d + 4);
        m.lParam = qFromLittleEndian<qint64>(d + 12);
        m_pending.append(std::move(m));
    }
    if (m_pending.size() > before && !m_deliveryQueued) {
        m_deliveryQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_deliveryQueued = false;
            deliver();
        }, Qt::QueuedConnection);
    }
}

void MessageChannel::deliver()
{
    // A message read while a handler runs (it waits in a loop of its own) is delivered
    // after that handler has returned, never inside it.
    if (m_delivering)
        return;
    m_delivering = true;
    const QPointer<MessageChannel> self(this);
    while (!m_pending.isEmpty()) {
        const Message m = m_pending.takeFirst();
        emit messageReceived(m.message, m.wParam, m.lParam, m.payload);
        if (!self)
            return; // a handler ended the channel
        if (m_target)
            postMessage(m_target, m.message, m.wParam, m.lParam, m.payload.isEmpty() ? QVariant() : QVariant(m.payload));
    }
    m_delivering = false;
}

bool MessageChannel::send(const QString &name, int message, qint64 wParam, qint64 lParam,
                          const QByteArray &payload, int timeoutMs)
{
    if (quint32(payload.size()) > kMaxPayload)
        return false;
    QLocalSocket s;
    s.connectToServer(socketName(name));
    if (!s.waitForConnected(timeoutMs))
        return false;
    const QByteArray bytes = encodeMessage(message, wParam, lParam, payload);
    if (s.write(bytes) != bytes.size())
        return false;
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(timeoutMs))
            return false;
    s.disconnectFromServer();
    if (s.state() != QLocalSocket::UnconnectedState)
        s.waitForDisconnected(timeoutMs);
    return true;
}

QString MessageChannel::handedFile(const QByteArray &payload, const QStringList &suffixes)
{
    const QString path = QString::fromUtf8(payload);
    if (path.isEmpty() || path.size() > 511 || !QDir::isAbsolutePath(path))
        return {};
    const QFileInfo info(path);
    if (!info.isFile() || !suffixes.contains(info.suffix(), Qt::CaseInsensitive))
        return {};
    return info.absoluteFilePath();
}

} // namespace platform
