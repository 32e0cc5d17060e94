/*
 * Pins down the Vq642 wire format by comparing built frames and blocks with literal bytes and by
 * feeding hand-made replies to the parsers. The frame tests fix the order of header, payload, MAC
 * and checksum, and the reply tests judge an answer against the request it belongs to. The block
 * tests compare the encoded bytes before decoding them again, so two errors that cancel each other
 * in a round trip still show. The tests share constants and helpers but no changing state, so they
 * can run in any order.
 */
#include "devsetup/Vq642Base.h"

#include <gtest/gtest.h>

namespace {

const QString kMac = QStringLiteral("00:1A:2B:3C:4D:5E");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Where the expected checksum comes from here, a test proves only its place and byte order; the
// arithmetic is proved by the literal frames.
uint16_t sumOf(const QByteArray &b)
{
    return Vq642Checksum(reinterpret_cast<const uint8_t *>(b.constData()), b.size());
}

} // namespace

TEST(Vq642Frames, MessagesAreByteExact)
{
    const QByteArray search = Vq642SearchFrame();
    ASSERT_EQ(search.size(), 8);
    EXPECT_EQ(search.left(6), QByteArray("OVQ642"));
    EXPECT_EQ(uint8_t(search[6]) | (uint8_t(search[7]) << 8), sumOf("OVQ642"));

    QByteArray frame;
    // The checksum is the complement of the byte sum, low byte first: 0x55 and the six MAC bytes
    // add up to 0x0181, whose complement 0xFE7E is sent as 7e fe.
    ASSERT_EQ(Vq642CommandFrame(kMac, 'U', frame), 0);
    EXPECT_EQ(frame, hex("55001a2b3c4d5e7efe"));

    // Address 33 becomes four decimal digits and count 32 three. The sum is 800 (0x0320), so the
    // complement 0xFCDF ends the frame as df fc.
    ASSERT_EQ(Vq642ReadFrame(kMac, 'G', 33, 32, frame), 0);
    EXPECT_EQ(frame, QByteArray("RG0033032") + hex("001a2b3c4d5e") + hex("dffc"));

    // Replacing three bytes by three keeps the owner at 32 bytes, zeros included. The frame is
    // then 9 + 32 + 6 + 2 = 49 bytes, with the checksum taken over the first 47.
    QByteArray owner(32, '\0');
    owner.replace(0, 3, "ABC");
    ASSERT_EQ(Vq642WriteFrame(kMac, 'G', 1, owner, frame), 0);
    ASSERT_EQ(frame.size(), 49);
    EXPECT_EQ(frame.left(9), QByteArray("WG0001032"));
    EXPECT_EQ(frame.mid(9, 32), owner);
    EXPECT_EQ(frame.mid(41, 6), hex("001a2b3c4d5e"));
    EXPECT_EQ(uint8_t(frame[47]) | (uint8_t(frame[48]) << 8), sumOf(frame.left(47)));
}

TEST(Vq642Frames, BufferLimitsAndBadMac)
{
    QByteArray frame;
    // 9 + 243 + 6 + 2 = 260 is the largest frame accepted here. One more byte is refused and must
    // empty the output, so that the previous frame does not linger in it.
    EXPECT_EQ(Vq642WriteFrame(kMac, '1', 1, QByteArray(243, 'x'), frame), 0);
    EXPECT_EQ(frame.size(), 260);
    EXPECT_EQ(Vq642WriteFrame(kMac, '1', 1, QByteArray(244, 'x'), frame), Vq642StatusBadBuffer);
    EXPECT_TRUE(frame.isEmpty());
    EXPECT_EQ(Vq642BuildFrame(QByteArray(17, 'R'), kMac, Vq642ShortBuffer, frame), Vq642StatusBadBuffer);
    EXPECT_EQ(Vq642CommandFrame(QStringLiteral("zz:1A"), 'X', frame), -1);
}

TEST(Vq642Reply, ChecksAgainstTheRequest)
{
    const Vq642Expect readG{'R', 'G', 33, 4};
    const Vq642Expect writeG{'W', 'G', 1, 32};
    const Vq642Expect store{'X'};
    // A good reply is status digit 0 followed by an echo of kind, block, address and count, with
    // data after it only for a read. A lone nonzero digit is handed back as the status, so "3"
    // gives 3, while a lone "0" lacks its kind and is refused. A store sent as 'X' may be answered
    // with 'U' or 'X'.
    struct Case
    {
        const char *name;
        QByteArray reply;
        Vq642Expect expect;
        int status;
    } cases[] = {
        {"read ok", QByteArray("0RG0033004") + "abcd", readG, 0},
        {"read cut", QByteArray("0RG0033004") + "abc", readG, Vq642StatusBadReply},
        {"read long", QByteArray("0RG0033004") + "abcde", readG, Vq642StatusBadReply},
        {"read wrong block", QByteArray("0R10033004") + "abcd", readG, Vq642StatusBadReply},
        {"read wrong address", QByteArray("0RG0034004") + "abcd", readG, Vq642StatusBadReply},
        {"read non-decimal count", QByteArray("0RG003300x") + "abcd", readG, Vq642StatusBadReply},
        {"write ok", "0WG0001032", writeG, 0},
        {"write wrong count", "0WG0001031", writeG, Vq642StatusBadReply},
        {"write with trailer", "0WG0001032?", writeG, Vq642StatusBadReply},
        {"write answered as read", "0WG0001032", readG, Vq642StatusBadReply},
        {"store as U", "0U", store, 0},
        {"store as X", "0X", store, 0},
        {"store long", "0X ", store, Vq642StatusBadReply},
        {"store to a read", "0X", readG, Vq642StatusBadReply},
        {"module status 3", "3", store, 3},
        {"non-digit head", "AWG0001032", writeG, Vq642StatusBadReply},
        {"empty", "", store, Vq642StatusBadReply},
        {"lone zero", "0", store, Vq642StatusBadReply},
        {"unknown kind", "0Q", store, Vq642StatusBadReply},
    };
    for (const Case &c : cases) {
        uint8_t data[8] = {};
        EXPECT_EQ(Vq642ParseReply(c.reply, c.expect, data, 8), c.status) << c.name;
    }
}

TEST(Vq642Reply, ReadCopiesWithinCapacity)
{
    // The sixth byte is a guard: it must still be 0x77 after five bytes are copied.
    uint8_t data[6] = {0, 0, 0, 0, 0, 0x77};
    EXPECT_EQ(Vq642ParseReply(QByteArray("0RG0001005") + "hello", {'R', 'G', 1, 5}, data, 5), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(data), 6), QByteArray("hello\x77"));
    // The count matches the request but exceeds the capacity of 4. The lowercase 'h' left in place
    // shows that the refusal comes before the copy.
    EXPECT_EQ(Vq642ParseReply(QByteArray("0RG0001005") + "HELLO", {'R', 'G', 1, 5}, data, 4),
              Vq642StatusBadReply);
    EXPECT_EQ(data[0], 'h');
}

TEST(Vq642SearchReply, DecodesOnlyExactSize)
{
    // Firmware and port are stored low byte first (0B 04 is 0x040B, or 1035), but the IP address
    // is high byte first, unlike in block G.
    QByteArray reply(56, '\0');
    reply[2] = char(0x0B);
    reply[3] = char(0x04);  // 1035
    reply.replace(4, 6, hex("001a2b3c4d5e"));
    reply.replace(10, 4, hex("c0a8010a"));
    reply[14] = char(0xFA);
    reply[15] = char(0xFF);
    reply.replace(24, 32, QByteArray(32, 'M'));  // a model name without terminator
    Vq642Found found;
    ASSERT_TRUE(Vq642DecodeSearchReply(reply, found));
    EXPECT_EQ(found.firmware, 1035);
    EXPECT_EQ(Vq642MacText(found.mac), kMac);
    EXPECT_EQ(found.ip, 0xC0A8010Au);
    EXPECT_EQ(found.port, 65530);
    EXPECT_EQ(found.model, QString(32, 'M'));
    EXPECT_FALSE(Vq642DecodeSearchReply(reply.left(55), found));
    EXPECT_FALSE(Vq642DecodeSearchReply(reply + 'x', found));
}

TEST(Vq642Blocks, BlockGLayoutAndRoundTrip)
{
    Vq642Setup s;
    s.owner = QStringLiteral("  Dono  ");
    s.device = QString(40, 'D');  // longer than its field
    s.ip = 0xC0A8010A;            // 192.168.1.10
    s.gateway = 0xC0A80101;
    s.mask = 0xFFFFFF00;
    s.protocol = 9;
    s.commId = 7;
    s.reserved = 0xBEEF;
    const QByteArray g = Vq642EncodeBlockG(s);
    ASSERT_EQ(g.size(), 80);
    // The 40 characters are cut to 32 and fill the field, leaving no terminator; decoding must
    // stop at the field's end.
    EXPECT_EQ(g.mid(32, 32), QByteArray(32, 'D'));
    EXPECT_EQ(g.mid(64, 4), hex("0a01a8c0"));
    EXPECT_EQ(g.mid(76, 4), hex("0907efbe"));

    Vq642Setup back;
    ASSERT_TRUE(Vq642DecodeBlockG(g, back));
    EXPECT_EQ(back.owner, QStringLiteral("Dono"));
    EXPECT_EQ(back.device, QString(32, 'D'));
    EXPECT_EQ(back.ip, s.ip);
    EXPECT_EQ(back.protocol, 9u);
    EXPECT_EQ(back.commId, 7);
    EXPECT_EQ(back.reserved, 0xBEEF);
    EXPECT_FALSE(back.defaulted);

    QByteArray odd = g;
    // An unsupported protocol does not fail the decode: 7 is read as 4, and `defaulted` tells the
    // caller about the substitution.
    odd[76] = 7;
    ASSERT_TRUE(Vq642DecodeBlockG(odd, back));
    EXPECT_EQ(back.protocol, 4u);
    EXPECT_TRUE(back.defaulted);
    EXPECT_FALSE(Vq642DecodeBlockG(g.left(79), back));
}

TEST(Vq642Blocks, ChannelLayoutAndTimeout)
{
    Vq642Channel c;
    c.transport = 0x11;
    c.localPort = 502;
    c.timeout = 30;
    c.operationMode = 1;
    c.connectionMode = 2;
    c.option = 0;
    c.targetIp = 0x0A000001;
    c.targetPort = 9600;
    const QByteArray b = Vq642EncodeChannel(c);
    // The timeout is stored doubled, 30 as 60 (3c 00), and option 0 is written as 3. That is why
    // c.option is changed before the round trip is compared.
    EXPECT_EQ(b, hex("11f6013c00010203" "0100000a" "00000000" "00000000" "8025"));

    Vq642Channel back;
    ASSERT_TRUE(Vq642DecodeChannel(b, back));
    c.option = 3;
    EXPECT_EQ(back, c);

    // The stored timeout is signed and halved towards zero: -1 gives 0 and -7 gives -3, where an
    // arithmetic shift would give -1 and -4.
    QByteArray minusOne = b;
    minusOne[3] = char(0xFF);
    minusOne[4] = char(0xFF);
    ASSERT_TRUE(Vq642DecodeChannel(minusOne, back));
    EXPECT_EQ(back.timeout, 0);
    minusOne[3] = char(0xF9);  // -7 halves to -3
    ASSERT_TRUE(Vq642DecodeChannel(minusOne, back));
    EXPECT_EQ(back.timeout, -3);
    EXPECT_FALSE(Vq642DecodeChannel(b.left(21), back));
}
