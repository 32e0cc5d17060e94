#pragma once

#include "comm/ScpCommSettings.h"
#include "comm/ScpLinkStatistics.h"
#include "comm/ScpRequestBlock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TScpDataPack;
class TScpThread;

// The caller's side of the SCP worker: a fixed pool of request packages, filled for
// each operation and posted to the worker; a synchronous call blocks the calling
// thread on the package's event with a time-out computed from the link timings.
// Only one thread (the user-interface thread) calls it.
class TScpThreadLayer
{
public:
    static constexpr int DefaultPoolSize = 30;
    static constexpr int BaseWaitMs = 4000;

    explicit TScpThreadLayer(QObject *mainWindow = nullptr);
    virtual ~TScpThreadLayer();

    TScpThreadLayer(const TScpThreadLayer &) = delete;
    TScpThreadLayer &operator=(const TScpThreadLayer &) = delete;

    // Overridden by the port component; called by SetLinkState.
    virtual void LinkStateEvent(int linkState);

    int OpenPort(const QString &settingsFile);
    int ClosePort();
    int ReadCommSettings(const QString &fileName, ScpCommSettings &record);
    int WriteCommSettings(const QString &fileName, const ScpCommSettings &record);
    int DialModem(const QString &phone, bool async);
    int HangUpModem(bool async);
    int CheckModem(bool async);
    int ResetModem(bool async);
    bool IsModemLink();
    // One SCP transaction: `count` holds the request length on entry and, after a
    // successful synchronous call, the reply length.
    int PostCommand(int station, int command, bool async, int replySize, uint8_t *reply, int &count,
                    const uint8_t *request);

    int PostRequest(int requestCode, TScpDataPack *pack, bool async);
    // Completion of an asynchronous request (message 49555); returns the handler's
    // result (-1 without a handler) and gives the package back to the pool.
    int HandleAsyncReply(TScpDataPack *pack);
    // Takes a completed asynchronous package back into the pool, with a copy of its
    // block; false for a package that is not this pool's busy one.
    bool TakeCompleted(TScpDataPack *pack, ScpRequestBlock &block);

    int GetRespTmo() const;
    void SetRespTmo(int ms);
    int GetComRetry() const;
    void SetComRetry(int retries);
    void SetLinkState(int linkState);
    int LinkState() const { return m_linkState; }

    TScpDataPack *TakePackage();
    void ReleasePackage(TScpDataPack *pack);
    void SetPoolSize(int n);
    int PoolSize() const { return m_poolSize; }
    int FreeCount() const;
    int BusyCount() const;

    // Set by the owner once it has created the worker.
    void SetWorker(TScpThread *worker) { m_worker = worker; }
    TScpThread *Worker() const { return m_worker; }
    void SetStartError(int error) { m_startError = error; }
    int StartError() const { return m_startError; }
    // Where asynchronous completions are posted; none means the main window.
    void SetCompletionTarget(QObject *target) { m_completionTarget = target; }
    // The link's counters (none before an open of the frame layer); read them through
    // ScpLinkStatistics::Take.
    const ScpLinkStatistics *LinkStatistics() const { return m_statistics; }
    // MAX_DATA_FRAME_LEN of the settings in force, as the worker last published it
    // (249 without a worker).
    int MaxDataFrameLen() const;
    int ExtraWait() const { return m_extraWait; }
    // The sequence number of the last request posted.
    int32_t LastSequence() const { return m_sequence; }
    // The constant part of every synchronous wait (4000 ms); also resets the extra wait.
    void SetBaseWait(int ms) { m_baseWait = ms; m_extraWait = ms; }
    int BaseWait() const { return m_baseWait; }
    // The wait of the next synchronous request, ms.
    int SyncWaitMs() const;

    // Handlers of asynchronous completions; HandleAsyncReply returns their result.
    using ReplyHandler = std::function<int(const ScpRequestBlock &)>;
    using ReadHandler = std::function<int(const ScpRequestBlock &, int firstIndex, int count)>;
    ReplyHandler OnReply;
    std::function<void(TScpThreadLayer *sender, int linkState)> OnLinkState;
    ReadHandler OnReadR;
    ReadHandler OnReadM;
    ReadHandler OnReadD;

protected:
    bool ServerMode() const;
    QObject *MainWindow() const { return m_mainWindow; }
    // Releases a package after a synchronous wait, unless the wait gave it up.
    void FinishPackage(TScpDataPack *pack);

private:
    // The worker's link timings; all zero without a worker.
    ScpLinkTimings WorkerTimings() const;
    int RunModemRequest(int code, const QString &phone, bool async, int extraWait, int okState);
    void ReclaimAbandoned();
    bool IsBusy(const TScpDataPack *pack) const;

    QObject *m_mainWindow;
    QObject *m_completionTarget = nullptr;
    TScpThread *m_worker = nullptr;
    int m_linkState = 0;
    int m_poolSize = 0;
    int32_t m_sequence = 0;
    int m_baseWait = BaseWaitMs;
    int m_extraWait = BaseWaitMs;
    int m_startError = -1;
    const ScpLinkStatistics *m_statistics = nullptr;
    std::vector<TScpDataPack *> m_free;
    std::vector<TScpDataPack *> m_busy;
};
