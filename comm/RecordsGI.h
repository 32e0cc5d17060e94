#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// Records of first-generation controllers.

// The 7-byte id: firmware version at bytes 1 and 2, memory-size codes at 3 and 4, id
// codes in byte 5 bits 0-2 and byte 6 bits 0-1, the CPU-class bit in byte 6 bit 2.
struct IdBlockGI {
    static constexpr int Size = 7;
    std::array<uint8_t, Size> bytes{};

    int firmwareMajor() const { return bytes[1]; }
    int firmwareMinor() const { return bytes[2]; }
    // Bytes of memory by code 1, 2, 3 (2048, 8192, 32768); 0 for another code.
    static int memorySize(int code);
    bool cpuClassBit() const { return bytes[6] & 0x04; }
    QByteArray toBytes() const;
    // False, leaving the record as it was, for another size.
    bool fromBytes(const QByteArray &b);
};

// The 14-byte status record, from the 14-byte status block of info code 2: the block's
// byte 4 is widened to the word at 4 and its byte 5 is not kept.
struct StatusGI {
    static constexpr int Size = 14;
    uint16_t word0 = 0;   // byte 0: bit 0 program, bit 1 running, bit 7 clock; byte 1 bit 4 flash program
    uint16_t word2 = 0;
    uint16_t word4 = 0;
    uint8_t byte6 = 0;
    uint8_t byte7 = 0;
    uint16_t word8 = 0;
    uint16_t word10 = 0;
    uint16_t word12 = 0;

    bool hasProgram() const { return word0 & 0x0001; }
    bool isRunning() const { return word0 & 0x0002; }
    bool hasClock() const { return word0 & 0x0080; }
    bool flashProgram() const { return word0 & 0x1000; }
    static StatusGI fromBlock(const QByteArray &block);
    QByteArray toBytes() const;
    friend bool operator==(const StatusGI &, const StatusGI &) = default;
};

// The 128-byte code-generation block of info code 4, kept as the device sends it.
struct CodeGenInfoGI {
    static constexpr int Size = 128;
    QByteArray bytes = QByteArray(Size, '\0');
};
