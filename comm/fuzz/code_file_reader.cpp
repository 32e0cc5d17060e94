// Feeds random bytes to the code-file reader as the data of a typed file (and, for half
// the inputs, as the raw file), and checks that a file whose blocks pass the whole-file
// check never places a block outside its data.
#include "comm/TCodeGeneration.h"
#include "support/TFileMannager.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray file = input;
    if (size % 2 == 0)
        file = TFileMannager::BuildHeader({}, QStringLiteral("fuzz"), 102) + input;
    TCodeGeneration reader;
    CodeFileHeader header;
    qint64 bodyLength = -1;
    if (reader.ReadCodeFileHeaderBytes(file, header, bodyLength) != 0)
        return 0;
    int status = -1;
    qint64 length = -1;
    const QByteArray body = reader.ReadCodeFileBodyBytes(file, length, status);
    if (status != 0)
        return 0;
    check(body.size() == length && length == bodyLength);
    if (header.CheckBlocks(bodyLength) == 0) {
        for (int i = 0; i < header.blockCount; ++i) {
            const qint64 at = header.BlockOffset(i);
            check(at >= 0 && at + header.blocks[size_t(i)].length <= body.size());
            check(header.blocks[size_t(i)].loadAddress >= 0);
        }
    }
    return 0;
}
