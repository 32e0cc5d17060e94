/*
 * Gives the generic item code four concrete types to work on, by filling registries shared by the
 * whole process: the type table, the display texts and the item factory. registerPanelItems has to
 * run before an item is made by type number or a nesting rule is asked for.
 */
#pragma once

// A profile-shaped item tree for the paste fuzz target and benchmark: panels (600, 602)
// hold channels (601, 603); the second kind of panel allows duplicate names.
#include "support/ItemTypeRegistry.h"
#include "support/TCustomXItem.h"
#include "support/TextTable.h"

// The second and third columns are the text numbers that registerPanelItems supplies: type 601 has
// 16601, "Canal A", and 16611, "ChannelA". A new type needs its row here, its two texts and a
// place in the factory's range.
inline const ItemTypeEntry kPanelItemTypes[] = {
    {0, 0, 0, 0, 0, {0, 0}, 0},
    {600, 16600, 16610, 0x31, 0, {0, 0}, 0},
    {601, 16601, 16611, 0x29, 0, {0, 0}, 1},
    {602, 16602, 16612, 0x31, 0, {0, 0}, 2},
    {603, 16603, 16613, 0x29, 0, {0, 0}, 3},
    {kNoItemType, 0, 0, 0, 0, {0, 0}, 0},
};

class PanelItem : public TCustomXItem
{
public:
    using TCustomXItem::TCustomXItem;
    void SetDefaults(int) override {}
    int ReadPrivateData(xmlNodePtr, int) override { return 0; }
    int WritePrivateData(xmlNodePtr, int) override { return 0; }
};

// Registers the types, their names and the factory.
inline void registerPanelItems()
{
    TextTable::setOverlay({{16600, QStringLiteral("Painel A")},
                           {16601, QStringLiteral("Canal A")},
                           {16602, QStringLiteral("Painel B")},
                           {16603, QStringLiteral("Canal B")},
                           {16610, QStringLiteral("PanelA")},
                           {16611, QStringLiteral("ChannelA")},
                           {16612, QStringLiteral("PanelB")},
                           {16613, QStringLiteral("ChannelB")}});
    // Panel 600 takes only 601 and panel 602 only 603; a 603 under a 600 is refused, and channels
    // take no children.
    RegisterItemTypes(kPanelItemTypes,
                      [](int parent, int child) { return (parent == 600 || parent == 602) && child == parent + 1; });
    SetXItemFactory([](int type, const QString &name, int level) -> TCustomXItem * {
        return type >= 600 && type <= 603 ? new PanelItem(name, type, level) : nullptr;
    });
}
