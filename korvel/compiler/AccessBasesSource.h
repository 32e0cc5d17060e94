#pragma once

#include "korvel/compiler/TCodeGenGII.h"

class TGIIPlcAccess;
class TMplComPort;

// The later-generation code generators' controller bases, read from one station
// through the environment's port component and second/third-generation access.
class AccessBasesSource : public ControllerBasesSource
{
public:
    static constexpr int MemoryMapEntries = 64;

    AccessBasesSource(TMplComPort *port, TGIIPlcAccess *access, int station);

    int ReadDeviceGeneration(int &generation) override;
    int ReadIdentification(QByteArray &identification) override;
    int ReadBaseDirectory(int generation, QByteArray &directory) override;
    int ReadStatus(int generation, QByteArray &status) override;
    int ReadSpecBase(int generation, QByteArray &spec) override;
    int ReadMemoryMap(int generation, QByteArray &memoryMap) override;
    int ReadIoMap(int generation, QByteArray &ioMap) override;

private:
    TMplComPort *m_port;
    TGIIPlcAccess *m_access;
    int m_station;
};
