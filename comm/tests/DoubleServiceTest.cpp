// The controller double as a service others rely on: a TCP client that sends requests
// and never reads the answers holds up no other client and is dropped past its bound;
// the modem keeps a bounded command line and log; --reply refuses what a frame cannot carry.

#include "comm/tests/TMplSocketTestSupport.h"
#include "tests/StartedProgram.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/LoopbackTcpServer.h"
#include "tests/double/NetControllerDouble.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A file descriptor closed with the object.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// Reads from `fd` what arrives until `done` accepts it or `timeoutMs` passes.
QByteArray readUntil(int fd, const std::function<bool(const QByteArray &)> &done, int timeoutMs = 20000)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!done(got) && t.elapsed() < timeoutMs) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, int(n));
    }
    return got;
}

} // namespace

// A client pipelines requests and never reads a reply; another client's request is
// answered all the while, and the stuck one is dropped once its unread replies pass the
// bound (the service no longer blocks on it).
TEST(DoubleTcpService, AClientThatNeverReadsHoldsUpNoOtherAndIsDropped)
{
    testdouble::NetControllerDouble dbl; // answers any station with an echo of the data
    ASSERT_TRUE(dbl.start());
    Fd stuck(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Small buffers on the stuck client's side fill fast, as a slow reader's do. Set
    // before the connection, which sizes its window by them: shrunk afterwards, the
    // window the client had offered can leave the line stalled with every byte unsent.
    const int small = 4096;
    ::setsockopt(stuck.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(testdouble::connectLoopback(stuck.fd, dbl.tcpPort()), 0);
    ::fcntl(stuck.fd, F_SETFL, ::fcntl(stuck.fd, F_GETFL) | O_NONBLOCK);
    const QByteArray frame = testdouble::buildRequestFrame(1, 130, QByteArray(200, 'x'));
    QByteArray flood;
    for (int i = 0; i < 64; ++i)
        flood.append(frame);

    // Requests go on until the double drops the client: the writes fail, or the double
    // counts the drop. The bound is generous: a slow build takes a while to answer the
    // thousands of requests that fill the buffers and the queue.
    bool dropped = false;
    QElapsedTimer t;
    t.start();
    qint64 sent = 0;
    while (!dropped && t.elapsed() < 120000) {
        const ssize_t n = ::send(stuck.fd, flood.constData(), size_t(flood.size()), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            dropped = true;
            break;
        }
        dropped = dbl.droppedConnections() > 0;
        pollfd p {stuck.fd, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
    EXPECT_TRUE(dropped) << sent << " bytes of requests sent";
    EXPECT_TRUE(socktest::waitUntil([&] { return dbl.droppedConnections() == 1; }, 20000));

    // Another client is answered at once, the stuck one still connected or not.
    Fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(testdouble::connectLoopback(probe.fd, dbl.tcpPort()), 0);
    const QByteArray ask = testdouble::buildRequestFrame(1, 130, QByteArrayLiteral("sonda"));
    ASSERT_EQ(::send(probe.fd, ask.constData(), size_t(ask.size()), MSG_NOSIGNAL), ask.size());
    const QByteArray reply = readUntil(probe.fd, [](const QByteArray &b) { return b.size() >= 11; });
    EXPECT_EQ(reply, testdouble::buildReplyFrame(1, 0, QByteArrayLiteral("sonda")));
}

// The same while the stuck client is still within its bound: the other client's request
// is answered before the stuck one is dropped.
TEST(DoubleTcpService, AnotherClientIsAnsweredWhileAStuckOneFillsItsQueue)
{
    testdouble::NetControllerDouble dbl;
    ASSERT_TRUE(dbl.start());
    Fd stuck(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int small = 4096;
    ::setsockopt(stuck.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(testdouble::connectLoopback(stuck.fd, dbl.tcpPort()), 0);
    // Enough unread replies to fill both sockets' buffers, not the double's queue.
    const QByteArray frame = testdouble::buildRequestFrame(1, 130, QByteArray(200, 'x'));
    const int frames = int(testdouble::LoopbackTcpServer::OutputBound / 2 / frame.size());
    QByteArray flood;
    for (int i = 0; i < frames; ++i)
        flood.append(frame);
    ASSERT_EQ(::send(stuck.fd, flood.constData(), size_t(flood.size()), MSG_NOSIGNAL), flood.size());
    ASSERT_TRUE(dbl.waitForFrames(frames, 20000)) << dbl.framesReceived();

    Fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(testdouble::connectLoopback(probe.fd, dbl.tcpPort()), 0);
    const QByteArray ask = testdouble::buildRequestFrame(1, 130, QByteArrayLiteral("sonda"));
    ASSERT_EQ(::send(probe.fd, ask.constData(), size_t(ask.size()), MSG_NOSIGNAL), ask.size());
    const QByteArray reply = readUntil(probe.fd, [](const QByteArray &b) { return b.size() >= 11; });
    EXPECT_EQ(reply, testdouble::buildReplyFrame(1, 0, QByteArrayLiteral("sonda")));
    EXPECT_EQ(dbl.droppedConnections(), 0);
    EXPECT_EQ(dbl.connectionCount(), 2);

    // The stuck client reads at last: every reply is there, in order.
    const QByteArray one = testdouble::buildReplyFrame(1, 0, QByteArray(200, 'x'));
    const QByteArray all = readUntil(stuck.fd, [&](const QByteArray &b) { return b.size() >= one.size() * frames; });
    EXPECT_EQ(all.size(), one.size() * frames);
    EXPECT_EQ(all.left(one.size()), one);
    EXPECT_EQ(all.right(one.size()), one);
}

// A modem's command line holds ModemLineBound characters: a longer one is answered
// ERROR and kept cut; the log keeps the last ModemCommandsKept lines and counts all.
TEST(DoubleModem, CommandLineAndLogAreBounded)
{
    testdouble::ControllerDouble dbl;
    dbl.setModemMode(true);
    ASSERT_TRUE(dbl.start());
    Fd line(::open(dbl.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(line.fd, 0);
    termios raw {};
    ASSERT_EQ(::tcgetattr(line.fd, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(line.fd, TCSANOW, &raw), 0);
    const auto sendAll = [&](const QByteArray &bytes) {
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::write(line.fd, bytes.constData() + at, size_t(bytes.size() - at));
            ASSERT_GT(n, 0);
            at += n;
        }
    };

    // 100,000 characters with no carriage return, then one.
    for (int i = 0; i < 100; ++i)
        ASSERT_NO_FATAL_FAILURE(sendAll(QByteArray(1000, 'A')));
    ASSERT_NO_FATAL_FAILURE(sendAll("\r"));
    EXPECT_EQ(readUntil(line.fd, [](const QByteArray &b) { return b.contains('\r'); }), QByteArray("4\r"));
    ASSERT_EQ(dbl.modemCommandCount(), 1);
    EXPECT_EQ(dbl.modemCommands().constFirst().size(), testdouble::ControllerDouble::ModemLineBound);

    // A line within the bound is taken as before.
    ASSERT_NO_FATAL_FAILURE(sendAll("AT\r"));
    EXPECT_EQ(readUntil(line.fd, [](const QByteArray &b) { return b.contains('\r'); }), QByteArray("0\r"));

    // Many short lines: the log keeps the latest, the count has them all.
    const int lines = testdouble::ControllerDouble::ModemCommandsKept + 500;
    for (int i = 0; i < lines; ++i) {
        ASSERT_NO_FATAL_FAILURE(sendAll(QByteArray("ATS0=") + QByteArray::number(i % 100) + '\r'));
        readUntil(line.fd, [](const QByteArray &b) { return b.contains('\r'); });
    }
    ASSERT_TRUE(dbl.waitForModemCommands(lines + 2, 20000)) << dbl.modemCommandCount();
    const QStringList kept = dbl.modemCommands();
    EXPECT_EQ(kept.size(), testdouble::ControllerDouble::ModemCommandsKept);
    EXPECT_EQ(kept.constLast(), QStringLiteral("ATS0=%1").arg((lines - 1) % 100));
    qint64 seen = dbl.modemCommandCount() - 3;
    EXPECT_EQ(dbl.modemCommandsAfter(seen), kept.mid(kept.size() - 3));
    EXPECT_EQ(seen, lines + 2);
}

// --reply takes only what a reply frame carries: a command byte as requests carry it, a
// status byte (decimal, or hexadecimal after 0x) and at most 250 data bytes as pairs of
// hex digits; anything else is refused with the option's form, and the double does not start.
TEST(DoubleProgramOptions, RepliesAFrameCannotCarryAreRefused)
{
    const QString tooLong = QStringLiteral("130=0:") + QString(502, QLatin1Char('a')); // 251 bytes
    const QStringList refused = {tooLong,   QStringLiteral("130=300"),  QStringLiteral("130=-1"),
                                 QStringLiteral("abc=1"), QStringLiteral("130=0:zz"), QStringLiteral("130=0:abc"),
                                 QStringLiteral("256=0"), QStringLiteral("162=0"),    QStringLiteral("=0"),
                                 QStringLiteral("130"),   QStringLiteral("130=0:12:34"), QStringLiteral("130= 1"),
                                 QStringLiteral("0x1FF=0"), QStringLiteral("0xA2=0"), QStringLiteral("0x=0")};
    for (const QString &spec : refused) {
        SCOPED_TRACE(spec.left(40).toStdString());
        StartedProgram program;
        ASSERT_TRUE(program.start(QStringLiteral(KORVEL_SCP_DOUBLE), {QStringLiteral("--reply"), spec}));
        ASSERT_TRUE(program.process().waitForFinished(20000));
        EXPECT_EQ(program.process().exitCode(), 2);
        const QString error = program.errorOutput();
        EXPECT_TRUE(error.startsWith(QStringLiteral("bad --reply %1 (CMD=STATUS[:HEXDATA]").arg(spec)))
            << error.left(200).toStdString();
    }
    // The largest reply a frame carries is taken, and bytes may be given in hexadecimal.
    StartedProgram program;
    ASSERT_TRUE(program.start(QStringLiteral(KORVEL_SCP_DOUBLE),
                              {QStringLiteral("--reply"), QStringLiteral("0x82=255:") + QString(500, QLatin1Char('f')),
                               QStringLiteral("--reply"), QStringLiteral("131=0x0A"), QStringLiteral("--reply"),
                               QStringLiteral("0x01=0:AB")}));
    EXPECT_FALSE(program.nextLine(QStringLiteral("serving ")).isEmpty()) << program.errorOutput().toStdString();
}

// A port the double cannot serve is named with the system's reason.
TEST(DoubleProgramOptions, ABusyTcpPortIsNamedWithItsReason)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    StartedProgram program;
    ASSERT_TRUE(program.start(QStringLiteral(KORVEL_SCP_DOUBLE),
                              {QStringLiteral("--tcp"), QString::number(taken.serverPort())}));
    ASSERT_TRUE(program.process().waitForFinished(20000));
    EXPECT_EQ(program.process().exitCode(), 1);
    EXPECT_EQ(program.errorOutput().trimmed(), QStringLiteral("cannot serve tcp and udp 127.0.0.1:%1: %2")
                                                   .arg(taken.serverPort())
                                                   .arg(QString::fromLocal8Bit(std::strerror(EADDRINUSE))));
}

#include "platform/Cp1252.h"
#include "support/PasswordHash.h"
#include "tests/double/DeviceStack.h"

// --password is the password as a user types it in Korvel, whose fields turn letters to
// upper case: "segredo" guards the controller with the hash of "SEGREDO", which the
// password typed in Korvel unlocks.
TEST(DoubleProgramOptions, APasswordIsHeldAsKorvelTypesIt)
{
    testdouble::DeviceStack::Options options;
    options.generation = 4;
    options.password = QStringLiteral("segredo");
    testdouble::DeviceStack stack(options);
    ASSERT_TRUE(stack.error().isEmpty()) << stack.error().toStdString();
    testdouble::ScpDoubleEngine engine;
    stack.attach(engine);
    const auto ask = [&engine](const QByteArray &data) {
        return testdouble::replyOf(engine.answer(testdouble::buildRequestFrame(1, 153, data)));
    };
    const uint16_t typed = PasswordHashBytes(platform::Cp1252::encode(QStringLiteral("SEGREDO")));
    ASSERT_NE(typed, PasswordHashBytes(platform::Cp1252::encode(QStringLiteral("segredo"))));
    const auto block = ask(QByteArray(1, char(96)));
    ASSERT_TRUE(block && block->status == 0 && block->data.size() >= 11);
    EXPECT_EQ(uint16_t(uint8_t(block->data.at(9)) | (uint8_t(block->data.at(10)) << 8)), typed);
    QByteArray unlock(1, char(0x55));
    unlock += char(typed & 0xFF);
    unlock += char(typed >> 8);
    unlock += QByteArray(2, '\0');
    const auto unlocked = ask(unlock);
    ASSERT_TRUE(unlocked.has_value());
    EXPECT_EQ(unlocked->status, 0);
}
