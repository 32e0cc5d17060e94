#pragma once

#include "comm/ScpChannel.h"
#include "comm/ScpLinkStatistics.h"
#include "comm/TScpThreadLayer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct PlcIdentStruct;
struct ScpCommSettings;
class TScpServerApi;
class TScpDataPack;
class TScpThread;
class QTimer;

// The port component through which windows, tools and controller access talk to
// controllers: it starts the SCP worker (through the communication server in server
// mode), opens and closes the port with a settings file, keeps the port state and the
// state of each station, and builds the SCP application commands on PostCommand,
// splitting long transfers into frames of at most MAX_DATA_FRAME_LEN data bytes.
// Called on the user-interface thread only; server-state changes that arrive on the
// server client's socket thread are queued to it.
class TMplComPort : public QObject, public TScpThreadLayer
{
    Q_OBJECT
public:
    // Port states.
    enum PortStates { PortUnset = 0, PortClosed = 1, PortError = 2, PortNoLink = 3, PortReady = 4 };
    // Station states.
    enum StationStates { StationUnknown = 0, StationFailed = 2, StationOk = 3 };
    // Operand types of the typed transfers.
    enum OperandType { OperandR = 0, OperandM = 1, OperandD = 2, OperandL = 3 };
    // Controller generations.
    enum Generation { GenerationGI = 1, GenerationGII = 2, GenerationDuo = 3, GenerationGIII = 4 };
    static constexpr int Stations = 1024;

    // Starts the worker with the settings file; `owner` is also the main window that
    // receives asynchronous completions and modem-state messages. Without the file no
    // worker exists and every request returns 19063. `channels` builds the Ethernet
    // channels (none: socket channels).
    TMplComPort(QObject *owner, const QString &settingsFile, ScpChannel::Factory channels = {});
    ~TMplComPort() override;

    int LastError() const { return m_lastError; }
    int SuccessCount() const { return m_successCount; }
    int PortState() const { return m_portState; }
    bool ServerMode() const { return m_serverMode; }
    QString SettingsFileName() const { return m_settingsFileName; }
    // The settings the last Open applied or tried to apply, read as it ran (null before an
    // Open, or when they could not be read): what the texts naming the port describe,
    // without a request to the worker.
    const ScpCommSettings *CommSettings() const { return m_commSettings.get(); }
    TScpServerApi *ServerClient() const { return m_server.get(); }
    bool StationSeen(int station) const;
    // The link counters as they are now; zeros before an open of the frame layer.
    ScpLinkStatistics::Snapshot Statistics() const;
    // The frames that left the PC so far (ScpLinkStatistics::FramesLeft); 0 before an open.
    uint32_t FramesLeft() const;

    int Open(const QString &settingsFile);
    int Close();
    void SetPortState(int state);
    void SetStationState(int station, int state);
    int GetStationState(int station) const;
    // The status of the request that put `station` in the failed state (why it cannot be
    // reached); 0 while it is not in that state.
    int StationFailure(int station) const;
    void ClearStationStates();
    void ModemStateChanged(int modemState);
    void LinkStateEvent(int linkState) override { ModemStateChanged(linkState); }
    void ServerStateChanged(int serverState);

    // One transaction: station and port-state checks, exception capture, station
    // bookkeeping. `count` holds the request length on entry and, after a successful
    // synchronous call, the reply length.
    int SendCommand(int station, int command, bool async, int replySize, uint8_t *reply, int &count,
                    const uint8_t *request);

    int ReadInfoBlock(int station, int infoCode, bool async, int replyLength, uint8_t *buffer, int parameter);
    int ReadMemory(int station, uint16_t address, bool async, int n, uint8_t *buffer);
    int WriteMemory(int station, uint16_t address, bool async, int n, const uint8_t *data);
    int ReadFifoArea(int station, uint16_t selector, bool async, int &length, uint8_t *buffer);
    // `packet`: a count byte and that many bytes; a negative sub-function sends the
    // packet's bytes as they are. `replyLength` holds the room on entry and the bytes
    // received on return.
    int SendFileCommand(int station, int subFunction, bool async, int &replyLength, uint8_t *buffer,
                        const uint8_t *packet);
    int SendServiceCommand(int station, int subFunction, bool async, int &replyLength, uint8_t *buffer,
                           const uint8_t *packet);
    // A synchronous service request of at most 254 bytes (-1 for more), sent with its
    // count byte; the reply, when asked for, is what came back up to replySize bytes and
    // is empty on failure.
    int ServiceRequest(int station, int subFunction, const QByteArray &request, QByteArray *reply, int replySize);
    int ReadDeviceGeneration(int station, PlcIdentStruct &ident);
    int ReadFarMemory(int station, uint32_t address, bool async, int n, uint8_t *buffer);
    int ReadOperandFrame(int station, int type, bool async, int byteCount, uint8_t *buffer, int operandCount,
                         int firstIndex);
    int WriteOperandFrame(int station, int type, bool async, int byteCount, const uint8_t *data, int operandCount,
                          int firstIndex);
    int TransferOperands(int station, int type, bool async, bool write, uint8_t *buffer, int count, int firstIndex);
    int ReadROperands(int station, int firstIndex, bool async, uint8_t *buffer, int count);
    int ReadMOperands(int station, int firstIndex, bool async, uint8_t *buffer, int count);
    int ReadDOperands(int station, int firstIndex, bool async, uint8_t *buffer, int count);
    int ReadLOperands(int station, int firstIndex, bool async, uint8_t *buffer, int count);
    int WriteROperands(int station, int firstIndex, bool async, const uint8_t *data, int count);
    int WriteMOperands(int station, int firstIndex, bool async, const uint8_t *data, int count);
    int WriteDOperands(int station, int firstIndex, bool async, const uint8_t *data, int count);
    int WriteLOperands(int station, int firstIndex, bool async, const uint8_t *data, int count);
    int PingStation(int station, int ignored = 0);
    int CheckStation(int station);
    // The presence check without waiting for it: the worker runs it after what is
    // queued, and `done` gets CheckStation's status on this component's thread; the
    // station's state is kept as after CheckStation, unless a request posted later has
    // already told it. 0 when posted; otherwise the status, and `done` is not called.
    int CheckStationAsync(int station, std::function<void(int)> done);

    // The asynchronous request path: nothing waits on this thread. The worker runs the
    // request after what is queued and `done` gets, once, on this component's thread, the
    // status the synchronous call would return and the reply's bytes (empty on failure);
    // the station's state is kept as for CheckStationAsync. 0 when posted; otherwise the
    // status, and `done` is not called. A caller that may go before the answer guards
    // its `done` (QPointer).
    using AsyncDone = std::function<void(int status, const QByteArray &reply)>;
    // One transaction; a reply longer than `replySize` fails with ReplyBuffer.
    int RequestAsync(int station, int command, const QByteArray &request, int replySize, AsyncDone done);
    // A service request (command 140) the same way: `request` as ServiceRequest takes
    // it; a negative sub-function sends its bytes as they are.
    int ServiceRequestAsync(int station, int subFunction, const QByteArray &request, int replySize,
                            AsyncDone done);
    // The multi-frame reads, frame after frame (each posted when the one before has
    // answered, so that a silent station costs one time-out); the reply holds all bytes.
    int ReadMemoryAsync(int station, uint16_t address, int n, AsyncDone done);
    // `type`: OperandR..OperandL.
    int ReadOperandsAsync(int station, int type, int firstIndex, int count, AsyncDone done);
    // Far memory as ReadFarMemory reads it (even lengths inside one 64 KB page).
    int ReadFarMemoryAsync(int station, uint32_t address, int n, AsyncDone done);
    // The writes the same way, frame after frame, as WriteMemory and the operand writes
    // send them; the reply is empty. Operands: `data` holds whole operands of `type`.
    int WriteMemoryAsync(int station, uint16_t address, const QByteArray &data, AsyncDone done);
    int WriteOperandsAsync(int station, int type, int firstIndex, const QByteArray &data, AsyncDone done);
    // ReadDeviceGeneration the same way: `done` gets the status and the generation
    // (GenerationGI..GenerationGIII, 0 on failure).
    int ReadDeviceGenerationAsync(int station, std::function<void(int status, int generation)> done);
    // Waits for one asynchronous request in a local event loop that leaves user input for
    // later: the windows repaint and answer the window manager while the worker waits.
    // For user commands whose steps follow one another; a poll never waits this way, it
    // takes its answer in `done`. While a CancelScope lives the loop takes user input
    // too (the modal window that runs the command keeps it from the others), so whatever
    // that window's controls do runs inside the wait: they may end it (Cancel) but never
    // close or free what the waiting code uses; they ask, and the code acts once the wait
    // has returned. `post` posts the request with the given done; the wait ends with the
    // answer, with ServerNotActive should the component go first, with UserCanceled
    // (CancelScope) or with Timeout once a ReadBackScope's time is up. Returns the
    // status; `reply` gets the bytes.
    int Await(const std::function<int(AsyncDone)> &post, QByteArray *reply = nullptr);
    // While one is alive, the synchronous requests made on this thread (SendCommand and
    // all that is built on it) wait as Await does, so that a user command of many steps
    // keeps its code and leaves the windows free; statuses and replies are the
    // synchronous call's. A request made while such a wait runs (by a timer of another
    // window) waits on the thread as before: no code is entered again from a wait it did
    // not start. Scopes nest.
    class AwaitScope
    {
    public:
        explicit AwaitScope(TMplComPort *port);
        ~AwaitScope();
        AwaitScope(const AwaitScope &) = delete;
        AwaitScope &operator=(const AwaitScope &) = delete;

    private:
        QPointer<TMplComPort> m_port;
    };
    // A user command run from a modal window whose controls stay live while its
    // requests wait: while one lives, the waits of Await also take user input (the
    // modal window keeps it from the others), and Cancel() ends the wait under way at
    // once, and every wait that follows while the scope lives, with UserCanceled. The
    // request already sent is left to the link layer, which takes its reply or its
    // time-out. Scopes nest; a Cancel of any of them ends the waits.
    class CancelScope
    {
    public:
        explicit CancelScope(TMplComPort *port);
        ~CancelScope();
        CancelScope(const CancelScope &) = delete;
        CancelScope &operator=(const CancelScope &) = delete;
        void Cancel();
        bool Canceled() const { return m_canceled; }

    private:
        QPointer<TMplComPort> m_port;
        bool m_canceled = false;
    };
    // A read-back of what a cancelled command left in the controller: while one lives,
    // the waits of Await run although a cancel scope was cancelled before it began (a
    // Cancel given after that still ends them), and each ends at the latest `limitMs`
    // after the scope began, with Timeout: a line that does not answer holds the
    // window no longer than that. The requests sent are left to the link layer.
    class ReadBackScope
    {
    public:
        ReadBackScope(TMplComPort *port, int limitMs);
        ~ReadBackScope();
        ReadBackScope(const ReadBackScope &) = delete;
        ReadBackScope &operator=(const ReadBackScope &) = delete;

    private:
        friend class TMplComPort;
        QPointer<TMplComPort> m_port;
        ReadBackScope *m_outer = nullptr;
        int m_cancels = 0;
        QDeadlineTimer m_deadline;
    };
    // Asynchronous requests whose answer has not come back yet.
    int PendingRequests() const { return int(m_pending.size()); }
    // Whether a user command's Await is waiting, inside whose loop this thread now runs.
    bool Awaiting() const { return m_awaiting; }
    // How many synchronous requests (of `command`, or of any with -1) held this thread
    // until the worker finished them, outside any Await loop: the windows that must stay
    // free while a line is silent are checked against it.
    int HeldRequests(int command = -1) const
    {
        return command < 0 ? m_heldRequests
                           : command < int(m_heldByCommand.size()) ? m_heldByCommand[size_t(command)] : 0;
    }
    // Whether a request's status says the station could not be reached (its state
    // becomes failed).
    static bool StationUnreachable(int status);
    int ConnectStation(int station, int ignored = 0);

    // The data bytes of one frame under the settings in force.
    int MaxDataFrameLen() const;

signals:
    void OnPortReady(TMplComPort *sender);
    void OnPortNotReady(TMplComPort *sender);
    void OnPortState(TMplComPort *sender, int state);
    void OnStationState(TMplComPort *sender, int station, int state);
    void OnStationFound(TMplComPort *sender, int station);
    // A user command's Await starts (true) or ends (false) its wait: the windows show the
    // busy pointer meanwhile.
    void OnAwait(TMplComPort *sender, bool waiting);

private:
    class CompletionInbox;
    // Receives, on this component's thread, the completions of its asynchronous requests
    // and the server states the socket thread reports; made on first use.
    QObject *Inbox();
    static constexpr int MsgServerState = 49556;
    struct PendingRequest
    {
        int32_t sequence;
        int station; // -1: a request to the link
        int replySize;
        bool check;
        AsyncDone done;
    };

    // The station bookkeeping of a synchronous transaction's status.
    void NoteResult(int station, int status);
    void CompleteRequest(TScpDataPack *pack);
    int PostAsync(int station, int command, const QByteArray &request, int replySize, bool check, AsyncDone done);
    // Sends `frames` frames one after the other: frame(k) gives the request of frame k
    // (command, request bytes, expected reply length, not checked when negative); the
    // replies are joined.
    struct FrameRequest
    {
        int command;
        QByteArray request;
        int expected; // the reply's length; -1: any reply, not kept
    };
    int ReadFramesAsync(int station, int frames, std::function<FrameRequest(int)> frame, AsyncDone done);
    int StartWorker(const QString &settingsFile, ScpChannel::Factory channels);
    // One read frame whose reply must hold exactly `expected` bytes (else 19101).
    int ReadFrame(int station, int command, bool async, int expected, uint8_t *buffer, int requestLength,
                  const uint8_t *request);
    int SendPacketCommand(int station, int command, int subFunction, bool async, int &replyLength, uint8_t *buffer,
                          const uint8_t *packet);
    // The data bytes a write request may carry to `station` besides its 3-byte header.
    int WriteFrameLen(int station) const;

    // A synchronous request inside an AwaitScope, waited for as Await does.
    int AwaitCommand(int station, int command, int replySize, uint8_t *reply, int &count, const uint8_t *request);

    // Keeps the settings of `settingsFile` as CommSettings gives them.
    void KeepCommSettings(const QString &settingsFile);
    // A serial line closed under the port (its device went): tries every
    // ReopenPeriodMs to open it again, without waiting, and makes the port ready once
    // it opens.
    void WatchVanishedLine();
    void StopLineWatch();
    void ReopenVanishedLine();
    // Posts a request to the link itself (no station; e.g. ScpRqReopen); `done` gets its
    // status on this component's thread. 0 when posted.
    int PostLinkRequest(int requestCode, std::function<void(int)> done);
    // A package for an asynchronous request, its completion sent to the inbox; 0 or the status.
    int TakeAsyncPackage(TScpDataPack *&pack);

    static constexpr int ReopenPeriodMs = 1000;
    QTimer *m_reopenTimer = nullptr;
    bool m_lineGone = false;
    bool m_reopenPending = false;
    int m_awaitScopes = 0;
    bool m_awaiting = false; // an Await's loop runs
    // The cancel scopes alive, and the local loops of the waits under way (innermost
    // last; only the asynchronous part, which runs them, knows their type).
    std::vector<CancelScope *> m_cancelScopes;
    std::vector<QObject *> m_awaitLoops;
    // Cancels given so far, and the read-back under way (innermost).
    int m_cancels = 0;
    ReadBackScope *m_readBack = nullptr;
    bool AwaitCanceled() const;
    int m_heldRequests = 0;
    std::array<int, 256> m_heldByCommand {}; // the same, per command code
    bool m_serverMode = false;
    int m_lastError = -1;
    int m_successCount = 0;
    int m_portState = PortUnset;
    QString m_settingsFileName;
    std::unique_ptr<ScpCommSettings> m_commSettings;
    bool m_ethernet = false;
    std::array<int32_t, Stations> m_stationStates {};
    std::array<bool, Stations> m_stationSeen {};
    std::array<int, Stations> m_stationFailure {};
    // Per station, the sequence of the newest request whose outcome told its state: an
    // older request answering later tells nothing more.
    std::array<int32_t, Stations> m_toldSequence {};
    std::unique_ptr<TScpServerApi> m_server;
    std::unique_ptr<TScpThread> m_workerThread;
    CompletionInbox *m_inbox = nullptr; // a child, made with the first asynchronous check
    std::vector<PendingRequest> m_pending;
    // The most station checks on the line at once, of the package pool's 30.
    static constexpr size_t MaxChecksInFlight = 4;
};
