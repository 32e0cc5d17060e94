#pragma once

#include "support/TGroupFiles.h"

// zlib compression of single files (plain zlib streams, 16 KiB pieces) and of folders
// through a group-file archive in a private temporary file.
//
//   TZLibInterface z;
//   int st = z.CompressDirectory("/path/Proj/", "", {}, -1, "/tmp/proj.bcl");
//   st = z.ExtractArchive("/tmp/proj.bcl", "/dest", 0);
// Status codes: 15470 source cannot be opened, 15471 source missing, 15472 destination
// cannot be created, 15473 read error, 15474 write error, 15475 invalid level, 15476
// invalid or incomplete data, 15477 out of memory, 15478 zlib version, and the archive
// codes of TGroupFiles. A failed compression or decompression leaves no destination
// file (an existing one is kept as it was).
class TZLibInterface : public TGroupFiles
{
public:
    static constexpr int ChunkSize = 16384;

    // `level` -1 (default) or 0..9.
    virtual int CompressFile(const QString &source, const QString &destination, int level);
    virtual int DecompressFile(const QString &source, const QString &destination);
    // Inflates the bytes of a whole stream as DecompressFile inflates a file; on failure
    // `destination` is empty.
    int DecompressBytes(const QByteArray &source, QByteArray &destination);
    virtual int CompressFolder(const QString &baseFolder, QStringList &names, const QStringList &renames,
                               const QString &destination, const QByteArray &password);
    virtual int DecompressFolder(const QString &archive, const QString &destFolder, int stripLevels,
                                 QStringList &out);
    // Archives `folder` (ending with a separator) with its own name as the first path
    // element, `depth` levels deep (negative: all).
    virtual int CompressDirectory(const QString &folder, const QByteArray &password, const QStringList &renames,
                                  int depth, const QString &destination);
    virtual int ExtractArchive(const QString &archive, const QString &destFolder, int stripLevels);

    // zlib result codes to status codes.
    static int MapZlibError(int zlibResult);

private:
    // Inflates `in` into `out`; 0 or the status.
    static int inflateStream(QIODevice &in, QIODevice &out);
};

// A new, empty, private (0600) file in the temporary folder whose name begins with
// `prefix` and ends with ".tmp"; 0 and its path, or -1.
int MakeTempFileName(const QString &prefix, QString &path);
