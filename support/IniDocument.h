#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// An in-memory INI document: ordered sections of ordered "key=value" entries, looked
// up without regard to case. It never touches a file; TIniDataBase loads and saves it
// through script files, and the plain-text INI sources of the delivered databases are
// read into it by the build tool.
//
// Lines in (setLines): each line is trimmed; empty lines and lines starting with ";"
// are skipped; "[name]" opens a section; any other line inside a section is an entry
// whose key is the text before its first "=" and whose value is the text behind it
// (both trimmed); lines before the first section are dropped.
// Lines out (lines): "[name]", its entries as "key=value", and an empty line after
// each section.
//
// Reads with a default; writes create the section and key at the end when missing.
class IniDocument
{
public:
    void setLines(const QStringList &lines);
    QStringList lines() const;
    void clear()
    {
        m_sections.clear();
        m_index.clear();
    }

    QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
    // Decimal, or hexadecimal with "$" or "0x"; `def` when missing or unreadable.
    int ReadInteger(const QString &section, const QString &key, int def = 0) const;
    // An integer value, non-zero is true; "true"/"false" are read too.
    bool ReadBool(const QString &section, const QString &key, bool def = false) const;
    // A number with "." or "," as decimal separator; `def` when missing or unreadable.
    double ReadFloat(const QString &section, const QString &key, double def = 0.0) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value); // "1" / "0"
    void WriteFloat(const QString &section, const QString &key, double value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;
    // The keys of a section, in order.
    QStringList ReadSection(const QString &section) const;
    // The entries of a section as "key=value", in order.
    QStringList ReadSectionValues(const QString &section) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);

private:
    // A name looked up without regard to case, hashed and compared character by
    // character so that a look-up builds no folded copy of it.
    struct FoldedName {
        QString text;
        bool operator==(const FoldedName &o) const
        {
            // Names are nearly always asked for as they are written: that is a plain compare.
            return text.size() == o.text.size()
                   && (text == o.text || text.compare(o.text, Qt::CaseInsensitive) == 0);
        }
    };
    friend size_t qHash(const FoldedName &name, size_t seed) noexcept;

    struct Entry {
        QString key;
        QString value;
        bool hasValue = true; // a line without "=" is kept as it stands
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        // Position of the first entry of each key, kept only for sections longer than
        // IndexedEntries (a text list's section holds hundreds): shorter ones are scanned,
        // which costs less than indexing a file read for a few look-ups.
        QHash<FoldedName, size_t> keys;
    };
    static constexpr size_t IndexedEntries = 64;
    const Section *find(const QString &section) const;
    Section *find(const QString &section);
    static const Entry *findKey(const Section &s, const QString &key);
    static void indexKeys(Section &s);
    Section &append(const QString &name);
    void reindex();

    std::vector<Section> m_sections;
    // Position of each section by its name: scripts hold thousands.
    QHash<FoldedName, size_t> m_index;
};
