/*
 * Translates between errno values and Windows error numbers and gives a readable text for a
 * number. Both functions search the constant table kMap from the top, one by errno and the other
 * by number, so a pair added there serves both directions. Numbers without an errno partner take
 * their text from kFixed.
 */
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

struct Pair {
    int win;
    int err;
};

// One row per Windows number; the first row of an errno is its preferred number.
constexpr Pair kMap[] = {
    {WinError::FileNotFound, ENOENT},
    {WinError::PathNotFound, ENOTDIR},
    {WinError::TooManyOpenFiles, EMFILE},
    {WinError::AccessDenied, EACCES},
    {WinError::InvalidHandle, EBADF},
    {WinError::NotEnoughMemory, ENOMEM},
    {WinError::WriteProtect, EROFS},
    {WinError::NotReady, ENODEV},
    {WinError::WriteFault, EIO},
    {WinError::SharingViolation, EBUSY},
    {WinError::NotSupported, EOPNOTSUPP},
    {WinError::FileExists, EEXIST},
    {WinError::InvalidParameter, EINVAL},
    {WinError::BrokenPipe, EPIPE},
    {WinError::DiskFull, ENOSPC},
    {WinError::InvalidName, ENAMETOOLONG},
    {WinError::DirNotEmpty, ENOTEMPTY},
    {WinError::OperationAborted, ECANCELED},
    {WinError::IoPending, EINPROGRESS},
    {WinError::Timeout, ETIMEDOUT},
    {WinError::WsaEInterrupted, EINTR},
    {WinError::WsaEAccess, EACCES},
    {WinError::WsaEInvalid, EINVAL},
    {WinError::WsaEWouldBlock, EWOULDBLOCK},
    {WinError::WsaEAddrInUse, EADDRINUSE},
    {WinError::WsaEAddrNotAvail, EADDRNOTAVAIL},
    {WinError::WsaENetDown, ENETDOWN},
    {WinError::WsaENetUnreach, ENETUNREACH},
    {WinError::WsaEConnAborted, ECONNABORTED},
    {WinError::WsaEConnReset, ECONNRESET},
    {WinError::WsaENotConn, ENOTCONN},
    {WinError::WsaETimedOut, ETIMEDOUT},
    {WinError::WsaEConnRefused, ECONNREFUSED},
    {WinError::WsaEHostUnreach, EHOSTUNREACH},
};

struct Fixed {
    int win;
    const char *text;
};

// Keep these numbers out of kMap: systemErrorText looks here first, so a row there would never
// supply its strerror text.
constexpr Fixed kFixed[] = {
    {WinError::Success, "The operation completed successfully."},
    {WinError::ReadFault, "The system cannot read from the specified device."},
    {WinError::GenFailure, "A device attached to the system is not functioning."},
    {WinError::HandleEof, "Reached the end of the file."},
    {WinError::AlreadyExists, "Cannot create a file when that file already exists."},
};

} // namespace

// The first match wins, so row order decides for an errno listed twice: ETIMEDOUT gives 1460, not
// 10060, and EINVAL gives 87, not 10022.
int winErrorFromErrno(int err)
{
    for (const Pair &p : kMap)
        if (p.err == err)
            return p.win;
    // An errno without a row, 0 included, becomes 31, whose text is in kFixed.
    return WinError::GenFailure;
}

QString systemErrorText(int code)
{
    for (const Fixed &f : kFixed)
        if (f.win == code)
            return QString::fromLatin1(f.text);
    // strerror answers in the locale's encoding, hence the local 8-bit conversion; 5 and 10013
    // share EACCES and so the same text.
    for (const Pair &p : kMap)
        if (p.win == code)
            return QString::fromLocal8Bit(std::strerror(p.err));
    return QStringLiteral("System error %1.").arg(code);
}

} // namespace platform
