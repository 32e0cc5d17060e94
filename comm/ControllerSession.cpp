#include "comm/ControllerSession.h"

#include "comm/TMplComPort.h"

ControllerSession::~ControllerSession()
{
    Release();
}

void ControllerSession::Create(QObject *owner, const QString &settingsFile, ScpPortHooks hooks)
{
    Release();
    m_ownPort = std::make_unique<TMplComPort>(owner, settingsFile);
    m_ownSupervisor = std::make_unique<TVelmScpPort>(owner, m_ownPort.get(), std::move(hooks));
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
    // The supervisor watches the port: it goes first.
    m_ownSupervisor.reset();
    m_ownPort.reset();
}

int ControllerSession::Station(int fallback) const
{
    return m_supervisor ? m_supervisor->Station() : fallback;
}
