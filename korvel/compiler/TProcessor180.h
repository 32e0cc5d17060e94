#pragma once

#include <QString>

#include <cstdint>
#include <span>

// Constant tables of the controllers' Z180-family processor: mnemonics, registers and
// conditions with their field codes, operand kinds and the encoding table that turns a
// mnemonic and two operand kinds into opcode bytes.

// Mnemonic ids, in table order.
enum Mnemonic180 : int {
    mnLD = 0, mnLDD, mnLDDR, mnLDI, mnLDIR, mnIND, mnINDR, mnINI, mnINIR, mnOTDM,
    mnOTDMR, mnOTDR, mnOTIM, mnOTIMR, mnOTIR, mnOUTD, mnOUTI, mnCPD, mnCPDR, mnCPI,
    mnCPIR, mnDAA, mnNEG, mnCPL, mnSCF, mnADC, mnADD, mnSUB, mnSBC, mnMLT,
    mnAND, mnOR, mnXOR, mnCP, mnINC, mnDEC, mnRL, mnRLC, mnRLA, mnRLCA,
    mnRR, mnRRC, mnRRA, mnRRCA, mnRLD, mnRRD, mnSLA, mnSRA, mnSRL, mnCALL,
    mnRST, mnJP, mnJR, mnDJNZ, mnRET, mnRETI, mnRETN, mnPOP, mnPUSH, mnEX,
    mnEXX, mnIN, mnIN0, mnOUT, mnOUT0, mnBIT, mnRES, mnSET, mnTST, mnTSTIO,
    mnDI, mnEI, mnIM, mnHALT, mnNOP, mnSLP, mnLRET, mnLCALL, mnLJP,
    mnEnd = 79, // end mark of the tables, text "???"
};

// Register and condition ids as the emitter passes them.
enum Register180 : int {
    rgA = 1, rgB = 2, rgC = 3, rgD = 4, rgE = 5, rgH = 6, rgL = 7, rgIndHL = 8,
    rgIX = 9, rgIY = 10, rgAF = 11, rgBC = 12, rgDE = 13, rgHL = 14, rgSP = 15,
    rgAFAlt = 17, rgI = 18, rgR = 19,
    ccZ = 20, ccNZ = 21, ccC = 22, ccNC = 23, ccPE = 24, ccPO = 25, ccP = 26, ccM = 27,
    rgXPC = 28,
};

// Operand kinds named by the encoding table.
enum OperandKind180 : std::uint8_t {
    okNone = 0,
    okXpc = 1,          // the literal XPC
    okAddrXpc = 2,      // address nn or a label: low, high, XPC byte
    okIndexIX = 3,      // (IX+d), d after the opcode
    okIndexIY = 4,      // (IY+d), d after the opcode
    okIndexIXCb = 5,    // (IX+d) in DD CB d xx
    okIndexIYCb = 6,    // (IY+d) in FD CB d xx
    okRelative = 7,     // e -128..127 or a label
    okByte1 = 8,        // n as operand 1
    okByte2 = 9,        // n as operand 2
    okPort1 = 10,       // (n) as operand 1
    okPort2 = 11,       // (n) as operand 2
    okWord1 = 12,       // nn or a label as operand 1
    okWord2 = 13,       // nn or a label as operand 2
    okIndWord1 = 14,    // (nn) as operand 1
    okIndWord2 = 15,    // (nn) as operand 2
    okBit = 16,         // bit number 0..7 into the field
    okRestart = 17,     // 0, 8 .. 38h, value / 8 into the field
    okMode = 18,        // interrupt mode into the field
    okCc = 19, okJcc = 20, okQq = 21, okR = 22, okSs = 23, okPp = 24, okRr = 25,
    okA = 26, okIndC = 27, okAF = 28, okAFAlt = 29, okDE = 30, okBC = 31, okHL = 32,
    okIX = 33, okIY = 34, okSP = 35,
    okIndBC = 36, okIndDE = 37, okIndHL = 38, okIndIX = 39, okIndIY = 40, okIndSP = 41,
    okI = 42, okR_ = 43,
};

// One row of the encoding table. An opcode byte of FFh is no byte; the operand codes
// of field kinds go into the masked bits of the last opcode byte.
struct EncodingRow180 {
    std::uint8_t opcode[3];
    std::uint8_t mask1;
    std::uint8_t mask2;
    std::uint8_t kind1;
    std::uint8_t kind2;
    std::uint8_t mnemonic;
};

// One row of a field table: the register id; the row position is its field code.
struct FieldRow180 {
    int id;
    const char *text;
};

// A field table with the number of rows usable as operands (the rest only give text).
struct FieldTable180 {
    std::span<const FieldRow180> rows;
    int codeRows;
};

class TProcessor180
{
public:
    TProcessor180();
    ~TProcessor180() = default;

    static QString MnemonicText(int id);
    static QString RegisterText(int id);
    // The same texts without allocation; never null.
    static const char *MnemonicChars(int id);
    static const char *RegisterChars(int id);

    static constexpr int kEncodingRows = 187;
    static constexpr int kMnemonics = 79;

    // Rows of the encoding table, without the end row.
    static std::span<const EncodingRow180> EncodingTable();

protected:
    const EncodingRow180 *Encoding;
    const char *const *Mnemonics;
    const FieldTable180 *IndexIY;   // rr
    const FieldTable180 *IndexIX;   // pp
    const FieldTable180 *PairSP;    // ss
    const FieldTable180 *Reg8;      // r
    const FieldTable180 *PushPop;   // qq
    const FieldTable180 *Cond;      // cc
    const FieldTable180 *RelCond;   // jcc

public:
    static const FieldTable180 &TableR();
    static const FieldTable180 &TableSs();
    static const FieldTable180 &TablePp();
    static const FieldTable180 &TableRr();
    static const FieldTable180 &TableQq();
    static const FieldTable180 &TableCc();
    static const FieldTable180 &TableJcc();
    // The field table of a field kind (okCc to okRr); null for any other kind.
    static const FieldTable180 *FieldTableOf(int kind);

    // The one text that a kind of a fixed operand accepts (okXpc, okA to okR_); empty for
    // any other kind.
    static constexpr const char *FixedOperandText(int kind)
    {
        switch (kind) {
        case okXpc: return "XPC";
        case okA: return "A";
        case okIndC: return "(C)";
        case okAF: return "AF";
        case okAFAlt: return "AF'";
        case okDE: return "DE";
        case okBC: return "BC";
        case okHL: return "HL";
        case okIX: return "IX";
        case okIY: return "IY";
        case okSP: return "SP";
        case okIndBC: return "(BC)";
        case okIndDE: return "(DE)";
        case okIndHL: return "(HL)";
        case okIndIX: return "(IX)";
        case okIndIY: return "(IY)";
        case okIndSP: return "(SP)";
        case okI: return "I";
        case okR_: return "R";
        default: return "";
        }
    }
};
