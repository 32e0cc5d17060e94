/*
 * Turns operands, constants and library routine numbers into Z180 instructions handed to the
 * emitter. Operand addresses come from a TOperandMap, either one built over the program header or
 * one the caller supplies, while constant values come from the descriptions. LoadOperand and the
 * Store methods resolve an operand through these sources first and then emit the loads that move
 * it. Failures found here leave as EBaseCodeGen with a text id and the current line, so nothing
 * after a failed check is emitted.
 */
#include "korvel/compiler/TBaseCodeGen.h"

#include "korvel/compiler/EBaseCodeGen.h"
#include "korvel/compiler/HexDigits.h"
#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/ladder/TOperandDescription.h"
#include "support/ByteBuffer.h"

#include <cstdio>
#include <cstring>

// Routine i is the 16-bit word at byte 2 * i, so routine 3 is read from byte 6. A zero word is
// kept and makes EmitLibraryCall raise ErrFirmware when that routine is wanted.
TBaseCodeGen::RoutineTable TBaseCodeGen::RoutinesFromInfo(const QByteArray &codeGenInfo)
{
    RoutineTable table{};
    LeReader in(codeGenInfo);
    for (int i = 0; i < RoutineCount; ++i)
        table[size_t(i)] = in.u16At(2 * i);
    return table;
}

namespace {

// The first generation's map: the program header holds every address.
class HeaderOperandMap : public TOperandMap
{
public:
    // Keeps a reference, not a copy: the header must outlive the map, and later changes to it show
    // in the lookups.
    explicit HeaderOperandMap(const ProgramHeaderGI &header) : m_header(header) {}
    int Generation() const override { return 1; }
    // The bank argument is ignored, as the header alone decides the address.
    int64_t OperandAddress(int number, int typeIndex, int) const override
    {
        return TBaseMemoryAlloc::OperandAddress(number, typeIndex, m_header);
    }
    // The entry is not range-checked here, so callers must pass a valid index.
    uint32_t FunctionBlockB(int entry) const override { return m_header.functionBlock[size_t(entry)].b; }
    uint32_t FunctionBlockA(int entry) const override { return m_header.functionBlock[size_t(entry)].a; }

private:
    const ProgramHeaderGI &m_header;
};

} // namespace

// m_map takes its pointer from m_ownMap, so m_ownMap has to be declared before m_map in the class,
// whatever the order written here.
TBaseCodeGen::TBaseCodeGen(const TOperandDescription *descriptions, const RoutineTable &routines,
                           TPfxParser &parser, T180Compiler &emitter, ProgramHeaderGI &header)
    : m_descriptions(descriptions), m_routines(routines), m_parser(parser), m_emitter(emitter), m_header(&header),
      m_ownMap(std::make_unique<HeaderOperandMap>(header)), m_map(m_ownMap.get())
{
    m_later.table = routines;
}

// Uses the caller's map without owning it, so that map must outlive the generator. The bank goes
// along with each address lookup.
TBaseCodeGen::TBaseCodeGen(const TOperandDescription *descriptions, const Routines &routines, TPfxParser &parser,
                           T180Compiler &emitter, const TOperandMap &map, int bank)
    : m_descriptions(descriptions), m_routines(routines.table), m_later(routines), m_parser(parser),
      m_emitter(emitter), m_map(&map), m_bank(bank)
{
}

TBaseCodeGen::~TBaseCodeGen() = default;

int TBaseCodeGen::Address(int number, int typeIndex) const
{
    // The result stays 64 bits wide until NoPlace is ruled out; narrowing first could confuse that
    // mark with an address.
    const int64_t address = m_map->OperandAddress(number, typeIndex, m_bank);
    if (address == TOperandMap::NoPlace)
        throw EBaseCodeGen(ErrVariableType, m_line);
    return int(address);
}

// Id 0 means success and returns, which lets a status code be passed straight in, as constantValue
// does.
void TBaseCodeGen::RaiseGenError(int textId, int line)
{
    if (textId != 0)
        throw EBaseCodeGen(textId, line);
}

void TBaseCodeGen::emitCall(unsigned address)
{
    // "CALL\tnnnnh", four digits at least.
    char text[16] = "CALL\t";
    // The digits overwrite the terminating zero after the tab. The text is passed on by length and
    // needs no terminator: address 50h gives "CALL\t0050h".
    char *p = hexdigits::putHex(text + 5, address, 4);
    *p++ = 'h';
    m_emitter.EmitLine(std::string_view(text, std::size_t(p - text)));
}

// With a directory, the call goes to the routine's slot in a jump table; without one, it goes
// directly to the address held in the routine table.
void TBaseCodeGen::EmitLibraryCall(int routineId)
{
    if (m_later.directory) {
        // The directory's count and entries are bounded by the bytes the controller gave.
        const LeReader in(m_later.entries);
        const int count = m_later.entries.isEmpty() ? 0 : in.u8At(0);
        // Entries of 5 bytes from byte 3, as the controller access reads them.
        const qsizetype presence = 3 + 5 * qsizetype(routineId) + 3;
        // For routine 2 the entry starts at byte 13 and its presence word at 16, so 18 bytes are
        // needed. This check must come before the read below.
        if (routineId < 0 || routineId >= count || presence + 2 > m_later.entries.size())
            RaiseGenError(ErrLibraryId, m_line);
        if (in.u16At(presence) == 0)
            RaiseGenError(ErrFirmware, m_line);
        // Slots are 5 bytes apart: with the table at 4000h, routine 3 is called at 400Fh. The mask
        // keeps the address within 16 bits.
        emitCall(unsigned(m_later.jumpTable + 5 * routineId) & 0xFFFFu);
        return;
    }
    if (routineId < 0 || routineId >= RoutineCount)
        RaiseGenError(ErrLibraryId, m_line);
    const uint16_t address = m_routines[size_t(routineId)];
    if (address == 0)
        RaiseGenError(ErrFirmware, m_line);
    emitCall(address);
}

// Shared lookup for K, Q and Y constants. noBaseError is the error to raise when there are no
// descriptions; a nonzero status from GetConstant is raised as it stands, and the text and flags
// are dropped.
int32_t TBaseCodeGen::constantValue(int type, int number, int noBaseError)
{
    if (!m_descriptions)
        RaiseGenError(noBaseError, m_line);
    QString text;
    int flags = 0;
    int32_t value = 0;
    RaiseGenError(m_descriptions->GetConstant(type, number, text, flags, value), m_line);
    return value;
}

uint16_t TBaseCodeGen::GetKConstant(int number)
{
    // Keeps the low 16 bits, so -1 becomes FFFFh.
    return uint16_t(constantValue(K, number, ErrConstantBase) & 0xFFFF);
}

uint32_t TBaseCodeGen::GetQBits(int number)
{
    return uint32_t(constantValue(Q, number, ErrConstantBase));
}

int32_t TBaseCodeGen::GetYConstant(int number)
{
    return constantValue(Y, number, ErrYConstantBase);
}

// Reinterprets the 32 bits as a float instead of converting the number: 3F800000h gives 1.0.
// Copying the bytes avoids an invalid pointer cast.
float TBaseCodeGen::GetQConstant(int number)
{
    const uint32_t bits = GetQBits(number);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int TBaseCodeGen::ReadNumber()
{
    int value = 0;
    m_parser.NextNumber(value);
    return value;
}

void TBaseCodeGen::ReadOperand(int &type, int &number)
{
    m_parser.NextOperand(type, number);
}

void TBaseCodeGen::SkipNumbers(int count)
{
    for (int i = 0; i < count; ++i)
        ReadNumber();
}

// Binds the label to the current program counter, so call it before emitting the instruction it
// marks. -1 stands for no label.
void TBaseCodeGen::PlaceLabel(int label)
{
    if (label == -1)
        return;
    char text[16];
    char *p = hexdigits::putDecimal(text, label, 5);
    *p++ = ':';
    m_emitter.ListingCommentText(std::string_view(text, std::size_t(p - text)), false);
    m_emitter.DefineLabel(label, m_emitter.ProgramCounter());
}

void TBaseCodeGen::Comment(const QString &text)
{
    m_emitter.ListingComment(text, true);
}

// Stores a constant's value, or for other operands their address and not their contents. HL is
// overwritten.
void TBaseCodeGen::StoreWordValue(int number, int typeIndex, int destination)
{
    // A 32-bit constant is stored low word first: 12345678h puts 5678h at destination and 1234h at
    // destination + 2.
    if (typeIndex == StoreY && Generation() == 4) {
        const uint32_t value = uint32_t(GetYConstant(number));
        m_emitter.EmitOpRWord(mnLD, rgHL, int(value & 0xFFFF));
        m_emitter.EmitOpValueR(mnLD, destination, true, rgHL);
        m_emitter.EmitOpRWord(mnLD, rgHL, int(value >> 16));
        m_emitter.EmitOpValueR(mnLD, destination + 2, true, rgHL);
        return;
    }
    // StoreKLater counts as a constant in generation 4 only; in other generations it is looked up
    // as an address.
    const bool constant = typeIndex == StoreK || (typeIndex == StoreKLater && Generation() == 4);
    const int value = constant ? GetKConstant(number) : Address(number, typeIndex);
    m_emitter.EmitOpRWord(mnLD, rgHL, value);
    m_emitter.EmitOpValueR(mnLD, destination, true, rgHL);
}

// Only the low 8 bits are stored, and A is overwritten.
void TBaseCodeGen::StoreByteValue(int value, int destination)
{
    m_emitter.EmitOpRByte(mnLD, rgA, value & 0xFF);
    m_emitter.EmitOpWordR(mnLD, destination, rgA);
}

// Works in two steps: the type switch yields an address or a value, then the group switch picks
// the destination and rejects types that do not fit it.
void TBaseCodeGen::LoadOperand(int group, int type, int number)
{
    const bool byteGroup = group == GroupA;
    const int generation = Generation();
    const bool later = generation >= 2;
    const bool third = generation == 4;
    int address = 0;
    uint32_t value = 0;
    bool addressType = true;
    switch (type) {
    case R: address = Address(number, TiR); break;
    case M: address = Address(number, TiM); break;
    case D: address = Address(number, TiD); break;
    case I: address = Address(number, byteGroup ? TiI : TiIPacked); break;
    case O: address = Address(number, byteGroup ? TiO : TiOPacked); break;
    case E: address = Address(number, TiE); break;
    case S: address = Address(number, TiS); break;
    // Outside generation 4 the 0 is never used, because every group below then rejects L. The same
    // holds for X before generation 2.
    case L: address = third ? Address(number, TiL) : 0; break;
    case X:
        // A text operand loads its address as a value.
        addressType = false;
        value = later ? uint32_t(Address(number, TiX)) : 0;
        break;
    case K: addressType = false; value = GetKConstant(number); break;
    case Q: addressType = false; value = GetQBits(number); break;
    case Y:
        if (!third)
            RaiseGenError(ErrVariableType, m_line);
        addressType = false;
        value = uint32_t(GetYConstant(number));
        break;
    case T: addressType = false; value = uint32_t(number); break;
    default: RaiseGenError(ErrVariableType, m_line); return;
    }
    // Generation 4 treats address 0 as an operand without a place. Constants are exempt, since 0
    // is a valid value for them.
    if (third && addressType && address == 0)
        RaiseGenError(ErrVariableType, m_line);
    const bool wideMemory = type == D || (third && type == L);
    const bool wideConstant = type == Q || (third && type == Y);
    const int low = int(value & 0xFFFF);
    const int high = int(value >> 16);
    switch (group) {
    case GroupA:
        if (type == R || type == I || type == O)
            m_emitter.EmitOpRWord(mnLD, rgA, address);
        else if (type == K || (type == T && !third))
            m_emitter.EmitOpRByte(mnLD, rgA, int(value & 0xFF));
        else
            RaiseGenError(ErrTypeInCodeGen, m_line);
        return;
    case GroupBC: case GroupDE: case GroupHL:
        // The group itself is passed as the register id, so GroupBC, GroupDE and GroupHL must
        // equal the ids of those register pairs.
        if (type == R || type == M || type == I || type == O || type == E || type == S)
            m_emitter.EmitOpRValue(mnLD, group, true, address);
        else if (type == K || (type == X && later))
            m_emitter.EmitOpRValue(mnLD, group, false, low);
        else
            RaiseGenError(ErrTypeInCodeGen, m_line);
        return;
    case GroupStack:
        if (wideMemory) {
            // The high word is pushed first, leaving the low word on top: 12345678h pushes 1234h,
            // then 5678h. As the stack grows downwards, the value lies there low word first, as in
            // memory. HL is overwritten.
            m_emitter.EmitOpRValue(mnLD, rgHL, true, (address + 2) & 0xFFFF);
            m_emitter.EmitOpR(mnPUSH, rgHL);
            m_emitter.EmitOpRValue(mnLD, rgHL, true, address);
            m_emitter.EmitOpR(mnPUSH, rgHL);
        } else if (wideConstant) {
            m_emitter.EmitOpRValue(mnLD, rgHL, false, high);
            m_emitter.EmitOpR(mnPUSH, rgHL);
            m_emitter.EmitOpRValue(mnLD, rgHL, false, low);
            m_emitter.EmitOpR(mnPUSH, rgHL);
        } else {
            RaiseGenError(ErrTypeInCodeGen, m_line);
        }
        return;
    case GroupBCDE:
        if (wideMemory) {
            // BC takes the high word and DE the low word. The mask wraps the second address at 16
            // bits, so FFFEh + 2 becomes 0.
            m_emitter.EmitOpRValue(mnLD, rgBC, true, (address + 2) & 0xFFFF);
            m_emitter.EmitOpRValue(mnLD, rgDE, true, address);
        } else if (wideConstant) {
            m_emitter.EmitOpRValue(mnLD, rgBC, false, high);
            m_emitter.EmitOpRValue(mnLD, rgDE, false, low);
        } else {
            RaiseGenError(ErrTypeInCodeGen, m_line);
        }
        return;
    default:
        RaiseGenError(ErrTypeInCodeGen, m_line);
    }
}
