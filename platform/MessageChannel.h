#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace platform {

// Stands in for window handles between programs: a program listens on a named local
// socket (named per user, in the user's runtime folder) and other programs send it
// private messages through that name. A message that arrives is posted to the target
// object as a MessageEvent.
//
// Messages are delivered from the event loop, one at a time, in the order they arrived,
// never inside a socket's signal: a handler that waits (a modal question) meanwhile
// neither gets the next message nested inside it nor has a peer's socket freed under a
// read or a signal still running.
//
// Wire format of one message (little-endian): int32 message, int64 wParam,
// int64 lParam, uint32 payload length, payload bytes. The payload travels as a
// QByteArray in the event's data; no pointer ever crosses the channel.
class MessageChannel : public QObject
{
    Q_OBJECT
public:
    explicit MessageChannel(QObject *target, QObject *parent = nullptr);
    ~MessageChannel() override;

    // Starts listening under `name`. A name left behind by a crashed process (a
    // socket nobody answers on) is reclaimed; a name in use by a live process fails.
    bool listen(const QString &name);
    void close();
    bool isListening() const;
    QString name() const { return m_name; }

    // The full socket path of a channel for the current user: in the user's runtime
    // folder, so that programs of the same user in other sessions (another display,
    // another home, another runtime folder) never meet.
    static QString socketName(const QString &name);
    // That folder: XDG_RUNTIME_DIR, else the platform's fallback, else the temporary one.
    static QString runtimeFolder();
    // True when a live process listens under `name`.
    static bool isActive(const QString &name, int timeoutMs = 500);
    // Sends one message to the channel `name`; true when it was delivered to the socket.
    static bool send(const QString &name, int message, qint64 wParam = 0, qint64 lParam = 0,
                     const QByteArray &payload = {}, int timeoutMs = 2000);

    // Largest payload accepted from another process.
    static constexpr quint32 kMaxPayload = 64 * 1024;
    // Asks the program behind a channel to bring its main window to the front.
    static constexpr int kRaiseWindow = 51399;
    // Hands a file named on a second program's command line (the payload: its absolute
    // path in UTF-8) to the program behind a channel, which opens it as its own open
    // command does and comes to the front.
    static constexpr int kOpenFile = 51398;
    // The file a kOpenFile payload names, when it is an existing file named by its absolute
    // path with one of `suffixes` (compared without case); else empty. A longer text is
    // refused whole: cut, it could name another file.
    static QString handedFile(const QByteArray &payload, const QStringList &suffixes);

signals:
    void messageReceived(int message, qint64 wParam, qint64 lParam, const QByteArray &payload);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void deliver();

    struct Message {
        int message;
        qint64 wParam;
        qint64 lParam;
        QByteArray payload;
    };
    QList<Message> m_pending;
    bool m_delivering = false;
    bool m_deliveryQueued = false;
    QPointer<QObject> m_target;
    QLocalServer *m_server = nullptr;
    QString m_name;
};

} // namespace platform
