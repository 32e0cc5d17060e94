/*
 * Reads a controller's base records from one fixed station and hands them to the code generators
 * as raw bytes. The device generation is asked through the port, all else through the access
 * object, where generation 4 selects the GIII calls and any other number the GII ones.
 * ReadBaseDirectory comes first, because the reads after it pass PreviousDirectory and rely on the
 * directory the access object already holds. Without the port or access object a read returns -1;
 * otherwise it returns the status of the underlying call, 0 being success.
 */
#include "korvel/compiler/AccessBasesSource.h"

#include "comm/DeviceRecords.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"

AccessBasesSource::AccessBasesSource(TMplComPort *port, TGIIPlcAccess *access, int station)
    : m_port(port), m_access(access), m_station(station)
{
}

int AccessBasesSource::ReadDeviceGeneration(int &generation)
{
    if (!m_port)
        return -1;
    PlcIdentStruct ident;
    const int r = m_port->ReadDeviceGeneration(m_station, ident);
    // Assigned whatever the status, so the value counts only when the result is 0.
    generation = ident.generation;
    return r;
}

int AccessBasesSource::ReadIdentification(QByteArray &identification)
{
    if (!m_access)
        return -1;
    const int r = m_access->ReadIdentification(m_station);
    if (r == 0)
        identification = m_access->Ident.toBytes();
    return r;
}

int AccessBasesSource::ReadBaseDirectory(int generation, QByteArray &directory)
{
    if (!m_access)
        return -1;
    const bool third = generation == 4;
    // The directory's place is in the identification.
    int r = m_access->ReadIdentification(m_station);
    if (r == 0)
        r = third ? m_access->ReadBaseDirectoryGIII(m_station) : m_access->ReadBaseDirectoryGII(m_station);
    // The access object keeps the directory for the later reads; the caller gets it only when both
    // reads succeeded.
    if (r == 0)
        directory = third ? m_access->DirectoryGIII : m_access->DirectoryGII;
    return r;
}

int AccessBasesSource::ReadStatus(int generation, QByteArray &status)
{
    if (!m_access)
        return -1;
    return generation == 4 ? m_access->ReadStatusGIII(m_station, status, TGIIPlcAccess::PreviousDirectory)
                           : m_access->ReadStatusGII(m_station, status, TGIIPlcAccess::PreviousDirectory);
}

int AccessBasesSource::ReadSpecBase(int generation, QByteArray &spec)
{
    if (!m_access)
        return -1;
    return generation == 4 ? m_access->ReadSpecBaseGIII(m_station, spec, TGIIPlcAccess::PreviousDirectory)
                           : m_access->ReadSpecBaseGII(m_station, spec, TGIIPlcAccess::PreviousDirectory);
}

int AccessBasesSource::ReadMemoryMap(int generation, QByteArray &memoryMap)
{
    if (!m_access)
        return -1;
    if (generation == 4) {
        // The GIII read is given a prepared buffer: 3 + 5 * 64 = 323 zero bytes, with the entry
        // count 64 in the first. The GII read takes the caller's array as it is.
        memoryMap = QByteArray(3 + 5 * MemoryMapEntries, '\0');
        memoryMap[0] = char(MemoryMapEntries);
        return m_access->ReadMemoryMapGIII(m_station, memoryMap, TGIIPlcAccess::PreviousDirectory);
    }
    return m_access->ReadMemoryMapGII(m_station, memoryMap, TGIIPlcAccess::PreviousDirectory);
}

int AccessBasesSource::ReadIoMap(int generation, QByteArray &ioMap)
{
    if (!m_access)
        return -1;
    return generation == 4 ? m_access->ReadIoMapGIII(m_station, ioMap, TGIIPlcAccess::PreviousDirectory)
                           : m_access->ReadIoMapGII(m_station, ioMap, TGIIPlcAccess::PreviousDirectory);
}
