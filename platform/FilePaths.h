#pragma once

#include <QString>

class QFile;
class QSaveFile;

namespace platform {

class SaveFile;

// The file-system rules the programs share.
namespace FilePaths {

// The entry of `folder` whose name equals `name` without regard to case; the exact
// name wins when several match. Returns the full path, or an empty string.
QString findNoCase(const QString &folder, const QString &name);

// `path` with its file name matched without regard to case inside its folder; the
// path unchanged when nothing matches (so that a new file keeps the given name).
QString resolveNoCase(const QString &path);

// The file a write to `path` reaches: every symbolic link of a chain followed (a relative
// one read against its own folder), also when the last one points to nothing yet; `path`
// itself when it is no link. Empty for a loop or a chain too long to follow.
QString finalTarget(const QString &path);

// Opens `file` (its name set, the file closed) write-only without emptying it, as
// O_WRONLY does; Qt's WriteOnly alone would truncate it. False when it cannot be opened.
bool openWriteOnlyKeep(QFile &file);

// Converts a stored path ("C:\\Projetos\\A.PJW") to this system's separators; a drive
// letter is kept as a plain path element.
QString fromStored(const QString &stored);
// Converts a path to the stored form with backslashes.
QString toStored(const QString &path);

// Puts a written save file in place: the buffered bytes are flushed and any write error
// seen so far (a full disk, a file-size limit) cancels the file instead, so that the
// old file stays. Every save file of the programs is committed through here, because
// QSaveFile::commit() alone does not notice a failed flush of its last buffered bytes.
bool commitSave(QSaveFile &file);
// The same for the programs' own save file (SaveFile::commit()).
bool commitSave(SaveFile &file);

// Removes what saves cut short left in `folder` for the files named `baseName.*`: a
// save file is written under the target's name with the saves' own marker and six
// letters or digits ("PROJ.BLC.KVSAVE-a1B2c3", see SaveFile) and renamed onto the target
// once whole. Only names of exactly that shape with a short extension in the middle are
// removed (the base matched without regard to case), never a user's own copies such as
// "PROJ.BLC.backup", never a link, never a sub-folder's entries. Returns how many were
// removed.
int removeStaleSaveTemporaries(const QString &folder, const QString &baseName);

// Writes `data` to `path` through a save file: the old file stays until the whole new
// content was written. False on any failure.
bool writeWhole(const QString &path, const QByteArray &data);
// Copies a file's bytes the same way; both names are matched without regard to case.
bool copyWhole(const QString &from, const QString &to);

// Work files that every compile makes again (listing, snapshot copies) are replaced
// atomically as well (a new file renamed over the old one) but without waiting for the
// disk: a crash loses at most what the next compile writes again.
bool replaceDerived(const QString &path, const QByteArray &data);
bool copyDerived(const QString &from, const QString &to);
// Puts the finished temporary file `written` in place of `path` (renamed over it);
// false, and the temporary file removed, when that fails.
bool renameOver(const QString &written, const QString &path);

// The folder where a program keeps the files it writes for itself (the "WorkFolder",
// work files, communication settings): the user's data folder named after the program
// (~/.local/share/<program>), created when missing. The program folder is only read.
// KORVEL_DATA_ROOT, when set, names the folder instead (tests and benchmarks).
QString writableDataRoot();
// The folder of a program's settings files and recent list: the user's configuration
// folder named after the program (~/.config/<program>), created when missing; the same
// folder as writableDataRoot() when KORVEL_DATA_ROOT or an override is set.
QString writableConfigRoot();
// The file `name` in the user's folder `root`, matched without regard to case. When it is
// not there yet, the file of that name beside the program (the delivered default, or the
// settings an older version wrote there) is copied first, once, and made writable.
// `name` may hold a sub-folder ("COM/KORVEL.PSF"); `programFolder` replaces the program
// folder when given. The copy is written through a link that stands in the file's place.
// Returns the path in `root`, always: the file does not exist when nothing was delivered
// or the copy failed. The delivered file is never handed out as one to write (a program
// that may write the program folder would keep its settings there, for every user).
QString seededUserFile(const QString &root, const QString &name, const QString &programFolder = {});
// The file `name` delivered beside the program (or in `programFolder`), matched without
// regard to case; empty when there is none.
QString deliveredFile(const QString &name, const QString &programFolder = {});
// Tests and portable installs point the data root elsewhere; empty restores the rule.
void setDataRootOverride(const QString &folder);

// The program folder (read-only data: databases, help, pictures).
QString programDir();
// Tests point the program folder elsewhere; empty restores the real one.
void setProgramDirOverride(const QString &folder);

} // namespace FilePaths
} // namespace platform
