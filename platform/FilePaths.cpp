/*
 * Locates files without regard to case, replaces them whole and chooses the folders for program
 * and user data. Lookups rest on findNoCase(), which resolveNoCase() wraps so that a new file
 * keeps its given name. Writing takes two routes: SaveFile for content worth keeping, and a
 * temporary file renamed into place for derived files. The folder functions work out their answer
 * on every call, and the two global overrides come before any other source.
 */
#include "platform/FilePaths.h"

#include "platform/SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::FilePaths {
namespace {

// Empty means that no override is set. A change takes effect at the next call, but paths already
// handed out stay as they were.
QString g_dataRootOverride;
QString g_programDirOverride;

} // namespace

QString findNoCase(const QString &folder, const QString &name)
{
    // An empty name would otherwise resolve to the folder itself.
    if (name.isEmpty())
        return {};
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (QFileInfo::exists(dir.filePath(name)))
        return dir.filePath(name);
    // The exact test above fails for a link whose target is missing. QDir::System keeps such links
    // in the listing, so they are still found here by name.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return {};
}

QString resolveNoCase(const QString &path)
{
    const QFileInfo fi(path);
    const QString found = findNoCase(fi.path(), fi.fileName());
    return found.isEmpty() ? path : found;
}

QString finalTarget(const QString &path)
{
    QString current = path;
    // The system's own bound on a chain (ELOOP past 40 links).
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        char buffer[4096];
        // The link's text is read raw, so a relative target stays relative and can be joined to
        // the link's own folder below.
        const ssize_t n = ::readlink(QFile::encodeName(current).constData(), buffer, sizeof buffer - 1);
        if (n <= 0)
            return {};
        const QString next = QFile::decodeName(QByteArray(buffer, n));
        // A link /a/b.txt holding "../c/d.txt" gives /a/../c/d.txt, cleaned to /c/d.txt.
        current = QDir::isAbsolutePath(next) ? QDir::cleanPath(next) : QDir::cleanPath(info.path() + QLatin1Char('/') + next);
    }
    return {};
}

bool openWriteOnlyKeep(QFile &file)
{
    // Without O_CREAT a missing file is a failure and is not created.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the QFile owns the descriptor and closes it; on failure it still belongs to this
    // function, which closes it.
    if (file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

bool commitSave(SaveFile &file)
{
    return file.commit();
}

bool commitSave(QSaveFile &file)
{
    if (!file.isOpen())
        return false;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        file.commit(); // a cancelled file is only removed, never put in place
        return false;
    }
    return file.commit();
}

int removeStaleSaveTemporaries(const QString &folder, const QString &baseName)
{
    // With an empty base the prefix would be a lone dot, which would reach into unrelated hidden
    // files.
    if (baseName.isEmpty())
        return 0;
    // The file's extension (the project set's record has five letters), then the saves'
    // own marker and its random letters, exactly.
    static const QRegularExpression tail(QStringLiteral("^[A-Za-z0-9]{1,8}%1[A-Za-z0-9]{%2}$")
                                             .arg(QRegularExpression::escape(QLatin1String(SaveFile::Marker)))
                                             .arg(SaveFile::RandomLength));
    // The dot ends the base name, so that PROJ does not also match PROJ2.BLC and its temporaries.
    const QString prefix = baseName + QLatin1Char('.');
    const QDir dir(folder);
    int removed = 0;
    for (const QString &e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        // Only the part after the prefix is tested against the pattern, and a file counts only if
        // its removal succeeds. The temporary of a save still under way has the same shape, so no
        // such save may be running for this base.
        if (e.startsWith(prefix, Qt::CaseInsensitive) && tail.match(QStringView(e).mid(prefix.size())).hasMatch()
            && QFile::remove(dir.filePath(e)))
            ++removed;
    }
    return removed;
}

bool writeWhole(const QString &path, const QByteArray &data)
{
    SaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(data) != data.size()) {
        out.cancelWriting();
        return false;
    }
    return commitSave(out);
}

namespace {

// The whole content of a file (the name matched without regard to case); false when it
// cannot be read.
bool readWhole(const QString &path, QByteArray &data)
{
    QFile in(resolveNoCase(path));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    data = in.readAll();
    return in.error() == QFileDevice::NoError;
}

} // namespace

bool copyWhole(const QString &from, const QString &to)
{
    QByteArray data;
    // The source is read completely before the target is touched; a read error leaves the target
    // as it was.
    return readWhole(from, data) && writeWhole(resolveNoCase(to), data);
}

bool renameOver(const QString &written, const QString &path)
{
    // rename() replaces the target in one step but works only within one file system, so the
    // temporary file has to lie on the same one as the target.
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    QFile::remove(written);
    return false;
}

bool replaceDerived(const QString &path, const QByteArray &data)
{
    // Case is resolved first, then links. Renaming onto the final target keeps a link in place,
    // where renaming onto the link would replace the link itself.
    const QString target = finalTarget(resolveNoCase(path));
    if (target.isEmpty())
        return false;
    QString written;
    const int fd = SaveFile::createTemporary(target, 0644, written);
    if (fd < 0)
        return false;
    // The mode is set on the open descriptor afterwards because fchmod(), unlike file creation, is
    // not reduced by the umask.
    SaveFile::keepOwner(fd, target);
    ::fchmod(fd, 0644);
    QFile out;
    bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (!ok)
        ::close(fd);
    // The flush brings out write errors while the temporary file can still be dropped; only fully
    // written content goes on to the rename.
    ok = ok && out.write(data) == data.size() && out.flush() && out.error() == QFileDevice::NoError;
    out.close();
    if (!ok) {
        QFile::remove(written);
        return false;
    }
    return renameOver(written, target);
}

bool copyDerived(const QString &from, const QString &to)
{
    QByteArray data;
    return readWhole(from, data) && replaceDerived(to, data);
}

QString fromStored(const QString &stored)
{
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

// This undoes fromStored() only for names that hold no backslash of their own, because both
// separators end up the same.
QString toStored(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p;
}

QString programDir()
{
    if (!g_programDirOverride.isEmpty())
        return g_programDirOverride;
    // applicationDirPath() needs an application object; before one exists the current folder
    // stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramDirOverride(const QString &folder)
{
    g_programDirOverride = folder;
}

namespace {

// The override, else KORVEL_DATA_ROOT; empty when neither is set.
QString dataRootOverride()
{
    if (!g_dataRootOverride.isEmpty())
        return g_dataRootOverride;
    return qEnvironmentVariable("KORVEL_DATA_ROOT");
}

// The sources are tried in order: override, environment variable, Qt's location, then a path under
// the home folder. The first two ignore `location`, which is why data and configuration then share
// one folder.
QString userRoot(QStandardPaths::StandardLocation location, const char *fallback)
{
    QString root = dataRootOverride();
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(location);
    // If Qt names no location, the path is built by hand: with no application name, the data root
    // becomes .local/share/korvel under the home folder.
    if (root.isEmpty()) {
        const QString app = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
        root = QDir::homePath() + QLatin1String(fallback) + (app.isEmpty() ? QStringLiteral("korvel") : app);
    }
    QDir().mkpath(root);
    return root;
}

} // namespace

QString writableDataRoot()
{
    return userRoot(QStandardPaths::AppDataLocation, "/.local/share/");
}

QString writableConfigRoot()
{
    return userRoot(QStandardPaths::AppConfigLocation, "/.config/");
}

QString deliveredFile(const QString &name, const QString &programFolder)
{
    const QString delivered = resolveNoCase(QDir(programFolder.isEmpty() ? programDir() : programFolder).filePath(name));
    // A folder of that name does not count as delivered; a link to a file does.
    return QFileInfo(delivered).isFile() ? delivered : QString();
}

QString seededUserFile(const QString &root, const QString &name, const QString &programFolder)
{
    const QString chosen = resolveNoCase(QDir(root).filePath(name));
    const QFileInfo present(chosen);
    // A file, a folder, or a link (also one pointing nowhere) the caller judges.
    if (present.exists())
        return chosen;
    const QString delivered = deliveredFile(name, programFolder);
    if (delivered.isEmpty() || QFileInfo(delivered).absoluteFilePath() == present.absoluteFilePath())
        return chosen;
    // The name may contain a sub-folder: for "COM/KORVEL.PSF" the folder COM must exist under the
    // root before the save file can be created.
    QDir().mkpath(present.path());
    QByteArray data;
    QFile in(delivered);
    if (!in.open(QIODevice::ReadOnly))
        return chosen;
    data = in.readAll();
    // Written as a save is (through a link in its place); readable and writable by the
    // user whatever the delivered file's mode.
    SaveFile out(chosen);
    // The read error is tested first, so a source that was read only in part never leads to
    // opening the target.
    if (in.error() != QFileDevice::NoError || !out.open(QIODevice::WriteOnly) || out.write(data) != data.size()) {
        out.cancelWriting();
        return chosen;
    }
    ::fchmod(out.handle(), 0644);
    // The mode was set before this point, so the file already has it when it appears under its
    // name. The path is returned whatever the outcome, and the caller finds out by looking for the
    // file.
    out.commit();
    return chosen;
}

void setDataRootOverride(const QString &folder)
{
    g_dataRootOverride = folder;
}

} // namespace platform::FilePaths
