/*
 * Keeps the rung documentation of an editable program in step with its grid. Line edits go to the
 * base class first and then shift, join or drop entries by line number, so that an entry stays
 * with its rung. The editing methods here raise a modified flag separate from the program's, and
 * that flag decides whether a save or a work copy writes the documentation file.
 */
#include "korvel/ladder/TLadderDocument.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/LadderTextFile.h"
#include "korvel/ladder/WorkCopyBaseline.h"

#include <algorithm>

TLadderDocument::TLadderDocument(const FileHeaderTexts &headerTexts) : TBaseLadderProg(headerTexts) {}

TLadderDocument::~TLadderDocument() = default;

int TLadderDocument::ClearImage()
{
    m_doc.Clear();
    return TBaseLadderProg::ClearImage();
}

int TLadderDocument::LoadFromFile(const QString &path, const std::optional<QByteArray> &expectedPassword,
                                  int expectedProjectId)
{
    // Loading replaces the whole program, its documentation included.
    m_doc.Clear();
    const int status = TBaseLadderProg::LoadFromFile(path, expectedPassword, expectedProjectId);
    // The entries are already gone here, so a failed program load leaves no documentation of the
    // previous program behind.
    if (status != 0)
        return status;
    return m_doc.ReadDocumentationOf(path);
}

void TLadderDocument::SetDocumentationModified(bool flag)
{
    m_docModified = flag;
    postModified(ProjectPartMessage::Documentation, flag);
}

int TLadderDocument::InsertLine(int line, bool ownLineToo)
{
    const int status = TBaseLadderProg::InsertLine(line, ownLineToo);
    if (status != 0)
        return status;
    bool moved = false;
    for (auto &e : m_doc.Entries()) {
        if (e->Line > line || (ownLineToo && e->Line == line)) {
            ++e->Line;
            moved = true;
        }
    }
    if (moved)
        SetDocumentationModified(true);
    return 0;
}

int TLadderDocument::DeleteLine(int line, bool dropOwnEntry)
{
    TBaseLadderProg::DeleteLine(line, dropOwnEntry);
    auto &entries = m_doc.Entries();
    bool changed = false;
    int result = 0;
    if (dropOwnEntry && m_doc.RemoveDocumentation(line))
        changed = true;
    // The deleted line's documentation passes to the line that takes its place, joined
    // with that line's own. What does not fit is cut (and reported), never left as a
    // second entry of the line.
    LadderDocEntry *merged = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        LadderDocEntry &e = *entries[i];
        if (e.Line == line && i + 1 < entries.size() && entries[i + 1]->Line == line + 1) {
            const QString joined = e.Text + QStringLiteral("\r\n") + entries[i + 1]->Text;
            if (joined.size() > LadderDocEntry::MaxText)
                result = LadderStatus::DocumentationTruncated;
            e.Text = joined.left(LadderDocEntry::MaxText);
            merged = entries[i + 1].get();
            changed = true;
        }
        if (e.Line > line) {
            --e.Line;
            changed = true;
        }
    }
    // Erased after the loop so that the indexes above stay valid, and found by pointer because
    // both entries now carry the same line number.
    if (merged)
        entries.erase(std::find_if(entries.begin(), entries.end(), [merged](const auto &e) { return e.get() == merged; }));
    if (changed)
        SetDocumentationModified(true);
    return result;
}

int TLadderDocument::SaveIfModified(bool &saved)
{
    const int status = TBaseLadderProg::SaveIfModified(saved);
    int docStatus = 0;
    // The documentation is written even when saving the program failed; the program's status then
    // takes precedence in the result.
    if (m_docModified) {
        // A program whose documentation was never read writes it beside its own file.
        QString path = m_doc.Path();
        if (path.isEmpty())
            path = LadderDocumentation::DocumentationPathFor(m_filePath);
        docStatus = WriteDocumentation(path);
        if (docStatus == 0) {
            saved = true;
            SetDocumentationModified(false);
        }
    }
    return status != 0 ? status : docStatus;
}

int TLadderDocument::KeepWorkCopy(WorkCopyBaseline &baseline)
{
    // Each file is noted before it is written, as afterwards its earlier content would be gone. A
    // refused note skips that write but leaves the status at 0; a failed program write also skips
    // the documentation.
    int status = 0;
    if (IsModified() && baseline.Remember(m_filePath))
        status = Save(m_filePath);
    if (status == 0 && m_docModified) {
        QString path = m_doc.Path();
        if (path.isEmpty())
            path = LadderDocumentation::DocumentationPathFor(m_filePath);
        if (baseline.Remember(path))
            status = WriteDocumentation(path);
    }
    return status;
}

QString TLadderDocument::DocumentationText(int line) const
{
    const LadderDocEntry *e = m_doc.FindDocumentation(line);
    return e ? e->Text : QString();
}

int TLadderDocument::SetDocumentation(int line, const QString &text)
{
    if (line < 0 || line >= Lines)
        return LadderStatus::DocumentationEntryFailed;
    // An existing entry keeps its height and only changes its text, cut to the limit without a
    // report; a new one starts one line high.
    if (LadderDocEntry *e = m_doc.FindDocumentation(line))
        e->Text = text.left(LadderDocEntry::MaxText);
    else
        m_doc.NewDocumentation(line, 1, text);
    SetDocumentationModified(true);
    return 0;
}

int TLadderDocument::DeleteDocumentation(int line)
{
    m_doc.RemoveDocumentation(line);
    SetDocumentationModified(true);
    return 0;
}

void TLadderDocument::GrowDocumentation(int line)
{
    LadderDocEntry *e = m_doc.FindDocumentation(line);
    if (e && e->Height < LadderDocEntry::MaxHeight) {
        ++e->Height;
        SetDocumentationModified(true);
    }
}

void TLadderDocument::ShrinkDocumentation(int line)
{
    LadderDocEntry *e = m_doc.FindDocumentation(line);
    // Height 2 may still drop to 1, where shrinking stops without raising the flag.
    if (e && e->Height >= 2) {
        --e->Height;
        SetDocumentationModified(true);
    }
}

int TLadderDocument::WriteDocumentationHeader(const QString &path)
{
    LadderTextWriter writer;
    if (!writer.open(path))
        return LadderStatus::DocumentationCreateFailed;
    writer.write(LadderDocumentation::HeaderText());
    return writer.commit() ? 0 : LadderStatus::DocumentationCreateFailed;
}

int TLadderDocument::WriteDocumentation(const QString &path)
{
    return m_doc.WriteDocumentation(path);
}
