/*
 * Pins the byte layouts and codes that the comm layer must keep: command frames, marked line
 * errors, the settings and statistics records, and Windows version classes. Each test feeds fixed
 * input and compares exact bytes or numbers, so a moved field or a changed limit fails here. The
 * frame tests go through one helper that turns a refused frame into an empty array, except for the
 * limits, which call the builder directly. The tests share constants but no changing state, so
 * their order does not matter.
 */
#include "comm/LineErrorDecoder.h"
#include "comm/ScpCommSettings.h"
#include "comm/TScpLinkLayer.h"
#include "comm/WindowsVersion.h"
#include "comm/tests/CommTestSupport.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

namespace {

// The outcome goes to `result`, so a test can check a refusal code such as 19033 while the
// returned array is empty.
QByteArray build(int station, int command, const QByteArray &data, const uint8_t *id, int *result)
{
    // Larger than the longest frame accepted, 255 bytes.
    uint8_t frame[300];
    int length = -1;
    *result = BuildScpFrame(station, command, reinterpret_cast<const uint8_t *>(data.constData()), int(data.size()),
                            id, frame, &length);
    return *result == 0 ? QByteArray(reinterpret_cast<char *>(frame), length) : QByteArray();
}

const uint8_t kId[6] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};

} // namespace

TEST(BuildScpFrame, StationBitsTravelInTheCommandByte)
{
    int r;
    // Station 300 is 0x12C: 2C goes in the station byte, and the remaining 1, shifted left by 5,
    // turns command 0x82 into A2. The bytes from 2C to the last 03 add up to D7, whose 16-bit
    // complement FF28 is sent low byte first.
    EXPECT_EQ(build(300, 130, hexBytes("010203"), nullptr, &r), hexBytes("5A 2C 03 A2 01 02 03 28 FF"));
    EXPECT_EQ(r, 0);
    // Station 1023: bits 8-9 both set.
    const QByteArray f = build(1023, 152, {}, nullptr, &r);
    EXPECT_EQ(uint8_t(f[1]), 0xFF);
    EXPECT_EQ(uint8_t(f[3]), 152 | 0x60);
}

TEST(BuildScpFrame, DeviceIdFollowsTheDataAndIsSummed)
{
    int r;
    // Station 256 has a zero low byte, so the id is appended just as for station 0: 4 header
    // bytes, 6 of data, 6 of id and 2 of checksum make 18. Without an id such a station is
    // refused.
    const QByteArray f = build(256, 131, hexBytes("010203040506"), kId, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(f.size(), 18);
    EXPECT_EQ(uint8_t(f[1]), 0);
    EXPECT_EQ(uint8_t(f[2]), 12);
    EXPECT_EQ(uint8_t(f[3]), 131 | 0x20);
    EXPECT_EQ(f.mid(10, 6), QByteArray(reinterpret_cast<const char *>(kId), 6));
    unsigned sum = 0;
    for (int i = 1; i < 16; ++i)
        sum += uint8_t(f[i]);
    EXPECT_EQ(uint8_t(f[16]) | (uint8_t(f[17]) << 8), int(~sum & 0xFFFF));
    build(0, 131, {}, nullptr, &r);
    EXPECT_EQ(r, 19033);
}

TEST(BuildScpFrame, LengthLimits)
{
    // Data and id share 249 bytes. Stations 0 and 512 carry the 6-byte id, which leaves 243;
    // station 1 ignores the id passed to it. Totals of 250 to 255 give 19100, while 256 or a
    // negative count gives 19011.
    struct Case {
        int station;
        int n;
        int expected;
    } cases[] = {
        {1, 249, 0}, {1, 250, 19100}, {1, 255, 19100}, {1, 256, 19011}, {1, -1, 19011},
        {0, 243, 0}, {0, 244, 19100}, {0, 249, 19100}, {0, 250, 19011}, {512, 243, 0},
    };
    for (const Case &c : cases) {
        // The extra byte keeps the pointer valid for a count of -1, so that case tests the count
        // and not absent data.
        std::vector<uint8_t> data(size_t(std::max(c.n, 0)) + 1, 0x33);
        uint8_t frame[300];
        int length = 0;
        EXPECT_EQ(BuildScpFrame(c.station, 140, data.data(), c.n, kId, frame, &length), c.expected)
            << "station " << c.station << " n " << c.n;
        if (c.expected == 0) {
            EXPECT_EQ(length, 255);
        }
    }
    uint8_t frame[16];
    int length = 7;
    EXPECT_EQ(BuildScpFrame(1, 140, nullptr, 7, nullptr, frame, &length), 0);
    EXPECT_EQ(length, 6) << "no data counts as none";
    EXPECT_EQ(BuildScpFrame(1, 140, nullptr, 0, nullptr, nullptr, &length), -1);
}

TEST(LineErrorDecoder, UndoesParityMarking)
{
    LineErrorDecoder d;
    // FF FF stands for one data byte FF, and FF 00 x for a byte x received in error. The second
    // mark is split after its FF and the third before its last byte, so the decoder must hold its
    // state between feeds.
    const uint8_t a[] = {0x5A, 0xFF, 0xFF, 0x01, 0xFF};
    d.feed(a, sizeof a);
    const uint8_t b[] = {0x00, 0x41, 0x02, 0xFF, 0x00};
    d.feed(b, sizeof b);
    const uint8_t c[] = {0x00};
    d.feed(c, sizeof c);
    std::vector<int16_t> out;
    while (!d.empty())
        out.push_back(d.take());
    EXPECT_EQ(out, (std::vector<int16_t> {0x5A, 0xFF, 0x01, LineErrorDecoder::ErrorMark, 0x02,
                                          LineErrorDecoder::ErrorMark}));
}

TEST(ScpRecords, SettingsLayout)
{
    ScpCommSettings s = ScpCommSettings::Defaults();
    s.transport = 2;
    s.pcpsTCP = true;
    s.pcpsPhone = QStringLiteral("5551234");
    s.M_WEB_LINK_NAME = QStringLiteral("link");
    s.channelCount = 1;
    s.channels[0].ip = QStringLiteral("10.0.0.7");
    s.channels[0].port = 1001;
    // The last channel and a station in mid-table show that the array strides are right, not just
    // their starts.
    s.channels[63].transmitTmo = 77;
    s.stations[5] = 0;
    const QByteArray b = s.toBytes();
    ASSERT_EQ(b.size(), ScpCommSettings::Size);
    LeReader r(b);
    EXPECT_EQ(r.i32At(0), 20);      // fail frames to reset
    EXPECT_EQ(r.i32At(16), 800);    // response time-out
    EXPECT_EQ(r.i32At(40), 5000);   // server time-out
    EXPECT_EQ(r.i32At(44), 2);      // transport
    EXPECT_EQ(r.i32At(52), 249);    // maximum data per frame
    EXPECT_EQ(r.i32At(60), 1);      // Ethernet medium
    EXPECT_EQ(r.i32At(68), 9600);   // baud
    EXPECT_EQ(b.mid(124, 8), QByteArray("5551234\0", 8));
    EXPECT_EQ(r.i32At(420), 2000);  // server port
    EXPECT_EQ(b.mid(424, 3), QByteArray("AT\0", 3));
    EXPECT_EQ(b.mid(688, 5), QByteArray("link\0", 5));
    EXPECT_EQ(r.i32At(720), 1);     // channel count
    EXPECT_EQ(b.mid(724, 9), QByteArray("10.0.0.7\0", 9));
    EXPECT_EQ(r.i32At(756), 1001);
    // Channels take 64 bytes each from 724, so this field is at 4812 and the 64 channels end at
    // 4820, where the station table starts with 4 bytes per entry.
    EXPECT_EQ(r.i32At(724 + 63 * 64 + 56), 77);
    EXPECT_EQ(r.i32At(4820 + 5 * 4), 0);
    EXPECT_EQ(r.i32At(4820 + 6 * 4), -1);

    ScpCommSettings back;
    ASSERT_TRUE(back.fromBytes(b));
    EXPECT_EQ(back, s);
    // A record one byte short is refused.
    EXPECT_FALSE(back.fromBytes(b.left(ScpCommSettings::Size - 1)));
    EXPECT_EQ(s.Timings().toBytes(), b.left(ScpLinkTimings::Size));
}

TEST(ScpRecords, StatisticsLayout)
{
    ScpLinkStatistics st;
    // Four different bytes make the little-endian order visible.
    st.Set(ScpLinkStatistics::ChecksumErrors, 0x01020304);
    const QByteArray b = st.toBytes();
    ASSERT_EQ(b.size(), 56);
    EXPECT_EQ(b.mid(36, 4), hexBytes("04030201"));
}

TEST(WindowsVersion, Classification)
{
    // The record's last number picks the platform before the version counts: 4.0 gives 103 with 1
    // but 106 with 2. Version 6.1 keeps platform 3 yet shares 101 with the record ending in 3.
    struct Case {
        OsVersionRecord r;
        int platform;
        int version;
    } cases[] = {
        {{3, 1, 0, 0}, 1, 102}, {{4, 0, 0, 1}, 2, 103}, {{4, 10, 0, 1}, 2, 104}, {{4, 90, 0, 1}, 2, 105},
        {{4, 0, 0, 2}, 3, 106}, {{5, 1, 0, 2}, 3, 107}, {{5, 0, 0, 2}, 3, 108}, {{6, 1, 0, 2}, 3, 101},
        {{1, 0, 0, 3}, 4, 101},
    };
    for (const Case &c : cases) {
        int platform = 0, version = 0;
        ClassifyWindowsVersion(c.r, platform, version);
        EXPECT_EQ(platform, c.platform);
        EXPECT_EQ(version, c.version);
    }
    int platform = 0, version = 0;
    EXPECT_EQ(GetWindowsVersion(platform, version), 0);
    EXPECT_EQ(platform, TAscDrv::PlatformNt) << "the driver's own RTS handling";
}
