/*
 * Pins the byte image of a request block. A block with chosen field values is turned into bytes,
 * read at fixed offsets, then parsed into a second block that must equal the first. Refusal of
 * short input is checked both from the start and from an offset.
 */
#include "comm/ScpRequestBlock.h"

#include "support/ByteBuffer.h"
#include "tests/GTestQt.h"

#include <gtest/gtest.h>

TEST(ScpRequestBlock, LayoutIsPinnedOnKnownBytes)
{
    ScpRequestBlock b;
    b.requestCode = 2;
    b.sequence = 0x01020304;
    b.async = 1;
    b.result = 19095;
    b.abandoned = 0;
    b.completionThreadId = 7;
    b.addressParam = 0xAABBCCDD;
    b.timings.pcpsFailFramesToReset = 20;
    b.timings.pcpsScpComRetry = 3;
    b.timings.pcpsScpRespTmo = 800;
    b.timings.M_SERVER_TMO = 5000;
    b.station = 300;
    b.command = 130;
    b.replyBufferSize = 249;
    b.dataLength = 3;
    b.intParam = -1;
    b.firstIndex = 0x1234;
    b.operandCount = 9;
    b.data[0] = 0x11;
    b.data[263] = 0x99;

    // The fields take 112 bytes and the data 264: data[263] lands on 112 + 263 = 375, the last of
    // the 376 bytes.
    const QByteArray bytes = b.toBytes();
    ASSERT_EQ(bytes.size(), 376);
    LeReader r(bytes);
    // The block starts with its own length, which no assignment above sets.
    EXPECT_EQ(r.i32At(0), 376);
    EXPECT_EQ(r.i32At(4), 2);
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(r.i32At(12), 1);
    EXPECT_EQ(r.i32At(16), 19095);
    EXPECT_EQ(r.i32At(24), 7);
    EXPECT_EQ(r.u32At(28), 0xAABBCCDDu);
    EXPECT_EQ(r.i32At(36), 20);   // fail frames to reset
    EXPECT_EQ(r.i32At(48), 3);    // command retries
    EXPECT_EQ(r.i32At(52), 800);  // response time-out
    EXPECT_EQ(r.i32At(76), 5000); // server time-out
    EXPECT_EQ(r.i32At(80), 300);
    EXPECT_EQ(r.i32At(84), 130);
    EXPECT_EQ(r.i32At(88), 249);
    EXPECT_EQ(r.i32At(92), 3);
    EXPECT_EQ(r.i32At(96), -1);
    EXPECT_EQ(r.i32At(104), 0x1234);
    EXPECT_EQ(r.i32At(108), 9);
    EXPECT_EQ(uint8_t(bytes[112]), 0x11);
    EXPECT_EQ(uint8_t(bytes[375]), 0x99);

    ScpRequestBlock back;
    ASSERT_TRUE(back.fromBytes(bytes));
    EXPECT_EQ(back, b);
}

TEST(ScpRequestBlock, ShortInputIsRefused)
{
    ScpRequestBlock b;
    EXPECT_FALSE(b.fromBytes(QByteArray(375, '\0')));
    // Of these 386 bytes, offset 10 leaves exactly the 376 needed; offset 11 leaves 375, one too
    // few.
    EXPECT_TRUE(b.fromBytes(QByteArray(10, '\0') + ScpRequestBlock{}.toBytes(), 10));
    EXPECT_FALSE(b.fromBytes(QByteArray(10, '\0') + ScpRequestBlock{}.toBytes(), 11));
}
