#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The project archive kept in a controller's file system: the project's files in a
// group-file archive carrying the project password (in its stored, scrambled form),
// compressed with zlib at level 9.
namespace ProjectArchive {

constexpr int MissingFile = 20012;    // a required project file is missing
constexpr int NoTemporary = 15472;    // no temporary file for the archive
constexpr int WrongPassword = 20543;  // the archive's password differs from the entered one
constexpr int BadName = 15480;        // a controller name that is no plain file name
// The user kept the existing files: nothing was written.
constexpr int Declined = -2;

// The names (without folder) of the files packed for the project `pjwPath`, in archive
// order: the descriptor, the five required files (a missing one sets `status` to 20012
// and is left out) and the optional ones that exist, the terminal block among them.
QStringList ProjectFiles(const QString &pjwPath, int &status);

// Packs the project into `archivePath`; 0 or the first failure (20012, 15472, or a
// status of the archive and compression services). Nothing is written on a failure.
int Pack(const QString &pjwPath, const QByteArray &password, const QString &archivePath);

// Asked with the files that unpacking would replace; true lets them be replaced.
using OverwriteQuestion = std::function<bool(const QStringList &existing)>;

// Unpacks `archivePath` into `folder`. An archive stored with a password is read only
// when `password` equals it (else 20543). The files are first extracted beside the
// target in a private folder, and only a complete archive reaches the folder: a damaged
// one leaves the folder as it was. Existing files are replaced only when `ask` agrees
// (else Declined). `written` receives the paths written.
int Unpack(const QString &archivePath, const QByteArray &password, const QString &folder,
           const OverwriteQuestion &ask, QStringList *written = nullptr);
// The same for an archive held in memory (inflated in memory too).
int UnpackBytes(const QByteArray &archive, const QByteArray &password, const QString &folder,
                const OverwriteQuestion &ask, QStringList *written = nullptr);

// True when a name read from a controller may name a PC file in a chosen folder: a plain
// base name, without separators, drive, "." or "..".
bool IsPlainFileName(const QString &name);

} // namespace ProjectArchive
