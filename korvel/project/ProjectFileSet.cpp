#include "korvel/project/ProjectFileSet.h"

#include "platform/FilePaths.h"
#include "platform/SaveFile.h"
#include "support/FileFailureCause.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kRecordMagic[] = "KVSET 1";

QString recordPath(const QString &base)
{
    return base + QLatin1String(ProjectFileSet::RecordSuffix);
}

QString tempOf(const QString &target)
{
    return target + QLatin1String(ProjectFileSet::TempSuffix);
}

bool renameOver(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The temporaries of the set `base` present in its folder.
QStringList strayTemporaries(const QString &base)
{
    const QFileInfo fi(base);
    const QString prefix = fi.fileName() + QLatin1Char('.');
    const QString suffix = QLatin1String(ProjectFileSet::TempSuffix);
    QStringList out;
    const QDir dir(fi.path());
    for (const QString &e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (e.size() > prefix.size() + suffix.size() && e.startsWith(prefix, Qt::CaseInsensitive)
            && e.endsWith(suffix, Qt::CaseInsensitive))
            out << dir.filePath(e);
    }
    return out;
}

// The files prepared for the set `base`: ".<name>.cravit.<1-4 letters or digits>", and
// the save temporaries a writer cut short left of them (that name, the saves' marker and
// its random letters exactly).
QStringList preparedFiles(const QString &base)
{
    const QFileInfo fi(base);
    static const QRegularExpression ext(QStringLiteral("^[A-Za-z0-9]{1,4}(%1[A-Za-z0-9]{%2})?$")
                                            .arg(QRegularExpression::escape(QLatin1String(platform::SaveFile::Marker)))
                                            .arg(platform::SaveFile::RandomLength));
    const QString prefix = QLatin1Char('.') + fi.fileName() + QLatin1String(ProjectFileSet::PreparedMarker);
    QStringList out;
    const QDir dir(fi.path());
    for (const QString &e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (e.startsWith(prefix, Qt::CaseInsensitive) && ext.match(QStringView(e).mid(prefix.size())).hasMatch())
            out << dir.filePath(e);
    }
    return out;
}

// The save temporaries a cut-short write of the set's record left: the record's name, the
// saves' marker and its random letters exactly.
QStringList recordTemporaries(const QString &base)
{
    const QFileInfo fi(base);
    static const QRegularExpression random(QStringLiteral("^[A-Za-z0-9]{%1}$").arg(platform::SaveFile::RandomLength));
    const QString prefix = fi.fileName() + QLatin1String(ProjectFileSet::RecordSuffix) + QLatin1String(platform::SaveFile::Marker);
    QStringList out;
    const QDir dir(fi.path());
    for (const QString &e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (e.startsWith(prefix, Qt::CaseInsensitive) && random.match(QStringView(e).mid(prefix.size())).hasMatch())
            out << dir.filePath(e);
    }
    return out;
}

// Where the file `target` of a set is staged and renamed onto: the file at the end of its
// links (the links stay links); `target` itself for a loop, which then fails as a file.
QString finalOf(const QString &target)
{
    const QString final = platform::FilePaths::finalTarget(target);
    return final.isEmpty() ? target : final;
}

// The temporaries staged beside the files the set's links in its folder point to.
QStringList linkedTemporaries(const QString &base)
{
    const QFileInfo fi(base);
    const QString prefix = fi.fileName() + QLatin1Char('.');
    QStringList out;
    const QDir dir(fi.path());
    for (const QString &e : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = dir.filePath(e);
        if (!e.startsWith(prefix, Qt::CaseInsensitive) || !QFileInfo(link).isSymLink())
            continue;
        const QString temp = tempOf(finalOf(link));
        if (QFileInfo(temp).isFile() && !QFileInfo(temp).isSymLink())
            out << temp;
    }
    return out;
}

// What a save or a writer that did not complete left: its temporaries and prepared files.
void removeLeftovers(const QString &base)
{
    for (const QString &file : strayTemporaries(base) + preparedFiles(base) + linkedTemporaries(base)
                                   + recordTemporaries(base))
        QFile::remove(file);
}

} // namespace

QString ProjectFileSet::PreparedPath(const QString &base, const QString &ext)
{
    const QFileInfo fi(base);
    return QDir(fi.path()).filePath(QLatin1Char('.') + fi.fileName() + QLatin1String(PreparedMarker) + ext);
}

ProjectFileSet::ProjectFileSet(const QString &base) : m_base(base) {}

ProjectFileSet::~ProjectFileSet()
{
    if (!m_committed)
        for (const QString &final : m_finals)
            QFile::remove(tempOf(final));
}

ProjectFileSet::Replace ProjectFileSet::CheckReplaceable(const QString &target)
{
    switch (FileReplaceCheck(target)) {
    case FileReplace::Replaceable: return Replaceable;
    case FileReplace::NotAFile: return NotAFile;
    case FileReplace::ReadOnly: return ReadOnly;
    case FileReplace::OwnedByOther: return OwnedByOther;
    }
    return NotAFile;
}

bool ProjectFileSet::stage(const QString &from, const QString &to)
{
    QFile in(platform::FilePaths::resolveNoCase(from));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;

    const QString target = platform::FilePaths::resolveNoCase(to);
    // A target that may not be written is not replaced either, as a save file refuses it,
    // and a name that a rename cannot take is refused before any target changes.
    if (CheckReplaceable(target) != Replaceable)
        return false;
    // Staged beside the file at the end of the target's links, renamed onto that file.
    const QString final = finalOf(target);
    m_targets << target; // listed first, so that a failed write is removed too
    m_finals << final;
    QFile out(tempOf(final));
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed();
    // The replaced file's owner, group and mode.
    platform::SaveFile::keepOwnerAndMode(out.handle(), final);
    errno = 0;
    // The whole content must be on the disk before a record can name it.
    if (out.write(data) != data.size() || !out.flush() || out.error() != QFileDevice::NoError
        || ::fsync(out.handle()) != 0)
        return failed();
    return true;
}

bool ProjectFileSet::failed()
{
    m_errno = errno != 0 ? errno : EIO;
    return false;
}

int ProjectFileSet::commit()
{
    QStringList lines{QLatin1String(kRecordMagic)};
    for (const QString &target : m_targets)
        lines << QFileInfo(target).fileName();
    errno = 0;
    if (!platform::FilePaths::writeWhole(recordPath(m_base), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8())) {
        failed();
        return 0; // the destructor removes the temporaries: the old set stays
    }
    m_committed = true;
    for (int i = 0; i < m_targets.size(); ++i) {
        if (BeforeRename && !BeforeRename(i))
            return i;
        errno = 0;
        if (!renameOver(tempOf(m_finals[i]), m_finals[i])) {
            failed();
            return i;
        }
    }
    if (BeforeRename && !BeforeRename(int(m_targets.size())))
        return int(m_targets.size());
    QFile::remove(recordPath(m_base));
    return -1;
}

int ProjectFileSet::Recover(const QString &base)
{
    const QString record = platform::FilePaths::resolveNoCase(recordPath(base));
    QFile in(record);
    if (in.exists() && !in.open(QIODevice::ReadOnly))
        return -1; // a record that cannot be read is neither completed nor rolled back
    if (in.isOpen()) {
        const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        in.close();
        // A record is written atomically: one that is not ours is left alone.
        if (!lines.isEmpty() && lines.first() == QLatin1String(kRecordMagic)) {
            const QDir dir(QFileInfo(record).path());
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QString name = lines[i];
                if (name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
                    return -1;
                const QString target = finalOf(dir.filePath(name));
                // A temporary already renamed is gone: its target holds the new file.
                if (QFileInfo::exists(tempOf(target)) && !renameOver(tempOf(target), target))
                    return -1;
            }
            QFile::remove(record);
        }
    }
    // Temporaries without a record belong to a save that did not complete.
    removeLeftovers(base);
    return 0;
}

bool ProjectFileSet::Pending(const QString &base)
{
    QFile in(platform::FilePaths::resolveNoCase(recordPath(base)));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return in.readLine().trimmed() == kRecordMagic;
}

void ProjectFileSet::Discard(const QString &base)
{
    QFile::remove(platform::FilePaths::resolveNoCase(recordPath(base)));
    removeLeftovers(base);
}
