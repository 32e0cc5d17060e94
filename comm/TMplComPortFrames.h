#pragma once

// The request layouts and frame arithmetic the port component's sources share (the
// commands, the memory and operand transfers, the asynchronous path).

#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "support/ByteBuffer.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mplport {

using namespace ScpStatus;

inline constexpr int kInfoBlock = 128;
inline constexpr int kReadMemory = 130;
inline constexpr int kWriteMemory = 131;
inline constexpr int kReadFifo = 134;
inline constexpr int kFileCommand = 135;
inline constexpr int kServiceCommand = 140;
inline constexpr int kDescription = 142;
inline constexpr int kReadFar = 143;
inline constexpr int kReadOperands = 144;
inline constexpr int kWriteOperands = 148;
inline constexpr int kStatusProbe = 152;
// A first-generation controller's answer to a command it does not know.
inline constexpr int kUnknownCommand = 6;
// The most data a frame carries, and what is left of it with a 6-byte device id.
inline constexpr int kFrameData = 249;
inline constexpr int kFrameDataWithId = 243;
inline constexpr int kWriteHeader = 3;
inline constexpr int kDescriptionSize = 64;

inline int operandSize(int type)
{
    static constexpr int sizes[] = {1, 2, 4, 4};
    return type >= 0 && type <= 3 ? sizes[type] : 0;
}

inline void putU16(uint8_t *p, unsigned v)
{
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

// A far-memory read frame's request: the 32-bit address as two 16-bit words, the count.
inline QByteArray farReadRequest(uint32_t at, int count)
{
    QByteArray request(5, '\0');
    auto *p = reinterpret_cast<uint8_t *>(request.data());
    putU16(p, at & 0xFFFF);
    putU16(p + 2, at >> 16);
    p[4] = uint8_t(count);
    return request;
}

// A write frame's request: the 16-bit address or first index, the count, then the bytes.
inline QByteArray writeRequest(unsigned at, int count, const uint8_t *data, int bytes)
{
    QByteArray request(kWriteHeader + bytes, '\0');
    auto *p = reinterpret_cast<uint8_t *>(request.data());
    putU16(p, at);
    p[2] = uint8_t(count);
    if (bytes > 0)
        std::memcpy(p + kWriteHeader, data, size_t(bytes));
    return request;
}

// The generation of a controller from its description record (its version word).
inline int generationOfDescription(const QByteArray &record)
{
    const QByteArray description = record.leftJustified(kDescriptionSize, '\0', true);
    const int version = LeReader(description).u16At(0);
    return version < 2000 ? TMplComPort::GenerationDuo : TMplComPort::GenerationGIII;
}

// Refuses an operand frame of an unknown type or whose operands or bytes pass limit;
// a write frame must also carry at least one byte of operands.
inline int CheckOperandFrame(int type, int operandCount, int byteCount, int limit, bool needsData)
{
    const int size = operandSize(type);
    if (size == 0)
        return InvalidVariableType;
    const int total = operandCount * size;
    if ((needsData && total < 1) || total > limit || byteCount < 0 || byteCount > limit)
        return FieldOverflow;
    return 0;
}

// Splits n bytes from address into frames of at most frame bytes and sends each with
// send(address, count, offset), offset being how many bytes went before; stops at the
// first failure.
template <typename Address, typename Send>
int SendInFrames(int frame, Address address, int n, Send &&send)
{
    int offset = 0;
    while (n > 0) {
        const int count = std::min(frame, n);
        const int r = send(address, count, offset);
        if (r != 0)
            return r;
        offset += count;
        address = Address(address + Address(count));
        n -= count;
    }
    return 0;
}

} // namespace mplport
