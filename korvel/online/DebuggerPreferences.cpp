#include "korvel/online/DebuggerPreferences.h"

#include "korvel/project/ProjectPreferences.h"
#include "korvel/online/InspectList.h"
#include "korvel/online/TDebuggerCom.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"

#include <QFileInfo>

namespace StoredDebuggerList {

namespace {

// The record as its full 1000 bytes, whatever was assigned to it.
QByteArray &sized(DebuggerListRecord &record)
{
    if (record.Data.size() != DebuggerListRecord::Size)
        record.Data.resize(DebuggerListRecord::Size, '\0');
    return record.Data;
}

} // namespace

bool IsTakenOver(const DebuggerListRecord &record)
{
    return LeReader(record.Data).i32At(TakenOverOffset) != 0;
}

void SetTakenOver(DebuggerListRecord &record, bool takenOver)
{
    LeWriter(sized(record)).setI32(TakenOverOffset, takenOver ? TakenOverMark : 0);
}

void ReadEntries(const DebuggerListRecord &record, InspectList &list)
{
    list.Clear();
    const LeReader in(record.Data);
    for (int i = 0; i < EntryCount; ++i) {
        const int at = EntriesOffset + i * EntrySize;
        const int32_t type = in.i32At(at);
        if (type == 0)
            break;
        if (InspectList::Accepts(type))
            list.Add(type, in.i16At(at + 4));
    }
    list.SetModified(true);
}

void WriteEntries(const InspectList &list, DebuggerListRecord &record)
{
    LeWriter out(sized(record));
    const int n = list.Count();
    for (int i = 0; i < EntryCount; ++i) {
        const int at = EntriesOffset + i * EntrySize;
        const InspectList::Entry e = i < n ? list.At(i) : InspectList::Entry {};
        out.setI32(at, e.type);
        out.setI16(at + 4, e.number);
        out.setU16(at + 6, 0);
    }
}

} // namespace StoredDebuggerList

int TakeOverDebuggerList(DebuggerListRecord &record, InspectList &list, const QString &listFile)
{
    // A list file present is newer than the stored list even while the record says it was
    // not taken over: the run that took it over and wrote the file ended before the
    // preferences were written (a kill, its work recovered into the project).
    if (StoredDebuggerList::IsTakenOver(record) || QFileInfo(platform::FilePaths::resolveNoCase(listFile)).isFile()) {
        const int r = list.LoadListFile(listFile);
        list.SetModified(false);
        return r;
    }
    StoredDebuggerList::ReadEntries(record, list);
    // An empty stored list has nothing to take over: opening the debugger changes nothing.
    if (list.Count() == 0) {
        list.SetModified(false);
        return 0;
    }
    StoredDebuggerList::SetTakenOver(record, true);
    return 0;
}

void ApplyDebuggerPlacement(const DebuggerPlacement &placement, TDebuggerCom &com)
{
    com.SetPollInterval(placement.RefreshMs);
    com.SetSmallDecimals(placement.SmallRealFormat);
    com.SetLargeDecimals(placement.LargeRealFormat);
}
