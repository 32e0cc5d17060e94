#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

class LeReader;
class LeWriter;

// A table entry of the first-generation program header: B address, count, A address.
struct HeaderTableEntryGI
{
    uint16_t b = 0;
    uint16_t count = 0;
    uint16_t a = 0;
};

// A row of the operand group table: start address, count, used.
struct HeaderGroupRowGI
{
    uint16_t start = 0;
    uint16_t count = 0;
    uint16_t used = 0;
};

// An operator password of the header: the password as a number (-1 when it is not one)
// and the low bytes of its six range values.
struct HeaderPasswordGI
{
    int16_t value = 0;
    std::array<uint8_t, 6> ranges{};
    std::array<uint8_t, 2> reserved{};
};

// The first-generation program header (492 bytes in memory). It is laid out by the
// compiler's memory allocation and the hardware configuration, and travels to the
// controller as the 488-byte block at the start of the program image (EncodeWire).
struct ProgramHeaderGI
{
    static constexpr int Size = 492;
    static constexpr int WireSize = 488;
    static constexpr uint8_t Format = 30;

    // Byte offsets of the record the hardware configuration writes through (the module
    // map and the class counts of the block-class table).
    static constexpr int OffModuleMap = 20;
    static constexpr int OffBlockClassTable = 210;
    static constexpr int OffIoImageTable = 306;
    static constexpr int OffGroupTable = 330;
    static constexpr int OffFunctionBlockTable = 366;

    // Rows of the tables.
    static constexpr int BlockClasses = 16;
    static constexpr int IoImageEntries = 4;
    static constexpr int GroupRows = 6;
    static constexpr int FunctionBlocks = 21;

    // Bits of the flags word.
    static constexpr uint16_t FlagScanned = 0x0001;
    static constexpr uint16_t FlagRtc = 0x0002;
    static constexpr uint16_t FlagFlashScb = 0x4000;

    uint8_t format = 0;
    uint8_t reserved1 = 0;
    uint16_t reserved2 = 0;             // the decoder puts the wire checksum here
    std::array<char, 8> name{};
    uint8_t day = 0, month = 0, year = 0;
    uint8_t firmwareMajor = 0, firmwareMinor = 0;
    uint8_t reserved17 = 0;
    uint16_t reserved18 = 0;
    std::array<uint8_t, 96> moduleMap{}; // class 0..15 x group 0..2 x {count, first port}
    std::array<uint8_t, 2> reserved116{};
    std::array<uint16_t, 3> nvCounts{}; // retained R, M, D
    uint16_t flags = 0;
    uint16_t reserved126 = 0;
    uint16_t codeStart = 0;
    uint16_t startupSize = 0;
    uint16_t scanStart = 0;
    uint16_t scanSize = 0;
    std::array<uint16_t, 4> spareZones{}; // start, size, start, size
    std::array<uint16_t, 6> flashLayout{}; // R offset, R size, M offset, M size, D offset, D size
    uint16_t checksum = 0;
    uint16_t firstAfterHeader = 0;
    uint16_t summedLength = 0;
    std::array<uint16_t, 3> messageLists{};
    uint16_t screenTable = 0;
    uint16_t defaultScreen = 0;
    std::array<uint8_t, 4> terminalCounts{}; // lists 1, 2, 3 and screens
    uint8_t recordWidth = 0;
    uint8_t reserved177 = 0;
    uint16_t keyTable = 0;
    std::array<HeaderPasswordGI, 2> passwords{};
    uint8_t settingA = 0;
    uint8_t settingB = 0;
    int16_t terminalWord = 0;
    std::array<uint8_t, 6> reserved204{};
    std::array<HeaderTableEntryGI, BlockClasses> blockClass{};
    std::array<HeaderTableEntryGI, IoImageEntries> ioImage{};
    std::array<HeaderGroupRowGI, GroupRows> groups{};
    std::array<HeaderTableEntryGI, FunctionBlocks> functionBlock{};

    void read(LeReader &in);
    void write(LeWriter &out) const;
    // Parses exactly Size bytes; false (and the record untouched) for another size.
    bool fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;

    // The 488-byte wire block: the fields by the wire mapping, then the complement of
    // the 16-bit sum of all 488 bytes in wire bytes 1-2.
    QByteArray EncodeWire() const;
    // The record of a wire block (shorter blocks read as zero-filled); the wire checksum
    // goes to reserved2, the second spare zone gets wire bytes 141..144.
    static ProgramHeaderGI DecodeWire(const QByteArray &wire);
};

// The first-generation program information record (72 bytes): four words, the firmware
// version, the code-area, RAM and NVRAM start and size, and the 50-byte setup base.
struct ProgramInfoGI
{
    static constexpr int Size = 72;
    static constexpr int SetupBaseSize = 50;

    std::array<uint16_t, 4> words{};
    uint8_t firmwareMajor = 0;
    uint8_t firmwareMinor = 0;
    uint16_t codeStart = 0;
    uint16_t codeSize = 0;
    uint16_t ramStart = 0;
    uint16_t ramSize = 0;
    uint16_t nvStart = 0;
    uint16_t nvSize = 0;
    std::array<char, SetupBaseSize> setupBase{};

    void read(LeReader &in);
    void write(LeWriter &out) const;
    bool fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;
};
