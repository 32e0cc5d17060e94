#include "support/IniDocument.h"

#include <algorithm>

size_t qHash(const IniDocument::FoldedName &name, size_t seed) noexcept
{
    size_t h = seed;
    for (const QChar c : name.text) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + (u'a' - u'A'));
        else if (u >= 0x80)
            u = c.toCaseFolded().unicode();
        h = h * 31 + u;
    }
    // Names such as ITEM_0001, ITEM_0002 differ in their last characters only: mix the
    // bits so that they do not land in neighbouring buckets of the probed table.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

const IniDocument::Section *IniDocument::find(const QString &section) const
{
    const auto it = m_index.constFind(FoldedName{section});
    return it == m_index.constEnd() ? nullptr : &m_sections[*it];
}

IniDocument::Section &IniDocument::append(const QString &name)
{
    m_index.insert(FoldedName{name}, m_sections.size());
    m_sections.push_back(Section{name, {}, {}});
    return m_sections.back();
}

void IniDocument::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_index.insert(FoldedName{m_sections[i].name}, i);
}

IniDocument::Section *IniDocument::find(const QString &section)
{
    return const_cast<Section *>(std::as_const(*this).find(section));
}

const IniDocument::Entry *IniDocument::findKey(const Section &s, const QString &key)
{
    if (!s.keys.isEmpty()) {
        const auto it = s.keys.constFind(FoldedName{key});
        return it == s.keys.constEnd() ? nullptr : &s.entries[*it];
    }
    const FoldedName wanted{key};
    for (const Entry &e : s.entries)
        if (e.hasValue && FoldedName{e.key} == wanted)
            return &e;
    return nullptr;
}

void IniDocument::indexKeys(Section &s)
{
    s.keys.clear();
    if (s.entries.size() <= IndexedEntries)
        return;
    // The first entry of a key is the one a scan finds.
    for (size_t i = s.entries.size(); i-- > 0;)
        if (s.entries[i].hasValue)
            s.keys.insert(FoldedName{s.entries[i].key}, i);
}

void IniDocument::setLines(const QStringList &lines)
{
    clear();
    Section *current = nullptr;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = find(name);
            if (!current)
                current = &append(name);
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            current->entries.push_back(Entry{line, {}, false});
        else
            current->entries.push_back(Entry{line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), true});
    }
    for (Section &s : m_sections)
        indexKeys(s);
}

QStringList IniDocument::lines() const
{
    QStringList out;
    for (const Section &s : m_sections) {
        out << QLatin1Char('[') + s.name + QLatin1Char(']');
        for (const Entry &e : s.entries)
            out << (e.hasValue ? e.key + QLatin1Char('=') + e.value : e.key);
        out << QString();
    }
    return out;
}

QString IniDocument::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = find(section);
    const Entry *e = s ? findKey(*s, key) : nullptr;
    return e ? e->value : def;
}

int IniDocument::ReadInteger(const QString &section, const QString &key, int def) const
{
    const QString v = ReadString(section, key).trimmed();
    if (v.isEmpty())
        return def;
    bool ok = false;
    int result;
    if (v.startsWith(QLatin1Char('$')))
        result = int(v.mid(1).toUInt(&ok, 16));
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        result = int(v.mid(2).toUInt(&ok, 16));
    else
        result = v.toInt(&ok, 10);
    return ok ? result : def;
}

bool IniDocument::ReadBool(const QString &section, const QString &key, bool def) const
{
    const QString v = ReadString(section, key).trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniDocument::ReadFloat(const QString &section, const QString &key, double def) const
{
    QString v = ReadString(section, key).trimmed();
    if (v.isEmpty())
        return def;
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : def;
}

void IniDocument::WriteString(const QString &section, const QString &key, const QString &value)
{
    Section *s = find(section);
    if (!s)
        s = &append(section);
    if (const Entry *e = findKey(*s, key)) {
        const_cast<Entry *>(e)->value = value;
        return;
    }
    s->entries.push_back(Entry{key, value, true});
    if (!s->keys.isEmpty())
        s->keys.insert(FoldedName{key}, s->entries.size() - 1);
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
    WriteString(section, key, QString::number(value, 'g', 15));
}

bool IniDocument::SectionExists(const QString &section) const
{
    return find(section) != nullptr;
}

bool IniDocument::ValueExists(const QString &section, const QString &key) const
{
    const Section *s = find(section);
    return s && findKey(*s, key);
}

QStringList IniDocument::ReadSections() const
{
    QStringList out;
    for (const Section &s : m_sections)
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
                                    [&](const Section &s) {
                                        return s.name.compare(section, Qt::CaseInsensitive) == 0;
                                    }),
                     m_sections.end());
    reindex();
}

void IniDocument::DeleteKey(const QString &section, const QString &key)
{
    if (Section *s = find(section)) {
        auto &v = s->entries;
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](const Entry &e) {
                                   return e.hasValue && e.key.compare(key, Qt::CaseInsensitive) == 0;
                               }),
                v.end());
        indexKeys(*s);
    }
}
