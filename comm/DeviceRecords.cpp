/*
 * Turns the setup bases and descriptions a controller sends into fixed-size records, turns setup
 * records back into wire bytes, and gathers their fields into one PlcIdentStruct. Reading checks
 * the length and, for setup bases, the checksum, and reports a status; writing seals the bytes
 * with a fresh checksum. The later generations are identified by one routine driven by tables of
 * offsets and widths, while the first generation has its own mapping. A fill keeps the generation
 * already in the identification, on which the application load address depends.
 */
#include "comm/DeviceRecords.h"

#include "comm/ScpStatus.h"
#include "support/ByteBuffer.h"
#include "support/FixedRecord.h"

#include <cstring>

namespace {

// Copies `count` bytes from `from` at `fromAt` into `to` at `toAt`; both ranges are
// checked by the callers against the fixed sizes of their layouts.
void copyBytes(const QByteArray &from, qsizetype fromAt, QByteArray &to, qsizetype toAt, qsizetype count)
{
    std::memcpy(to.data() + toAt, from.constData() + fromAt, size_t(count));
}

// A zeroed record of `size` bytes that starts with the first `fieldsEnd` bytes of `from`.
QByteArray prefixRecord(const QByteArray &from, qsizetype size, qsizetype fieldsEnd)
{
    // `fieldsEnd` may exceed neither `size` nor the length of `from`; the callers ensure this with
    // their size tests and constants.
    QByteArray out(size, '\0');
    copyBytes(from, 0, out, 0, fieldsEnd);
    return out;
}

// A wire of at least `size` bytes becomes a record of `size` bytes that keeps its first
// `fieldsEnd`; false, with `record` untouched, for a shorter wire.
bool recordFromWire(const QByteArray &wire, qsizetype size, qsizetype fieldsEnd, QByteArray &record)
{
    if (wire.size() < size)
        return false;
    // A longer wire is cut to `size`, which lets SetupBaseToWire take the record later, as it
    // demands the exact size.
    record = prefixRecord(wire, size, fieldsEnd);
    return true;
}

// Stores the checksum of bytes 2.. in front of them and hands the bytes to `wire`.
int sealWire(QByteArray out, QByteArray &wire)
{
    // The sum covers everything behind the two checksum bytes, so the other fields must be in
    // place before this call.
    LeWriter(out).setU16(0, SetupBaseChecksum(out, 2, out.size() - 2));
    wire = out;
    return 0;
}

// The old second-generation port layout (setup version below 1200): wire offset, record
// offset and width of each piece from byte 32 on.
struct OldPiece {
    qsizetype wire, record, width;
};
// The pieces use wire bytes 32..95 without a gap, 64 bytes in all, but spread them in the record
// so that ports start at 32, 40, 48 and 56 as in the new layout. The last five pieces go behind
// the new layout's bytes, to 96..135.
constexpr OldPiece kOldLayout[] = {
    {32, 32, 4}, {36, 40, 4}, {40, 48, 4}, {44, 56, 6}, {50, 64, 2}, {52, 66, 2}, {54, 68, 2},
    {56, 96, 2}, {58, 98, 2}, {60, 100, 2}, {62, 102, 2}, {64, 104, 32},
};

constexpr int kLoaderFirmware = 250;

} // namespace

uint16_t SetupBaseChecksum(const uint8_t *bytes, qsizetype count)
{
    // Bytes 1 and 2 add up to 3 and give 0xFFFC; an empty range gives 0xFFFF.
    unsigned sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += bytes[i];
    return uint16_t(~sum & 0xFFFFu);
}

uint16_t SetupBaseChecksum(const QByteArray &bytes, qsizetype from, qsizetype count)
{
    // The end is tested by subtraction because `from + count` could overflow for a huge count. A
    // range outside the array counts as empty and yields 0xFFFF.
    if (from < 0 || count < 0 || from > bytes.size() || bytes.size() - from < count)
        count = 0;
    return SetupBaseChecksum(reinterpret_cast<const uint8_t *>(bytes.constData()) + from, count);
}

int GIISetupBaseFromWire(const QByteArray &wire, QByteArray &record)
{
    using namespace GIISetup;
    if (wire.size() < WireSize)
        return ScpStatus::ReplyInconsistent;
    const LeReader in(wire);
    // Exactly bytes 2..95 are summed, so a tail behind the 96 bytes cannot spoil the comparison.
    if (in.u16At(Checksum) != SetupBaseChecksum(wire, 2, WireSize - 2))
        return ScpStatus::InvalidBaseCrc;

    // The two layouts agree only in the first 32 bytes; what follows depends on the version.
    QByteArray out = prefixRecord(wire, RecordSize, PortBlocks);
    // A loader too old to know the new layout still sends the old one.
    if (in.u16At(FirmwareType) == kLoaderFirmware && in.u16At(FirmwareVersion) < 1400)
        LeWriter(out).setU16(Version, 1103);
    // The version is read from `out`, not from the wire, so that the loader case above takes
    // effect: loader firmware 1399 reporting version 1250 is unpacked as version 1103. The record
    // keeps 1103, so a later write packs it the old way too.
    if (LeReader(out).u16At(Version) >= NewLayoutVersion) {
        // Record bytes 96..135 stay zero here, as they belong to the old layout alone.
        copyBytes(wire, PortBlocks, out, PortBlocks, WireSize - PortBlocks);
    } else {
        for (const OldPiece &p : kOldLayout)
            copyBytes(wire, p.wire, out, p.record, p.width);
    }
    record = out;
    return 0;
}

int GIISetupBaseToWire(const QByteArray &record, QByteArray &wire)
{
    using namespace GIISetup;
    // The old layout reads up to record byte 135, the last one, so a shorter record must be turned
    // away before anything is copied.
    if (record.size() != RecordSize)
        return -1;
    QByteArray out = prefixRecord(record, WireSize, PortBlocks);
    if (LeReader(record).u16At(Version) >= NewLayoutVersion) {
        copyBytes(record, PortBlocks, out, PortBlocks, WireSize - PortBlocks);
    } else {
        // The same pieces run backwards: record bytes 56..61 go to wire bytes 44..49. Record bytes
        // that no piece covers, such as 36..39, are not sent.
        for (const OldPiece &p : kOldLayout)
            copyBytes(record, p.record, out, p.wire, p.width);
    }
    return sealWire(out, wire);
}

int SetupBaseFromWire(const QByteArray &wire, QByteArray &record)
{
    using namespace SetupBase;
    if (!recordFromWire(wire, Size, FieldsEnd, record))
        return ScpStatus::ReplyInconsistent;
    const LeReader in(wire);
    // The sum is taken over the wire, not the record: bytes 119..143 are zeroed in the record, and
    // the sum would differ if the device sent anything else there.
    if (in.u16At(Checksum) != SetupBaseChecksum(wire, 2, Size - 2))
        return ScpStatus::InvalidBaseCrc;
    // Tested after the checksum, so a damaged version word is reported as a checksum failure and
    // not as an old version.
    if (in.u16At(Version) < DuoVersion)
        return ScpStatus::InvalidBaseVersion;
    return 0;
}

int SetupBaseToWire(const QByteArray &record, QByteArray &wire)
{
    using namespace SetupBase;
    if (record.size() != Size)
        return -1;
    // Bytes from 119 on go out as zeros whatever the record holds there. The new checksum goes
    // into the wire only; the record keeps its old one.
    return sealWire(prefixRecord(record, Size, FieldsEnd), wire);
}

int DeviceIdentFromWire(const QByteArray &wire, QByteArray &record)
{
    using namespace DeviceDesc;
    // Only the length can fail here. Bytes 55..63 of the record are zero even if the device filled
    // them.
    return recordFromWire(wire, Size, FieldsEnd, record) ? 0 : ScpStatus::ReplyInconsistent;
}

// ---------------------------------------------------------------------------------------

void SetupBaseGI::read(LeReader &in)
{
    // The reads run through the bytes in order, so their sequence is the layout and must match
    // write(). The fields before the checksum take 46 bytes, which puts it where
    // CheckGISetupChecksum looks for it.
    modelWord = in.u16();
    setupWord2 = in.u16();
    firmwareType = in.u8();
    station = in.u8();
    in.read(ports.data(), qsizetype(ports.size()));
    for (uint16_t &w : setupWords10)
        w = in.u16();
    setupWord16 = in.i16();
    cluster1 = in.u8();
    cluster2 = in.u8();
    setupByte20 = in.u8();
    setupByte21 = in.u8();
    variant = in.u16();
    serialWord = in.u16();
    setupByte26 = in.u8();
    setupByte27 = in.u8();
    flags = in.u8();
    modelIndex = in.u8();
    in.read(areaA.data(), qsizetype(areaA.size()));
    setupByte37 = in.u8();
    setupByte38 = in.u8();
    in.read(areaB.data(), qsizetype(areaB.size()));
    checksum = in.u16();
    setupWord48 = in.u16();
}

void SetupBaseGI::write(LeWriter &out) const
{
    // The checksum goes out as stored and is not computed here. After a field is changed, it has
    // to be renewed or set to 0 for the bytes to pass CheckGISetupChecksum.
    out.u16(modelWord).u16(setupWord2).u8(firmwareType).u8(station);
    out.bytes(ports.data(), qsizetype(ports.size()));
    for (uint16_t w : setupWords10)
        out.u16(w);
    out.i16(setupWord16).u8(cluster1).u8(cluster2).u8(setupByte20).u8(setupByte21);
    out.u16(variant).u16(serialWord).u8(setupByte26).u8(setupByte27).u8(flags).u8(modelIndex);
    out.bytes(areaA.data(), qsizetype(areaA.size()));
    out.u8(setupByte37).u8(setupByte38);
    out.bytes(areaB.data(), qsizetype(areaB.size()));
    out.u16(checksum).u16(setupWord48);
}

QByteArray SetupBaseGI::toBytes() const
{
    return writeRecordBytes(*this);
}

bool SetupBaseGI::fromBytes(const QByteArray &bytes)
{
    // Bytes behind the first 50 are cut off, so a longer reply reads like an exact one.
    return readRecordBytes(*this, bytes.left(Size));
}

bool CheckGISetupChecksum(const QByteArray &base)
{
    if (base.size() < SetupBaseGI::Size)
        return false;
    // Here the checksum stands behind the bytes it covers. Zero can mark a base without one
    // because no real checksum is 0: 46 bytes add up to at most 11730, far below the 65535 whose
    // complement would be 0.
    const uint16_t stored = LeReader(base).u16At(46);
    return stored == 0 || stored == SetupBaseChecksum(base, 0, 46);
}

// ---------------------------------------------------------------------------------------

void PlcIdentStruct::read(LeReader &in)
{
    // Nineteen 32-bit fields take bytes 0..75 and the three port summaries 76..99, which puts
    // flashPageSize at 100.
    for (int32_t *f : {&generation, &setupVersion, &setupFlags, &serialNumber, &modelCode, &ramSize, &nvramSize,
                       &flashSize, &fourthMemorySize, &clockState, &idCode, &variant, &firmwareType,
                       &firmwareVersion, &clientId, &modelIndex, &station, &clusterMask, &clusterId})
        *f = in.i32();
    for (PortSummary &p : ports)
        in.read(p.data(), qsizetype(p.size()));
    flashPageSize = in.u16();
    // These two filler bytes at 102 bring loadAddress to 104; write() puts zeros there.
    in.skip(2);
    loadAddress = in.u32();
    addressWord = in.u32();
    directory32 = in.u32();
    directory16 = in.u16();
    word118 = in.u16();
    for (uint16_t &w : oldWords)
        w = in.u16();
}

void PlcIdentStruct::write(LeWriter &out) const
{
    // The order must be the one read() uses. Two fields swapped in one list alone would exchange
    // their values unnoticed, since the widths are equal.
    for (int32_t f : {generation, setupVersion, setupFlags, serialNumber, modelCode, ramSize, nvramSize, flashSize,
                      fourthMemorySize, clockState, idCode, variant, firmwareType, firmwareVersion, clientId,
                      modelIndex, station, clusterMask, clusterId})
        out.i32(f);
    for (const PortSummary &p : ports)
        out.bytes(p.data(), qsizetype(p.size()));
    out.u16(flashPageSize).zeros(2).u32(loadAddress).u32(addressWord).u32(directory32);
    out.u16(directory16).u16(word118);
    for (uint16_t w : oldWords)
        out.u16(w);
}

QByteArray PlcIdentStruct::toBytes() const
{
    return writeRecordBytes(*this);
}

bool PlcIdentStruct::fromBytes(const QByteArray &bytes)
{
    return readRecordBytes(*this, bytes.left(Size));
}

uint32_t PlcIdentStruct::applicationLoadAddress() const
{
    // Of the fill functions, only FillIdentGII sets these words. The low half comes first: 0x1234
    // and 0x0008 give 0x00081234.
    if (generation == 2 && setupVersion < GIISetup::NewLayoutVersion)
        return uint32_t(oldWords[0]) | (uint32_t(oldWords[1]) << 16);
    return loadAddress;
}

namespace {

// Clears everything but the generation code, which the generation query set.
void resetIdent(PlcIdentStruct &ident)
{
    const int32_t generation = ident.generation;
    // A fresh struct also clears fields the later fill does not set, such as clientId, so nothing
    // of a former controller remains.
    ident = PlcIdentStruct();
    ident.generation = generation;
}

// The memory size of a first-generation id byte: 1, 2, 3 = 2 KB, 8 KB, 32 KB.
int32_t memorySizeGI(uint8_t code)
{
    switch (code) {
    case 1: return 2048;
    case 2: return 8192;
    case 3: return 32768;
    default: return 0;
    }
}

// A field of the setup record, or with `description` of the device description, and its
// width in bytes (1, 2 or 4).
struct Field {
    qsizetype at;
    int width;
    bool description = false;
};

// Where a family keeps the fields of the identification. Its port summaries take the bytes
// `portOrder` lists from each of the three port blocks from `portBlocks`, the rest 0.
struct IdentLayout {
    Field setupVersion, setupFlags, serialNumber, modelCode, variant, firmwareType, firmwareVersion, modelIndex,
        station, clusterMask, clusterId;
    // A constant of the family, not read from a record.
    int32_t flashSize;
    qsizetype portBlocks;
    // The index is the place in the summary, the value the offset inside the port block.
    std::array<int, 7> portOrder;
    // How many entries of `portOrder` are used.
    int portBytes;
    Field flashPageSize, loadAddress, addressWord, directory32, directory16, word118;
};

// No field here is marked as a description field, which is why FillIdentGII can pass an empty
// description. The port order leaves out block byte 3 and moves the presence byte from the front
// of the block to the end of the summary.
constexpr IdentLayout kLayoutGII = {
    {GIISetup::Version, 2}, {GIISetup::Flags, 1}, {GIISetup::SerialNumber, 2}, {GIISetup::ModelCode, 1},
    {GIISetup::Variant, 1}, {GIISetup::FirmwareType, 2}, {GIISetup::FirmwareVersion, 2}, {GIISetup::ModelIndex, 1},
    {GIISetup::Station, 2}, {GIISetup::ClusterMask, 1}, {GIISetup::ClusterId, 1},
    262144,
    GIISetup::PortBlocks,
    {GIISetup::PortFormat, GIISetup::PortMode, GIISetup::PortDelay1, GIISetup::PortDelay2, GIISetup::PortSof,
     GIISetup::PortEof, GIISetup::PortPresence},
    7,
    {GIISetup::FlashPageSize, 2}, {GIISetup::LoadAddress, 4}, {GIISetup::AddressWord, 4},
    {GIISetup::Directory32, 4}, {GIISetup::Directory16, 2}, {GIISetup::Word84, 2},
};

// The dual-port and third-generation identifications share their setup fields; the third
// generation's port blocks have no presence byte.
constexpr IdentLayout kLayoutDuo = {
    {SetupBase::Version, 2}, {SetupBase::Flags, 1}, {SetupBase::SerialNumber, 2}, {DeviceDesc::ModelCode, 1, true},
    {SetupBase::Variant, 2}, {DeviceDesc::FirmwareType, 2, true}, {DeviceDesc::FirmwareVersion, 2, true},
    {SetupBase::ModelIndex, 1}, {SetupBase::Station, 2}, {SetupBase::ClusterMode, 2}, {SetupBase::ClusterId, 2},
    524288,
    SetupBase::DuoPortBlocks,
    {0, 1, 2, 3, 4, 5, 6},
    7,
    {DeviceDesc::DuoFlashPageSize, 2, true}, {DeviceDesc::DuoLoadAddress, 4, true},
    {DeviceDesc::DuoAddressWord, 4, true}, {DeviceDesc::DuoDirectory32, 4, true},
    {DeviceDesc::DuoDirectory16, 2, true}, {DeviceDesc::DuoWord48, 2, true},
};

constexpr IdentLayout kLayoutGIII = [] {
    // Starting from a copy means that a change to a setup field or the flash size of the dual-port
    // layout also reaches the third generation.
    IdentLayout layout = kLayoutDuo;
    layout.portBlocks = SetupBase::GIIIPortBlocks;
    // The seventh entry of the copied port order is left unused, so the presence byte of each
    // summary stays 0.
    layout.portBytes = 6;
    layout.flashPageSize = {DeviceDesc::GIIIFlashPageSize, 2, true};
    layout.loadAddress = {DeviceDesc::GIIILoadAddress, 4, true};
    layout.addressWord = {DeviceDesc::GIIIAddressWord, 4, true};
    layout.directory32 = {DeviceDesc::GIIIDirectory32, 4, true};
    layout.directory16 = {DeviceDesc::GIIIDirectory16, 2, true};
    layout.word118 = {DeviceDesc::GIIIWord50, 2, true};
    return layout;
}();

// Fills the identification from the records of the family of `layout`; short records read
// as zeros.
void fillIdent(const IdentLayout &layout, const QByteArray &setupRecord, const QByteArray &description,
               PlcIdentStruct &ident)
{
    resetIdent(ident);
    const LeReader setup(setupRecord), desc(description);
    // Values are widened without sign, so a two-byte 0xFFFF becomes 65535 and not -1. A width
    // other than 1 or 2 is read as four bytes.
    const auto read = [&](const Field &field) -> uint32_t {
        const LeReader &in = field.description ? desc : setup;
        switch (field.width) {
        case 1: return in.u8At(field.at);
        case 2: return in.u16At(field.at);
        default: return in.u32At(field.at);
        }
    };
    ident.setupVersion = int32_t(read(layout.setupVersion));
    ident.setupFlags = int32_t(read(layout.setupFlags));
    ident.serialNumber = int32_t(read(layout.serialNumber));
    ident.modelCode = int32_t(read(layout.modelCode));
    // The two memory sizes and the clock state are the same for each layout and do not come from
    // the device.
    ident.ramSize = 131072;
    ident.nvramSize = 131072;
    ident.flashSize = layout.flashSize;
    ident.clockState = 3;
    ident.variant = int32_t(read(layout.variant));
    ident.firmwareType = int32_t(read(layout.firmwareType));
    ident.firmwareVersion = int32_t(read(layout.firmwareVersion));
    ident.modelIndex = int32_t(read(layout.modelIndex));
    ident.station = int32_t(read(layout.station));
    ident.clusterMask = int32_t(read(layout.clusterMask));
    ident.clusterId = int32_t(read(layout.clusterId));
    for (std::size_t p = 0; p < ident.ports.size(); ++p) {
        // Blocks are 8 bytes apart. For the second port of the second generation the block starts
        // at 32 + 8 = 40, and its format byte at 41 becomes the first summary byte. That
        // generation's fourth block is not taken over.
        const qsizetype block = layout.portBlocks + 8 * qsizetype(p);
        for (int i = 0; i < layout.portBytes; ++i)
            ident.ports[p][size_t(i)] = setup.u8At(block + layout.portOrder[size_t(i)]);
    }
    ident.flashPageSize = uint16_t(read(layout.flashPageSize));
    ident.loadAddress = read(layout.loadAddress);
    ident.addressWord = read(layout.addressWord);
    ident.directory32 = read(layout.directory32);
    ident.directory16 = uint16_t(read(layout.directory16));
    ident.word118 = uint16_t(read(layout.word118));
}

} // namespace

void FillIdentGI(const SetupBaseGI &setup, const QByteArray &idGI, PlcIdentStruct &ident)
{
    // The setup version, flags, port summaries and address fields are not set below and stay zero
    // after this reset.
    resetIdent(ident);
    const LeReader id(idGI);
    ident.serialNumber = setup.serialWord;
    // The code is the top four bits of the model word: 0x3012 gives 3.
    ident.modelCode = setup.modelCode();
    ident.ramSize = memorySizeGI(id.u8At(3));
    ident.nvramSize = memorySizeGI(id.u8At(4));
    ident.flashSize = 131072;
    // Only the low two bits count here and the low three for the id code; the other bits of both
    // bytes are dropped.
    ident.clockState = id.u8At(6) & 0x03;
    ident.idCode = id.u8At(5) & 0x07;
    ident.variant = setup.variant;
    ident.firmwareType = setup.firmwareType;
    // Byte 1 counts thousands: 1 and 203 give 1203, the form in which the later generations
    // deliver the version as one number.
    ident.firmwareVersion = id.u8At(1) * 1000 + id.u8At(2);
    ident.modelIndex = setup.modelIndex;
    ident.station = setup.station;
    ident.clusterMask = setup.cluster1;
    ident.clusterId = setup.cluster2;
}

void FillIdentGII(const QByteArray &giiSetupRecord, PlcIdentStruct &ident)
{
    // This has to come before the old words are stored, because it resets the whole
    // identification.
    fillIdent(kLayoutGII, giiSetupRecord, QByteArray(), ident);
    const LeReader s(giiSetupRecord);
    // The words lie at record bytes 96..103. GIISetupBaseFromWire leaves those zero for the new
    // layout, so they carry a load address only below version 1200.
    for (std::size_t i = 0; i < ident.oldWords.size(); ++i)
        ident.oldWords[i] = s.u16At(GIISetup::OldWords + 2 * qsizetype(i));
}

void FillIdentDuo(const QByteArray &setupRecord, const QByteArray &description, PlcIdentStruct &ident)
{
    // Model code, firmware and address fields come from the description. With an empty one they
    // read as 0, while the station, serial number and ports are still filled from the setup
    // record.
    fillIdent(kLayoutDuo, setupRecord, description, ident);
}

void FillIdentGIII(const QByteArray &setupRecord, const QByteArray &description, PlcIdentStruct &ident)
{
    fillIdent(kLayoutGIII, setupRecord, description, ident);
}
