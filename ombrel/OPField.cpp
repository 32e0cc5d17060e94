/*
 * Holds one screen field as integers at fixed byte offsets in a single record, and turns that
 * record into what the panel stores and the display shows. Construction writes the defaults, and
 * an import then overwrites them from an INI section. The geometry tests, the mask and sample
 * formatting, the project check and the reference list all read the same record, so they follow
 * whatever was last set. Formatting and checking resolve identifiers through the owning workspace,
 * which must outlive the field.
 */
#include "ombrel/OPField.h"

#include "ombrel/ActionRef.h"
#include "ombrel/CheckLine.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPPreferences.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "support/IniDocument.h"
#include "support/Texts.h"

namespace FieldTypes {

namespace {
// "Inteiro", "Real", "Oculto", "Data/Hora", "String48" in the session's language.
constexpr int kTypeNameTexts = 62444;
const char *const kFormatNames[] = {"HH:MM", "HH:MM:SS", "DD/MM/AA", "DD/MM/AAAA", "MM/DD/AA", "MM/DD/AAAA"};
const char *const kFormatSamples[] = {"13:15", "13:15:07", "22/10/86", "22/10/1986", "10/22/86", "10/22/1986"};
} // namespace

// The five names are consecutive text numbers, so type 3 loads 62444 + 3 = 62447. A value outside
// 0 to 4 loads text 41443 instead.
QString TypeName(int type)
{
    return LoadText(type >= 0 && type <= 4 ? kTypeNameTexts + type : 41443);
}

QString DateTimeFormatName(int format)
{
    return format >= 0 && format <= 5 ? QString::fromLatin1(kFormatNames[format]) : LoadText(41443);
}

QString DateTimeSample(int format)
{
    // Unlike the format name, an unknown format gives an empty string here, so nothing is drawn
    // for it.
    return format >= 0 && format <= 5 ? QString::fromLatin1(kFormatSamples[format]) : QString();
}

} // namespace FieldTypes

namespace {
// Widths and places come from the file: samples are printed only within the display.
constexpr int kMaxSampleWidth = 320;
// "%s - E:Ação de alteração do campo inválida".
constexpr int TxInvalidChangeAction = 62475;
} // namespace

TOPField::TOPField(const QString &name, const TOPBase *owner) : RecordItem(name), m_owner(owner)
{
    Type = ItemType::Field;
    // Inside a constructor this virtual call runs this class's own version, even when a derived
    // object is being built.
    SetDefaults();
}

void TOPField::SetDefaults()
{
    // Clearing has to come first, because it would wipe the values set below. Width 1 makes a new
    // field cover at least one cell, and mask 0xFFFF lets all 16 bits through.
    m_rec.clear();
    Set(RefreshOffset, 1);
    Set(WidthOffset, 1);
    Set(ChangeActionOffset, ActionRef::NoCommand);
    Set(MaskOffset, 0xFFFF);
}

int TOPField::ImportKeys(const IniSection &keys)
{
    struct Key {
        const char *name;
        int offset;
        int def;
    };
    static const Key fieldKeys[] = {
        {"AUTO_REF", RefreshOffset, 1}, {"EDIT", EditOffset, 0},        {"WACS_LEV", WriteLevelOffset, 0},
        {"COL", ColumnOffset, 0},       {"LINE", LineOffset, 0},        {"LEN", WidthOffset, 1},
        {"TAG", TagOffset, 0},          {"TYPE", TypeOffset, 0},        {"DEC_PLACE", DecimalsOffset, 0},
        {"ZEROS", ZerosOffset, 0},      {"MASK", MaskOffset, 0xFFFF},   {"SHIFT", ShiftOffset, 0},
        {"INT_SRC", SourceOffset, 0},   {"INT_BASE", BaseOffset, 0},    {"INT_ALIGN", AlignOffset, 0},
        {"T_LIST", TextListOffset, 0},  {"AUTO_EDIT", AutoEditOffset, 0},
    };
    // A key missing from the section writes its table default, so importing over a used field
    // resets these entries rather than keeping them.
    for (const Key &k : fieldKeys)
        Set(k.offset, keys.ReadInteger(QLatin1StringView(k.name), k.def));
    // Kept out of the table because the script's number must pass through FromScript to become the
    // action form the record stores.
    Set(ChangeActionOffset,
        ActionRef::FromScript(keys.ReadInteger(u"ON_CHG", ActionRef::NoCommand)));
    return 0;
}

// The end column is exclusive and the last line inclusive: column 4 with width 3 covers columns 4
// to 6, and zero extra lines still leaves one line.
bool TOPField::ContainsCell(int column, int line) const
{
    return column >= Column() && column < End() && line >= Line() && line <= LastLine();
}

bool TOPField::IntersectsArea(int left, int top, int right, int bottom) const
{
    // All four sides of the given area are inclusive, so an area whose right side equals the
    // field's first column already touches it.
    return left < End() && right >= Column() && top <= LastLine() && bottom >= Line();
}

int TOPField::Format(QByteArray &mask, QString &sample) const
{
    mask = QByteArray(10, '\0');
    sample.clear();
    if (!m_owner)
        return 0;
    const TOPProjPref &pref = *m_owner->ProjPref();
    const int width = Width();
    const bool zeros = Get(ZerosOffset) != 0;
    const bool right = Get(AlignOffset) != 0;
    // Copies at most 9 characters, so the tenth byte stays zero and the mask is always a
    // terminated string.
    auto putText = [&mask](const QByteArray &text) {
        for (qsizetype i = 0; i < text.size() && i < 9; ++i)
            mask[i] = text[i];
    };
    switch (FieldType()) {
    case FieldTypes::Integer:
        if (Get(SourceOffset) == 1) {
            TOPTextLists *lists = m_owner->TextLists();
            const int position = lists->IndexOfId(Get(TextListOffset));
            // The mask holds the list's position, not its identifier, so it must be formatted
            // again after the lists change order.
            LeWriter(mask).setU16(0, uint16_t(position));
            const auto *list = dynamic_cast<const TOPTextList *>(lists->ItemAt(position));
            sample = list ? list->DefaultText() : QStringLiteral("?");
        } else {
            // The first pass only builds the printf format; the doubled percent signs survive as
            // one. Width 5 with zeros gives "%05d", and without zeros a left-aligned hexadecimal
            // field gives "%-5X". Zero filling takes precedence over alignment.
            const char *tpl = Get(BaseOffset) ? (zeros ? "%%0%dX" : right ? "%%%dX" : "%%-%dX")
                                              : (zeros ? "%%0%dd" : right ? "%%%dd" : "%%-%dd");
            const QByteArray f = QString::asprintf(tpl, width).toLatin1();
            putText(f);
            if (width >= 0 && width <= kMaxSampleWidth)
                sample = QString::asprintf(f.constData(), pref.SampleInteger());
        }
        break;
    case FieldTypes::Real: {
        const char *tpl = zeros ? "%%0%d.%df" : right ? "%%%d.%df" : "%%-%d.%df";
        const QByteArray f = QString::asprintf(tpl, width, Get(DecimalsOffset)).toLatin1();
        putText(f);
        // Width and decimals are bounded before printing, since a huge value from a file would
        // produce a huge string. Within these bounds the longest format, such as "%-320.32f", has
        // 9 characters and fits the mask exactly.
        if (width >= 0 && width <= kMaxSampleWidth && Get(DecimalsOffset) >= 0 && Get(DecimalsOffset) <= 32)
            sample = QString::asprintf(f.constData(), pref.SampleReal());
        break;
    }
    case FieldTypes::DateTime:
        LeWriter(mask).setU16(0, uint16_t(Get(SourceOffset)));
        sample = FieldTypes::DateTimeSample(Get(SourceOffset));
        break;
    case FieldTypes::String48:
        putText("%s");
        sample = QStringLiteral("Text");
        break;
    // Other types, Hidden among them, keep the zeroed mask and the empty sample.
    default:
        break;
    }
    // Any nonzero setting suppresses only the sample; the mask stays filled, so compiled output
    // does not depend on this preference.
    if (pref.SampleValues() != 0)
        sample.clear();
    return 0;
}

namespace {
// "%s - E:Deslocamento do filtro %d fora da faixa de 0 a %d".
constexpr int TxShiftOutOfRange = 62450;
// A real tag shown by a field of the integer format: the tag, the two formats.
constexpr int TxRealTagInIntegerField = 65604;
} // namespace

void TOPField::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    const TOPBase *base = m_owner;
    if (!base)
        return;
    TOPTags *tags = base->Tags();
    const int32_t tagId = Get(TagOffset);
    const int tagIndex = IndexOfObject(tags->Names, tagId);
    // A missing tag and the first entry of a list that has a "none" text are reported separately.
    if (tagIndex < 0)
        AddCheckLine(report, 55550, path);
    else if (tagIndex == 0 && !tags->NoneText.isEmpty())
        AddCheckLine(report, 55551, path);
    const int type = FieldType();
    if (type == FieldTypes::Integer && Get(SourceOffset) == 1 && !base->TextLists()->FindById(Get(TextListOffset)))
        AddCheckLine(report, 55552, path);
    const TOPModel *model = base->Model();
    // End is exclusive and LastLine inclusive, hence the different comparisons. On 20 columns,
    // width 3 fits at column 17 (end 20) but is reported at column 18 (end 21).
    if (Column() < 0 || End() > model->Columns() || Line() < 0 || LastLine() >= model->Lines())
        AddCheckLine(report, 55553, path);
    const TOPTag *tag = tags->FindTag(tagId);
    // A missing tag gets type -1, which matches no tag type, so a date/time or string field
    // without its tag also receives the type message below.
    const int tagType = tag ? tag->TagType() : -1;
    const bool stringTag = tagType == TagTypes::LocalString48 || tagType == TagTypes::String48;
    if (type == FieldTypes::DateTime && tagType != TagTypes::LocalInteger16)
        AddCheckLine(report, 55554, path);
    if (type == FieldTypes::String48 && !stringTag)
        AddCheckLine(report, 55555, path);
    if (stringTag && type != FieldTypes::String48)
        AddCheckLine(report, 55556, path);
    // A real tag in a field of the integer format: the panel does not show the value the
    // tag holds as the project defines it.
    if (type == FieldTypes::Integer && (tagType == TagTypes::Real32 || tagType == TagTypes::LocalReal32))
        AddCheckLine(report, TxRealTagInIntegerField, path, {tag->Name, FieldTypes::TypeName(FieldTypes::Integer),
                                                             FieldTypes::TypeName(FieldTypes::Real)});
    // A change action that names no command or macro (one a paste left unbound).
    const int32_t change = Get(ChangeActionOffset);
    // An action with identifier 0 counts as none and is skipped. The Command kind is passed for
    // macros too.
    if (ActionRef::IdOf(change) != 0 && base->CheckReference(ItemType::Command, change) != 1)
        AddCheckLine(report, TxInvalidChangeAction, path);
    if (Get(ShiftOffset) < 0 || Get(ShiftOffset) > MaxShift)
        AddCheckLine(report, TxShiftOutOfRange, path, {Get(ShiftOffset), MaxShift});
}

QList<ItemReference> TOPField::References()
{
    // Each entry pairs the current value with a setter that writes a new one back to the same
    // offset. The setter captures this field, so the list must not be used after the field is
    // gone.
    const auto slot = [this](int kind, int offset) {
        return ItemReference{kind, Get(offset), [this, offset](int32_t v) { Set(offset, v); }};
    };
    return {slot(ItemRefKind::Tag, TagOffset), slot(ItemRefKind::Action, ChangeActionOffset),
            slot(ItemRefKind::TextList, TextListOffset)};
}
