// Opens fuzzed files as legacy-header files, through the byte-buffer open that the file
// open shares its header reader with (a test pins that both give the same result).
#include "support/ByteBuffer.h"
#include "support/LegacyFile.h"
#include "support/fuzz/FuzzTemp.h"

#include <QIODevice>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    CheckLegacyHeader(bytes, 600);
    LegacyFileHeader::ComputeCheck(bytes);

    // Inputs whose first byte is even get their check fixed, so that the fuzzer gets past it.
    QByteArray file = bytes;
    if (file.size() >= LegacyFileHeader::Size && (data[0] & 1) == 0) {
        LeWriter(file).setI16(99, LegacyFileHeader::ComputeCheck(file));
    }
    LegacyFileHeader h;
    if (OpenLegacyBytes(file, h, 0) == 0) {
        GetLegacyDataSize(h);
        h.device()->read(256);
        h.pack();
    }
    CloseLegacyFile(h);
    return 0;
}
