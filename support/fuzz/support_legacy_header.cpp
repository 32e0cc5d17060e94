// Opens fuzzed files as legacy-header files.
#include "support/LegacyFile.h"
#include "support/fuzz/FuzzTemp.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CheckLegacyHeader(bytes, 600);
    LegacyFileHeader::ComputeCheck(bytes);

    // Inputs whose first byte is even get their check fixed, so that the fuzzer gets past it.
    QByteArray file = bytes;
    if (file.size() >= LegacyFileHeader::Size && (data[0] & 1) == 0) {
        const int16_t check = LegacyFileHeader::ComputeCheck(file);
        file[99] = char(check & 0xFF);
        file[100] = char((check >> 8) & 0xFF);
    }
    const QString path =
        writeFuzzFile("legacy.bin", reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()));
    LegacyFileHeader h;
    if (OpenLegacyFile(path, h, 0, LegacyOpenMode::Read) == 0) {
        GetLegacyDataSize(h);
        h.file()->read(256);
        h.pack();
    }
    CloseLegacyFile(h);
    return 0;
}
