#pragma once

#include "comm/DeviceRecords.h"
#include "comm/ScpStatus.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TMplComPort;

// The controller's file handles that one controller session opened and has not seen
// closed. Every access object of the session shares it, so that a handle a broken
// transfer of one window left open is known to the next window that works the files.
struct RemoteFileHandles {
    QList<int> held;     // opened and not seen closed
    QList<int> orphaned; // of those, the ones whose transfer has ended (their close went unanswered)
    bool uncertain = false; // an open met a line failure: it may have taken a handle never reported
};

// Status codes of the controller access classes.
namespace ControllerStatus {
constexpr int Aborted = ScpStatus::UserCanceled; // "Process aborted by user"
constexpr int AbortedByUser = 16518;       // "Command aborted by user"
constexpr int ChannelUnsupported = 16519;  // "Command not supported by current communication channel"
constexpr int LoaderSwitchFailed = 16529;  // "Fail to switch device to Loader Mode"
constexpr int AppSwitchFailed = 16530;     // "Fail to switch device to Application Mode"
constexpr int UnknownCommand = 6;          // a controller's answer to a command it does not know
// File system (controller statuses and the PC side of the copies).
constexpr int ResourceRead = 31;
constexpr int ResourceWrite = 32;
constexpr int NoMemory = 51;
constexpr int InvalidLength = 171;
constexpr int FileNotFound = 174;
constexpr int TooManyOpenFiles = 176;
constexpr int FsDone = 0, FsInProgress = 16, FsDoneNoData = 24, FsBusy = 34;
} // namespace ControllerStatus

// The seven clock values of a controller.
struct PlcClock {
    int32_t seconds = 0, minutes = 0, hours = 0, day = 0, month = 0, year = 0, dayOfWeek = 0;
    // From the seven bytes of the clock command's reply (missing bytes read as 0).
    static PlcClock fromReply(const QByteArray &reply);
    friend bool operator==(const PlcClock &, const PlcClock &) = default;
};

// A directory entry of a controller's file system, 128 bytes.
struct RemoteFileEntry {
    static constexpr int Size = 128;
    static constexpr uint16_t Hidden = 0x0001;
    static constexpr uint16_t ProjectArchive = 0x0020;
    QByteArray bytes = QByteArray(Size, '\0');

    bool inUse() const { return uint8_t(bytes.at(0)) != 0; }
    QString name() const;
    int day() const { return uint8_t(bytes.at(51)); }
    int month() const { return uint8_t(bytes.at(52)); }
    int year() const { return 2000 + uint8_t(bytes.at(53)); }
    int hours() const { return uint8_t(bytes.at(54)); }
    int minutes() const { return uint8_t(bytes.at(55)); }
    int seconds() const { return uint8_t(bytes.at(56)); }
    uint16_t attributes() const;
};

// Root of the controller access classes: bound to one port component (not owned), it
// identifies the device at a station, reads and writes its setup bases and descriptions,
// sends the service and loader codes, writes code blocks through the flash page buffer or
// memory, switches the device between application and loader mode, and works its file
// system. Runs on the user-interface thread through the synchronous port component.
class TController
{
public:
    // (station, done in this piece, total): true cancels.
    using ProgressHook = std::function<bool(int station, int done, int total)>;
    // (code, flag): -1 port change to confirm (clear the flag to refuse), 0 change the
    // cable now, 1 cable may be restored, 10..19 steps of a wait.
    using UserActionHook = std::function<void(int code, bool &flag)>;
    // (step code, attempt counter, cancel flag, status of the failed attempt).
    using RetryHook = std::function<void(int step, int &counter, bool &cancel, int status)>;
    // (file name, veto flag).
    using DeleteQueryHook = std::function<void(const QString &name, bool &veto)>;
    // A yes/no question to the user; true for Yes.
    using QuestionHook = std::function<bool(const QString &text)>;
    using Sleeper = std::function<void(int ms)>;

    // Steps of the retry protocol.
    enum Step {
        StepClearPage = 1, StepLoadPage = 2, StepProgramPage = 3, StepPortStatus = 4, StepEnterLoader = 5,
        StepEnterApplication = 6, StepGeneration = 7, StepSetup = 8, StepNotifyLoad = 10, StepPing = 11,
        // The blocks are written again from their first page: the link was lost during
        // the writes, and a controller that restarted meanwhile no longer holds the pages
        // written before.
        StepRewriteFromStart = 12,
        // The pages programmed before a lost link are read back and compared.
        StepCheckWritten = 13,
        // The code file is read and checked against the device.
        StepCheckFile = 14,
    };
    // Passes of the block writes that a lost link may start over before the write ends
    // with the link's failure.
    static constexpr int MaxWritePasses = 8;
    static constexpr int FirmwareLoader = 250;

    explicit TController(TMplComPort *port);
    virtual ~TController();
    TController(const TController &) = delete;
    TController &operator=(const TController &) = delete;

    TMplComPort *Port() const { return m_port; }

    // Setup bases and descriptions.
    virtual int ReadGIISetup(int station, QByteArray &record);
    virtual int WriteGIISetup(int station, const QByteArray &record);
    virtual int ReadDuoDescription(int station, QByteArray &record);
    virtual int ReadDuoSetup(int station, QByteArray &record);
    virtual int WriteDuoSetup(int station, const QByteArray &record);
    virtual int ReadGIIIDescription(int station, QByteArray &record);
    // The same read through the port's worker: `done` gets the status and the record as an
    // event. 0 when posted; otherwise the status, and `done` is not called.
    int ReadGIIIDescriptionAsync(int station, std::function<void(int status, const QByteArray &record)> done);
    virtual int ReadGIIISetup(int station, QByteArray &record);
    virtual int WriteGIIISetup(int station, QByteArray &record);

    int Identify(int station, PlcIdentStruct &ident);
    // Identify without waiting: its requests one after the other on the port's worker, and
    // `done` gets Identify's status and identification on this thread, the records kept as
    // Identify keeps them (no retry hook is asked). 0 when posted; otherwise the status, and
    // `done` is not called. The answer of an object gone is dropped.
    int IdentifyAsync(int station, std::function<void(int status, const PlcIdentStruct &ident)> done);
    int SendServiceCode(int station, int code);
    int SendLoaderCode(int station, int code);
    int ReadClock(int station, PlcClock &clock);
    int SetClock(int station, const PlcClock &clock);
    int LoadPageBuffer(int station, const uint8_t *data, int pageSize, int length);
    int ProgramFlashPage(int station, uint32_t address);
    int WriteFlashBlock(int station, const uint8_t *data, uint32_t address, int &length);
    int WriteMemoryBlock(int station, const uint8_t *data, uint32_t address, int &length);
    int EnterLoaderMode(int station);
    int EnterApplicationMode(int station);
    void WaitWithProgress(int ms);
    // The 7-byte first-generation id; copied only when exactly 7 bytes came back.
    int ReadGIIdBytes(int station, QByteArray &id);
    void FillIdentGI(PlcIdentStruct &ident) const;
    void FillIdentGII(PlcIdentStruct &ident) const;
    void FillIdentDuo(PlcIdentStruct &ident) const;
    void FillIdentGIII(PlcIdentStruct &ident) const;
    static bool CheckGISetupChecksum(const QByteArray &base);
    // The 50-byte first-generation base into a record, areas A and B left zero.
    static void DecodeGISetup(const QByteArray &base, SetupBaseGI &record);

    // File system.
    int FileSystemRequest(int station, const QByteArray &packet, uint8_t *reply, int &replyLength, int flags,
                          int submitLimit, int pollLimit);
    // The same request without waiting: its frames go one after the other through the
    // port component's asynchronous path, and `done` gets once, on the component's thread,
    // the status FileSystemRequest would return and the reply (at most `replyRoom` bytes).
    // 0 when posted; otherwise the status, and `done` is not called. The chain does not
    // use this object: it may go before the answer.
    using FileDone = std::function<void(int status, const QByteArray &reply)>;
    int FileSystemRequestAsync(int station, const QByteArray &packet, int replyRoom, int flags, int submitLimit,
                               int pollLimit, FileDone done);
    int FormatFileSystem(int station);
    int ReadDirectoryEntry(int station, int index, RemoteFileEntry &entry);
    int ReadDirectoryEntryAsync(int station, int index,
                                std::function<void(int status, const RemoteFileEntry &entry)> done);
    int FindRemoteFile(int station, const QString &name, RemoteFileEntry &entry);
    int DeleteRemoteFile(int station, const QString &name);
    int DeleteFilesByAttribute(int station, uint16_t mask);
    int OpenRemoteFile(int station, int &handle, const QString &name, int mode, uint16_t attributes,
                       const QString &secondText = {});
    // Closes `handle` until the controller answers the close, or the link is taken as
    // lost: the port is no longer ready, or the close went unanswered CloseTries times
    // in a row. A handle not seen closed stays held (HeldHandles).
    int CloseRemoteFile(int station, int handle);
    // The controller's file handles this object opened and has not seen closed, and
    // whether an open met a line failure, which may have left a handle taken that the
    // controller never reported (a submit repeated by the frame retry opens twice).
    const QList<int> &HeldHandles() const { return m_handles->held; }
    bool UncertainOpens() const { return m_handles->uncertain; }
    bool HoldsHandles() const { return !m_handles->held.isEmpty() || m_handles->uncertain; }
    // Shares the handle record of the session (by default each object keeps its own).
    void ShareHandles(std::shared_ptr<RemoteFileHandles> handles);
    // The handles whose transfer ended without the controller answering their close.
    const QList<int> &OrphanedHandles() const { return m_handles->orphaned; }
    // Closes them: 0 once the controller answered each close; the line's failure, the
    // handles not yet closed still held, when it does not answer.
    int CloseOrphanedHandles(int station);
    // Closes the handles this object holds; after an uncertain open every handle the
    // controller gives (1..5), since the one it took is not known. A close the controller
    // refuses (a handle it does not have open) is passed over; a close the line loses
    // ends it with that failure, the handles not yet closed still held.
    int CloseSessionHandles(int station);
    // `count`: the bytes wanted on entry, the bytes received on return.
    int ReadRemoteFile(int station, int handle, QByteArray &buffer, int &count);
    int WriteRemoteFile(int station, int handle, const QByteArray &data);
    // The size, or -1 when the request failed.
    qint64 OpenFileSize(int station, int handle, int &statusByte);
    int RemoteFileSize(int station, const QString &name, qint64 &size);
    int RemoteFileSizeAsync(int station, const QString &name, std::function<void(int status, qint64 size)> done);
    int ReadFileSystemInfo(int station, QByteArray &info);
    int ReadFileSystemInfoAsync(int station, std::function<void(int status, const QByteArray &info)> done);
    // The PC file is read before the controller file is opened (the open of an existing
    // name for writing replaces its content); RemoteFileOpened() tells whether the
    // controller file was opened, that is whether a file of that name was touched.
    int CopyFileToController(int station, const QString &pcPath, uint16_t attributes,
                             const QString &secondText = {});
    // The same under the controller name `remoteName` (the PC file's name when empty).
    int CopyFileToController(int station, const QString &pcPath, const QString &remoteName, uint16_t attributes,
                             const QString &secondText);
    bool RemoteFileOpened() const { return m_remoteFileOpened; }
    // The status of that copy's open of the controller file; NotOpened when the copy
    // ended on the PC side before it.
    int OpenStatus() const { return m_openStatus; }
    static constexpr int NotOpened = -2;
    int CopyFileFromController(int station, const QString &name, const QString &pcPath,
                               const QString &secondText = {});

    static constexpr int FileChunk = 242;
    static constexpr qint64 MaxCopySize = 2080768;
    static constexpr int OpenForWriting = 1, OpenForReading = 2;
    static constexpr int RefusedHandle = 6, FailedHandle = 255;
    static constexpr int CloseTries = 5;

    uint32_t TotalBytes = 0;
    // The system's error number (errno) of the last copy from the controller whose PC file
    // could not be written (ResourceWrite); 0 otherwise.
    int LastPcWriteError = 0;
    // What the last copy from the controller got: the size the controller announced (-1
    // before it was read) and the bytes read until it ended, whole or not.
    qint64 LastCopySize = -1;
    int LastCopyRead = 0;
    ProgressHook OnProgress;
    UserActionHook OnUserAction;
    RetryHook OnRetry;
    DeleteQueryHook OnDeleteQuery;
    // Questions to the user; without it the message box of the string table asks.
    QuestionHook OnQuestion;
    // Waits of mode switches, retries and polls; tests set one that does not wait.
    Sleeper Sleep;
    // Called while a mode switch waits, where a window may let its event queue run;
    // nothing by default (this library runs no event loop).
    std::function<void()> OnIdle;
    // Each frame of the file-system requests is awaited in the port component's local
    // event loop (TMplComPort::Await) instead of blocking the thread, so that a window's
    // command made of file-system steps leaves its windows painting and its timers
    // running while the controller takes its time or does not answer.
    bool AwaitFrames = false;
    // Waits `ms` through `sleep`, or on the thread when it is unset; nothing for ms <= 0.
    static void Pause(const Sleeper &sleep, int ms);
    bool UserSwitchedPort = false;

    // Records of the last Identify.
    QByteArray GIISetupRecord = QByteArray(GIISetup::RecordSize, '\0');
    QByteArray DuoSetupRecord = QByteArray(SetupBase::Size, '\0');
    QByteArray DuoDescriptionRecord = QByteArray(DeviceDesc::Size, '\0');
    QByteArray GIIISetupRecord = QByteArray(SetupBase::Size, '\0');
    QByteArray GIIIDescriptionRecord = QByteArray(DeviceDesc::Size, '\0');
    SetupBaseGI GISetupRecord;
    QByteArray GIIdBytes = QByteArray(7, '\0');

protected:
    // Expires with this object: continuations of requests that may outlive it hold this.
    std::weak_ptr<bool> Lifetime() const { return m_alive; }
    // One SCP command; `reply` (when given) receives the reply data.
    int Command(int station, int command, const QByteArray &request, QByteArray *reply = nullptr,
                int replySize = 0);
    int ServiceCommand(int station, int subFunction, const QByteArray &request, QByteArray *reply,
                       int replySize);
    // Asks text `id` with its "%s" places filled by `values`; a text stored without a kind
    // is asked as a yes/no question.
    bool Ask(int id, const QStringList &values = {});
    void Pause(int ms);
    void ProcessMessages();
    bool Progress(int station, int done, int total);

    // The retry protocol of one step.
    struct StepRun {
        int code;
        int counter = 0;
    };
    // The call before the first attempt: 0, or 20010 when it cancels.
    int BeginStep(StepRun &step);
    // After a failed attempt: 0 to try again, else the status that ends the step.
    int AfterFailure(StepRun &step, int status);
    // Attempts `attempt` until it succeeds or the protocol ends it.
    int Attempt(StepRun &step, const std::function<int()> &attempt);

    // Block writes after a lost link. A request that went unanswered, or a line that went
    // away, may hide a restart of the controller, which then no longer holds its page
    // buffer nor perhaps the pages programmed before. While the watch is on, a flash write
    // that goes on after such a failure reads back the pages programmed in the pass
    // (CheckWrittenPages): when they hold what was sent, the page under way is written
    // again from its first piece; otherwise the pass ends with RewriteFromStart and the
    // caller writes the blocks again from the first page.
    static constexpr int RewriteFromStart = -0x7F01;
    // Starts a pass: no link loss seen, no bytes reported, no page programmed.
    void BeginWritePass();
    void EndRewriteWatch();
    bool RewriteDue() const { return m_rewriteOnLinkLoss && m_linkLost; }
    // 0 when every page programmed in the pass reads back as sent; RewriteFromStart when
    // one does not or cannot be read; Aborted when the user cancels.
    int CheckWrittenPages(int station);
    // The link failure seen last during the watch, and the bytes the progress hook was
    // told of in the current pass.
    int LastLinkFailure() const { return m_lastLinkFailure; }
    // What stopped a write that ends with `status`: when that is a connection that could
    // not be made again (refused, timed out), the first link failure since the write last
    // made progress, when one was noted (the reconnection came of it); else `status`.
    int StoppingLinkFailure(int status) const;
    qint64 PassBytes() const { return m_passBytes; }
    // Notes a failed request: a link failure marks the pass.
    void NoteFailure(int status);

private:
    // A file-system request with data: `reply` gets what came back, at most `room` bytes.
    int FileRequest(int station, const QByteArray &packet, int room, QByteArray &reply);
    using RecordCodec = std::function<int(const QByteArray &from, QByteArray &to)>;
    // Sends `command` and turns the reply of at most replySize bytes into the record.
    int ReadRecord(int station, int command, int replySize, QByteArray &record, const RecordCodec &decode);
    // Turns the record into its wire form and writes as many bytes of it as the record's
    // length byte at lengthOffset says, never more than the wire holds.
    int WriteSetupBase(int station, const QByteArray &record, int lengthOffset, const RecordCodec &encode);
    int IdentifyGeneration(int station, int generation, PlcIdentStruct &ident);
    // The first generation's 50-byte setup base into GISetupRecord (the id bytes cleared
    // for the read that follows): 0, or why it cannot be taken.
    int TakeGISetup(const QByteArray &base);
    int ModeSwitchCycle(int station, bool toLoader, int wait, bool &fatal);
    // Runs mode switch cycles as one retried step until one succeeds or the step ends.
    int RetryModeSwitch(int station, int stepCode, bool toLoader, int wait);
    int SwitchWait(const PlcIdentStruct &ident) const;
    // The controller no longer holds `handle` for this session.
    void forgetHandle(int handle);
    // Closes the handle of a transfer that has ended; one whose close goes unanswered is
    // kept as orphaned.
    void closeEnded(int station, int handle);

    TMplComPort *m_port;
    bool m_rewriteOnLinkLoss = false;
    bool m_linkLost = false;
    int m_lastLinkFailure = 0;
    int m_firstLinkFailure = 0; // during the rewrite watch, since a page was last written
    qint64 m_passBytes = 0;
    struct WrittenPage {
        uint32_t address;
        QByteArray bytes;
    };
    QList<WrittenPage> m_written;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<RemoteFileHandles> m_handles = std::make_shared<RemoteFileHandles>();
    // Controller statuses other than done among the replies of the last file-system
    // request (each is a failed exchange in the frame layer's counters).
    int m_statusReplies = 0;
    bool m_remoteFileOpened = false;
    int m_openStatus = NotOpened;
};
