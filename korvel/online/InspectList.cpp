/*
 * Keeps a fixed array of operand type and number pairs, in which the first entry of type 0 ends
 * the list, and stores it as one section of an ini file. Editing keeps the used entries
 * contiguous, since counting and saving stop at the first gap. The free functions turn typed text
 * or numbers into values checked against the operand type, and choose the drawing code of a ladder
 * cell from its value and force state.
 */
#include "korvel/online/InspectList.h"

#include "korvel/online/TDebuggerCom.h"
#include "support/NumberText.h"
#include "support/TIniDataBase.h"
#include "support/TScriptFile.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <limits>

const QString InspectList::Section = QStringLiteral("DPL_SESSION");

namespace {

// Index 7 gives "Tp007" here and "Id007" for the matching number; saving and loading must build
// the same keys.
QString typeKey(int i)
{
    return QString::asprintf("Tp%03d", i);
}

QString numberKey(int i)
{
    return QString::asprintf("Id%03d", i);
}

} // namespace

// The count isn't stored but found by scanning, so a type 0 in the middle would hide every entry
// behind it.
int InspectList::Count() const
{
    int n = 0;
    while (n < Capacity && m_entries[size_t(n)].type != 0)
        ++n;
    return n;
}

int InspectList::Add(int type, int number)
{
    const int n = Count();
    if (n >= Capacity)
        return Full;
    m_entries[size_t(n)] = {type, int16_t(number)};
    m_modified = true;
    return 0;
}

void InspectList::Clear()
{
    m_entries = {};
    m_modified = true;
}

// Closes the gap by shifting the later entries down one place. The last slot then needs its type
// cleared, or deleting from a full list would leave its final entry there twice.
void InspectList::Delete(int p)
{
    if (p < 0 || p >= Capacity)
        return;
    for (int i = p; i < Capacity - 1; ++i)
        m_entries[size_t(i)] = m_entries[size_t(i + 1)];
    m_entries[Capacity - 1].type = 0;
    m_modified = true;
}

void InspectList::Move(int p, int direction)
{
    if (p < 0 || p >= Capacity || (direction != 1 && direction != -1))
        return;
    const int q = p + direction;
    // Swapping with an empty slot would open a gap and cut the list short, so both places must be
    // in use.
    if (q < 0 || q >= Capacity || m_entries[size_t(p)].type == 0 || m_entries[size_t(q)].type == 0)
        return;
    std::swap(m_entries[size_t(p)], m_entries[size_t(q)]);
    m_modified = true;
}

bool InspectList::Accepts(int type)
{
    using T = TDebuggerCom;
    switch (type) {
    case T::TypeR: case T::TypeM: case T::TypeD: case T::TypeI: case T::TypeO: case T::TypeE: case T::TypeS:
    case T::TypeK: case T::TypeL: case T::TypeQ: case T::TypeX: case T::TypeW: case T::TypeY:
        return true;
    default:
        return false;
    }
}

int InspectList::SaveListFile(const QString &path) const
{
    // A missing file is first created through TScriptFile, because the entries are written into a
    // loaded document; the file's other sections are thus kept.
    if (!QFileInfo::exists(path)) {
        const int r = TScriptFile().Save(path);
        if (r != 0)
            return r;
    }
    TIniDataBase db(path);
    if (db.LoadStatus() != 0)
        return db.LoadStatus();
    // Without the erase, a shorter list would leave old keys behind: after saving five entries and
    // then three, Tp003 and Tp004 would be read back.
    if (db.Ini().SectionExists(Section))
        db.Ini().EraseSection(Section);
    for (int i = 0; i < Count(); ++i) {
        db.Ini().WriteInteger(Section, typeKey(i), m_entries[size_t(i)].type);
        db.Ini().WriteInteger(Section, numberKey(i), m_entries[size_t(i)].number);
    }
    return db.Save(path);
}

int InspectList::LoadListFile(const QString &path)
{
    // Cleared before the file is opened, so a failed load leaves an empty list, not the previous
    // one. The modified flag is left to the caller.
    m_entries = {};
    TIniDataBase db(path);
    if (db.LoadStatus() != 0)
        return db.LoadStatus();
    return readEntries(db.Ini());
}

int InspectList::LoadListBytes(const QByteArray &fileBytes)
{
    m_entries = {};
    TIniDataBase db{QString()};
    const int st = db.LoadFromBytes(fileBytes);
    if (st != 0)
        return st;
    return readEntries(db.Ini());
}

int InspectList::readEntries(const IniDocument &ini)
{
    // n counts the entries kept and i the keys read, so a rejected entry leaves no gap: if key 1
    // is refused, key 2 lands in slot 1.
    int n = 0;
    for (int i = 0; i < Capacity; ++i) {
        const int type = ini.ReadInteger(Section, typeKey(i), 0);
        if (type == 0)
            break;
        const int number = ini.ReadInteger(Section, numberKey(i), 0);
        if (!Accepts(type) || number < std::numeric_limits<int16_t>::min()
            || number > std::numeric_limits<int16_t>::max())
            continue;
        m_entries[size_t(n++)] = {type, int16_t(number)};
    }
    return 0;
}

// Sets `out` to its defaults first, so a refused text never leaves an older value in it. An R
// operand takes 0, 1, on or off in any case, and on is stored as 255.
int ParseInspectValue(const QString &text, int type, InspectValue &out)
{
    out = {};
    const QString t = text.trimmed();
    if (type == TDebuggerCom::TypeR) {
        if (t == QLatin1String("0") || t.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
            return 0;
        if (t == QLatin1String("1") || t.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
            out.integer = 255;
            return 0;
        }
        return InvalidInspectValue;
    }
    if (type != TDebuggerCom::TypeM && type != TDebuggerCom::TypeL && type != TDebuggerCom::TypeD)
        return InvalidInspectValue;
    if (t.isEmpty())
        return InvalidInspectValue;
    float real = 0;
    try {
        QString copy = t;
        real = ParseFloatText(copy);
    } catch (const EConvertError &) {
        return InvalidInspectValue;
    }
    // A number too large for a float may parse as infinite; it's refused before any type uses it.
    if (!std::isfinite(real))
        return InvalidInspectValue;
    if (type == TDebuggerCom::TypeD) {
        out.real = real;
        return 0;
    }
    bool ok = false;
    // M and L take whole numbers only, so 12.5 is refused here even where it parsed as a float.
    const qlonglong v = t.toLongLong(&ok);
    if (!ok)
        return InvalidInspectValue;
    const bool inRange = type == TDebuggerCom::TypeM ? (v >= -32768 && v <= 32767)
                                                     : (v > std::numeric_limits<int32_t>::min()
                                                        && v <= std::numeric_limits<int32_t>::max());
    if (!inRange)
        return InvalidInspectValue;
    out.integer = int32_t(v);
    out.real = real;
    return 0;
}

int CheckEditedValue(int type, double value, InspectValue &out)
{
    out = {};
    if (!std::isfinite(value))
        return InvalidEditedValue;
    if (type == TDebuggerCom::TypeD) {
        // Tested after narrowing, since a finite double such as 1e39 overflows a float to
        // infinity.
        if (!std::isfinite(float(value)))
            return InvalidEditedValue;
        out.real = float(value);
        return 0;
    }
    const double whole = std::trunc(value);
    const bool inRange = type == TDebuggerCom::TypeM ? (whole >= -32768 && whole <= 32767)
                                                     : (whole >= -2147483648.0 && whole <= 2147483647.0);
    if ((type != TDebuggerCom::TypeM && type != TDebuggerCom::TypeL) || !inRange)
        return InvalidEditedValue;
    out.integer = int32_t(whole);
    return 0;
}

// Reads a decimal number, or a hexadecimal one ending in H. The text is upper-cased first, so a
// small h works too, and only the first decimal separator is turned into a point.
int ReadEditedNumber(const QString &text, const QString &decimalSeparator, double &out)
{
    out = 0;
    QString t = text.toUpper();
    if (!decimalSeparator.isEmpty()) {
        const qsizetype at = t.indexOf(decimalSeparator.toUpper());
        if (at >= 0)
            t.replace(at, decimalSeparator.size(), QLatin1Char('.'));
    }
    t = t.trimmed();
    bool ok = false;
    const qsizetype h = t.indexOf(QLatin1Char('H'));
    if (h >= 0) {
        // Hex digits (an optional sign and "0X" allowed) then the 'H' and nothing more.
        if (h != t.size() - 1)
            return EditCancelled;
        const QString digits = t.left(h).trimmed();
        if (digits.isEmpty() || digits.contains(QLatin1Char('.')))
            return EditCancelled;
        const qlonglong v = digits.toLongLong(&ok, 16);
        if (!ok)
            return EditCancelled;
        // Only the low 16 bits count, taken as signed: FFFFH gives -1, 8000H gives -32768 and
        // 12345H gives 9029.
        out = double(int16_t(uint16_t(quint64(v) & 0xFFFF)));
        return 0;
    }
    QLocale c = QLocale::c();
    // The C locale would otherwise accept commas as group separators, and 1,234 would pass as
    // 1234.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double v = c.toDouble(t, &ok);
    if (!ok)
        return EditCancelled;
    out = v;
    return 0;
}

// Looks up the element's row, then picks a column by force state and value. Element 2 with value
// 255 gives 111 unforced and 102 in force state 2. A force state that the value contradicts, such
// as 1 with 255, gives 109, the same code as an unknown value.
int CellDrawCode(int elementCode, bool valueKnown, int value, int forceState)
{
    struct Row {
        int element, off, on, forcedOff, forcedOn;
    };
    static constexpr Row rows[] = {
        {2, 110, 111, 101, 102}, {3, 113, 112, 104, 103}, {4, 4, 114, 105, 106},   {22, 22, 115, 105, 106},
        {23, 23, 116, 105, 106}, {42, 42, 117, 105, 106}, {46, 46, 118, 105, 106}, {47, 47, 119, 105, 106},
    };
    for (const Row &r : rows) {
        if (r.element != elementCode)
            continue;
        if (!valueKnown)
            return 109;
        if (forceState == 0)
            return value == 255 ? r.on : r.off;
        if (forceState == 1 && value == 0)
            return r.forcedOff;
        if (forceState == 2 && value == 255)
            return r.forcedOn;
        return 109;
    }
    return 128;
}
