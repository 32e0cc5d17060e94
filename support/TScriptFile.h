#pragma once

#include "support/TFileMannager.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Script file: INI text stored behind the common header (file type 3000, description
// "Base de scripts", all-zero header texts) as records, each one scrambled line
// (ScrambleFormat.h) followed by a zero byte. A user list may come first, as the pairs
// "USER<i>=<name>" and "PASSW<i>=<password>" for i from 0.
//
// TScriptFile is a string list (its lines are the unscrambled INI text) with the user
// list beside it:
//   TScriptFile s;
//   int st = s.Load(path);          // 0: s holds the lines, s.Users() the users
//   s << "[Section]" << "key=value";
//   st = s.Save(path);
// Texts are Windows-1252 in the file. A line holds at most 1000 characters.
// Status codes: 15230 a line longer than 1000 characters (or one that cannot be stored
// so that it reads back the same), 15235 data that does not end with a zero byte, and
// the container's codes (15202, 15205, 15207, 15208, 15209, 15211..15216).
// A failed Load leaves the lines and the user list as they were.
class TScriptFile : public QStringList
{
public:
    static constexpr int FileType = 3000;
    static constexpr int MaxLine = 1000;
    static constexpr int ErrLineOverflow = 15230;
    static constexpr int ErrTampered = 15235;
    static const QString Description; // "Base de scripts"

    TScriptFile() = default;

    int Load(const QString &path);
    // `systemError`, when given, takes the errno of a write the system refused (0 else).
    int Save(const QString &path, int *systemError = nullptr) const;
    // Gives each line of a script file to `each` as Load reads it, the user pairs
    // included, keeping none (a reader that builds its own structure from them); stops at
    // the first failure, with Load's status.
    static int ReadLines(const QString &path, const std::function<void(QStringView)> &each);
    // Load and Save over the bytes of a whole file.
    int LoadFromBytes(const QByteArray &fileBytes);
    int ToBytes(QByteArray &fileBytes, const FileHeaderTexts &texts = {}) const;

    // The stored (scrambled) lines of a file; on 15235 `out` holds the complete lines
    // before the unterminated end.
    static int ReadRawLines(const QString &path, QList<QByteArray> &out);
    static int WriteRawLines(const QString &path, const QList<QByteArray> &lines,
                             const FileHeaderTexts &texts = {}, int *systemError = nullptr);

    // Moves the leading user pairs (USER0/PASSW0, USER1/PASSW1, ... while the USER value
    // is not empty) from the lines into `users` as "name=password"; returns 0.
    int ExtractUsers(QStringList &users, int &count);
    // The user records as lines, renumbered from 0; returns 0.
    static int BuildUserLines(QStringList &out, const QStringList &users);

    static QByteArray ScrambleLine(const QByteArray &text);
    static QByteArray UnscrambleLine(const QByteArray &text);
    // True when the line is stored so that it reads back unchanged: at most 1000 bytes,
    // none below 32, and no byte that scrambles to the zero separator.
    static bool IsStorableLine(const QByteArray &text);

    QStringList &Users() { return m_users; }
    const QStringList &Users() const { return m_users; }

private:
    static int readRawLines(TFileMannager &fm, QList<QByteArray> &out);
    // Reads the open file's lines (closing it); the lines and users are kept only on 0.
    int loadFile(TFileMannager &fm);
    // The lines as stored (users first, scrambled); 0 or ErrLineOverflow.
    int storedLines(QList<QByteArray> &stored) const;

    QStringList m_users;
};
