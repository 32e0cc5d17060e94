/*
 * Carries out controller requests through whatever port and access objects the controller session
 * holds at that moment. Asynchronous requests go through Await, which holds the command until the
 * port's callback delivers a result code; the other requests call the port or access object
 * directly. A code of 0 is success and -1 says that a needed object is absent or the controller is
 * of the wrong generation. The identification is kept between calls: Identify fills it,
 * ClearIdentified drops it, and FirmwareType answers from it, identifying first when it must. The
 * port control class works on the same session and gives neutral answers when its object is
 * absent.
 */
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

#include <QPointer>

namespace {

constexpr int kNoObject = -1;
// Both the length asked of the port and the cap on what SecurityCommand hands back.
constexpr int kSecurityReply = 16;
// FirmwareType's answer as long as no identification has succeeded here.
constexpr int kNotIdentified = 251;

// A request's status alone, as the port's answers carry it.
std::function<void(int)> StatusOnly(const TMplComPort::AsyncDone &done)
{
    // The lambda holds its own copy of done, because it is called after StatusOnly has returned.
    return [done](int r) { done(r, {}); };
}

} // namespace

int LiveControllerOps::Await(const std::function<int(TMplComPort *port, TMplComPort::AsyncDone done)> &post,
                             QByteArray *reply)
{
    // The objects come and go with the port: taken anew for each request. The window
    // repaints while the worker waits; input waits for the answer.
    TMplComPort *port = Port();
    // Without a port nothing is posted and reply is left as the caller passed it, so callers that
    // need an empty reply clear it themselves.
    if (!port)
        return kNoObject;
    return port->Await([&](TMplComPort::AsyncDone done) { return post(port, std::move(done)); }, reply);
}

LiveControllerOps::LiveControllerOps(TGlobEnv &env, const ControllerSession &session)
    : m_env(env), m_session(session)
{
}

int LiveControllerOps::Station() const
{
    // The session decides the station; the configured one is passed in as its starting point.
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
    // Cleared before the request so that a failed command leaves an empty reply and not the bytes
    // of an earlier one.
    reply.clear();
    // Taken before the wait, so the request goes to the station that was current when the command
    // began.
    const int station = Station();
    QByteArray bytes;
    const int rc = Await([&](TMplComPort *port, TMplComPort::AsyncDone done) {
        return port->RequestAsync(station, 153, request, kSecurityReply, done);
    }, &bytes);
    // A longer answer is cut to 16 bytes; a shorter one is passed on at its own length, so the
    // caller has to check the size.
    if (rc == 0)
        reply = bytes.left(kSecurityReply);
    return rc;
}

int LiveControllerOps::ReadLaterStatus(const ControllerFamily &family, QByteArray &status)
{
    // The identification and its directory again, then the status base there, as the
    // read at a refreshed directory does.
    const int station = Station();
    // A function and not a stored pointer: the access object can go or be replaced during the
    // first wait, so each step fetches it again and gives -1 when it is gone.
    const auto gii = [this] { return GIIPlcAccess(); };
    int rc = Await([&](TMplComPort *, TMplComPort::AsyncDone done) {
        return gii() ? gii()->ReadIdentificationAsync(station, StatusOnly(done)) : kNoObject;
    });
    // The status is asked for after a good identification, since it is read at the directory which
    // that step refreshed. If the first step fails, its code is returned and status is not
    // touched.
    if (rc == 0)
        rc = Await([&](TMplComPort *, TMplComPort::AsyncDone done) {
            return gii() ? gii()->ReadStatusAsync(family, station, done) : kNoObject;
        }, &status);
    return rc;
}

int LiveControllerOps::ReadStatusGII(QByteArray &status)
{
    return ReadLaterStatus(ControllerFamilies::Second, status);
}

int LiveControllerOps::ReadStatusGIII(QByteArray &status)
{
    return ReadLaterStatus(ControllerFamilies::Third, status);
}

// Gives the first-generation status in the same byte form as the later families, so callers can
// test bits by position. Just the first word is carried over; the other bytes of the block stay
// zero.
int LiveControllerOps::ReadStatusGI(QByteArray &status)
{
    const int station = Station();
    StatusGI s;
    const int rc = Await([&](TMplComPort *, TMplComPort::AsyncDone done) {
        // The record is copied inside the callback, before done ends the wait, because the
        // reference belongs to the port's answer. Capturing s by reference relies on Await not
        // returning before that.
        return PlcAccess() ? PlcAccess()->ReadStatusAsync(station, [&s, done](int r, const StatusGI &record) {
            s = record;
            done(r, {});
        })
                           : kNoObject;
    });
    // Built even after a failed read, so the block has its full size whatever the code. The word
    // goes in low byte first: 0x0103 becomes 03 01.
    status = QByteArray(StatusGI::Size, '\0');
    status[0] = char(s.word0 & 0xFF);
    status[1] = char(s.word0 >> 8);
    return rc;
}

int LiveControllerOps::StartProgram(bool firstGeneration)
{
    // The first generation is started by a direct call on its own access object; later ones post
    // the request and wait through Await.
    if (firstGeneration)
        return PlcAccess() ? PlcAccess()->StartProgram(Station()) : kNoObject;
    const int station = Station();
    return Await([&](TMplComPort *, TMplComPort::AsyncDone done) {
        return GIIPlcAccess() ? GIIPlcAccess()->StartProgramAsync(station, StatusOnly(done)) : kNoObject;
    });
}

int LiveControllerOps::StopProgram(bool firstGeneration)
{
    // The same split as in StartProgram: a direct call for the first generation, a posted request
    // for the later ones.
    if (firstGeneration)
        return PlcAccess() ? PlcAccess()->StopProgram(Station()) : kNoObject;
    const int station = Station();
    return Await([&](TMplComPort *, TMplComPort::AsyncDone done) {
        return GIIPlcAccess() ? GIIPlcAccess()->StopProgramAsync(station, StatusOnly(done)) : kNoObject;
    });
}

int LiveControllerOps::StepMode(bool enter)
{
    const int station = Station();
    return Await([&](TMplComPort *, TMplComPort::AsyncDone done) {
        return GIIPlcAccess() ? GIIPlcAccess()->StepModeAsync(station, enter, StatusOnly(done)) : kNoObject;
    });
}

int LiveControllerOps::KillProgram()
{
    return GIIPlcAccess() ? GIIPlcAccess()->KillProgram(Station()) : kNoObject;
}

int LiveControllerOps::ServiceCommandGI(int subFunction, int timeoutMs, const QByteArray &parameters)
{
    // Tested before any traffic, so a session without first-generation access sends nothing at
    // all.
    if (!PlcAccess())
        return kNoObject;
    // The generation check first, as the first-generation access sends it; then the
    // command under its own response time-out.
    int generation = 0;
    int rc = ReadDeviceGeneration(generation);
    if (rc != 0)
        return rc;
    // Looked up again because reading the generation waited, and the object seen above may have
    // gone meanwhile.
    if (PlcAccess())
        PlcAccess()->Generation = generation;
    // A controller of another generation answered: the command is withheld and the caller gets the
    // same -1 as for a missing object.
    if (generation != 1)
        return kNoObject;
    TMplComPort *port = Port();
    if (!port)
        return kNoObject;
    // The response time-out belongs to the port and is shared by its requests, so the old value is
    // kept and put back after this command.
    const int saved = port->GetRespTmo();
    port->SetRespTmo(timeoutMs);
    const int station = Station();
    // The port can be destroyed during the wait. QPointer then turns null, which the restore below
    // tests before it touches the port.
    const QPointer<TMplComPort> guard(port);
    rc = Await([&](TMplComPort *port, TMplComPort::AsyncDone done) {
        return port->ServiceRequestAsync(station, subFunction, parameters, 256, done);
    });
    if (guard)
        guard->SetRespTmo(saved);
    return rc;
}

int LiveControllerOps::RestartGI()
{
    if (!Port())
        return kNoObject;
    // The port call wants a buffer and its length; the reply itself is dropped and the result code
    // alone goes back.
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
    // Sized beforehand because the port writes through the raw pointer and cannot grow the array.
    // After a failure reply still has this length, so callers must judge by the code and not by
    // the size.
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
    const int station = Station();
    int answered = 0;
    const int rc = Await([&](TMplComPort *port, TMplComPort::AsyncDone done) {
        return port->ReadDeviceGenerationAsync(station, [&answered, done](int r, int g) {
            answered = g;
            done(r, {});
        });
    });
    // The caller's variable is written on success alone; after a failure it keeps its earlier
    // value.
    if (rc == 0)
        generation = answered;
    return rc;
}

bool LiveControllerOps::IsRunning()
{
    QByteArray status;
    // Bit 1 of the first status byte. A failed read also answers false, so false does not prove
    // that the controller has stopped.
    return ReadStatusGI(status) == 0 && (uint8_t(status.at(0)) & 0x02);
}

bool LiveControllerOps::HasProgram()
{
    QByteArray status;
    // Bit 0 of the same byte, with the same limit: a failed read looks like a missing program.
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
    // Preset, so that 251 stands if the lookup leaves the variable alone.
    int type = kNotIdentified;
    TControllerAccess::GetFirmwareType(m_ident, type);
    return type;
}

bool LiveControllerOps::IsPlcFirmwareKind(int type)
{
    // The leading :: picks the global function; without it the method would call itself without
    // end.
    return ::IsPlcFirmwareKind(type);
}

// An installed OnIdentify takes over completely: its code is returned and the identification kept
// here is not changed.
int LiveControllerOps::Identify()
{
    if (OnIdentify)
        return OnIdentify();
    if (!GIIPlcAccess())
        return kNoObject;
    const int station = Station();
    PlcIdentStruct ident;
    const int rc = Await([&](TMplComPort *, TMplComPort::AsyncDone done) {
        return GIIPlcAccess() ? GIIPlcAccess()->IdentifyAsync(station, [&ident, done](int r, const PlcIdentStruct &answer) {
            ident = answer;
            done(r, {});
        })
                              : kNoObject;
    });
    // Stored whatever the result, so Ident() is meaningful while Identified() is true and not
    // after a failed attempt.
    m_ident = ident;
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
    // The record itself stays; dropping the flag is enough to make the next FirmwareType identify
    // again.
    m_identified = false;
    if (OnClearIdentified)
        OnClearIdentified();
}

int LiveControllerOps::ReadGIISetup(QByteArray &record)
{
    // This and the setup calls below go straight to the access object without Await. When it is
    // absent they return -1 and leave the record alone.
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
    // Unlike the other setup writes this takes the record as a modifiable reference, so a caller
    // should not count on finding it unchanged.
    return GIIPlcAccess() ? GIIPlcAccess()->WriteGIIISetup(Station(), record) : kNoObject;
}

bool LivePortControl::Exists() const
{
    return m_session.Port() != nullptr;
}

int LivePortControl::PortState() const
{
    // 0 also stands for a missing port; Exists tells the two apart.
    return m_session.Port() ? m_session.Port()->PortState() : 0;
}

bool LivePortControl::WorkerBusy() const
{
    // A missing port counts as idle.
    return m_session.Port() && m_session.Port()->BusyCount() != 0;
}

void LivePortControl::SetPolling(bool on)
{
    // Without a supervisor the switch is dropped, not remembered: it has to be set again once one
    // exists. The same holds for the two switches below.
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

const ScpCommSettings *LivePortControl::AppliedSettings() const
{
    // The pointer comes from a port that can go away, so ask again for each use and test for null.
    return m_session.Port() ? m_session.Port()->CommSettings() : nullptr;
}

int LivePortControl::ReadCommSettings(ScpCommSettings &record)
{
    // Reset first, so that without a port the caller holds default settings next to the error code
    // and not leftovers.
    record = ScpCommSettings();
    return m_session.Port() ? m_session.Port()->ReadCommSettings(m_env.ScpConfigFile, record) : 19013;
}

int LivePortControl::WriteCommSettings(const ScpCommSettings &record)
{
    return m_session.Port() ? m_session.Port()->WriteCommSettings(m_env.ScpConfigFile, record) : 19013;
}
