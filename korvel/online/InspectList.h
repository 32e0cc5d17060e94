#pragma once

#include <QString>

class IniDocument;

#include <array>
#include <cstdint>

// The debugger's inspect list: up to 50 operands {type code, number}, used from the first
// entry on; the first entry with type 0 ends it. Kept in the list file (.DGS, an INI in a
// script file, section DPL_SESSION, keys "Tp%03d" and "Id%03d").
class InspectList
{
public:
    static constexpr int Capacity = 50;
    static constexpr int Full = 30651;
    static const QString Section; // "DPL_SESSION"

    struct Entry {
        int32_t type = 0;
        int16_t number = 0;
    };

    int Count() const;
    const Entry &At(int p) const { return m_entries[size_t(p)]; }
    bool Modified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }

    int Add(int type, int number);
    void Clear();
    void Delete(int p);
    void Move(int p, int direction);

    // Whether the list takes operands of this type (those the debugger shows a value or a
    // name of).
    static bool Accepts(int type);

    int SaveListFile(const QString &path) const;
    // Entries of a type the list does not take, or numbers outside 16 bits, are dropped.
    int LoadListFile(const QString &path);
    // The same over the bytes of a whole list file.
    int LoadListBytes(const QByteArray &fileBytes);

private:
    int readEntries(const IniDocument &ini);

    std::array<Entry, Capacity> m_entries {};
    bool m_modified = false;
};

// Values typed into the inspect list for an operand type (R, M, L, D): R takes "0"/"off"
// and "1"/"on" (any case) as 0 and 255; M an integer -32768..32767; L a 32-bit integer
// other than -2147483648; D a finite float (either decimal separator). 19280 otherwise.
struct InspectValue {
    int32_t integer = 0;
    float real = 0;
};
constexpr int InvalidInspectValue = 19280;
int ParseInspectValue(const QString &text, int type, InspectValue &out);

// A value edited in a ladder cell (M, L, D) checked before it is written: M within
// -32768..32767 and L within 32 bits (both truncated toward zero), D finite; 30660
// otherwise.
constexpr int InvalidEditedValue = 30660;
int CheckEditedValue(int type, double value, InspectValue &out);

// A number typed into the debugger's value editor. The text is taken in upper case and
// the first `decimalSeparator` becomes '.'. A text with an 'H' is a hexadecimal number
// followed by that 'H', taken as a signed 16-bit word ("FFFFH" is -1); any other text is
// one decimal float. Surrounding blanks are allowed, nothing else. 0, or 30618 (the
// editor's "Data entry canceled") when it does not read.
constexpr int EditCancelled = 30618;
int ReadEditedNumber(const QString &text, const QString &decimalSeparator, double &out);

// The live drawing code of a contact or output cell from its operand's bit value (0 or
// 255) and force state; 109 when the value is unknown, 128 for other element codes.
int CellDrawCode(int elementCode, bool valueKnown, int value, int forceState);
