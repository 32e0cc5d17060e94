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

constexpr int kNameOffset = 5;
constexpr int kNameWidth = 16;
constexpr int kProgramIdOffset = 3;

void fromProgramBase(const QByteArray &base, TAppProgram::ControllerProgramInfo &info)
{
    const QByteArray name = base.mid(kNameOffset, kNameWidth);
    info.programName = platform::Cp1252::decodeZ(name.constData(), name.size());
    info.programId = LeReader(base).u16At(kProgramIdOffset);
}

int readFirstGeneration(TPlcAccess &plc, int station, TAppProgram::ControllerProgramInfo &info)
{
    StatusGI status;
    int r = plc.ReadStatus(station, status);
    if (r != 0)
        return r;
    info.hasApplication = status.hasProgram();
    if (!info.hasApplication)
        return 0;
    ProgramHeaderGI header;
    r = plc.ReadProgramHeader(station, header);
    if (r == 0)
        info.programName = platform::Cp1252::decodeZ(header.name.data(), qsizetype(header.name.size()));
    return r;
}

int readLaterGeneration(TGIIPlcAccess &gii, int generation, int station, TAppProgram::ControllerProgramInfo &info)
{
    const ControllerFamily &family = LaterFamily(generation);
    QByteArray status;
    int r = gii.ReadStatus(family, station, status, TGIIPlcAccess::RefreshDirectory);
    if (r != 0)
        return r;
    info.hasApplication = TGIIPlcAccess::HasProgram(status);
    if (!info.hasApplication)
        return 0;
    QByteArray base;
    r = gii.ReadProgramBase(family, station, base, TGIIPlcAccess::PreviousDirectory);
    if (r == 0)
        fromProgramBase(base, info);
    return r;
}

} // namespace

TAppProgram::ControllerProgramReader MakeControllerProgramReader(TGlobEnv &env, const ControllerSession &session)
{
    return [&env, &session](int generation, TAppProgram::ControllerProgramInfo &info) {
        const int station = session.Station(env.Station);
        if (generation == 1)
            return session.PlcAccess() ? readFirstGeneration(*session.PlcAccess(), station, info) : -1;
        if (generation >= 2 && generation <= 4)
            return session.GIIPlcAccess() ? readLaterGeneration(*session.GIIPlcAccess(), generation, station, info)
                                          : -1;
        return -1;
    };
}

int IdentifyConnectedControllerModel(TController &access, int station, int32_t &modelCode)
{
    PlcIdentStruct ident;
    const int r = access.Identify(station, ident);
    if (r != 0)
        return r;
    return TAppProgram::IdentifyControllerModel(ident.toBytes(), modelCode);
}

void AttachControllerHooks(TGlobEnv &env, TAppProgram &program, const ControllerSession *session)
{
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
