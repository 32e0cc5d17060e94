/*
 * Pins the byte layout of two fixed-size records by setting fields to known values and reading
 * them back at literal offsets, then checks the address lookups that work from the header. The
 * header has two forms: toBytes and fromBytes carry the full record, while EncodeWire and
 * DecodeWire use a 488-byte block that drops some fields, so a wire round trip loses data.
 * TCtrlAccess edits the full form as raw bytes, so its offset constants must agree with the
 * header's.
 */
#include "comm/ProgramHeaderGI.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/compiler/TBaseMemoryAlloc.h"
#include "support/ByteBuffer.h"

#include "TLadNodeFixture.h"

#include <gtest/gtest.h>

TEST(ProgramHeaderGI, OneLayoutWithTheHardwareConfiguration)
{
    ProgramHeaderGI h;
    ASSERT_EQ(h.toBytes().size(), ProgramHeaderGI::Size);
    h.format = 30;
    h.flags = 0x1234;
    h.codeStart = 0xA1A2;
    h.checksum = 0xB1B2;
    h.firstAfterHeader = 0xC1C2;
    h.keyTable = 0xD1D2;
    h.settingA = 0xE1;
    h.blockClass[0].count = 0x0102;
    h.ioImage[0].b = 0x0304;
    h.groups[0].start = 0x0506;
    h.functionBlock[20].a = 0x0708;
    const QByteArray b = h.toBytes();
    LeReader in(b);
    EXPECT_EQ(in.u8At(0), 30);
    EXPECT_EQ(in.u16At(124), 0x1234);
    EXPECT_EQ(in.u16At(128), 0xA1A2);
    EXPECT_EQ(in.u16At(156), 0xB1B2);
    EXPECT_EQ(in.u16At(158), 0xC1C2);
    EXPECT_EQ(in.u16At(178), 0xD1D2);
    EXPECT_EQ(in.u8At(200), 0xE1);
    EXPECT_EQ(in.u16At(212), 0x0102);
    EXPECT_EQ(in.u16At(306), 0x0304);
    EXPECT_EQ(in.u16At(330), 0x0506);
    EXPECT_EQ(in.u16At(490), 0x0708);

    // The hardware configuration writes the same record through its byte offsets.
    EXPECT_EQ(TCtrlAccess::HeaderModuleMap, ProgramHeaderGI::OffModuleMap);
    EXPECT_EQ(TCtrlAccess::HeaderFlagWord, ProgramHeaderGI::OffBlockClassTable + 2);
    // Table entries are six bytes apart, so this is the word at offset 2 of entry 5.
    EXPECT_EQ(TCtrlAccess::HeaderPanelWord, ProgramHeaderGI::OffBlockClassTable + 5 * 6 + 2);
    auto d = FrontendTest::descriptorWithIo();
    MmiConfigStruct mmi;
    TCtrlAccess ctrl(&d->ctrl, &mmi, GetProjectEnv()->PlcDb);
    // Both calls edit this one buffer in place; decoding it afterwards shows that their raw writes
    // land in the intended fields.
    QByteArray bytes = ProgramHeaderGI().toBytes();
    ASSERT_EQ(ctrl.FillHeaderFlagsGI(bytes), 0);
    ASSERT_EQ(ctrl.BuildIoMapGI(bytes), 0);
    ProgramHeaderGI filled;
    ASSERT_TRUE(filled.fromBytes(bytes));
    EXPECT_EQ(filled.blockClass[0].count, 1);
    EXPECT_EQ(filled.moduleMap[0], 1); // class 0, group 0: one module
}

TEST(ProgramHeaderGI, WireBlock)
{
    ProgramHeaderGI h;
    h.format = 30;
    h.reserved1 = 0x55; // not sent
    const char name[] = "PROG";
    std::copy_n(name, 4, h.name.data());
    h.year = 22;
    h.firmwareMinor = 7;
    h.reserved17 = 0x66; // not sent
    h.moduleMap[95] = 0x77;
    h.flags = 0x4003;
    h.scanSize = 0x1234;
    // Only the first two words travel, at wire offsets 137 and 139. The flash layout follows at
    // 141, so 0x9100 and 5 are lost.
    h.spareZones = {0x9000, 0, 0x9100, 5};
    h.flashLayout[0] = 0x0A0B;
    h.summedLength = 0x0C0D;
    h.passwords[1].reserved[1] = 0x11;
    h.functionBlock[20].a = 0xBEEF;

    const QByteArray wire = h.EncodeWire();
    ASSERT_EQ(wire.size(), 488);
    LeReader w(wire);
    EXPECT_EQ(w.u8At(0), 30);
    EXPECT_EQ(QByteArray(wire.constData() + 3, 4), QByteArray("PROG"));
    EXPECT_EQ(w.u8At(13), 22);
    EXPECT_EQ(w.u8At(15), 7);
    EXPECT_EQ(w.u8At(113), 0x77);
    EXPECT_EQ(w.u16At(121), 0x4003);
    EXPECT_EQ(w.u16At(131), 0x1234);
    EXPECT_EQ(w.u32At(133), 0u);
    EXPECT_EQ(w.u16At(137), 0x9000);
    EXPECT_EQ(w.u16At(141), 0x0A0B);
    EXPECT_EQ(w.u16At(157), 0x0C0D);
    EXPECT_EQ(w.u8At(195), 0x11);
    EXPECT_EQ(w.u16At(486), 0xBEEF);
    // The complement of the sum of all bytes with the checksum field still zero.
    uint16_t sum = 0;
    for (int i = 0; i < 488; ++i)
        if (i != 1 && i != 2)
            sum = uint16_t(sum + uint8_t(wire[i]));
    // The operand of ~ is promoted to int, so without the cast the upper bits would be set and the
    // comparison would fail.
    EXPECT_EQ(w.u16At(1), uint16_t(~sum));

    const ProgramHeaderGI back = ProgramHeaderGI::DecodeWire(wire);
    EXPECT_EQ(back.reserved2, w.u16At(1));
    EXPECT_EQ(back.reserved1, 0);
    EXPECT_EQ(back.reserved17, 0);
    EXPECT_EQ(back.spareZones[0], 0x9000);
    EXPECT_EQ(back.spareZones[2], 0x0A0B); // the second zone gets the first Flash words
    EXPECT_EQ(back.spareZones[3], 0);
    // Start from the sent header and change just the five values the wire cannot return; comparing
    // whole records then catches a loss in any other field.
    ProgramHeaderGI expected = h;
    expected.reserved1 = 0;
    expected.reserved17 = 0;
    expected.reserved2 = back.reserved2;
    expected.spareZones[2] = 0x0A0B;
    expected.spareZones[3] = 0;
    EXPECT_EQ(back.toBytes(), expected.toBytes());
}

TEST(ProgramInfoGI, Layout)
{
    ProgramInfoGI info;
    info.firmwareMajor = 7;
    info.codeStart = 0x8000;
    info.nvSize = 0x0800;
    // Offset 71 is the record's last byte, so this element also pins the end of the layout.
    info.setupBase[49] = 9;
    const QByteArray b = info.toBytes();
    ASSERT_EQ(b.size(), 72);
    LeReader in(b);
    EXPECT_EQ(in.u8At(8), 7);
    EXPECT_EQ(in.u16At(10), 0x8000);
    EXPECT_EQ(in.u16At(20), 0x0800);
    EXPECT_EQ(in.u8At(71), 9);
}

TEST(OperandAddress, EveryTypeIndex)
{
    ProgramHeaderGI h;
    // Numbers below the count use the odd group's start; the rest count on from the even group's.
    // With count 8, number 5 gives 6005h and number 10 gives 2000h + 2.
    h.nvCounts = {8, 2, 1};
    h.groups[0].start = 0x2000;
    h.groups[1].start = 0x6000;
    h.groups[2].start = 0x2100;
    h.groups[3].start = 0x6100;
    h.groups[4].start = 0x2200;
    h.groups[5].start = 0x6200;
    h.blockClass[1].b = 0x3000;
    h.blockClass[2].b = 0x3100;
    h.blockClass[3].b = 0x3200;
    h.blockClass[4].b = 0x3300;
    h.ioImage[0].b = 0x3400;
    h.ioImage[1].b = 0x3500;
    struct Case {
        int number, index, address;
    };
    // Element size depends on the index: at index 2, number 2 is one past the count, four bytes on
    // at 2204h. At index 8 sixteen numbers share a word, so 15 stays at 3500h and 32 gives 3504h.
    // Index 9 yields 0.
    const Case cases[] = {
        {5, 0, 0x6005},  {10, 0, 0x2002}, {1, 1, 0x6102},  {3, 1, 0x2102},  {0, 2, 0x6200},  {2, 2, 0x2204},
        {17, 3, 0x3011}, {4, 4, 0x3104},  {3, 5, 0x3206},  {1, 6, 0x3302},  {17, 7, 0x3402}, {15, 8, 0x3500},
        {32, 8, 0x3504}, {1, 9, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TBaseMemoryAlloc::OperandAddress(c.number, c.index, h), c.address) << c.number << " " << c.index;
    // Sums are cut to 16 bits.
    h.groups[2].start = 0xFFFE;
    // Number 4 is two past the count of 2, at two bytes each: FFFEh + 4 wraps to 0002h.
    EXPECT_EQ(TBaseMemoryAlloc::OperandAddress(4, 1, h), 0x0002);
}

TEST(ModuleIoAddress, WalksTheRackGroups)
{
    ProgramHeaderGI h;
    // Class 9: two modules in group 0 from port 40h, one in group 1 at 80h.
    h.moduleMap[6 * 9] = 2;
    // Each class takes six bytes, as pairs of module count and first port.
    h.moduleMap[6 * 9 + 1] = 0x40;
    h.moduleMap[6 * 9 + 2] = 1;
    h.moduleMap[6 * 9 + 3] = 0x80;
    uint16_t port = 0;
    // Module numbers start at 0 and ports step by 8, so module 1 is at 40h + 8. Module 2 is past
    // the first group's two and takes the next group's first port.
    EXPECT_EQ(TBaseMemoryAlloc::ModuleIoAddress(1, 9, h, &port), 0);
    EXPECT_EQ(port, 0x48);
    EXPECT_EQ(TBaseMemoryAlloc::ModuleIoAddress(2, 9, h, &port), 0);
    EXPECT_EQ(port, 0x80);
    // Three modules exist, so number 3 is out of range; class 8 has none, so even number 0 is
    // refused with the same code.
    EXPECT_EQ(TBaseMemoryAlloc::ModuleIoAddress(3, 9, h, &port), 30718);
    EXPECT_EQ(TBaseMemoryAlloc::ModuleIoAddress(0, 8, h, &port), 30718);
}
