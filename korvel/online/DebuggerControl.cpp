/*
 * Reads the controller's status, decides what the ladder cells, the popup menu and the inspect
 * list show, and writes operand values. DebuggerStatus keeps the last good status, from which
 * Flags and the program text are answered without a new request. RebuildWatch tells the
 * TDebuggerCom which operands to watch, and the drawing and inspect functions later take their
 * values from that same object. Writes bypass it: a typed text or number is checked first and then
 * goes through WriteValue to the port. The functions that send requests return 0 on success and -1
 * when the link they need is missing.
 */
#include "korvel/online/DebuggerControl.h"

#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLdProgAcs.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/online/TDebuggerCom.h"
#include "comm/PortFailureText.h"
#include "support/Texts.h"

#include <cstring>

using T = TDebuggerCom;

namespace {

int stationOf(const DebuggerLinks &links)
{
    // Without an SCP port the station is -1, and the callers pass that on unchecked.
    return links.scp ? links.scp->Station() : -1;
}

// Codes outside this list are drawn without a value, so CellDrawState never looks up their
// operand.
bool isDrawnElement(int code)
{
    switch (code) {
    case 2: case 3: case 4: case 22: case 23: case 42: case 46: case 47: return true;
    default: return false;
    }
}

} // namespace

// ---- status --------------------------------------------------------------------------------

int DebuggerStatus::Read(const DebuggerLinks &links)
{
    const int s = stationOf(links);
    if (links.generation == 1) {
        if (!links.plc)
            return -1;
        StatusGI status;
        const int r = links.plc->ReadStatus(s, status);
        // The record is turned back into bytes so that both generations' answers are stored by the
        // same Take().
        return Take(1, r, status.toBytes());
    }
    if (!links.gii || links.generation < 2 || links.generation > 4)
        return -1;
    QByteArray record;
    const int r = links.gii->ReadStatus(LaterFamily(links.generation), s, record, TGIIPlcAccess::RefreshDirectory);
    return Take(links.generation, r, record);
}

// Stores nothing in this object: `done` receives the status and the raw record, and First, Second
// and Third change only when these are given to Take() with the same generation. When -1 is
// returned for a missing link or an unsupported generation, `done` is not called.
int DebuggerStatus::ReadAsync(const DebuggerLinks &links, std::function<void(int, const QByteArray &)> done)
{
    const int s = stationOf(links);
    if (links.generation == 1) {
        if (!links.plc)
            return -1;
        return links.plc->ReadStatusAsync(s, [done](int r, const StatusGI &status) {
            if (done)
                done(r, status.toBytes());
        });
    }
    if (!links.gii || links.generation < 2 || links.generation > 4)
        return -1;
    return links.gii->ReadStatusAsync(LaterFamily(links.generation), s, std::move(done));
}

int DebuggerStatus::Take(int generation, int r, const QByteArray &record)
{
    // A failed read keeps the previous copies, so the texts and flags go on showing the last good
    // status.
    if (r != 0)
        return r;
    if (generation == 1) {
        First = StatusGI::fromBlock(record);
        return 0;
    }
    // Generations 2 and 3 share Second; generation 4 has Third to itself. Flags and ProgramText
    // must choose the same way.
    QByteArray &copy = generation == 4 ? Third : Second;
    copy = record;
    // Mirrors the flag byte into First, because ProgramText asks First whether a program is
    // present and running for every generation. Only the low byte is replaced: word0 0x1203 with a
    // first byte 0x07 becomes 0x1207. An empty record leaves word0 alone.
    if (!copy.isEmpty())
        First.word0 = uint16_t((First.word0 & 0xFF00) | uint8_t(copy[0]));
    return 0;
}

int DebuggerStatus::Flags(int generation) const
{
    // Generation 1 is cut to the program and running bits, so step mode never appears in its
    // flags. Later generations give their whole first byte, or 0 before a record was taken.
    if (generation == 1)
        return First.word0 & 0x03;
    const QByteArray &copy = generation == 4 ? Third : Second;
    return copy.isEmpty() ? 0 : uint8_t(copy[0]);
}

QString DebuggerStatus::PollingText(bool polling, bool blink)
{
    if (polling)
        return LoadText(40280);
    // The empty string is the dark half of the blinking; the polling text stays steady.
    return blink ? LoadText(40281) : QString();
}

QString DebuggerStatus::ProgramText(int generation, bool blink) const
{
    if (TPlcAccess::IsRunning(First)) {
        const QByteArray &copy = generation == 4 ? Third : Second;
        // Generation 1 is excluded because it has no record of its own here, and Second may still
        // hold another controller's. A first byte of 0x07 gives 0x04 under the mask and so selects
        // the step text.
        const bool step = generation > 1 && !copy.isEmpty() && (uint8_t(copy[0]) & 0x0C);
        return LoadText(step ? 30663 : 40282);
    }
    if (!blink)
        return QString();
    return LoadText(TPlcAccess::HasProgram(First) ? 40283 : 40284);
}

// ---- rules ---------------------------------------------------------------------------------

namespace DebuggerControl {

bool IsWatchType(int type)
{
    switch (type) {
    case T::TypeR: case T::TypeM: case T::TypeD: case T::TypeI: case T::TypeO: case T::TypeE: case T::TypeS:
    case T::TypeL:
        return true;
    default:
        return false;
    }
}

bool ShowsValueText(int type)
{
    switch (type) {
    case T::TypeM: case T::TypeD: case T::TypeE: case T::TypeS: case T::TypeK: case T::TypeL: case T::TypeQ:
    case T::TypeX: case T::TypeW: case T::TypeY:
        return true;
    default:
        return false;
    }
}

int CellDrawState(const TDebuggerCom &com, const LadderCell &cell)
{
    const int code = TBaseLadElement::ElementCode(cell);
    // Decided before the operand is looked up, so elements without a live state cost no query.
    if (!isDrawnElement(code))
        return CellDrawCode(code, false, 0, 0);
    const int type = TBaseLadElement::OperandType(cell);
    const int number = TBaseLadElement::OperandNumber(cell);
    int value = 0;
    // A value not read since the link was lost is drawn unknown, not as its last picture.
    if (com.BitValue(type, number, value) != 0 || !com.IsFresh(type, number))
        return CellDrawCode(code, false, 0, 0);
    return CellDrawCode(code, true, value, com.ForceState(type, number));
}

// The watch is built anew each time: it is emptied, filled from the visible rows and the inspect
// list, and only then divided into blocks by BuildBlocks, whose result is returned. Rows past the
// program's last line are cut off, and without a program only the inspect entries are watched.
int RebuildWatch(TDebuggerCom &com, const TLdProgAcs *program, int firstLine, int rows, const InspectList &list)
{
    com.ResetWatch();
    if (program) {
        for (int line = firstLine; line < firstLine + rows && line < TLdProgAcs::Lines; ++line)
            for (int column = 0; column < TLdProgAcs::Columns; ++column) {
                const LadderCell *cell = program->CellAt(line, column);
                // Type 0 for a missing cell fails IsWatchType, which keeps the null pointer from
                // being dereferenced below.
                const int type = cell ? TBaseLadElement::OperandType(*cell) : 0;
                if (IsWatchType(type))
                    com.AddWatch(type, TBaseLadElement::OperandNumber(*cell));
            }
    }
    // Inspected operands are added wherever they are used, as their values are shown even when no
    // visible cell has them.
    for (int p = 0; p < list.Count(); ++p)
        if (IsWatchType(list.At(p).type))
            com.AddWatch(list.At(p).type, list.At(p).number);
    return com.BuildBlocks();
}

// Force state 2 means forced on, 1 forced off and 0 not forced, the same numbers RunEngineTag
// passes to Force. With state 2, forcing on is disabled while forcing off and releasing stay
// enabled.
PopupState PopupFor(int type, int forceState)
{
    PopupState s;
    if (type == T::TypeI || type == T::TypeO) {
        s.forceEnabled = true;
        s.forceOnEnabled = forceState != 2;
        s.forceOffEnabled = forceState != 1;
        s.releaseEnabled = forceState != 0;
    }
    s.inspectVisible = InspectList::Accepts(type);
    s.changeVisible = type == T::TypeM || type == T::TypeD || type == T::TypeL;
    s.toggleVisible = type == T::TypeR;
    return s;
}

int RunEngineTag(TDebuggerCom &com, int tag, int type, int number)
{
    // ToggleContact gets no type, which fits PopupFor offering the toggle for TypeR alone. An
    // unknown tag sends nothing.
    switch (tag) {
    case 7: return com.ToggleContact(number);
    case 20: return com.Force(type, number, 2);
    case 21: return com.Force(type, number, 1);
    case 22: return com.Force(type, number, 0);
    case 23: return com.Force(type, number, 4);
    default: return InvalidForceType;
    }
}

// ---- writes --------------------------------------------------------------------------------

int WriteValue(const DebuggerLinks &links, int type, int index, const InspectValue &value)
{
    TMplComPort *port = links.port;
    const int s = stationOf(links);
    // Four bytes hold the widest operand; TypeR uses one of them, TypeM two, TypeD and TypeL all
    // four.
    uint8_t bytes[4] = {};
    switch (type) {
    case T::TypeR:
        bytes[0] = value.integer ? 255 : 0;
        return port ? port->WriteROperands(s, index, false, bytes, 1) : -1;
    case T::TypeM: {
        // Keeps only 16 bits, so the value must already be in range: 65541 would be written as 5.
        const int16_t v = int16_t(value.integer);
        std::memcpy(bytes, &v, 2);
        return port ? port->WriteMOperands(s, index, false, bytes, 1) : -1;
    }
    case T::TypeD:
        std::memcpy(bytes, &value.real, 4);
        return port ? port->WriteDOperands(s, index, false, bytes, 1) : -1;
    case T::TypeL:
        std::memcpy(bytes, &value.integer, 4);
        return port ? port->WriteLOperands(s, index, false, bytes, 1) : -1;
    // Other types return 0 with nothing sent, so 0 alone does not prove that a write took place.
    default:
        return 0;
    }
}

int WriteEditedValue(const DebuggerLinks &links, int type, int index, double value)
{
    InspectValue checked;
    // A refused value ends here with its own status, before the port is used.
    if (const int r = CheckEditedValue(type, value, checked))
        return r;
    return WriteValue(links, type, index, checked);
}

int WriteInspectValue(const DebuggerLinks &links, const InspectList &list, int position, const QString &text)
{
    if (position < 0 || position >= InspectList::Capacity)
        return 0;
    const InspectList::Entry &e = list.At(position);
    // These are the types WriteValue can send; a type added there must be added here too. Anything
    // else, like a position outside the list, gives 0 without parsing the text.
    if (e.type != T::TypeR && e.type != T::TypeM && e.type != T::TypeD && e.type != T::TypeL)
        return 0;
    InspectValue value;
    if (const int r = ParseInspectValue(text, e.type, value))
        return r;
    return WriteValue(links, e.type, e.number, value);
}

QString InspectNotWrittenText(const InspectList::Entry &entry, const QString &typed, int station, int status,
                              TMplComPort *port)
{
    const QString operand = TBaseLadElement::OperandLetter(entry.type) + QString::asprintf("%04d", int(entry.number));
    // Any status but InvalidInspectValue is treated as a failed transfer, so the text names the
    // station and adds the port's cause. InvalidInspectValue means the typed text was refused, and
    // the message then depends on the operand's type.
    if (status != InvalidInspectValue)
        return LoadText(59687).arg(typed.trimmed(), operand, LoadText(59691).arg(station)) + QLatin1Char(' ')
               + PortFailureText::causeOnPortEnded(port, status, station);
    // What ParseInspectValue takes for each type.
    const int text = entry.type == T::TypeR   ? 59682
                     : entry.type == T::TypeM ? 59689
                     : entry.type == T::TypeL ? 59690
                                              : 59685;
    return LoadText(text).arg(typed.trimmed(), operand);
}

// ---- inspect texts ---------------------------------------------------------------------------

QString InspectHint(const InspectList &list, int position, const TOperandDescription *descriptions)
{
    if (position < 0 || position >= InspectList::Capacity || !descriptions)
        return QString();
    const InspectList::Entry &e = list.At(position);
    if (e.type == 0 || !descriptions->HasEntry(e.type, e.number))
        return QString();
    return descriptions->DescriptionText(e.type, e.number);
}

QString InspectValueText(TDebuggerCom &com, const InspectList &list, int position, int &type)
{
    // Cleared first, so that the caller sees type 0 along with the empty text for an unused or
    // outside position.
    type = 0;
    if (position < 0 || position >= InspectList::Capacity || list.At(position).type == 0)
        return QString();
    type = list.At(position).type;
    return com.ValueText(type, list.At(position).number, 0);
}

QString InspectLine(TDebuggerCom &com, const InspectList::Entry &e)
{
    // The entry must be in use, as type 0 is not caught here. Number 12 is printed as 0012 after
    // its letter.
    return QString::asprintf("%c%04d: ", TBaseLadElement::OperandLetter(e.type).toLatin1(), int(e.number))
           + com.ValueText(e.type, e.number, 0);
}

// ---- step ----------------------------------------------------------------------------------

int StepOneCycle(const DebuggerLinks &links)
{
    if (links.generation == 1)
        return NoSupport;
    if (links.generation < 2 || links.generation > 4)
        return -1;
    if (!links.gii)
        return -1;
    const int s = stationOf(links);
    QByteArray status;
    // Asks the controller again instead of relying on a stored DebuggerStatus, since the mode may
    // have changed after the last poll.
    int r = links.gii->ReadStatus(LaterFamily(links.generation), s, status, TGIIPlcAccess::RefreshDirectory);
    if (r != 0)
        return r;
    const bool step = TGIIPlcAccess::InStepMode(status);
    // A step is requested only in step mode; otherwise StepNotActive is returned and the
    // controller's mode is left as it was.
    return step ? links.gii->StepMode(s, true) : StepNotActive;
}

} // namespace DebuggerControl
