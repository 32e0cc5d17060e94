#pragma once

#include "ombrel/DataItem.h"
#include "ombrel/ItemRecord.h"

class TOPBase;

// One operation of the panel's command set with its eight parameters, a real value and
// the parameters' flag words (124-byte record).
class TOPCommand : public RecordItem<TCustomDItem, 124>
{
public:
    static constexpr int CodeOffset = 0, ParamOffset = 4, ValueOffset = 36, FlagOffset = 44;
    static constexpr int Params = 8;
    static constexpr int DirectFlag = 0x40, HexFlag = 0x01;

    // `owner`: the workspace whose model, tags and actions the check reads; an item built
    // without one checks only its name.
    explicit TOPCommand(const QString &name = {}, const TOPBase *owner = nullptr);

    void SetDefaults() override { m_rec.clear(); }
    // More than eight "P%d" keys do not fit the record and fail the import (-1).
    int ImportKeys(const IniSection &keys) override;
    void Renew() override { SetDefaults(); }
    void Check(CheckReport &report, QString &path) override;
    // The parameters that name a screen, a tag or an action, as the code lays them out.
    QList<ItemReference> References() override;

    int Code() const { return m_rec.i32(CodeOffset); }
    void SetCode(int v) { m_rec.setI32(CodeOffset, v); }
    int32_t Param(int i) const { return m_rec.i32(ParamOffset + 4 * i); }
    void SetParam(int i, int32_t v) { m_rec.setI32(ParamOffset + 4 * i, v); }
    double Value() const { return m_rec.f64(ValueOffset); }
    void SetValue(double v) { m_rec.setF64(ValueOffset, v); }
    int32_t Flags(int i) const { return m_rec.i32(FlagOffset + 4 * i); }
    void SetFlags(int i, int32_t v) { m_rec.setI32(FlagOffset + 4 * i, v); }
    bool IsDirect(int i) const { return (Flags(i) & DirectFlag) != 0; }

private:
    const TOPBase *m_owner = nullptr;
};

// An ordered list of up to 32 commands with its macro number (212-byte record).
class TOPMacro : public RecordItem<TCustomDItem, 212>
{
public:
    static constexpr int MaxEntries = 32;
    static constexpr int CountOffset = 0, EntryOffset = 4, NumberOffset = 132;

    // `owner`: the workspace whose commands the check reads (see TOPCommand).
    explicit TOPMacro(const QString &name = {}, const TOPBase *owner = nullptr);

    void SetDefaults() override { m_rec.clear(); }
    // A copy of exactly 212 bytes whose count is 0..32.
    int SetData(const QByteArray &copy) override;
    int CheckLoadedData() override;
    // A "TOTAL" above 32 does not fit the record and fails the import (-1).
    int ImportKeys(const IniSection &keys) override;
    void Renew() override { SetDefaults(); }
    void Check(CheckReport &report, QString &path) override;
    // Its commands, in their order.
    QList<ItemReference> References() override;

    int EntryCount() const { return m_rec.i32(CountOffset); }
    int32_t Entry(int i) const { return m_rec.i32(EntryOffset + 4 * i); }
    void SetEntry(int i, int32_t commandId) { m_rec.setI32(EntryOffset + 4 * i, commandId); }
    void SetEntryCount(int n) { m_rec.setI32(CountOffset, n); }
    int Number() const { return m_rec.i32(NumberOffset); }
    void SetNumber(int n) { m_rec.setI32(NumberOffset, n); }

    // Inserts an empty entry after `position` (-1: at the front). 0, 40320, 40321.
    int InsertEntry(int position);
    // 0, 40322 when empty, 40321 for a position outside the entries.
    int DeleteEntry(int position);

private:
    const TOPBase *m_owner = nullptr;
};

class TOPCommands : public TCustomDList
{
public:
    static constexpr int MaxCommands = 192;
    // `owner` is handed to every command the list creates.
    explicit TOPCommands(const QString &name = {}, const TOPBase *owner = nullptr);
    void Renew() override;
    std::unique_ptr<TCustomDItem> CreateItem(const QString &name) override;
    int MaxChildren() const override { return MaxCommands; }
    TOPCommand *CommandAt(int position) const { return dynamic_cast<TOPCommand *>(ItemAt(position)); }

private:
    const TOPBase *m_owner = nullptr;
};

// The macros; their numbers are kept 0 .. count - 1.
class TOPMacros : public TCustomDList
{
public:
    static constexpr int MaxMacros = 64;
    // `owner` is handed to every macro the list creates.
    explicit TOPMacros(const QString &name = {}, const TOPBase *owner = nullptr);
    void Renew() override;
    std::unique_ptr<TCustomDItem> CreateItem(const QString &name) override;
    int DeleteItem(TCustomDItem *child) override;
    // The macro's number for its item id; -1 when absent.
    int IndexOfId(int32_t id) const override;
    TCustomDItem *Paste() override;
    void Check(CheckReport &report, QString &path) override;
    int MaxChildren() const override { return MaxMacros; }

    TOPMacro *MacroAt(int position) const { return dynamic_cast<TOPMacro *>(ItemAt(position)); }
    // The macro with a number (the position while an old file is converted).
    TOPMacro *MacroOfNumber(int n) const;
    bool ConvertingByPosition = false;

private:
    const TOPBase *m_owner = nullptr;
};

// The node holding the command list and the macro list.
class TOPActions : public TCustomDList
{
public:
    explicit TOPActions(const QString &name = {});
    // The two lists are kept; they are given their defaults by their own renewal.
    void SetDefaults() override {}
    void Renew() override;
    std::unique_ptr<TCustomDItem> CreateItem(const QString &) override { return nullptr; }
    int MaxChildren() const override { return 2; }
};
