#include "comm/ControllerSession.h"

#include "comm/TController.h"
#include "comm/TEscComm.h"
#include "comm/TMplComPort.h"

#include "platform/MessageEvent.h"

#include <QMutex>

#include <utility>

// Passes the close of a channel's connection, told on the socket thread, to the
// supervisor on its own thread, as a message posted to a relay the supervisor owns. The
// session forgets the relay, under the lock, before the supervisor goes.
struct ControllerSession::ClosedNotice
{
    static constexpr int MsgConnectionClosed = 51262;

    class Relay : public QObject
    {
    public:
        explicit Relay(TVelmScpPort *supervisor) : QObject(supervisor), m_supervisor(supervisor) {}
        bool event(QEvent *e) override
        {
            if (!platform::MessageEvent::isMessage(e, MsgConnectionClosed))
                return QObject::event(e);
            m_supervisor->ConnectionClosed();
            return true;
        }

    private:
        TVelmScpPort *m_supervisor;
    };

    QMutex lock;
    Relay *relay = nullptr;

    void Notify()
    {
        QMutexLocker hold(&lock);
        if (relay)
            platform::postMessage(relay, MsgConnectionClosed);
    }
    void Forget()
    {
        QMutexLocker hold(&lock);
        relay = nullptr;
    }
};

ControllerSession::ControllerSession()
    : m_fileHandles(std::make_shared<RemoteFileHandles>())
{
}

ControllerSession::~ControllerSession()
{
    Release();
}

void ControllerSession::Create(QObject *owner, const QString &settingsFile, ScpPortHooks hooks)
{
    Release();
    // The Ethernet channels are the socket channels, each telling when its connection
    // closes: a controller killed or unplugged is then an event, not the next poll.
    auto notice = std::make_shared<ClosedNotice>();
    ScpChannel::Factory channels = [notice](const ScpChannelSettings &settings, int index, bool inUse) {
        auto channel = std::make_unique<TEscComm>(settings, index, inUse);
        channel->OnClose = [closed = channel->OnClose, notice](int socket, int error) {
            if (closed)
                closed(socket, error);
            notice->Notify();
        };
        return std::unique_ptr<ScpChannel>(std::move(channel));
    };
    m_ownPort = std::make_unique<TMplComPort>(owner, settingsFile, std::move(channels));
    m_ownSupervisor = std::make_unique<TVelmScpPort>(owner, m_ownPort.get(), std::move(hooks));
    notice->relay = new ClosedNotice::Relay(m_ownSupervisor.get());
    m_closedNotice = notice;
    Attach(m_ownPort.get(), m_ownSupervisor.get());
}

void ControllerSession::Attach(TMplComPort *port, TVelmScpPort *supervisor, TPlcAccess *plc, TGIIPlcAccess *gii)
{
    m_port = port;
    m_supervisor = supervisor;
    m_plc = plc ? plc : (supervisor ? supervisor->PlcAccess() : nullptr);
    m_gii = gii ? gii : (supervisor ? supervisor->GIIPlcAccess() : nullptr);
}

void ControllerSession::Release()
{
    m_port = nullptr;
    m_supervisor = nullptr;
    m_plc = nullptr;
    m_gii = nullptr;
    // The supervisor watches the port: it goes first, and hears no more closes.
    if (m_closedNotice)
        std::exchange(m_closedNotice, nullptr)->Forget();
    m_ownSupervisor.reset();
    m_ownPort.reset();
}

int ControllerSession::Station(int fallback) const
{
    return m_supervisor ? m_supervisor->Station() : fallback;
}
