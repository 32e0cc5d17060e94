#pragma once

#include "korvel/ladder/LadderDocumentation.h"
#include "korvel/ladder/TLdProgAcs.h"

// A read-only ladder program with its rung documentation, for the printed listing.
class TLadDocAcs : public TLdProgAcs
{
public:
    explicit TLadDocAcs(const FileHeaderTexts &headerTexts = {});
    ~TLadDocAcs() override;

    // Frees the documentation, then clears the image.
    int ClearImage() override;
    // Loads the program, then the file with the suffix replaced by "LDF".
    int LoadFromFile(const QString &path, const std::optional<QByteArray> &expectedPassword = std::nullopt,
                     int expectedProjectId = 0) override;

    void ClearDocumentation() { m_doc.Clear(); }
    LadderDocEntry *NewDocumentation(int line, int height, const QString &text)
    {
        return m_doc.NewDocumentation(line, height, text);
    }
    LadderDocEntry *FindDocumentation(int line) const { return m_doc.FindDocumentation(line); }
    bool HasDocumentation(int line) const { return m_doc.HasDocumentation(line); }
    static int ParseDocumentationHeader(const QString &text, int &line, int &height)
    {
        return LadderDocumentation::ParseDocumentationHeader(text, line, height);
    }
    int ReadDocumentation(const QString &path) { return m_doc.ReadDocumentation(path); }
    const QString &DocumentationPath() const { return m_doc.Path(); }
    const LadderDocumentation::EntryList &DocumentationEntries() const { return m_doc.Entries(); }

private:
    LadderDocumentation m_doc;
};
