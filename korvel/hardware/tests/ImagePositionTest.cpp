#include "korvel/hardware/ImagePosition.h"

#include <gtest/gtest.h>

namespace {

// A list of 3-byte entries {id, 0, slot}.
QByteArray list3(std::initializer_list<int> ids)
{
    QByteArray l(1, char(ids.size()));
    int slot = 0;
    for (int id : ids)
        l.append(char(id)).append('\0').append(char(slot++));
    return l;
}

// A controller list of 4-byte entries {id, slot, status, revision}.
QByteArray list4(std::initializer_list<int> ids)
{
    QByteArray l(1, char(ids.size()));
    int slot = 0;
    for (int id : ids)
        l.append(char(id)).append(char(slot++)).append('\0').append('\0');
    return l;
}

} // namespace

TEST(ImagePosition, WordsOfEachBus)
{
    struct Case {
        int (*f)(const QByteArray &, int, int);
        QByteArray list;
        int cls, number, expected;
    };
    const Case cases[] = {
        // The generator of module 96 holds output words 0-1.
        {R4NG3OperandOffset, list4({96, 208}), 4003, 0, 2},
        {R4NG3OperandOffset, list4({96, 208}), 4002, 0, 0},
        {R4NG3OperandOffset, list4({96, 208}), 4006, 0, -1},
        // Counters take two words on this bus, one on the second-generation one.
        {R4NG3OperandOffset, list4({80, 212}), 4002, 0, 4},
        {R4NG3OperandOffset, list4({80, 212}), 4006, 1, 2},
        {R4NOperandOffset, list3({80, 212}), 4006, 1, 1},
        {R4NOperandOffset, list3({80, 212}), 4002, 0, 2},
        {KYV19XOperandOffset, list4({35, 35}), 4003, 0, 0},
        {KYV19XOperandOffset, list4({35, 35}), 4003, 1, 3},
        {KYV19XOperandOffset, list4({35, 35}), 4002, 9, 9},
        {KYV170OperandOffset, list3({19, 35}), 4002, 0, 1},
        {YOKT990OperandOffset, list3({19}), 4006, 0, 1},
        // Digital classes give the image byte.
        {KYV170OperandOffset, list3({19}), 4001, 17, 2},
        // Operands past the bus's channels.
        {KYV170OperandOffset, list3({51}), 4002, 1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.f(c.list, c.cls, c.number), c.expected) << c.cls << " " << c.number;
}

TEST(ImagePosition, UnacceptableListsGiveNoPosition)
{
    QByteArray many(1, char(25));
    many.append(QByteArray(75, char(208)));
    EXPECT_EQ(R4NOperandOffset(many, 4000, 0), -1);
    EXPECT_EQ(KYV170OperandOffset(list3({35, 35, 35}), 4000, 0), -1);
    EXPECT_EQ(YOKT990OperandOffset(list3({19, 19}), 4002, 0), -1);
    EXPECT_EQ(KYV170OperandOffset(QByteArray(), 4002, 0), -1);
    // A count beyond the bytes given.
    QByteArray cut = list4({35, 35});
    cut.chop(3);
    EXPECT_EQ(KYV19XOperandOffset(cut, 4002, 0), -1);
    EXPECT_EQ(ModelOperandOffset(500, list3({19}), 4002, 0), -1);
    EXPECT_EQ(ModelOperandOffset(950, list3({19}), 4002, 0), 0);
}

TEST(ImagePosition, ProgramImageListsOfTheThirdGeneration)
{
    // 2-byte entries {id, slot}: the same layouts as the controller lists.
    const QByteArray image("\x02\x60\x00\xD0\x01", 5); // [96, 208]
    EXPECT_EQ(R4NG3ImageOperandOffset(image, 4003, 0), 2);
    EXPECT_EQ(R4NG3ImageOperandOffset(image, 4004, 0), 0);
    const QByteArray two35("\x02\x23\x00\x23\x01", 5);
    EXPECT_EQ(KYV19XImageOperandOffset(two35, 4003, 1), 3);
    EXPECT_EQ(KYV19XImageOperandOffset(two35.left(4), 4003, 1), -1);
    EXPECT_EQ(KYV19XImageOperandOffset(QByteArray("\x03\x23\x00\x23\x01\x23\x02", 7), 4000, 0), -1);
}
