#pragma once

#include "comm/TMplSocket.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>

class QObject;

// The TCP client of the communication server: it connects to the server's host and
// port, reports its connection state, sends request blocks and returns the server's
// answer blocks. Connect and Disconnect run on the user-interface thread, SendBlock
// and ReceiveBlock on the SCP worker, the handlers on the socket thread.
class TScpServerApi : public TMplSocket
{
public:
    enum ServerState { Disconnected = 0, Connected = 1, ConnectFailed = 3 };

    explicit TScpServerApi(QObject *mainWindow = nullptr);
    ~TScpServerApi() override;

    // 0 when connected, else the failure code; bounded by ServerTmo.
    int Connect();
    int Disconnect();
    int SendBlock(const QByteArray &bytes);
    // Waits until `wanted` bytes have arrived since the last SendBlock (received
    // data is accumulated) and hands them out: 0; 16038 when the time-out ends first
    // (`out` then holds what did arrive); 16290 when not connected, also when the
    // connection goes away while waiting.
    int ReceiveBlock(QByteArray &out, int timeoutMs, int wanted);
    void SetState(int state);

    int State() const { return m_state; }
    int ConnectedSocket() const { return m_socket; }
    int LastResult() const { return m_lastResult; }

    // Filled by the port component.
    QString HostName;
    uint32_t IpAddress = 0;
    uint16_t Port = 2000;
    int ServerTmo = 5000;

    // (new state, old state); called on the thread that changes the state.
    std::function<void(int newState, int oldState)> OnServerState;

private:
    void HandleConnected(int socket, int result);
    void HandleClosed();
    void HandleData(const char *data, int length);

    std::atomic<int> m_state{Disconnected};
    std::atomic<int> m_socket{-1};
    std::atomic<int> m_lastResult{0};
    std::atomic<bool> m_giveUp{false};
    // Connect waits on the state the socket thread sets.
    QMutex m_stateLock;
    QWaitCondition m_stateChanged;
    QMutex m_rxLock;
    QWaitCondition m_rxArrived;
    QByteArray m_rx;
};
