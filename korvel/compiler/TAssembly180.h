#pragma once

#include "korvel/compiler/TProcessor180.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// An operand given by its parts: a register or condition id, a number, a number in
// parentheses (an address read or written) or a label id.
struct AsmArg {
    enum Kind : std::uint8_t { None, Register, Value, Indirect, Label };
    Kind kind = None;
    int value = 0;
};

// The line assembler: assembles one line of Z180 assembly text at a time straight into
// the caller's code buffer, keeps the program counter with the XPC window onto the
// extended memory (logical E000h-FFFFh = physical XPC x 4096 + logical), records labels
// and the references to them, and resolves the references at the end.
//
// Every failure raises EAsm180 with the current source line.
class TAssembly180 : public TProcessor180
{
public:
    // Reference kinds of the reference table.
    enum ReferenceKind { RefRelative = 1, RefWord = 2, RefWordXpc = 3 };

    static constexpr int kMaxLabels = 3000;
    // The reference table keeps its last entry empty as the end mark.
    static constexpr int kMaxReferences = 2999;
    static constexpr int kMaxMnemonicChars = 6;
    static constexpr int kMaxOperandChars = 10;

    TAssembly180(std::uint8_t *codeStart, int freeSpace);
    virtual ~TAssembly180();

    TAssembly180(const TAssembly180 &) = delete;
    TAssembly180 &operator=(const TAssembly180 &) = delete;

    using Arg = AsmArg;
    static constexpr Arg Reg(int id) { return {Arg::Register, id}; }
    static constexpr Arg Num(int value) { return {Arg::Value, value}; }
    static constexpr Arg Ind(int value) { return {Arg::Indirect, value}; }
    static constexpr Arg Lbl(int id) { return {Arg::Label, id}; }

    // Assembles one line; returns its length in bytes, 0 for an empty or comment line.
    int AssembleLine(std::string_view text);
    // Assembles the instruction that FormatParts writes for the same parts, with the same
    // bytes, checks and errors, without writing or reading its text.
    int AssembleParts(int mnemonic, Arg first = {}, Arg second = {});
    // The text of an instruction by its parts ("LD\tA,(1234h)"): numbers in hexadecimal with
    // an "h", labels as ":nnnnn"; returns its length. `out` holds 64 characters.
    static int FormatParts(char *out, int mnemonic, Arg first = {}, Arg second = {});
    int AssembleLine(const QString &text);
    int AssembleLine(const char *text) { return AssembleLine(std::string_view(text)); }

    // An address above FFFFh is physical: it selects the XPC window that shows it.
    void SetProgramCounter(int address);
    // PC above DFFFh: XPC x 4096 + PC; otherwise PC.
    int CurrentAddress() const;
    int CodeSize() const { return int(m_write - m_codeStart); }

    int ProgramCounter() const { return m_pc; }
    int XpcValue() const { return m_xpc; }
    void SetXpcValue(int value) { m_xpc = value & 0xFF; }
    int FreeSpace() const { return m_freeSpace; }
    int InstructionCount() const { return m_instructionCount; }
    int LastLength() const { return m_lastLength; }
    std::uint8_t *CodeStart() const { return m_codeStart; }
    int SourceLine() const { return m_sourceLine; }
    void SetSourceLine(int line) { m_sourceLine = line; }

    // True while code in the buffer runs past logical FFFFh (the program counter is not
    // wrapped: it keeps counting above FFFFh so that the paged generator sees it).
    bool PcOverrun() const { return m_overrunPos >= 0; }

    void EmitFill(int count, std::uint8_t value);
    // Drops the last count bytes of code, the label references inside them and the label
    // definitions recorded after them, and gives the space back.
    void RollBack(int count);

    int NewLabel() { return m_nextLabel++; }
    QString LabelText(int id);
    void DefineLabel(int id, int address);
    // Address and XPC of a defined label; false when the id is not defined.
    bool LabelAddress(int id, int *address, int *xpc = nullptr) const;
    int LabelCount() const { return int(m_labels.size()); }
    int ReferenceCount() const { return int(m_refs.size()); }
    void ResolveJumps();
    void ClearLabels();

    // Raises EAsm180 with the id, the source line and the instruction count; 0 does nothing.
    void RaiseAsmError(int id) const;

    // Index in the encoding table of the row used by the last instruction.
    int LastRowIndex() const { return m_lastRow; }

private:
    struct Label {
        int id;
        int address;
        int sourceLine;
        int xpc;
        int position;  // offset in the code buffer when it was recorded
        bool movable;  // recorded exactly at a rollback point: may be defined again
    };
    struct Reference {
        int labelId;
        int kind;
        int target;    // offset in the code buffer of the operand bytes
        int pc;        // PC of the referring instruction
    };
    struct Operand;
    struct LineParts;   // a line split into its mnemonic and operand texts
    struct Encoded;     // an instruction's bytes and operand values, ready to write

    [[noreturn]] void fail(int id) const;
    [[noreturn]] void failAtLine(int id, int line) const;

    // The steps of AssembleLine, in order.
    bool splitLine(std::string_view text, LineParts &line) const;
    int matchRow(LineParts &line) const;
    int matchOperands(int mnemonicId, const Operand &op1, const Operand &op2) const;
    bool operandOf(const Arg &arg, Operand &op) const;
    void encode(int rowIndex, const LineParts &line, Encoded &out) const;
    int emitInstruction(const Encoded &ins);

    void classify(const char *text, int length, Operand &op) const;
    bool kindMatches(int kind, const Operand &op) const;
    void encodeOperand(int kind, const Operand &op, int &field, int &value, bool &isLabel) const;
    void addReference(int labelId, int kind, int target, int pc);
    void advance(int length);
    void rebuildLabelIndex();

    std::uint8_t *m_codeStart;
    std::uint8_t *m_write;
    int m_freeSpace;
    int m_instructionCount = 0;
    int m_lastLength = 0;
    int m_pc = 0;
    int m_xpc = 0;
    int m_nextLabel = 1;
    int m_sourceLine = -1;
    int m_lastRow = -1;
    int m_overrunPos = -1;
    std::vector<Label> m_labels;
    QHash<int, int> m_labelIndex;
    std::vector<Reference> m_refs;
    // Rows found for instructions given by parts. The row depends only on the mnemonic,
    // the operand kinds and the registers (not on numbers or labels), so each form is
    // matched once; key 0: an empty slot.
    static constexpr int kRowCacheSlots = 512;
    std::array<std::uint32_t, kRowCacheSlots> m_rowCacheKeys{};
    std::array<std::int16_t, kRowCacheSlots> m_rowCacheRows{};
    int m_rowCacheCount = 0;
};
