// Feeds random INI text, stored as a script file, to the inspect-list loader and checks
// that the list it keeps holds only types it takes, compact from the first entry on. The
// same bytes also go through the stored list of the project preferences and through the
// readers of typed values, which must accept only their documented forms.
#include "korvel/project/ProjectPreferences.h"
#include "korvel/online/DebuggerPreferences.h"
#include "korvel/online/InspectList.h"
#include "korvel/online/TDebuggerCom.h"
#include "support/TScriptFile.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkList(const InspectList &list)
{
    const int n = list.Count();
    check(n <= InspectList::Capacity);
    for (int i = 0; i < n; ++i)
        check(InspectList::Accepts(list.At(i).type));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The stored list: whatever the record holds.
    DebuggerListRecord record;
    record.Data = bytes.left(DebuggerListRecord::Size);
    InspectList stored;
    StoredDebuggerList::ReadEntries(record, stored);
    checkList(stored);

    // Typed values.
    const QString text = QString::fromLatin1(bytes);
    const QString line = text.left(16);
    double number = 0;
    if (ReadEditedNumber(line, QStringLiteral(","), number) == 0 && line.contains(QLatin1Char('H')))
        check(number >= -32768 && number <= 32767);
    for (int type : {int(TDebuggerCom::TypeR), int(TDebuggerCom::TypeM), int(TDebuggerCom::TypeL),
                     int(TDebuggerCom::TypeD)}) {
        InspectValue v;
        if (ParseInspectValue(line, type, v) != 0)
            continue;
        if (type == TDebuggerCom::TypeR)
            check(v.integer == 0 || v.integer == 255);
        else if (type == TDebuggerCom::TypeM)
            check(v.integer >= -32768 && v.integer <= 32767);
        else if (type == TDebuggerCom::TypeD)
            check(std::isfinite(v.real));
    }

    // The list file, as its bytes.
    TScriptFile script;
    script << QStringLiteral("[DPL_SESSION]");
    for (const QString &l : text.split(QLatin1Char('\n')))
        script << l;
    QByteArray file;
    if (script.ToBytes(file) != 0)
        return 0;
    InspectList list;
    if (list.LoadListBytes(file) != 0)
        return 0;
    checkList(list);
    return 0;
}
