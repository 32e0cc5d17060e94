// Feeds random INI text, stored as a script file, to the inspect-list loader and checks
// that the list it keeps holds only types it takes, compact from the first entry on.
#include "korvel/online/InspectList.h"
#include "support/TScriptFile.h"

#include <QString>
#include <QTemporaryDir>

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
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KORVEL_WP.DGS"));
    TScriptFile script;
    script << QStringLiteral("[DPL_SESSION]");
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &line : text.split(QLatin1Char('\n')))
        script << line;
    if (script.Save(path) != 0)
        return 0;
    InspectList list;
    if (list.LoadListFile(path) != 0)
        return 0;
    const int n = list.Count();
    check(n <= InspectList::Capacity);
    for (int i = 0; i < n; ++i)
        check(InspectList::Accepts(list.At(i).type));
    return 0;
}
