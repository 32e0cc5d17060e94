#pragma once

#include "comm/RecordsGI.h"
#include "korvel/online/InspectList.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct DebuggerLinks;
struct LadderCell;
class TDebuggerCom;
class TLdProgAcs;
class TMplComPort;
class TOperandDescription;

// The controller status copies of the debugger view, read on request: the first-
// generation status record and the second- and third-generation status bases. Byte 0 of
// a second- or third-generation status is copied into the first-generation record too,
// so that the run and program tests read one record for every generation.
class DebuggerStatus
{
public:
    int Read(const DebuggerLinks &links);
    // The same status without waiting: read on the port's worker at the directory read
    // before, `done` gets the result and the record (the first generation's status
    // record, else the status base) as an event; Take keeps it. 0 when posted.
    static int ReadAsync(const DebuggerLinks &links, std::function<void(int, const QByteArray &)> done);
    int Take(int generation, int r, const QByteArray &record);
    // The status flags the window gets with 51290: bit 0 program present, bit 1 running,
    // bit 2 step mode.
    int Flags(int generation) const;
    // Status-bar texts: polling ("...Updating", else "FREEZE" on blink ticks), and the
    // program state ("...Running" or the step-mode text while running; "STOPPED" or
    // "NO PROG." on blink ticks otherwise).
    static QString PollingText(bool polling, bool blink);
    QString ProgramText(int generation, bool blink) const;

    StatusGI First;
    QByteArray Second = QByteArray(16, '\0');
    QByteArray Third = QByteArray(19, '\0');
};

// The debugger's rules and commands that need no window.
namespace DebuggerControl {

// Status codes.
constexpr int NoSupport = 30661, StepNotActive = 30662, InvalidForceType = 30658;

// The operand types the engine reads (and so may watch): R, M, D, I, O, E, S and L.
bool IsWatchType(int type);
// The operand types whose cells show the live value text: M, D, E, S, K, L, Q, X, W, Y.
bool ShowsValueText(int type);
// The cell's live drawing code: for contacts and outputs from the operand's bit value and
// force state (109 when the value cannot be read), else 128 (drawn by element code).
int CellDrawState(const TDebuggerCom &com, const LadderCell &cell);

// Rebuilds the engine's watch set from the cells of `rows` program lines from `firstLine`
// and the inspect list, then the read blocks; the result of the block building. Only
// operand types the engine reads are watched, so that inspected constants never fail it.
int RebuildWatch(TDebuggerCom &com, const TLdProgAcs *program, int firstLine, int rows, const InspectList &list);

// The popup states for the cursor cell's operand type and force state.
struct PopupState {
    bool forceEnabled = false;
    bool forceOnEnabled = false;
    bool forceOffEnabled = false;
    bool releaseEnabled = false;
    bool inspectVisible = false;
    bool changeVisible = false;
    bool toggleVisible = false;
};
PopupState PopupFor(int type, int forceState);

// The engine commands of the popup tags 7 (toggle contact) and 20..23 (force on, force
// off, release, release all); 30658 for any other tag.
int RunEngineTag(TDebuggerCom &com, int tag, int type, int number);

// Writes one value of an R (0 or 255), M, D or L operand; other types write nothing.
int WriteValue(const DebuggerLinks &links, int type, int index, const InspectValue &value);
// A value typed into a ladder cell: checked (30660) and written.
int WriteEditedValue(const DebuggerLinks &links, int type, int index, double value);
// A value typed for an inspect-list entry: parsed for the entry's type (19280) and
// written; entries of other types write nothing.
int WriteInspectValue(const DebuggerLinks &links, const InspectList &list, int position, const QString &text);
// What the user is told when a value typed for an inspect-list entry was not written: for
// a refused text (19280) the value, the operand ("M0010") and what the operand takes; for
// any other status the value, the operand and that status's text (a line that went away
// names `port` with the line's own cause).
QString InspectNotWrittenText(const InspectList::Entry &entry, const QString &typed, int station, int status,
                              TMplComPort *port = nullptr);

// The inspect-list texts: the hint (the operand's description), the value, and a memo line
// "%c%04d: %s".
QString InspectHint(const InspectList &list, int position, const TOperandDescription *descriptions);
QString InspectValueText(TDebuggerCom &com, const InspectList &list, int position, int &type);
QString InspectLine(TDebuggerCom &com, const InspectList::Entry &entry);

// Command 316: runs one cycle of a controller in step mode (30661 first generation, 30662
// when step mode is not active).
int StepOneCycle(const DebuggerLinks &links);

} // namespace DebuggerControl
