/*
 * Supplies the constant encoding data of a Z180-family processor and small lookups over it. An
 * encoding row pairs a mnemonic and two operand kinds with up to three opcode bytes and with the
 * masks that receive field codes. A field table turns a register or condition id into such a code
 * by its row position, so row order is part of the data. The constructor just points the object's
 * members at these tables, and the static functions reach the same data without an object. Nothing
 * here changes after start-up, so there is no call order to keep.
 */
#include "korvel/compiler/TProcessor180.h"

#include <array>

namespace {

// Indexed by Mnemonic180 id, so the order must follow that enum exactly. The extra slot at index
// 79 belongs to mnEnd and doubles as the text for ids out of range.
const char *const kMnemonicTexts[TProcessor180::kMnemonics + 1] = {
    "LD", "LDD", "LDDR", "LDI", "LDIR", "IND", "INDR", "INI", "INIR", "OTDM",
    "OTDMR", "OTDR", "OTIM", "OTIMR", "OTIR", "OUTD", "OUTI", "CPD", "CPDR", "CPI",
    "CPIR", "DAA", "NEG", "CPL", "SCF", "ADC", "ADD", "SUB", "SBC", "MLT",
    "AND", "OR", "XOR", "CP", "INC", "DEC", "RL", "RLC", "RLA", "RLCA",
    "RR", "RRC", "RRA", "RRCA", "RLD", "RRD", "SLA", "SRA", "SRL", "CALL",
    "RST", "JP", "JR", "DJNZ", "RET", "RETI", "RETN", "POP", "PUSH", "EX",
    "EXX", "IN", "IN0", "OUT", "OUT0", "BIT", "RES", "SET", "TST", "TSTIO",
    "DI", "EI", "IM", "HALT", "NOP", "SLP", "LRET", "LCALL", "LJP",
    "???",
};

// The row position is the three-bit register code: B is 0, (HL) is 6 and A is 7. Moving a row
// would change the opcodes built from it. XPC sits at position 8, which does not fit three bits,
// so kTableR leaves it out of the usable rows and it just gives a name.
const FieldRow180 kR[] = {
    {rgB, "B"}, {rgC, "C"}, {rgD, "D"}, {rgE, "E"}, {rgH, "H"}, {rgL, "L"},
    {rgIndHL, "(HL)"}, {rgA, "A"}, {rgXPC, "XPC"},
};
// Position is the two-bit pair code for mask 0x30. SP is at 3, so LD SP,nn becomes 0x01 with 0x30
// added, which is 0x31.
const FieldRow180 kSs[] = {{rgBC, "BC"}, {rgDE, "DE"}, {rgHL, "HL"}, {rgSP, "SP"}};
// Same codes as kSs with IX in the place of HL, because ADD IX takes IX itself as code 2: ADD
// IX,IX is DD 09 with 0x20 added, giving DD 29.
const FieldRow180 kPp[] = {{rgBC, "BC"}, {rgDE, "DE"}, {rgIX, "IX"}, {rgSP, "SP"}};
// The counterpart for ADD IY: code 2 is IY, so ADD IY,IY gives FD 29.
const FieldRow180 kRr[] = {{rgBC, "BC"}, {rgDE, "DE"}, {rgIY, "IY"}, {rgSP, "SP"}};
// For POP and PUSH code 3 means AF instead of SP: PUSH AF is 0xC5 with 0x30 added, giving 0xF5.
// AF' at position 4 has no code in the two-bit field and is listed for its name.
const FieldRow180 kQq[] = {{rgBC, "BC"}, {rgDE, "DE"}, {rgHL, "HL"}, {rgAF, "AF"}, {rgAFAlt, "AF'"}};
// Three-bit condition codes for RET, CALL and JP under mask 0x38. M is 7, so JP M is 0xC2 with
// 0x38 added, giving 0xFA.
const FieldRow180 kCc[] = {
    {ccNZ, "NZ"}, {ccZ, "Z"}, {ccNC, "NC"}, {ccC, "C"},
    {ccPO, "PO"}, {ccPE, "PE"}, {ccP, "P"}, {ccM, "M"},
};
// JR has a two-bit condition field (mask 0x18), so it can test just the first four conditions of
// kCc. They keep the same positions: C is 3, and JR C is 0x20 with 0x18 added, giving 0x38.
const FieldRow180 kJcc[] = {{ccNZ, "NZ"}, {ccZ, "Z"}, {ccNC, "NC"}, {ccC, "C"}};

// The number is the count of leading rows that may serve as operands; it must not exceed what the
// field can hold. Here it is 8 of 9 rows, which keeps XPC from being encoded as a register.
const FieldTable180 kTableR{kR, 8};
const FieldTable180 kTableSs{kSs, 4};
const FieldTable180 kTablePp{kPp, 4};
const FieldTable180 kTableRr{kRr, 4};
// Four of five rows: AF' can be named but has no PUSH or POP code.
const FieldTable180 kTableQq{kQq, 4};
const FieldTable180 kTableCc{kCc, 8};
const FieldTable180 kTableJcc{kJcc, 4};

// FFh can serve as the mark because no row needs it as a literal byte. RST 38h does assemble to
// FFh, but it comes from 0xC7 with restart code 7 put under mask 0x38.
constexpr std::uint8_t N = 0xFF; // no opcode byte

// For instructions complete without operands: both masks are 0 and both kinds okNone, so no field
// is filled in.
#define ROW0(mn, b0, b1, b2) {{b0, b1, b2}, 0, 0, okNone, okNone, mn}
// The macros let a row start with its mnemonic although the struct keeps it last; the initializer
// order must follow EncodingRow180.
#define ROW(mn, b0, b1, b2, m1, m2, k1, k2) {{b0, b1, b2}, m1, m2, k1, k2, mn}

// The codes of operands 1 and 2 go under mask1 and mask2 of the last opcode byte. LD D,E has base
// 0x40; D is code 2 (0x10 under 0x38) and E is code 3, giving 0x53. Some operand pairs fit two
// rows, such as LD (nn),HL as 0x22 or as ED 43 with a pair code; the shorter form stands first, so
// a search from the top meets it first. In the DD CB and FD CB rows the displacement goes before
// the third byte: RL (IX+5) is DD CB 05 16.
constexpr EncodingRow180 kEncoding[TProcessor180::kEncodingRows + 1] = {
    // Without operands.
    ROW0(mnLDD, 0xED, 0xA8, N), ROW0(mnLDDR, 0xED, 0xB8, N),
    ROW0(mnLDI, 0xED, 0xA0, N), ROW0(mnLDIR, 0xED, 0xB0, N),
    ROW0(mnIND, 0xED, 0xAA, N), ROW0(mnINDR, 0xED, 0xBA, N),
    ROW0(mnINI, 0xED, 0xA2, N), ROW0(mnINIR, 0xED, 0xB2, N),
    ROW0(mnOTDM, 0xED, 0x8B, N), ROW0(mnOTDMR, 0xED, 0x9B, N),
    ROW0(mnOTDR, 0xED, 0xBB, N), ROW0(mnOTIM, 0xED, 0x83, N),
    ROW0(mnOTIMR, 0xED, 0x93, N), ROW0(mnOTIR, 0xED, 0xB3, N),
    ROW0(mnOUTD, 0xED, 0xAB, N), ROW0(mnOUTI, 0xED, 0xA3, N),
    ROW0(mnDI, 0xF3, N, N), ROW0(mnEI, 0xFB, N, N),
    ROW0(mnHALT, 0x76, N, N), ROW0(mnNOP, 0x00, N, N),
    ROW0(mnSLP, 0xED, 0x76, N),
    ROW0(mnCPD, 0xED, 0xA9, N), ROW0(mnCPDR, 0xED, 0xB9, N),
    ROW0(mnCPI, 0xED, 0x1A, N), ROW0(mnCPIR, 0xED, 0x1B, N),
    ROW0(mnDAA, 0x27, N, N), ROW0(mnNEG, 0xED, 0x44, N),
    ROW0(mnCPL, 0x2F, N, N), ROW0(mnSCF, 0x37, N, N),
    ROW0(mnRET, 0xC9, N, N), ROW0(mnRETI, 0xED, 0x4D, N),
    ROW0(mnRETN, 0xED, 0x45, N), ROW0(mnLRET, 0xED, 0x45, N),
    ROW0(mnEXX, 0xD9, N, N),
    ROW0(mnRLA, 0x17, N, N), ROW0(mnRLCA, 0x07, N, N),
    ROW0(mnRRA, 0x1F, N, N), ROW0(mnRRCA, 0x0F, N, N),
    ROW0(mnRLD, 0xED, 0x6F, N), ROW0(mnRRD, 0xED, 0x67, N),
    // RET cc.
    ROW(mnRET, 0xC0, N, N, 0x38, 0, okCc, okNone),
    // LD.
    ROW(mnLD, 0xED, 0x57, N, 0, 0, okA, okI),
    ROW(mnLD, 0xED, 0x5F, N, 0, 0, okA, okR_),
    ROW(mnLD, 0xED, 0x47, N, 0, 0, okI, okA),
    ROW(mnLD, 0xED, 0x4F, N, 0, 0, okR_, okA),
    ROW(mnLD, 0xF9, N, N, 0, 0, okSP, okHL),
    ROW(mnLD, 0xDD, 0xF9, N, 0, 0, okSP, okIX),
    ROW(mnLD, 0xFD, 0xF9, N, 0, 0, okSP, okIY),
    ROW(mnLD, 0x02, N, N, 0, 0, okIndBC, okA),
    ROW(mnLD, 0x12, N, N, 0, 0, okIndDE, okA),
    ROW(mnLD, 0x32, N, N, 0, 0, okIndWord1, okA),
    ROW(mnLD, 0x22, N, N, 0, 0, okIndWord1, okHL),
    ROW(mnLD, 0xED, 0x43, N, 0, 0x30, okIndWord1, okSs),
    ROW(mnLD, 0xDD, 0x22, N, 0, 0, okIndWord1, okIX),
    ROW(mnLD, 0xFD, 0x22, N, 0, 0, okIndWord1, okIY),
    ROW(mnLD, 0x2A, N, N, 0, 0, okHL, okIndWord2),
    ROW(mnLD, 0xED, 0x4B, N, 0x30, 0, okSs, okIndWord2),
    ROW(mnLD, 0xDD, 0x2A, N, 0, 0, okIX, okIndWord2),
    ROW(mnLD, 0xFD, 0x2A, N, 0, 0, okIY, okIndWord2),
    ROW(mnLD, 0x0A, N, N, 0, 0, okA, okIndBC),
    ROW(mnLD, 0x1A, N, N, 0, 0, okA, okIndDE),
    ROW(mnLD, 0x3A, N, N, 0, 0, okA, okIndWord2),
    ROW(mnLD, 0x01, N, N, 0x30, 0, okSs, okWord2),
    ROW(mnLD, 0xDD, 0x21, N, 0, 0, okIX, okWord2),
    ROW(mnLD, 0xFD, 0x21, N, 0, 0, okIY, okWord2),
    ROW(mnLD, 0xDD, 0x36, N, 0, 0, okIndexIX, okByte2),
    ROW(mnLD, 0xFD, 0x36, N, 0, 0, okIndexIY, okByte2),
    ROW(mnLD, 0x06, N, N, 0x38, 0, okR, okByte2),
    ROW(mnLD, 0x40, N, N, 0x38, 0x07, okR, okR),
    ROW(mnLD, 0xDD, 0x70, N, 0, 0x07, okIndexIX, okR),
    ROW(mnLD, 0xFD, 0x70, N, 0, 0x07, okIndexIY, okR),
    ROW(mnLD, 0xDD, 0x46, N, 0x38, 0, okR, okIndexIX),
    ROW(mnLD, 0xFD, 0x46, N, 0x38, 0, okR, okIndexIY),
    // ADC.
    ROW(mnADC, 0x88, N, N, 0, 0x07, okA, okR),
    ROW(mnADC, 0xCE, N, N, 0, 0, okA, okByte2),
    ROW(mnADC, 0xDD, 0x8E, N, 0, 0, okA, okIndexIX),
    ROW(mnADC, 0xFD, 0x8E, N, 0, 0, okA, okIndexIY),
    ROW(mnADC, 0xED, 0x4A, N, 0, 0x30, okHL, okSs),
    // ADD.
    ROW(mnADD, 0x80, N, N, 0, 0x07, okA, okR),
    ROW(mnADD, 0xC6, N, N, 0, 0, okA, okByte2),
    ROW(mnADD, 0xDD, 0x86, N, 0, 0, okA, okIndexIX),
    ROW(mnADD, 0xFD, 0x86, N, 0, 0, okA, okIndexIY),
    ROW(mnADD, 0x09, N, N, 0, 0x30, okHL, okSs),
    ROW(mnADD, 0xDD, 0x09, N, 0, 0x30, okIX, okPp),
    ROW(mnADD, 0xFD, 0x09, N, 0, 0x30, okIY, okRr),
    // SUB, SBC, AND, OR, XOR, CP.
    ROW(mnSUB, 0x90, N, N, 0, 0x07, okA, okR),
    ROW(mnSUB, 0xD6, N, N, 0, 0, okA, okByte2),
    ROW(mnSUB, 0xDD, 0x96, N, 0, 0, okA, okIndexIX),
    ROW(mnSUB, 0xFD, 0x96, N, 0, 0, okA, okIndexIY),
    ROW(mnSBC, 0x98, N, N, 0, 0x07, okA, okR),
    ROW(mnSBC, 0xDE, N, N, 0, 0, okA, okByte2),
    ROW(mnSBC, 0xDD, 0x9E, N, 0, 0, okA, okIndexIX),
    ROW(mnSBC, 0xFD, 0x9E, N, 0, 0, okA, okIndexIY),
    ROW(mnSBC, 0xED, 0x42, N, 0, 0x30, okHL, okSs),
    ROW(mnAND, 0xA0, N, N, 0, 0x07, okA, okR),
    ROW(mnAND, 0xE6, N, N, 0, 0, okA, okByte2),
    ROW(mnAND, 0xDD, 0xA6, N, 0, 0, okA, okIndexIX),
    ROW(mnAND, 0xFD, 0xA6, N, 0, 0, okA, okIndexIY),
    ROW(mnOR, 0xB0, N, N, 0, 0x07, okA, okR),
    ROW(mnOR, 0xF6, N, N, 0, 0, okA, okByte2),
    ROW(mnOR, 0xDD, 0xB6, N, 0, 0, okA, okIndexIX),
    ROW(mnOR, 0xFD, 0xB6, N, 0, 0, okA, okIndexIY),
    ROW(mnXOR, 0xA8, N, N, 0, 0x07, okA, okR),
    ROW(mnXOR, 0xEE, N, N, 0, 0, okA, okByte2),
    ROW(mnXOR, 0xDD, 0xAE, N, 0, 0, okA, okIndexIX),
    ROW(mnXOR, 0xFD, 0xAE, N, 0, 0, okA, okIndexIY),
    ROW(mnCP, 0xB8, N, N, 0, 0x07, okA, okR),
    ROW(mnCP, 0xFE, N, N, 0, 0, okA, okByte2),
    ROW(mnCP, 0xDD, 0xBE, N, 0, 0, okA, okIndexIX),
    ROW(mnCP, 0xFD, 0xBE, N, 0, 0, okA, okIndexIY),
    // INC, DEC.
    ROW(mnINC, 0x04, N, N, 0x38, 0, okR, okNone),
    ROW(mnINC, 0x03, N, N, 0x30, 0, okSs, okNone),
    ROW(mnINC, 0xDD, 0x23, N, 0, 0, okIX, okNone),
    ROW(mnINC, 0xFD, 0x23, N, 0, 0, okIY, okNone),
    ROW(mnINC, 0xDD, 0x34, N, 0, 0, okIndexIX, okNone),
    ROW(mnINC, 0xFD, 0x34, N, 0, 0, okIndexIY, okNone),
    ROW(mnDEC, 0x05, N, N, 0x38, 0, okR, okNone),
    ROW(mnDEC, 0x0B, N, N, 0x30, 0, okSs, okNone),
    ROW(mnDEC, 0xDD, 0x2B, N, 0, 0, okIX, okNone),
    ROW(mnDEC, 0xFD, 0x2B, N, 0, 0, okIY, okNone),
    ROW(mnDEC, 0xDD, 0x35, N, 0, 0, okIndexIX, okNone),
    ROW(mnDEC, 0xFD, 0x35, N, 0, 0, okIndexIY, okNone),
    // CALL, RST, LCALL.
    ROW(mnCALL, 0xC4, N, N, 0x38, 0, okCc, okWord2),
    ROW(mnCALL, 0xCD, N, N, 0, 0, okWord1, okNone),
    ROW(mnRST, 0xC7, N, N, 0x38, 0, okRestart, okNone),
    ROW(mnLCALL, 0xCF, N, N, 0, 0, okXpc, okAddrXpc),
    // JP, JR, DJNZ, LJP.
    ROW(mnJP, 0xE9, N, N, 0, 0, okIndHL, okNone),
    ROW(mnJP, 0xDD, 0xE9, N, 0, 0, okIndIX, okNone),
    ROW(mnJP, 0xFD, 0xE9, N, 0, 0, okIndIY, okNone),
    ROW(mnJP, 0xC2, N, N, 0x38, 0, okCc, okWord2),
    ROW(mnJP, 0xC3, N, N, 0, 0, okWord1, okNone),
    ROW(mnJR, 0x20, N, N, 0x18, 0, okJcc, okRelative),
    ROW(mnJR, 0x18, N, N, 0, 0, okRelative, okNone),
    ROW(mnDJNZ, 0x10, N, N, 0, 0, okRelative, okNone),
    ROW(mnLJP, 0xC7, N, N, 0, 0, okXpc, okAddrXpc),
    // POP, PUSH.
    ROW(mnPOP, 0xC1, N, N, 0x30, 0, okQq, okNone),
    ROW(mnPOP, 0xDD, 0xE1, N, 0, 0, okIX, okNone),
    ROW(mnPOP, 0xFD, 0xE1, N, 0, 0, okIY, okNone),
    ROW(mnPUSH, 0xC5, N, N, 0x30, 0, okQq, okNone),
    ROW(mnPUSH, 0xDD, 0xE5, N, 0, 0, okIX, okNone),
    ROW(mnPUSH, 0xFD, 0xE5, N, 0, 0, okIY, okNone),
    // IN, IN0, OUT, OUT0.
    ROW(mnIN, 0xDB, N, N, 0, 0, okA, okPort2),
    ROW(mnIN, 0xED, 0x40, N, 0x38, 0, okR, okIndC),
    ROW(mnIN0, 0xED, 0x00, N, 0x38, 0, okR, okPort2),
    ROW(mnOUT, 0xD3, N, N, 0, 0, okPort1, okA),
    ROW(mnOUT, 0xED, 0x41, N, 0, 0x38, okIndC, okR),
    ROW(mnOUT0, 0xED, 0x01, N, 0, 0x38, okPort1, okR),
    // EX.
    ROW(mnEX, 0x08, N, N, 0, 0, okAF, okAFAlt),
    ROW(mnEX, 0xEB, N, N, 0, 0, okDE, okHL),
    ROW(mnEX, 0xE3, N, N, 0, 0, okIndSP, okHL),
    ROW(mnEX, 0xDD, 0xE3, N, 0, 0, okIndSP, okIX),
    ROW(mnEX, 0xFD, 0xE3, N, 0, 0, okIndSP, okIY),
    // MLT.
    ROW(mnMLT, 0xED, 0x4C, N, 0x30, 0, okSs, okNone),
    // Shifts and rotates.
    ROW(mnRL, 0xCB, 0x10, N, 0x07, 0, okR, okNone),
    ROW(mnRL, 0xDD, 0xCB, 0x16, 0, 0, okIndexIXCb, okNone),
    ROW(mnRL, 0xFD, 0xCB, 0x16, 0, 0, okIndexIYCb, okNone),
    ROW(mnRLC, 0xCB, 0x00, N, 0x07, 0, okR, okNone),
    ROW(mnRLC, 0xDD, 0xCB, 0x06, 0, 0, okIndexIXCb, okNone),
    ROW(mnRLC, 0xFD, 0xCB, 0x06, 0, 0, okIndexIYCb, okNone),
    ROW(mnRR, 0xCB, 0x18, N, 0x07, 0, okR, okNone),
    ROW(mnRR, 0xDD, 0xCB, 0x1E, 0, 0, okIndexIXCb, okNone),
    ROW(mnRR, 0xFD, 0xCB, 0x1E, 0, 0, okIndexIYCb, okNone),
    ROW(mnRRC, 0xCB, 0x08, N, 0x07, 0, okR, okNone),
    ROW(mnRRC, 0xDD, 0xCB, 0x0E, 0, 0, okIndexIXCb, okNone),
    ROW(mnRRC, 0xFD, 0xCB, 0x0E, 0, 0, okIndexIYCb, okNone),
    ROW(mnSLA, 0xCB, 0x20, N, 0x07, 0, okR, okNone),
    ROW(mnSLA, 0xDD, 0xCB, 0x26, 0, 0, okIndexIXCb, okNone),
    ROW(mnSLA, 0xFD, 0xCB, 0x26, 0, 0, okIndexIYCb, okNone),
    ROW(mnSRA, 0xCB, 0x28, N, 0x07, 0, okR, okNone),
    ROW(mnSRA, 0xDD, 0xCB, 0x2E, 0, 0, okIndexIXCb, okNone),
    ROW(mnSRA, 0xFD, 0xCB, 0x2E, 0, 0, okIndexIYCb, okNone),
    ROW(mnSRL, 0xCB, 0x38, N, 0x07, 0, okR, okNone),
    ROW(mnSRL, 0xDD, 0xCB, 0x3E, 0, 0, okIndexIXCb, okNone),
    ROW(mnSRL, 0xFD, 0xCB, 0x3E, 0, 0, okIndexIYCb, okNone),
    // BIT, RES, SET.
    ROW(mnBIT, 0xCB, 0x40, N, 0x38, 0x07, okBit, okR),
    ROW(mnBIT, 0xDD, 0xCB, 0x46, 0x38, 0, okBit, okIndexIXCb),
    ROW(mnBIT, 0xFD, 0xCB, 0x46, 0x38, 0, okBit, okIndexIYCb),
    ROW(mnRES, 0xCB, 0x80, N, 0x38, 0x07, okBit, okR),
    ROW(mnRES, 0xDD, 0xCB, 0x86, 0x38, 0, okBit, okIndexIXCb),
    ROW(mnRES, 0xFD, 0xCB, 0x86, 0x38, 0, okBit, okIndexIYCb),
    ROW(mnSET, 0xCB, 0xC0, N, 0x38, 0x07, okBit, okR),
    ROW(mnSET, 0xDD, 0xCB, 0xC6, 0x38, 0, okBit, okIndexIXCb),
    ROW(mnSET, 0xFD, 0xCB, 0xC6, 0x38, 0, okBit, okIndexIYCb),
    // TST, TSTIO, IM.
    ROW(mnTST, 0xED, 0x04, N, 0x38, 0, okR, okNone),
    ROW(mnTST, 0xED, 0x64, N, 0, 0, okByte1, okNone),
    ROW(mnTSTIO, 0xED, 0x74, N, 0, 0, okByte1, okNone),
    ROW(mnIM, 0xED, 0x40, N, 0x18, 0, okMode, okNone),
    // End row.
    ROW0(mnEnd, N, N, N),
};

#undef ROW0
#undef ROW

// A missing row would leave a zeroed row before the end mark.
static_assert(kEncoding[TProcessor180::kEncodingRows].mnemonic == mnEnd);
// Ties the last real row to IM, so a row added behind it must change this line as well as
// kEncodingRows. Too many rows fail to compile by themselves; too few leave a zeroed final
// element, whose mnemonic 0 is mnLD, and the check above fails.
static_assert(kEncoding[TProcessor180::kEncodingRows - 1].mnemonic == mnIM);

// Searches all rows, including those past codeRows, which is how XPC and AF' get their names.
// Returns null when the id is not in the table, so the caller must test the result.
const char *findIn(const FieldTable180 &table, int id)
{
    for (const FieldRow180 &row : table.rows)
        if (row.id == id)
            return row.text;
    return nullptr;
}

} // namespace

// The members point at tables with static storage: the object owns nothing, needs no clean-up, and
// copies of it share the same data.
TProcessor180::TProcessor180()
    : Encoding(kEncoding), Mnemonics(kMnemonicTexts), IndexIY(&kTableRr), IndexIX(&kTablePp),
      PairSP(&kTableSs), Reg8(&kTableR), PushPop(&kTableQq), Cond(&kTableCc), RelCond(&kTableJcc)
{
}

const char *TProcessor180::MnemonicChars(int id)
{
    if (id < 0 || id >= kMnemonics)
        return kMnemonicTexts[kMnemonics];
    return kMnemonicTexts[id];
}

const char *TProcessor180::RegisterChars(int id)
{
    // Search order qq, cc, jcc, r, ss, pp, rr: the first table holding the id names it.
    // The names are looked up once; every listed operand asks for one.
    static constexpr int kIds = 32;
    // A local static is initialized on first use, and C++ makes that safe between threads. The
    // entries point at string literals, which live as long as the program. The highest id today is
    // 28 (rgXPC); an id of 32 or more would need a larger kIds or it would read as "?".
    static const std::array<const char *, kIds> names = [] {
        std::array<const char *, kIds> a{};
        for (int i = 0; i < kIds; ++i) {
            // Set before the search so that ids in no table, such as 0 and 16, still give a text
            // and not null.
            a[std::size_t(i)] = "?";
            for (const FieldTable180 *table : {&kTableQq, &kTableCc, &kTableJcc, &kTableR, &kTableSs,
                                               &kTablePp, &kTableRr}) {
                // An id may be in several tables, as BC is in qq, ss, pp and rr, but its text is
                // the same in each, so stopping at the first match loses nothing.
                if (const char *text = findIn(*table, i)) {
                    a[std::size_t(i)] = text;
                    break;
                }
            }
        }
        return a;
    }();
    return id >= 0 && id < kIds ? names[std::size_t(id)] : "?";
}

QString TProcessor180::MnemonicText(int id)
{
    return QString::fromLatin1(MnemonicChars(id));
}

QString TProcessor180::RegisterText(int id)
{
    return QString::fromLatin1(RegisterChars(id));
}

// The span stops before the end row, so a loop over it needs no test for mnEnd. The end row still
// follows in memory for code that walks the bare Encoding pointer.
std::span<const EncodingRow180> TProcessor180::EncodingTable()
{
    return {kEncoding, static_cast<std::size_t>(kEncodingRows)};
}

const FieldTable180 &TProcessor180::TableR() { return kTableR; }
const FieldTable180 &TProcessor180::TableSs() { return kTableSs; }
const FieldTable180 &TProcessor180::TablePp() { return kTablePp; }
const FieldTable180 &TProcessor180::TableRr() { return kTableRr; }
const FieldTable180 &TProcessor180::TableQq() { return kTableQq; }
const FieldTable180 &TProcessor180::TableCc() { return kTableCc; }
const FieldTable180 &TProcessor180::TableJcc() { return kTableJcc; }

// Null means that the kind takes no code from a table, so callers must test for it. That includes
// okBit, okRestart and okMode: they do fill a masked field, but their code is worked out from a
// number. For okSs the result is the table where HL is row 2, hence code 2.
const FieldTable180 *TProcessor180::FieldTableOf(int kind)
{
    switch (kind) {
    case okCc: return &kTableCc;
    case okJcc: return &kTableJcc;
    case okQq: return &kTableQq;
    case okR: return &kTableR;
    case okSs: return &kTableSs;
    case okPp: return &kTablePp;
    case okRr: return &kTableRr;
    default: return nullptr;
    }
}
