#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// One block of rung documentation: the program line it documents, the number of text
// rows the viewer reserves for it (1..9) and its text (lines separated by CR LF).
struct LadderDocEntry
{
    static constexpr int MaxText = 2043;
    static constexpr int MaxHeight = 9;

    int Line = 0;
    int Height = 1;
    QString Text;
};

// The text lines of a documentation block as printed, `width` wide with room for
// `maxLines`: a line wider than the block goes on in the next text line (broken after a
// word where one fits); text beyond the last room ends that line with an ellipsis.
// `measure` gives a text's width in the unit of `width`. `printed`, when given, is how
// many characters of the text the lines carry, counted as DocumentationCharacters counts
// them: all of them when nothing is cut, else those of the text before the ellipsis (the
// blanks a line break swallows included).
QStringList WrapDocumentationLines(const QStringList &lines, int width, int maxLines,
                                   const std::function<int(const QString &)> &measure, int *printed = nullptr);

// The characters of a documentation text as the user typed them: neither the line ends
// nor the blanks that end a line count (reading a .LDF gives each line one more blank).
int DocumentationCharacters(const QString &text);

// The rung documentation of a program and its .LDF file, shared by the editable and the
// read-only documented programs.
//
// .LDF: three comment lines, then per entry "\n@%04d,%d:\n%s" (line, height, text) and a
// final "\n", written in text mode. Reading gives every text line back with exactly one
// trailing blank, so writing and reading again gives the same text.
class LadderDocumentation
{
public:
    using EntryList = std::vector<std::unique_ptr<LadderDocEntry>>;

    void Clear() { m_entries.clear(); }
    const EntryList &Entries() const { return m_entries; }
    EntryList &Entries() { return m_entries; }

    // A new entry, inserted in line order; the text is cut to 2043 characters.
    LadderDocEntry *NewDocumentation(int line, int height, const QString &text);
    LadderDocEntry *FindDocumentation(int line) const;
    // Removes the entry of the line; false when it has none.
    bool RemoveDocumentation(int line);
    bool HasDocumentation(int line) const { return FindDocumentation(line) != nullptr; }
    void Sort();

    // 0 with the line and height of an entry header ("@0012,1:"), else -1.
    static int ParseDocumentationHeader(const QString &text, int &line, int &height);
    // Reads the file; 0, or 30065 when it cannot be opened.
    int ReadDocumentation(const QString &path);
    // Reads the entries from the bytes of a whole file (the path stays as it was); 0.
    int ReadDocumentationBytes(const QByteArray &data);
    // Reads the .LDF beside a program file (DocumentationPathFor): 0, 30064 when the
    // program's name has no suffix, or 30065 when the .LDF cannot be read.
    int ReadDocumentationOf(const QString &programPath);
    // Writes the file; 0, or 30301 when it cannot be created or written.
    int WriteDocumentation(const QString &path) const;
    // The bytes WriteDocumentation writes.
    QByteArray DocumentationBytes() const;
    // The three comment lines that open the file.
    static QString HeaderText();

    const QString &Path() const { return m_path; }
    void SetPath(const QString &path) { m_path = path; }

    // `path` with the suffix of its file name replaced by "LDF"; empty when the file
    // name has no suffix.
    static QString DocumentationPathFor(const QString &programPath);

private:
    int readLines(const QStringList &lines);

    EntryList m_entries;
    QString m_path;
};
