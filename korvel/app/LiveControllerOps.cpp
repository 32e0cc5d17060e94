#include "korvel/app/LiveControllerOps.h"

#include "comm/DeviceModelCatalogue.h"
#include "comm/RecordsGI.h"
#include "comm/ScpCommSettings.h"
#include "comm/TControllerAccess.h"
#include "comm/ControllerSession.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "korvel/app/TGlobEnv.h"

namespace {

constexpr int kNoObject = -1;
constexpr int kSecurityReply = 16;
constexpr int kNotIdentified = 251;

} // namespace

LiveControllerOps::LiveControllerOps(TGlobEnv &env, const ControllerSession &session)
    : m_env(env), m_session(session)
{
}

int LiveControllerOps::Station() const
{
    return m_session.Station(m_env.Station);
}

TMplComPort *LiveControllerOps::Port() const
{
    return m_session.Port();
}

TPlcAccess *LiveControllerOps::PlcAccess() const
{
    return m_session.PlcAccess();
}

TGIIPlcAccess *LiveControllerOps::GIIPlcAccess() const
{
    return m_session.GIIPlcAccess();
}

int LiveControllerOps::SecurityCommand(const QByteArray &request, QByteArray &reply)
{
    reply.clear();
    if (!Port())
        return kNoObject;
    uint8_t buffer[kSecurityReply] = {};
    int count = int(request.size());
    const int rc = Port()->SendCommand(Station(), 153, false, kSecurityReply, buffer, count,
                                       reinterpret_cast<const uint8_t *>(request.constData()));
    if (rc == 0)
        reply = QByteArray(reinterpret_cast<const char *>(buffer), std::clamp(count, 0, kSecurityReply));
    return rc;
}

int LiveControllerOps::ReadStatusGII(QByteArray &status)
{
    return GIIPlcAccess() ? GIIPlcAccess()->ReadStatus(ControllerFamilies::Second, Station(), status,
                                                             TGIIPlcAccess::RefreshDirectory) : kNoObject;
}

int LiveControllerOps::ReadStatusGIII(QByteArray &status)
{
    return GIIPlcAccess() ? GIIPlcAccess()->ReadStatus(ControllerFamilies::Third, Station(), status,
                                                             TGIIPlcAccess::RefreshDirectory)
                          : kNoObject;
}

int LiveControllerOps::ReadStatusGI(QByteArray &status)
{
    if (!PlcAccess())
        return kNoObject;
    StatusGI s;
    const int rc = PlcAccess()->ReadStatus(Station(), s);
    status = QByteArray(StatusGI::Size, '\0');
    status[0] = char(s.word0 & 0xFF);
    status[1] = char(s.word0 >> 8);
    return rc;
}

int LiveControllerOps::StartProgram(bool firstGeneration)
{
    if (firstGeneration)
        return PlcAccess() ? PlcAccess()->StartProgram(Station()) : kNoObject;
    return GIIPlcAccess() ? GIIPlcAccess()->StartProgram(Station()) : kNoObject;
}

int LiveControllerOps::StopProgram(bool firstGeneration)
{
    if (firstGeneration)
        return PlcAccess() ? PlcAccess()->StopProgram(Station()) : kNoObject;
    return GIIPlcAccess() ? GIIPlcAccess()->StopProgram(Station()) : kNoObject;
}

int LiveControllerOps::StepMode(bool enter)
{
    return GIIPlcAccess() ? GIIPlcAccess()->StepMode(Station(), enter) : kNoObject;
}

int LiveControllerOps::KillProgram()
{
    return GIIPlcAccess() ? GIIPlcAccess()->KillProgram(Station()) : kNoObject;
}

int LiveControllerOps::ServiceCommandGI(int subFunction, int timeoutMs, const QByteArray &parameters)
{
    if (!PlcAccess())
        return kNoObject;
    QByteArray packet;
    if (!parameters.isEmpty())
        packet = QByteArray(1, char(parameters.size())) + parameters;
    uint8_t reply[256] = {};
    int length = int(sizeof reply);
    return PlcAccess()->SendServiceCommand(Station(), subFunction, timeoutMs, length, reply,
                                           packet.isEmpty() ? nullptr
                                                            : reinterpret_cast<const uint8_t *>(packet.constData()));
}

int LiveControllerOps::RestartGI()
{
    if (!Port())
        return kNoObject;
    uint8_t reply[256] = {};
    int length = int(sizeof reply);
    return Port()->SendServiceCommand(Station(), 1, false, length, reply, nullptr);
}

int LiveControllerOps::SendServiceCode(int code)
{
    return GIIPlcAccess() ? GIIPlcAccess()->SendServiceCode(Station(), code) : kNoObject;
}

int LiveControllerOps::ReadInfoBlock(int infoCode, int length, QByteArray &reply)
{
    if (!Port())
        return kNoObject;
    reply = QByteArray(length, '\0');
    return Port()->ReadInfoBlock(Station(), infoCode, false, length, reinterpret_cast<uint8_t *>(reply.data()), 0);
}

int LiveControllerOps::RestartInMode(int mode)
{
    return PlcAccess() ? PlcAccess()->RestartInMode(Station(), mode) : kNoObject;
}

int LiveControllerOps::EnterApplicationMode()
{
    return GIIPlcAccess() ? GIIPlcAccess()->EnterApplicationMode(Station()) : kNoObject;
}

int LiveControllerOps::ReadDeviceGeneration(int &generation)
{
    if (!Port())
        return kNoObject;
    PlcIdentStruct ident;
    const int rc = Port()->ReadDeviceGeneration(Station(), ident);
    if (rc == 0)
        generation = ident.generation;
    return rc;
}

bool LiveControllerOps::IsRunning()
{
    QByteArray status;
    return ReadStatusGI(status) == 0 && (uint8_t(status.at(0)) & 0x02);
}

bool LiveControllerOps::HasProgram()
{
    QByteArray status;
    return ReadStatusGI(status) == 0 && (uint8_t(status.at(0)) & 0x01);
}

bool LiveControllerOps::IsDevelopMode()
{
    return false;
}

bool LiveControllerOps::IsProgramErasable()
{
    return true;
}

int LiveControllerOps::FirmwareType()
{
    // The supervisor identified the controller on its own objects: identify it here too
    // before answering that it is unknown.
    if (!m_identified && GIIPlcAccess())
        Identify();
    if (!m_identified)
        return kNotIdentified;
    int type = kNotIdentified;
    TControllerAccess::GetFirmwareType(m_ident, type);
    return type;
}

bool LiveControllerOps::IsPlcFirmwareKind(int type)
{
    return ::IsPlcFirmwareKind(type);
}

int LiveControllerOps::Identify()
{
    if (OnIdentify)
        return OnIdentify();
    if (!GIIPlcAccess())
        return kNoObject;
    const int rc = GIIPlcAccess()->Identify(Station(), m_ident);
    m_identified = rc == 0;
    return rc;
}

void LiveControllerOps::ClearProgramInfo()
{
    if (OnClearProgramInfo)
        OnClearProgramInfo();
}

void LiveControllerOps::ClearIdentified()
{
    m_identified = false;
    if (OnClearIdentified)
        OnClearIdentified();
}

int LiveControllerOps::ReadGIISetup(QByteArray &record)
{
    return GIIPlcAccess() ? GIIPlcAccess()->ReadGIISetup(Station(), record) : kNoObject;
}

int LiveControllerOps::WriteGIISetup(const QByteArray &record)
{
    return GIIPlcAccess() ? GIIPlcAccess()->WriteGIISetup(Station(), record) : kNoObject;
}

int LiveControllerOps::ReadDuoSetup(QByteArray &record)
{
    return GIIPlcAccess() ? GIIPlcAccess()->ReadDuoSetup(Station(), record) : kNoObject;
}

int LiveControllerOps::ReadDuoDescription(QByteArray &record)
{
    return GIIPlcAccess() ? GIIPlcAccess()->ReadDuoDescription(Station(), record) : kNoObject;
}

int LiveControllerOps::WriteDuoSetup(const QByteArray &record)
{
    return GIIPlcAccess() ? GIIPlcAccess()->WriteDuoSetup(Station(), record) : kNoObject;
}

int LiveControllerOps::ReadGIIISetup(QByteArray &record)
{
    return GIIPlcAccess() ? GIIPlcAccess()->ReadGIIISetup(Station(), record) : kNoObject;
}

int LiveControllerOps::ReadGIIIDescription(QByteArray &record)
{
    return GIIPlcAccess() ? GIIPlcAccess()->ReadGIIIDescription(Station(), record) : kNoObject;
}

int LiveControllerOps::WriteGIIISetup(QByteArray &record)
{
    return GIIPlcAccess() ? GIIPlcAccess()->WriteGIIISetup(Station(), record) : kNoObject;
}

bool LivePortControl::Exists() const
{
    return m_session.Port() != nullptr;
}

int LivePortControl::PortState() const
{
    return m_session.Port() ? m_session.Port()->PortState() : 0;
}

bool LivePortControl::WorkerBusy() const
{
    return m_session.Port() && m_session.Port()->BusyCount() != 0;
}

void LivePortControl::SetPolling(bool on)
{
    if (m_session.Supervisor())
        m_session.Supervisor()->SetPolling(on);
}

void LivePortControl::SetAutoConnect(bool on)
{
    if (m_session.Supervisor())
        m_session.Supervisor()->SetAutoConnect(on);
}

void LivePortControl::SetPortOpen(bool open)
{
    if (m_session.Supervisor())
        m_session.Supervisor()->SetPortOpen(open);
}

int LivePortControl::LastError() const
{
    return m_session.Port() ? m_session.Port()->LastError() : 0;
}

void LivePortControl::ClearStationStates()
{
    if (m_session.Port())
        m_session.Port()->ClearStationStates();
}

int LivePortControl::ReadCommSettings(ScpCommSettings &record)
{
    record = ScpCommSettings();
    return m_session.Port() ? m_session.Port()->ReadCommSettings(m_env.ScpConfigFile, record) : 19013;
}

int LivePortControl::WriteCommSettings(const ScpCommSettings &record)
{
    return m_session.Port() ? m_session.Port()->WriteCommSettings(m_env.ScpConfigFile, record) : 19013;
}
