#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>

class TMplComPort;

// The operands the supervision panels read and write, one at a time through the port
// component, and the scaling between read and presentation ranges.
namespace ProfileOperand {
constexpr int R = 0, M = 1, D = 2;
// Status of an entry whose identifier lies outside 0..10000: nothing is sent for it.
constexpr int InvalidId = 19280;
} // namespace ProfileOperand

// One distinct operand of a panel and the result of its last read.
struct ReadRequest {
    int32_t Type = -1; // ProfileOperand::R, M or D; -1 free
    int32_t Index = 0;
    uint8_t R = 0;
    int16_t M = 0;
    float D = 0;
    int32_t Status = -1;
};

// A panel's read table: each (type, index) pair once, in the order the channels first
// name it, at most `capacity` entries.
class ProfileReadTable
{
public:
    explicit ProfileReadTable(int capacity) : m_capacity(capacity) {}

    // The entry of the pair, added when absent; -1 when the table is full.
    int Add(int type, int index);
    int Find(int type, int index) const;
    int Count() const { return int(m_entries.size()); }
    ReadRequest &Entry(int i) { return m_entries[i]; }
    const ReadRequest &Entry(int i) const { return m_entries[i]; }
    void Clear() { m_entries.clear(); }

    // Reads every entry once; the status of the last entry read (0 with no entry).
    int ReadAll(TMplComPort *port, int station);
    // Reads one entry into its value and status.
    static int Read(TMplComPort *port, int station, ReadRequest &entry);
    // Writes one operand; an identifier outside 0..10000 sends nothing.
    static int WriteR(TMplComPort *port, int station, int index, uint8_t value);
    static int WriteM(TMplComPort *port, int station, int index, int16_t value);
    static int WriteD(TMplComPort *port, int station, int index, float value);

    // The same without waiting, through the port's worker. `done` gets the status and
    // the reply as an event; 0 when posted, otherwise the status (19280 for an identifier
    // outside 0..10000, -1 without port) and `done` is not called.
    using Done = std::function<void(int status, const QByteArray &reply)>;
    static int WriteRAsync(TMplComPort *port, int station, int index, uint8_t value, Done done);
    static int WriteMAsync(TMplComPort *port, int station, int index, int16_t value, Done done);
    static int WriteDAsync(TMplComPort *port, int station, int index, float value, Done done);
    // Reads `entries` one after the other, each posted when the one before has answered.
    // A lost answer fails its own entry; but on a station that had stopped answering
    // before the round, the entries after one that finds it still unreachable take its
    // status unsent, so that a silent controller costs one time-out a round.
    // `done` always comes, as an event, with the entries read and the last one's status.
    using EntriesDone = std::function<void(int status, const QList<ReadRequest> &entries)>;
    static void ReadAllAsync(TMplComPort *port, int station, const QList<ReadRequest> &entries, EntriesDone done);
    const QList<ReadRequest> &Entries() const { return m_entries; }
    // Takes the values and statuses of a read of this table's entries.
    void Take(const QList<ReadRequest> &entries);
    // Marks every entry with `status` (not answered, failed), its value kept.
    void MarkAll(int status);

private:
    int m_capacity;
    QList<ReadRequest> m_entries;
};

// Maps `raw` from irMin..irMax onto ueMin..ueMax on 32-bit floats: raw is first held
// within irMin..irMax (its maximum first, then its minimum); equal limits give 0.
float ProfileScale(float raw, float irMin, float irMax, float ueMin, float ueMax);

// The state of a digital channel from its entry's value: 1 on, 2 off. A contact is on
// for any byte other than 0; an M channel's bit outside 0..15 is never on.
int DigitalChannelState(const ReadRequest &entry, int bit);
// The M word with `bit` inverted; a bit outside 0..15 changes nothing.
int16_t ToggleBit(int16_t word, int bit);
