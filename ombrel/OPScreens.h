#pragma once

#include "ombrel/DataItem.h"
#include "ombrel/ItemRecord.h"

class TOPBase;

// Access levels of screens, fields and keys: 0 "Sem restrição" .. 4 "Operador".
QString AccessLevelName(int level);

// One page of the panel's display with its fields (616-byte record).
class TOPScreen : public RecordItem<TCustomDList, 616>
{
public:
    static constexpr int FieldCountOffset = 0, RefreshOffset = 4, ActionOffset = 8, DescriptionOffset = 28,
                         DescriptionSize = 64, TextOffset = 92, TextSize = 320, IdentifierOffset = 416,
                         AccessOffset = 420;
    enum Action { OpenAction = 0, CloseAction, RefreshAction, NextFieldAction, PrevFieldAction };

    // `owner`: the workspace whose model bounds added fields and whose actions the check
    // reads; a screen built without one takes the largest model's bound and checks only
    // its fields' names.
    explicit TOPScreen(const QString &name = {}, const TOPBase *owner = nullptr);
    // The five actions, in their order.
    QList<ItemReference> References() override;

    void SetDefaults() override;
    int ImportKeys(const IniSection &keys) override;
    void Renew() override;
    std::unique_ptr<TCustomDItem> CreateItem(const QString &name) override;
    int DeleteItem(TCustomDItem *child) override;
    void Check(CheckReport &report, QString &path) override;
    int MaxChildren() const override;

    int FieldCount() const { return m_rec.i32(FieldCountOffset); }
    int RefreshTime() const { return m_rec.i32(RefreshOffset); }
    int32_t ActionAt(int which) const { return m_rec.i32(ActionOffset + 4 * which); }
    void SetActionAt(int which, int32_t ref) { m_rec.setI32(ActionOffset + 4 * which, ref); }
    QString Description() const { return m_rec.text(DescriptionOffset, DescriptionSize); }
    void SetDescription(const QString &v) { m_rec.setText(DescriptionOffset, DescriptionSize, v); }
    // The screen text's bytes up to its first NUL (at most 320).
    QByteArray Text() const;
    // Stores the bytes (cut to 320), NUL-terminated when there is room; the rest of the
    // field keeps its bytes.
    void SetText(const QByteArray &text);
    int Identifier() const { return m_rec.i32(IdentifierOffset); }
    void SetIdentifier(int v) { m_rec.setI32(IdentifierOffset, v); }
    int AccessLevel() const { return m_rec.i32(AccessOffset); }

private:
    // Warns of each pair of shown fields that have a cell in common.
    void checkSharedCells(CheckReport &report, const QString &path);

    const TOPBase *m_owner = nullptr;
};

// The project's screens; their identifiers are kept 0 .. count - 1.
class TOPScreens : public TCustomDGroup
{
public:
    static constexpr int MaxScreens = 255;

    // `owner` is handed to every screen the list creates; the check reads its model.
    explicit TOPScreens(const QString &name = {}, const TOPBase *owner = nullptr);

    void Renew() override;
    std::unique_ptr<TCustomDItem> CreateItem(const QString &name) override;
    std::unique_ptr<TCustomDList> CreateList(const QString &name) override;
    int DeleteItem(TCustomDItem *child) override;
    // The screen whose identifier is n (the position while an old file is converted).
    TCustomDList *GetList(int n) const override;
    // The identifier of the screen with the item id; -1 when none.
    int IndexOfId(int32_t id) const override;
    TCustomDItem *Paste() override;
    void Check(CheckReport &report, QString &path) override;
    int MaxChildren() const override { return MaxScreens; }

    TOPScreen *ScreenAt(int position) const;
    // While set, GetList takes its argument as the position.
    bool ConvertingByPosition = false;

private:
    int FreeIdentifier() const;

    const TOPBase *m_owner = nullptr;
};
