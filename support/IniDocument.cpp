/*
 * Keeps INI text in memory as sections and entries in their order of appearance, and finds names
 * without regard to case. m_index leads from a section name to its position in m_sections; keys
 * are found by a scan in a small section and through a hash table in one with more than
 * IndexedEntries entries. Reader fills the document line by line and builds the key tables when it
 * is destroyed. Both indexes hold positions, so code that adds or removes sections or entries must
 * update them. Typed reads convert the stored string, and typed writes end in WriteString.
 */
#include "support/IniDocument.h"

#include <algorithm>

namespace {

// Case-folded hash of a name, the same for a QString and a Latin-1 view of its text.
template <typename View>
size_t foldedHash(View text, size_t seed)
{
    // The folding must agree with sameName: names that it calls equal have to hash alike, or a
    // probe would miss an existing entry.
    size_t h = seed;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t u = char16_t(text[i].unicode());
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + (u'a' - u'A'));
        else if (u >= 0x80)
            u = QChar(u).toCaseFolded().unicode();
        h = h * 31 + u;
    }
    // Names such as ITEM_0001, ITEM_0002 differ in their last characters only: mix the
    // bits so that they do not land in neighbouring buckets of the probed table.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// Names compared without regard to case; ASCII (nearly every name) is folded here
// without the library's per-character look-ups.
template <typename View>
bool sameName(QStringView name, View wanted)
{
    if (name.size() != wanted.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t x = name[i].unicode(), y = char16_t(wanted[i].unicode());
        if (x == y)
            continue;
        // The library compares the whole names here, not just the rest from i on.
        if (x >= 0x80 || y >= 0x80)
            return QtPrivate::compareStrings(name, wanted, Qt::CaseInsensitive) == 0;
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + (u'a' - u'A'));
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + (u'a' - u'A'));
        if (x != y)
            return false;
    }
    return true;
}

// Reads "$1F" and "0x1F" as 31 and other values as decimal; a missing, blank or unreadable value
// gives def. Hexadecimal is read unsigned and then cast, so "$FFFFFFFF" gives -1.
int integerOf(const QString *value, int def)
{
    const QStringView v = value ? QStringView(*value).trimmed() : QStringView();
    if (v.isEmpty())
        return def;
    bool ok = false;
    int result;
    if (v.startsWith(u'$'))
        result = int(v.mid(1).toUInt(&ok, 16));
    else if (v.startsWith(u"0x", Qt::CaseInsensitive))
        result = int(v.mid(2).toUInt(&ok, 16));
    else {
        // Plain decimal of at most nine digits, as nearly every value is, is read here;
        // anything else by the library.
        const qsizetype first = v[0] == u'-' || v[0] == u'+' ? 1 : 0;
        qsizetype i = first;
        int n = 0;
        // Nine digits give at most 999999999, which fits an int, so n needs no overflow check.
        for (; i < v.size() && i - first < 9 && v[i] >= u'0' && v[i] <= u'9'; ++i)
            n = n * 10 + (v[i].unicode() - u'0');
        // A tenth digit, a stray character or a sign without digits fails this test and leaves the
        // value to toInt.
        if (i == v.size() && i > first)
            return v[0] == u'-' ? -n : n;
        result = v.toInt(&ok, 10);
    }
    return ok ? result : def;
}

} // namespace

size_t qHash(const IniDocument::FoldedName &name, size_t seed) noexcept
{
    return foldedHash(QStringView(name.text), seed);
}

// Joins prefix, zero-padded number and suffix in m_text: "ITEM_", 7 and width 4 give "ITEM_0007",
// and -7 gives "ITEM_-007". Characters beyond the size of m_text are dropped.
NumberedKey::NumberedKey(const char *prefix, int number, int width, const char *suffix)
{
    const auto put = [this](char c) {
        if (m_size < qsizetype(sizeof m_text))
            m_text[m_size++] = c;
    };
    for (const char *p = prefix; *p; ++p)
        put(*p);
    char digits[12];
    int n = 0;
    // The magnitude is formed in unsigned arithmetic because the lowest int has no positive
    // counterpart.
    unsigned u = number < 0 ? 0u - unsigned(number) : unsigned(number);
    // Runs at least once, so 0 yields a digit. The digits arrive lowest first and are put out in
    // reverse below.
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (number < 0) {
        put('-'); // as printf's "%0*d": the sign counts in the width
        --width;
    }
    for (int i = n; i < width; ++i)
        put('0');
    while (n > 0)
        put(digits[--n]);
    for (const char *p = suffix; *p; ++p)
        put(*p);
}

// ---- IniSection ----

template <typename Key>
const QString *IniSection::value(Key key) const
{
    // The pointer returned leads into the section's entries and may no longer hold once entries
    // are added or removed.
    const Data *s = m_section;
    if (!s)
        return nullptr;
    if (!s->keys.empty()) {
        // At least half the slots are kept free, so the probe ends at the key or at an empty slot.
        const size_t mask = s->keys.size() - 1;
        for (size_t i = foldedHash(key, 0) & mask;; i = (i + 1) & mask) {
            const uint32_t slot = s->keys[i];
            // A slot holds the entry's position plus one, which leaves 0 to mark a free slot.
            if (slot == 0)
                return nullptr;
            const Entry &e = s->entries[slot - 1];
            if (sameName(e.key, key))
                return &e.value;
        }
    }
    // Without a table, the scan finds the first entry with a value, the same one that the table
    // would lead to.
    for (const Entry &e : s->entries)
        if (e.hasValue && sameName(e.key, key))
            return &e.value;
    return nullptr;
}

QString IniSection::ReadString(QStringView key, const QString &def) const
{
    const QString *v = value(key);
    return v ? *v : def;
}

QString IniSection::ReadString(QLatin1StringView key, const QString &def) const
{
    const QString *v = value(key);
    return v ? *v : def;
}

int IniSection::ReadInteger(QStringView key, int def) const
{
    return integerOf(value(key), def);
}

int IniSection::ReadInteger(QLatin1StringView key, int def) const
{
    return integerOf(value(key), def);
}

bool IniSection::ReadBool(QStringView key, bool def) const
{
    const QString *value = this->value(key);
    const QStringView v = value ? QStringView(*value).trimmed() : QStringView();
    if (v.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    // Other values count as numbers: "2" is true, "0" is false, and "yes" cannot be read and gives
    // def.
    return integerOf(value, def ? 1 : 0) != 0;
}

double IniSection::ReadFloat(QStringView key, double def) const
{
    const QString *value = this->value(key);
    QString v = value ? value->trimmed() : QString();
    if (v.isEmpty())
        return def;
    // "1,5" is read as 1.5, but "1,234.5" turns into "1.234.5", which is no number and gives def.
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : def;
}

bool IniSection::ValueExists(QStringView key) const
{
    return value(key) != nullptr;
}

bool IniSection::ValueExists(QLatin1StringView key) const
{
    return value(key) != nullptr;
}

// ---- IniDocument ----

const IniDocument::SectionData *IniDocument::find(const QString &section) const
{
    const auto it = m_index.constFind(FoldedName{section});
    return it == m_index.constEnd() ? nullptr : &m_sections[*it];
}

IniDocument::SectionData &IniDocument::append(const QString &name)
{
    // The size before the push is the position that the new section takes.
    m_index.insert(FoldedName{name}, m_sections.size());
    m_sections.push_back(SectionData{name, {}, {}});
    return m_sections.back();
}

// Needed after sections are removed, since those behind them have moved to lower positions.
void IniDocument::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_index.insert(FoldedName{m_sections[i].name}, i);
}

IniDocument::SectionData *IniDocument::find(const QString &section)
{
    // The document is not const here, so the const that the shared look-up adds may be taken off
    // again.
    return const_cast<SectionData *>(std::as_const(*this).find(section));
}

IniSection IniDocument::SectionOf(const QString &section) const
{
    // A missing section gives a view on a null pointer, whose reads return their defaults. The
    // view refers to the document's data and must not be used after that section is moved or
    // erased.
    return IniSection(find(section));
}

// Enters one entry by linear probing. The table must have a free slot or the loop would not end;
// the callers keep it at most half full.
void IniDocument::indexKey(SectionData &s, size_t entry)
{
    const QString &key = s.entries[entry].key;
    const size_t mask = s.keys.size() - 1;
    for (size_t i = foldedHash(QStringView(key), 0) & mask;; i = (i + 1) & mask) {
        const uint32_t slot = s.keys[i];
        if (slot == 0) {
            s.keys[i] = uint32_t(entry + 1);
            return;
        }
        if (sameName(s.entries[slot - 1].key, QStringView(key)))
            return; // the first entry of a key is the one a scan finds
    }
}

void IniDocument::indexKeys(SectionData &s)
{
    // An empty table is the sign for value() to scan the entries instead.
    s.keys.clear();
    if (s.entries.size() <= IndexedEntries)
        return;
    // IndexedEntries must be a power of two, because the probes use the table size less one as a
    // bit mask and doubling keeps that property.
    size_t size = 4 * IndexedEntries;
    while (size < 2 * s.entries.size())
        size *= 2;
    s.keys.assign(size, 0);
    // Lines without "=" stay out of the table, so a look-up by key does not find them, yet lines()
    // still writes them.
    for (size_t i = 0; i < s.entries.size(); ++i)
        if (s.entries[i].hasValue)
            indexKey(s, i);
}

void IniDocument::Reader::add(QStringView raw)
{
    const QStringView line = raw.trimmed();
    // Comments and blank lines are not stored, so lines() cannot give them back.
    if (line.isEmpty() || line.startsWith(u';'))
        return;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
        const QString name = line.mid(1, line.size() - 2).trimmed().toString();
        // A section header that appears again continues the first section of that name. The
        // pointer is fetched anew at each header because append may move the sections.
        m_current = m_document.find(name);
        if (!m_current)
            m_current = &m_document.append(name);
        return;
    }
    // Lines ahead of the first header belong to no section and are dropped.
    if (!m_current)
        return;
    // The first "=" divides the line: "a=b=c" gives the key "a" and the value "b=c".
    const qsizetype eq = line.indexOf(u'=');
    if (m_current->entries.empty())
        m_current->entries.reserve(4); // most sections hold a few entries
    if (eq < 0)
        m_current->entries.push_back(Entry{line.toString(), {}, false});
    else
        m_current->entries.push_back(Entry{shared(line.left(eq).trimmed()), shared(line.mid(eq + 1).trimmed()), true});
}

// Returns the text as a QString, handing out one implicitly shared string for short texts that
// repeat, so that equal keys and values use the same buffer. m_shared is a probed table in which a
// null string marks a free slot.
QString IniDocument::Reader::shared(QStringView text)
{
    constexpr qsizetype Longest = 16;
    constexpr size_t Most = 4096;
    if (text.size() > Longest)
        return text.toString();
    if (m_shared.empty())
        m_shared.resize(256);
    // A pass either returns or doubles the table; after doubling the probe starts again, since the
    // mask has changed.
    for (;;) {
        const size_t mask = m_shared.size() - 1;
        for (size_t i = qHash(text, 0) & mask;; i = (i + 1) & mask) {
            QString &slot = m_shared[i];
            if (!slot.isNull() && slot == text)
                return slot;
            if (!slot.isNull())
                continue;
            // Half the slots stay free: 256 slots take 128 texts, and the 129th makes the table
            // grow.
            if (2 * (m_sharedCount + 1) <= m_shared.size()) {
                slot = text.toString();
                ++m_sharedCount;
                return slot;
            }
            break;
        }
        // Growth ends at 8192 slots, hence 4096 shared texts; those already stored are still found
        // and shared.
        if (m_shared.size() >= 2 * Most)
            return text.toString(); // a file of many different values: no more are shared
        // After the swap m_shared is the larger, empty table and old holds the strings. They are
        // distinct, so they move without comparison, and m_sharedCount stays right.
        std::vector<QString> old(m_shared.size() * 2);
        old.swap(m_shared);
        const size_t mask2 = m_shared.size() - 1;
        for (QString &s : old) {
            if (s.isNull())
                continue;
            size_t i = qHash(QStringView(s), 0) & mask2;
            while (!m_shared[i].isNull())
                i = (i + 1) & mask2;
            m_shared[i] = std::move(s);
        }
    }
}

// Builds the key tables once all lines are in. Until then the entries added by the Reader are in
// no table, so keys should not be looked up while it lives.
IniDocument::Reader::~Reader()
{
    for (SectionData &s : m_document.m_sections)
        indexKeys(s);
}

void IniDocument::setLines(const QStringList &lines)
{
    // Its destructor runs on return and completes the key tables for the caller.
    Reader reader(*this);
    for (const QString &line : lines)
        reader.add(line);
}

QStringList IniDocument::lines() const
{
    QStringList out;
    for (const SectionData &s : m_sections) {
        out << QLatin1Char('[') + s.name + QLatin1Char(']');
        // Names and values were trimmed when read, so a line "a = b" comes back as "a=b".
        for (const Entry &e : s.entries)
            out << (e.hasValue ? e.key + QLatin1Char('=') + e.value : e.key);
        out << QString();
    }
    return out;
}

QString IniDocument::ReadString(const QString &section, const QString &key, const QString &def) const
{
    return SectionOf(section).ReadString(QStringView(key), def);
}

int IniDocument::ReadInteger(const QString &section, const QString &key, int def) const
{
    return SectionOf(section).ReadInteger(QStringView(key), def);
}

bool IniDocument::ReadBool(const QString &section, const QString &key, bool def) const
{
    return SectionOf(section).ReadBool(QStringView(key), def);
}

double IniDocument::ReadFloat(const QString &section, const QString &key, double def) const
{
    return SectionOf(section).ReadFloat(QStringView(key), def);
}

void IniDocument::WriteString(const QString &section, const QString &key, const QString &value)
{
    SectionData *s = find(section);
    if (!s)
        s = &append(section);
    // The first entry of the key gets the value in place. Its position and key do not change, so
    // the table remains valid.
    if (const QString *old = IniSection(s).value(QStringView(key))) {
        *const_cast<QString *>(old) = value;
        return;
    }
    s->entries.push_back(Entry{key, value, true});
    // The new entry joins the table while that stays at most half full; otherwise the table is
    // rebuilt. One of 64 slots takes a 32nd entry directly, and the 33rd leads to 128 slots. A
    // section that just passed IndexedEntries gets its first table here.
    if (!s->keys.empty() && 2 * s->entries.size() <= s->keys.size())
        indexKey(*s, s->entries.size() - 1);
    else if (s->entries.size() > IndexedEntries)
        indexKeys(*s);
}

void IniDocument::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniDocument::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniDocument::WriteFloat(const QString &section, const QString &key, double value)
{
    // Fifteen significant digits write 0.1 as "0.1", where seventeen would give
    // "0.10000000000000001". The decimal sign is a point in any locale.
    WriteString(section, key, QString::number(value, 'g', 15));
}

bool IniDocument::SectionExists(const QString &section) const
{
    return find(section) != nullptr;
}

bool IniDocument::ValueExists(const QString &section, const QString &key) const
{
    return SectionOf(section).ValueExists(QStringView(key));
}

QStringList IniDocument::ReadSections() const
{
    QStringList out;
    for (const SectionData &s : m_sections)
        out << s.name;
    return out;
}

// What line(out, entry) makes of each entry of a section (none without the section).
template <typename Section, typename Line>
static QStringList entryLines(const Section *s, const Line &line)
{
    QStringList out;
    if (s)
        for (const auto &e : s->entries)
            line(out, e);
    return out;
}

QStringList IniDocument::ReadSection(const QString &section) const
{
    // A key that occurs twice is listed twice, though a read returns the first value.
    return entryLines(find(section), [](QStringList &out, const auto &e) {
        if (e.hasValue)
            out << e.key;
    });
}

QStringList IniDocument::ReadSectionValues(const QString &section) const
{
    return entryLines(find(section), [](QStringList &out, const auto &e) {
        out << (e.hasValue ? e.key + QLatin1Char('=') + e.value : e.key);
    });
}

void IniDocument::EraseSection(const QString &section)
{
    m_sections.erase(std::remove_if(m_sections.begin(), m_sections.end(),
                                    [&](const SectionData &s) {
                                        return s.name.compare(section, Qt::CaseInsensitive) == 0;
                                    }),
                     m_sections.end());
    // The erase shifted the later sections, so their stored positions are renewed before the next
    // look-up.
    reindex();
}

void IniDocument::DeleteKey(const QString &section, const QString &key)
{
    if (SectionData *s = find(section)) {
        auto &v = s->entries;
        // Removes all entries of the key; if just the first went, a later duplicate would become
        // its value.
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](const Entry &e) {
                                   return e.hasValue && e.key.compare(key, Qt::CaseInsensitive) == 0;
                               }),
                v.end());
        // The slots hold positions from before the erase, so the table is rebuilt, or dropped when
        // the section has become small enough to scan.
        indexKeys(*s);
    }
}
