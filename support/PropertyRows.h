#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Row kinds and row flags of the property grid, shared by the grid, its fields and
// the property tables of items.

namespace PropKind {
constexpr int Text = 1, Integer = 2, Hex = 3, Real = 4, Boolean = 5, List = 6, Button = 7, Color = 8;
constexpr int Caption = 10, String = 12, Password = 13, ObjectList = 14, StringButton = 15;
constexpr int Count = 16; // kind numbers are below this
} // namespace PropKind

namespace PropFlag {
constexpr int Group = 0x1;
constexpr int Member = 0x2;
constexpr int ReadOnly = 0x4;
constexpr int NoCommit = 0x8;  // property tables: never committed
constexpr int NotShown = 0x10; // property tables: kept out of the grid
constexpr int Hex = 0x100;
constexpr int Password = 0x200;
constexpr int Hidden = 0x400;
constexpr int Expanded = 0x800;
} // namespace PropFlag

// A choice list whose entries carry an object (an id, a key): object-choice rows
// store the object of the chosen entry, 0 for none.
struct PropObjectList {
    QStringList names;
    QList<qint64> objects;
    int count() const { return int(std::min(names.size(), objects.size())); }
};

// What an item may ask of the grid that shows it.
class PropertyRowView
{
public:
    virtual ~PropertyRowView() = default;
    virtual int SetFieldVisible(int id, bool visible) = 0;
    virtual void ExpandGroup(int id, bool expanded) = 0;
    virtual void RefreshRows() = 0;
};
