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
    QByteArray out(size, '\0');
    copyBytes(from, 0, out, 0, fieldsEnd);
    return out;
}

void storeChecksum(QByteArray &wire, qsizetype from)
{
    LeWriter(wire).setU16(0, SetupBaseChecksum(wire, from, wire.size() - from));
}

// The old second-generation port layout (setup version below 1200): wire offset, record
// offset and width of each piece from byte 32 on.
struct OldPiece {
    qsizetype wire, record, width;
};
constexpr OldPiece kOldLayout[] = {
    {32, 32, 4}, {36, 40, 4}, {40, 48, 4}, {44, 56, 6}, {50, 64, 2}, {52, 66, 2}, {54, 68, 2},
    {56, 96, 2}, {58, 98, 2}, {60, 100, 2}, {62, 102, 2}, {64, 104, 32},
};

constexpr int kLoaderFirmware = 250;

} // namespace

uint16_t SetupBaseChecksum(const uint8_t *bytes, qsizetype count)
{
    unsigned sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += bytes[i];
    return uint16_t(~sum & 0xFFFFu);
}

uint16_t SetupBaseChecksum(const QByteArray &bytes, qsizetype from, qsizetype count)
{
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
    if (in.u16At(Checksum) != SetupBaseChecksum(wire, 2, WireSize - 2))
        return ScpStatus::InvalidBaseCrc;

    QByteArray out = prefixRecord(wire, RecordSize, PortBlocks);
    // A loader too old to know the new layout still sends the old one.
    if (in.u16At(FirmwareType) == kLoaderFirmware && in.u16At(FirmwareVersion) < 1400)
        LeWriter(out).setU16(Version, 1103);
    if (LeReader(out).u16At(Version) >= NewLayoutVersion) {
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
    if (record.size() != RecordSize)
        return -1;
    QByteArray out = prefixRecord(record, WireSize, PortBlocks);
    if (LeReader(record).u16At(Version) >= NewLayoutVersion) {
        copyBytes(record, PortBlocks, out, PortBlocks, WireSize - PortBlocks);
    } else {
        for (const OldPiece &p : kOldLayout)
            copyBytes(record, p.record, out, p.wire, p.width);
    }
    storeChecksum(out, 2);
    wire = out;
    return 0;
}

int SetupBaseFromWire(const QByteArray &wire, QByteArray &record)
{
    using namespace SetupBase;
    if (wire.size() < Size)
        return ScpStatus::ReplyInconsistent;
    record = prefixRecord(wire, Size, FieldsEnd);
    const LeReader in(wire);
    if (in.u16At(Checksum) != SetupBaseChecksum(wire, 2, Size - 2))
        return ScpStatus::InvalidBaseCrc;
    if (in.u16At(Version) < DuoVersion)
        return ScpStatus::InvalidBaseVersion;
    return 0;
}

int SetupBaseToWire(const QByteArray &record, QByteArray &wire)
{
    using namespace SetupBase;
    if (record.size() != Size)
        return -1;
    QByteArray out = prefixRecord(record, Size, FieldsEnd);
    storeChecksum(out, 2);
    wire = out;
    return 0;
}

int DeviceIdentFromWire(const QByteArray &wire, QByteArray &record)
{
    using namespace DeviceDesc;
    if (wire.size() < Size)
        return ScpStatus::ReplyInconsistent;
    record = prefixRecord(wire, Size, FieldsEnd);
    return 0;
}

// ---------------------------------------------------------------------------------------

void SetupBaseGI::read(LeReader &in)
{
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
    return readRecordBytes(*this, bytes.left(Size));
}

bool CheckGISetupChecksum(const QByteArray &base)
{
    if (base.size() < SetupBaseGI::Size)
        return false;
    const uint16_t stored = LeReader(base).u16At(46);
    return stored == 0 || stored == SetupBaseChecksum(base, 0, 46);
}

// ---------------------------------------------------------------------------------------

void PlcIdentStruct::read(LeReader &in)
{
    for (int32_t *f : {&generation, &setupVersion, &setupFlags, &serialNumber, &modelCode, &ramSize, &nvramSize,
                       &flashSize, &fourthMemorySize, &clockState, &idCode, &variant, &firmwareType,
                       &firmwareVersion, &clientId, &modelIndex, &station, &clusterMask, &clusterId})
        *f = in.i32();
    for (PortSummary &p : ports)
        in.read(p.data(), qsizetype(p.size()));
    flashPageSize = in.u16();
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
    if (generation == 2 && setupVersion < GIISetup::NewLayoutVersion)
        return uint32_t(oldWords[0]) | (uint32_t(oldWords[1]) << 16);
    return loadAddress;
}

namespace {

// Clears everything but the generation code, which the generation query set.
void resetIdent(PlcIdentStruct &ident)
{
    const int32_t generation = ident.generation;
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

// Summary bytes of a port block: `order` lists the block bytes that fill the summary's
// bytes 0.., the rest stays 0.
template <std::size_t N>
PortSummary portSummary(const LeReader &in, qsizetype block, const int (&order)[N])
{
    PortSummary s{};
    for (std::size_t i = 0; i < N; ++i)
        s[i] = in.u8At(block + order[i]);
    return s;
}

// The fields that the dual-port and third-generation identifications share.
void fillFromSetupBase(const LeReader &setup, const LeReader &desc, PlcIdentStruct &ident)
{
    ident.setupVersion = setup.u16At(SetupBase::Version);
    ident.setupFlags = setup.u8At(SetupBase::Flags);
    ident.serialNumber = setup.u16At(SetupBase::SerialNumber);
    ident.modelCode = desc.u8At(DeviceDesc::ModelCode);
    ident.ramSize = 131072;
    ident.nvramSize = 131072;
    ident.flashSize = 524288;
    ident.clockState = 3;
    ident.variant = setup.u16At(SetupBase::Variant);
    ident.firmwareType = desc.u16At(DeviceDesc::FirmwareType);
    ident.firmwareVersion = desc.u16At(DeviceDesc::FirmwareVersion);
    ident.modelIndex = setup.u8At(SetupBase::ModelIndex);
    ident.station = setup.u16At(SetupBase::Station);
    ident.clusterMask = setup.u16At(SetupBase::ClusterMode);
    ident.clusterId = setup.u16At(SetupBase::ClusterId);
}

} // namespace

void FillIdentGI(const SetupBaseGI &setup, const QByteArray &idGI, PlcIdentStruct &ident)
{
    resetIdent(ident);
    const LeReader id(idGI);
    ident.serialNumber = setup.serialWord;
    ident.modelCode = setup.modelCode();
    ident.ramSize = memorySizeGI(id.u8At(3));
    ident.nvramSize = memorySizeGI(id.u8At(4));
    ident.flashSize = 131072;
    ident.clockState = id.u8At(6) & 0x03;
    ident.idCode = id.u8At(5) & 0x07;
    ident.variant = setup.variant;
    ident.firmwareType = setup.firmwareType;
    ident.firmwareVersion = id.u8At(1) * 1000 + id.u8At(2);
    ident.modelIndex = setup.modelIndex;
    ident.station = setup.station;
    ident.clusterMask = setup.cluster1;
    ident.clusterId = setup.cluster2;
}

void FillIdentGII(const QByteArray &giiSetupRecord, PlcIdentStruct &ident)
{
    using namespace GIISetup;
    resetIdent(ident);
    const LeReader s(giiSetupRecord);
    ident.setupVersion = s.u16At(Version);
    ident.setupFlags = s.u8At(Flags);
    ident.serialNumber = s.u16At(SerialNumber);
    ident.modelCode = s.u8At(ModelCode);
    ident.ramSize = 131072;
    ident.nvramSize = 131072;
    ident.flashSize = 262144;
    ident.clockState = 3;
    ident.variant = s.u8At(Variant);
    ident.firmwareType = s.u16At(FirmwareType);
    ident.firmwareVersion = s.u16At(FirmwareVersion);
    ident.modelIndex = s.u8At(ModelIndex);
    ident.station = s.u16At(Station);
    ident.clusterMask = s.u8At(ClusterMask);
    ident.clusterId = s.u8At(ClusterId);
    static constexpr int order[] = {PortFormat, PortMode, PortDelay1, PortDelay2, PortSof, PortEof, PortPresence};
    for (int p = 0; p < 3; ++p)
        ident.ports[size_t(p)] = portSummary(s, PortBlocks + 8 * p, order);
    ident.flashPageSize = s.u16At(FlashPageSize);
    ident.loadAddress = s.u32At(LoadAddress);
    ident.addressWord = s.u32At(AddressWord);
    ident.directory32 = s.u32At(Directory32);
    ident.directory16 = s.u16At(Directory16);
    ident.word118 = s.u16At(Word84);
    for (int i = 0; i < 4; ++i)
        ident.oldWords[size_t(i)] = s.u16At(OldWords + 2 * i);
}

void FillIdentDuo(const QByteArray &setupRecord, const QByteArray &description, PlcIdentStruct &ident)
{
    using namespace DeviceDesc;
    resetIdent(ident);
    const LeReader s(setupRecord), d(description);
    fillFromSetupBase(s, d, ident);
    static constexpr int order[] = {0, 1, 2, 3, 4, 5, 6};
    for (int p = 0; p < 3; ++p)
        ident.ports[size_t(p)] = portSummary(s, SetupBase::DuoPortBlocks + 8 * p, order);
    ident.flashPageSize = d.u16At(DuoFlashPageSize);
    ident.loadAddress = d.u32At(DuoLoadAddress);
    ident.addressWord = d.u32At(DuoAddressWord);
    ident.directory32 = d.u32At(DuoDirectory32);
    ident.directory16 = d.u16At(DuoDirectory16);
    ident.word118 = d.u16At(DuoWord48);
}

void FillIdentGIII(const QByteArray &setupRecord, const QByteArray &description, PlcIdentStruct &ident)
{
    using namespace DeviceDesc;
    resetIdent(ident);
    const LeReader s(setupRecord), d(description);
    fillFromSetupBase(s, d, ident);
    static constexpr int order[] = {0, 1, 2, 3, 4, 5};
    for (int p = 0; p < 3; ++p)
        ident.ports[size_t(p)] = portSummary(s, SetupBase::GIIIPortBlocks + 8 * p, order);
    ident.flashPageSize = d.u16At(GIIIFlashPageSize);
    ident.loadAddress = d.u32At(GIIILoadAddress);
    ident.addressWord = d.u32At(GIIIAddressWord);
    ident.directory32 = d.u32At(GIIIDirectory32);
    ident.directory16 = d.u16At(GIIIDirectory16);
    ident.word118 = d.u16At(GIIIWord50);
}
