/*
 * Reads and writes single R, M and D operands through the port component, either waiting or by
 * posting, and turns their values into scaled numbers and on/off states. Add gives channels that
 * name the same operand one shared entry. Read and ReadAll fill entries in place, while
 * ReadAllAsync works on a copy whose results reach a table only when the caller passes them to
 * Take. M travels as a little-endian signed 16-bit word and D as a little-endian 32-bit float.
 * Writes leave the table alone, so a written value shows there only after a later read.
 */
#include "korvel/online/ProfileReadTable.h"

#include "comm/TMplComPort.h"
#include "korvel/online/ProfileConfig.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>
#include <memory>

int ProfileReadTable::Find(int type, int index) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].Type == type && m_entries[i].Index == index)
            return i;
    }
    return -1;
}

int ProfileReadTable::Add(int type, int index)
{
    const int found = Find(type, index);
    // The lookup comes before the capacity check, so a pair already present is still found in a
    // full table. New entries go to the end, which keeps positions handed out earlier valid.
    if (found >= 0)
        return found;
    if (m_entries.size() >= m_capacity)
        return -1;
    ReadRequest r;
    r.Type = type;
    r.Index = index;
    m_entries.append(r);
    return int(m_entries.size()) - 1;
}

namespace {

// Bytes of one operand of a type, 0 for none.
int operandBytes(int type)
{
    switch (type) {
    case ProfileOperand::R: return 1;
    case ProfileOperand::M: return 2;
    case ProfileOperand::D: return 4;
    default: return 0;
    }
}

// The entry's value from the bytes of its read.
void decode(ReadRequest &e, const uint8_t *bytes)
{
    switch (e.Type) {
    case ProfileOperand::R: e.R = bytes[0]; break;
    case ProfileOperand::M: e.M = qFromLittleEndian<qint16>(bytes); break;
    case ProfileOperand::D: {
        // The bits are put in host order as an integer first and then copied into the float: bytes
        // 00 00 80 3F give 0x3F800000, which is 1.0.
        const quint32 bits = qFromLittleEndian<quint32>(bytes);
        std::memcpy(&e.D, &bits, 4);
        break;
    }
    default: break;
    }
}

QByteArray encodeM(int16_t value)
{
    QByteArray b(2, '\0');
    qToLittleEndian<qint16>(value, b.data());
    return b;
}

QByteArray encodeD(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(bits, b.data());
    return b;
}

// What a write may not send: an identifier outside the range, or no port.
int refusedWrite(TMplComPort *port, int index)
{
    // The identifier is checked before the port, so a bad identifier reports InvalidId even when
    // there is no port.
    if (!ProfileIdValid(index))
        return ProfileOperand::InvalidId;
    return port ? 0 : -1;
}

int writeAsync(TMplComPort *port, int station, int type, int index, const QByteArray &bytes, ProfileReadTable::Done done)
{
    // On a refusal `done` is dropped uncalled; the caller has only the return value to go by.
    if (const int refused = refusedWrite(port, index))
        return refused;
    return port->WriteOperandsAsync(station, type, index, bytes, std::move(done));
}

// A read of a table's entries in progress: the entries and the next one to post.
struct ReadChain {
    TMplComPort *port;
    int station;
    // The chain's own copy: the table may change while the round runs.
    QList<ReadRequest> entries;
    ProfileReadTable::EntriesDone done;
    // The station did not answer before this round: once it fails again, the rest of
    // the round is not sent.
    bool silent = false;
    // While a read is under way this is the entry it belongs to; only settle moves it on.
    qsizetype next = 0;
    int last = 0;
};

// Gives entry `next` the status `r`, and with `rest` every entry after it too.
void settle(ReadChain &c, int r, bool rest)
{
    c.entries[c.next].Status = r;
    c.last = r;
    ++c.next;
    if (!rest)
        return;
    for (; c.next < c.entries.size(); ++c.next)
        c.entries[c.next].Status = r;
}

// Posts the read of the next entry that needs one: true when posted, false when every
// entry holds its status.
bool postNext(const std::shared_ptr<ReadChain> &c)
{
    while (c->next < c->entries.size()) {
        ReadRequest &e = c->entries[c->next];
        if (!ProfileIdValid(e.Index)) {
            settle(*c, ProfileOperand::InvalidId, false);
            continue;
        }
        const int size = operandBytes(e.Type);
        if (size == 0 || !c->port) {
            settle(*c, -1, false);
            continue;
        }
        // The callback holds the chain, which keeps it alive between replies. Each reply posts the
        // next read, so one read at most is outstanding, and `done` runs from the reply after
        // which nothing more could be posted.
        const int r = c->port->ReadOperandsAsync(c->station, e.Type, e.Index, 1, [c, size](int status, const QByteArray &reply) {
            ReadRequest &got = c->entries[c->next];
            if (status == 0 && reply.size() == size)
                decode(got, reinterpret_cast<const uint8_t *>(reply.constData()));
            // Must follow the decoding, because settle advances `next` past the entry just
            // answered.
            settle(*c, status, c->silent && TMplComPort::StationUnreachable(status));
            if (!postNext(c) && c->done)
                c->done(c->last, c->entries);
        });
        if (r == 0)
            return true;
        // A read that could not be posted fails only its own entry, and the loop tries the next
        // one.
        settle(*c, r, false);
    }
    return false;
}

} // namespace

int ProfileReadTable::Read(TMplComPort *port, int station, ReadRequest &e)
{
    if (!ProfileIdValid(e.Index))
        return e.Status = ProfileOperand::InvalidId;
    if (!port)
        return e.Status = -1;
    // Four bytes hold the widest operand, a D; an R fills one and an M two.
    uint8_t buf[4] = {};
    switch (e.Type) {
    case ProfileOperand::R: e.Status = port->ReadROperands(station, e.Index, false, buf, 1); break;
    case ProfileOperand::M: e.Status = port->ReadMOperands(station, e.Index, false, buf, 1); break;
    case ProfileOperand::D: e.Status = port->ReadDOperands(station, e.Index, false, buf, 1); break;
    default: e.Status = -1;
    }
    if (e.Status == 0)
        decode(e, buf);
    return e.Status;
}

int ProfileReadTable::ReadAll(TMplComPort *port, int station)
{
    int status = 0;
    // A failed entry does not stop the round, and a later success hides it in the result, so
    // callers must look at each entry's Status.
    for (ReadRequest &e : m_entries)
        status = Read(port, station, e);
    return status;
}

void ProfileReadTable::ReadAllAsync(TMplComPort *port, int station, const QList<ReadRequest> &entries,
                                    EntriesDone done)
{
    auto chain = std::make_shared<ReadChain>(ReadChain {port, station, entries, std::move(done)});
    // Sampled once, before the first post, so a station that fails during this round does not cut
    // it short.
    chain->silent = port && port->GetStationState(station) == TMplComPort::StationFailed;
    if (postNext(chain))
        return;
    // Nothing was sent: the answer still comes as an event.
    QObject *context = port ? static_cast<QObject *>(port) : QCoreApplication::instance();
    // Queued so that `done` never runs inside the caller's own call. An empty list reports status
    // 0.
    QMetaObject::invokeMethod(context, [chain] {
        if (chain->done)
            chain->done(chain->last, chain->entries);
    }, Qt::QueuedConnection);
}

void ProfileReadTable::Take(const QList<ReadRequest> &entries)
{
    // Entries are matched by position alone, so the list must keep the order of this table;
    // surplus entries on either side are left out.
    for (qsizetype i = 0; i < entries.size() && i < m_entries.size(); ++i)
        m_entries[i] = entries[i];
}

void ProfileReadTable::MarkAll(int status)
{
    for (ReadRequest &e : m_entries)
        e.Status = status;
}

int ProfileReadTable::WriteR(TMplComPort *port, int station, int index, uint8_t value)
{
    if (const int refused = refusedWrite(port, index))
        return refused;
    return port->WriteROperands(station, index, false, &value, 1);
}

int ProfileReadTable::WriteM(TMplComPort *port, int station, int index, int16_t value)
{
    if (const int refused = refusedWrite(port, index))
        return refused;
    const QByteArray b = encodeM(value);
    return port->WriteMOperands(station, index, false, reinterpret_cast<const uint8_t *>(b.constData()), 1);
}

int ProfileReadTable::WriteD(TMplComPort *port, int station, int index, float value)
{
    if (const int refused = refusedWrite(port, index))
        return refused;
    const QByteArray b = encodeD(value);
    return port->WriteDOperands(station, index, false, reinterpret_cast<const uint8_t *>(b.constData()), 1);
}

int ProfileReadTable::WriteRAsync(TMplComPort *port, int station, int index, uint8_t value, Done done)
{
    return writeAsync(port, station, ProfileOperand::R, index, QByteArray(1, char(value)), std::move(done));
}

int ProfileReadTable::WriteMAsync(TMplComPort *port, int station, int index, int16_t value, Done done)
{
    return writeAsync(port, station, ProfileOperand::M, index, encodeM(value), std::move(done));
}

int ProfileReadTable::WriteDAsync(TMplComPort *port, int station, int index, float value, Done done)
{
    return writeAsync(port, station, ProfileOperand::D, index, encodeD(value), std::move(done));
}

float ProfileScale(float raw, float irMin, float irMax, float ueMin, float ueMax)
{
    if (raw > irMax)
        raw = irMax;
    if (raw < irMin)
        raw = irMin;
    const float span = irMax - irMin;
    if (span == 0.0f)
        return 0.0f;
    // Raw 5 in 0..10 mapped onto 0..200 gives 5 / 10 * 200 + 0 = 100. With ueMin above ueMax the
    // slope is negative and the scale runs downwards.
    return (raw - irMin) / span * (ueMax - ueMin) + ueMin;
}

int DigitalChannelState(const ReadRequest &entry, int bit)
{
    if (entry.Type == ProfileOperand::R)
        return entry.R != 0 ? 1 : 2;
    if (bit < 0 || bit > 15)
        return 2;
    // The unsigned cast keeps the sign out of the shift: M = -32768 is 0x8000, so bit 15 gives 1
    // (on) and bits 0..14 give 2 (off).
    return (uint16_t(entry.M) >> bit) & 1 ? 1 : 2;
}

int16_t ToggleBit(int16_t word, int bit)
{
    if (bit < 0 || bit > 15)
        return word;
    // Worked on unsigned values so that bit 15 can be flipped like the others: word 0 with bit 15
    // becomes 0x8000, returned as -32768.
    return int16_t(uint16_t(word) ^ uint16_t(1u << bit));
}
