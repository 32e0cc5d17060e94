/*
 * Reads and edits the FIFO setup directly in its stored byte image, so bytes without an accessor
 * pass through unchanged. A header with the record count and collector flag precedes the 24-byte
 * records; each starts with its size, text index and field count, and its fields are pairs of
 * 16-bit type and quantity. Indexes are not checked here: callers keep record and field in range.
 */
#include "korvel/hardware/FifoArea.h"

#include "support/ByteBuffer.h"

#include <algorithm>

// QByteArray copies the bytes, so edits reach the caller's array only through toArray.
FifoArea::FifoArea(const std::array<char, Size> &stored)
    : m_bytes(stored.data(), Size)
{
}

std::array<char, FifoArea::Size> FifoArea::toArray() const
{
    std::array<char, Size> out{};
    std::copy_n(m_bytes.constData(), Size, out.begin());
    return out;
}

int FifoArea::Count() const { return int(LeReader(m_bytes).u32At(4)); }
// Only the setter limits the count; Count returns a stored value as it is, even above Records.
void FifoArea::SetCount(int count) { LeWriter(m_bytes).setU32(4, uint32_t(std::clamp(count, 0, Records))); }
bool FifoArea::Collector() const { return LeReader(m_bytes).u8At(8) != 0; }
void FifoArea::SetCollector(bool on) { LeWriter(m_bytes).setU8(8, on ? 1 : 0); }

int FifoArea::SizeKb(int record) const { return LeReader(m_bytes).u16At(recordAt(record)); }

int FifoArea::TotalKb() const
{
    int sum = 0;
    for (int r = 0; r < Records; ++r)
        sum += SizeKb(r);
    return sum;
}

bool FifoArea::TrySetSizeKb(int record, int kb)
{
    // The record's old share is taken out first: with 10 KB in total, changing a record from 4 to
    // 6 tests 12, not 16. A refused size changes nothing.
    if (kb < 0 || TotalKb() - SizeKb(record) + kb > MaxTotalKb)
        return false;
    LeWriter(m_bytes).setU16(recordAt(record), uint16_t(kb));
    return true;
}

int FifoArea::TextIndex(int record) const { return LeReader(m_bytes).u16At(recordAt(record) + 2); }
void FifoArea::SetTextIndex(int record, int index) { LeWriter(m_bytes).setU16(recordAt(record) + 2, uint16_t(index)); }
int FifoArea::FieldCount(int record) const { return LeReader(m_bytes).u8At(recordAt(record) + 5); }

void FifoArea::SetFieldCount(int record, int count)
{
    count = std::clamp(count, 0, MaxFields);
    LeWriter w(m_bytes);
    w.setU8(recordAt(record) + 5, uint8_t(count));
    // One 32-bit zero clears both type and quantity. Going from 5 fields to 2 wipes fields 2 and
    // up, so no old entries remain behind the count.
    for (int f = count; f < MaxFields; ++f)
        w.setU32(fieldAt(record, f), 0);
}

int FifoArea::FieldType(int record, int field) const { return LeReader(m_bytes).u16At(fieldAt(record, field)); }
void FifoArea::SetFieldType(int record, int field, int type) { LeWriter(m_bytes).setU16(fieldAt(record, field), uint16_t(type)); }
int FifoArea::FieldQuantity(int record, int field) const { return LeReader(m_bytes).u16At(fieldAt(record, field) + 2); }
void FifoArea::SetFieldQuantity(int record, int field, int quantity)
{
    LeWriter(m_bytes).setU16(fieldAt(record, field) + 2, uint16_t(quantity));
}

void FifoArea::ClearRecord(int record)
{
    // Replacing 24 bytes with 24 keeps the image's length, and with it the offsets of the records
    // that follow.
    m_bytes.replace(recordAt(record), 24, QByteArray(24, '\0'));
}

int FifoArea::TypeIndex(int type)
{
    // Every type below 256 shares entry 0; a larger one must match the table exactly or gives -1.
    if (type < 256)
        return 0;
    const auto it = std::find(Types.begin(), Types.end(), type);
    return it == Types.end() ? -1 : int(it - Types.begin());
}
