#pragma once

#include "korvel/project/AppConfigStruct.h"
#include "support/TFileMannager.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class TBaseLadderProg;
class TPlcDb;

// Layouts of the older descriptor bodies (version 100 and 110). Both share their first
// 492 bytes; offsets are from the start of the body.
namespace OldDescriptor {
constexpr int V100Size = 44832;
constexpr int V110Size = 32352;
constexpr int CurrentSize = AppConfigStruct::Size;   // versions 111 to 128

// Shared header.
constexpr int Name = 2;              // 32 bytes
constexpr int Description = 34;      // 256
constexpr int Responsible = 290;     // 64
constexpr int Company = 354;         // 64
constexpr int Version = 418;         // int16
constexpr int Revision = 420;        // int16
constexpr int LastLoad = 424;        // date
constexpr int LastChange = 432;      // date
constexpr int Created = 440;         // date
constexpr int CreatedWith = 448;     // int32
constexpr int SavedWith = 452;       // int32
constexpr int NodeAddress = 456;     // int32
constexpr int Allocation = 460;      // 13 uint16
constexpr int ModelCode = 488;       // int32
constexpr int RackHint = 492;        // int32, written by the 100 -> 110 step

// Version 100.
constexpr int V100ModuleCount = 496;
constexpr int V100Modules = 500;
constexpr int V100ModuleSize = 1840;
constexpr int V100ModuleCode = 0;
constexpr int V100ModuleSlot = 12;
constexpr int V100ModuleAddress = 84;
constexpr int V100TimerResolution = 44660;
constexpr int V100AnalogScan = 44664;
constexpr int V100MaxModules = (V100TimerResolution - V100Modules) / V100ModuleSize;   // 24

// Version 110.
constexpr int V110ModuleCount = 496;
constexpr int V110TimerResolution = 500;
constexpr int V110AnalogScan = 504;
constexpr int V110Modules = 508;
constexpr int V110ModuleSize = 1320;
constexpr int V110MaxModules = (V110Size - V110Modules) / V110ModuleSize;   // 24
// A version-110 module record is the first part of ModuleConfigStruct: code, kind,
// status, slot, 64-byte name, channel count, I/O address, then channel records.
constexpr int V110MaxChannels = 32;
} // namespace OldDescriptor

// What a conversion needs from its surroundings.
struct MigrationContext {
    QString workDir;                  // work folder, with a trailing separator
    QString docTemplate;              // documentation template of the user's language
    int32_t *programSeed = nullptr;   // the project id counter
    const TPlcDb *plcDb = nullptr;    // controller database (versions 100 and 110)
    FileHeaderTexts headerTexts;      // header of the work ladder program when rewritten
    // Shows a message by text id; ShowMessageId when empty.
    std::function<int(int)> showMessage;
};

// Converts a descriptor of an older layout (version 100 or 110 to 127) to the current
// layout 128 by single steps, each turning one version into the next. The converted
// record is held by the object; the caller puts it in place. An object may convert
// many files: it keeps its buffers (the records are 186 KB) from one run to the next.
class MigrateDescriptor
{
public:
    static constexpr int ErrNoFilter = 30105;        // "Filtro de conversão ainda não disponível"
    static constexpr int ErrUnknownController = 30709;
    static constexpr int ErrTooManyModules = 30747;  // an old module list that does not fit
    static constexpr int ErrRackCount = 30748;       // more racks than the block holds
    static constexpr int ErrUnspecified = -1;        // no rack entry for the model
    static constexpr int MsgServoRemoved = 30831;
    static constexpr int MsgStepRemoved = 30832;

    static constexpr int KindStepMotor = 5011;
    static constexpr int KindServoMotor = 5012;
    static constexpr int ElementServo = 55;
    static constexpr int ElementStep = 56;

    explicit MigrateDescriptor(MigrationContext context);
    ~MigrateDescriptor();

    // The body size of a layout version, -1 for a version without a conversion.
    static qint64 BodySize(int version);

    // Reads the body of `version` from the open file (positioned behind the header)
    // and converts it. 0, 30105, a container code or the failing step's code.
    int Run(TFileMannager &file, int version);
    // Converts a body already read (exactly BodySize(version) bytes).
    int Convert(int version, const QByteArray &body);

    // The converted record, valid after a successful run (an empty record before).
    const AppConfigStruct &Result() const;

private:
    int step100to110(const QByteArray &v100, QByteArray &v110);
    int step110to111(const QByteArray &v110, AppConfigStruct &out);
    int step113to114(AppConfigStruct &rec);
    static void repairFifo124(AppConfigStruct &rec);
    int show(int id) const;

    MigrationContext m_ctx;
    std::unique_ptr<AppConfigStruct> m_current;   // made by the first successful conversion
    std::unique_ptr<AppConfigStruct> m_scratch;   // the record being converted
    QByteArray m_body;                            // the body Run reads
    // The work ladder program the step from 113 loads, made once for its 240 KB grid: a
    // load sets all of it (a failed one clears it), so one object serves every run.
    std::unique_ptr<TBaseLadderProg> m_ladder;
};
