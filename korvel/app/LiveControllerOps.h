#pragma once

#include "comm/DeviceRecords.h"
#include "korvel/app/ControllerCommandPorts.h"

#include <functional>

class ControllerSession;
struct ControllerFamily;
class TGlobEnv;

// The controller operations over the objects of the controller session (port
// component, supervisor, first- and second/third-generation access), read at every call
// since they come and go with the port. Without them a request gives -1.
class LiveControllerOps : public ControllerOps
{
public:
    LiveControllerOps(TGlobEnv &env, const ControllerSession &session);

    int Station() const override;
    int SecurityCommand(const QByteArray &request, QByteArray &reply) override;
    int ReadStatusGII(QByteArray &status) override;
    int ReadStatusGIII(QByteArray &status) override;
    int ReadStatusGI(QByteArray &status) override;
    int StartProgram(bool firstGeneration) override;
    int StopProgram(bool firstGeneration) override;
    int StepMode(bool enter) override;
    int KillProgram() override;
    int ServiceCommandGI(int subFunction, int timeoutMs, const QByteArray &parameters) override;
    int RestartGI() override;
    int SendServiceCode(int code) override;
    int ReadInfoBlock(int infoCode, int length, QByteArray &reply) override;
    int RestartInMode(int mode) override;
    int EnterApplicationMode() override;
    int ReadDeviceGeneration(int &generation) override;
    bool IsRunning() override;
    bool HasProgram() override;
    bool IsDevelopMode() override;
    bool IsProgramErasable() override;
    int FirmwareType() override;
    bool IsPlcFirmwareKind(int type) override;
    int Identify() override;
    void ClearProgramInfo() override;
    void ClearIdentified() override;
    int ReadGIISetup(QByteArray &record) override;
    int WriteGIISetup(const QByteArray &record) override;
    int ReadDuoSetup(QByteArray &record) override;
    int ReadDuoDescription(QByteArray &record) override;
    int WriteDuoSetup(const QByteArray &record) override;
    int ReadGIIISetup(QByteArray &record) override;
    int ReadGIIIDescription(QByteArray &record) override;
    int WriteGIIISetup(QByteArray &record) override;
    TMplComPort *Port() const override;
    TPlcAccess *PlcAccess() const override;
    TGIIPlcAccess *GIIPlcAccess() const override;

    // The controller object of the online tools, when one is installed: its answers
    // replace the status reads here.
    std::function<void()> OnClearProgramInfo;
    std::function<void()> OnClearIdentified;
    std::function<int()> OnIdentify;
    bool Identified() const { return m_identified; }
    const PlcIdentStruct &Ident() const { return m_ident; }

private:
    // One step of a user command: `post` posts its request on the port's worker, and the
    // wait for the answer leaves the window thread free (TMplComPort::Await). -1 without a
    // port.
    int Await(const std::function<int(TMplComPort *port, std::function<void(int, const QByteArray &)> done)> &post,
              QByteArray *reply = nullptr);
    // The status base of a later family at a refreshed directory.
    int ReadLaterStatus(const ControllerFamily &family, QByteArray &status);

    TGlobEnv &m_env;
    const ControllerSession &m_session;
    PlcIdentStruct m_ident;
    bool m_identified = false;
};

// The port component and the supervisor of the controller session.
class LivePortControl : public PortControl
{
public:
    LivePortControl(TGlobEnv &env, const ControllerSession &session) : m_env(env), m_session(session) {}
    bool Exists() const override;
    int PortState() const override;
    bool WorkerBusy() const override;
    void SetPolling(bool on) override;
    void SetAutoConnect(bool on) override;
    int LastError() const override;
    void SetPortOpen(bool open) override;
    void ClearStationStates() override;
    int ReadCommSettings(ScpCommSettings &record) override;
    int WriteCommSettings(const ScpCommSettings &record) override;
    const ScpCommSettings *AppliedSettings() const override;

private:
    TGlobEnv &m_env;
    const ControllerSession &m_session;
};
