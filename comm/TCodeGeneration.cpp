/*
 * Reads, checks and writes code files, which hold a fixed-size header with block descriptors
 * followed by a body in which the blocks lie back to back. TFileMannager supplies the container
 * around both, and its own header is not part of the sizes used here. Reading from a path and from
 * bytes differs only in how the container is opened; both then share readHeader and readBody.
 * Reading the header checks only the format, so CheckBlocks has to be called with the body length
 * before the blocks are relied on.
 */
#include "comm/TCodeGeneration.h"

#include "support/ByteBuffer.h"
#include "support/DayCount.h"

#include <QFileInfo>

using namespace CodeFileError;

// The order of the fields is the file layout and must stay the same as in write.
void CodeFileHeader::read(LeReader &in)
{
    format = in.i32();
    environmentId = in.i32();
    environmentVersion = in.i32();
    deviceModel = in.i32();
    firmwareType = in.i32();
    firmwareVersion = in.i32();
    reserved24 = in.i32();
    deviceVariant = in.i32();
    created = in.f64();
    in.read(reserved40.data(), qsizetype(reserved40.size()));
    blockCount = in.i32();
    // All descriptor slots are stored, used or not, which keeps the header at one size whatever
    // blockCount says.
    for (CodeBlockDescriptor &b : blocks) {
        b.loadAddress = in.i32();
        b.length = in.i32();
        b.typeFlags = in.i32();
        b.reserved = in.i32();
    }
    in.read(reserved236.data(), qsizetype(reserved236.size()));
}

void CodeFileHeader::write(LeWriter &out) const
{
    out.i32(format).i32(environmentId).i32(environmentVersion).i32(deviceModel).i32(firmwareType);
    out.i32(firmwareVersion).i32(reserved24).i32(deviceVariant).f64(created);
    out.bytes(reserved40.data(), qsizetype(reserved40.size()));
    out.i32(blockCount);
    for (const CodeBlockDescriptor &b : blocks)
        out.i32(b.loadAddress).i32(b.length).i32(b.typeFlags).i32(b.reserved);
    out.bytes(reserved236.data(), qsizetype(reserved236.size()));
}

QByteArray CodeFileHeader::toBytes() const
{
    QByteArray out;
    out.reserve(Size);
    LeWriter w(out);
    write(w);
    return out;
}

bool CodeFileHeader::fromBytes(const QByteArray &bytes)
{
    // Too few bytes leave the header unchanged; bytes beyond Size are ignored.
    if (bytes.size() < Size)
        return false;
    LeReader in(bytes);
    read(in);
    return true;
}

int32_t AddressEntry(const std::vector<int32_t> *addresses, int index)
{
    // A missing list or one that is too short gives -1, which CheckBlocks takes as "use the
    // block's own address". The index must not be negative.
    return addresses && index < int(addresses->size()) ? (*addresses)[size_t(index)] : -1;
}

int CodeFileHeader::CheckBlocks(qint64 bodyLength, const std::vector<int32_t> *addresses) const
{
    // Must come first, because blockCount limits the index into the fixed descriptor array below.
    if (blockCount < 0 || blockCount > MaxBlocks)
        return InvalidBlockLength;
    qint64 remaining = bodyLength;
    for (int i = 0; i < blockCount; ++i) {
        const CodeBlockDescriptor &b = blocks[size_t(i)];
        // Counted in 64 bits, so large lengths do not overflow. With a body of 100, blocks of 60
        // and 50 reach -10 and fail here, while 60 and 30 leave 10 and fail after the loop.
        remaining -= b.length;
        if (b.length < 0 || remaining < 0)
            return InvalidBlockLength;
        const int32_t entry = AddressEntry(addresses, i);
        // -2 exempts the block from the address and type tests; its length has already been
        // counted.
        if (entry == -2)
            continue;
        // An entry other than -1 replaces the address in the descriptor, so only the address in
        // effect must not be negative.
        if ((entry == -1 ? b.loadAddress : entry) < 0)
            return InvalidLoadAddress;
        if (b.type() != CodeBlockDescriptor::FlashBlock && b.type() != CodeBlockDescriptor::MemoryBlock)
            return InvalidBlockType;
    }
    // The body has no checksum: bytes after the last block mean a damaged file, which
    // no writer produces.
    if (remaining != 0)
        return InvalidBlockLength;
    return 0;
}

qint64 CodeFileHeader::BlockOffset(int index) const
{
    if (index < 0 || index >= MaxBlocks)
        return -1;
    qint64 offset = 0;
    // Adds up the lengths before the block: with 60 and 30, block 2 starts at 90. The index is
    // held against MaxBlocks, not blockCount, so the caller must know that the block is in use.
    for (int i = 0; i < index; ++i) {
        if (blocks[size_t(i)].length < 0)
            return -1;
        offset += blocks[size_t(i)].length;
    }
    return offset;
}

int TCodeGeneration::ReadCodeFileHeader(const QString &path, CodeFileHeader &header, qint64 &bodyLength) const
{
    TFileMannager file;
    const int st = file.OpenFile(path, 0);
    if (st != 0)
        return st;
    return readHeader(file, TFileMannager::GetDataSize(path), header, bodyLength);
}

int TCodeGeneration::ReadCodeFileHeaderBytes(const QByteArray &fileBytes, CodeFileHeader &header,
                                             qint64 &bodyLength) const
{
    TFileMannager file;
    const int st = file.OpenBytes(fileBytes, 0);
    if (st != 0)
        return st;
    // The bytes include the container's header, which has to come off to get the data size.
    return readHeader(file, fileBytes.size() - TFileMannager::HeaderSize, header, bodyLength);
}

int TCodeGeneration::readHeader(TFileMannager &file, qint64 dataSize, CodeFileHeader &header, qint64 &bodyLength) const
{
    QByteArray bytes;
    int st = file.Read(bytes, CodeFileHeader::Size);
    // Closes before the status is tested, so both outcomes release the file.
    file.Close();
    if (st != 0)
        return st;
    CodeFileHeader read;
    read.fromBytes(bytes);
    // Handed out before the format test: after InvalidCodeFile the caller can still look at the
    // fields, but bodyLength is not set.
    header = read;
    // Integer division accepts the formats 1100 to 1199; 1200 gives 12 and is refused.
    if (header.format / 100 != 11)
        return InvalidCodeFile;
    bodyLength = dataSize - CodeFileHeader::Size;
    return 0;
}

QByteArray TCodeGeneration::ReadCodeFileBody(const QString &path, qint64 &length, int &status) const
{
    TFileMannager file;
    status = file.OpenFile(path, 0);
    if (status != 0)
        return {};
    return readBody(file, TFileMannager::GetDataSize(path), length, status);
}

QByteArray TCodeGeneration::ReadCodeFileBodyBytes(const QByteArray &fileBytes, qint64 &length, int &status) const
{
    TFileMannager file;
    status = file.OpenBytes(fileBytes, 0);
    if (status != 0)
        return {};
    return readBody(file, fileBytes.size() - TFileMannager::HeaderSize, length, status);
}

QByteArray TCodeGeneration::readBody(TFileMannager &file, qint64 dataSize, qint64 &length, int &status) const
{
    // Set even when the reading fails, so it is the expected length and not proof of a body.
    length = dataSize - CodeFileHeader::Size;
    QByteArray body;
    if (length < 0 || file.Seek(CodeFileHeader::Size, 0) < 0) {
        status = file.ErrorBase() + FileError::ReadFailed;
    } else if (length > 0) {
        status = file.Read(body, length);
        if (status != 0)
            body.clear();
    }
    file.Close();
    return body;
}

int TCodeGeneration::WriteCodeFile(const QString &path, CodeFileHeader header, const QByteArray &image,
                                   int fileType, const QString &description, const FileHeaderTexts &texts) const
{
    // The header is a copy, so the format and time set here do not reach the caller's object. Its
    // block descriptors are written as given, without a check against the image.
    header.format = CodeFileHeader::CurrentFormat;
    header.created = DayCountNow();
    TFileMannager file(texts);
    int st = file.CreateFile(path, description, true, fileType);
    // Each step runs only if the one before succeeded, so st keeps the first error.
    if (st == 0)
        st = file.Write(header.toBytes());
    if (st == 0 && !image.isEmpty())
        st = file.Write(image);
    if (file.CloseIfFailed(st) != 0)
        return st;
    // Closing can fail as well, so its result decides whether the file counts as written.
    return file.Close();
}
