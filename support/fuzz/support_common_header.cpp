// Opens fuzzed files as typed-file containers (over their bytes, as the readers do) and
// reads them.
#include "support/TFileMannager.h"
#include "support/fuzz/FuzzTemp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    TFileMannager::CheckHeader(bytes, 106);
    int a, b, c;
    TFileMannager::ParseWriterVersion(bytes.left(16), a, b, c);

    // A valid header, its file type from the first byte, in front of half the inputs.
    const QByteArray file = fuzzInputWithHeader(data, size, 1, [&] {
        return TFileMannager::BuildHeader({}, QStringLiteral("x"), data[0]);
    });
    TFileMannager fm;
    if (fm.OpenBytes(file, 0) == 0) {
        fm.GetWriterVersion(a, b, c);
        int type = 0;
        fm.GetVersion(type);
        char buf[64];
        fm.Read(buf, sizeof buf);
        fm.Seek(0, 0);
        QByteArray all;
        fm.ReadAll(all);
        fm.Seek(-3, 2);
        fm.Close();
    }
    return 0;
}
