#pragma once

#include <QList>

#include <cstdint>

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
