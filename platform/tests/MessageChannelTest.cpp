#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "tests/CoreTestApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

namespace {

QCoreApplication &app()
{
    return EnsureApplication("platform_tests");
}

struct Receiver : QObject {
    QList<std::tuple<int, qint64, qint64, QByteArray>> got;
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        got.append({m->message(), m->wParam(), m->lParam(), m->data().toByteArray()});
        return true;
    }
};

bool waitFor(const std::function<bool()> &cond, int ms = 5000)
{
    return ProcessEventsUntil(cond, ms);
}

QString uniqueName(const char *base)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(base)).arg(QCoreApplication::applicationPid());
}

// One message as a peer writes it: int32 message, int64 wParam, int64 lParam, uint32
// payload length, payload (little-endian).
QByteArray frame(int message, const QByteArray &payload = {})
{
    QByteArray out(24, Qt::Uninitialized);
    uchar *d = reinterpret_cast<uchar *>(out.data());
    qToLittleEndian<qint32>(message, d);
    qToLittleEndian<qint64>(0, d + 4);
    qToLittleEndian<qint64>(0, d + 12);
    qToLittleEndian<quint32>(quint32(payload.size()), d + 20);
    return out + payload;
}

// Runs a loop of its own until `cond` holds, as a modal question does; false on timeout.
bool waitInOwnLoop(const std::function<bool()> &cond, int ms = 10000)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cond() || clock.elapsed() > ms)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return cond();
}

} // namespace

TEST(MessageChannel, MessageFromAnotherProcessArrivesAsAnEvent)
{
    app();
    Receiver r;
    platform::MessageChannel channel(&r);
    const QString name = uniqueName("xproc");
    ASSERT_TRUE(channel.listen(name));
    EXPECT_TRUE(platform::MessageChannel::isActive(name));

    QProcess peer;
    peer.start(QStringLiteral(KORVEL_BINARY_DIR "/platform/channel_peer"),
               {name, QStringLiteral("51326"), QStringLiteral("7"), QStringLiteral("-9"), QStringLiteral("C:/x.PJW")});
    ASSERT_TRUE(peer.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return !r.got.isEmpty(); }));
    peer.waitForFinished(5000);
    EXPECT_EQ(peer.exitCode(), 0);
    EXPECT_EQ(std::get<0>(r.got[0]), 51326);
    EXPECT_EQ(std::get<1>(r.got[0]), 7);
    EXPECT_EQ(std::get<2>(r.got[0]), -9);
    EXPECT_EQ(std::get<3>(r.got[0]), QByteArray("C:/x.PJW"));
}

// A handler that waits in a loop of its own (a modal question) while its peer closes the
// connection and the channel frees that peer's socket: what the peer sent after the first
// message comes after the handler has returned, in order, and the freed socket is not read.
TEST(MessageChannel, AHandlerThatWaitsWhileItsPeerLeavesGetsTheRestAfterItReturns)
{
    app();
    const QString name = uniqueName("waits");
    platform::MessageChannel channel(nullptr);
    ASSERT_TRUE(channel.listen(name));
    QLocalSocket peer;
    peer.connectToServer(platform::MessageChannel::socketName(name));
    ASSERT_TRUE(peer.waitForConnected(5000));

    QList<int> got;
    int depth = 0, deepest = 0;
    bool socketFreed = false;
    QObject::connect(&channel, &platform::MessageChannel::messageReceived, [&](int message) {
        deepest = std::max(deepest, ++depth);
        got << message;
        if (message == 1) {
            peer.disconnectFromServer();
            socketFreed = waitInOwnLoop([&] { return channel.findChildren<QLocalSocket *>().isEmpty(); });
        }
        --depth;
    });
    peer.write(frame(1) + frame(2, "dois") + frame(3));
    ASSERT_TRUE(peer.flush());
    ASSERT_TRUE(waitFor([&] { return got.size() >= 3; }, 10000));
    EXPECT_TRUE(socketFreed);
    EXPECT_EQ(got, (QList<int>{1, 2, 3}));
    EXPECT_EQ(deepest, 1) << "a message was delivered inside the handler of another";

    // The channel still serves the next peer.
    ASSERT_TRUE(platform::MessageChannel::send(name, 4));
    EXPECT_TRUE(waitFor([&] { return got.size() == 4; }));
}

TEST(MessageChannel, SecondListenerOnALiveNameFails)
{
    app();
    const QString name = uniqueName("twice");
    platform::MessageChannel a(nullptr), b(nullptr);
    ASSERT_TRUE(a.listen(name));
    EXPECT_FALSE(b.listen(name));
    a.close();
    EXPECT_FALSE(platform::MessageChannel::isActive(name, 200));
    EXPECT_TRUE(b.listen(name));
}

// A raw local socket bound at `path` (a file left there before is removed), its address
// in `addr`; -1 when it cannot be made.
static int boundSocket(const QString &path, sockaddr_un &addr)
{
    QFile::remove(path);
    addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (size_t(native.size()) >= sizeof addr.sun_path)
        return -1;
    memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(MessageChannel, StaleSocketOfACrashedProcessIsReclaimed)
{
    app();
    const QString name = uniqueName("stale");
    const QString path = platform::MessageChannel::socketName(name);

    // A bound socket whose owner went away without removing its file.
    sockaddr_un addr {};
    const int fd = boundSocket(path, addr);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    Receiver r;
    platform::MessageChannel channel(&r);
    ASSERT_TRUE(channel.listen(name));
    ASSERT_TRUE(platform::MessageChannel::send(name, 50365, 1, 2));
    ASSERT_TRUE(waitFor([&] { return !r.got.isEmpty(); }));
    EXPECT_EQ(std::get<0>(r.got[0]), 50365);
}

// A listener that has not yet taken the connections waiting for it (a loaded machine, a
// busy program): the name is still taken, and a second program does not listen over it.
TEST(MessageChannel, AListenerWithAFullQueueIsStillActive)
{
    app();
    const QString name = uniqueName("busy");
    const QString path = platform::MessageChannel::socketName(name);
    sockaddr_un addr {};
    const int fd = boundSocket(path, addr);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    // Connections nobody accepts fill the listener's queue.
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) {
        const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(c, 0);
        waiting.push_back(c);
        if (::connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            break;
    }
    EXPECT_TRUE(platform::MessageChannel::isActive(name, 100));
    platform::MessageChannel second(nullptr);
    EXPECT_FALSE(second.listen(name));
    EXPECT_TRUE(QFile::exists(path));
    for (int c : waiting)
        ::close(c);
    ::close(fd);
    QFile::remove(path);
}

TEST(MessageChannel, SendToNobodyFailsAndOversizedPayloadIsRefused)
{
    app();
    EXPECT_FALSE(platform::MessageChannel::send(uniqueName("nobody"), 1, 0, 0, {}, 200));
    const QString name = uniqueName("big");
    platform::MessageChannel channel(nullptr);
    ASSERT_TRUE(channel.listen(name));
    EXPECT_FALSE(platform::MessageChannel::send(name, 1, 0, 0, QByteArray(platform::MessageChannel::kMaxPayload + 1, 'x')));
}

// A channel lives in the user's runtime folder: the same name in another session's folder
// (another display or home of the same user) is another channel; a folder the session
// names but that is missing is made, private to the user.
TEST(MessageChannel, ChannelsOfOtherRuntimeFoldersNeverMeet)
{
    app();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    const QString first = scratch.filePath(QStringLiteral("first")), second = scratch.filePath(QStringLiteral("second"));
    const QString name = uniqueName("session");

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(first));
    platform::MessageChannel a(nullptr);
    ASSERT_TRUE(a.listen(name));
    EXPECT_TRUE(platform::MessageChannel::socketName(name).startsWith(first + QLatin1Char('/')));
    EXPECT_TRUE(QFile::exists(platform::MessageChannel::socketName(name)));
    EXPECT_EQ(QFileInfo(first).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(second));
    EXPECT_FALSE(platform::MessageChannel::isActive(name, 200));
    platform::MessageChannel b(nullptr);
    EXPECT_TRUE(b.listen(name));

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(first));
    EXPECT_TRUE(platform::MessageChannel::isActive(name, 2000));
    a.close();
    b.close();
    if (before.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", before);
}
