// Whether the line is in step: a controller that pauses for longer than the reply
// time-out answers the requests that waited once it runs again, and none of those late
// replies may stand for a later request's; a reply naming another station is refused.

#include "comm/ScpChannel.h"
#include "comm/ScpLineStep.h"
#include "comm/ScpStatus.h"
#include "comm/TScpLinkLayer.h"
#include "comm/tests/ComPortTestSupport.h"
#include "tests/double/DeviceServerProxy.h"
#include "tests/double/NetControllerDouble.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

using namespace comptest;

namespace {

constexpr int kTmo = 200;
constexpr int kAreas = 8;
constexpr int kAreaSize = 16;

int areaAddress(int k)
{
    return 0x1000 + k * 0x40;
}

// Bytes no other area holds.
QByteArray areaBytes(int k)
{
    QByteArray b;
    for (int j = 0; j < kAreaSize; ++j)
        b.append(char(k * kAreaSize + j + 1));
    return b;
}

QString settings(bool tcp, uint16_t tcpPort, int tmo = kTmo)
{
    QString s = QStringLiteral("[PC_PORT_SESSION]\r\npcpsPort=%1\r\npcpsBaud=115200\r\npcpsDlyStartTransmition=0\r\n"
                               "pcpsScpRespTmo=%2\r\npcpsScpConexTmo=%2\r\npcpsScpInterCharTmo=100\r\n"
                               "pcpsRespThreadTmo=5000\r\npcpsScpComRetry=2\r\nMAX_DATA_FRAME_LEN=249\r\n")
                    .arg(kSerialPort)
                    .arg(tmo);
    if (tcp)
        s += QStringLiteral("pcpsTCP=1\r\n[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=%1\r\npcpsScpRespTmo=%2\r\n"
                            "pcpsScpConexTmo=%2\r\n[PLC_ID]\r\n001=0\r\n255=0\r\n")
                 .arg(tcpPort)
                 .arg(tmo);
    return s;
}

// A controller model behind a serial line (pseudo-terminal) or behind a device server
// that keeps one TCP connection to it; the port component reaches it as Korvel does.
struct PausedController
{
    QTemporaryDir dir;
    ControllerModel model {4};
    testdouble::ControllerDouble serial;
    testdouble::NetControllerDouble net;
    testdouble::DeviceServerProxy server;
    testdouble::ScpDoubleEngine *engine = nullptr;
    MainWindowStub window;
    std::unique_ptr<TMplComPort> port;
    QString file;

    explicit PausedController(bool tcp, int tmo = kTmo)
    {
        app();
        for (int k = 0; k < kAreas; ++k)
            model.setMemory(areaAddress(k), areaBytes(k));
        uint16_t tcpPort = 0;
        if (tcp) {
            model.attach(net);
            net.setStation(1);
            if (!net.start() || !server.start(net.tcpPort()))
                return;
            tcpPort = server.port();
            engine = &net;
        } else {
            model.attach(serial);
            serial.setStation(1);
            if (!serial.start())
                return;
            SerialDeviceMap::setDevicePath(kSerialPort, serial.devicePath());
            engine = &serial;
        }
        file = writeFile(dir, QStringLiteral("LINE.PSF"), settings(tcp, tcpPort, tmo));
        port = std::make_unique<TMplComPort>(&window, file);
        window.layer = port.get();
    }
    ~PausedController()
    {
        if (engine)
            engine->setPaused(false);
        port.reset();
        server.stop();
        net.stop();
        serial.stop();
        SerialDeviceMap::clear();
    }
    bool open() { return port && port->Open(file) == 0 && port->PortState() == TMplComPort::PortReady; }
};

struct Tally
{
    int reads = 0;
    int successes = 0;
    int wrong = 0;
    int failures = 0;
    int successesAfterLastPause = 0;
};

// Reads the areas in turn while another thread pauses the controller `pauses` times, a
// few reads apart, each until two reads have failed on the silent line (so that replies
// are owed when it resumes); counts the successes whose bytes are not their own area's.
Tally readThroughPauses(PausedController &c, bool async, int pauses)
{
    std::mutex lock;
    std::condition_variable moved;
    int reads = 0, failures = 0;
    std::atomic<int> pausesDone {0};
    std::thread pauser([&] {
        for (int p = 0; p < pauses; ++p) {
            std::unique_lock<std::mutex> l(lock);
            const int at = reads + 7;
            moved.wait_for(l, std::chrono::seconds(60), [&] { return reads >= at; });
            c.engine->setPaused(true);
            const int failed = failures + 2;
            moved.wait_for(l, std::chrono::seconds(60), [&] { return failures >= failed; });
            c.engine->setPaused(false);
            ++pausesDone;
        }
    });
    Tally t;
    int afterLast = 0;
    for (int i = 0; afterLast < 40 && i < 2000; ++i) {
        const int k = i % kAreas;
        QByteArray bytes;
        int r;
        if (async) {
            r = c.port->Await([&](TMplComPort::AsyncDone done) {
                return c.port->ReadMemoryAsync(1, uint16_t(areaAddress(k)), kAreaSize, std::move(done));
            }, &bytes);
        } else {
            std::vector<uint8_t> buf(kAreaSize);
            r = c.port->ReadMemory(1, uint16_t(areaAddress(k)), false, kAreaSize, buf.data());
            bytes = QByteArray(reinterpret_cast<const char *>(buf.data()), kAreaSize);
        }
        const bool last = pausesDone == pauses;
        ++t.reads;
        {
            std::lock_guard<std::mutex> l(lock);
            ++reads;
            failures += r != 0 ? 1 : 0;
        }
        moved.notify_all();
        if (r != 0) {
            ++t.failures;
        } else {
            ++t.successes;
            if (bytes != areaBytes(k))
                ++t.wrong;
            else if (last)
                ++t.successesAfterLastPause;
        }
        if (last)
            ++afterLast;
    }
    pauser.join();
    return t;
}

struct PauseCase
{
    const char *name;
    bool tcp;
    bool async;
};

void PrintTo(const PauseCase &c, std::ostream *os)
{
    *os << c.name;
}

class LineStepPauses : public ::testing::TestWithParam<PauseCase>
{
};

// Behind a device server a pause used to make almost every later read return another
// area's bytes; on a serial line the read asked as the controller resumed got the
// previous request's. Every success now carries its own area.
TEST_P(LineStepPauses, EverySuccessCarriesItsOwnArea)
{
    const PauseCase c = GetParam();
    PausedController controller(c.tcp);
    ASSERT_TRUE(controller.open());
    constexpr int pauses = 4;
    const Tally t = readThroughPauses(controller, c.async, pauses);
    std::printf("[ measure ] %s: %d reads, %d successes, %d wrong, %d failed\n", c.name, t.reads, t.successes,
                t.wrong, t.failures);
    EXPECT_EQ(t.wrong, 0);
    EXPECT_GE(t.failures, pauses) << "each pause outlasts the time-out";
    EXPECT_GT(t.successesAfterLastPause, 30) << "the line is in step again after the pauses";
}

INSTANTIATE_TEST_SUITE_P(Lines, LineStepPauses,
                         ::testing::Values(PauseCase {"device server, waiting", true, false},
                                           PauseCase {"device server, asynchronous", true, true},
                                           PauseCase {"serial line, waiting", false, false},
                                           PauseCase {"serial line, asynchronous", false, true}),
                         [](const auto &info) {
                             return std::string(info.param.tcp ? "DeviceServer" : "Serial") +
                                 (info.param.async ? "Async" : "Waiting");
                         });

// A reply that names another station (a late one of another controller on the same
// line or gateway) is refused; requests to station 0 (device id) and 255 (global) take
// any station's reply.
TEST(LineStep, AReplyNamingAnotherStationIsRefused)
{
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "device server" : "serial line");
        // Only the first read waits its time-out out: a time-out a loaded machine keeps
        // for the probe that brings the line in step after it.
        PausedController c(tcp, 1000);
        ASSERT_TRUE(c.open());
        const QByteArray foreign(kAreaSize, char(0xEE));
        std::vector<uint8_t> buf(kAreaSize);
        const auto read = [&](int station, int k) {
            std::fill(buf.begin(), buf.end(), 0);
            return c.port->ReadMemory(station, uint16_t(areaAddress(k)), false, kAreaSize, buf.data());
        };
        const auto bytes = [&] { return QByteArray(reinterpret_cast<const char *>(buf.data()), kAreaSize); };

        // Every try (two on the serial line, one over TCP) answered by station 2 only.
        c.engine->queueFault(testdouble::Fault::raw(testdouble::buildReplyFrame(2, 0, foreign)), tcp ? 1 : 2);
        EXPECT_EQ(read(1, 0), ScpStatus::OtherStationReply);
        EXPECT_NE(bytes(), foreign);
        EXPECT_EQ(c.port->GetStationState(1), TMplComPort::StationFailed);
        // The station's own reply is owed: the next read first brings the line in step.
        EXPECT_EQ(read(1, 3), 0);
        EXPECT_EQ(bytes(), areaBytes(3));

        // Station 2's reply comes first, then the station's own: the own one is taken.
        c.engine->queueFault(testdouble::Fault::raw(testdouble::buildReplyFrame(2, 0, foreign) +
                                                    testdouble::buildReplyFrame(1, 0, areaBytes(1))));
        EXPECT_EQ(read(1, 1), 0);
        EXPECT_EQ(bytes(), areaBytes(1));

        // The global address takes the reply of whichever station answers.
        c.engine->queueFault(testdouble::Fault::raw(testdouble::buildReplyFrame(1, 0, areaBytes(2))));
        EXPECT_EQ(read(255, 2), 0);
        EXPECT_EQ(bytes(), areaBytes(2));

        for (int k = 0; k < kAreas; ++k) {
            EXPECT_EQ(read(1, k), 0) << "area " << k;
            EXPECT_EQ(bytes(), areaBytes(k)) << "area " << k;
        }
    }
}

// A medium whose controller answers every frame with bytes of the address it asks. The
// replies are on their way and arrive one at a time, as a read needs them (a flush drops
// only what arrived); a send can be made to fail after its frame went out, as one the
// socket thread did not confirm in time: that frame's reply is then still on its way
// after the next flush.
class LateSendChannel : public ScpChannel
{
public:
    using ScpChannel::ScpChannel;

    static QByteArray bytesOf(uint8_t lo, uint8_t hi, int n)
    {
        QByteArray b;
        for (int j = 0; j < n; ++j)
            b.append(char(lo + 7 * hi + j));
        return b;
    }

    bool IsConnected() override { return true; }
    int Open() override { return 0; }
    int Close() override { return 0; }
    int Flush() override
    {
        m_arrived.clear();
        return 0;
    }
    int Read(uint8_t *buffer, int count, int) override
    {
        while (m_arrived.size() < count && !m_onTheWay.isEmpty())
            m_arrived += m_onTheWay.takeFirst();
        if (m_arrived.size() < count)
            return ScpStatus::FrameTimeout;
        std::memcpy(buffer, m_arrived.constData(), size_t(count));
        m_arrived.remove(0, count);
        return 0;
    }
    int Write(const uint8_t *bytes, int count) override
    {
        // A memory read: 5Ah, station, 3, 130, address (low, high), count, checksum.
        const QByteArray reply = count == 9 && bytes[3] == 130
            ? testdouble::buildReplyFrame(bytes[1], 0, bytesOf(bytes[4], bytes[5], bytes[6]))
            : QByteArray();
        m_onTheWay += std::exchange(m_late, {});
        m_mayGoOut = false;
        if (failNext > 0) {
            --failNext;
            m_mayGoOut = true;
            m_late.append(reply);
            return ScpStatus::SocketWriteFail;
        }
        if (loseNext > 0) {
            --loseNext;
            return 0;
        }
        m_onTheWay.append(reply);
        return 0;
    }
    bool FailedSendMayGoOut() const override { return m_mayGoOut; }

    int failNext = 0;
    int loseNext = 0;

private:
    QByteArray m_arrived;
    QList<QByteArray> m_onTheWay, m_late;
    bool m_mayGoOut = false;
};

// A frame whose send failed though it went out (the socket thread confirmed it late) has
// its reply owed: the reply, coming after the next flush, is not taken for a later
// request's, be that frame a request or the probe that brings the line in step again.
TEST(LineStep, AReplyToAFrameNotSeenSentIsOwed)
{
    app();
    struct Case
    {
        const char *name;
        int loseFirst; // requests whose reply never comes, before the failed send
    } cases[] = {{"a request's send fails", 0}, {"the probe's send fails", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        LateSendChannel *channel = nullptr;
        TScpLinkLayer layer;
        layer.SetChannelFactory([&](const ScpChannelSettings &s, int index, bool inUse) {
            auto made = std::make_unique<LateSendChannel>(s, index, inUse);
            if (inUse && index == 0)
                channel = made.get();
            return std::unique_ptr<ScpChannel>(std::move(made));
        });
        ASSERT_EQ(layer.OpenLink(writeFile(dir, QStringLiteral("LATE.PSF"), settings(true, 9))), 0);
        ASSERT_NE(channel, nullptr);
        int successes = 0;
        const auto read = [&](int k) {
            const uint8_t request[3] = {uint8_t(areaAddress(k)), uint8_t(areaAddress(k) >> 8), kAreaSize};
            uint8_t reply[64] = {};
            int count = 3;
            const int r = layer.ExecuteCommand(1, ScpLineStep::ReadMemory, request, count, reply, int(sizeof reply));
            if (r == 0) {
                ++successes;
                EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(reply), count),
                          LateSendChannel::bytesOf(request[0], request[1], kAreaSize))
                    << "area " << k << " read another area's bytes";
            }
            return r;
        };
        EXPECT_EQ(read(0), 0);
        channel->loseNext = c.loseFirst;
        for (int k = 1; k <= c.loseFirst; ++k)
            EXPECT_EQ(read(k), ScpStatus::FrameTimeout);
        channel->failNext = 1;
        EXPECT_EQ(read(c.loseFirst + 1), ScpStatus::SocketWriteFail);
        for (int k = c.loseFirst + 2; k < kAreas; ++k)
            read(k);
        EXPECT_GE(successes, kAreas - c.loseFirst - 3) << "the line comes in step again";
    }
}

// The bookkeeping of owed replies and the choice of the probe.
TEST(LineStep, ProbesTakeALengthNoOwedReplyHas)
{
    using R = ScpLineStep::Request;
    ScpLineStep step;
    EXPECT_TRUE(step.InStep(1));
    const uint8_t read3[] = {0x5A, 1, 3, 130, 0x00, 0x10, 1, 0, 0};
    const R owedRead = ScpLineStep::Describe(read3, sizeof read3, 249);
    EXPECT_EQ(owedRead.station, 1);
    EXPECT_EQ(owedRead.expected, 1);
    step.Owe(owedRead, 2);
    EXPECT_FALSE(step.InStep(1));
    EXPECT_TRUE(step.InStep(2)) << "another station's owed replies are told apart by their station";
    EXPECT_FALSE(step.InStep(255)) << "any station may answer the global address";

    ScpLineStep::Probe p = step.NextProbe(1, 249);
    EXPECT_EQ(p.request.expected, 2) << "length 1 is owed";
    EXPECT_TRUE(p.certain);
    step.Owe(p.request);
    // A reply of unknown length that may carry up to 5 bytes: the first length it
    // cannot have is 6; without room, a length it might have, to be confirmed.
    step.Owe(R {1, 140, -1, 5});
    p = step.NextProbe(1, 249);
    EXPECT_EQ(p.request.expected, 6);
    EXPECT_TRUE(p.certain);
    p = step.NextProbe(1, 5);
    EXPECT_EQ(p.request.expected, 3);
    EXPECT_FALSE(p.certain);

    step.Owe(R {2, 130, 4, 4});
    step.Resynced(1);
    EXPECT_TRUE(step.InStep(1));
    EXPECT_FALSE(step.InStep(2)) << "the probe answers for its own station only";
    EXPECT_EQ(step.Owed(), 1);

    // Replies checked against their request.
    using V = ScpLineStep::Verdict;
    EXPECT_EQ(ScpLineStep::Check(owedRead, 1, 0, 1), V::Accept);
    EXPECT_EQ(ScpLineStep::Check(owedRead, 2, 0, 1), V::OtherStation);
    EXPECT_EQ(ScpLineStep::Check(owedRead, 1, 0, 2), V::WrongLength);
    EXPECT_EQ(ScpLineStep::Check(owedRead, 1, 6, 0), V::Accept) << "a controller status carries no data";
    EXPECT_EQ(ScpLineStep::Check(R {255, 130, 1, 1}, 7, 0, 1), V::Accept);
    EXPECT_EQ(ScpLineStep::Check(R {256, 130, 1, 1}, 7, 0, 1), V::Accept);
}

} // namespace

// A serial line whose device went away is opened again by itself once the device is
// back at the port's path: the port is ready again without the user reconnecting.
TEST(LineStep, ASerialLineWhoseDeviceCameBackIsReopenedByItself)
{
    PausedController c(false);
    ASSERT_TRUE(c.open());
    std::vector<uint8_t> buf(kAreaSize);
    const auto read = [&](int k) {
        std::fill(buf.begin(), buf.end(), 0);
        return c.port->ReadMemory(1, uint16_t(areaAddress(k)), false, kAreaSize, buf.data());
    };
    ASSERT_EQ(read(0), 0);
    c.serial.stop();
    EXPECT_EQ(read(1), ScpStatus::ChannelNotOpen);
    EXPECT_EQ(c.port->PortState(), TMplComPort::PortError);
    ASSERT_TRUE(c.serial.start());
    SerialDeviceMap::setDevicePath(kSerialPort, c.serial.devicePath());
    EXPECT_TRUE(waitUntil([&] { return c.port->PortState() == TMplComPort::PortReady; }, 20000));
    EXPECT_EQ(read(2), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(buf.data()), kAreaSize), areaBytes(2));
}
