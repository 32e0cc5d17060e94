#include "comm/TMplComPort.h"

#include "comm/TMplComPortFrames.h"

// Memory: the reads and writes of near and far memory and of the FIFO area, split into
// frames.

using namespace mplport;

int TMplComPort::ReadFrame(int station, int command, bool async, int expected, uint8_t *buffer, int requestLength,
                           const uint8_t *request)
{
    // The reply lands in a frame-sized buffer first: one of another length is refused
    // and nothing goes past the caller's `expected` bytes.
    uint8_t frame[kFrameData + 1];
    int n = requestLength;
    const int r = SendCommand(station, command, async, int(sizeof frame), frame, n, request);
    if (r != 0 || async)
        return r;
    if (n != expected)
        return ReplyInconsistent;
    if (n > 0)
        std::memcpy(buffer, frame, size_t(n));
    return 0;
}


int TMplComPort::ReadMemory(int station, uint16_t address, bool async, int n, uint8_t *buffer)
{
    return SendInFrames(MaxDataFrameLen(), address, n, [&](uint16_t at, int count, int offset) {
        uint8_t request[3];
        putU16(request, at);
        request[2] = uint8_t(count);
        return ReadFrame(station, kReadMemory, async, count, buffer + offset, 3, request);
    });
}

int TMplComPort::WriteMemory(int station, uint16_t address, bool async, int n, const uint8_t *data)
{
    uint8_t ignored[kFrameData]; // no reply is expected or checked
    return SendInFrames(WriteFrameLen(station), address, n, [&](uint16_t at, int count, int offset) {
        const QByteArray request = writeRequest(at, count, data + offset, count);
        int length = int(request.size());
        return SendCommand(station, kWriteMemory, async, kFrameData, ignored, length,
                           reinterpret_cast<const uint8_t *>(request.constData()));
    });
}

int TMplComPort::ReadFifoArea(int station, uint16_t selector, bool async, int &length, uint8_t *buffer)
{
    if (length == 0)
        return 0;
    if (length < 0 || length > kFrameData)
        return FieldOverflow;
    uint8_t request[4];
    putU16(request, selector);
    putU16(request + 2, unsigned(length));
    int n = 4;
    const int r = SendCommand(station, kReadFifo, async, length, buffer, n, request);
    if (r == 0 && !async)
        length = n;
    return r;
}

int TMplComPort::ReadFarMemory(int station, uint32_t address, bool async, int n, uint8_t *buffer)
{
    if (n == 0)
        return 0;
    // Even lengths inside one 64 KB page; a block ending at the page end counts as
    // crossing it.
    if (n < 0 || (n & 1) != 0 || ((address >> 16) & 0xFF) != (((address + uint32_t(n)) >> 16) & 0xFF))
        return OddCommand;
    const int frame = (MaxDataFrameLen() - kWriteHeader) & ~1;
    return SendInFrames(frame, address, n, [&](uint32_t at, int count, int offset) {
        const QByteArray request = farReadRequest(at, count);
        return ReadFrame(station, kReadFar, async, count, buffer + offset, int(request.size()),
                         reinterpret_cast<const uint8_t *>(request.constData()));
    });
}

