/*
 * Supplies the third generation's choices to the scan generator inherited from TScanCodeGII: which
 * library routine serves an operation, and which value in A selects its variant. numericKind
 * reduces operand types to the kinds that the conversion table, arithmeticCall and comparisonCall
 * work with. The call overrides load their registers first and emit the library call last, because
 * the routine reads its selector from A.
 */
#include "korvel/compiler/TScanCodeGIII.h"

#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TBaseMemoryAllocGIII.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/project/TCtrlAccess.h"

namespace {

constexpr TScanCodeGII::MoveRoutines kMovesGIII = {8, 10, 17, 19, 18, 16, 21, {1, 2, 3, 4, 5, 6, 8}};

// The routines of the earlier generations that this one serves from another routine, with
// a selector in A (-1: none).
struct ServedRoutine {
    int earlier, routine, selector;
};
constexpr ServedRoutine kServedRoutines[] = {
    {34, 14, 1},  // SQR
    {55, 14, 2},  // LOG
    {51, 14, 3},  // EXP
    {52, 14, 4},  // POW
    {38, 15, 2},  // indexed move
    {56, 15, -1}, // extended indexed move (its count is in A)
    {43, 20, -1}, // fill
};

} // namespace

TScanCodeGIII::TScanCodeGIII(TAppProgram &project, TPfxParser &parser, const Routines &routines,
                             const TLdProgAcs &ladder, T180Compiler &emitter, const TOperandDescription *descriptions,
                             const TBaseMemoryAllocGIII &map)
    : TScanCodeGII(project, parser, routines, ladder, emitter, descriptions, map)
{
}

int TScanCodeGIII::numericKind(int type)
{
    switch (type) {
    case M: case K: return KindWord;
    case D: case Q: return KindFloat;
    case L: case Y: return KindLong;
    default:
        // An operand of no numeric kind has no conversion and no selector.
        RaiseGenError(ErrTypeInCodeGen, m_line);
        return 0;
    }
}

int TScanCodeGIII::RoutineFlags(int routineId, LibraryRoutineRecord &record) const
{
    return TBaseLadElement::LibraryRoutineFlagsGIII(routineId, record);
}

void TScanCodeGIII::element(int code)
{
    if (code == 32) {
        Comment(QString::fromUtf8("... Bloco de movimentação indexada M"));
        indexedMove(false);
        return;
    }
    TScanCodeGII::element(code);
}

std::span<const TScanCode::Conversion> TScanCodeGIII::conversions() const
{
    // Each row gives the source kind, the target kind, the listing comment and the library
    // routine. The six rows cover every ordered pair of different kinds. The table is static
    // because the returned span only points at it.
    static constexpr Conversion kConversions[] = {
        {KindFloat, KindWord, "... Converte [P2] FtoI", 10},
        {KindLong, KindWord, "... Converte [P2] LtoI", 12},
        {KindWord, KindFloat, "... Converte [P2] ItoF", 8},
        {KindLong, KindFloat, "... Converte [P2] LtoF", 13},
        {KindWord, KindLong, "... Converte [P2] ItoL", 9},
        {KindFloat, KindLong, "... Converte [P2] FtoL", 11},
    };
    return kConversions;
}

void TScanCodeGIII::arithmeticCall(int code, int kind1, int kind3)
{
    // The kind constants are part of the routine's interface: kind1 is added as it is, then 1 for
    // a float kind3, 2 for a long one and 0 for a word.
    const int selector = kind1 + (kind3 == KindFloat ? 1 : 0) + (kind3 == KindLong ? 2 : 0);
    m_emitter.EmitOpRByte(mnLD, rgA, selector);
    // Code 12 calls routine 3, code 13 routine 4, and so on.
    EmitLibraryCall(3 + (code - 12));
}

void TScanCodeGIII::comparisonCall(int kind1, int relation)
{
    // Kind and relation share one byte by plain addition, so renumbering either changes what
    // routine 7 receives.
    m_emitter.EmitOpRByte(mnLD, rgA, kind1 + relation);
    EmitLibraryCall(7);
}

void TScanCodeGIII::routineCall(int routine)
{
    for (const ServedRoutine &served : kServedRoutines) {
        // Routine 51, for example, becomes routine 14 with 3 in A. A number without a row is
        // called unchanged.
        if (served.earlier != routine)
            continue;
        // With -1 nothing may be loaded here, since A can already hold an argument such as the
        // move's count.
        if (served.selector >= 0)
            m_emitter.EmitOpRByte(mnLD, rgA, served.selector);
        EmitLibraryCall(served.routine);
        return;
    }
    EmitLibraryCall(routine);
}

const TScanCodeGII::MoveRoutines &TScanCodeGIII::moveRoutines() const
{
    return kMovesGIII;
}

void TScanCodeGIII::counterBlock(int instance)
{
    // The operand is read from the program text before the call sequence is emitted.
    const Operand count = ReadOperand();
    enabledBlockCall(27, [&] {
        m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
        m_emitter.EmitOpRWord(mnLD, rgDE, Address(count.number, count.type == L ? int(TiL) : int(TiM)));
        m_emitter.EmitOpRWord(mnLD, rgHL, AreaAddress(WorkAreaB(15), 5, instance));
    });
}

void TScanCodeGIII::frequencyBlock(int instance, const Operand &output, const Operand &frequency)
{
    enabledBlockCall(29, [&] {
        LoadOperand(GroupBC, output);
        loadFrequencyInDE(frequency);
        m_emitter.EmitOpRWord(mnLD, rgHL, AreaAddress(WorkAreaB(3) + 5, 7, instance));
        moduleIndex(59, instance);
        // The exchange comes last here, after the register loads, whereas counterBlock does it
        // first.
        m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
    });
}
