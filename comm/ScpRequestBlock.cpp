/*
 * Turns a request block into its flat byte image and back, field by field; both directions list
 * the fields in the same order, so a field moved in one must move in the other.
 */
#include "comm/ScpRequestBlock.h"

#include "support/ByteBuffer.h"

QByteArray ScpRequestBlock::toBytes() const
{
    QByteArray out;
    out.reserve(Size);
    LeWriter w(out);
    w.i32(blockLength).i32(requestCode).i32(sequence).i32(async).i32(result).i32(abandoned);
    w.i32(completionThreadId).u32(addressParam).u32(statisticsAddress);
    w.bytes(timings.toBytes());
    w.i32(station).i32(command).i32(replyBufferSize).i32(dataLength).i32(intParam).i32(reserved);
    w.i32(firstIndex).i32(operandCount);
    w.bytes(data.data(), DataSize);
    return out;
}

bool ScpRequestBlock::fromBytes(const QByteArray &bytes, qsizetype offset)
{
    LeReader r(bytes, offset);
    // Tested before the first assignment, so short input leaves the block as it was.
    if (!r.has(Size))
        return false;
    blockLength = r.i32();
    requestCode = r.i32();
    sequence = r.i32();
    async = r.i32();
    result = r.i32();
    abandoned = r.i32();
    completionThreadId = r.i32();
    addressParam = r.u32();
    statisticsAddress = r.u32();
    timings.fromBytes(bytes, r.pos());
    // The timings are parsed by position, not through the reader; the skip moves it on to station,
    // 36 + 44 = 80.
    r.skip(ScpLinkTimings::Size);
    station = r.i32();
    command = r.i32();
    replyBufferSize = r.i32();
    dataLength = r.i32();
    intParam = r.i32();
    reserved = r.i32();
    firstIndex = r.i32();
    operandCount = r.i32();
    r.read(data.data(), DataSize);
    return r.ok();
}
