#pragma once

#include "comm/ScpChannel.h"
#include "comm/ScpCommSettings.h"
#include "comm/ScpLinkStatistics.h"
#include "comm/TMplEvent.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class TScpDataPack;
class TScpServerApi;

// What the SCP worker runs its requests on: the frame layer with its serial driver,
// modem and Ethernet channels. Created, used and destroyed on the worker thread only.
class TScpLink
{
public:
    virtual ~TScpLink() = default;

    virtual int OpenLink(const QString &settingsFile) = 0;
    virtual int CloseLink() = 0;
    virtual int ExecuteCommand(int station, int command, const uint8_t *request, int &count, uint8_t *reply,
                               int replySize) = 0;
    virtual int ExecuteRawFrame(const uint8_t *frame, int &length, uint8_t *reply, int replySize) = 0;
    virtual void SetDeviceId(const uint8_t *id) = 0;
    virtual void ResetStatistics() = 0;
    // The link's 14 counters; they stay in place for the life of the link.
    virtual const ScpLinkStatistics *Statistics() const = 0;
    // The largest data length of a frame under the settings in force.
    virtual int MaxDataFrameLen() const { return 249; }
    virtual ScpLinkTimings Timings() const = 0;
    virtual void SetTimings(const ScpLinkTimings &timings) = 0;

    virtual int ReadSettings(const QString &fileName, ScpCommSettings &record) = 0;
    virtual int WriteSettings(const QString &fileName, const ScpCommSettings &record) = 0;
    virtual int ValidateSettings(const ScpCommSettings &record) = 0;
    // Reads the settings file into the link's own settings (server mode).
    virtual int LoadSettings(const QString &fileName) = 0;

    virtual int ResetPort() = 0;
    virtual int Dial(const QString &phone) = 0;
    virtual int HangUp() = 0;
    virtual int CheckModem() = 0;
    virtual int ResetModem() = 0;
    virtual int PollModem(bool &connected) = 0;
    virtual bool RtsState() const = 0;
    virtual int SetRts(bool on) = 0;
    virtual int ModemState() const = 0;
    virtual int SetModemState(int state) = 0;
    virtual int SetAnswerMode(bool on) = 0;

    // Set by the worker: called when the modem state changes.
    std::function<void(int state)> OnModemState;
};

// The SCP worker thread: runs the posted request packages one at a time on the link
// (or, in server mode, through the communication server) and completes each by
// setting its event or, for an asynchronous request, by posting 49555.
class TScpThread : public QThread
{
public:
    static constexpr int MsgRunRequest = 49554;
    static constexpr int MsgRequestDone = 49555;
    static constexpr int MsgModemState = 49560;
    static constexpr int StartWaitMs = 2000;

    using LinkFactory = std::function<std::unique_ptr<TScpLink>()>;

    // Starts the worker and waits up to 2000 ms for it (StartError 19096 when it
    // does not come). `mainWindow` receives asynchronous completions without their
    // own target and the modem-state messages. Without a link factory the worker
    // runs on the frame layer, whose Ethernet channels `channels` builds (none:
    // socket channels).
    TScpThread(TScpServerApi *server, QObject *mainWindow, LinkFactory factory = {},
               ScpChannel::Factory channels = {});
    ~TScpThread() override;

    int StartError() const { return m_startError; }
    bool ServerMode() const { return m_server != nullptr; }
    TScpServerApi *Server() const { return m_server; }
    // The last failure that escaped a request, a Windows error or'ed with 80000000h.
    int LastFailure() const { return m_lastFailure; }

    // Queues a package (message 49554); false when it could not be posted.
    bool Post(TScpDataPack *pack);
    // Asks the thread to end and waits for it.
    void Terminate();

    // The link's timings as the callers see them; requests carry them in their block.
    ScpLinkTimings LinkTimings() const;
    void SetLinkTimings(const ScpLinkTimings &timings);
    // MAX_DATA_FRAME_LEN in force, published by the worker after each request (249
    // until the first); any thread may read it.
    int MaxDataFrameLen() const { return m_maxDataFrameLen.load(std::memory_order_acquire); }

    // The frame layer behind the link interface, building its Ethernet channels
    // with `channels`.
    static std::unique_ptr<TScpLink> CreateFrameLayerLink(ScpChannel::Factory channels);

protected:
    void run() override;

private:
    class Inbox;
    friend class Inbox;

    void HandleRequestMessage(TScpDataPack *pack);
    void HandleServerMessage(TScpDataPack *pack);
    int RunRequest(TScpDataPack *pack);
    int RunLocalServerPart(TScpDataPack *pack);
    int ExchangeWithServer(TScpDataPack *pack);
    void Complete(TScpDataPack *pack);
    void ModemStateCallback(int state);

    TScpServerApi *m_server;
    QObject *m_mainWindow;
    LinkFactory m_factory;
    Inbox *m_inbox = nullptr;
    std::unique_ptr<TScpLink> m_link;
    QString m_settingsFile; // worker thread only
    std::shared_ptr<TMplEvent> m_started;
    std::atomic<int> m_lastFailure{0};
    std::atomic<int> m_startError{0};
    std::atomic<int> m_maxDataFrameLen{249};
    mutable QMutex m_timingsLock;
    ScpLinkTimings m_timings;
};
