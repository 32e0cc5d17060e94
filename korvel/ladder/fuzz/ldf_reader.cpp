// Fuzzes the .LDF reader, then moves the entries with line edits and writes them back.
#include "korvel/ladder/TLadderDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QDir::temp().filePath(QStringLiteral("ladder_fuzz_%1.LDF").arg(QCoreApplication::applicationPid()));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TLadderDocument doc;
    for (int line = 0; line < 20; ++line)
        doc.CellAt(line, 0)->word[0] = 2;
    if (doc.ReadDocumentation(path) == 0) {
        doc.InsertLine(3, true);
        doc.DeleteLine(5, false);
        doc.DeleteLine(0, true);
        doc.GrowDocumentation(1);
        doc.WriteDocumentation(path);
        doc.ReadDocumentation(path);
    }
    QFile::remove(path);
    return 0;
}
