#pragma once

#include "ombrel/DataItem.h"
#include "ombrel/ItemRecord.h"

// Access level, press and release action of each of 36 keys (636-byte record).
class TOPKeyboard : public TCustomDItem
{
public:
    static constexpr int Size = 636;
    static constexpr int Keys = 36;

    explicit TOPKeyboard(const QString &name = {});

    void SetDefaults() override;
    Span GetData() override { return {m_rec.data(), Size}; }
    int SetData(const QByteArray &copy) override { return m_rec.assign(copy) ? 0 : ItemStatus::Refused; }
    int ImportKeys(const IniDocument &ini, const QString &section) override;
    void Renew() override { SetDefaults(); }
    void Check(CheckReport &report, QString &path) override;

    ItemRecord &Record() { return m_rec; }
    int Level(int key) const { return m_rec.i32(4 + 12 * key); }
    int32_t PressAction(int key) const { return m_rec.i32(8 + 12 * key); }
    int32_t ReleaseAction(int key) const { return m_rec.i32(12 + 12 * key); }
    void SetKey(int key, int level, int32_t press, int32_t release);

private:
    ItemRecord m_rec{Size};
};
