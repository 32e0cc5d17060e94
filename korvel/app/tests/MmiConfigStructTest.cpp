/*
 * Pins the byte layout of the MMI configuration record and its behaviour on whole, zeroed and
 * shortened blocks. The offset test fills members, serialises them with toBytes and reads the
 * result at literal little-endian positions, so a moved member shows even where reader and writer
 * still agree with each other. The round trip goes the other way, from bytes to record and back.
 * The last tests cover out-of-range counts and line numbers, and data that ends in the middle of a
 * field.
 */
#include "RecordTestSupport.h"

#include "korvel/project/MmiConfigStruct.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

#include <memory>

TEST(MmiConfigStruct, RecordSizes)
{
    EXPECT_EQ(MmiFieldRecord::Size, 12);
    EXPECT_EQ(MmiEntryRecord::Size, 432);
    EXPECT_EQ(MmiPasswordRecord::Size, 84);
    EXPECT_EQ(MmiConfigStruct::Size, 220388);
    // Ties the entry table to what follows it: 4 lists of 127 entries at 432 bytes take 219456
    // bytes, and 508 + 219456 = 219964, where the supervisor level starts.
    EXPECT_EQ(MmiConfigStruct::EntriesOffset + 4 * 127 * MmiEntryRecord::Size, MmiConfigStruct::SupervisorOffset);
    // The record carries about 220 KB of data, so it is held on the heap and not on the test's
    // stack.
    auto rec = std::make_unique<MmiConfigStruct>();
    EXPECT_EQ(rec->toBytes().size(), MmiConfigStruct::Size);
}

TEST(MmiConfigStruct, FieldOffsets)
{
    auto rec = std::make_unique<MmiConfigStruct>();
    rec->modelId = 3;
    rec->modelType = 2;
    rec->setModelNameText(QStringLiteral("IHM 16x2"));
    rec->modified = 1;
    rec->statusByte = 0x5A;
    rec->displayLines = 2;
    rec->displayColumns = 16;
    rec->keyCount = 20;
    rec->functionKeyCount = 6;
    // Index 39 ends at byte 60 + 40 * 4 = 220, exactly where the function keys start. Function key
    // 31 likewise ends at 476, where screenCount follows, so both arrays are checked up to their
    // neighbours.
    rec->keys[39] = 0xC00C;
    rec->functionKeys[31] = MmiFunctionKey{8, 0, 5};
    rec->screenCount = 100;
    rec->tagCount = 4;
    rec->presentationMode = 1;
    rec->rotationSeconds = 3;
    rec->refreshIndex = 4;
    rec->messageFormat = 7;
    rec->identifierFormat = 6;
    // List 2 entry 5 and list 4 entry 126.
    MmiEntryRecord &e = rec->entries[size_t(127 + 5)];
    e.list = 2;
    e.fieldCount = 1;
    e.fields[15] = MmiFieldRecord{5, 1, 10, 0, 2, 300, 0x8003};
    e.lines[3][0] = 'Z';
    rec->entries[size_t(3 * 127 + 126)].list = 4;
    rec->supervisor.password[0] = 'S';
    rec->supervisor.ranges[7] = -1;
    rec->operatorLevel.ranges[0] = 12;
    rec->flags = 1;

    const QByteArray b = rec->toBytes();
    LeReader in(b);
    EXPECT_EQ(in.i32At(0), 3);
    EXPECT_EQ(in.i32At(4), 2);
    // The explicit length of 9 keeps the terminating zero in the comparison, so the name must end
    // right after its 8 characters.
    EXPECT_EQ(b.mid(8, 9), QByteArray("IHM 16x2\0", 9));
    EXPECT_EQ(in.u8At(40), 1);
    EXPECT_EQ(in.u8At(41), 0x5A);
    EXPECT_EQ(in.i32At(44), 2);
    EXPECT_EQ(in.i32At(48), 16);
    EXPECT_EQ(in.i32At(52), 20);
    EXPECT_EQ(in.i32At(56), 6);
    EXPECT_EQ(in.i32At(60 + 39 * 4), 0xC00C);
    EXPECT_EQ(in.i32At(220 + 31 * 8), 8);
    EXPECT_EQ(in.i16At(220 + 31 * 8 + 6), 5);
    EXPECT_EQ(in.i32At(476), 100);
    EXPECT_EQ(in.i32At(480), 4);
    EXPECT_EQ(in.i32At(484), 1);
    EXPECT_EQ(in.i32At(488), 3);
    EXPECT_EQ(in.i32At(492), 4);
    EXPECT_EQ(in.i32At(496), 7);
    EXPECT_EQ(in.i32At(500), 6);
    // Comes to 508 + 132 * 432 = 57532. The number is spelled out instead of using EntriesOffset
    // and Size, so changed constants cannot move the expectation along with the code.
    const int entry = 508 + ((2 - 1) * 127 + 5) * 432;
    EXPECT_EQ(in.i32At(entry + 4), 2);
    EXPECT_EQ(in.i32At(entry + 8), 1);
    const int field = entry + 12 + 15 * 12;
    EXPECT_EQ(in.u8At(field), 5);
    EXPECT_EQ(in.u8At(field + 1), 1);
    EXPECT_EQ(in.u8At(field + 2), 10);
    EXPECT_EQ(in.i32At(field + 4), 2);
    EXPECT_EQ(in.i16At(field + 8), 300);
    // Read unsigned because bit 15 is set: a signed read would give -32765 instead of 0x8003.
    EXPECT_EQ(in.u16At(field + 10), 0x8003);
    EXPECT_EQ(in.u8At(entry + 204 + 3 * 41), 'Z');
    EXPECT_EQ(in.i32At(508 + (3 * 127 + 126) * 432 + 4), 4);
    EXPECT_EQ(in.u8At(219964), 'S');
    EXPECT_EQ(in.i32At(219964 + 12 + 7 * 4), -1);
    EXPECT_EQ(in.i32At(220048 + 12), 12);
    EXPECT_EQ(in.u32At(220132), 1u);
}

TEST(MmiConfigStruct, RoundTripIsByteExact)
{
    // Random content also fills the bytes that no named member covers, such as 42 and 43 behind
    // the status byte. Equal output therefore means that these gaps are carried through as well.
    const QByteArray original = randomBytes(MmiConfigStruct::Size, 104);
    auto rec = std::make_unique<MmiConfigStruct>();
    ASSERT_TRUE(rec->fromBytes(original));
    EXPECT_EQ(rec->toBytes(), original);

    // Starts from the random content, so a byte that reset missed would show up as non-zero.
    rec->reset();
    EXPECT_EQ(rec->toBytes(), QByteArray(MmiConfigStruct::Size, '\0'));
    EXPECT_FALSE(rec->fromBytes(original.left(MmiConfigStruct::Size - 1)));
}

TEST(MmiConfigStruct, FieldCountIsClamped)
{
    MmiEntryRecord e;
    // The first element names std::pair so that the type of the list can be deduced; the bare
    // braces after it could not supply it. The stored count is limited to 0..16, which keeps loops
    // over the fields inside the array: 17 gives 16 and -1 gives 0.
    for (auto [stored, used] : {std::pair{-1, 0}, {0, 0}, {16, 16}, {17, 16}, {1000, 16}}) {
        e.fieldCount = stored;
        EXPECT_EQ(e.usedFields(), used) << stored;
    }
    // Lines run from 0 to 3. An index on either side gives an empty text instead of reading
    // neighbouring bytes.
    EXPECT_TRUE(e.lineText(4).isEmpty());
    EXPECT_TRUE(e.lineText(-1).isEmpty());
}

// A block cut short reads field by field up to the cut: inside an entry's display
// fields, its lines and the password levels.
TEST(MmiConfigStruct, BlockCutShortKeepsTheWholeFieldsBeforeTheCut)
{
    const QByteArray body = randomBytes(MmiConfigStruct::Size, 9);
    const int entry = MmiConfigStruct::EntriesOffset + 200 * MmiEntryRecord::Size;
    const int field = entry + 12 + 3 * MmiFieldRecord::Size;
    const int lines = entry + 12 + MmiEntryRecord::MaxFields * MmiFieldRecord::Size;
    // cut is the number of bytes supplied, whole the number expected to survive. A field counts
    // only if all its bytes arrived: with field + 6 the four-byte data type at field + 4 has two
    // bytes, so the result falls back to field + 4.
    struct Case {
        int cut, whole;
    } cases[] = {{1, 0},
                 {field, field},
                 {field + 3, field + 3},       // the byte fields are whole
                 {field + 6, field + 4},       // inside the data type
                 {lines + 50, lines + 41},     // inside the second line
                 {MmiConfigStruct::OperatorOffset + 14, MmiConfigStruct::OperatorOffset + 12},
                 {MmiConfigStruct::Size - 1, MmiConfigStruct::FlagsOffset + 4}};
    for (const Case &c : cases)
        EXPECT_TRUE(readsCutShort<MmiConfigStruct>(body, c.cut, c.whole));
}
