/*
 * Keeps each value/text list in one record of 6708 bytes, where the count at offset 0 decides how
 * many of the 128 entry slots are live. Inserting and removing shift whole slots and then change
 * the count, so live entries stay contiguous from slot 0. The container type creates the lists and
 * stops at its limit.
 */
#include "ombrel/OPTextLists.h"

#include "ombrel/CheckLine.h"
#include "support/IniDocument.h"
#include "support/Texts.h"

namespace {
constexpr int kListFull = 40320, kBadIndex = 40321, kListEmpty = 40322;
}

TOPTextList::TOPTextList(const QString &name) : TCustomDItem(name)
{
    Type = ItemType::TextList;
    SetDefaults();
}

TCustomDItem::Span TOPTextList::GetBlock(int n)
{
    if (n < 0 || n >= EntryCount() || n >= MaxEntries)
        return {};
    return {m_rec.data() + entry(n), EntrySize};
}

int TOPTextList::CheckLoadedData()
{
    // The count arrives with the loaded bytes, and the loops over entries rely on it staying
    // within 0 to 128.
    const int n = EntryCount();
    return n >= 0 && n <= MaxEntries ? 0 : ProjectReader::BadRecord;
}

int TOPTextList::SetData(const QByteArray &copy)
{
    // A copy needs more than the fixed part, so one with no entries is refused as well.
    if (copy.size() <= FixedSize)
        return ItemStatus::Refused;
    const int n = LeReader(copy).i32At(0);
    // The size must match the count exactly: 2 entries need 52 + 2 * 52 = 156 bytes.
    if (n < 0 || n > MaxEntries || copy.size() != FixedSize + qsizetype(n) * EntrySize)
        return ItemStatus::Refused;
    // Padded back to the full record, because SetEntry and InsertEntry address slots beyond the
    // current count.
    QByteArray full = copy;
    full.append(FullSize - copy.size(), '\0');
    m_rec.assign(full);
    return 0;
}

void TOPTextList::SetEntry(int k, int value, const QString &text)
{
    m_rec.setI32(entry(k), value);
    m_rec.setText(entry(k) + 4, TextSize, text);
}

int TOPTextList::ImportKeys(const IniSection &keys)
{
    const int n = keys.ReadInteger(u"TOTAL", 0);
    if (n < 0 || n > MaxEntries)
        return ItemStatus::Refused;
    m_rec.setI32(0, n);
    SetDefaultText(keys.ReadString(u"DEF_TXT").left(TextSize - 1));
    for (int i = 1; i <= n; ++i) {
        const int value = keys.ReadInteger(NumberedKey("NO_", i, 3), 0);
        // The first and last characters are dropped as the quotes; the one-character default "0"
        // therefore becomes an empty text.
        const QString quoted = keys.ReadString(NumberedKey("TX_", i, 3), QStringLiteral("0"));
        SetEntry(i - 1, value, quoted.mid(1, quoted.size() - 2).left(TextSize - 1));
    }
    return 0;
}

void TOPTextList::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    const int n = EntryCount();
    if (n == 0)
        AddCheckLine(report, DefaultText().isEmpty() ? 55523 : 55520, path);
    for (int k = 0; k < n; ++k) {
        if (Text(k).isEmpty())
            AddCheckLine(report, 55521, path, {k + 1});
        // Starting at k + 1 reports each pair once: equal values in entries 1, 2 and 3 give (1,2),
        // (1,3) and (2,3).
        for (int j = k + 1; j < n; ++j)
            if (Value(j) == Value(k))
                AddCheckLine(report, 55522, path, {k + 1, j + 1});
    }
}

int TOPTextList::InsertEntry(int &position)
{
    const int n = EntryCount();
    if (n >= MaxEntries)
        return kListFull;
    // With 3 entries, position 1 becomes 2, -1 becomes 0, and anything from 2 up appends at 3.
    position = std::clamp(position + 1, 0, n);
    QByteArray bytes = m_rec.bytes();
    bytes.insert(entry(position), QByteArray(EntrySize, '\0'));
    // The slot pushed off the end is unused, since a full list was turned away above.
    bytes.truncate(FullSize);
    m_rec.assign(bytes);
    m_rec.setI32(0, n + 1);
    Modified = true;
    return 0;
}

int TOPTextList::RemoveEntry(int index)
{
    const int n = EntryCount();
    if (n <= 0)
        return kListEmpty;
    if (index < 0 || index >= n)
        return kBadIndex;
    QByteArray bytes = m_rec.bytes();
    bytes.remove(entry(index), EntrySize);
    // A zeroed slot at the end restores the record's full size after the later entries moved down.
    bytes.append(EntrySize, '\0');
    m_rec.assign(bytes);
    m_rec.setI32(0, n - 1);
    Modified = true;
    return 0;
}

TOPTextLists::TOPTextLists(const QString &name) : TCustomDList(name, 0)
{
    Type = ItemType::TextLists;
    NameFormat = LoadText(54208);
    // Type must be set first, as it selects the row read here.
    Sorted = ItemTypeRow(Type)->sortedChildren;
}

void TOPTextLists::Renew()
{
    // Its items go with SetDefaults: renewing them first would be work thrown away.
    SetDefaults();
}

std::unique_ptr<TCustomDItem> TOPTextLists::CreateItem(const QString &name)
{
    if (Count() >= MaxLists)
        return nullptr;
    return std::make_unique<TOPTextList>(name);
}
