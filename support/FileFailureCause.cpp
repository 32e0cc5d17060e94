#include "support/FileFailureCause.h"

#include "platform/SystemError.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace {

enum Text { TxNoWriteRight = 26344, TxReadOnly = 26345, TxDiskFull = 26346, TxNoFolder = 26347 };

} // namespace

QString FileFailureCause(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return LoadText(TxNoWriteRight);
    case EROFS: return LoadText(TxReadOnly);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return LoadText(TxDiskFull);
    case ENOENT:
    case ENOTDIR: return LoadText(TxNoFolder);
    default:
        return QStringLiteral("%1 (%2)").arg(platform::systemErrorText(platform::winErrorFromErrno(err))).arg(err);
    }
}

QString FolderFailure(const QString &folder)
{
    const int err = FolderWriteError(folder);
    return err == 0 ? QString()
                    : QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(QDir::cleanPath(folder)), FileFailureCause(err));
}

int FolderWriteError(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return ENOENT;
    if (!info.isDir())
        return ENOTDIR;
    if (::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) != 0)
        return errno == EROFS ? EROFS : EACCES;
    return 0;
}
