/*
 * Pins the exact results of the checksum and address text helpers with fixed values. The checksum
 * keeps a running value between calls, so its test depends on call order; the address tests pass
 * everything through arguments and cover accepted odd forms as well as refusals, which return -1.
 */
#include "support/AddressText.h"
#include "support/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Crc32, CheckValuesAndRunningValue)
{
    // Building the table also restarts the running value; without this call before each
    // independent sum, "abc" would continue from the digits.
    BuildCrc32Table();
    EXPECT_EQ(UpdateCrc32("123456789", 9), 0x89A1897Fu);
    BuildCrc32Table();
    EXPECT_EQ(UpdateCrc32("abc", 3), 0x2C17398Cu);

    // Fed in pieces, the running value carries over; a count of 0 changes nothing.
    BuildCrc32Table();
    UpdateCrc32("1234", 4);
    EXPECT_EQ(UpdateCrc32("x", 0), UpdateCrc32("", 0));
    // The pieces "1234", nothing and "56789" end at the same value as "123456789" in one call.
    EXPECT_EQ(UpdateCrc32("56789", 5), 0x89A1897Fu);

    // Entry 1 is the CRC-32 polynomial in its unreflected form, so the table is for feeding bits
    // from the top.
    EXPECT_EQ(Crc32TableEntry(1), 0x04C11DB7u);
    EXPECT_EQ(Crc32TableEntry(0x80), 0x690CE0EEu);
}

TEST(AddressText, IpToTextAndBack)
{
    // The first part goes into the highest byte: 0xC0 is 192 and 0x01 is the final 1.
    EXPECT_EQ(IpToText(0xC0A80001u), QStringLiteral("192.168.0.1"));
    uint32_t a = 0;
    EXPECT_EQ(TextToIp(QStringLiteral("192.168.0.1"), a), 0);
    EXPECT_EQ(a, 0xC0A80001u);
}

TEST(AddressText, TextToIpCases)
{
    struct Case {
        const char *text;
        int result;
        uint32_t address;
    } cases[] = {
        {"10.0.0.255", 0, 0x0A0000FFu},
        {" 1. 2.+3.4", 0, 0x01020304u},   // blanks and a sign as "%d" reads them
        {"1.2.3.4.5", 0, 0x02030405u},    // text before the fourth part is not looked at
        {"1.2.3.4abc", 0, 0x01020304u},   // a part ends at its first non-digit
        {"192.168.0", -1, 0},
        {"192.168.0.256", -1, 0},
        {"192.168.-1.1", -1, 0},
        {"192.168.x.1", -1, 0},
        {"1.2.3.", -1, 0},
        {"", -1, 0},
    };
    // The address is compared only on success; the 0 in the refused rows is a filler, not an
    // expected output.
    for (const Case &c : cases) {
        uint32_t a = 0;
        EXPECT_EQ(TextToIp(QString::fromLatin1(c.text), a), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(a, c.address) << c.text;
        }
    }
}

TEST(AddressText, NormalizeIpText)
{
    QString out;
    EXPECT_EQ(NormalizeIpText(QStringLiteral("192.168.000.001"), out), 0);
    EXPECT_EQ(out, QStringLiteral("192.168.0.1"));
    // Leading zeros do not mean octal: "010" becomes 10, not 8. Refused text comes out as it went
    // in.
    EXPECT_EQ(NormalizeIpText(QStringLiteral("010.001.2.3"), out), 0);
    EXPECT_EQ(out, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(NormalizeIpText(QStringLiteral("192.168.0"), out), -1);
    EXPECT_EQ(out, QStringLiteral("192.168.0"));
    EXPECT_EQ(NormalizeIpText(QStringLiteral("1.2.3.999"), out), -1);
    EXPECT_EQ(out, QStringLiteral("1.2.3.999"));
}

TEST(AddressText, MacConversions)
{
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(MacToText(mac), QStringLiteral("00:1A:2B:3C:4D:5E"));

    uint8_t b[6] = {};
    ASSERT_EQ(TextToMacBytes(QStringLiteral("00:1A:2B:3C:4D:5E"), b), 0);
    EXPECT_EQ(std::memcmp(b, mac, 6), 0);
    uint32_t low = 0;
    uint16_t high = 0;
    ASSERT_EQ(TextToMacValue(QStringLiteral("00:1a:2B:3C:4D:5E"), low, high), 0);
    // The first two bytes form the high part, 0x001A, and the other four the low part, 0x2B3C4D5E.
    EXPECT_EQ(high, 0x001Au);
    EXPECT_EQ(low, 0x2B3C4D5Eu);

    ASSERT_EQ(TextToMacBytes(QStringLiteral("A:B:C:D:E:F"), b), 0); // "A:" reads as 0Ah
    EXPECT_EQ(b[0], 0x0A);
    EXPECT_EQ(b[5], 0x0F);

    // Refused in turn: five parts, a missing last colon, digits that are not hexadecimal, and
    // empty text.
    EXPECT_EQ(TextToMacBytes(QStringLiteral("00:1A:2B:3C:4D"), b), -1);
    EXPECT_EQ(TextToMacBytes(QStringLiteral("00:1A:2B:3C:4D5E"), b), -1);
    EXPECT_EQ(TextToMacValue(QStringLiteral("00:1A:ZZ:3C:4D:5E"), low, high), -1);
    EXPECT_EQ(TextToMacValue(QString(), low, high), -1);
}

TEST(AddressText, Swaps)
{
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(SwapBytes16(0x1234u), 0x3412u);
}
