// The parameter tables of a first-generation program image: PID, "RCB" and "SCB"
// parameters, the built-in terminal's messages, screens and keys, the checksum and the
// encoded program header.

#include "korvel/compiler/TCodeGen.h"

#include "comm/DeviceRecords.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"

#include <cmath>

namespace {

// A screen record holds its text from byte 0; when a field is shown, bytes 31 and 32 take the
// operand address, low byte first, and byte 33 the value's kind.
constexpr int kScreenRecord = 34;
constexpr int kMessageText = 17;

} // namespace

// Maps minimum..maximum linearly to 0..4095, clamping outside values and dropping the fraction: 50
// in 0..100 gives 2047.5, stored as 2047. With ordinary limits the two tests also keep the divisor
// above zero.
uint16_t TCodeGen::ScalePercent(float value, float maximum, float minimum)
{
    // Also a NaN percentage gives 0.
    if (!(value > minimum))
        return 0;
    if (value > maximum)
        return 0xFFF;
    return uint16_t(std::trunc(double(value - minimum) / double(maximum - minimum) * 4095.0));
}

// Turns a controller address into an offset in m_image and raises ErrProgramArea unless all `size`
// bytes fit, so callers pass the size of the whole record they are about to write.
int TCodeGen::imageOffset(uint16_t codeStart, int address, int size) const
{
    // The 16-bit wrap makes an address below codeStart a large offset, never a negative one.
    const int offset = uint16_t(address - codeStart);
    if (offset + size > ImageSize)
        RaiseCodeGenError(ErrProgramArea);
    return offset;
}

// Stores the low 16 bits, low byte first. It checks no bounds: the offset must lie within a range
// that imageOffset has accepted.
void TCodeGen::put16(int offset, int value)
{
    m_image[size_t(offset)] = uint8_t(value & 0xFF);
    m_image[size_t(offset) + 1] = uint8_t((value >> 8) & 0xFF);
}

// The tables must be written before the checksum, which reads them, and the header is encoded last
// because it carries that checksum.
void TCodeGen::WriteParameterTablesGI(ProgramHeaderGI &header, const ProgramInfoGI &info)
{
    const uint16_t codeStart = GetCodeAreaStart(info);
    m_errorFirst = m_errorSecond = -1;
    WriteTerminalTables(codeStart, header);
    WritePidTable(codeStart, header);
    WriteRcbTable(codeStart, header);
    WriteScbTable(codeStart, header);

    // The sum starts behind the header, so storing the result does not alter it; the end is cut to
    // the image and an empty range counts as length 0.
    const int end = std::min<int>(ProgramHeaderGI::WireSize + header.summedLength, ImageSize);
    header.checksum = SetupBaseChecksum(m_image.data() + ProgramHeaderGI::WireSize,
                                        std::max(0, end - ProgramHeaderGI::WireSize));

    // Always encoded: the program file carries the header whatever station answers.
    const QByteArray wire = header.EncodeWire();
    std::copy(wire.begin(), wire.end(), m_image.begin());
}

// Writes one list as 18-byte entries, an index byte and 17 text bytes, and returns the address
// behind the end mark. Two messages at address p put the mark at p + 36 and return p + 37.
int TCodeGen::WriteMessageList(int position, int list, TMmiApi &terminal)
{
    const uint16_t codeStart = m_controller.programInfo.codeStart;
    int index = 0;
    while (terminal.FindNextEntry(list, &index) == 0) {
        QByteArray text;
        const int status = terminal.EntryCodeText(list, index, kMessageText, &text);
        if (status != 0 || text.size() != kMessageText)
            RaiseCodeGenError(ErrMessageLength);
        const int at = imageOffset(codeStart, position, 18);
        const bool marked = terminal.Entry(list, index).fields[0].flags & 0x8000;
        // Bit 7 carries the flag of the entry's first field, the lower bits the index: a marked
        // entry 5 is stored as 0x85.
        m_image[size_t(at)] = uint8_t((index & 0x7F) | (marked ? 0x80 : 0));
        std::copy(text.begin(), text.end(), m_image.begin() + at + 1);
        position += 18;
        // Moves past the entry just written, so that the next search does not find it again.
        ++index;
    }
    // 127 in the place of an index byte ends the list; an empty list consists of this byte alone.
    m_image[size_t(imageOffset(codeStart, position, 1))] = 127;
    return position + 1;
}

// Does nothing for terminal models other than 1 and 2. A zero address in the header means that the
// table is absent and is skipped.
void TCodeGen::WriteTerminalTables(uint16_t codeStart, ProgramHeaderGI &header)
{
    TMmiApi &terminal = *m_mmi;
    if (terminal.ModelId() != 1 && terminal.ModelId() != 2)
        return;
    // Copies an entry's full record into the image and returns its offset, so the screen loop can
    // patch the record in place.
    const auto screenText = [&](int index, int address) {
        QByteArray text;
        const int status = terminal.EntryCodeText(4, index, kScreenRecord, &text);
        if (status != 0 || text.size() != kScreenRecord)
            RaiseCodeGenError(ErrMessageLength);
        const int at = imageOffset(codeStart, address, kScreenRecord);
        std::copy(text.begin(), text.end(), m_image.begin() + at);
        return at;
    };
    if (header.defaultScreen != 0)
        screenText(-1, header.defaultScreen);
    for (int list = 1; list <= 3; ++list)
        if (header.messageLists[size_t(list - 1)] != 0)
            WriteMessageList(header.messageLists[size_t(list - 1)], list, terminal);

    // Stays -1 unless a last entry is found, and then the screen loop writes nothing.
    int last = -1;
    terminal.FindLastEntry(4, &last);
    if (header.screenTable != 0) {
        for (int screen = 0; screen <= last; ++screen) {
            // Records are placed by screen number, not packed: screen 3 starts 102 bytes into the
            // table.
            const int at = screenText(screen, header.screenTable + kScreenRecord * screen);
            uint8_t *record = m_image.data() + at;
            const MmiEntryRecord &entry = terminal.Entry(4, screen);
            if (entry.usedFields() > 0) {
                const MmiFieldRecord &field = entry.fields[0];
                // The value's place must lie on one of the two 16-character lines.
                if (field.line > 1 || field.column > 15)
                    RaiseCodeGenError(ErrMessageLength);
                record[field.line * 17 + field.column] = 0;
                int kind = 0, typeIndex = TiM;
                switch (field.dataType) {
                case 1: kind = 1; typeIndex = TiR; break;
                case 3: kind = 3; typeIndex = TiD; break;
                default: kind = 2; break;
                }
                // The low flag byte can replace the kind chosen from the data type, but the
                // operand is still addressed by that data type.
                switch (field.flags & 0xFF) {
                case 8: kind = 5; break;
                case 9: kind = 4; break;
                case 10: kind = 6; break;
                default: break;
                }
                record[33] = uint8_t(kind);
                const int address = Address(field.operand, typeIndex);
                record[31] = uint8_t(address & 0xFF);
                record[32] = uint8_t(address >> 8);
            }
            // Only the first '&' counts. "&/" sets bit 7 of the kind byte, so this must follow the
            // store of the kind; "&/" and "&!" are both overwritten, any other pair stays as text.
            for (int i = 0; i + 1 < kScreenRecord; ++i) {
                if (record[i] != '&')
                    continue;
                if (record[i + 1] == '/' || record[i + 1] == '!') {
                    if (record[i + 1] == '/')
                        record[33] |= 0x80;
                    record[i] = record[i + 1] = 0xA0;
                }
                break;
            }
        }
    }
    if (header.keyTable != 0) {
        const int at = imageOffset(codeStart, header.keyTable, 36);
        for (int key = 0; key < 18; ++key) {
            const MmiFunctionKey &k = terminal.FunctionKey(key);
            // The function number is stored less one; function 0 wraps to 255.
            m_image[size_t(at + 2 * key)] = uint8_t((k.function & 0xFF) - 1);
            m_image[size_t(at + 2 * key + 1)] = uint8_t(k.operand & 0xFF);
        }
    }
}

// Packs the settings into one byte: ControlWord 3 with OutputType 0 gives 0x02 | 0x08 = 0x0A.
uint8_t TCodeGen::PidOptions(const TPidRecord &pid)
{
    uint8_t options = 0;
    if (pid.ControlWord & 1)
        options |= 0x02;
    if (pid.OutputType != 0)
        options |= 0x04;
    if (pid.ControlWord & 2)
        options |= 0x08;
    return options;
}

// Fills one 21-byte record for each PID element in the ladder, placed by its block number and not
// by the order found, so unused numbers leave their records untouched.
void TCodeGen::WritePidTable(uint16_t codeStart, const ProgramHeaderGI &header)
{
    const HeaderTableEntryGI &entry = header.functionBlock[3];
    if (entry.a == 0)
        return;
    TBaseLadderProg &ladder = LadderProgram();
    int line = -1, column = -1;
    // line and column carry the search position from one call to the next; -1 starts it.
    while (ladder.FindElement(line, column, 27) == 0) {
        const int n = TBaseLadElement::OperandNumber(*ladder.CellAt(line, column));
        const TPidRecord *pid = ladder.PidRecord(n);
        if (!pid)
            RaiseCodeGenError(ErrPidId);
        const int at = imageOffset(codeStart, entry.a + 21 * n, 21);
        put16(at, Address(pid->GP, TiD));
        put16(at + 2, Address(pid->TI, TiD));
        put16(at + 4, Address(pid->TD, TiD));
        // Links the record to the block's own 55-byte area: block 2 has its record at a + 42 and
        // its area at b + 110.
        put16(at + 6, entry.b + 55 * n);
        m_image[size_t(at + 8)] = PidOptions(*pid);
        put16(at + 9, Address(pid->SP, TiM));
        put16(at + 11, Address(pid->PV, TiM));
        put16(at + 13, Address(pid->OV, TiM));
        put16(at + 15, ScalePercent(pid->OvInit, 100, 0));
        put16(at + 17, ScalePercent(pid->OvMin, 100, 0));
        put16(at + 19, ScalePercent(pid->OvMax, 100, 0));
    }
}

// Packs 8-byte records in the order the search finds the elements; k counts them, as no block
// number is used.
void TCodeGen::WriteRcbTable(uint16_t codeStart, const ProgramHeaderGI &header)
{
    const HeaderTableEntryGI &entry = header.functionBlock[4];
    if (entry.a == 0)
        return;
    TBaseLadderProg &ladder = LadderProgram();
    int line = -1, column = -1, k = 0;
    while (ladder.FindElement(line, column, 28) == 0) {
        // The block's operands are read from four rows of one column, so an element too near the
        // last line is refused before its cells are read.
        if (line + 3 >= TLdProgAcs::Lines)
            RaiseCodeGenError(ErrInvalidBlock);
        const auto cell = [&](int row) -> const LadderCell & { return *ladder.CellAt(line + row, column); };
        const int at = imageOffset(codeStart, entry.a + 8 * k, 8);
        // The type in the second row selects both the address table and the bytes per item used
        // for the length.
        const int type = TBaseLadElement::OperandType(cell(1));
        const int index = type == 1 ? TiR : type == 2 ? TiM : TiD;
        const int size = type == 1 ? 1 : type == 2 ? 2 : 4;
        QString text;
        int flags = 0;
        int32_t length = 0;
        RaiseCodeGenError(
            m_descriptions->GetConstant(128, TBaseLadElement::OperandNumber(cell(3)), text, flags, length));
        put16(at, Address(TBaseLadElement::OperandNumber(cell(0)), TiM));
        put16(at + 2, Address(TBaseLadElement::OperandNumber(cell(1)), index));
        put16(at + 4, Address(TBaseLadElement::OperandNumber(cell(2)), TiM));
        // The constant counts items, the table stores bytes: 10 items of type 2 give 20.
        put16(at + 6, (length & 0xFFFF) * size);
        ++k;
    }
}

// Packed like the table above, but the operands come from the three rows below the element's first
// cell, and the fourth word is zero.
void TCodeGen::WriteScbTable(uint16_t codeStart, const ProgramHeaderGI &header)
{
    const HeaderTableEntryGI &entry = header.functionBlock[8];
    if (entry.a == 0)
        return;
    TBaseLadderProg &ladder = LadderProgram();
    int line = -1, column = -1, k = 0;
    while (ladder.FindElement(line, column, 45) == 0) {
        if (line + 3 >= TLdProgAcs::Lines)
            RaiseCodeGenError(ErrInvalidBlock);
        const int at = imageOffset(codeStart, entry.a + 8 * k, 8);
        for (int row = 1; row <= 3; ++row)
            put16(at + 2 * (row - 1), Address(TBaseLadElement::OperandNumber(*ladder.CellAt(line + row, column)), TiM));
        put16(at + 6, 0);
        ++k;
    }
}
