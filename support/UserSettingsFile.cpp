#include "support/UserSettingsFile.h"

#include "platform/FilePaths.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Texts of the settings start.
constexpr int TxRecovered = 15240;        // moved aside, started from the default
constexpr int TxRecoveredInPlace = 15241; // could not be moved, started from the default
constexpr int TxUnreadable = 15242;       // a file that could not be read, when the start stops
constexpr int TxIsAFolder = 15243;        // the cause when a folder stands in the file's place
constexpr int TxCannotStart = 15244;      // the last line when the start stops

bool isPresent(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

// A folder in the file's place is named as such; any other failure by its status.
int checked(const QString &path, const SettingsFileCheck &check)
{
    if (QFileInfo(path).isDir())
        return TxIsAFolder;
    return check(path);
}

QString causeText(int status)
{
    QString text = LoadText(status);
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.trimmed();
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString SetAsideDamaged(const QString &path)
{
    for (int n = 1; n < 100; ++n) {
        const QString aside = path + QStringLiteral(".damaged") + (n == 1 ? QString() : QString::number(n));
        if (isPresent(aside))
            continue;
        // rename(2) moves a file or a folder alike, without following a link.
        if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0)
            return aside;
        return {};
    }
    return {};
}

UserSettingsStart CheckNamedSettings(const QString &path, const SettingsFileCheck &check)
{
    UserSettingsStart s;
    s.file = path;
    s.status = checked(path, check);
    return s;
}

UserSettingsStart StartUserSettings(const QString &root, const QString &name, const QString &programFolder,
                                    const SettingsFileCheck &check)
{
    namespace fp = platform::FilePaths;
    const QString program = programFolder.isEmpty() ? fp::programDir() : programFolder;
    const QString delivered = fp::resolveNoCase(QDir(program).filePath(name));
    const auto isDelivered = [&](const QString &path) {
        return QFileInfo(path).absoluteFilePath() == QFileInfo(delivered).absoluteFilePath();
    };

    UserSettingsStart s = CheckNamedSettings(fp::seededUserFile(root, name, program), check);
    if (s.status == 0 || isDelivered(s.file))
        return s;
    // No copy of the user's and none delivered to seed it: the default is what is missing.
    if (!isPresent(s.file))
        return CheckNamedSettings(delivered, check);

    s.damagedFile = s.file;
    s.damagedStatus = s.status;
    // Without a default that can be read there is nothing to start from: the user's copy
    // stays where it is and the start stops, naming both.
    if (const int own = checked(delivered, check); own != 0) {
        s.file = delivered;
        s.status = own;
        return s;
    }
    s.damagedCopy = SetAsideDamaged(s.file);
    // Seeded again from the default; when the copy could not be moved, the default is
    // read where it was delivered.
    s.file = s.damagedCopy.isEmpty() ? delivered : fp::seededUserFile(root, name, program);
    s.status = checked(s.file, check);
    return s;
}

QString UserSettingsStart::message() const
{
    int kind = MkNone;
    QString text;
    if (status != 0) {
        text = SelectLanguageText(FormatMessageId(TxUnreadable), &kind).arg(native(file), causeText(status));
        if (!damagedFile.isEmpty() && damagedFile != file)
            text = SelectLanguageText(FormatMessageId(TxUnreadable))
                       .arg(native(damagedFile), causeText(damagedStatus))
                   + QLatin1Char('\n') + text;
        text += QLatin1Char('\n') + LoadText(TxCannotStart);
    } else if (!damagedFile.isEmpty()) {
        text = damagedCopy.isEmpty()
                   ? SelectLanguageText(FormatMessageId(TxRecoveredInPlace), &kind)
                         .arg(native(damagedFile), causeText(damagedStatus), native(file))
                   : SelectLanguageText(FormatMessageId(TxRecovered), &kind)
                         .arg(native(damagedFile), causeText(damagedStatus), native(damagedCopy));
    } else {
        return {};
    }
    return ComposeMessageText(text, kind, TextLanguage());
}
