/*
 * Pins the binary layout of the controller configuration record: nested racks, modules and
 * channels followed by setup words. The tests fix sizes and offsets, write known values and look
 * for them at absolute positions, and then read the bytes back. They also cover blocks of the
 * wrong size, counts out of range and blocks that end early.
 */
#include "RecordTestSupport.h"

#include "korvel/project/CtrlConfigStruct.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

#include <memory>

// The sizes build on each other, so a change in the channel moves everything behind it. With 20
// bytes before the racks, 20 + 8 * 23156 = 185268 is where the setup words begin.
TEST(CtrlConfigStruct, RecordSizes)
{
    EXPECT_EQ(ChannelConfigStruct::Size, 36);
    EXPECT_EQ(ModuleConfigStruct::Size, 1440);
    EXPECT_EQ(ModuleConfigStruct::MaxChannels, 37);
    EXPECT_EQ(RackConfigStruct::Size, 23156);
    EXPECT_EQ(CtrlConfigStruct::Size, 185676);
    EXPECT_EQ(CtrlConfigStruct::RacksOffset + CtrlConfigStruct::MaxRacks * RackConfigStruct::Size,
              CtrlConfigStruct::SetupWordsOffset);

    // The record is over 180 KB, so it is kept on the heap and not on the stack.
    auto cfg = std::make_unique<CtrlConfigStruct>();
    EXPECT_EQ(cfg->toBytes().size(), CtrlConfigStruct::Size);
    QByteArray m;
    LeWriter w(m);
    cfg->racks[0].modules[0].write(w);
    EXPECT_EQ(m.size(), ModuleConfigStruct::Size);
}

// Known values land at their documented offsets.
TEST(CtrlConfigStruct, FieldOffsets)
{
    auto cfg = std::make_unique<CtrlConfigStruct>();
    cfg->modelCode = 200;
    cfg->prodStatus = 1;
    cfg->maxSlots = 28;
    cfg->maxRacks = 2;
    cfg->rackCount = 2;
    RackConfigStruct &r1 = cfg->racks[1];
    r1.code = 0x11223344;
    r1.slotCount = 14;
    r1.moduleCount = 3;
    ModuleConfigStruct &m2 = r1.modules[2];
    m2.code = 107300000;
    m2.kind = 5003;
    m2.slot = 5;
    // The name has letters outside ASCII to pin the encoding: each takes one byte, so 12
    // characters and the closing zero make the 13 bytes compared below.
    m2.setModuleName(QStringLiteral("Entradas ção"));
    m2.channelCount = 2;
    m2.address = 136;
    m2.channels[1].kind = 4001;
    m2.channels[1].setText(QStringLiteral("Entrada digital"));
    m2.channels[1].unavailable = 1;
    cfg->timerResolution = 7;
    cfg->textCount = 40;
    cfg->modelNumber = 2001;
    cfg->fifoConfig[0] = 3;
    cfg->g3Compatible = 1;
    // Index 271 is the last byte of the whole record, so a field too many or too few before it
    // would move it.
    cfg->setupRest[271] = char(0xAB);

    const QByteArray b = cfg->toBytes();
    LeReader in(b);
    EXPECT_EQ(in.i32At(0), 200);
    EXPECT_EQ(in.i32At(4), 1);
    EXPECT_EQ(in.i32At(8), 28);
    EXPECT_EQ(in.i32At(12), 2);
    EXPECT_EQ(in.i32At(16), 2);
    // The second rack starts at 20 + 23156 = 23176.
    const int rack1 = 20 + RackConfigStruct::Size;
    EXPECT_EQ(in.u32At(rack1), 0x11223344u);
    EXPECT_EQ(in.i32At(rack1 + 8), 14);
    EXPECT_EQ(in.i32At(rack1 + 12), 3);
    // Third module of that rack: 23176 + 16 + 2 * 1440 = 26072.
    const int mod = rack1 + 16 + 2 * ModuleConfigStruct::Size;
    EXPECT_EQ(in.i32At(mod), 107300000);
    EXPECT_EQ(in.i32At(mod + 4), 5003);
    EXPECT_EQ(in.i32At(mod + 12), 5);
    EXPECT_EQ(b.mid(mod + 16, 13), QByteArray("Entradas \xE7\xE3o\0", 13));
    EXPECT_EQ(in.i32At(mod + 80), 2);
    EXPECT_EQ(in.i32At(mod + 84), 136);
    // Second channel: the channels start 88 bytes into the module, so 26072 + 88 + 36 = 26196.
    const int ch = mod + 88 + 36;
    EXPECT_EQ(in.i32At(ch), 4001);
    EXPECT_EQ(b.mid(ch + 4, 16), QByteArray("Entrada digital\0", 16));
    EXPECT_EQ(in.i32At(ch + 32), 1);
    EXPECT_EQ(in.i32At(185268), 7);
    EXPECT_EQ(in.i32At(185276), 40);
    EXPECT_EQ(in.i32At(185280), 2001);
    EXPECT_EQ(uint8_t(b[185284]), 3);
    EXPECT_EQ(in.i32At(185400), 1);
    EXPECT_EQ(uint8_t(b[185675]), 0xAB);

    auto back = std::make_unique<CtrlConfigStruct>();
    ASSERT_TRUE(back->fromBytes(b));
    EXPECT_EQ(back->racks[1].modules[2].moduleName(), QStringLiteral("Entradas ção"));
    // The stored flag is inverted: 1 in the record means the channel is not available.
    EXPECT_FALSE(back->racks[1].modules[2].channels[1].isAvailable());
    EXPECT_EQ(back->racks[1].modules[2].channels[1].text(), QStringLiteral("Entrada digital"));
}

// Any block, reserved bytes and text tails included, is written back byte for byte.
TEST(CtrlConfigStruct, RoundTripIsByteExact)
{
    const QByteArray original = randomBytes(CtrlConfigStruct::Size, 6);
    auto cfg = std::make_unique<CtrlConfigStruct>();
    ASSERT_TRUE(cfg->fromBytes(original));
    EXPECT_EQ(cfg->toBytes(), original);
}

TEST(CtrlConfigStruct, WrongSizeIsRefusedAndLeavesRecord)
{
    auto cfg = std::make_unique<CtrlConfigStruct>();
    // Both refused blocks are full of 01h, so a partial read would change this 700 to 01010101h.
    cfg->modelCode = 700;
    EXPECT_FALSE(cfg->fromBytes(QByteArray(CtrlConfigStruct::Size - 1, '\x01')));
    EXPECT_FALSE(cfg->fromBytes(QByteArray(CtrlConfigStruct::Size + 1, '\x01')));
    EXPECT_EQ(cfg->modelCode, 700);
}

// Stored counts are kept as read, the walks see them clamped to the records' room.
TEST(CtrlConfigStruct, CountsAreClampedForWalks)
{
    auto cfg = std::make_unique<CtrlConfigStruct>();
    struct Case {
        int32_t stored;
        // The limits are 8 racks, 16 modules and 37 channels. A stored 9 is cut only for the
        // racks, 17 also for the modules, 38 for all three; a negative count gives 0, so a walk
        // does not start.
        int racks, modules, channels;
    } cases[] = {{-5, 0, 0, 0}, {0, 0, 0, 0}, {3, 3, 3, 3}, {9, 8, 9, 9}, {17, 8, 16, 17}, {38, 8, 16, 37},
                 {0x7FFFFFFF, 8, 16, 37}};
    for (const Case &c : cases) {
        cfg->rackCount = c.stored;
        cfg->racks[0].moduleCount = c.stored;
        cfg->racks[0].modules[0].channelCount = c.stored;
        EXPECT_EQ(cfg->usedRacks(), c.racks) << c.stored;
        EXPECT_EQ(cfg->racks[0].usedModules(), c.modules) << c.stored;
        EXPECT_EQ(cfg->racks[0].modules[0].usedChannels(), c.channels) << c.stored;
    }
    const QByteArray b = cfg->toBytes();
    // The clamp applies to the walks alone: the count written out is still the one stored.
    EXPECT_EQ(LeReader(b).i32At(16), 0x7FFFFFFF);
}

// A block cut short reads field by field up to the cut: inside the racks, inside a
// channel's text and inside the setup words.
TEST(CtrlConfigStruct, BlockCutShortKeepsTheWholeFieldsBeforeTheCut)
{
    const QByteArray body = randomBytes(CtrlConfigStruct::Size, 8);
    // Picks a channel deep inside the block: the eighth of the sixth module of the fourth rack, at
    // byte 77044.
    const int channel = CtrlConfigStruct::RacksOffset + 3 * RackConfigStruct::Size + 16
                        + 5 * ModuleConfigStruct::Size + ModuleConfigStruct::ChannelsOffset
                        + 7 * ChannelConfigStruct::Size;
    // cut is how many bytes are given, whole how many of them must be kept. At channel + 10 the
    // 4-byte kind is complete, but only 6 bytes of the text are there, so the text is dropped. The
    // last case lacks one byte and loses the whole 272-byte rest, which counts as one field.
    struct Case {
        int cut, whole;
    } cases[] = {{0, 0},
                 {3, 0},
                 {channel, channel},
                 {channel + 2, channel},          // inside the kind
                 {channel + 10, channel + 4},     // inside the text
                 {CtrlConfigStruct::SetupWordsOffset + 6, CtrlConfigStruct::SetupWordsOffset + 4},
                 {CtrlConfigStruct::Size - 1, CtrlConfigStruct::SetupRestOffset}};
    for (const Case &c : cases)
        EXPECT_TRUE(readsCutShort<CtrlConfigStruct>(body, c.cut, c.whole));
}
