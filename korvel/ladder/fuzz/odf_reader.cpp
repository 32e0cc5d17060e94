// Fuzzes the .ODF reader; what it loads is written and read once more.
#include "korvel/ladder/TOperandDescription.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QDir::temp().filePath(QStringLiteral("ladder_fuzz_%1.ODF").arg(QCoreApplication::applicationPid()));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TOperandDescription d;
    d.Load(path);
    for (int type : {128, 512, 4096, 8192, 2}) {
        d.DescriptionText(type, 1);
        int index = 0;
        d.DefinedValueIndex(type, 1, index);
    }
    d.MoveEntry(2, 1, 2, 2);
    d.Save(path);
    d.Load(path);
    QFile::remove(path);
    return 0;
}
