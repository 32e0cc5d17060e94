#include "support/ItemTypeRegistry.h"

#include "support/TextTable.h"
#include "support/Texts.h"

namespace {

const ItemTypeEntry *g_table = nullptr;
ItemTypeChildRule g_rule = nullptr;

// The entry of a type by linear scan up to the closing entry; null for none.
const ItemTypeEntry *findEntry(int type)
{
    if (!g_table)
        return nullptr;
    for (const ItemTypeEntry *e = g_table;; ++e) {
        if (e->typeId == type)
            return e;
        if (e->typeId == kNoItemType)
            return nullptr;
    }
}

// The text of an id; empty when the string table has none (rather than the "message
// not found" text, which would make every missing tag the same).
QString textOf(int id)
{
    QString stored;
    return id && TextTable::lookup(id, &stored) ? LoadText(id) : QString();
}

} // namespace

void RegisterItemTypes(const ItemTypeEntry *table, ItemTypeChildRule rule)
{
    g_table = table;
    g_rule = rule;
}

const ItemTypeEntry *RegisteredItemTypes()
{
    return g_table;
}

bool ItemTypeAcceptsChild(int parentType, int childType)
{
    return g_rule && g_rule(parentType, childType);
}

bool ItemTypeCanHaveChildren(int type)
{
    if (!g_table)
        return false;
    for (const ItemTypeEntry *e = g_table + 1; e->typeId != kNoItemType; ++e) {
        if (ItemTypeAcceptsChild(type, e->typeId))
            return true;
    }
    return false;
}

int ItemTypeIndex(int type)
{
    const ItemTypeEntry *e = findEntry(type);
    return e ? int(e - g_table) : -1;
}

QString ItemTypeName(int type)
{
    const ItemTypeEntry *e = findEntry(type);
    return e && e->typeId != kNoItemType ? textOf(e->nameTextId) : QString();
}

QString ItemTypeTag(int type)
{
    const ItemTypeEntry *e = findEntry(type);
    return e && e->typeId != kNoItemType ? textOf(e->tagTextId) : QString();
}

int ItemTypeByTag(const QString &tag)
{
    if (!g_table || tag.isEmpty())
        return kNoItemType;
    for (const ItemTypeEntry *e = g_table; e->typeId != kNoItemType; ++e) {
        if (e->tagTextId && textOf(e->tagTextId) == tag)
            return e->typeId;
    }
    return kNoItemType;
}

// Whether a registered type has `flag` among its display flags.
static bool hasDisplayFlag(int type, int flag)
{
    const ItemTypeEntry *e = findEntry(type);
    return e && (e->displayFlags & flag);
}

bool ItemTypeSortsChildren(int type)
{
    const ItemTypeEntry *e = findEntry(type);
    return e && (e->listFlags & kItemSortsChildren);
}

bool ItemTypeInTree(int type)
{
    return hasDisplayFlag(type, kItemInTree);
}

bool ItemTypeEditableInTree(int type)
{
    return hasDisplayFlag(type, kItemEditableInTree);
}

bool ItemTypeHasPropertyPage(int type)
{
    return hasDisplayFlag(type, kItemHasPropertyPage);
}

int ItemTypeImage(int type)
{
    const ItemTypeEntry *e = findEntry(type);
    return e ? e->image : 0;
}
