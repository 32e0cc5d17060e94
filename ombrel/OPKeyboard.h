#pragma once

#include "ombrel/DataItem.h"
#include "ombrel/ItemRecord.h"

class TOPBase;

// Access level, press and release action of each of 36 keys (636-byte record).
class TOPKeyboard : public RecordItem<TCustomDItem, 636>
{
public:
    static constexpr int Keys = 36;

    // `owner`: the workspace whose model and commands the check reads; a keyboard built
    // without one checks only its name.
    explicit TOPKeyboard(const QString &name = {}, const TOPBase *owner = nullptr);

    void SetDefaults() override;
    int ImportKeys(const IniSection &keys) override;
    void Renew() override { SetDefaults(); }
    void Check(CheckReport &report, QString &path) override;
    // Each key's press and release action.
    QList<ItemReference> References() override;

    int Level(int key) const { return m_rec.i32(4 + 12 * key); }
    int32_t PressAction(int key) const { return m_rec.i32(8 + 12 * key); }
    int32_t ReleaseAction(int key) const { return m_rec.i32(12 + 12 * key); }
    void SetKey(int key, int level, int32_t press, int32_t release);

private:
    const TOPBase *m_owner = nullptr;
};
