#pragma once

#include <QString>

namespace platform {

// Windows error numbers that the status codes carry in their low 31 bits, the ones
// this system produces or shows.
namespace WinError {
constexpr int Success = 0;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int NotEnoughMemory = 8;
constexpr int WriteProtect = 19;
constexpr int NotReady = 21;
constexpr int WriteFault = 29;
constexpr int ReadFault = 30;
constexpr int GenFailure = 31;
constexpr int SharingViolation = 32;
constexpr int HandleEof = 38;
constexpr int NotSupported = 50;
constexpr int FileExists = 80;
constexpr int InvalidParameter = 87;
constexpr int BrokenPipe = 109;
constexpr int DiskFull = 112;
constexpr int InvalidName = 123;
constexpr int DirNotEmpty = 145;
constexpr int AlreadyExists = 183;
constexpr int OperationAborted = 995;
constexpr int IoPending = 997;
constexpr int Timeout = 1460;
constexpr int WsaEInterrupted = 10004;
constexpr int WsaEAccess = 10013;
constexpr int WsaEInvalid = 10022;
constexpr int WsaEWouldBlock = 10035;
constexpr int WsaEAddrInUse = 10048;
constexpr int WsaEAddrNotAvail = 10049;
constexpr int WsaENetDown = 10050;
constexpr int WsaENetUnreach = 10051;
constexpr int WsaEConnAborted = 10053;
constexpr int WsaEConnReset = 10054;
constexpr int WsaENotConn = 10057;
constexpr int WsaETimedOut = 10060;
constexpr int WsaEConnRefused = 10061;
constexpr int WsaEHostUnreach = 10065;
} // namespace WinError

// The text of a Windows error number: strerror() of the matching errno, or a fixed
// text for numbers that have none.
QString systemErrorText(int code);

// The Windows error number that stands for an errno value.
int winErrorFromErrno(int err);

// A status code (negative, error in the low 31 bits) for a Windows error number.
inline int statusFromWinError(int winError) { return winError == 0 ? 0 : int(0x80000000u | unsigned(winError)); }
inline int statusFromErrno(int err) { return statusFromWinError(winErrorFromErrno(err)); }

} // namespace platform
