#pragma once

#include "korvel/ladder/LadderDocumentation.h"
#include "korvel/ladder/TBaseLadderProg.h"

class WorkCopyBaseline;

// The editable ladder program with its rung documentation (.LDF beside the .LBF). Line
// insertions and deletions carry the documentation along. The documentation has its
// own modified flag, announced as bit 0 of message 51262.
class TLadderDocument : public TBaseLadderProg
{
public:
    explicit TLadderDocument(const FileHeaderTexts &headerTexts = {});
    ~TLadderDocument() override;

    // Frees the documentation, then clears the image.
    int ClearImage() override;
    // Loads the program, then the .LDF of the same name (30064 when the path
    // has no suffix, 30065 when the .LDF cannot be read; the program is loaded then).
    int LoadFromFile(const QString &path, const std::optional<QByteArray> &expectedPassword = std::nullopt,
                     int expectedProjectId = 0) override;
    // Entries below the line (and the line's own with `ownLineToo`) move down.
    int InsertLine(int line, bool ownLineToo = false) override;
    // The deleted line's entry joins the one of the line taking its place; 0, or 30307
    // when the joined text had to be cut.
    int DeleteLine(int line, bool dropOwnEntry = false) override;
    // Saves the program, then the documentation.
    int SaveIfModified(bool &saved) override;
    // Writes the modified program and documentation to their files as a save does, but
    // leaves them marked modified: the changes are on disk should the program end
    // abnormally, and still the editor's to save or abandon. Each file's content before
    // its first such write is noted in `baseline`; a file it cannot note is not written.
    int KeepWorkCopy(WorkCopyBaseline &baseline);

    void ClearDocumentation() { m_doc.Clear(); }
    bool IsDocumentationModified() const { return m_docModified; }
    void SetDocumentationModified(bool flag);
    LadderDocEntry *NewDocumentation(int line, int height, const QString &text)
    {
        return m_doc.NewDocumentation(line, height, text);
    }
    LadderDocEntry *FindDocumentation(int line) const { return m_doc.FindDocumentation(line); }
    bool HasDocumentation(int line) const { return m_doc.HasDocumentation(line); }
    // The entry's text, or a null string without an entry.
    QString DocumentationText(int line) const;
    int SetDocumentation(int line, const QString &text);
    int DeleteDocumentation(int line);
    void GrowDocumentation(int line);
    void ShrinkDocumentation(int line);
    int WriteDocumentationHeader(const QString &path);
    int WriteDocumentation(const QString &path);
    static int ParseDocumentationHeader(const QString &text, int &line, int &height)
    {
        return LadderDocumentation::ParseDocumentationHeader(text, line, height);
    }
    int ReadDocumentation(const QString &path) { return m_doc.ReadDocumentation(path); }
    int ReadDocumentationBytes(const QByteArray &data) { return m_doc.ReadDocumentationBytes(data); }
    QByteArray DocumentationBytes() const { return m_doc.DocumentationBytes(); }

    // The path of the last .LDF opened for reading (empty before).
    const QString &DocumentationPath() const { return m_doc.Path(); }
    void SetDocumentationPath(const QString &path) { m_doc.SetPath(path); }
    const LadderDocumentation::EntryList &DocumentationEntries() const { return m_doc.Entries(); }

private:
    LadderDocumentation m_doc;
    bool m_docModified = false;
};
