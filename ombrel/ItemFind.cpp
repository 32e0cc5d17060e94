/*
 * Finds an item by walking its tree recursively, testing each item before its children, so the
 * first of several equal ids wins.
 */
#include "ombrel/ItemFind.h"

#include "ombrel/DataItem.h"

TCustomDItem *FindItemById(TCustomDItem *root, int32_t id)
{
    if (!root)
        return nullptr;
    if (root->Id == id)
        return root;
    if (auto *list = dynamic_cast<TCustomDList *>(root))
        for (int i = 0; i < list->Count(); ++i)
            if (TCustomDItem *found = FindItemById(list->ItemAt(i), id))
                return found;
    return nullptr;
}
