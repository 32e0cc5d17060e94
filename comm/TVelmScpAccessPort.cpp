/*
 * Builds two access objects over one port and answers link queries from a cached flag, reading the
 * controller's identification only while that flag is unset.
 */
#include "comm/TVelmScpAccessPort.h"

#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"

TVelmScpAccessPort::TVelmScpAccessPort(QObject *owner, TMplComPort *port, ScpPortHooks hooks)
    : TVelmScpPort(owner, port, std::move(hooks))
    , m_gii(std::make_unique<TGIIPlcAccess>(port, EnvironmentVersion))
    , m_plc(port ? std::make_unique<TPlcAccess>(port) : nullptr)
{
}

TVelmScpAccessPort::~TVelmScpAccessPort()
{
    m_plc.reset();
    m_gii.reset();
}

bool TVelmScpAccessPort::IsLinked()
{
    TMplComPort *port = Port();
    if (!port)
        return false;
    if (port->GetStationState(Station()) != TMplComPort::StationOk) {
        m_linked = false;
        return false;
    }
    if (m_linked)
        return true;
    const int r = m_gii->ReadIdentification(Station());
    // Status 19070 still counts as linked; any other nonzero result keeps the flag false, so the
    // next call identifies again.
    m_linked = r == 0 || r == CorruptedSetup;
    return m_linked;
}
