/*
 * Keeps a tag, a description and, for constant types, a value per operand, and converts the whole
 * set to and from a sectioned text file. Each describable type has its own list in m_lists, kept
 * sorted by number, which FindEntry's binary search depends on. Edits pass through AddEntry or
 * DeleteEntry, or change an entry in place, then call SetModified and, where a constant is
 * concerned, postProgramChanged. Loading clears the lists, then feeds each line through
 * SetDescription and parseValue with m_loading set, which keeps SetModified silent. Saving writes
 * the header, then one section per non-empty list, in the layout that loadLines takes apart.
 */
#include "korvel/ladder/TOperandDescription.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/LadderTextFile.h"
#include "korvel/ladder/WorkCopyBaseline.h"
#include "platform/MessageEvent.h"
#include "support/AddressText.h"
#include "support/Texts.h"

#include <QObject>

#include <algorithm>
#include <cstring>

using namespace OperandTypeBit;

namespace {

// The array returned is a temporary that lives to the end of the calling expression. Its
// constData() may be passed straight to asprintf, which reads %s as UTF-8, but must not be stored.
QByteArray u8(const QString &s)
{
    return s.toUtf8();
}

// In a W line the description ends at the first comma after the tag, so a comma inside it would
// push its tail into the value when the file is read back.
QString removeCommas(QString text)
{
    text.remove(QLatin1Char(','));
    return text;
}

// A number written with an 'h' mark: the hexadecimal digits before it, 32 bits.
bool parseHex(const QString &text, int32_t &value)
{
    // Callers check for the mark first. Without one, h would be -1 and left() would return the
    // whole text. "00FFh" gives 255, and "FFFFFFFFh" gives -1 once the 32 bits are taken as
    // signed.
    qsizetype h = text.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    bool ok = false;
    const uint v = text.left(h).trimmed().toUInt(&ok, 16);
    if (ok)
        value = int32_t(v);
    return ok;
}

// A decimal number that fits 32 bits, signed or unsigned.
bool parseDecimal(const QString &text, int32_t &value)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    // Parsing in 64 bits lets both spellings of the same bits through: -1 and 4294967295 each end
    // up as -1 in the int32_t, while 4294967296 is refused.
    if (!ok || v < INT32_MIN || v > qlonglong(UINT32_MAX))
        return false;
    value = int32_t(uint32_t(v));
    return true;
}

} // namespace

float OperandDescEntry::RealValue() const
{
    return TOperandDescription::RealOfValue(Value);
}

void OperandDescEntry::SetRealValue(float value)
{
    Value = TOperandDescription::ValueOfReal(value);
}

// Copies the bits rather than converting the number: 1.0f becomes 0x3F800000 (1065353216), not 1.
// memcpy does this without breaking the aliasing rules, and RealOfValue is the exact inverse.
int32_t TOperandDescription::ValueOfReal(float value)
{
    int32_t v;
    std::memcpy(&v, &value, 4);
    return v;
}

float TOperandDescription::RealOfValue(int32_t value)
{
    float f;
    std::memcpy(&f, &value, 4);
    return f;
}

// The lists grow as entries come: a set of descriptions is made per compile step and
// per check, most of its lists empty.
TOperandDescription::TOperandDescription() = default;

TOperandDescription::~TOperandDescription() = default;

void TOperandDescription::SetNotifyReceiver(QObject *receiver)
{
    m_receiver = receiver;
}

void TOperandDescription::postMessage(qint64 wParam)
{
    // m_receiver is a QPointer and turns null when the receiver is destroyed, so a receiver that
    // goes first needs no unregistering.
    if (m_receiver)
        platform::postMessage(m_receiver, ProjectPartMessage::Number, wParam, 0);
}

void TOperandDescription::postProgramChanged()
{
    postMessage(ProjectPartMessage::LadderProgram);
}

void TOperandDescription::SetModified(bool flag)
{
    // During a load neither the flag nor the receiver is touched, although SetDescription and
    // AddEntry call this for the lines read. The flag keeps the state it had before the load.
    if (m_loading)
        return;
    m_modified = flag;
    postMessage(flag ? ProjectPartMessage::OperandDescriptions
                     : ProjectPartMessage::OperandDescriptions | ProjectPartMessage::Cleared);
}

// Gives -1 for type 0, for a type that cannot be described and for one the tables do not index.
// Check for it before calling Entries, which uses the index unchecked.
int TOperandDescription::ListIndex(int type) const
{
    int index = -1;
    if (type == 0 || !m_tables.IsDescribableType(type) || m_tables.OperandTypeIndex(type, index) != 0)
        return -1;
    return index;
}

// Null means that the type has no list. The methods built on this turn it into a null entry, an
// error status or a call that does nothing.
TOperandDescription::EntryList *TOperandDescription::listOf(int type)
{
    const int index = ListIndex(type);
    return index < 0 ? nullptr : &m_lists[size_t(index)];
}

const TOperandDescription::EntryList *TOperandDescription::listOf(int type) const
{
    const int index = ListIndex(type);
    return index < 0 ? nullptr : &m_lists[size_t(index)];
}

// Does not look for an existing entry with the number: upper_bound would place a second one after
// the first. SetDescription and SetConstant therefore call FindEntry before this, and MoveEntry
// deletes the target first. Longer texts are cut to 15 characters for the tag and 80 for the
// description. Null is returned when the type has no list.
OperandDescEntry *TOperandDescription::AddEntry(int type, int number, const std::optional<QString> &description,
                                                const std::optional<QString> &tag)
{
    EntryList *list = listOf(type);
    if (!list)
        return nullptr;
    auto entry = std::make_unique<OperandDescEntry>();
    entry->Number = number;
    if (tag)
        entry->Tag = tag->left(OperandDescEntry::TagMax);
    if (description)
        entry->Description = description->left(OperandDescEntry::DescriptionMax);
    // Taken before the move below empties the unique_ptr. The pointer stays valid while the list
    // grows or shifts, because the vector moves the owning pointers and not the entries; it ends
    // when the entry is deleted or its list cleared.
    OperandDescEntry *raw = entry.get();
    const auto at = std::upper_bound(list->begin(), list->end(), number,
                                     [](int n, const std::unique_ptr<OperandDescEntry> &e) { return n < e->Number; });
    list->insert(at, std::move(entry));
    SetModified(true);
    return raw;
}

// The entry returned can be written to even though the method is const. Changing its Number would
// break the order that lower_bound relies on, and changes made through the pointer announce
// nothing, so the caller must call SetModified itself.
OperandDescEntry *TOperandDescription::FindEntry(int type, int number) const
{
    const EntryList *list = listOf(type);
    if (!list)
        return nullptr;
    const auto it = std::lower_bound(list->begin(), list->end(), number,
                                     [](const std::unique_ptr<OperandDescEntry> &e, int n) { return e->Number < n; });
    return it != list->end() && (*it)->Number == number ? it->get() : nullptr;
}

bool TOperandDescription::HasDescription(int type, int number) const
{
    const OperandDescEntry *e = FindEntry(type, number);
    return e && !e->Description.isEmpty();
}

// An absent argument leaves that field alone, while an empty string clears it. With both absent no
// entry is created. A type without a list gives DocumentationFull, since that is when AddEntry
// returns null.
int TOperandDescription::SetDescription(int type, int number, const std::optional<QString> &description,
                                        const std::optional<QString> &tag)
{
    if (!description && !tag)
        return 0;
    const bool noCommas = type == W || type == Q;
    std::optional<QString> desc = description;
    if (desc && noCommas)
        desc = removeCommas(*desc);
    OperandDescEntry *e = FindEntry(type, number);
    if (!e)
        return AddEntry(type, number, desc, tag) ? 0 : LadderStatus::DocumentationFull;
    if (tag) {
        // The cut form is compared, so that setting the same overlong text again does not mark the
        // descriptions as modified.
        const QString t = tag->left(OperandDescEntry::TagMax);
        if (t != e->Tag) {
            e->Tag = t;
            SetModified(true);
        }
    }
    if (desc) {
        const QString d = desc->left(OperandDescEntry::DescriptionMax);
        if (d != e->Description) {
            e->Description = d;
            SetModified(true);
        }
    }
    return 0;
}

// Creates the entry if there is none, with empty tag and description. A W constant goes into
// TextValue, cut to 50 characters, and the other types go into Value as 32 raw bits.
int TOperandDescription::SetConstant(int type, int number, const QString &text, int marks, int32_t value)
{
    if (!m_tables.IsConstantType(type))
        return LadderStatus::InvalidOperandType;
    OperandDescEntry *e = FindEntry(type, number);
    if (!e && !(e = AddEntry(type, number, std::nullopt, std::nullopt)))
        return LadderStatus::DocumentationFull;
    // An equal value returns before any message, so storing the same constant again does not
    // report the program as changed. Q is compared as a real and not by its bits, which makes 0.0
    // and -0.0 equal.
    if (e->Flags & OperandDescEntry::ValueSet) {
        bool same;
        if (type == W)
            same = e->TextValue == text.left(OperandDescEntry::TextValueMax);
        else if (type == Q)
            same = e->RealValue() == RealOfValue(value);
        else
            same = e->Value == value;
        if (same)
            return 0;
    }
    // Marks left from the previous value must go first, or a K once entered in hexadecimal would
    // stay hexadecimal after a decimal entry. HexMark is then accepted for K and Y, and
    // AddressMark for Y.
    e->Flags &= ~(OperandDescEntry::ValueSet | OperandDescEntry::HexMark | OperandDescEntry::AddressMark);
    if (type == W)
        e->TextValue = text.left(OperandDescEntry::TextValueMax);
    else
        e->Value = value;
    e->Flags |= OperandDescEntry::ValueSet;
    if ((type == K || type == Y) && (marks & OperandDescEntry::HexMark))
        e->Flags |= OperandDescEntry::HexMark;
    if (type == Y && (marks & OperandDescEntry::AddressMark))
        e->Flags |= OperandDescEntry::AddressMark;
    SetModified(true);
    postProgramChanged();
    return 0;
}

// The entry stays in the list with its tag and description. If no value was set, nothing changes
// and no message is sent.
int TOperandDescription::ClearConstant(int type, int number)
{
    if (!m_tables.IsConstantType(type))
        return LadderStatus::InvalidOperandType;
    OperandDescEntry *e = FindEntry(type, number);
    if (e && (e->Flags & OperandDescEntry::ValueSet)) {
        e->Flags &= ~(OperandDescEntry::ValueSet | OperandDescEntry::HexMark);
        e->Value = 0;
        e->TextValue.clear();
        SetModified(true);
        postProgramChanged();
    }
    return 0;
}

// On failure the three output arguments are left as the caller had them, and the status names the
// constant type. The default branch serves W and also types that hold no constants.
int TOperandDescription::GetConstant(int type, int number, QString &text, int &flags, int32_t &value) const
{
    const OperandDescEntry *e = FindEntry(type, number);
    if (e && (e->Flags & OperandDescEntry::ValueSet)) {
        text = e->TextValue;
        flags = e->Flags;
        value = e->Value;
        return 0;
    }
    switch (type) {
    case K: return LadderStatus::ConstantKUndefined;
    case Q: return LadderStatus::ConstantQUndefined;
    case Y: return LadderStatus::ConstantYUndefined;
    default: return LadderStatus::ConstantWUndefined;
    }
}

QString TOperandDescription::GetTag(int type, int number) const
{
    const OperandDescEntry *e = FindEntry(type, number);
    return e ? e->Tag : QString();
}

// A type without constants gives its plain description. A constant without a value gives text
// 40563 filled with letter and number, even if it has a description. The loaded texts serve as
// asprintf formats, so their conversions must match the arguments passed here in type and order;
// nothing checks this.
QString TOperandDescription::DescriptionText(int type, int number) const
{
    const OperandDescEntry *e = FindEntry(type, number);
    if (!m_tables.IsConstantType(type))
        return e ? e->Description : QString();

    const char letter = m_tables.OperandLetter(type).toLatin1();
    if (!e || !(e->Flags & OperandDescEntry::ValueSet))
        return QString::asprintf(u8(LoadText(40563)).constData(), letter, number);

    const bool hex = e->Flags & OperandDescEntry::HexMark;
    const bool address = e->Flags & OperandDescEntry::AddressMark;
    const QByteArray desc = u8(e->Description);
    const bool withDesc = !e->Description.isEmpty();
    switch (type) {
    case K: {
        // K uses the low 16 bits as a signed number: a stored 65535 shows as -1 in decimal and as
        // FFFFh in hexadecimal. The uint16_t cast keeps sign extension from printing FFFFFFFFh.
        const int16_t v = int16_t(e->Value);
        if (withDesc)
            return hex ? QString::asprintf("%s [ %04Xh ]", desc.constData(), unsigned(uint16_t(v)))
                       : QString::asprintf("%s [ %d ]", desc.constData(), int(v));
        return hex ? QString::asprintf(u8(LoadText(40561)).constData(), unsigned(uint16_t(v)))
                   : QString::asprintf(u8(LoadText(40560)).constData(), int(v));
    }
    case Q:
        if (withDesc)
            return QString::asprintf("%s [ %f ]", desc.constData(), double(e->RealValue()));
        return QString::asprintf(u8(LoadText(40562)).constData(), double(e->RealValue()));
    case W:
        if (withDesc)
            return QString::asprintf("%s [ %s ]", desc.constData(), u8(e->TextValue).constData());
        return e->TextValue;
    default: // Y
        // Hexadecimal is tested before the address mark, so a value carrying both is shown in
        // hexadecimal. entryLine follows the same order.
        if (hex)
            return withDesc ? QString::asprintf("%s [ %08Xh ]", desc.constData(), uint32_t(e->Value))
                            : QString::asprintf(u8(LoadText(40586)).constData(), uint32_t(e->Value));
        if (address)
            return QString::asprintf("%s [ %s ]", desc.constData(), u8(IpToText(uint32_t(e->Value))).constData());
        return withDesc ? QString::asprintf("%s [ %d ]", desc.constData(), int(e->Value))
                        : QString::asprintf(u8(LoadText(40585)).constData(), int(e->Value));
    }
}

// The first match wins, going through the lists in table order and by number within each. The
// comparison is exact, including case, and type and number are left alone when nothing matches.
int TOperandDescription::FindTag(const QString &tag, int &type, int &number) const
{
    for (size_t i = 0; i < m_lists.size(); ++i) {
        for (const auto &e : m_lists[i]) {
            if (e->Tag == tag) {
                type = m_tables.OperandTypeAt(int(i));
                number = e->Number;
                return 0;
            }
        }
    }
    return LadderStatus::InvalidTag;
}

// Judges a tag that may already be stored: one carrier is accepted, since it can be the operand
// that owns the tag, and a second makes it a duplicate. An empty tag passes.
int TOperandDescription::CheckTag(const QString &tag) const
{
    if (tag.isEmpty())
        return 0;
    // The tag field ends at the first comma of a file line.
    if (tag.contains(QLatin1Char(',')))
        return LadderStatus::InvalidTag;
    if (m_tables.IsOperandName(tag))
        return LadderStatus::TagIsOperandName;
    int carriers = 0;
    for (const EntryList &list : m_lists)
        for (const auto &e : list)
            if (e->Tag == tag)
                ++carriers;
    return carriers >= 2 ? LadderStatus::DuplicateTag : 0;
}

int TOperandDescription::MoveEntry(int type, int number, int newNumber, int newType)
{
    if (type == newType && number == newNumber)
        return 0;
    // A target without a list would lose the entry.
    if (!listOf(newType))
        return LadderStatus::InvalidOperandType;
    // The target is emptied before the source is looked up, so moving an operand that has no entry
    // leaves the target without one. The early return for identical positions is what keeps this
    // from deleting the source itself.
    DeleteEntry(newType, newNumber);
    const OperandDescEntry *source = FindEntry(type, number);
    if (!source)
        return 0;
    OperandDescEntry *target = AddEntry(newType, newNumber, std::nullopt, std::nullopt);
    if (!target)
        return LadderStatus::DocumentationFull;
    // Value and flags are copied as they are, with no conversion between types: the integer 1
    // moved from K to Q becomes the real with bit pattern 1, not 1.0.
    target->Flags = source->Flags;
    target->Value = source->Value;
    target->TextValue = source->TextValue;
    target->Tag = source->Tag;
    target->Description = source->Description;
    // Must come last, because source points into the entry that this destroys.
    DeleteEntry(type, number);
    return 0;
}

// A missing entry, or a type without a list, counts as success and announces nothing. For a
// constant type the program is reported as changed even if the deleted entry had no value set.
int TOperandDescription::DeleteEntry(int type, int number)
{
    EntryList *list = listOf(type);
    if (!list)
        return 0;
    const auto it = std::find_if(list->begin(), list->end(), [number](const auto &e) { return e->Number == number; });
    if (it == list->end())
        return 0;
    list->erase(it);
    SetModified(true);
    if (m_tables.IsConstantType(type))
        postProgramChanged();
    return 0;
}

// An already empty list sends no message and leaves the modified flag alone. Unlike DeleteEntry, a
// type without a list is an error here.
int TOperandDescription::ClearType(int type)
{
    EntryList *list = listOf(type);
    if (!list)
        return LadderStatus::InvalidOperandType;
    if (!list->empty()) {
        list->clear();
        SetModified(true);
        if (m_tables.IsConstantType(type))
            postProgramChanged();
    }
    return 0;
}

int TOperandDescription::Clear()
{
    ClearEntries();
    return 0;
}

// Silent by design of its callers: it neither sets the modified flag nor posts a message. Pointers
// obtained earlier from FindEntry or AddEntry are dangling afterwards.
void TOperandDescription::ClearEntries()
{
    for (EntryList &list : m_lists)
        list.clear();
}

int TOperandDescription::CountDefinedValues(int type) const
{
    const EntryList *list = m_tables.IsConstantType(type) ? listOf(type) : nullptr;
    if (!list)
        return 0;
    return int(std::count_if(list->begin(), list->end(), [](const auto &e) { return e->Flags == 1; }));
}

// The index is the number of entries ahead of this one that pass the same Flags test as in
// CountDefinedValues, so the two tests must change together. With numbers 3, 5 and 9 holding Flags
// 1, 0 and 1, the count is 2, operand 9 has index 1, and operand 5 gives OperandNotFound with
// index -1.
int TOperandDescription::DefinedValueIndex(int type, int number, int &index) const
{
    index = -1;
    const EntryList *list = m_tables.IsConstantType(type) ? listOf(type) : nullptr;
    if (!list)
        return LadderStatus::InvalidOperandType;
    int n = 0;
    for (const auto &e : *list) {
        if (e->Number == number) {
            if (e->Flags != 1)
                break;
            index = n;
            return 0;
        }
        if (e->Flags == 1)
            ++n;
    }
    return LadderStatus::OperandNotFound;
}

// On success m_file is left open for the caller to add the sections and commit, as Save does. On
// failure it is released, so no half-opened writer remains.
int TOperandDescription::WriteFileHeader(const QString &path)
{
    m_file = std::make_unique<LadderTextWriter>();
    if (!m_file->open(path)) {
        m_file.reset();
        return LadderStatus::DocumentationCreateFailed;
    }
    m_file->write(headerText());
    return 0;
}

// Its text lines begin with '#', so loadLines passes over them while it looks for a '['.
QString TOperandDescription::headerText() const
{
    return QString::asprintf("# %s - [%s]\n# %s - Operand Identification File\n# %s\n\n",
                             u8(LoadText(29966)).constData(), u8(m_webSite).constData(),
                             u8(LoadText(29950)).constData(), u8(LoadText(29953)).constData());
}

// The layout is fixed by position: letter, four digits, '=', then the fields, as in
// "K0012=PUMP,speed,-5". loadLines reads the number from exactly those four places, so a number
// above 9999 would not fit.
QString TOperandDescription::entryLine(int type, const OperandDescEntry &e) const
{
    const char letter = m_tables.OperandLetter(type).toLatin1();
    const QByteArray tag = u8(e.Tag);
    const QByteArray desc = u8(e.Description);
    const QString head = QString::asprintf("%c%04d=%s,%s", letter, int(e.Number), tag.constData(), desc.constData());
    if (!m_tables.IsConstantType(type) || !(e.Flags & OperandDescEntry::ValueSet))
        return head + QLatin1Char('\n');
    const bool hex = e.Flags & OperandDescEntry::HexMark;
    switch (type) {
    case K: {
        // Sign extension makes a stored 65535 go out as -1, or as FFFFFFFFh with the hexadecimal
        // mark. Both read back as -1, whose low 16 bits are the same.
        const int32_t v = int16_t(e.Value);
        return head + (hex ? QString::asprintf(",%Xh\n", uint32_t(v)) : QString::asprintf(",%d\n", int(v)));
    }
    case Q:
        return head + QString::asprintf(",%f\n", double(e.RealValue()));
    // The text may contain commas, because the reader splits a W line at the first comma after the
    // tag and takes all the rest as the value.
    case W:
        return head + QLatin1Char(',') + e.TextValue + QLatin1Char('\n');
    default: // Y
        if (hex)
            return head + QString::asprintf(",%Xh\n", uint32_t(e.Value));
        // The trailing " i" is how the address mark survives in the file. The bits 0xC0A80001 are
        // written as "-1062731775 i", and parseValue restores both the number and the mark.
        if (e.Flags & OperandDescEntry::AddressMark)
            return head + QString::asprintf(",%d i\n", int(e.Value));
        return head + QString::asprintf(",%d\n", int(e.Value));
    }
}

// Leaves the modified flag and m_filePath as they are; SaveIfModified is the one that clears the
// flag.
int TOperandDescription::Save(const QString &path)
{
    const int status = WriteFileHeader(path);
    if (status != 0)
        return status;
    m_file->writeBytes(sectionBytes());
    // The result is kept first because the reset destroys the writer. The writer is released
    // whether or not the commit succeeded.
    const bool ok = m_file->commit();
    m_file.reset();
    return ok ? 0 : LadderStatus::DocumentationCreateFailed;
}

QByteArray TOperandDescription::sectionBytes() const
{
    QByteArray out;
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const EntryList &list = m_lists[i];
        if (list.empty())
            continue;
        const int type = m_tables.OperandTypeAt(int(i));
        out += LadderTextFile::toDiskForm(QString::asprintf("[%c_OPERAND]\n", m_tables.OperandLetter(type).toLatin1()));
        for (const auto &e : list) {
            // An entry with no tag, description or value is not written, so it no longer exists
            // after a reload.
            if (e->Tag.isEmpty() && e->Description.isEmpty() && !(e->Flags & OperandDescEntry::ValueSet))
                continue;
            out += LadderTextFile::toDiskForm(entryLine(type, *e));
        }
        // The empty line ends the section: it does not begin with the section's letter, which is
        // what stops the inner loop in loadLines.
        out += LadderTextFile::toDiskForm(QStringLiteral("\n"));
    }
    return out;
}

QByteArray TOperandDescription::ToBytes() const
{
    // Just the header is converted here, since sectionBytes already returns the on-disk form.
    return LadderTextFile::toDiskForm(headerText()) + sectionBytes();
}

// The flag is cleared only after a successful write, so a failed save is tried again at the next
// call. A return of 0 with saved false means there was nothing to write.
int TOperandDescription::SaveIfModified(bool &saved)
{
    saved = false;
    if (!m_modified)
        return 0;
    const int status = Save(m_filePath);
    if (status == 0) {
        SetModified(false);
        saved = true;
    }
    return status;
}

int TOperandDescription::KeepWorkCopy(WorkCopyBaseline &baseline)
{
    // Remember must run before Save, which replaces the content it is to note. If it returns
    // false, the file is not written.
    if (!m_modified || !baseline.Remember(m_filePath))
        return 0;
    return Save(m_filePath);
}

// The entry is changed only once its value has been parsed; after a bad value it keeps the tag and
// description already stored from the line. Each failure overwrites valueError, so the last one is
// what loadLines sees.
void TOperandDescription::parseValue(int type, OperandDescEntry &e, const QString &value, int &valueError)
{
    int32_t v = 0;
    int flags = OperandDescEntry::ValueSet;
    bool ok = false;
    switch (type) {
    case K:
    case Y:
        if (value.contains(QLatin1Char('h'), Qt::CaseInsensitive)) {
            ok = parseHex(value, v);
            flags |= OperandDescEntry::HexMark;
        } else if (type == Y && value.contains(QLatin1Char('i'))) {
            // Takes the digits before the mark; parseDecimal trims the space that entryLine puts
            // between them.
            ok = parseDecimal(value.left(value.indexOf(QLatin1Char('i'))), v);
            flags |= OperandDescEntry::AddressMark;
        } else {
            ok = parseDecimal(value, v);
        }
        if (!ok) {
            valueError = type == K ? LadderStatus::BadConstantK : LadderStatus::BadConstantY;
            return;
        }
        e.Value = v;
        e.Flags = flags;
        return;
    case Q: {
        // Read the same whatever the user's decimal separator: '.' (or a ',') is the point.
        QString text = value;
        qsizetype point = text.indexOf(QLatin1Char('.'));
        if (point < 0)
            point = text.indexOf(QLatin1Char(','));
        if (point >= 0)
            text[point] = QLatin1Char('.');
        const double d = text.trimmed().toDouble(&ok);
        if (!ok) {
            valueError = LadderStatus::BadConstantQ;
            return;
        }
        e.SetRealValue(float(d));
        e.Flags = flags;
        return;
    }
    case W:
        e.TextValue = value.left(OperandDescEntry::TextValueMax);
        e.Flags = flags;
        return;
    default:
        return;
    }
}

// The old entries are gone even if the file cannot be read, but m_filePath then keeps its former
// value. Once the lines are read the path is taken over, whatever loadLines reports about them.
int TOperandDescription::Load(const QString &path)
{
    ClearEntries();
    QStringList lines;
    if (!LadderTextFile::readLines(path, lines))
        return LadderStatus::OdfAccessFailed;
    m_filePath = path;
    return loadLines(lines);
}

int TOperandDescription::LoadFromBytes(const QByteArray &bytes)
{
    ClearEntries();
    return loadLines(LadderTextFile::splitLines(bytes));
}

int TOperandDescription::loadLines(const QStringList &lines)
{
    // Has to be reset before every return, or SetModified would ignore all later edits. That is
    // why faults below are noted and the loop goes on instead of returning.
    m_loading = true;

    // A structural fault (unknown section, bad number, entry that cannot be stored) is
    // reported, but the lines that can be read are all kept.
    int structural = 0;
    int valueError = 0;
    // Keeps the first structural fault; later ones do not replace it.
    auto noteStructural = [&structural](int status) {
        if (structural == 0)
            structural = status;
    };

    qsizetype i = 0;
    while (i < lines.size()) {
        const QString header = lines.at(i++);
        if (!header.startsWith(QLatin1Char('[')))
            continue;
        const QChar letter = header.size() > 1 ? header.at(1) : QChar();
        const int type = m_tables.OperandTypeOfLetter(letter);
        if (type == 0) {
            noteStructural(LadderStatus::OperandNotFound);
            // The lines of the unknown section are then skipped one by one, since none is taken up
            // before the next line that starts with '['.
            continue;
        }
        // The section's lines begin with its letter as the header writes it. The line
        // that ends it is the writer's empty line, or the next section's header.
        while (i < lines.size() && !letter.isNull() && lines.at(i).startsWith(letter)) {
            const QString &text = lines.at(i++);
            bool ok = false;
            const int number = text.mid(1, 4).toInt(&ok);
            if (!ok) {
                noteStructural(LadderStatus::ConversionFailed);
                continue;
            }
            // Starts after the '=' at position 5. A line that ends there or earlier gives an empty
            // tag and description.
            const QString rest = text.size() > 6 ? text.mid(6) : QString();
            QString tag, desc, value;
            bool hasValue = false;
            const qsizetype comma = rest.indexOf(QLatin1Char(','));
            if (comma < 0) {
                tag = rest;
            } else {
                tag = rest.left(comma);
                const QString after = rest.mid(comma + 1);
                // For K, Q and Y the value follows the last comma: "PUMP,speed, low,-5" gives tag
                // "PUMP", description "speed, low" and value "-5". For W it follows the first one
                // after the tag: "MSG,greeting,Hello, all" gives description "greeting" and value
                // "Hello, all". Other types have no value field, so the commas stay in the
                // description.
                qsizetype split = -1;
                if (type == K || type == Q || type == Y)
                    split = after.lastIndexOf(QLatin1Char(','));
                else if (type == W)
                    split = after.indexOf(QLatin1Char(','));
                if (split >= 0) {
                    desc = after.left(split);
                    value = after.mid(split + 1);
                    hasValue = true;
                } else {
                    desc = after;
                }
            }
            // A second line for the same operand replaces the tag and description of the first
            // rather than adding an entry. This must come before parseValue, which needs the entry
            // to exist.
            const int status = SetDescription(type, number, desc, tag);
            if (status != 0) {
                noteStructural(status);
                continue;
            }
            if (hasValue)
                if (OperandDescEntry *e = FindEntry(type, number))
                    parseValue(type, *e, value, valueError);
        }
    }

    m_loading = false;
    // A structural fault takes precedence over a bad constant value. A nonzero status does not
    // mean an empty set, as the readable entries have been kept.
    return structural != 0 ? structural : valueError;
}
