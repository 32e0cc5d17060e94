#include "support/UserSettingsFile.h"

#include "platform/FilePaths.h"
#include "support/FileFailureCause.h"
#include "support/TIniDataBase.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace {

// Texts of the settings start.
constexpr int TxRecovered = 15240;        // moved aside, started from the default
constexpr int TxRecoveredInPlace = 15241; // could not be moved, started from the default
constexpr int TxUnreadable = 15242;       // a file that could not be read, when the start stops
constexpr int TxIsAFolder = 15243;        // the cause when a folder stands in the file's place
constexpr int TxCannotStart = 15244;      // the last line when the start stops
constexpr int TxNotFound = 15202;         // the cause of a link that points to nothing
constexpr int TxCreateFailed = 15205;     // the cause when the folder itself tells none
constexpr int TxNotKept = 59550;          // no user's copy could be made: read from the default
constexpr int TxFileNotKept = 59551;      // a file written from the defaults could not be written
constexpr int TxFileNotMoved = 59552;     // a damaged file that could not be moved aside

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
    // The delivered default read in place of a user's copy that could not be made in
    // `folder`: nothing is kept.
    const auto fromDefault = [&](UserSettingsStart s, const QString &userFile) {
        s.file = delivered;
        s.status = checked(delivered, check);
        s.keptFile.clear();
        // A folder that could not be made is named by the first one above it that exists
        // and refuses it (a read-only ~/.config), else as missing.
        QString folder = QDir::cleanPath(QFileInfo(userFile).absolutePath());
        int err = FolderWriteError(folder);
        if (err == ENOENT) {
            QString above = folder;
            while (!QFileInfo(above).exists() && QFileInfo(above).path() != above)
                above = QFileInfo(above).path();
            if (const int refused = FolderWriteError(above); refused != 0) {
                folder = above;
                err = refused;
            }
        }
        s.unkeptCause = QStringLiteral("%1: %2").arg(native(folder),
                                                     err != 0 ? FileFailureCause(err) : causeText(TxCreateFailed));
        return s;
    };

    const bool present = isPresent(fp::resolveNoCase(QDir(root).filePath(name)));
    const QString user = fp::seededUserFile(root, name, program);
    UserSettingsStart s = CheckNamedSettings(user, check);
    s.keptFile = s.file;
    s.seeded = !present && isPresent(s.file) && !isDelivered(s.file);
    if (s.status == 0 || isDelivered(s.file))
        return s;
    if (!isPresent(s.file)) {
        // Nothing delivered to seed the user's copy: the default is what is missing.
        if (!QFileInfo::exists(delivered))
            return CheckNamedSettings(delivered, check);
        // The folder could not take the copy.
        return fromDefault(s, user);
    }

    s.damagedFile = s.file;
    s.damagedStatus = s.status;
    // Without a default that can be read there is nothing to start from: the user's copy
    // stays where it is and the start stops, naming both.
    if (const int own = checked(delivered, check); own != 0) {
        s.file = delivered;
        s.status = own;
        s.keptFile.clear();
        return s;
    }
    s.damagedCopy = SetAsideDamaged(s.file);
    // Seeded again from the default; when the copy could not be moved, or the folder takes
    // no new one, the default is read where it was delivered and nothing is kept.
    if (s.damagedCopy.isEmpty()) {
        s.file = delivered;
        s.status = 0;
        s.keptFile.clear();
        return s;
    }
    s.file = fp::seededUserFile(root, name, program);
    if (!isPresent(s.file))
        return fromDefault(s, s.file);
    s.keptFile = s.file;
    s.seeded = true;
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
    } else if (!unkeptCause.isEmpty()) {
        text = SelectLanguageText(FormatMessageId(TxNotKept), &kind).arg(unkeptCause, native(file));
        if (!damagedFile.isEmpty())
            text = SelectLanguageText(FormatMessageId(TxRecovered), &kind)
                       .arg(native(damagedFile), causeText(damagedStatus), native(damagedCopy))
                   + QLatin1Char('\n') + text;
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

QString RenewUserFile(const QString &path, int readStatus, const std::function<int(const QString &path)> &write)
{
    int kind = MkNone;
    QString text;
    if (isPresent(path)) {
        // A folder, a link to nothing (not found), or a file that could not be read.
        const int cause = QFileInfo(path).isDir() ? TxIsAFolder : readStatus != 0 ? readStatus : TxNotFound;
        const QString aside = SetAsideDamaged(path);
        if (aside.isEmpty()) {
            // Left as it is: the defaults are used and not written over it.
            text = SelectLanguageText(FormatMessageId(TxFileNotMoved), &kind).arg(native(path), causeText(cause));
            return ComposeMessageText(text, kind, TextLanguage());
        }
        text = SelectLanguageText(FormatMessageId(TxRecovered), &kind).arg(native(path), causeText(cause), native(aside));
    }
    if (const int written = write(path); written != 0) {
        QString cause = FolderFailure(QFileInfo(path).absolutePath());
        if (cause.isEmpty())
            cause = causeText(written);
        const QString line = SelectLanguageText(FormatMessageId(TxFileNotKept), &kind).arg(native(path), cause);
        text = text.isEmpty() ? line : text + QLatin1Char('\n') + line;
    }
    return text.isEmpty() ? QString() : ComposeMessageText(text, kind, TextLanguage());
}

bool CarryOverChoices(const QString &file, const QStringList &others, const std::vector<SettingsChoice> &choices,
                      bool fileSeeded)
{
    const QFileInfo own(file);
    if (!own.isFile())
        return false;
    QString newest;
    // A file just seeded is older than any the user wrote, whatever its time says.
    QDateTime newestTime = fileSeeded ? QDateTime() : own.lastModified();
    for (const QString &other : others) {
        const QFileInfo info(other);
        if (info.isFile() && info.absoluteFilePath() != own.absoluteFilePath()
            && (!newestTime.isValid() || info.lastModified() > newestTime)) {
            newest = other;
            newestTime = info.lastModified();
        }
    }
    if (newest.isEmpty())
        return false;
    const TIniDataBase from(newest);
    TIniDataBase into(file);
    if (from.LoadStatus() != 0 || into.LoadStatus() != 0)
        return false;
    const IniDocument &src = from.Ini();
    IniDocument &dst = into.Ini();
    for (const SettingsChoice &c : choices) {
        const QString section = QLatin1String(c.section);
        if (c.key == nullptr || *c.key == '\0') {
            if (!src.SectionExists(section))
                continue;
            dst.EraseSection(section);
            for (const QString &key : src.ReadSection(section))
                dst.WriteString(section, key, src.ReadString(section, key));
        } else if (src.ValueExists(section, QLatin1String(c.key))) {
            dst.WriteString(section, QLatin1String(c.key), src.ReadString(section, QLatin1String(c.key)));
        }
    }
    return into.Save(file) == 0;
}
