/*
 * Keeps an ini document read from a script file or from bytes and writes it back as a script.
 * Saving rereads the file named by the last Load that found one, so that file must still exist.
 */
#include "support/TIniDataBase.h"

#include "platform/FilePaths.h"
#include "support/TFileMannager.h"
#include "support/TScriptFile.h"

#include <QFileInfo>

namespace {

bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(platform::FilePaths::resolveNoCase(path)).isFile();
}

} // namespace

TIniDataBase::TIniDataBase(const QString &path)
{
    m_loadStatus = Load(path);
}

int TIniDataBase::Load(const QString &path)
{
    if (!fileExists(path))
        return FileError::DefaultBase + FileError::NotFound;
    m_path = path;
    // The lines go straight into the document (the user pairs before the first section
    // are dropped there): a script holds a hundred thousand lines.
    IniDocument loaded;
    int st;
    {
        IniDocument::Reader reader(loaded);
        st = TScriptFile::ReadLines(path, [&reader](QStringView line) { reader.add(line); });
    }
    // A failed read leaves the earlier document in place, though `m_path` already names the new
    // file.
    if (st == 0)
        m_ini = std::move(loaded);
    return st;
}

int TIniDataBase::LoadFromBytes(const QByteArray &fileBytes)
{
    TScriptFile script;
    const int st = script.LoadFromBytes(fileBytes);
    if (st == 0)
        m_ini.setLines(script);
    return st;
}

int TIniDataBase::Save(const QString &path, int *systemError) const
{
    if (systemError)
        *systemError = 0;
    if (!fileExists(m_path))
        return FileError::DefaultBase + FileError::NotFound;
    TScriptFile script;
    const int st = script.Load(m_path);
    if (st != 0)
        return st;
    // Replaces only the list part of the script; its other members stay as loaded from `m_path`.
    static_cast<QStringList &>(script) = m_ini.lines();
    return script.Save(path, systemError);
}
