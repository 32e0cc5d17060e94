/*
 * Splits a transfer of typed operands into frames that each hold whole operands and sends them in
 * order until one fails. The named reads and writes choose the type and the direction and leave
 * the rest to TransferOperands, which calls ReadOperandFrame or WriteOperandFrame for each frame.
 * Both of these check the sizes before anything is sent.
 */
#include "comm/TMplComPort.h"

#include "comm/TMplComPortFrames.h"

// Operands: the typed reads and writes of R, M, D and L operands, frame by frame.

using namespace mplport;

int TMplComPort::ReadOperandFrame(int station, int type, bool async, int byteCount, uint8_t *buffer,
                                  int operandCount, int firstIndex)
{
    // An empty request succeeds before the type is looked at, so an unknown type goes unreported
    // here.
    if (byteCount == 0 || operandCount == 0)
        return 0;
    // 62 operands of 4 bytes make 248 and pass the limit of 249; 63 make 252 and give
    // FieldOverflow.
    if (const int refused = CheckOperandFrame(type, operandCount, byteCount, kFrameData, false))
        return refused;
    uint8_t request[3];
    putU16(request, unsigned(firstIndex));
    request[2] = uint8_t(operandCount);
    return ReadFrame(station, kReadOperands + type, async, byteCount, buffer, 3, request);
}

int TMplComPort::WriteOperandFrame(int station, int type, bool async, int byteCount, const uint8_t *data,
                                   int operandCount, int firstIndex)
{
    if (byteCount == 0 || operandCount == 0)
        return 0;
    // The header takes 3 of the 249 bytes, which leaves 246: 61 operands of 4 bytes fit, 62 do
    // not.
    if (const int refused = CheckOperandFrame(type, operandCount, byteCount, kFrameData - kWriteHeader, true))
        return refused;
    const QByteArray request = writeRequest(unsigned(firstIndex), operandCount, data, byteCount);
    int n = int(request.size());
    uint8_t reply[kFrameData];
    const int r = SendCommand(station, kWriteOperands + type, async, kFrameData, reply, n,
                              reinterpret_cast<const uint8_t *>(request.constData()));
    // A write is acknowledged without data, so any bytes in the reply make it inconsistent. An
    // async call has no reply length to test yet.
    if (r == 0 && !async && n != 0)
        return ReplyInconsistent;
    return r;
}

// Stops at the first failing frame and returns its status. Frames before it have already been
// transferred, and the caller is not told how many.
int TMplComPort::TransferOperands(int station, int type, bool async, bool write, uint8_t *buffer, int count,
                                  int firstIndex)
{
    if (count == 0)
        return 0;
    const int size = operandSize(type);
    if (size == 0)
        return InvalidVariableType;
    // Whole operands per frame, rounded down; a write frame has its own, station-dependent length.
    const int perFrame = (write ? WriteFrameLen(station) : MaxDataFrameLen()) / size;
    while (count > 0) {
        const int operands = std::min(perFrame, count);
        const int bytes = operands * size;
        const int r = write ? WriteOperandFrame(station, type, async, bytes, buffer, operands, firstIndex)
                            : ReadOperandFrame(station, type, async, bytes, buffer, operands, firstIndex);
        if (r != 0)
            return r;
        // The buffer moves by bytes and the index by operands: after 62 operands of 4 bytes they
        // have moved by 248 and 62.
        buffer += bytes;
        firstIndex += operands;
        count -= operands;
    }
    return 0;
}

// The buffer must hold count times the operand size, since frames are laid one after another
// without gaps.
int TMplComPort::ReadROperands(int station, int firstIndex, bool async, uint8_t *buffer, int count)
{
    return TransferOperands(station, OperandR, async, false, buffer, count, firstIndex);
}

int TMplComPort::ReadMOperands(int station, int firstIndex, bool async, uint8_t *buffer, int count)
{
    return TransferOperands(station, OperandM, async, false, buffer, count, firstIndex);
}

int TMplComPort::ReadDOperands(int station, int firstIndex, bool async, uint8_t *buffer, int count)
{
    return TransferOperands(station, OperandD, async, false, buffer, count, firstIndex);
}

int TMplComPort::ReadLOperands(int station, int firstIndex, bool async, uint8_t *buffer, int count)
{
    return TransferOperands(station, OperandL, async, false, buffer, count, firstIndex);
}

// The writes never change the caller's data; the common worker takes one pointer.
int TMplComPort::WriteROperands(int station, int firstIndex, bool async, const uint8_t *data, int count)
{
    return TransferOperands(station, OperandR, async, true, const_cast<uint8_t *>(data), count, firstIndex);
}

int TMplComPort::WriteMOperands(int station, int firstIndex, bool async, const uint8_t *data, int count)
{
    return TransferOperands(station, OperandM, async, true, const_cast<uint8_t *>(data), count, firstIndex);
}

int TMplComPort::WriteDOperands(int station, int firstIndex, bool async, const uint8_t *data, int count)
{
    return TransferOperands(station, OperandD, async, true, const_cast<uint8_t *>(data), count, firstIndex);
}

int TMplComPort::WriteLOperands(int station, int firstIndex, bool async, const uint8_t *data, int count)
{
    return TransferOperands(station, OperandL, async, true, const_cast<uint8_t *>(data), count, firstIndex);
}
