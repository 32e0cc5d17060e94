#include "comm/TScpServerApi.h"

#include <QDeadlineTimer>

TScpServerApi::TScpServerApi(QObject *mainWindow)
    : TMplSocket(mainWindow)
{
    OnConnect = [this](int socket, int result) { HandleConnected(socket, result); };
    OnClose = [this](int, int) { HandleClosed(); };
    // Answers are accumulated here, not left in the socket's one receive buffer,
    // so that a block arriving in pieces is not overwritten.
    OnReceive = [this](int, const char *data, int length) { HandleData(data, length); };
}

TScpServerApi::~TScpServerApi()
{
    StopThread();
}

int TScpServerApi::Connect()
{
    if (m_state == Connected && m_socket != -1)
        return 0;
    m_giveUp = false;
    m_state = Disconnected;
    // Cleared before the request: the socket thread may answer at once.
    m_lastResult = 0;
    const int r = IpAddress != 0 ? ConnectTo(IpAddress, Port) : ConnectToHost(HostName, Port);
    if (r != 0) {
        m_lastResult = r;
        return r;
    }
    // The socket thread's connect handler changes the state and wakes this wait.
    QDeadlineTimer deadline(ServerTmo);
    {
        QMutexLocker lock(&m_stateLock);
        while (m_state == Disconnected && !deadline.hasExpired())
            m_stateChanged.wait(&m_stateLock, deadline);
    }
    if (m_state == Disconnected) {
        // No answer within the server time-out: give the attempt up.
        m_giveUp = true;
        m_lastResult = ScpStatus::AccessTimeout;
        for (int s : Sockets())
            CloseSocket(s);
        SetState(ConnectFailed);
    }
    return m_lastResult;
}

int TScpServerApi::Disconnect()
{
    const int s = m_socket;
    if (s != -1)
        CloseSocket(s);
    return 0;
}

int TScpServerApi::SendBlock(const QByteArray &bytes)
{
    const int s = m_socket;
    if (s == -1 || m_state != Connected)
        return ScpStatus::SocketGeneric;
    {
        // What is left of an earlier answer (one that came too late) is dropped.
        QMutexLocker lock(&m_rxLock);
        m_rx.clear();
    }
    return Send(s, bytes.constData(), int(bytes.size()));
}

int TScpServerApi::ReceiveBlock(QByteArray &out, int timeoutMs, int wanted)
{
    out.clear();
    if (m_socket == -1 || m_state != Connected)
        return ScpStatus::SocketGeneric;
    QDeadlineTimer deadline(timeoutMs < 0 ? 0 : timeoutMs);
    QMutexLocker lock(&m_rxLock);
    while (m_rx.size() < wanted) {
        if (m_socket == -1) {
            out = m_rx;
            return ScpStatus::SocketGeneric;
        }
        if (!m_rxArrived.wait(&m_rxLock, deadline) && m_rx.size() < wanted) {
            out = m_rx;
            return ScpStatus::SocketTimeout;
        }
    }
    out = m_rx.left(wanted);
    m_rx.remove(0, wanted);
    return 0;
}

void TScpServerApi::SetState(int state)
{
    int old;
    {
        QMutexLocker lock(&m_stateLock);
        old = m_state.exchange(state);
        m_stateChanged.wakeAll();
    }
    if (old != state && OnServerState)
        OnServerState(state, old);
}

void TScpServerApi::HandleConnected(int socket, int result)
{
    if (m_giveUp) {
        // Connect gave up on this attempt already.
        if (result == 0)
            CloseSocket(socket);
        return;
    }
    m_lastResult = result;
    if (result != 0) {
        SetState(ConnectFailed);
        return;
    }
    m_socket = socket;
    SetState(Connected);
}

void TScpServerApi::HandleClosed()
{
    m_socket = -1;
    {
        QMutexLocker lock(&m_rxLock);
        m_rxArrived.wakeAll();
    }
    if (m_lastResult != 0)
        return;
    SetState(Disconnected);
}

void TScpServerApi::HandleData(const char *data, int length)
{
    QMutexLocker lock(&m_rxLock);
    // One block is outstanding at a time; more than a few blocks' worth is junk.
    if (m_rx.size() + length <= 16 * 1024)
        m_rx.append(data, length);
    m_rxArrived.wakeAll();
}
