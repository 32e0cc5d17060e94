// Extracts fuzzed group-file archives into a private folder, emptied after each run.
#include "support/TGroupFiles.h"
#include "support/fuzz/FuzzTemp.h"

#include "support/ByteBuffer.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Inputs whose first byte is even get a valid header in front (entry count from the
    // second byte), so that the fuzzer works on the entries behind it.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size >= 2 && (data[0] & 1) == 0) {
        QByteArray header;
        LeWriter w(header);
        w.bytes(TGroupFiles::Signature).padTo(32).i16(1101).i16(102).i16(int16_t(data[1] % 8)).padTo(102);
        bytes = header + bytes.mid(2);
    }
    const QString path =
        writeFuzzFile("archive.grp", reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    const QString dest = fuzzPath("extract");
    TGroupFiles g;
    g.SetPasswordHandler([](const std::optional<QByteArray> &) { return 0; });
    QStringList out;
    g.ReadArchive(path, dest, int(size % 3), out);
    for (const QString &p : out)
        if (!p.startsWith(dest + QLatin1Char('/')))
            __builtin_trap(); // an extracted path outside the destination
    QDir(dest).removeRecursively();
    return 0;
}
