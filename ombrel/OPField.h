#pragma once

#include "ombrel/DataItem.h"
#include "ombrel/ItemRecord.h"

class TOPBase;

// Field types and date/time formats of screen fields.
namespace FieldTypes {
enum : int { Integer = 0, Real = 1, Hidden = 2, DateTime = 3, String48 = 4 };
QString TypeName(int type);
QString DateTimeFormatName(int format);
// The sample text the display shows for a date/time format ("13:15", "22/10/1986").
QString DateTimeSample(int format);
} // namespace FieldTypes

// A rectangle of cells on a screen that shows and edits one tag (304-byte record).
class TOPField : public RecordItem<TCustomDItem, 304>
{
public:
    static constexpr int RefreshOffset = 32, EditOffset = 36, WriteLevelOffset = 40, ColumnOffset = 44,
                         LineOffset = 48, WidthOffset = 52, MoreLinesOffset = 56, TagOffset = 60,
                         ChangeActionOffset = 64, TypeOffset = 68, DecimalsOffset = 72, ZerosOffset = 76,
                         MaskOffset = 80, ShiftOffset = 84, SourceOffset = 88, BaseOffset = 92,
                         AlignOffset = 96, TextListOffset = 100, AutoEditOffset = 104;

    // The filter shifts the masked 16-bit value right: past 15 bits nothing of it is
    // left (and the compiled field keeps the shift in one byte).
    static constexpr int MaxShift = 15;

    // `owner`: the workspace whose tags, text lists, actions and sample values the check
    // and the format read; a field built without one checks only its name.
    explicit TOPField(const QString &name = {}, const TOPBase *owner = nullptr);

    void SetDefaults() override;
    int ImportKeys(const IniSection &keys) override;
    void Renew() override { SetDefaults(); }
    void Check(CheckReport &report, QString &path) override;
    // The tag, the change action and the text list.
    QList<ItemReference> References() override;

    int Get(int offset) const { return m_rec.i32(offset); }
    void Set(int offset, int32_t value) { m_rec.setI32(offset, value); }
    int Column() const { return Get(ColumnOffset); }
    int Line() const { return Get(LineOffset); }
    int Width() const { return Get(WidthOffset); }
    // Sums in 64 bits: the values come from files.
    qint64 LastLine() const { return qint64(Get(LineOffset)) + Get(MoreLinesOffset); }
    qint64 End() const { return qint64(Column()) + Width(); }
    int FieldType() const { return Get(TypeOffset); }

    // Whether the cell lies in the field; whether any cell of the rectangle does.
    bool ContainsCell(int column, int line) const;
    bool IntersectsArea(int left, int top, int right, int bottom) const;

    // The 10-byte mask the compiler stores and the sample text the display draws, from the
    // owner's text lists and sample values; a field built without an owner gives an empty
    // mask and sample.
    int Format(QByteArray &mask, QString &sample) const;

private:
    const TOPBase *m_owner = nullptr;
};
