#pragma once

#include "korvel/project/CtrlConfigStruct.h"

#include <QByteArray>

#include <array>
#include <cstdint>

// The project's FIFO area (116 bytes): FIFO count at 4, data-collector flag at 8 and
// four 26-byte records from 10 of {size in Kb, text index of the parameter string,
// -, field count, five fields {data type, quantity}}. On third-generation controllers
// the records describe register models. Bytes this class does not name are carried
// unchanged.
class FifoArea
{
public:
    static constexpr int Size = CtrlConfigStruct::FifoConfigSize;
    static constexpr int Records = 4;
    static constexpr int RecordSize = 26;
    static constexpr int MaxFields = 5;
    static constexpr int MaxTotalKb = 2047;
    // Bytes compared to tell whether the FIFO configuration changed.
    static constexpr int ComparedSize = 113;

    FifoArea() : m_bytes(Size, '\0') {}
    explicit FifoArea(const std::array<char, Size> &stored);
    std::array<char, Size> toArray() const;
    const QByteArray &Bytes() const { return m_bytes; }

    int Count() const;
    void SetCount(int count);
    bool Collector() const;
    void SetCollector(bool on);

    int SizeKb(int record) const;
    // Sets the size unless the four sizes would then reach 2048 Kb: false, size kept.
    bool TrySetSizeKb(int record, int kb);
    int TotalKb() const;
    int TextIndex(int record) const;
    void SetTextIndex(int record, int index);
    int FieldCount(int record) const;
    // Sets the count (0..5) and clears the fields from the new count up to the fifth.
    void SetFieldCount(int record, int count);
    int FieldType(int record, int field) const;
    void SetFieldType(int record, int field, int type);
    int FieldQuantity(int record, int field) const;
    void SetFieldQuantity(int record, int field, int quantity);
    // Clears the record's first 24 bytes.
    void ClearRecord(int record);

    // The data types of the field-type list, in its order.
    static constexpr std::array<int, 7> Types = {0, 256, 257, 258, 513, 1025, 1281};
    static constexpr std::array<int, 7> TypeTexts = {30415, 30416, 30417, 30418, 30419, 30420, 30424};
    // Index of a stored type in the list (0 for any value below 256), -1 for an unknown one.
    static int TypeIndex(int type);

private:
    static qsizetype recordAt(int record) { return 10 + qsizetype(record) * RecordSize; }
    static qsizetype fieldAt(int record, int field) { return recordAt(record) + 6 + qsizetype(field) * 4; }
    QByteArray m_bytes;
};
