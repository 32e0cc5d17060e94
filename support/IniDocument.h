#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// A key of a number between a prefix and a suffix ("NO_%03d", "KEY%02d_LEV"), built
// without allocating: a script's readers ask for thousands.
class NumberedKey
{
public:
    NumberedKey(const char *prefix, int number, int width, const char *suffix = "");
    operator QLatin1StringView() const { return QLatin1StringView(m_text, m_size); }
    QString toString() const { return QString(QLatin1StringView(*this)); }

private:
    char m_text[48];
    qsizetype m_size = 0;
};

// The entries of one section of an IniDocument, read as the document reads them but
// without looking the section up again (an item of a script reads a dozen keys of its
// own section). Valid while the document is not changed; a missing section reads as an
// empty one.
class IniSection
{
public:
    QString ReadString(QStringView key, const QString &def = {}) const;
    QString ReadString(QLatin1StringView key, const QString &def = {}) const;
    int ReadInteger(QStringView key, int def = 0) const;
    int ReadInteger(QLatin1StringView key, int def = 0) const;
    bool ReadBool(QStringView key, bool def = false) const;
    double ReadFloat(QStringView key, double def = 0.0) const;
    bool ValueExists(QStringView key) const;
    bool ValueExists(QLatin1StringView key) const;
    bool Exists() const { return m_section != nullptr; }

private:
    friend class IniDocument;
    struct Entry;
    struct Data;
    explicit IniSection(const Data *section) : m_section(section) {}
    template <typename Key>
    const QString *value(Key key) const;

    const Data *m_section = nullptr;
};

struct IniSection::Entry {
    QString key;
    QString value;
    bool hasValue = true; // a line without "=" is kept as it stands
};

struct IniSection::Data {
    QString name;
    std::vector<Entry> entries;
    // Open-addressed table of entry positions + 1 (0: free) by the key's folded hash;
    // empty for short sections.
    std::vector<uint32_t> keys;
};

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
    class Reader;
    void setLines(const QStringList &lines);
    QStringList lines() const;
    void clear()
    {
        m_sections.clear();
        m_index.clear();
    }

    // The section to read several keys of.
    IniSection SectionOf(const QString &section) const;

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
    friend class IniSection;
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

    using SectionData = IniSection::Data;
    using Entry = IniSection::Entry;
    // Sections longer than IndexedEntries (a text list's section holds hundreds) keep
    // the position of the first entry of each key; shorter ones are scanned, which costs
    // less than indexing a file read for a few look-ups.
    static constexpr size_t IndexedEntries = 64;
    const SectionData *find(const QString &section) const;
    SectionData *find(const QString &section);
    static void indexKeys(SectionData &s);
    static void indexKey(SectionData &s, size_t entry);
    SectionData &append(const QString &name);
    void reindex();

    std::vector<SectionData> m_sections;
    // Position of each section by its name: scripts hold thousands.
    QHash<FoldedName, size_t> m_index;
};

// Reads a document line by line as setLines reads a list of lines, so that a file's
// lines need not be kept; the document is complete when the reader is destroyed.
class IniDocument::Reader
{
public:
    // Clears `document`.
    explicit Reader(IniDocument &document) : m_document(document) { m_document.clear(); }
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;
    void add(QStringView line);

private:
    // One string for each short text read again (every key, and values such as "0"),
    // shared by the entries that hold it instead of one allocation each.
    QString shared(QStringView text);

    IniDocument &m_document;
    IniSection::Data *m_current = nullptr;
    std::vector<QString> m_shared; // open-addressed by qHash; null: free
    size_t m_sharedCount = 0;
};
