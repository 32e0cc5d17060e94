// Extracts fuzzed group-file archives into a private folder, emptied after each run.
#include "support/TGroupFiles.h"
#include "support/fuzz/FuzzTemp.h"

#include "support/ByteBuffer.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A valid header, its entry count from the second byte, in front of half the inputs.
    const QByteArray archive = fuzzInputWithHeader(data, size, 2, [&] {
        QByteArray header;
        LeWriter w(header);
        w.bytes(TGroupFiles::Signature).padTo(32).i16(1101).i16(102).i16(int16_t(data[1] % 8)).padTo(102);
        return header;
    });
    const QString dest = fuzzPath("extract");
    TGroupFiles g;
    g.SetPasswordHandler([](const std::optional<QByteArray> &) { return 0; });
    QStringList out;
    g.ReadArchiveBytes(archive, dest, int(size % 3), out);
    for (const QString &p : out)
        if (!p.startsWith(dest + QLatin1Char('/')))
            __builtin_trap(); // an extracted path outside the destination
    QDir(dest).removeRecursively();
    return 0;
}
