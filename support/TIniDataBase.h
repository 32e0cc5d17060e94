#pragma once

#include "support/IniDocument.h"

#include <QString>

// An INI database kept in a script file (TScriptFile). Construction loads the file;
// callers test LoadStatus() (0 = loaded), read and write through Ini(), and call Save()
// when they changed something:
//   TIniDataBase db(path);
//   if (db.LoadStatus() == 0) {
//       int n = db.Ini().ReadInteger("Geral", "Count", 0);
//       db.Ini().WriteInteger("Geral", "Count", n + 1);
//       db.Save(path);
//   }
// The user list of the script file is not part of the INI; Save keeps the user list of
// the file that was loaded. Save needs the loaded file to exist (15202 otherwise): new
// files are made by loading a model file and saving it under the new name.
// A failed Load leaves the INI as it was. Destruction never saves.
class TIniDataBase
{
public:
    explicit TIniDataBase(const QString &path);

    int Load(const QString &path);
    // Reads the bytes of a whole script file as Load reads the file (the path is kept).
    int LoadFromBytes(const QByteArray &fileBytes);
    int Save(const QString &path, int *systemError = nullptr) const;

    int LoadStatus() const { return m_loadStatus; }
    const QString &Path() const { return m_path; }
    IniDocument &Ini() { return m_ini; }
    const IniDocument &Ini() const { return m_ini; }

private:
    IniDocument m_ini;
    int m_loadStatus = 0;
    QString m_path;
};
