#pragma once

#include "korvel/compiler/TCodeGen.h"
#include "korvel/compiler/TCodeGenGII.h"

class TGIIPlcAccess;
class TPlcAccess;

// The connected controller's bases for the later-generation code-image drivers, read at
// one station through the second/third-generation controller access. The identification
// and the base directory are read first; the other bases use that directory.
class PlcBasesSource : public ControllerBasesSource
{
public:
    // Entries of the third generation's routine directory that are read: the routine ids
    // its generators call (0..29).
    static constexpr int RoutineEntriesGIII = 30;

    PlcBasesSource(TGIIPlcAccess &access, int station) : m_access(access), m_station(station) {}

    int ReadDeviceGeneration(int &generation) override;
    int ReadIdentification(QByteArray &identification) override;
    int ReadBaseDirectory(int generation, QByteArray &directory) override;
    int ReadStatus(int generation, QByteArray &status) override;
    int ReadSpecBase(int generation, QByteArray &spec) override;
    int ReadMemoryMap(int generation, QByteArray &memoryMap) override;
    int ReadIoMap(int generation, QByteArray &ioMap) override;

private:
    TGIIPlcAccess &m_access;
    int m_station;
};

// The first-generation driver's controller records, read at one station in order
// (status, code-generation block, program information, identification); the reading
// stops at the first failure, whose status the result carries.
ControllerRecordsGI ReadControllerRecordsGI(TPlcAccess &plc, TGIIPlcAccess &access, int station);
