// Opens fuzzed files as typed-file containers and reads them.
#include "support/TFileMannager.h"
#include "support/fuzz/FuzzTemp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TFileMannager::CheckHeader(bytes, 106);
    int a, b, c;
    TFileMannager::ParseWriterVersion(bytes.left(16), a, b, c);

    // Inputs whose first byte is even get a valid header in front.
    QByteArray file = bytes;
    if (size > 0 && (data[0] & 1) == 0)
        file = TFileMannager::BuildHeader({}, QStringLiteral("x"), data[0]) + bytes.mid(1);
    const QString path =
        writeFuzzFile("header.bin", reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()));
    TFileMannager fm;
    if (fm.OpenFile(path, 0) == 0) {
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
