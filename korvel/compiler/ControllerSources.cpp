/*
 * Reads the records of a connected controller that code generation needs, in two ways. The later
 * generations are served by a source object whose methods each fetch one record through the access
 * object, with the family found from the generation number choosing the layout. The first
 * generation is read in one go by a free function that fills a single result. In the source
 * object, the directory must be read before the status, spec, memory map and I/O map, which refer
 * to the previous directory.
 */
#include "korvel/compiler/ControllerSources.h"

#include "comm/DeviceRecords.h"
#include "comm/RecordsGI.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"

namespace {

constexpr uint16_t kPrevious = TGIIPlcAccess::PreviousDirectory;

} // namespace

int PlcBasesSource::ReadDeviceGeneration(int &generation)
{
    TMplComPort *port = m_access.Port();
    if (!port)
        return -1;
    PlcIdentStruct ident;
    const int r = port->ReadDeviceGeneration(m_station, ident);
    // On failure the caller's generation keeps its old value.
    if (r == 0)
        generation = ident.generation;
    return r;
}

int PlcBasesSource::ReadIdentification(QByteArray &identification)
{
    const int r = m_access.ReadIdentification(m_station);
    if (r == 0)
        identification = m_access.Ident.toBytes();
    return r;
}

int PlcBasesSource::ReadBaseDirectory(int generation, QByteArray &directory)
{
    // The directory's address and the firmware kind come from the identification: read
    // it first when the access object has none yet.
    if (m_access.Ident.generation == 0) {
        const int r = m_access.ReadIdentification(m_station);
        if (r != 0)
            return r;
    }
    const int r = m_access.ReadBaseDirectory(LaterFamily(generation), m_station);
    // The access object also keeps this directory, and the kPrevious reads below depend on it.
    if (r == 0)
        directory = m_access.Directory;
    return r;
}

int PlcBasesSource::ReadStatus(int generation, QByteArray &status)
{
    return m_access.ReadStatus(LaterFamily(generation), m_station, status, kPrevious);
}

int PlcBasesSource::ReadSpecBase(int generation, QByteArray &spec)
{
    return m_access.ReadSpecBase(LaterFamily(generation), m_station, spec, kPrevious);
}

int PlcBasesSource::ReadMemoryMap(int generation, QByteArray &memoryMap)
{
    // A counted map is read as the routine directory's first entries.
    const ControllerFamily &family = LaterFamily(generation);
    // A map size of 0 marks the counted kind: its buffer starts as one byte holding 30, the number
    // of entries wanted. A family with a fixed size starts from an empty buffer.
    QByteArray map = family.memoryMap.size != 0 ? QByteArray() : QByteArray(1, char(RoutineEntriesGIII));
    // Read into a local array, so a failed read cannot leave the count byte or partial data with
    // the caller.
    const int r = m_access.ReadMemoryMap(family, m_station, map, kPrevious);
    if (r == 0)
        memoryMap = map;
    return r;
}

int PlcBasesSource::ReadIoMap(int generation, QByteArray &ioMap)
{
    return m_access.ReadIoMap(LaterFamily(generation), m_station, ioMap, kPrevious);
}

ControllerRecordsGI ReadControllerRecordsGI(TPlcAccess &plc, TGIIPlcAccess &access, int station)
{
    ControllerRecordsGI c;
    StatusGI status;
    // c.status gates each later step. If the code-generation block fails, for example,
    // statusRecord is already filled, the remaining reads are skipped and that failure is
    // returned.
    c.status = plc.ReadStatus(station, status);
    if (c.status == 0)
        c.statusRecord = status.toBytes();
    CodeGenInfoGI codeGen;
    if (c.status == 0)
        c.status = plc.ReadCodeGenInfo(station, codeGen);
    if (c.status == 0)
        c.codeGenInfo = codeGen.bytes;
    // Read straight into the result, unlike the other records, which are copied in only after
    // success.
    if (c.status == 0)
        c.status = plc.ReadProgramInfo(station, c.programInfo);
    if (c.status == 0)
        c.status = access.ReadIdentification(station);
    if (c.status == 0)
        c.identification = access.Ident.toBytes();
    return c;
}
