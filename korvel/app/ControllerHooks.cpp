/*
 * Gives a project object its live view of the controller: a station selector, a station query and
 * a reader that tells whether the controller holds a program and which one. The reader takes one
 * path for generation 1 and another for generations 2 to 4; each sends its requests one after
 * another and stops at the first status other than 0. Status 0 only means that the requests
 * worked, while info.hasApplication tells whether a program is there. The stored callbacks keep
 * references to the environment and the session and a plain pointer to the supervisor, so they
 * must be cleared before those go.
 */
#include "korvel/app/ControllerHooks.h"

#include "comm/ControllerBases.h"
#include "comm/TControllerAccess.h"
#include "comm/ControllerSession.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "korvel/app/TGlobEnv.h"
#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"

namespace {

// Within the program base the id takes bytes 3 and 4 and the name bytes 5 to 20.
constexpr int kNameOffset = 5;
constexpr int kNameWidth = 16;
constexpr int kProgramIdOffset = 3;

void fromProgramBase(const QByteArray &base, TAppProgram::ControllerProgramInfo &info)
{
    // mid() stops at the end of the data, so a short reply gives a shorter or empty name instead
    // of a read past the end.
    const QByteArray name = base.mid(kNameOffset, kNameWidth);
    info.programName = platform::Cp1252::decodeZ(name.constData(), name.size());
    info.programId = LeReader(base).u16At(kProgramIdOffset);
}

// Each read of the debugger command waits for its answer in a local loop that leaves the
// window thread free (TMplComPort::Await); the objects are taken anew for each, since they
// go with the port.
int readFirstGeneration(const ControllerSession &session, int station, TAppProgram::ControllerProgramInfo &info)
{
    TMplComPort *port = session.Port();
    if (!port || !session.PlcAccess())
        return -1;
    StatusGI status;
    // The callback copies the answer before it calls done, so status is filled by the time the
    // wait ends with 0.
    int r = port->Await([&](TMplComPort::AsyncDone done) {
        return session.PlcAccess() ? session.PlcAccess()->ReadStatusAsync(station, [&status, done](int r, const StatusGI &s) {
            status = s;
            done(r, {});
        })
                                   : -1;
    });
    if (r != 0)
        return r;
    // Without a program this is still a success: the name and id stay as the caller passed them.
    info.hasApplication = status.hasProgram();
    if (!info.hasApplication)
        return 0;
    // The program header at the code start the program information gives, as the
    // first generation's header read finds it.
    ProgramInfoGI programInfo;
    // The port is fetched again because it may have gone during the previous wait; the result is
    // then -1.
    r = session.Port() ? session.Port()->Await([&](TMplComPort::AsyncDone done) {
        return session.PlcAccess() ? session.PlcAccess()->ReadProgramInfoAsync(station, [&programInfo, done](int r, const ProgramInfoGI &i) {
            programInfo = i;
            done(r, {});
        })
                                   : -1;
    })
                       : -1;
    QByteArray wire;
    if (r == 0)
        r = session.Port() ? session.Port()->Await([&](TMplComPort::AsyncDone done) {
            // codeStart comes from the answer just received, so this read cannot be moved ahead of
            // the program information.
            return session.Port()->ReadMemoryAsync(station, programInfo.codeStart, ProgramHeaderGI::WireSize, done);
        }, &wire)
                           : -1;
    if (r == 0) {
        const ProgramHeaderGI header = ProgramHeaderGI::DecodeWire(wire);
        // Only the name is filled for this generation; programId keeps the caller's value.
        info.programName = platform::Cp1252::decodeZ(header.name.data(), qsizetype(header.name.size()));
    }
    return r;
}

int readLaterGeneration(const ControllerSession &session, int generation, int station,
                        TAppProgram::ControllerProgramInfo &info)
{
    const ControllerFamily &family = LaterFamily(generation);
    // The identification and its directory again, then the status and the program base.
    const auto await = [&session](const std::function<int(TGIIPlcAccess &, TMplComPort::AsyncDone)> &post,
                                  QByteArray *reply = nullptr) {
        TMplComPort *port = session.Port();
        if (!port)
            return -1;
        return port->Await([&](TMplComPort::AsyncDone done) {
            // The access object is looked up when the request is posted, and a missing one ends
            // the step with -1, just like a missing port.
            return session.GIIPlcAccess() ? post(*session.GIIPlcAccess(), std::move(done)) : -1;
        }, reply);
    };
    int r = await([station](TGIIPlcAccess &gii, TMplComPort::AsyncDone done) {
        return gii.ReadIdentificationAsync(station, [done](int r) { done(r, {}); });
    });
    QByteArray status;
    if (r == 0)
        r = await([&family, station](TGIIPlcAccess &gii, TMplComPort::AsyncDone done) {
            return gii.ReadStatusAsync(family, station, done);
        }, &status);
    if (r != 0)
        return r;
    info.hasApplication = TGIIPlcAccess::HasProgram(status);
    if (!info.hasApplication)
        return 0;
    QByteArray base;
    r = await([&family, station](TGIIPlcAccess &gii, TMplComPort::AsyncDone done) {
        return gii.ReadProgramBaseAsync(family, station, done);
    }, &base);
    // If this last read fails, hasApplication is already true while name and id are not filled, so
    // callers must check the status before using info.
    if (r == 0)
        fromProgramBase(base, info);
    return r;
}

} // namespace

TAppProgram::ControllerProgramReader MakeControllerProgramReader(TGlobEnv &env, const ControllerSession &session)
{
    return [&env, &session](int generation, TAppProgram::ControllerProgramInfo &info) {
        // The station is worked out at each call, so a later change of env.Station is taken into
        // account without making a new reader.
        const int station = session.Station(env.Station);
        if (generation == 1)
            return readFirstGeneration(session, station, info);
        if (generation >= 2 && generation <= 4)
            return session.GIIPlcAccess() ? readLaterGeneration(session, generation, station, info) : -1;
        // Any other generation, such as 0 or 5, ends here with info untouched.
        return -1;
    };
}

int IdentifyConnectedControllerModel(TController &access, int station, int32_t &modelCode)
{
    PlcIdentStruct ident;
    // A failed identification returns its own status and leaves modelCode alone; otherwise the
    // result is that of the model mapping.
    const int r = access.Identify(station, ident);
    if (r != 0)
        return r;
    return TAppProgram::IdentifyControllerModel(ident.toBytes(), modelCode);
}

void AttachControllerHooks(TGlobEnv &env, TAppProgram &program, const ControllerSession *session)
{
    // The supervisor is taken once, here, and held by the callbacks below, so a session that gets
    // another supervisor needs this call again. A null session and a session without a supervisor
    // both clear all three hooks.
    TVelmScpPort *supervisor = session ? session->Supervisor() : nullptr;
    if (!supervisor) {
        program.SetStationSelector(nullptr);
        program.SetStationQuery(nullptr);
        program.SetControllerProgramReader(nullptr);
        return;
    }
    program.SetStationSelector([supervisor](int station) { supervisor->SetStation(station); });
    program.SetStationQuery([supervisor] { return supervisor->Station(); });
    program.SetControllerProgramReader(MakeControllerProgramReader(env, *session));
}
