// The network device search's frames and reply checks, and its client against
// controllers of the device network double on loopback UDP.

#include "devsetup/DeviceNetSearch.h"
#include "devsetup/ui/EventLoopWaiter.h"

#include "support/AddressText.h"
#include "tests/GuiTestApp.h"
#include "tests/double/DeviceNetworkDouble.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUdpSocket>

using namespace DeviceNetSearch;
using testdouble::DeviceSearchReply;

namespace {

const std::array<uint8_t, 6> kMacA{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
// The address differs from kMacA in its last byte only, so two controllers told apart below stand
// for a match on all six bytes.
const std::array<uint8_t, 6> kMacB{0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

// Builds 5A 00 LEN STATUS, the data and a two-byte checksum, six bytes around the data; a negative
// len takes LEN from the data size. For status 0 and "abcd" the sum is 00+04+00+61+62+63+64 =
// 018Eh, complemented FE71h, sent as 71 FE.
QByteArray replyFrame(int status, const QByteArray &data, int len = -1)
{
    QByteArray f;
    f.append(char(0x5A)).append(char(0)).append(char(len < 0 ? data.size() : len)).append(char(status)).append(data);
    uint16_t sum = 0;
    // The sum starts after the 5A start byte. The cast to uint8_t matters where char is signed: a
    // byte above 7Fh would otherwise be subtracted.
    for (qsizetype i = 1; i < f.size(); ++i)
        sum = uint16_t(sum + uint8_t(f[i]));
    sum = uint16_t(~sum);
    return f.append(char(sum & 0xFF)).append(char(sum >> 8));
}

} // namespace

TEST(DeviceNetSearchFrames, SearchAndSignalFramesAreByteExact)
{
    // 00+07+99+70 and six times FF make 070Ah, complemented F8F5h, low byte first.
    EXPECT_EQ(SearchFrame().toHex(' '), QByteArray("5a 00 07 99 70 ff ff ff ff ff ff f5 f8"));
    // Starts at -1 so that the 0 checked below can only have been written by CommandFrame.
    int status = -1;
    const QByteArray signal = CommandFrame(152, QByteArray(1, 'B'), kMacA, status);
    EXPECT_EQ(status, 0);
    // 00+07+98+42+00+11+22+33+44+55 = 01E0h, complemented FE1Fh, low byte first.
    EXPECT_EQ(signal.toHex(' '), QByteArray("5a 00 07 98 42 00 11 22 33 44 55 1f fe"));
}

TEST(DeviceNetSearchFrames, CommandReplyChecks)
{
    QByteArray data;
    const QByteArray good = replyFrame(0, QByteArray("abcd"));
    EXPECT_EQ(CheckCommandReply(good, 4, data), 0);
    EXPECT_EQ(data, QByteArray("abcd"));
    // Flipping one bit of the last byte leaves the length right, so only the checksum can fail.
    QByteArray badSum = good;
    badSum[badSum.size() - 1] = char(badSum.back() ^ 1);
    QByteArray longer = good;
    longer.append('x');
    struct Case {
        const char *what;
        QByteArray reply;
        int expected;
        int status;
    } cases[] = {
        {"short arrival", good.left(8), 4, StatusTimeout},
        {"LEN below the expected length", replyFrame(0, QByteArray("abc")).append("xy"), 4, StatusBadLength},
        {"bytes past LEN", longer, 4, StatusBadLength},
        {"checksum", badSum, 4, StatusBadChecksum},
        {"device status", replyFrame(9, QByteArray("abcd")), 4, 9},
        {"no data expected, none sent", replyFrame(0, {}), 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckCommandReply(c.reply, c.expected, data), c.status) << c.what;
}

TEST(DeviceNetSearchReader, RepliesAreListedSkippedAndBounded)
{
    // DeviceSearchReply is given no kind: the reader must report 3 for this 34-byte reply and 4
    // for the 47-byte one.
    const QByteArray shortReply = DeviceSearchReply(0, 11, 1500, 20, kMacA, QStringLiteral("Duo"), 0);
    const QByteArray longReply = DeviceSearchReply(0, 12, 1503, 22, kMacB, QStringLiteral("Linha 3"), 0xC0A80014);
    ASSERT_EQ(shortReply.size(), 34);
    ASSERT_EQ(longReply.size(), 47);

    SearchReplyReader reader;
    std::vector<FoundDevice> found;
    reader.Append(shortReply);
    reader.Append(longReply);
    EXPECT_EQ(reader.Take(found), 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].kind, 3);
    EXPECT_EQ(found[0].firmwareKind, 11);
    EXPECT_EQ(found[0].firmwareVersion, 1500);
    EXPECT_EQ(found[0].modelCode, 20);
    EXPECT_EQ(found[0].mac, kMacA);
    EXPECT_EQ(found[0].name, QStringLiteral("Duo"));
    EXPECT_EQ(found[1].kind, 4);
    // C0 A8 00 14 read from the high byte down is 192.168.0.20.
    EXPECT_EQ(IpToText(found[1].ip), QStringLiteral("192.168.0.20"));

    // A LEN of 30 fails its pass and is skipped; a reply with a status other than 0 is
    // skipped by its length too, so the replies after it are still listed.
    found.clear();
    reader.Clear();
    reader.Append(replyFrame(0, QByteArray(30, 'x')));
    EXPECT_EQ(reader.Take(found), StatusBadLength);
    reader.Append(DeviceSearchReply(5, 11, 1500, 20, kMacA, QStringLiteral("x"), 0));
    EXPECT_EQ(reader.Take(found), 5);
    // A reply cut after 20 of its 34 bytes is no error: Take returns 0, lists nothing and keeps
    // the bytes until the other 14 arrive.
    reader.Append(shortReply.left(20));
    EXPECT_EQ(reader.Take(found), 0);
    EXPECT_TRUE(found.empty());
    reader.Append(shortReply.mid(20));
    EXPECT_EQ(reader.Take(found), 0);
    EXPECT_EQ(found.size(), 1u);

    // Nothing is kept beyond the 12,032-byte area: 257 long replies list 256.
    found.clear();
    reader.Clear();
    for (int i = 0; i < 257; ++i)
        reader.Append(longReply);
    // 256 replies of 47 bytes are exactly 12,032, so the area ends on a reply boundary and the
    // 257th leaves no fragment behind.
    EXPECT_EQ(reader.Stored(), ReceiveArea);
    reader.Take(found);
    EXPECT_EQ(found.size(), 256u);
}

TEST(DeviceNetSearchAccess, FindsDevicesSkipsNoiseAndTalksToTheOneThatAnswered)
{
    EnsureTestApplication("devsetup_tests");
    testdouble::DeviceNetworkDouble net;
    ASSERT_TRUE(net.start());
    const int duo = net.addDevice(3, MacToText(kMacA.data()), QStringLiteral("Duo"));
    const int g3 = net.addDevice(4, MacToText(kMacB.data()), QStringLiteral("Linha 3"), QStringLiteral("192.168.0.20"));
    // The noise is the LEN 30 frame that fails a pass in the reader test; the search has to carry
    // on past it and still list both controllers.
    net.addSearchNoise(replyFrame(0, QByteArray(30, 'x')));

    TDeviceNetAccess access;
    access.SetWaiter(EventLoopWaiter(&access, &TDeviceNetAccess::datagramArrived));
    // Directs the search and the commands to the double's port on loopback; set before Open and
    // Search.
    access.SetTarget(QHostAddress::LocalHost, net.port());
    ASSERT_TRUE(access.Open());
    int steps = 0;
    const std::vector<FoundDevice> found = access.Search([&] { ++steps; });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].mac, kMacA);
    EXPECT_EQ(found[1].kind, 4);
    // A lower bound only, so further passes of the search do not fail the test.
    EXPECT_GE(steps, TDeviceNetAccess::SearchAllowedFailures);

    QByteArray reply;
    EXPECT_EQ(access.DeviceCommand(152, QByteArray(1, 'B'), kMacA, 0, reply, 500), 0);
    EXPECT_EQ(net.device(duo).signalCount, 1);
    // The signal is addressed to kMacA, so the other controller must not count it.
    EXPECT_EQ(net.device(g3).signalCount, 0);

    // A stray host's well-formed reply ahead of the device's is not taken.
    net.sendStray(replyFrame(0, QByteArray(64, 'S')));
    ASSERT_EQ(access.DeviceCommand(142, {}, kMacB, 64, reply, 500), 0);
    EXPECT_EQ(reply.size(), 64);
    EXPECT_NE(reply, QByteArray(64, 'S'));
    // The first two bytes are a number, low byte first: D0 07 is 2000. The two controllers answer
    // with different numbers, 2000 here and 1999 below, which shows that each reply came from the
    // addressed one.
    EXPECT_EQ(uint8_t(reply[0]) | uint8_t(reply[1]) << 8, 2000);
    ASSERT_EQ(access.DeviceCommand(142, {}, kMacA, 64, reply, 500), 0);
    EXPECT_EQ(uint8_t(reply[0]) | uint8_t(reply[1]) << 8, 1999);

    // A device that is not there: three attempts, then the time-out.
    const std::array<uint8_t, 6> absent{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(access.DeviceCommand(152, QByteArray(1, 'B'), absent, 0, reply, 50), StatusTimeout);
}
