#pragma once

#include <QString>

#include <cstdint>

// The item-type registry: one static table the program registers, telling for each
// item type its display name, its XML element name, how the item tree shows it and
// whether it has a property page. The generic lookups live here; the table and the
// rule of which type may hold which child type belong to the program.

// The registry's "no type" answer, also the type id of the table's closing entry.
constexpr int kNoItemType = 100000000;

// Display flags.
constexpr std::uint8_t kItemHasPropertyPage = 0x08; // bit 3
constexpr std::uint8_t kItemInTree = 0x20;          // bit 5
constexpr std::uint8_t kItemEditableInTree = 0x80;  // bit 7
// List flags.
constexpr std::uint8_t kItemSortsChildren = 0x01; // bit 0

// One registry entry. The table starts with an all-zero entry and ends with an entry
// whose type id is kNoItemType.
struct ItemTypeEntry {
    std::int32_t typeId;
    std::int32_t nameTextId;
    std::int32_t tagTextId;
    std::uint8_t displayFlags;
    std::uint8_t listFlags;
    std::uint8_t reserved[2];
    std::int32_t image;
};

// The program's parent/child rule.
using ItemTypeChildRule = bool (*)(int parentType, int childType);

// Registers the program's table (kept, not copied; must live as long as the process
// uses items) and its rule. Null table: the answers of a program without a table.
void RegisterItemTypes(const ItemTypeEntry *table, ItemTypeChildRule rule);
const ItemTypeEntry *RegisteredItemTypes();

bool ItemTypeAcceptsChild(int parentType, int childType);
bool ItemTypeCanHaveChildren(int type);
int ItemTypeIndex(int type);
QString ItemTypeName(int type);
QString ItemTypeTag(int type);
int ItemTypeByTag(const QString &tag);
bool ItemTypeSortsChildren(int type);
bool ItemTypeInTree(int type);
bool ItemTypeEditableInTree(int type);
bool ItemTypeHasPropertyPage(int type);
int ItemTypeImage(int type);
