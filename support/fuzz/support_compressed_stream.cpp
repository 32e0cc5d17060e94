// Decompresses fuzzed zlib streams.
#include "support/TZLibInterface.h"
#include "support/fuzz/FuzzTemp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Mode from the first byte: the input as it stands, a valid stream of the rest, or a
    // valid stream with one byte changed.
    QByteArray bytes = fuzzBytes(data, size);
    if (size >= 3 && data[0] % 3 != 0) {
        bytes = qCompress(bytes.mid(3)).mid(4); // qCompress puts a 4-byte length first
        if (data[0] % 3 == 2 && !bytes.isEmpty())
            bytes[data[1] % bytes.size()] = char(bytes[data[1] % bytes.size()] ^ char(data[2] | 1));
    }
    TZLibInterface z;
    QByteArray out;
    z.DecompressBytes(bytes, out);
    return 0;
}
