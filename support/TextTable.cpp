/*
 * Finds stored texts by numeric id, first in a replaceable overlay map, then by binary search in
 * an installed array that is referenced, not copied. Until the array is installed, only overlay
 * ids are found.
 */
#include "support/TextTable.h"

#include <algorithm>

namespace {

// Plain pointers so that installation from a static initialiser of another
// translation unit needs no constructed object.
const TextTableEntry *g_entries = nullptr;
std::size_t g_count = 0;

// The map is built on the first call, so it is usable even from another static initialiser.
QHash<int, QString> &overlay()
{
    static QHash<int, QString> map;
    return map;
}

} // namespace

void installTextTable(const TextTableEntry *entries, std::size_t count)
{
    g_entries = entries;
    g_count = count;
}

namespace TextTable {

bool lookup(int id, QString *text)
{
    const QHash<int, QString> &o = overlay();
    if (!o.isEmpty()) {
        auto it = o.constFind(id);
        if (it != o.constEnd()) {
            if (text)
                *text = *it;
            return true;
        }
    }
    if (!g_entries)
        return false;
    const TextTableEntry *end = g_entries + g_count;
    // This gives the first id not below the wanted one: among 10, 20 and 30, asking for 15 lands
    // on 20, hence the equality test.
    const TextTableEntry *it = std::lower_bound(g_entries, end, id,
                                                [](const TextTableEntry &e, int v) { return e.id < v; });
    if (it == end || it->id != id)
        return false;
    if (text)
        *text = QString::fromUtf8(it->text);
    return true;
}

std::size_t size()
{
    return g_count;
}

void setOverlay(const QHash<int, QString> &entries)
{
    overlay() = entries;
}

} // namespace TextTable
