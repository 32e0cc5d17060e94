/*
 * Pins down the lookups over the model and firmware tables: names, numbers, groups, version text,
 * and which firmware a device accepts. Both tables close with an end row whose values double as
 * the answer for unknown input, so the cases probe gaps, the end rows and values beyond them.
 */
#include "comm/DeviceModelCatalogue.h"

#include "tests/GTestQt.h"

#include <gtest/gtest.h>

TEST(DeviceModelCatalogue, TablesEndWithTheirEndRows)
{
    ASSERT_FALSE(ModelTable().empty());
    EXPECT_EQ(ModelTable().back().code, 241);
    EXPECT_EQ(ModelTable().back().nameId, 15101);
    EXPECT_EQ(FirmwareKindTable().back().kind, 251);
    // Starting at -1 lets kind 0 be the first row, and the strict comparison also rules out
    // duplicate kinds.
    int previous = -1;
    for (const FirmwareKindRow &row : FirmwareKindTable()) {
        EXPECT_GT(row.kind, previous) << "kinds ascend, the name scan relies on it";
        previous = row.kind;
    }
}

TEST(DeviceModelCatalogue, ModelLookups)
{
    EXPECT_EQ(DeviceModelName(33), QStringLiteral("R4N_G3"));
    EXPECT_EQ(DeviceModelName(21), QStringLiteral("YOKT990_PLC"));
    // Code 0 has a name of its own, "not defined", distinct from the "not identified" given for
    // unknown codes and for the end row's code 241.
    EXPECT_EQ(DeviceModelName(0), QStringLiteral("Não definido"));
    EXPECT_EQ(DeviceModelName(7), QStringLiteral("Não identificado"));
    EXPECT_EQ(DeviceModelName(241), QStringLiteral("Não identificado"));

    // The first row in table order wins for numbers that two codes share.
    EXPECT_EQ(ModelCodeOfNumber(900), 17);
    EXPECT_EQ(ModelCodeOfNumber(910), 18);
    EXPECT_EQ(ModelCodeOfNumber(0), 64);
    EXPECT_EQ(ModelCodeOfNumber(123), 241);

    // Code 19 has number 900, yet 900 leads back to code 17, so going from code to number and back
    // can change the code.
    EXPECT_EQ(ModelNumberOfCode(19), 900);
    EXPECT_EQ(ModelNumberOfCode(3), 400);
    // An unknown code gives 0, which is also a number in the table: looking 0 up again yields code
    // 64, not the unknown code 241.
    EXPECT_EQ(ModelNumberOfCode(123), 0);

    EXPECT_EQ(ModelGroupOfCode(48), 1);
    EXPECT_EQ(ModelGroupOfCode(6), 0);
    EXPECT_EQ(ModelGroupOfCode(123), 0);
}

TEST(DeviceModelCatalogue, FirmwareKindNames)
{
    EXPECT_EQ(FirmwareKindName(0), QStringLiteral("Não definido"));
    EXPECT_EQ(FirmwareKindName(11), QStringLiteral("PLC GII-DUO"));
    EXPECT_EQ(FirmwareKindName(250), QStringLiteral("LOADER"));
    // Kinds the table does not list, below its last row and above it.
    EXPECT_EQ(FirmwareKindName(20), QStringLiteral("Não identificado"));
    EXPECT_EQ(FirmwareKindName(-3), QStringLiteral("Não identificado"));
    EXPECT_EQ(FirmwareKindName(251), QStringLiteral("Não identificado"));
    EXPECT_EQ(FirmwareKindName(300), QStringLiteral("Não identificado"));
}

TEST(DeviceModelCatalogue, FirmwareVersionText)
{
    // The last two digits form the third part, padded to two places: 1203 gives 1, 2 and 03. For
    // 950 the hundreds digit moves to the first part and the second is 0, so it reads 9.0.50 and
    // not 0.9.50.
    const struct { int version; const char *text; } cases[] = {
        {1203, "1.2.03"}, {950, "9.0.50"}, {2000, "2.0.00"}, {0, "0.0.00"}, {7, "0.0.07"}, {10999, "10.9.99"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatFirmwareVersionText(c.version), QString::fromLatin1(c.text)) << c.version;
}

TEST(DeviceModelCatalogue, FirmwareKindClasses)
{
    for (int kind : {10, 11, 52, 53, 54}) {
        EXPECT_TRUE(IsGIIFirmwareKind(kind)) << kind;
        EXPECT_FALSE(IsGIIIFirmwareKind(kind)) << kind;
    }
    for (int kind : {12, 13, 55, 56, 57}) {
        EXPECT_TRUE(IsGIIIFirmwareKind(kind)) << kind;
        EXPECT_FALSE(IsGIIFirmwareKind(kind)) << kind;
    }
    for (int kind : {1, 11, 56})
        EXPECT_TRUE(IsPlcFirmwareKind(kind)) << kind;
    for (int kind : {0, 2, 30, 50, 250})
        EXPECT_FALSE(IsPlcFirmwareKind(kind)) << kind;
}

TEST(DeviceModelCatalogue, FirmwareCompatibility)
{
    // Sharing a class is not enough: 11 and 10 are both GII kinds but do not match, while 52 and
    // 10 do. The order of arguments matters too, as device 250 takes a file of kind 12 but device
    // 12 refuses one of kind 250.
    const struct { int device, file; bool ok; } cases[] = {
        {52, 10, true}, {10, 54, true}, {1, 51, true}, {57, 12, true}, {13, 13, true},
        {1, 10, false}, {10, 12, false}, {11, 10, false}, {13, 12, false},
        {250, 12, true}, {12, 250, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsFirmwareCompatible(c.device, c.file), c.ok) << c.device << " " << c.file;
}
