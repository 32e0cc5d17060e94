/*
 * Checks the Cp1252 conversions in both directions: a round trip of the whole byte range, known
 * pairs, the replacement of characters that have no byte, and fields that end at a zero.
 */
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

using platform::Cp1252;

TEST(Cp1252, EveryByteRoundTrips)
{
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = Cp1252::decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(Cp1252::encode(text), all);
}

TEST(Cp1252, SpecialAndUndefinedBytesMapBothWays)
{
    // A round trip also passes when two characters are swapped alike in both directions, so these
    // pairs pin the actual values.
    struct Case {
        unsigned char byte;
        char16_t cp;
    } cases[] = {
        {0x41, u'A'}, {0x80, 0x20AC}, {0x82, 0x201A}, {0x8A, 0x0160}, {0x92, 0x2019},
        {0x99, 0x2122}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE3, 0x00E3}, {0xFF, 0x00FF},
        // The five undefined bytes map to themselves.
        {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Cp1252::toUnicode(c.byte), c.cp) << int(c.byte);
        EXPECT_EQ(Cp1252::fromUnicode(c.cp), c.byte) << int(c.byte);
    }
}

TEST(Cp1252, CharactersOutsideThePageUseTheFallback)
{
    EXPECT_FALSE(Cp1252::canEncode(0x0080)); // C1 control shown as the euro sign's byte
    EXPECT_FALSE(Cp1252::canEncode(0x4E2D));
    EXPECT_EQ(Cp1252::encode(QString::fromUtf8("a\u4e2db")), QByteArray("a?b"));
    EXPECT_EQ(Cp1252::encode(QString::fromUtf8("\u4e2d"), '_'), QByteArray("_"));
    EXPECT_EQ(Cp1252::encode(QString::fromUtf8("Ação €")), QByteArray("A\xE7\xE3o \x80"));
}

TEST(Cp1252, DecodeZStopsAtTheFirstZero)
{
    const char field[6] = {'a', 'b', 0, 'c', 'd', 'e'};
    EXPECT_EQ(Cp1252::decodeZ(field, 6), QStringLiteral("ab"));
    // No zero lies within the three bytes, so the length ends the text.
    EXPECT_EQ(Cp1252::decodeZ("xyz", 3), QStringLiteral("xyz"));
}
