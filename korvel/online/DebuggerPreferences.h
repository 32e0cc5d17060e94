#pragma once

#include <QString>

struct DebuggerListRecord;
struct DebuggerPlacement;
class InspectList;
class TDebuggerCom;

// The debugger's layout of the project preferences' debugger list record (1000 bytes):
// a signed 32-bit word at byte 0, 0 while the inspect list stored in the record is still
// to be taken over by the debugger and -1 once it was (the list then lives in the list
// file .DGS); from byte 200, 50 entries of 8 bytes {operand type: 32-bit; operand
// number: signed 16-bit; 2 bytes 0}, used from the first on, the first of type 0 ending
// them. The other bytes are kept as they are.
namespace StoredDebuggerList {

constexpr int TakenOverOffset = 0;
constexpr int EntriesOffset = 200;
constexpr int EntrySize = 8;
constexpr int EntryCount = 50;
constexpr int TakenOverMark = -1;

bool IsTakenOver(const DebuggerListRecord &record);
void SetTakenOver(DebuggerListRecord &record, bool takenOver);

// The stored entries into `list` (replacing it): up to the first empty one, at most 50;
// entries of a type the list does not take are dropped. The list is left modified.
void ReadEntries(const DebuggerListRecord &record, InspectList &list);
// The list's entries into the record (the rest of the 50 zeroed); the mark is untouched.
void WriteEntries(const InspectList &list, DebuggerListRecord &record);

} // namespace StoredDebuggerList

// The inspect list of a debugger that starts: when the stored list was taken over
// already, or a list file `listFile` exists, that file is loaded (its failure is returned
// and leaves the list empty); otherwise the stored entries, when there are any, are copied
// into the list, the record is marked as taken over and the list is modified, so that the
// list file receives it at close. An empty stored list leaves record and list unmodified.
int TakeOverDebuggerList(DebuggerListRecord &record, InspectList &list, const QString &listFile);

// The stored poll period and decimals of the debugger settings into the engine (a stored
// 0 keeps the engine's default).
void ApplyDebuggerPlacement(const DebuggerPlacement &placement, TDebuggerCom &com);
