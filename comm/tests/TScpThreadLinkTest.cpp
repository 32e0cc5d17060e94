// The worker on the real frame layer: requests over loopback TCP and UDP to the
// controller double, and over a pseudo-terminal to the serial double.

#include "comm/SerialDeviceMap.h"
#include "comm/TScpDataPack.h"
#include "comm/TScpThread.h"
#include "comm/TScpThreadLayer.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "comm/tests/TScpThreadTestSupport.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/NetControllerDouble.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace socktest;
using testdouble::Fault;
using testdouble::NetControllerDouble;

namespace {

QString writeSettings(const QTemporaryDir &dir, const QString &body)
{
    const QString path = dir.filePath(QStringLiteral("LINK.PSF"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(body.toUtf8());
    return path;
}

QString ethernetSettings(uint16_t port, bool udp, int respTmo)
{
    return QStringLiteral("[PC_PORT_SESSION]\r\npcpsTCP=1\r\npcpsDlyStartTransmition=0\r\npcpsScpRespTmo=%3\r\npcpsScpConexTmo=%3\r\n"
                          "[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=%1\r\nUDP=%2\r\npcpsScpRespTmo=%3\r\n"
                          "pcpsScpConexTmo=%3\r\npcpsScpTransmitTimeout=300\r\n"
                          "[PLC_ID]\r\n001=0\r\n")
        .arg(port)
        .arg(udp ? 1 : 0)
        .arg(respTmo);
}

struct RealWorker
{
    MainWindowStub window;
    TScpThreadLayer layer{&window};
    TScpThread worker{nullptr, &window};

    RealWorker()
    {
        app();
        window.layer = &layer;
        layer.SetWorker(&worker);
        layer.SetStartError(worker.StartError());
    }

    int command(int station, int cmd, const QByteArray &req, QByteArray *reply = nullptr)
    {
        uint8_t buf[249];
        int n = int(req.size());
        const int r = layer.PostCommand(station, cmd, false, 249, buf, n,
                                        reinterpret_cast<const uint8_t *>(req.constData()));
        if (reply)
            *reply = r == 0 ? QByteArray(reinterpret_cast<char *>(buf), n) : QByteArray();
        return r;
    }
};

} // namespace

TEST(TScpThreadLink, TransactionsOverTcpAndUdp)
{
    for (const bool udp : {false, true}) {
        NetControllerDouble dbl;
        ASSERT_TRUE(dbl.start());
        QTemporaryDir dir;
        const QString file = writeSettings(dir, ethernetSettings(udp ? dbl.udpPort() : dbl.tcpPort(), udp, 150));
        RealWorker w;
        ASSERT_EQ(w.layer.OpenPort(file), 0) << udp;
        dbl.setReply(130, {0, QByteArray("\x0A\x0B\x0C", 3)});
        QByteArray reply;
        EXPECT_EQ(w.command(1, 130, QByteArray("\x00\x10\x03", 3), &reply), 0) << udp;
        EXPECT_EQ(reply, QByteArray("\x0A\x0B\x0C", 3));
        ASSERT_EQ(dbl.requests().size(), 1);
        EXPECT_EQ(dbl.requests()[0].command, 130);
        EXPECT_EQ(dbl.requests()[0].data, QByteArray("\x00\x10\x03", 3));
        // A station without a channel, and a controller status.
        EXPECT_EQ(w.command(2, 130, QByteArray("\x00", 1)), 19029) << udp;
        dbl.queueFault(Fault::status(6));
        EXPECT_EQ(w.command(1, 140, QByteArray("\x01", 1)), 6) << udp;
        // Asynchronously.
        int replies = 0;
        w.layer.OnReply = [&](const ScpRequestBlock &b) {
            ++replies;
            EXPECT_EQ(b.result, 0);
            return b.result;
        };
        int n = 1;
        const uint8_t one = 1;
        ASSERT_EQ(w.layer.PostCommand(1, 140, true, 249, nullptr, n, &one), 0);
        EXPECT_TRUE(waitUntil([&] { return replies == 1; }));
        EXPECT_EQ(w.layer.ClosePort(), 0);
        EXPECT_EQ(w.layer.FreeCount(), 30);
    }
}

TEST(TScpThreadLink, TransactionOverTheSerialLine)
{
    testdouble::ControllerDouble dbl;
    ASSERT_TRUE(dbl.start());
    SerialDeviceMap::setDevicePath(1, dbl.devicePath());
    QTemporaryDir dir;
    const QString file = writeSettings(dir, QStringLiteral("[PC_PORT_SESSION]\r\npcpsTCP=0\r\npcpsPort=1\r\n"
                                                           "pcpsBaud=115200\r\npcpsDlyStartTransmition=0\r\n"
                                                           "pcpsScpRespTmo=150\r\npcpsScpConexTmo=100\r\n"));
    {
        RealWorker w;
        ASSERT_EQ(w.layer.OpenPort(file), 0);
        dbl.setReply(130, {0, QByteArray("\x05\x06", 2)});
        QByteArray reply;
        EXPECT_EQ(w.command(1, 130, QByteArray("\x00\x10\x02", 3), &reply), 0);
        EXPECT_EQ(reply, QByteArray("\x05\x06", 2));
        EXPECT_EQ(w.layer.ClosePort(), 0);
    }
    dbl.stop();
    SerialDeviceMap::clear();
}

// 1,000 requests over TCP through the frame layer while the double injects faults.
TEST(TScpThreadLink, ThousandTcpRequestsUnderFaultInjection)
{
    NetControllerDouble dbl;
    ASSERT_TRUE(dbl.start());
    QTemporaryDir dir;
    // A response time-out that a loaded machine keeps: a late reply taken for the next
    // request would shift every later result.
    const QString file = writeSettings(dir, ethernetSettings(dbl.tcpPort(), false, 400));
    RealWorker w;
    ASSERT_EQ(w.layer.OpenPort(file), 0);
    w.layer.SetBaseWait(1000);

    std::map<int, int> expected, completed, results;
    w.layer.OnReply = [&](const ScpRequestBlock &b) {
        const int id = b.data[0] | (b.data[1] << 8);
        ++completed[id];
        results[id] = b.result;
        return b.result;
    };
    QRandomGenerator rng(99);
    int asyncPosted = 0;
    for (int i = 0; i < 1000; ++i) {
        // Each fault hits its own request's reply, whatever the frame layer sends
        // before it (a probe that brings the line in step after a lost reply).
        const auto fault = [&dbl, i](const Fault &f) {
            dbl.queueFaultOn([i](const testdouble::ScpRequest &r) {
                return r.command == 131 && r.data.size() == 3 && (uint8_t(r.data[0]) | (uint8_t(r.data[1]) << 8)) == i;
            }, f);
        };
        int want = 0;
        const int roll = int(rng.bounded(200));
        if (roll < 4) {
            fault(Fault::drop());
            want = 19105;
        } else if (roll < 8) {
            fault(Fault::shortReply(3));
            want = 19105;
        } else if (roll < 18) {
            fault(Fault::badChecksum());
            want = 19107;
        } else if (roll < 28) {
            fault(Fault::status(6));
            want = 6;
        } else if (roll < 30) {
            fault(Fault::junk(1));
            want = 19108;
        } else if (roll < 40) {
            fault(Fault::late(10));
        } else {
            fault(Fault::late(0));
        }
        expected[i] = want;
        const uint8_t req[] = {uint8_t(i & 0xFF), uint8_t(i >> 8), 0x5A};
        int n = 3;
        if (i % 4 == 0) {
            ASSERT_EQ(w.layer.PostCommand(1, 131, true, 249, nullptr, n, req), 0);
            ++asyncPosted;
            if (w.layer.BusyCount() > 20)
                waitUntil([&] { return w.layer.BusyCount() < 10; }, 10000);
        } else {
            uint8_t reply[249];
            const int r = w.layer.PostCommand(1, 131, false, 249, reply, n, req);
            ++completed[i];
            results[i] = r;
            if (r == 0) {
                EXPECT_EQ(QByteArray(reinterpret_cast<char *>(reply), n), QByteArray(reinterpret_cast<const char *>(req), 3))
                    << i;
            }
        }
    }
    ASSERT_TRUE(waitUntil([&] { return w.window.completions == asyncPosted; }, 20000));
    // A loaded machine may keep the double or the socket thread from running for longer
    // than the time-outs: a reply that came too late (19105), a frame the socket thread
    // had not sent in time (19404, it may still go out) or a request held back because
    // no probe was answered in time (61450, never sent). Any request may meet one of
    // these instead of its own outcome; what never happens is a success, or another
    // fault, that is not the request's own. A success carries its own request's bytes
    // (checked above for the synchronous ones; an asynchronous one is counted under
    // the id its reply carries, so a reply taken for another request counts twice).
    const auto loaded = [](int r) { return r == 19105 || r == 19404 || r == 61450; };
    int own = 0, notSent = 0;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(completed[i], 1) << i;
        EXPECT_TRUE(results[i] == expected[i] || loaded(results[i])) << i << ": " << results[i];
        own += results[i] == expected[i] ? 1 : 0;
        notSent += results[i] == 61450 ? 1 : 0;
    }
    EXPECT_GT(own, 500);
    EXPECT_EQ(w.layer.FreeCount(), 30);
    // Every request went out once, but those held back unsent; besides them only the
    // probes that brought the line in step after a reply that did not come whole or in
    // time: two each at most (a reply to 131 may have any length, so a probe's match is
    // confirmed by a second one).
    const int lost = int(std::count_if(results.begin(), results.end(), [&](const auto &e) {
        return e.second == 19108 || loaded(e.second);
    }));
    const auto requestsSent = [&dbl] {
        int n = 0;
        for (const auto &r : dbl.requests())
            n += r.command == 131 ? 1 : 0;
        return n;
    };
    // A frame the socket thread sent late reaches the double late.
    EXPECT_TRUE(waitUntil([&] { return requestsSent() == 1000 - notSent; }, 20000)) << requestsSent();
    std::map<int, int> received;
    int probes = 0;
    for (const auto &r : dbl.requests()) {
        probes += r.command == 130 ? 1 : 0;
        if (r.command == 131 && r.data.size() == 3)
            ++received[uint8_t(r.data[0]) | (uint8_t(r.data[1]) << 8)];
    }
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(received[i], results[i] == 61450 ? 0 : 1) << i;
    EXPECT_EQ(dbl.framesReceived() - probes, 1000 - notSent);
    EXPECT_GT(probes, 0);
    EXPECT_LE(probes, 2 * lost);
}
