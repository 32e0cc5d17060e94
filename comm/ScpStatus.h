#pragma once

// Status codes (text ids of the string table) of the communication classes, each
// named once. Controller status bytes (1..255) pass through unnamed.
namespace ScpStatus {

// Settings and serial driver.
constexpr int InvalidPort = 19001;
constexpr int InvalidBaud = 19002;
constexpr int InvalidParity = 19003;
constexpr int InvalidStopBits = 19004;
constexpr int InvalidDataBits = 19005;
constexpr int InvalidModemPort = 19006;
constexpr int NoParameters = 19007;
constexpr int OpenFailed = 19008;
constexpr int NoModemSupport = 19009;
constexpr int ChannelNotOpen = 19010;
constexpr int FieldOverflow = 19011;
constexpr int InvalidVariableType = 19012;
constexpr int SettingsFileAccess = 19013;
constexpr int TextOverflow = 19015;
constexpr int PortNotFound = 19016;
constexpr int ServerPortMissing = 19018;
constexpr int ServerClassMissing = 19019;
constexpr int ServerNameMissing = 19020;
constexpr int DriverUnsupported = 19021;
constexpr int EthernetMode = 19022;
constexpr int BadTimeout = 19023;
constexpr int BadRetry = 19024;
constexpr int ConexAboveResp = 19025;
constexpr int ServerTmoTooShort = 19026;
constexpr int BadMaxFrame = 19027;
constexpr int BadDelay = 19028;
constexpr int NoChannelForStation = 19029;
constexpr int Capabilities = 19031;
constexpr int GeneralFail = 19032;
constexpr int InvalidParameters = 19033;
constexpr int DriverNotOpen = 19035;
constexpr int RxOverflow = 19036;
constexpr int BufferFull = 19037;
constexpr int Timeout = 19038;
constexpr int RadioLines = 19040;
constexpr int LineControl = 19041;
constexpr int InvalidStation = 19043;
constexpr int FillBytes = 19053;
constexpr int CarrierTime = 19054;
constexpr int CarrierOffTime = 19055;
constexpr int BadSettingsFile = 19061;
constexpr int SettingsFileNotFound = 19063;
constexpr int FailFrames = 19064;
constexpr int OddCommand = 19065;
constexpr int AutoConnectNoPhone = 19073;
constexpr int ModemPending = 19079;
constexpr int ModemOffline = 19080;
constexpr int NoPhone = 19081;
constexpr int ModemStringMissing = 19082;

// Request pool and worker.
constexpr int ListFull = 19090;
constexpr int NoPackage = 19091;
constexpr int InvalidCommand = 19093;
constexpr int ThreadTimeout = 19094;
constexpr int NotProcessed = 19095;
constexpr int ThreadNotStarted = 19096;

// Frames.
constexpr int ReplyBuffer = 19100;
constexpr int ReplyInconsistent = 19101;
constexpr int Overrun = 19102;
constexpr int Framing = 19103;
constexpr int Parity = 19104;
constexpr int FrameTimeout = 19105;
constexpr int CharTimeout = 19106;
constexpr int Checksum = 19107;
constexpr int StartOfFrame = 19108;
constexpr int CommandFrame = 19109;
constexpr int ReadFail = 19112;
constexpr int WriteFail = 19113;
constexpr int TxTimeout = 19114;
constexpr int IoFail = 19115;
constexpr int ConnectTimeout = 19118;
// Only replies naming another station came: the station asked did not answer.
constexpr int OtherStationReply = 59820;
// The line could not be brought in step before a request (no probe was answered), so the
// request itself was never sent: nothing it asked for can be carried out later.
constexpr int NotSentOutOfStep = 61450;
// Held back the same way, but an identical frame of the request (an earlier attempt) did go
// out and its reply never came: the controller may still carry it out.
constexpr int HeldBackAfterSent = 61472;
// Link errors are 19100..19148 (and OtherStationReply).
constexpr int LinkErrorsFirst = ReplyBuffer;
constexpr int LinkErrorsLast = 19148;

// Modem information codes.
constexpr int ModemUnknown = 19149;
constexpr int ModemOk = 19150;
constexpr int ModemConnect = 19151;
constexpr int ModemRing = 19152;
constexpr int ModemNoCarrier = 19153;
constexpr int ModemError = 19154;
constexpr int ModemConnect1200 = 19155;

// Communication server.
constexpr int ServerNotActive = 19203;
constexpr int ServerTimeout = 19209;
constexpr int ServerOpenError = 19214;
constexpr int PackageInvalid = 19217;
constexpr int ServerHostMissing = 19220;
constexpr int SendTimeout = 19221;
constexpr int ServerSendFailed = 19225;

// Settings file, Ethernet channels.
constexpr int PlcIdSection = 19401;
constexpr int SocketWriteFail = 19404;
constexpr int ConnectionClosed = 19405;
constexpr int NullPackage = 19502;

// A user command's wait ended by its window's Cancel (the request left to the link layer).
constexpr int UserCanceled = 20010;

// Controller records and bases.
constexpr int InvalidBaseCrc = 16275;     // a base whose checksum does not match
constexpr int InvalidSpecBase = 16516;    // more area entries than a base holds
constexpr int InvalidBaseVersion = 16522; // a base of a version this program does not know

// Sockets: the socket codes are 16000..16999.
constexpr int SocketCodesFirst = 16000;
constexpr int SocketCodesLast = 16999;
constexpr int InvalidUrl = 16002;
constexpr int SocketTimeout = 16038;
constexpr int NoPackages = 16091;
constexpr int NetworkNotFound = 16276;
constexpr int AccessTimeout = 16288;
constexpr int Refused = 16289;
constexpr int SocketGeneric = 16290;

} // namespace ScpStatus
