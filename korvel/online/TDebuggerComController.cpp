/*
 * Keeps the local picture of the controller's bases and force table, and runs the commands that
 * depend on it. ReadBases fills the copies; ForceState and ForcedPoints only decode them, while
 * ForceSteps edits the force copy, writes the whole table back and then switches forcing on or off
 * to match. The bases have to be read before a force, because they say where outputs follow inputs
 * in the table; m_basesRead carries that condition between calls. The setters for presence and
 * running state send nothing: they only change flags and copies that later reads and commands
 * consult.
 */
#include "korvel/online/TDebuggerCom.h"

#include "comm/ScpStatus.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "support/ByteBuffer.h"

// What the engine reads of the controller itself and the commands it runs there: the
// program, I/O and description bases, the program's presence, the force table (the
// local copy, its state per point, forcing) and the program restart.

namespace {

constexpr int kCommandMs = 2500;
constexpr int kForceCommand = 135;
constexpr int kReloadCommand = 128;

} // namespace

// ---- bases ------------------------------------------------------------------------------

uint16_t TDebuggerCom::HeaderWord(int offset) const
{
    return LeReader(m_header).u16At(offset);
}

// Takes a word number, where HeaderWord and SpecWord take a byte offset: IoWord(4) reads the two
// bytes at offset 8.
uint16_t TDebuggerCom::IoWord(int n) const
{
    return LeReader(m_ioMap).u16At(2 * n);
}

uint16_t TDebuggerCom::SpecWord(int offset) const
{
    return LeReader(m_specBase).u16At(offset);
}

int TDebuggerCom::ReadControllerBases()
{
    return RunCommand([this] {
        const int r = ReadBases();
        // A failed read also clears an earlier success, so the next force reads the bases again
        // instead of using a half-replaced set.
        m_basesRead = r == 0;
        return r;
    });
}

void TDebuggerCom::ControllerChanged()
{
    MarkStale();
    // With -1 no index counts as readable, so what the former controller answered says nothing
    // about this one.
    m_readable.fill(-1);
    m_basesRead = false;
    m_presenceAwaited = true;
    m_stateRead = false;
}

void TDebuggerCom::SetProgramPresent(bool present)
{
    // Saved before the flag is overwritten. One flag means present and the other absent, so equal
    // values mark a change: true and true is a program that came, false and false one that went. A
    // repeated status with the same answer leaves the values fresh.
    const bool wasAbsent = m_programAbsent;
    m_programAbsent = !present;
    m_presenceAwaited = false;
    m_stateRead = true;
    // The controller answered: a cycle it failed before says nothing of it now.
    if (TMplComPort::StationUnreachable(m_lastPollResult))
        m_lastPollResult = 0;
    // Done at each status without a program, not just at the change; repeating it does no harm.
    if (!present) {
        m_basesRead = false;
        ClearForceCopies();
    }
    if (present && wasAbsent)
        m_imagesAwaitRun = true;
    // The controller changed under the values read so far (it restarted empty, or a
    // program came): they are unknown until read again.
    if (present == wasAbsent)
        MarkStale();
}

void TDebuggerCom::SetProgramRunning(bool running)
{
    // A status that finds the program stopped leaves the flag alone: once the program has run, its
    // images stay valid through a later stop.
    if (running)
        m_imagesAwaitRun = false;
}

void TDebuggerCom::ClearForceCopies()
{
    QByteArray gi;
    // Each generation has its own pattern for an unforced point: here the pair is 00 ff, in the
    // later table ff 00. ForceState reads both as 0.
    for (int e = 0; e < ForceEntriesGI; ++e)
        gi.append(QByteArray::fromHex("00ff00ff"));
    m_forceGI = gi;
    QByteArray gii;
    for (int w = 0; w < ForceWordsGII; ++w)
        gii.append(QByteArray::fromHex("ff00"));
    m_forceGII = gii;
    // Clears the active bit in the local copy only; nothing is sent. The size check covers a
    // program base that was not read yet.
    if (m_programBase.size() > ForceActiveByte())
        m_programBase[ForceActiveByte()] = char(uint8_t(m_programBase[ForceActiveByte()]) & ~0x04);
}

int TDebuggerCom::ReadBases()
{
    // Another program may hold other operand counts, and its images lie elsewhere: what
    // they hold is unknown until read at the places these bases give.
    m_readable.fill(-1);
    m_ioFresh = false;
    const int s = Station();
    if (Gen1()) {
        if (!m_links.plc)
            return -1;
        ProgramHeaderGI header;
        int r = m_links.plc->ReadProgramHeader(s, header);
        if (r != 0)
            return r;
        m_header = header.toBytes();
        QByteArray table;
        r = m_links.plc->ReadForceTable(s, table, header);
        if (r != 0)
            return r;
        // The controller's table is kept only as far as the local one reaches.
        m_forceGI = table.left(ForceEntriesGI * 4);
        // The fixed length lets ForceState and ForceSteps index the copy after checking only the
        // entry number.
        m_forceGI.resize(ForceEntriesGI * 4, '\0');
        if (m_programAbsent)
            ClearForceCopies();
        return 0;
    }
    if (!GenII() && !GenIII())
        return -1;
    TGIIPlcAccess *a = m_links.gii;
    if (!a)
        return -1;
    // Only the first of the three reads asks for a fresh directory; the other two reuse it, so the
    // program base must stay first.
    const uint16_t dir = TGIIPlcAccess::RefreshDirectory;
    const ControllerFamily &family = GenIII() ? ControllerFamilies::Third : ControllerFamilies::Second;
    int r = a->ReadProgramBase(family, s, m_programBase, dir);
    if (r == 0)
        r = a->ReadIoMap(family, s, m_ioMap, TGIIPlcAccess::PreviousDirectory);
    if (r == 0)
        r = a->ReadSpecBase(family, s, m_specBase, TGIIPlcAccess::PreviousDirectory);
    // Some of the copies may already be new here while the force table is still the old one; the
    // callers record the failure in m_basesRead.
    if (r != 0)
        return r;
    const int bitByte = ForceActiveByte();
    const bool active = m_programBase.size() > bitByte && (uint8_t(m_programBase[bitByte]) & 0x04);
    QByteArray table;
    if (active) {
        r = a->ReadForceTable(s, m_ioMap, table);
        if (r != 0)
            return r;
    } else {
        // With the active bit clear the controller's table is not fetched, and the copy starts
        // from a cleared one.
        TGIIPlcAccess::ClearForceTable(m_ioMap, table);
    }
    m_forceGII = table.left(ForceWordsGII * 2);
    m_forceGII.resize(ForceWordsGII * 2, '\0');
    // A controller without a program forces nothing, whatever its table holds.
    if (m_programAbsent)
        ClearForceCopies();
    return 0;
}

// ---- forcing ----------------------------------------------------------------------------

int TDebuggerCom::ForcedPoints() const
{
    // The first generation counts words of 16 points, the others single points: a header word of 2
    // means 32 inputs.
    const int inputs = Gen1() ? 16 * HeaderWord(320) : IoWord(1);
    const int outputs = Gen1() ? 16 * HeaderWord(326) : IoWord(4);
    int forced = 0;
    for (int i = 0; i < inputs; ++i)
        forced += ForceState(TypeI, i) != 0;
    for (int i = 0; i < outputs; ++i)
        forced += ForceState(TypeO, i) != 0;
    return forced;
}

// Returns 0 for a point not forced, 1 and 2 for the states that actions 1 and 2 of Force write,
// and 3 for the remaining bit combination. Other types, negative indexes and points beyond the
// copy give 0.
int TDebuggerCom::ForceState(int type, int index) const
{
    if ((type != TypeI && type != TypeO) || index < 0)
        return 0;
    bool a = false, b = false;
    if (Gen1()) {
        // Outputs follow the inputs, and each entry holds two byte pairs of 8 points. With 2 input
        // words, output 26 lies in entry 1 + 2 = 3 at bit 10, so its pair starts at byte 14 and
        // its mask is 0x04.
        const int entry = index / 16 + (type == TypeO ? HeaderWord(320) : 0);
        if (entry >= ForceEntriesGI)
            return 0;
        const int bit = index % 16;
        const int pair = 4 * entry + (bit < 8 ? 0 : 2);
        const uint8_t mask = uint8_t(1u << (bit % 8));
        a = uint8_t(m_forceGI[pair]) & mask;
        b = uint8_t(m_forceGI[pair + 1]) & mask;
        if (!a && b)
            return 0;
        if (!a && !b)
            return 1;
        return a && b ? 2 : 3;
    }
    // One word serves 8 points, low byte first. With 24 inputs, output 10 lies in word 1 + 3 = 4,
    // bytes 8 and 9, mask 0x04.
    const int word = index / 8 + (type == TypeO ? IoWord(1) / 8 : 0);
    if (word >= ForceWordsGII)
        return 0;
    const uint8_t mask = uint8_t(1u << (index % 8));
    const bool low = uint8_t(m_forceGII[2 * word]) & mask;
    const bool high = uint8_t(m_forceGII[2 * word + 1]) & mask;
    if (low && !high)
        return 0;
    if (!low && !high)
        return 1;
    return !low && high ? 2 : 3;
}

// Action 0 releases the point, 1 and 2 force it, and 4 clears the whole table whatever the index,
// though the type must still be an input or output.
int TDebuggerCom::Force(int type, int index, int action)
{
    return RunCommand([this, type, index, action] {
        m_lastWriteSent = false;
        return ForceSteps(type, index, action);
    });
}

// Any other failure leaves the edited copy in place, since the write may have reached the
// controller.
void TDebuggerCom::forgetUnsent(int status, QByteArray &table, const QByteArray &before)
{
    // A table the link layer held back never reached the controller: the copy kept here
    // goes back to what the controller still holds, and the write counts as not sent.
    if (status == ScpStatus::NotSentOutOfStep) {
        table = before;
        m_lastWriteSent = false;
    }
}

int TDebuggerCom::ForceSteps(int type, int index, int action)
{
    if (type != TypeI && type != TypeO)
        return ForceNotSupported;
    if (index < 0 && action != 4)
        return InvalidIo;
    if (m_programAbsent)
        return ProgramAbsent;
    // The force table's place and what it holds come from the controller's bases: without
    // them (the controller was silent when they were due) the table would be written over
    // address 0 and every other force cleared. They are read first; their failure ends
    // the force before anything is written.
    if (!m_basesRead) {
        const int r = ReadBases();
        m_basesRead = r == 0;
        if (r != 0)
            return r;
    }
    m_lastWriteSent = true;
    const int s = Station();
    if (Gen1()) {
        TPlcAccess *plc = m_links.plc;
        if (!plc)
            return -1;
        ProgramHeaderGI header;
        header.fromBytes(m_header);
        // Taken before the edit, so that forgetUnsent can undo it.
        const QByteArray forceGIBefore = m_forceGI;
        if (action == 4) {
            int r = plc->ClearForceTable(s, header, 3, m_forceGI);
            if (r != 0)
                return r;
            m_forceGI.resize(ForceEntriesGI * 4, '\0');
        } else {
            const int entry = index / 16 + (type == TypeO ? HeaderWord(320) : 0);
            if (entry >= ForceEntriesGI)
                return InvalidIo;
            const int bit = index % 16;
            const int pair = 4 * entry + (bit < 8 ? 0 : 2);
            const uint8_t mask = uint8_t(1u << (bit % 8));
            uint8_t a = uint8_t(m_forceGI[pair]), b = uint8_t(m_forceGI[pair + 1]);
            // From an unforced pair 00 ff and mask 0x04, action 1 gives 00 fb and action 2 gives
            // 04 ff; action 0 restores 00 ff.
            if (action == 0) {
                a &= uint8_t(~mask);
                b |= mask;
            } else if (action == 1) {
                a &= uint8_t(~mask);
                b &= uint8_t(~mask);
            } else if (action == 2) {
                a |= mask;
                b |= mask;
            }
            m_forceGI[pair] = char(a);
            m_forceGI[pair + 1] = char(b);
        }
        int r = plc->WriteForceTable(s, m_forceGI, header);
        if (r != 0) {
            forgetUnsent(r, m_forceGI, forceGIBefore);
            return r;
        }
        // The two bytes of an unforced pair are complements, 00 ^ ff = ff. A point in state 1 or 2
        // has equal bits in both, so 04 ^ ff = fb reveals it.
        const auto forced = [&](int first, int count) {
            for (int e = first; e < std::min(first + count, int(ForceEntriesGI)); ++e) {
                const auto *p = reinterpret_cast<const uint8_t *>(m_forceGI.constData()) + 4 * e;
                if (uint8_t(p[0] ^ p[1]) != 0xFF || uint8_t(p[2] ^ p[3]) != 0xFF)
                    return true;
            }
            return false;
        };
        const int inputs = HeaderWord(320), outputs = HeaderWord(326);
        const bool in = forced(0, inputs), out = forced(inputs, outputs);
        uint8_t reply[256];
        int length = sizeof reply;
        // Inputs and outputs are switched separately, and both commands follow each successful
        // table write; if the first fails, the second is not sent.
        r = plc->SendServiceCommand(s, in ? 137 : 138, kCommandMs, length, reply, nullptr);
        if (r != 0)
            return r;
        length = sizeof reply;
        return plc->SendServiceCommand(s, out ? 139 : 140, kCommandMs, length, reply, nullptr);
    }
    TGIIPlcAccess *a = m_links.gii;
    if (!a || !(GenII() || GenIII()))
        return -1;
    const QByteArray forceGIIBefore = m_forceGII;
    if (action == 4) {
        TGIIPlcAccess::ClearForceTable(m_ioMap, m_forceGII);
        m_forceGII = m_forceGII.left(ForceWordsGII * 2);
        m_forceGII.resize(ForceWordsGII * 2, '\0');
    } else {
        const int word = index / 8 + (type == TypeO ? IoWord(1) / 8 : 0);
        if (word >= ForceWordsGII)
            return InvalidIo;
        const uint8_t mask = uint8_t(1u << (index % 8));
        uint8_t low = uint8_t(m_forceGII[2 * word]), high = uint8_t(m_forceGII[2 * word + 1]);
        // From an unforced word ff 00 and mask 0x04, action 1 gives fb 00 and action 2 gives fb
        // 04.
        if (action == 0) {
            low |= mask;
            high &= uint8_t(~mask);
        } else if (action == 1) {
            low &= uint8_t(~mask);
            high &= uint8_t(~mask);
        } else if (action == 2) {
            low &= uint8_t(~mask);
            high |= mask;
        }
        m_forceGII[2 * word] = char(low);
        m_forceGII[2 * word + 1] = char(high);
    }
    int r = a->WriteForceTable(s, m_ioMap, m_forceGII);
    if (r != 0) {
        forgetUnsent(r, m_forceGII, forceGIIBefore);
        return r;
    }
    // Rounded up to whole words: 24 inputs and 12 outputs make (36 + 7) / 8 = 5 words to look
    // through. An unforced word, ff 00 in memory, reads as 0x00FF.
    const int words = std::min((IoWord(1) + IoWord(4) + 7) / 8, int(ForceWordsGII));
    bool forced = false;
    const LeReader force(m_forceGII);
    for (int w = 0; w < words && !forced; ++w)
        forced = force.u16At(2 * w) != 0x00FF;
    const int bitByte = ForceActiveByte();
    if (m_programBase.size() <= bitByte)
        m_programBase.resize(bitByte + 1, '\0');
    const bool active = uint8_t(m_programBase[bitByte]) & 0x04;
    // The switch command is needed only when the first force appears or the last one goes;
    // otherwise the table write is enough.
    if (active == forced)
        return 0;
    QByteArray block(10, '\0');
    block[0] = char(kForceCommand);
    block[2] = char(forced ? 0xAA : 0x55);
    r = a->RunCommand(s, block, TGIIPlcAccess::PreviousDirectory, kCommandMs);
    // The local bit follows only a successful command, so after a failure the next force still
    // sees the difference and sends the switch again.
    if (r == 0)
        m_programBase[bitByte] = char(forced ? (uint8_t(m_programBase[bitByte]) | 0x04)
                                             : (uint8_t(m_programBase[bitByte]) & ~0x04));
    return r;
}

int TDebuggerCom::RestartProgram()
{
    return RunCommand([this] { return RestartSteps(); });
}

// Stops the program first if it runs, then sends the restart; a failed status read or stop ends
// the sequence before the restart.
int TDebuggerCom::RestartSteps()
{
    const int s = Station();
    if (Gen1()) {
        TPlcAccess *plc = m_links.plc;
        if (!plc)
            return -1;
        StatusGI status;
        int r = plc->ReadStatus(s, status);
        if (r == 0 && TPlcAccess::IsRunning(status))
            r = plc->StopProgram(s);
        if (r != 0)
            return r;
        uint8_t reply[256];
        int length = sizeof reply;
        return plc->SendServiceCommand(s, 133, kCommandMs, length, reply, nullptr);
    }
    TGIIPlcAccess *a = m_links.gii;
    if (!a || !(GenII() || GenIII()))
        return -1;
    QByteArray status;
    int r = a->ReadStatus(GenIII() ? ControllerFamilies::Third : ControllerFamilies::Second, s, status,
                          TGIIPlcAccess::PreviousDirectory);
    // An empty status reply skips the stop and goes on to the restart.
    if (r == 0 && !status.isEmpty() && (uint8_t(status[0]) & 0x02))
        r = a->StopProgram(s);
    if (r != 0)
        return r;
    QByteArray block(10, '\0');
    block[0] = char(kReloadCommand);
    return a->RunCommand(s, block, TGIIPlcAccess::RefreshDirectory, kCommandMs);
}
