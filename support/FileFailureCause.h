#pragma once

#include <QString>

// Why a file or folder on this computer could not be written, in the user's language:
// the common causes (no write right, a read-only folder, a full disk, a folder that does
// not exist, a folder's name taken by a file) by their own texts, any other as the system's text with its number.
QString FileFailureCause(int err);

// The errno of a failed write into `folder`, as far as the folder itself tells it:
// ENOENT or ENOTDIR when it is missing, EACCES or EROFS when it may not be written,
// else 0.
int FolderWriteError(const QString &folder);

// "<folder>: <cause>" when `folder` cannot take a file (FolderWriteError), else empty: the
// line a message adds after the file it could not write.
QString FolderFailure(const QString &folder);

// Whether a save may put a new file in place of `file` (followed to the end of its links):
// it is absent, or a regular file this process may write and whose folder lets it replace
// it (in a folder with the sticky bit only the file's or the folder's owner may). A read-
// only file is refused also to a user whom the system would let write it, and so is one
// marked immutable or append-only (ReadOnly), which no rename may replace.
enum class FileReplace { Replaceable, NotAFile, ReadOnly, OwnedByOther };
FileReplace FileReplaceCheck(const QString &file);
// "<file>: <cause>" when `file` may not be replaced (FileReplaceCheck), else empty.
QString FileReplaceFailure(const QString &file);
