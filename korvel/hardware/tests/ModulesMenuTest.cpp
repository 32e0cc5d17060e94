// The hardware-modules menu's items, the module register access and the dispatch of an
// item to the module-window registry.

#include "korvel/hardware/HardwareModulesMenu.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/TPlcDevice.h"
#include "korvel/hardware/ui/ModuleMenu.h"
#include "korvel/hardware/ui/ModuleWindows.h"

#include "comm/tests/ControllerAccessFixture.h"
#include "tests/double/SioUnitDouble.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <gtest/gtest.h>

namespace {

using HardwareModulesMenu::Controller;
using HardwareModulesMenu::Fill;

// An R4N slot table: 24 empty slots but the given {slot, id and status word, config}.
QByteArray slotTable(std::initializer_list<std::tuple<int, uint16_t, uint16_t>> entries)
{
    // 104 bytes are an 8-byte head, left zero here, and 24 slots of 4 bytes.
    QByteArray t(104, '\0');
    LeWriter w(t);
    for (int s = 0; s < 24; ++s)
        w.setU16(8 + 4 * s, 0xC0FF), w.setU16(10 + 4 * s, 0xFFFF);
    // The given entries overwrite the empty ones. A slot must lie in 0..23, since slot 23 already
    // ends at byte 104.
    for (const auto &[slot, word, config] : entries)
        w.setU16(8 + 4 * slot, word), w.setU16(10 + 4 * slot, config);
    return t;
}

// A model 700 whose table read succeeds with status 0. The reader holds its own copy of the table,
// so a shortened temporary may be passed in.
Controller r4n(const QByteArray &table, bool halted)
{
    Controller c;
    c.model = 700;
    c.halted = halted;
    c.readSlotTable = [table](QByteArray &out) {
        out = table;
        return 0;
    };
    return c;
}

} // namespace

TEST(ModulesMenu, R4NSlotTable)
{
    // NYF340 (configuration base) in slot 2, status C0h; KEJ360 in 5 with a
    // configuration word; NYF341 in 7 unusable; ZAW840 in 0 with a fault state.
    const QByteArray table = slotTable({{0, 0x8090, 0xFFFF}, {2, 0xC0D0, 0xFFFF}, {5, 0xC010, 0x01AB}, {7, 0xC2D4, 0xFFFF}});
    // Items are numbered by menu position and not by slot: empty slots take no item, so slots 0,
    // 2, 5 and 7 become items 0 to 3 and item 4 stays hidden.
    const auto halted = Fill(r4n(table, true));
    EXPECT_EQ(halted[0].caption, QStringLiteral("ZAW840 [Slot: 00]"));
    // The status byte decides: word 8090h carries 80h where the working modules carry C0h.
    EXPECT_EQ(halted[0].image, HardwareModulesMenu::ImageFault);
    EXPECT_FALSE(halted[0].enabled);
    EXPECT_EQ(halted[1].caption, QStringLiteral("NYF340 [Slot: 02]"));
    EXPECT_TRUE(halted[1].enabled);
    EXPECT_EQ(halted[1].image, HardwareModulesMenu::ImageNormal);
    // The tag packs what the dispatch needs later, the id above the slot: 208 * 256 + 2 = 53250.
    EXPECT_EQ(halted[1].tag, 208 * 256 + 2);
    // A configuration word of FFFFh adds nothing to the caption, which is why only this module
    // shows one.
    EXPECT_EQ(halted[2].caption, QStringLiteral("KEJ360 [Slot: 05] [Cfg: 01ABh]"));
    EXPECT_EQ(halted[2].image, HardwareModulesMenu::ImageNoBase);
    // Halting the controller does not help here: id 16 has no configuration base to open.
    EXPECT_FALSE(halted[2].enabled);
    // Word C2D4h has status C2h, which differs from the usable C0h by bit 1.
    EXPECT_EQ(halted[3].image, HardwareModulesMenu::ImageUnusable);
    EXPECT_FALSE(halted[3].enabled);
    EXPECT_FALSE(halted[4].visible);
    // A configuration base is reachable only while the controller is halted, and the
    // grey entry says so; a faulty or unusable module has no such reason.
    const auto running = Fill(r4n(table, false));
    EXPECT_FALSE(running[1].enabled);
    EXPECT_EQ(running[1].reasonId, 19360);
    EXPECT_EQ(running[0].reasonId, 0);
    EXPECT_EQ(running[3].reasonId, 0);

    // A short table: only the slots received; a failed read: nothing.
    EXPECT_EQ(Fill(r4n(table.left(8 + 4 * 3), true))[1].caption, QStringLiteral("NYF340 [Slot: 02]"));
    // 20 bytes hold slots 0 to 2, and slot 1 is empty, so two items remain. The modules in slots 5
    // and 7 were cut off with the rest of the table.
    EXPECT_FALSE(Fill(r4n(table.left(8 + 4 * 3), true))[2].visible);
    Controller failing = r4n(table, true);
    // A nonzero status from the reader hides the items, whatever the buffer holds.
    failing.readSlotTable = [](QByteArray &) { return 22; };
    EXPECT_FALSE(Fill(failing)[0].visible);
}

TEST(ModulesMenu, ThirdGenerationListsAndExpansionBuses)
{
    Controller g3;
    g3.model = 720;
    g3.halted = false;
    // {id, slot, status, revision}: KIQ161 with status bit 3, NYF342 with bit 1, a fault.
    const QByteArray list("\x04\x60\x01\x08\x21\xD2\x02\x02\x10\x94\x00\x20\x13\xD0\x03\x01\x00", 17);
    g3.readModuleList = [list](QByteArray &out) {
        // The first byte announces four entries of 4 bytes, but 13 bytes carry only 1 + 3 * 4, so
        // the menu has to go by what was received and not by the announced count.
        out = list.left(13); // the fourth entry did not arrive
        return 0;
    };
    const auto items = Fill(g3);
    EXPECT_EQ(items[0].caption, QStringLiteral("KIQ161, Slot: 01, Rev: H.02 - F.01"));
    EXPECT_EQ(items[0].image, HardwareModulesMenu::ImageNormal);
    // Bit 16 of the tag marks an item that goes to the configuration base. ModuleMenu::Open
    // refuses such a tag with ErrRunning while the controller runs. Here 10000h + 96 * 256 + 1 =
    // 90113.
    EXPECT_EQ(items[0].tag, 0x10000 | (96 * 256 + 1));
    EXPECT_EQ(items[1].image, HardwareModulesMenu::ImageUnusable);
    EXPECT_EQ(items[2].caption, QStringLiteral("ZAW841, Slot: 00, Rev: H.01 - F.03"));
    EXPECT_EQ(items[2].image, HardwareModulesMenu::ImageFault);
    // In this generation a faulty module can still be opened, unlike the faulty slot of a model
    // 700.
    EXPECT_TRUE(items[2].enabled);
    EXPECT_FALSE(items[3].visible);

    // The expansion caption expected further down is the Portuguese text, so the language is set
    // before the items are filled.
    SetTextLanguage(0x0416);
    Controller kyv;
    kyv.model = 900;
    kyv.halted = true;
    // An id of 0 means that no module sits at that position.
    kyv.moduleIdAt = [](int n) { return n == 0 ? 35 : 0; };
    const auto one = Fill(kyv);
    EXPECT_EQ(one[0].caption, QStringLiteral("YUB550"));
    // The position on the bus takes the place of the slot in the tag, so the first module has 35 *
    // 256 + 0.
    EXPECT_EQ(one[0].tag, 35 * 256);
    EXPECT_TRUE(one[0].enabled);
    EXPECT_FALSE(one[1].visible);
    kyv.moduleIdAt = [](int n) { return n == 0 ? 19 : 51; };
    kyv.halted = false;
    const auto two = Fill(kyv);
    EXPECT_EQ(two[1].tag, 51 * 256 + 1);
    EXPECT_FALSE(two[1].enabled);
    // A module grey while the controller runs says why; a usable one has nothing to say.
    EXPECT_EQ(two[0].reasonId, 19360);
    EXPECT_EQ(two[1].reasonId, 19360);
    EXPECT_EQ(one[0].reasonId, 0);
    // The reader still reports a module at position 1, so it is the model that limits the menu
    // here.
    kyv.model = 950;
    EXPECT_FALSE(Fill(kyv)[1].visible);

    Controller expansion;
    expansion.model = 501;
    // Neither expansion case sets the halted flag. The item is enabled for firmware type 51 and
    // grey for type 1 through the type alone.
    expansion.firmwareType = 51;
    EXPECT_EQ(Fill(expansion)[0].caption, QStringLiteral("Módulo de expansão 01"));
    EXPECT_TRUE(Fill(expansion)[0].enabled);
    expansion.firmwareType = 1; // a first-generation controller running its program
    EXPECT_FALSE(Fill(expansion)[0].enabled);
    EXPECT_EQ(Fill(expansion)[0].reasonId, 19360);
    expansion.model = 600;
    EXPECT_FALSE(Fill(expansion)[0].visible);
}

TEST(ModulesMenu, DispatchByIdThroughTheRegistry)
{
    // The registry is shared by the whole process and its handlers hold a reference to the local
    // list, so it is emptied before the test and again before the list goes away.
    ModuleWindows::Clear();
    QList<int> opened;
    for (auto bus : {ModuleWindows::Bus::KYV170, ModuleWindows::Bus::R4N})
        for (int id : {35, 67, 208})
            ModuleWindows::Register(bus, id, [&opened](const ModuleWindows::Request &r) {
                opened << r.id * 100 + r.slot;
                return 0;
            });
    // The link keeps its defaults, with no port set: for these generations the id in the tag is
    // enough to choose the outcome. Generations 4 and 1 are tested below with a device behind the
    // port.
    const ModuleMenu::Link link;
    struct Case {
        int generation, tag, status;
    };
    // Status 0 does not prove that a window opened. Id 212 has none registered, and generation 5
    // returns 0 for id 35 although handlers for 35 exist.
    const Case cases[] = {
        {2, 35 * 256 + 1, 0},     {2, 66 * 256, ModuleMenu::ErrNoModule}, {3, 208 * 256 + 4, 0},
        {3, 16 * 256 + 2, ModuleMenu::ErrNoBase}, {3, 97 * 256, ModuleMenu::ErrNoModule},
        {3, 212 * 256 + 3, 0}, // listed, its window not registered: nothing opens
        {5, 35 * 256, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ModuleMenu::Open(link, c.generation, c.tag), c.status) << c.generation << " " << c.tag;
    // Two of the seven cases reach a handler: 35 * 256 + 1 gives 3501 and 208 * 256 + 4 gives
    // 20804.
    EXPECT_EQ(opened, (QList<int>{3501, 20804}));
    ModuleWindows::Clear();
}

TEST(IOModuleAccess, SlotTableReadThroughTheController)
{
    accesstest::DeviceOnPty dev(3);
    const QByteArray table = slotTable({{1, 0xC0D0, 0xFFFF}});
    int status = 0;
    // The handler holds the status by reference, so the assignments below change what the device
    // answers without installing it again. A nonzero status comes with an empty body.
    dev.device.setServiceExtension([&](const QByteArray &request) -> std::optional<testdouble::ScpReply> {
        if (request.size() == 5 && uint8_t(request[0]) == 4 && request[1] == 0x20)
            return testdouble::ScpReply{status, status ? QByteArray() : table.left(uint8_t(request[4]))};
        return std::nullopt;
    });
    ASSERT_TRUE(dev.open());
    TIOModuleAccess access(dev.port.get(), accesstest::kStation);
    QByteArray out;
    ASSERT_EQ(access.ReadConfigRegisters(0, 0, out, 104), 0);
    EXPECT_EQ(out, table);
    const auto sent = dev.requestsOf(140);
    ASSERT_FALSE(sent.isEmpty());
    // Configuration register 0 goes out as 80h, that is 128 + 0, and the length 104 as 68h.
    EXPECT_EQ(sent.last().data, QByteArray("\x04\x20\x00\x80\x68", 5));

    status = 255;
    EXPECT_EQ(access.ReadRegisters(3, 0, out, 3), TIOModuleAccess::ErrInvalidReply);
    status = 6;
    EXPECT_EQ(access.ReadRegisters(3, 0, out, 3), 6);
    // Without a port the read fails with -1 before any request, so callers must expect a negative
    // status beside the device's own.
    EXPECT_EQ(TIOModuleAccess(nullptr, 1).ReadRegisters(0, 0, out, 3), -1);
}

TEST(ModulesMenu, ThirdGenerationDispatchReadsTheDeviceDescription)
{
    ModuleWindows::Clear();
    QList<int> opened;
    // Both ids are registered on both buses, so when id 96 is refused on device type 22 the
    // refusal comes from the dispatch and not from a gap in the registry.
    for (int id : {19, 96})
        for (auto bus : {ModuleWindows::Bus::KYV19X, ModuleWindows::Bus::R4NG3})
            ModuleWindows::Register(bus, id, [&opened](const ModuleWindows::Request &r) {
                opened << r.id;
                return 0;
            });
    struct Case {
        int deviceModel, tag, status;
    };
    const Case cases[] = {
        {22, 0x10000 | 19 * 256, ModuleMenu::ErrRunning}, // a configuration base while running
        {22, 19 * 256 + 1, 0},
        {22, 96 * 256, ModuleMenu::ErrNoModule},          // not on this bus
        {33, 0x10000 | (96 * 256 + 2), ModuleMenu::ErrRunning},
        {33, 148 * 256, 0},                               // status base only: no window registered yet
        {33, 16 * 256, ModuleMenu::ErrNoBase},
        {40, 19 * 256, ModuleMenu::ErrNoModule},          // a device type without a bus
    };
    for (const Case &c : cases) {
        // Each case gets a fresh device, because the bus follows from the type the device reports
        // and not from the generation passed to Open.
        accesstest::DeviceOnPty dev(4);
        dev.device.setModelCode(c.deviceModel);
        ASSERT_TRUE(dev.open());
        // Reading the type directly first separates a double that reports wrongly from a dispatch
        // that chooses wrongly.
        const TPlcDeviceR4N read(dev.port.get(), accesstest::kStation);
        EXPECT_EQ(read.Status(), 0);
        EXPECT_EQ(read.GetDeviceType(), c.deviceModel);
        ModuleMenu::Link link;
        link.port = dev.port.get();
        link.station = accesstest::kStation;
        EXPECT_EQ(ModuleMenu::Open(link, 4, c.tag), c.status) << c.deviceModel << " " << c.tag;
    }
    // Only 19 * 256 + 1 gets as far as a handler: it lacks bit 16, so the running controller does
    // not stand in its way.
    EXPECT_EQ(opened, QList<int>{19});
    ModuleWindows::Clear();
}

TEST(ModulesMenu, FirstGenerationDispatchIdentifiesTheSerialUnit)
{
    ModuleWindows::Clear();
    QList<int> modes;
    ModuleWindows::Register(ModuleWindows::Bus::SerialUnit, 3, [&modes](const ModuleWindows::Request &r) {
        // Both values go into one number: flags 7 and mode 1 give 71.
        modes << r.flags * 10 + r.mode;
        return 0;
    });
    for (const auto &[unitType, status] : {std::pair{3, 0}, std::pair{0, ModuleMenu::ErrNoModule}}) {
        accesstest::DeviceOnPty dev(1);
        testdouble::SioUnitDouble unit(unitType);
        dev.device.setServiceExtension([&unit](const QByteArray &d) { return unit.answer(d); });
        ASSERT_TRUE(dev.open());
        ModuleMenu::Link link;
        link.port = dev.port.get();
        link.station = accesstest::kStation;
        // The tag is 0 in both cases, so the outcome depends on the type the serial unit reports:
        // 3 opens the window, 0 counts as no module.
        EXPECT_EQ(ModuleMenu::Open(link, 1, 0), status) << unitType;
    }
    EXPECT_EQ(modes, QList<int>{71}); // the network-interface window: flags 7, mode 1
    ModuleWindows::Clear();
}
