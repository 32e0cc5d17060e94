#include "korvel/online/ProjectArchive.h"

#include "platform/FilePaths.h"
#include "support/PasswordText.h"
#include "support/TZLibInterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace ProjectArchive {
namespace {

constexpr const char *kRequired[] = {"LBF", "LDF", "ODF", "PFC", "TXT"};
// The terminal block travels too: without it a recovered project loses its screens and
// keys. Optional, so that a project without one is still sent.
constexpr const char *kOptional[] = {"MMI", "RFB", "OPJ", "PFL", "DGS", "SSP"};

QString withSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The canonical path `path` resolves to: its deepest existing part resolved through its
// links, with the parts that do not exist yet appended; empty when a part is a link that
// leads nowhere.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    for (;;) {
        const QFileInfo info(existing);
        if (info.exists() || info.isSymLink())
            break;
        const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0)
            return {};
        rest.prepend(existing.mid(cut));
        existing.truncate(cut);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + rest;
}

// True when `path`, resolved through any link on its way, stays inside the canonical
// folder `root` (given with its trailing separator).
bool staysInside(const QString &path, const QString &root)
{
    const QString resolved = resolvedPath(path);
    return !resolved.isEmpty() && (resolved + QLatin1Char('/')).startsWith(root);
}

} // namespace

bool IsPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            return false;
    return true;
}

QStringList ProjectFiles(const QString &pjwPath, int &status)
{
    status = 0;
    const QFileInfo pjw(pjwPath);
    const QString folder = pjw.absolutePath();
    const QString base = pjw.completeBaseName();
    QStringList names{pjw.fileName()};
    const auto add = [&](const char *extension, bool required) {
        const QString found =
            platform::FilePaths::findNoCase(folder, base + QLatin1Char('.') + QLatin1String(extension));
        if (!found.isEmpty())
            names << QFileInfo(found).fileName();
        else if (required && status == 0)
            status = MissingFile;
    };
    for (const char *extension : kRequired)
        add(extension, true);
    for (const char *extension : kOptional)
        add(extension, false);
    return names;
}

int Pack(const QString &pjwPath, const QByteArray &password, const QString &archivePath)
{
    int status = 0;
    QStringList names = ProjectFiles(pjwPath, status);
    if (!QFileInfo::exists(pjwPath) && status == 0)
        status = MissingFile;
    // A private temporary file of its own name: two packs never share one.
    QTemporaryFile group(QDir::tempPath() + QStringLiteral("/korveltmpXXXXXX.tmp"));
    if (!group.open() && status == 0)
        status = NoTemporary;
    group.close();
    if (status != 0)
        return status;
    TZLibInterface zlib;
    status = zlib.WriteArchive(QFileInfo(pjwPath).absolutePath(), names, {}, group.fileName(), password);
    if (status == 0)
        status = zlib.CompressFile(group.fileName(), archivePath, 9);
    return status;
}

namespace {

// The archive's password check: a stored password must equal the entered one.
int checkPassword(const std::optional<QByteArray> &stored, const QByteArray &password)
{
    return stored && *stored == password ? 0 : WrongPassword;
}

// The checks the group reader makes on the header of an inflated archive before it
// reads any entry, with the status it gives: the signature, version, header size and
// entry count, then the stored password.
int checkGroupHeader(const QByteArray &inflated, const QByteArray &password)
{
    int16_t count = 0;
    QByteArray passwordText;
    const int status = TGroupFiles::CheckHeader(inflated, count, passwordText);
    if (status != 0)
        return status;
    return passwordText.isEmpty() ? 0 : checkPassword(DecodeHexPassword(QString::fromLatin1(passwordText)), password);
}

// Reads the inflated group archive into a staging folder.
using StagingReader = std::function<int(TZLibInterface &zlib, const QString &staging, QStringList &extracted)>;

int unpackInflated(TZLibInterface &zlib, const StagingReader &read, const QByteArray &password, const QString &folder,
                   const OverwriteQuestion &ask, QStringList *written, const QByteArray *inflated = nullptr)
{
    const QString target = withSeparator(QDir::cleanPath(QDir(folder).absolutePath()));
    if (!QDir().mkpath(target))
        return TGroupFiles::MakePathFailed;
    // Extracted beside the target first, on the same file system, so that each file then
    // moves into place in one step.
    const QString stagingTemplate = target + QStringLiteral(".korvel-unpack-XXXXXX");
    // An archive in memory whose header the reader would refuse, or whose entries it would
    // refuse before writing any, is refused before the staging folder is made; one that
    // writes nothing has nothing to stage.
    if (inflated) {
        int status = checkGroupHeader(*inflated, password);
        if (status == 0)
            status = TGroupFiles::CheckEntriesBeforeWrite(*inflated, stagingTemplate, 0);
        if (status >= 0)
            return status;
    }
    QTemporaryDir staging(stagingTemplate);
    if (!staging.isValid())
        return TGroupFiles::CreateOutputFailed;
    // Removed on every way out; an emptied one (all moved into place, or nothing read) in
    // one step, without walking it.
    staging.setAutoRemove(false);
    const auto removeStaging = qScopeGuard([&staging] {
        if (!QDir().rmdir(staging.path()))
            staging.remove();
    });
    zlib.SetPasswordHandler(
        [&password](const std::optional<QByteArray> &stored) { return checkPassword(stored, password); });
    QStringList extracted;
    const int status = read(zlib, staging.path(), extracted);
    if (status != 0)
        return status;

    const QString root = withSeparator(QDir::cleanPath(staging.path()));
    QStringList folders, files, existing;
    for (const QString &path : extracted) {
        if (path.endsWith(QLatin1Char('/'))) {
            folders << path.mid(root.size());
            continue;
        }
        const QString relative = path.mid(root.size());
        files << relative;
        if (QFileInfo::exists(target + relative))
            existing << target + relative;
    }
    // A name that is plain in the archive may still lead out of the folder through a link
    // already there ("link/x" with link -> /elsewhere): each destination's folder, resolved,
    // must lie inside the chosen folder, resolved.
    const QString canonicalTarget = withSeparator(QFileInfo(target).canonicalFilePath());
    for (const QString &relative : folders + files)
        if (!staysInside(QFileInfo(target + relative).absolutePath(), canonicalTarget))
            return BadName;
    if (!existing.isEmpty() && !(ask && ask(existing)))
        return Declined;
    for (const QString &relative : folders)
        if (!QDir().mkpath(target + relative))
            return TGroupFiles::MakePathFailed;
    for (const QString &relative : files) {
        if (!QDir().mkpath(QFileInfo(target + relative).absolutePath()))
            return TGroupFiles::MakePathFailed;
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(root + relative).toStdString(),
                                QFile::encodeName(target + relative).toStdString(), error);
        if (error)
            return TGroupFiles::WriteFailed;
        if (written)
            written->append(target + relative);
    }
    return 0;
}

} // namespace

int Unpack(const QString &archivePath, const QByteArray &password, const QString &folder,
           const OverwriteQuestion &ask, QStringList *written)
{
    QTemporaryFile inflated(QDir::tempPath() + QStringLiteral("/korveltmpXXXXXX.tmz"));
    if (!inflated.open())
        return NoTemporary;
    inflated.close();
    TZLibInterface zlib;
    const int status = zlib.DecompressFile(archivePath, inflated.fileName());
    if (status != 0)
        return status;
    const QString inflatedPath = inflated.fileName();
    return unpackInflated(
        zlib,
        [&inflatedPath](TZLibInterface &z, const QString &staging, QStringList &extracted) {
            return z.ReadArchive(inflatedPath, staging, 0, extracted);
        },
        password, folder, ask, written);
}

int UnpackBytes(const QByteArray &archive, const QByteArray &password, const QString &folder,
                const OverwriteQuestion &ask, QStringList *written)
{
    TZLibInterface zlib;
    QByteArray inflated;
    const int status = zlib.DecompressBytes(archive, inflated);
    if (status != 0)
        return status;
    return unpackInflated(
        zlib,
        [&inflated](TZLibInterface &z, const QString &staging, QStringList &extracted) {
            return z.ReadArchiveBytes(inflated, staging, 0, extracted);
        },
        password, folder, ask, written, &inflated);
}

} // namespace ProjectArchive
