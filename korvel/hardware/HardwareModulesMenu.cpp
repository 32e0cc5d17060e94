/*
 * Turns the state of a connected controller into the array of menu items. Fill starts from default
 * items, hidden and disabled, and the model number picks one of three fillers, which query the
 * controller through the callbacks in Controller; models 500 and 501 get one fixed item without a
 * read. The fillers write only the items they have data for, so an absent callback or a failed
 * status leaves the defaults in place. Each shown item's tag packs slot and id, so a click can be
 * served without asking the controller again.
 */
#include "korvel/hardware/HardwareModulesMenu.h"

#include "korvel/hardware/ModuleCatalogues.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

namespace HardwareModulesMenu {
namespace {

constexpr int SlotTableHead = 8;
constexpr int SlotEntrySize = 4;
constexpr int ListEntrySize = 4;
constexpr int EmptySlotId = 255;
// "The controller must be stopped or without a program to reach the module's
// configuration base."
constexpr int ReasonRunning = 19360;

// The catalogue's name of a module, "Invalid" in the user's language.
QString moduleName(const char *name)
{
    return qstrcmp(name, "Invalid") == 0 ? LoadText(57003) : QString::fromLatin1(name);
}

// Occupied slots are packed to the front of the items: p moves on only when a slot holds a module,
// while the tag and caption keep the real slot number. As p never passes slot, the items suffice
// as long as R4NMaxSlots() is no greater than ItemCount.
void fillR4N(const Controller &c, Items &items)
{
    QByteArray table;
    if (!c.readSlotTable || c.readSlotTable(table) != 0)
        return;
    const LeReader in(table);
    int p = 0;
    for (int slot = 0; slot < R4NMaxSlots(); ++slot) {
        const qsizetype at = SlotTableHead + qsizetype(slot) * SlotEntrySize;
        if (at + SlotEntrySize > table.size())
            break; // only the slots the controller sent
        // The low byte is the module id and the high byte its state bits: 0xC023 is id 35 with
        // state 0xC0.
        const uint16_t word = in.u16At(at);
        const uint16_t config = in.u16At(at + 2);
        const int id = word & 0xFF;
        if (id == EmptySlotId)
            continue;
        const int high = word >> 8;
        Item &item = items[size_t(p++)];
        const QString name = moduleName(R4NModuleName(id));
        item.caption = LoadText(57001).arg(name).arg(slot, 2, 10, QLatin1Char('0'));
        if (config != 0xFFFF)
            item.caption += QStringLiteral(" [Cfg: %1h]").arg(QString::number(config, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        const bool configBase = R4NHasConfigBase(id) != 0, statusBase = R4NHasStatusBase(id) != 0;
        item.image = !configBase && !statusBase ? ImageNoBase : ImageNormal;
        // A status base can be opened while the controller runs; a configuration base alone needs
        // it halted.
        item.enabled = (c.halted && configBase) || statusBase;
        item.visible = true;
        // Only the top three bits count here: states 0xC0 to 0xDF pass, 0x80 and 0xE0 do not.
        if ((high & 0xE0) != 0xC0) {
            item.enabled = false;
            item.image = ImageFault;
        }
        // Tested after the check above so that its picture wins: state 0x82 fails both tests and
        // ends as ImageUnusable.
        if (high & 0x02) {
            item.enabled = false;
            item.image = ImageUnusable;
        }
        // A module that is sound but has only its configuration base waits for a stop.
        if (!item.enabled && item.image == ImageNormal && configBase)
            item.reasonId = ReasonRunning;
        // Id 35 in slot 3 gives 35 * 256 + 3 = 8963. RunningBit is not set for this model.
        item.tag = id * 256 + slot;
    }
}

void fillThirdGeneration(const Controller &c, Items &items)
{
    QByteArray list;
    if (!c.readModuleList || c.readModuleList(list) != 0 || list.isEmpty())
        return;
    const LeReader in(list);
    const int declared = in.u8At(0);
    const int received = int((list.size() - 1) / ListEntrySize);
    // The declared count is not enough to go by: a list of 25 bytes holds (25 - 1) / 4 = 6 entries
    // even if its count byte says 10. The division also drops an entry cut off at the end, and
    // ItemCount keeps p inside the array.
    const int n = std::min({declared, received, ItemCount});
    for (int p = 0; p < n; ++p) {
        const qsizetype at = 1 + qsizetype(p) * ListEntrySize;
        const int id = in.u8At(at), slot = in.u8At(at + 1), status = in.u8At(at + 2), revision = in.u8At(at + 3);
        Item &item = items[size_t(p)];
        const char *name = c.model == 720 ? R4NG3ModuleName(id) : KYV19XModuleName(id);
        // The revision byte is shown as two numbers, one per half: 0x12 appears as 01 and 02.
        item.caption = LoadText(57002)
                           .arg(moduleName(name))
                           .arg(slot, 2, 10, QLatin1Char('0'))
                           .arg(revision >> 4, 2, 10, QLatin1Char('0'))
                           .arg(revision & 0x0F, 2, 10, QLatin1Char('0'));
        item.image = status & 0x01 ? ImageNoBase : ImageNormal;
        // The order sets the priority: bits 1 and 2 first, then bit 3, then the top three bits.
        // Bit 0 matters only when none of these is set, so status 0x09 gives ImageNormal while
        // 0x01 gives ImageNoBase.
        if (status & 0x06)
            item.image = ImageUnusable;
        else if (status & 0x08)
            item.image = ImageNormal;
        else if (status & 0xE0)
            item.image = ImageFault;
        // Enabled whatever the status or running state; the latter travels in the tag as
        // RunningBit.
        item.enabled = true;
        item.visible = true;
        item.tag = (c.halted ? 0 : RunningBit) | (id * 256 + slot);
    }
}

void fillExpansion(const Controller &c, Items &items)
{
    if (!c.moduleIdAt)
        return;
    const int first = c.moduleIdAt(0);
    items[0].caption = ExpansionModuleText(first);
    items[0].enabled = c.halted;
    items[0].reasonId = c.halted ? 0 : ReasonRunning;
    items[0].visible = true;
    items[0].tag = first * 256;
    // Model 950 is asked for one module only.
    if (c.model == 950)
        return;
    const int second = c.moduleIdAt(1);
    // An id of 0 or below hides the second item, whereas the first is shown even for id 0, which
    // has a text of its own.
    if (second >= 1) {
        items[1].caption = ExpansionModuleText(second);
        items[1].enabled = c.halted;
        items[1].reasonId = c.halted ? 0 : ReasonRunning;
        items[1].visible = true;
        items[1].tag = second * 256 + 1;
    }
}

} // namespace

Items Fill(const Controller &c)
{
    Items items;
    switch (c.model) {
    case 500:
    case 501:
        items[0].caption = LoadText(40650);
        // Firmware types 50 and 51 keep the item enabled while the controller runs.
        items[0].enabled = c.halted || c.firmwareType == 50 || c.firmwareType == 51;
        items[0].reasonId = items[0].enabled ? 0 : ReasonRunning;
        items[0].visible = true;
        items[0].tag = 0;
        break;
    case 700: fillR4N(c, items); break;
    case 720:
    case 902: fillThirdGeneration(c, items); break;
    case 900:
    case 910:
    case 920:
    case 921:
    case 950: fillExpansion(c, items); break;
    default: break;
    }
    return items;
}

} // namespace HardwareModulesMenu
