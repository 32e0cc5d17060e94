/*
 * Checks the module tables of five controller buses and the lookups that rest on them: from order
 * code to id, from id to name and operand counts, and from a module list to the first operand of
 * one module. The lists are built byte by byte by two helpers, one for each entry size, and the
 * expected positions are sums of the counts of the modules listed earlier. The last test asks the
 * same questions through device descriptors, to see that each one answers from its own bus.
 */
#include "korvel/hardware/ModuleCatalogues.h"
#include "korvel/hardware/TPlcDevice.h"

#include "support/Texts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ModuleCatalogue::Bus;

// A second-generation list of 3-byte entries {id, 0, slot}.
QByteArray list3(std::initializer_list<std::pair<int, int>> modules)
{
    // The count byte comes first. {{16, 1}, {16, 2}} becomes the seven bytes 2, 16, 0, 1, 16, 0,
    // 2. The slot is the caller's, so it may differ from the position in the list.
    QByteArray l(1, char(modules.size()));
    for (const auto &[id, slot] : modules)
        l.append(char(id)).append('\0').append(char(slot));
    return l;
}

// A controller list of 4-byte entries {id, slot, status, revision}.
QByteArray list4(std::initializer_list<std::pair<int, int>> modules)
{
    // Here the slot is the second byte of an entry, not the third: {{192, 0}, {96, 5}} becomes 2,
    // 192, 0, 0, 0, 96, 5, 0, 0.
    QByteArray l(1, char(modules.size()));
    for (const auto &[id, slot] : modules)
        l.append(char(id)).append(char(slot)).append('\0').append('\0');
    return l;
}

} // namespace

TEST(ModuleCatalogue, EveryTableStartsUndefAndEndsWithItsEndRow)
{
    struct Case {
        Bus bus;
        int32_t endCode;
        bool named;
        std::size_t rows;
    };
    // The row counts include the undefined first row and the end row, so the 3 rows of YOKT990
    // hold one real module and the 21 of R4NG3 hold 19. Names are compared only where the table is
    // marked as named.
    const Case cases[] = {{Bus::YOKT990, 109900001, false, 3},
                          {Bus::R4N, 107600001, true, 10},
                          {Bus::R4NG3, 107601001, true, 21},
                          {Bus::KYV170, 108520001, false, 6},
                          {Bus::KYV19X, 108510001, true, 5}};
    for (const Case &c : cases) {
        const auto rows = ModuleCatalogue::Rows(c.bus);
        // This has to be an ASSERT: front() and back() below must not be reached with an empty
        // table.
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows.front().code, 0);
        EXPECT_EQ(rows.front().id, 0);
        EXPECT_EQ(rows.back().code, c.endCode);
        EXPECT_EQ(rows.back().id, 0);
        for (int32_t n : rows.back().counts)
            EXPECT_EQ(n, 0);
        if (c.named) {
            EXPECT_STREQ(rows.front().name, "Undef");
            EXPECT_STREQ(rows.back().name, "Invalid");
        }
        // Every id is found again from its code with any last three digits.
        for (std::size_t i = 1; i + 1 < rows.size(); ++i)
            EXPECT_EQ(ModuleCatalogue::IdOfCode(c.bus, rows[i].code + 999), rows[i].id) << rows[i].code;
    }
}

TEST(ModuleCatalogue, LookupsByCodeAndId)
{
    // Codes match without their last three digits, so 107571999 still finds 212. A code the bus
    // does not list gives 0: 107572000 is unknown to R4N but is module 210 on R4NG3.
    EXPECT_EQ(R4NModuleIdOfCode(107571000 + 999), 212);
    EXPECT_EQ(R4NModuleIdOfCode(107572000), 0);
    EXPECT_EQ(R4NG3ModuleIdOfCode(107572000), 210);
    EXPECT_EQ(YOKT990ModuleIdOfCode(0), 0);
    // 108520500 shares its leading digits with this bus's end row, 108520001, yet must give module
    // 67 and not the end row's id 0.
    EXPECT_EQ(KYV170ModuleIdOfCode(108520500), 67);
    EXPECT_EQ(KYV19XModuleIdOfCode(108520000), 0);

    // Id 0 is the undefined row and counts as a known module. An id without a row, such as 1,
    // takes the name "Invalid" and is not known.
    EXPECT_STREQ(R4NG3ModuleName(0), "Undef");
    EXPECT_STREQ(R4NG3ModuleName(1), "Invalid");
    EXPECT_STREQ(R4NModuleName(96), "Invalid"); // KIQ161 is on the R4N_G3 bus only
    EXPECT_STREQ(KYV19XModuleName(51), "QAV560");
    EXPECT_TRUE(R4NG3IsKnownModule(0));
    EXPECT_FALSE(R4NG3IsKnownModule(1));
    EXPECT_FALSE(KYV19XIsKnownModule(67));

    // The two bases are independent of each other: 96 has both, 148 only the status base and, on
    // KYV19X, 19 only the configuration base.
    EXPECT_EQ(R4NG3HasConfigBase(96), 1);
    EXPECT_EQ(R4NG3HasStatusBase(96), 1);
    EXPECT_EQ(R4NG3HasConfigBase(148), 0);
    EXPECT_EQ(R4NG3HasStatusBase(148), 1);
    EXPECT_EQ(R4NHasConfigBase(208), 1);
    EXPECT_EQ(R4NHasConfigBase(250), 0);
    EXPECT_EQ(KYV19XHasConfigBase(19), 1);
    EXPECT_EQ(KYV19XHasStatusBase(19), 0);

    // -1 means that the question has no answer, because the class (4014, 3999) or the module (97)
    // is not known. 0 is a real count: id 0 is known and has no operands.
    EXPECT_EQ(R4NG3OperandCount(96, OperandClass::FrequencyGenerator), 1);
    EXPECT_EQ(R4NG3OperandCount(96, OperandClass(4014)), -1);
    EXPECT_EQ(R4NG3OperandCount(96, OperandClass(3999)), -1);
    EXPECT_EQ(R4NG3OperandCount(97, OperandClass::DigitalInput), -1);
    EXPECT_EQ(R4NG3OperandCount(0, OperandClass::DigitalInput), 0);
    EXPECT_EQ(KYV19XOperandCount(19, OperandClass::FastCounter), 2);
    EXPECT_EQ(KYV170OperandCount(67, OperandClass::R422), 1);
    EXPECT_EQ(R4NOperandCount(144, OperandClass::R235), 1);

    EXPECT_EQ(R4NMaxSlots(), 24);
    EXPECT_EQ(R4NG3MaxRacks(), 6);
    EXPECT_EQ(KYV170MaxSlots(), 2);
    EXPECT_EQ(KYV19XMaxRacks(), 1);
    EXPECT_EQ(YOKT990MaxSlots(), 1);
    EXPECT_EQ(R4NSlotTableSize(), 104);
    EXPECT_EQ(OperandClassOf(ChannelKind::AnalogInput), OperandClass::AnalogInput);
    EXPECT_EQ(int(OperandClassOf(ChannelKind::DigitalInput)), 4000);
}

TEST(ModuleCatalogue, FirstOperandOfAModule)
{
    // Each module 16 brings 16 digital inputs, so the one in slot 2 starts at 16. A slot that is
    // not listed gives -1, and so does a class the module does not have, even when the sum before
    // it would be 0.
    const QByteArray inputs = list3({{16, 1}, {16, 2}});
    EXPECT_EQ(R4NFirstOperandOfSlot(inputs, 1, OperandClass::DigitalInput), 0);
    EXPECT_EQ(R4NFirstOperandOfSlot(inputs, 2, OperandClass::DigitalInput), 16);
    EXPECT_EQ(R4NFirstOperandOfSlot(inputs, 3, OperandClass::DigitalInput), -1);
    EXPECT_EQ(R4NFirstOperandOfSlot(inputs, 1, OperandClass::DigitalOutput), -1);
    EXPECT_EQ(R4NFirstOperandOfSlot(inputs, 2, OperandClass::DigitalOutput), -1);

    // An unlisted module before the one asked for adds its count of -1.
    EXPECT_EQ(R4NG3FirstOperandOfSlot(list4({{1, 0}, {192, 1}}), 1, OperandClass::DigitalInput), -1);
    // The module is found by its slot byte, not its place: 96 is second in the list but sits in
    // slot 5. The 8 outputs of module 192 come before it.
    EXPECT_EQ(R4NG3FirstOperandOfSlot(list4({{192, 0}, {96, 5}}), 5, OperandClass::DigitalOutput), 8);
    EXPECT_EQ(KYV19XFirstOperandOfSlot(list4({{35, 0}, {35, 1}}), 1, OperandClass::AnalogInput), 8);

    // By position on the KYV170 bus.
    const QByteArray kyv = list3({{19, 0}, {51, 1}});
    // The index counts list entries from 0. Module 19 brings 8 digital inputs, so entry 1 starts
    // at 8; it has no analog inputs, and entry 2 is past the end.
    EXPECT_EQ(KYV170FirstOperandOfModule(kyv, 1, OperandClass::DigitalInput), 8);
    EXPECT_EQ(KYV170FirstOperandOfModule(kyv, 0, OperandClass::AnalogInput), -1);
    EXPECT_EQ(KYV170FirstOperandOfModule(kyv, 2, OperandClass::DigitalInput), -1);

    // A list shorter than its count is not read past its bytes.
    EXPECT_EQ(R4NFirstOperandOfSlot(inputs.left(5), 2, OperandClass::DigitalInput), -1);
    EXPECT_EQ(KYV170FirstOperandOfModule(QByteArray(), 0, OperandClass::DigitalInput), -1);
}

TEST(ModuleCatalogue, ExpansionModuleTexts)
{
    // 0x0416 is the Windows language id of Brazilian Portuguese, which the expected texts are in.
    SetTextLanguage(0x0416);
    // An id without a text gives a null string, which isNull() tells apart from an empty one.
    EXPECT_TRUE(ExpansionModuleText(20).isNull());
    EXPECT_EQ(ExpansionModuleText(70), QStringLiteral("Não identificado"));
    EXPECT_EQ(ExpansionModuleText(68), QStringLiteral("Não identificado"));
    EXPECT_EQ(ExpansionModuleText(0), QStringLiteral("Não definido"));
    EXPECT_EQ(ExpansionModuleText(67), QStringLiteral("QAH580"));
}

TEST(PlcDevice, DescriptorsForwardToTheirBus)
{
    QByteArray description(64, '\0');
    // Byte 5 of the record carries the device type, which reads back as 33. Cutting the record to
    // 6 bytes still keeps it.
    description[5] = char(TGenericDevice::DeviceR4NG3);
    const TPlcDeviceR4N r4n(description);
    const TPlcDeviceKYV19X kyv(description.left(6)); // a short record is padded, not over-read
    EXPECT_EQ(r4n.GetDeviceType(), 33);
    EXPECT_EQ(kyv.GetDeviceType(), 33);
    EXPECT_EQ(kyv.Description().size(), 64);
    EXPECT_EQ(TGenericDevice::CreateFromRecord(QByteArray()).GetDeviceType(), 0);

    // Called through the base class, the same question gets each descriptor's own answer. Both
    // records carry type 33, yet kyv answers from the KYV19X tables.
    const TPlcDevice &a = r4n, &b = kyv;
    EXPECT_STREQ(a.ModuleName(150), "XIR845");
    EXPECT_STREQ(b.ModuleName(150), "Invalid");
    EXPECT_EQ(a.IsKnownModule(19), 0);
    EXPECT_EQ(b.IsKnownModule(19), 1);
    EXPECT_EQ(a.ModuleIdOfCode(107721000), 96);
    EXPECT_EQ(b.ModuleIdOfCode(108900000), 19);
    EXPECT_EQ(a.MaxSlots(), 24);
    EXPECT_EQ(b.MaxSlots(), 2);
    // Module 96 holds output words 0 and 1, so the first analog output of 208 is at word 2.
    EXPECT_EQ(a.OperandOffset(list4({{96, 0}, {208, 1}}), 4003, 0), 2);
    EXPECT_EQ(b.FirstOperandOfSlot(list4({{35, 0}, {35, 1}}), 1, OperandClass::AnalogOutput), 1);
}
