// The editing steps of the hardware configuration on the delivered controller database.

#include "korvel/hardware/AppSetupRules.h"
#include "korvel/hardware/EqpConfigEditor.h"
#include "korvel/hardware/FifoArea.h"

#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TPlcDb.h"

#include <gtest/gtest.h>

namespace {

const TPlcDb &deliveredDb()
{
    static const TPlcDb db(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVELDB0416.hsf"));
    return db;
}

ModuleSpecStruct spec(int32_t code)
{
    ModuleSpecStruct s;
    EXPECT_EQ(deliveredDb().ReadModuleSpec(code, s), 0) << code;
    return s;
}

// A rack with modules in the given slots, records in the given order.
RackConfigStruct rackWith(std::initializer_list<std::pair<int32_t, int>> modules)
{
    RackConfigStruct r;
    r.code = 700;
    r.slotCount = 24;
    int i = 0;
    for (const auto &[code, slot] : modules) {
        r.modules[size_t(i)].code = code;
        r.modules[size_t(i)].slot = slot;
        ++i;
    }
    r.moduleCount = i;
    return r;
}

} // namespace

TEST(EqpConfigEditor, SortRackOrdersBySlotAndLeavesUnsortableRacks)
{
    RackConfigStruct r = rackWith({{107400000, 3}, {107300000, 0}, {107450000, 1}});
    EqpConfigEditor::SortRack(r);
    EXPECT_EQ(r.modules[0].slot, 0);
    EXPECT_EQ(r.modules[1].slot, 1);
    EXPECT_EQ(r.modules[2].slot, 3);
    EXPECT_EQ(r.modules[2].code, 107400000);
    EXPECT_EQ(EqpConfigEditor::ModuleAtSlot(r, 3), 2);
    EXPECT_EQ(EqpConfigEditor::ModuleAtSlot(r, 2), -1);

    // A module in slot 16 cannot be placed: the rack stays exactly as it was.
    RackConfigStruct high = rackWith({{107400000, 16}, {107300000, 0}});
    const QByteArray before = [&] {
        CtrlConfigStruct c;
        c.racks[0] = high;
        return c.toBytes();
    }();
    EqpConfigEditor::SortRack(high);
    CtrlConfigStruct after;
    after.racks[0] = high;
    EXPECT_EQ(after.toBytes(), before);
}

TEST(EqpConfigEditor, ControllerChangeCarriesSetupWordsAndClearsTerminalOnlyOnApply)
{
    const TPlcDb &db = deliveredDb();
    ASSERT_EQ(db.Status(), 0);
    CtrlConfigStruct original;
    EqpConfigEditor::ClearBlock(original);
    original.timerResolution = 3;
    original.textCount = 40;
    original.fifoConfig[4] = 2;

    // A new project's controller: only the timer resolution would be carried, and there
    // is no old controller at all.
    EqpConfigEditor fresh(original, db);
    ASSERT_EQ(fresh.SetController(*db.FindControllerByModel(720)), 0);
    EXPECT_EQ(fresh.Config().timerResolution, 0);
    EXPECT_EQ(fresh.Config().modelCode, 720);
    EXPECT_EQ(fresh.Config().rackCount, 1);
    EXPECT_EQ(fresh.Config().maxRacks, 6);
    EXPECT_EQ(fresh.Config().analogScan, -1);

    // From 720 to 902 (a device group): text count, FIFO area and timer resolution kept.
    CtrlConfigStruct g3 = fresh.Config();
    g3.timerResolution = 2;
    g3.textCount = 40;
    g3.fifoConfig[4] = 2;
    EqpConfigEditor change(g3, db);
    ASSERT_EQ(change.SetController(*db.FindControllerByModel(902)), 0);
    EXPECT_EQ(change.Config().timerResolution, 2);
    EXPECT_EQ(change.Config().textCount, 40);
    EXPECT_EQ(change.Config().fifoConfig[4], 2);
    // Its fixed module sits in slot 0 of the base rack.
    EXPECT_EQ(change.Config().racks[0].moduleCount, 1);
    EXPECT_EQ(change.Config().racks[0].modules[0].code, 108900000);

    // From 200 (no device group) to 900: the setup words go, only the timer stays.
    CtrlConfigStruct g1;
    EqpConfigEditor first(g1, db);
    ASSERT_EQ(first.SetController(*db.FindControllerByModel(200)), 0);
    EXPECT_EQ(first.Config().analogScan, 0);
    first.Config().timerResolution = 4;
    first.Config().textCount = 12;
    EqpConfigEditor to900(first.Config(), db);
    ASSERT_EQ(to900.SetController(*db.FindControllerByModel(900)), 0);
    EXPECT_EQ(to900.Config().timerResolution, 4);
    EXPECT_EQ(to900.Config().textCount, 0);
    EXPECT_EQ(to900.Config().analogScan, -1);

    // The terminal model words are cleared when the copy is applied, never before.
    AppConfigStruct d;
    MmiConfigStruct terminal;
    terminal.modelId = 7;
    terminal.modelType = 2;
    terminal.modelName[0] = 'X';
    terminal.modelName[4] = 'Y';
    EXPECT_TRUE(change.TerminalModelCleared());
    EXPECT_EQ(terminal.modelId, 7);
    change.Apply(d, terminal);
    EXPECT_EQ(terminal.modelId, 0);
    EXPECT_EQ(terminal.modelType, 0);
    EXPECT_EQ(terminal.modelName[0], 0);
    EXPECT_EQ(terminal.modelName[4], 'Y');
    EXPECT_EQ(d.ctrl.modelCode, 902);
}

TEST(EqpConfigEditor, PlacingReplacingAndDeletingModules)
{
    const TPlcDb &db = deliveredDb();
    EqpConfigEditor e(CtrlConfigStruct(), db);
    ASSERT_EQ(e.SetController(*db.FindControllerByModel(700)), 0);
    RackConfigStruct &rack = e.Config().racks[0];
    ASSERT_EQ(rack.moduleCount, 1); // the fixed processor
    EXPECT_EQ(rack.modules[0].kind, 5001);

    const ModuleSpecStruct inputs = spec(107400000), outputs = spec(107450000), analog = spec(107570000);
    ASSERT_EQ(e.PlaceModule(0, inputs, 3), 0);
    ASSERT_EQ(e.PlaceModule(0, outputs, 1), 0);
    ASSERT_EQ(e.PlaceModule(0, analog, 2), 0);
    EXPECT_EQ(rack.moduleCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rack.modules[size_t(i)].slot, i);
    EXPECT_EQ(rack.modules[3].channelCount, 16);
    EXPECT_EQ(rack.modules[3].channels[0].kind, 4001);
    EXPECT_FALSE(rack.modules[3].channels[0].text().isEmpty());

    // Replacing the module in slot 2 keeps the count and the neighbours.
    ASSERT_EQ(e.PlaceModule(0, inputs, 2), 0);
    EXPECT_EQ(rack.moduleCount, 4);
    EXPECT_EQ(rack.modules[2].code, inputs.Code);
    EXPECT_EQ(rack.modules[3].code, inputs.Code);
    EXPECT_EQ(rack.modules[1].code, outputs.Code);

    EXPECT_TRUE(e.DeleteModule(0, 1));
    EXPECT_FALSE(e.DeleteModule(0, 1));
    EXPECT_EQ(rack.moduleCount, 3);
    EXPECT_EQ(rack.modules[1].slot, 2);

    // A 17th module is refused and the rack stays as it was.
    for (int slot = 4; rack.moduleCount < 16; ++slot)
        ASSERT_EQ(e.PlaceModule(0, outputs, slot), 0);
    const RackConfigStruct full = rack;
    EXPECT_EQ(e.PlaceModule(0, outputs, 20), EqpConfigEditor::ErrTooManyModules);
    EXPECT_EQ(rack.moduleCount, 16);
    EXPECT_EQ(rack.modules[15].code, full.modules[15].code);
    EXPECT_EQ(rack.modules[15].slot, full.modules[15].slot);

    // A module specification with more channels than a record takes stops at 32.
    ModuleSpecStruct wide = inputs;
    wide.ChannelCount = 40;
    wide.ChannelKinds.fill(inputs.ChannelKinds[0]);
    EqpConfigEditor w(CtrlConfigStruct(), db);
    ASSERT_EQ(w.SetController(*db.FindControllerByModel(700)), 0);
    ASSERT_EQ(w.PlaceModule(0, wide, 1), 0);
    EXPECT_EQ(w.Config().racks[0].modules[1].channelCount, 32);
}

TEST(EqpConfigEditor, RacksUpToTheControllerAndBlockLimits)
{
    const TPlcDb &db = deliveredDb();
    EqpConfigEditor e(CtrlConfigStruct(), db);
    ASSERT_EQ(e.SetController(*db.FindControllerByModel(700)), 0);
    for (int i = 1; i < 6; ++i)
        ASSERT_EQ(e.AddRack(701), 0) << i;
    EXPECT_EQ(e.AddRack(701), -1); // the controller's six racks
    EXPECT_EQ(e.Config().rackCount, 6);
    EXPECT_EQ(e.AddRack(123456), -1);

    // A database promising more racks than the block holds stops at eight.
    e.Config().maxRacks = 12;
    EXPECT_EQ(e.AddRack(701), 0);
    EXPECT_EQ(e.AddRack(701), 0);
    EXPECT_EQ(e.AddRack(701), EqpConfigEditor::ErrRackCount);
    EXPECT_EQ(e.Config().rackCount, 8);

    EXPECT_TRUE(e.DeleteLastRack());
    EXPECT_EQ(e.Config().rackCount, 7);
    EXPECT_EQ(e.Config().racks[7].code, 0);
    while (e.Config().rackCount > 1)
        ASSERT_TRUE(e.DeleteLastRack());
    EXPECT_FALSE(e.DeleteLastRack()); // never the base rack
}

TEST(FifoArea, SizesFieldsAndTypes)
{
    FifoArea a;
    ASSERT_TRUE(a.TrySetSizeKb(0, 1000));
    ASSERT_TRUE(a.TrySetSizeKb(1, 1000));
    ASSERT_TRUE(a.TrySetSizeKb(2, 47));
    EXPECT_FALSE(a.TrySetSizeKb(3, 1)); // 2048 in all
    EXPECT_EQ(a.SizeKb(3), 0);
    EXPECT_TRUE(a.TrySetSizeKb(2, 46));
    EXPECT_TRUE(a.TrySetSizeKb(3, 1));

    a.SetFieldCount(1, 3);
    for (int f = 0; f < 3; ++f) {
        a.SetFieldType(1, f, 258);
        a.SetFieldQuantity(1, f, 10 + f);
    }
    a.SetFieldCount(1, 1);
    a.SetFieldCount(1, 3);
    EXPECT_EQ(a.FieldType(1, 0), 258);
    EXPECT_EQ(a.FieldType(1, 1), 0);
    EXPECT_EQ(a.FieldQuantity(1, 2), 0);

    // Layout: count at 4, collector at 8, record 1 from 36 with its fields from 42.
    a.SetCount(2);
    a.SetCollector(true);
    a.SetTextIndex(1, 0x1234);
    EXPECT_EQ(a.Bytes().at(4), 2);
    EXPECT_EQ(a.Bytes().at(8), 1);
    EXPECT_EQ(uint8_t(a.Bytes().at(38)), 0x34);
    EXPECT_EQ(uint8_t(a.Bytes().at(42)), 0x02); // 258 little-endian
    EXPECT_EQ(uint8_t(a.Bytes().at(43)), 0x01);

    EXPECT_EQ(FifoArea::TypeIndex(0), 0);
    EXPECT_EQ(FifoArea::TypeIndex(200), 0);
    EXPECT_EQ(FifoArea::TypeIndex(1281), 6);
    EXPECT_EQ(FifoArea::TypeIndex(300), -1);

    // Bytes the area does not name survive a round trip.
    std::array<char, FifoArea::Size> stored{};
    stored[0] = 9;
    stored[9] = 8;
    stored[114] = 7;
    FifoArea b(stored);
    b.ClearRecord(3);
    EXPECT_EQ(b.toArray(), stored);
}

TEST(AppSetupRules, LimitsAndBudgets)
{
    EXPECT_EQ(AppSetupRules::LimitsOf(1).r, 16384);
    EXPECT_EQ(AppSetupRules::LimitsOf(3).l, 18432);
    // Without a controller the smallest limits hold.
    EXPECT_EQ(AppSetupRules::LimitsOf(0).d, 3072);
    EXPECT_EQ(AppSetupRules::FlashBudget(501), 16384);
    EXPECT_EQ(AppSetupRules::FlashBudget(902), 36864);
    EXPECT_EQ(AppSetupRules::FlashBudget(900), 12288);
    EXPECT_FALSE(AppSetupRules::InBudgetGroup(700));
    AppConfigStruct d;
    d.flCountR = 1;
    d.flCountM = 1;
    d.flCountD = 1;
    d.flWord4 = 1;
    EXPECT_EQ(AppSetupRules::FlashSize(d), 57);
    EXPECT_EQ(AppSetupRules::LastFreeM(120), -1);
}
