#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

class LeReader;
class LeWriter;

// Device setup bases and device descriptions, between the bytes a device sends and the
// records the controller access caches and the setup windows edit in place. Records are
// byte arrays of a fixed size whose field offsets are part of the device protocol; the
// constants below name the fields that the programs read. Their status codes are those
// of ScpStatus (16275, 16522, 19101).

// Bitwise NOT of the 16-bit sum of the bytes; stored low byte first in front of the
// bytes it covers.
uint16_t SetupBaseChecksum(const uint8_t *bytes, qsizetype count);
uint16_t SetupBaseChecksum(const QByteArray &bytes, qsizetype from, qsizetype count);

// Second-generation setup base: 96 bytes on the wire, 136-byte record.
namespace GIISetup {
constexpr qsizetype WireSize = 96;
constexpr qsizetype RecordSize = 136;
constexpr qsizetype Checksum = 0;        // u16
constexpr qsizetype Length = 2;          // u8, bytes the write sends
constexpr qsizetype Version = 3;         // u16; below 1200 the old port layout
constexpr qsizetype Flags = 5;           // u8
constexpr qsizetype ModelCode = 14;      // u8
constexpr qsizetype SerialNumber = 16;   // u16
constexpr qsizetype FirmwareType = 18;   // u16, 250 in loader mode
constexpr qsizetype FirmwareVersion = 20;// u16
constexpr qsizetype ModelIndex = 24;     // u8
constexpr qsizetype Variant = 25;        // u8
constexpr qsizetype ProtocolVersion = 26;// u16
constexpr qsizetype Station = 28;        // u16
constexpr qsizetype ClusterMask = 30;    // u8
constexpr qsizetype ClusterId = 31;      // u8
constexpr qsizetype PortBlocks = 32;     // 4 blocks of 8 bytes
constexpr qsizetype FlashPageSize = 68;  // u16
constexpr qsizetype LoadAddress = 70;    // u32 (new layout)
constexpr qsizetype AddressWord = 74;    // u32
constexpr qsizetype Directory32 = 78;    // u32
constexpr qsizetype Directory16 = 82;    // u16
constexpr qsizetype Word84 = 84;         // u16
constexpr qsizetype OldWords = 96;       // 4 x u16 of the old layout (load address low, high)
constexpr qsizetype OldDirectory = 104;  // 32 bytes of the old layout (the base directory)
constexpr int NewLayoutVersion = 1200;
// Port block bytes.
constexpr int PortPresence = 0, PortFormat = 1, PortMode = 2, PortOldDelays = 3, PortDelay1 = 4, PortDelay2 = 5,
              PortSof = 6, PortEof = 7;
} // namespace GIISetup

// Status: 0, 16275 (the record is left untouched) or 19101 for a wire shorter than 96
// bytes (longer replies are accepted, their tail ignored).
int GIISetupBaseFromWire(const QByteArray &wire, QByteArray &record);
// Status: 0, or -1 for a record that is not 136 bytes long (`wire` untouched).
int GIISetupBaseToWire(const QByteArray &record, QByteArray &wire);

// Dual-port and third-generation setup base: 144 bytes, record = wire.
namespace SetupBase {
constexpr qsizetype Size = 144;
constexpr qsizetype Checksum = 0;        // u16
constexpr qsizetype Length = 2;          // u8
constexpr qsizetype Version = 3;         // u16: 2000+ dual-port, 3000+ third generation
constexpr qsizetype Flags = 5;           // u8
constexpr qsizetype SerialNumber = 8;    // u16
constexpr qsizetype ModelIndex = 10;     // u8
constexpr qsizetype Variant = 11;        // u16
constexpr qsizetype Station = 17;        // u16
constexpr qsizetype ClusterMode = 19;    // u16
constexpr qsizetype ClusterId = 21;      // u16
constexpr qsizetype DuoPortBlocks = 23;  // 3 blocks of 8 bytes
constexpr qsizetype PanelPorts = 23;     // u16, third generation
constexpr qsizetype GIIIPortBlocks = 25; // 3 blocks of 8 bytes
constexpr qsizetype Sockets = 93;        // 5 entries of 4 bytes
constexpr qsizetype FieldsEnd = 119;     // the fields end here; the rest stays zero
constexpr int DuoVersion = 2000;
constexpr int GIIIVersion = 3000;
} // namespace SetupBase

// Status: 0, 16275 (bad checksum), 16522 (version below 2000), 19101 (wire under 144
// bytes, record untouched). The record is filled for 0, 16275 and 16522.
int SetupBaseFromWire(const QByteArray &wire, QByteArray &record);
// Status: 0, or -1 for a record that is not 144 bytes long.
int SetupBaseToWire(const QByteArray &record, QByteArray &wire);

// Device description (command 142), 64 bytes.
namespace DeviceDesc {
constexpr qsizetype Size = 64;
constexpr qsizetype Version = 0;         // u16
constexpr qsizetype ModelCode = 5;       // u8
constexpr qsizetype FirmwareType = 8;    // u16
constexpr qsizetype FirmwareVersion = 10;// u16
constexpr qsizetype ProtocolVersion = 12;// u16
constexpr qsizetype Channels = 22;       // 3 x u16, 0 = no such port
constexpr qsizetype FieldsEnd = 55;
// Dual-port offsets.
constexpr qsizetype DuoFlashPageSize = 32, DuoLoadAddress = 34, DuoAddressWord = 38, DuoDirectory32 = 42,
                    DuoDirectory16 = 46, DuoWord48 = 48;
// Third-generation offsets.
constexpr qsizetype GIIIFlags = 28, GIIIBusFlags = 32, GIIIFlashPageSize = 34, GIIILoadAddress = 36,
                    GIIIAddressWord = 40, GIIIDirectory32 = 44, GIIIDirectory16 = 48, GIIIWord50 = 50;
} // namespace DeviceDesc

// Status: 0, or 19101 for a wire under 64 bytes (record untouched).
int DeviceIdentFromWire(const QByteArray &wire, QByteArray &record);

// The first generation's 50-byte setup base (record = wire).
struct SetupBaseGI {
    static constexpr qsizetype Size = 50;

    uint16_t modelWord = 0;          // bits 12-15: model code
    uint16_t setupWord2 = 0;
    uint8_t firmwareType = 0;        // 250 in loader mode
    uint8_t station = 0;
    std::array<uint8_t, 4> ports{};
    std::array<uint16_t, 3> setupWords10{};
    int16_t setupWord16 = 0;
    uint8_t cluster1 = 0;
    uint8_t cluster2 = 0;
    uint8_t setupByte20 = 0;
    uint8_t setupByte21 = 0;
    uint16_t variant = 0;
    uint16_t serialWord = 0;         // copied to the identification's serial number
    uint8_t setupByte26 = 0;
    uint8_t setupByte27 = 0;
    uint8_t flags = 0;               // byte 28
    uint8_t modelIndex = 0;          // 0 is read as 1
    std::array<uint8_t, 7> areaA{};
    uint8_t setupByte37 = 0;
    uint8_t setupByte38 = 0;
    std::array<uint8_t, 7> areaB{};
    uint16_t checksum = 0;           // 0: the base carries none
    uint16_t setupWord48 = 0;

    void read(LeReader &in);
    void write(LeWriter &out) const;
    QByteArray toBytes() const;
    // False, leaving the record as it was, for fewer than 50 bytes.
    bool fromBytes(const QByteArray &bytes);
    int modelCode() const { return modelWord >> 12; }

    friend bool operator==(const SetupBaseGI &, const SetupBaseGI &) = default;
};

// True when the stored word at 46 is 0 or equals the checksum of bytes 0..45.
bool CheckGISetupChecksum(const QByteArray &base);

// One port summary of the identification: format, mode, two delays, SOF, EOF, presence.
using PortSummary = std::array<uint8_t, 8>;

// The identification of a connected controller of any generation, 128 bytes.
struct PlcIdentStruct {
    static constexpr qsizetype Size = 128;

    int32_t generation = 0;      // 1 GI, 2 GII, 3 GII-DUO, 4 GIII
    int32_t setupVersion = 0;
    int32_t setupFlags = 0;
    int32_t serialNumber = 0;
    int32_t modelCode = 0;
    int32_t ramSize = 0;
    int32_t nvramSize = 0;
    int32_t flashSize = 0;
    int32_t fourthMemorySize = 0;
    int32_t clockState = 0;
    int32_t idCode = 0;
    int32_t variant = 0;
    int32_t firmwareType = 0;    // 250 in loader mode
    int32_t firmwareVersion = 0;
    int32_t clientId = 0;
    int32_t modelIndex = 0;      // 0 is read as 1
    int32_t station = 0;
    int32_t clusterMask = 0;     // 255: no cluster
    int32_t clusterId = 0;
    std::array<PortSummary, 3> ports{};
    uint16_t flashPageSize = 0;  // 100
    uint32_t loadAddress = 0;    // 104
    uint32_t addressWord = 0;    // 108
    uint32_t directory32 = 0;    // 112
    uint16_t directory16 = 0;    // 116
    uint16_t word118 = 0;        // 118
    std::array<uint16_t, 4> oldWords{}; // 120..126, second generation below version 1200

    void read(LeReader &in);
    void write(LeWriter &out) const;
    QByteArray toBytes() const;
    // False, leaving the record as it was, for fewer than 128 bytes.
    bool fromBytes(const QByteArray &bytes);
    // The application load address: for a second-generation device of the old setup
    // layout the words at 120 (low) and 122 (high), else the field at 104.
    uint32_t applicationLoadAddress() const;

    friend bool operator==(const PlcIdentStruct &, const PlcIdentStruct &) = default;
};

// Fill the identification from the records of a generation; the generation code is kept,
// every other field comes from its source or is zero. Short records read as zeros.
// `idGI` is the 7-byte first-generation id block.
void FillIdentGI(const SetupBaseGI &setup, const QByteArray &idGI, PlcIdentStruct &ident);
void FillIdentGII(const QByteArray &giiSetupRecord, PlcIdentStruct &ident);
void FillIdentDuo(const QByteArray &setupRecord, const QByteArray &description, PlcIdentStruct &ident);
void FillIdentGIII(const QByteArray &setupRecord, const QByteArray &description, PlcIdentStruct &ident);
