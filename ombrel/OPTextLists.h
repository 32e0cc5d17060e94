#pragma once

#include "ombrel/DataItem.h"
#include "ombrel/ItemRecord.h"

// A list of up to 128 value/text pairs with a default text. The fixed part (52 bytes:
// count, default text) is followed by one 52-byte block per entry (value, text).
class TOPTextList : public TCustomDItem
{
public:
    static constexpr int FixedSize = 52;
    static constexpr int EntrySize = 52;
    static constexpr int MaxEntries = 128;
    static constexpr int TextSize = 48;
    static constexpr int FullSize = FixedSize + MaxEntries * EntrySize; // 6708

    explicit TOPTextList(const QString &name = {});

    void SetDefaults() override { m_rec.clear(); }
    Span GetData() override { return {m_rec.data(), FixedSize}; }
    Span GetBlock(int n) override;
    // Takes a copy of the fixed part and exactly its count of entries; -1 otherwise.
    int SetData(const QByteArray &copy) override;
    int CheckLoadedData() override;
    int ImportKeys(const IniSection &keys) override;
    void Renew() override { SetDefaults(); }
    void Check(CheckReport &report, QString &path) override;

    int EntryCount() const { return m_rec.i32(0); }
    QString DefaultText() const { return m_rec.text(4, TextSize); }
    void SetDefaultText(const QString &v) { m_rec.setText(4, TextSize, v); }
    int Value(int k) const { return m_rec.i32(entry(k)); }
    QString Text(int k) const { return m_rec.text(entry(k) + 4, TextSize); }
    void SetEntry(int k, int value, const QString &text);

    // Inserts an empty entry after `position` (-1: first); `position` becomes the new
    // entry's index. 0, 40320 when full.
    int InsertEntry(int &position);
    // 0, 40322 when empty, 40321 for an index outside the entries.
    int RemoveEntry(int index);

private:
    static int entry(int k) { return FixedSize + EntrySize * k; }
    ItemRecord m_rec{FullSize};
};

// The project's text lists (up to 64), named Lista01, Lista02, ...
class TOPTextLists : public TCustomDList
{
public:
    static constexpr int MaxLists = 64;

    explicit TOPTextLists(const QString &name = {});

    void Renew() override;
    std::unique_ptr<TCustomDItem> CreateItem(const QString &name) override;
    int MaxChildren() const override { return MaxLists; }
};
