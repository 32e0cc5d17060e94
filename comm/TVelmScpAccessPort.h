#pragma once

#include "comm/TVelmScpPort.h"

#include <memory>

class TGIIPlcAccess;
class TPlcAccess;

// The port supervisor together with the two controller-access objects the rest of the
// program uses through the global environment: a second/third-generation access
// (environment version 2903) and, when a port is given, a first-generation PLC access.
// It owns and frees both (the owner copies the pointers into its global environment and
// clears them before this object goes), and answers whether a controller is linked at
// the current station.
class TVelmScpAccessPort : public TVelmScpPort
{
    Q_OBJECT
public:
    static constexpr int EnvironmentVersion = 2903;
    static constexpr int CorruptedSetup = 19070;

    TVelmScpAccessPort(QObject *owner, TMplComPort *port, ScpPortHooks hooks = {});
    ~TVelmScpAccessPort() override;

    TGIIPlcAccess *GIIPlcAccess() const { return m_gii.get(); }
    TPlcAccess *PlcAccess() const { return m_plc.get(); }

    // True when the current station answers (station state 3) and a controller was
    // identified there since the last failure; identifies it once otherwise.
    bool IsLinked();
    bool Linked() const { return m_linked; }

private:
    std::unique_ptr<TGIIPlcAccess> m_gii;
    std::unique_ptr<TPlcAccess> m_plc;
    bool m_linked = false;
};
