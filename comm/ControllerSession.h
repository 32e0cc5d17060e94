#pragma once

#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"

#include <QString>

#include <memory>

class QObject;
class TPlcAccess;
class TGIIPlcAccess;
struct RemoteFileHandles;

// The link to a controller: the port component, its supervisor and the access objects
// of both controller families, with the station they address. The program's main
// window creates and frees it and hands it to whoever talks to the controller (load,
// debugger, controller commands, setup windows); nothing reaches the port through a
// global. An empty session (no port) answers null objects.
class ControllerSession
{
public:
    ControllerSession();
    ~ControllerSession();
    ControllerSession(const ControllerSession &) = delete;
    ControllerSession &operator=(const ControllerSession &) = delete;

    // Creates the port component on `settingsFile` and its supervisor; the session owns
    // both (and through the supervisor the access objects). A TCP connection of the port
    // that closes has the supervisor check the station at once.
    void Create(QObject *owner, const QString &settingsFile, ScpPortHooks hooks);
    // Uses objects owned elsewhere; the access objects default to the supervisor's.
    void Attach(TMplComPort *port, TVelmScpPort *supervisor, TPlcAccess *plc = nullptr,
                TGIIPlcAccess *gii = nullptr);
    // Frees what Create made and forgets what Attach was given.
    void Release();

    bool HasPort() const { return m_port != nullptr; }
    TMplComPort *Port() const { return m_port; }
    TVelmScpPort *Supervisor() const { return m_supervisor; }
    TPlcAccess *PlcAccess() const { return m_plc; }
    TGIIPlcAccess *GIIPlcAccess() const { return m_gii; }
    // The station the commands address: the supervisor's, else `fallback`.
    int Station(int fallback) const;
    // The controller's file handles this session opened and has not seen closed: every
    // window that works the controller's files shares them, so that those a broken
    // transfer left open are closed by the next window once the controller answers.
    std::shared_ptr<RemoteFileHandles> FileHandles() const { return m_fileHandles; }

private:
    struct ClosedNotice;
    std::shared_ptr<ClosedNotice> m_closedNotice;
    std::unique_ptr<TMplComPort> m_ownPort;
    std::unique_ptr<TVelmScpPort> m_ownSupervisor;
    TMplComPort *m_port = nullptr;
    TVelmScpPort *m_supervisor = nullptr;
    TPlcAccess *m_plc = nullptr;
    TGIIPlcAccess *m_gii = nullptr;
    std::shared_ptr<RemoteFileHandles> m_fileHandles;
};
