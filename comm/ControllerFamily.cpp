/*
 * Defines one constant row per controller family, holding layouts and decoder pointers, and the
 * lookups that choose a row by generation code. Callers then work through the row's offsets and
 * functions. The rows are filled by position, so a member added or moved in the struct must be
 * matched in all three.
 */
#include "comm/ControllerFamily.h"

#include "comm/ControllerBases.h"
#include "comm/DeviceModelCatalogue.h"
#include "support/ByteBuffer.h"

namespace {

bool firstFirmware(int type)
{
    return type == 1;
}

// The third family keeps its bases as read, in records of a fixed size.
int copyBase(const QByteArray &wire, QByteArray &record)
{
    record = wire;
    return 0;
}

// A longer wire is cut and a shorter one filled with zeros, so a short read is not reported as an
// error here.
template <qsizetype Size>
int fixedBase(const QByteArray &wire, QByteArray &record)
{
    record = wire;
    record.resize(Size, '\0');
    return 0;
}

} // namespace

int ControllerFamily::MaxOperandIndex(const QByteArray &spec, int operandClass) const
{
    if (operandClass < 0 || operandClass >= this->spec.operandClasses)
        return -1;
    // A count of 0 also gives -1, the same answer as for a class that is not counted.
    return LeReader(spec).u16At(this->spec.operandCounts + 2 * operandClass) - 1;
}

namespace ControllerFamilies {

// The decoders are null in this row, so hasBases has to be tested before one is called.
const ControllerFamily First = {
    "first", {1, 0}, 1, 32768, firstFirmware,
    false, false, false, nullptr,
    0, nullptr,
    {}, nullptr, {},
    {}, 0, nullptr, false, false, {},
    {}, 0, nullptr,
};

const ControllerFamily Second = {
    "second", {2, 3}, 2, 65536, IsGIIFirmwareKind,
    true, false, true, DecodeBaseDirectory,
    StatusBaseGIISize, DecodeStatusGII,
    {SpecBaseGII::FixedSize, SpecBaseGII::AreaCount, 1, AreaTable::EntrySize},
    DecodeSpecBaseGII,
    {SpecBaseGII::OperandCounts, 3, SpecBaseGII::CodeStart, SpecBaseGII::MemoryMap, SpecBaseGII::IoMap,
     SpecBaseGII::AreaCount},
    // The fixed part ends after the count byte; the area table repeats it.
    {ProgramBaseGII::Areas, ProgramBaseGII::AreaCount, 1, AreaTable::EntrySize},
    ProgramBaseGII::RecordSize, DecodeProgramBaseGII, false, false,
    {ProgramBaseGII::Checksum, ProgramBaseGII::ProgramVersion, ProgramBaseGII::ProgramName, 16, ProgramBaseGII::Bank,
     ProgramBaseGII::StartupChecksum, ProgramBaseGII::Areas, AreaTable::EntrySize, 0b101},
    {MemoryMapGIISize, 0, 0, 0, 0},
    IoMapGIISize, DecodeIoMapGII,
};

// Both record sizes leave room for 24 area entries: 45 + 1 + 4 * 24 = 142 and 183 + 2 * 24 = 231.
const ControllerFamily Third = {
    "third", {4, 0}, 4, 131072, IsGIIIFirmwareKind,
    true, true, false, copyBase,
    StatusBaseGIIISize, copyBase,
    {45, 44, 1, 4},
    fixedBase<142>,
    {0, 4, 24, 39, 41, 44},
    {183, 182, 0, 2},
    231, fixedBase<231>, true, true,
    {0, 3, 5, 16, 29, 98, 182, 2, 0b11},
    {0, 0, 64, 5, 3},
    26, copyBase,
};

} // namespace ControllerFamilies

const ControllerFamily *FindControllerFamily(int generation)
{
    for (const ControllerFamily *f : {&ControllerFamilies::First, &ControllerFamilies::Second, &ControllerFamilies::Third})
        if (f->Covers(generation))
            return f;
    return nullptr;
}

// Code 1 and unknown codes also get the second family, so a caller that may hold one needs
// FindControllerFamily.
const ControllerFamily &LaterFamily(int generation)
{
    return generation == 4 ? ControllerFamilies::Third : ControllerFamilies::Second;
}
