/*
 * Ties rung documentation to the life of its program: a load drops the old entries first and reads
 * new ones only after the program itself has loaded without error.
 */
#include "korvel/ladder/TLadDocAcs.h"

TLadDocAcs::TLadDocAcs(const FileHeaderTexts &headerTexts) : TLdProgAcs(headerTexts) {}

TLadDocAcs::~TLadDocAcs() = default;

int TLadDocAcs::ClearImage()
{
    m_doc.Clear();
    return TLdProgAcs::ClearImage();
}

int TLadDocAcs::LoadFromFile(const QString &path, const std::optional<QByteArray> &expectedPassword,
                             int expectedProjectId)
{
    m_doc.Clear();
    const int status = TLdProgAcs::LoadFromFile(path, expectedPassword, expectedProjectId);
    if (status != 0)
        return status;
    return m_doc.ReadDocumentationOf(path);
}
