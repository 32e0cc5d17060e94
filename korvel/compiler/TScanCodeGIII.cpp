#include "korvel/compiler/TScanCodeGIII.h"

#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TBaseMemoryAllocGIII.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/project/TCtrlAccess.h"

namespace {

constexpr TScanCodeGII::MoveRoutines kMovesGIII = {8, 10, 17, 19, 18, 16, 21, {1, 2, 3, 4, 5, 6, 8}};

} // namespace

TScanCodeGIII::TScanCodeGIII(TAppProgram &project, TPfxParser &parser, const Routines &routines,
                             const TLdProgAcs &ladder, T180Compiler &emitter, const TOperandDescription *descriptions,
                             const TBaseMemoryAllocGIII &map)
    : TScanCodeGII(project, parser, routines, ladder, emitter, descriptions, map)
{
}

int TScanCodeGIII::KindOf(int type)
{
    switch (type) {
    case M: case K: return KindWord;
    case D: case Q: return KindFloat;
    case L: case Y: return KindLong;
    default: return 0;
    }
}

int TScanCodeGIII::RoutineFlags(int routineId, LibraryRoutineRecord &record) const
{
    return TBaseLadElement::LibraryRoutineFlagsGIII(routineId, record);
}

void TScanCodeGIII::element(int code)
{
    switch (code) {
    case 43:
        Comment(QString::fromUtf8("... Bloco de inicialização"));
        fillLater(20);
        break;
    case 21:
        Comment(QStringLiteral("... MOV"));
        moveLater(kMovesGIII);
        break;
    case 51:
        Comment(QStringLiteral("... LOG"));
        mathematics(55);
        break;
    case 32:
        Comment(QString::fromUtf8("... Bloco de movimentação indexada M"));
        indexedMove();
        break;
    default:
        TScanCodeGII::element(code);
    }
}

bool TScanCodeGIII::ConvertSecond(int kind1, int kind2, int type2, int number2, bool comparison)
{
    if (kind1 == kind2)
        return false;
    struct Row {
        int from, to;
        const char *comment;
        bool fromWord;
        int routine;
    };
    static constexpr Row kRows[] = {
        {KindFloat, KindWord, "... Converte [P2] FtoI", false, 10},
        {KindLong, KindWord, "... Converte [P2] LtoI", false, 12},
        {KindWord, KindFloat, "... Converte [P2] ItoF", true, 8},
        {KindLong, KindFloat, "... Converte [P2] LtoF", false, 13},
        {KindWord, KindLong, "... Converte [P2] ItoL", true, 9},
        {KindFloat, KindLong, "... Converte [P2] FtoL", false, 11},
    };
    for (const Row &r : kRows) {
        if (r.from != kind2 || r.to != kind1)
            continue;
        Comment(QLatin1String(r.comment));
        LoadOperand(r.fromWord ? GroupHL : GroupBCDE, type2, number2);
        EmitLibraryCall(r.routine);
        break;
    }
    if (kind1 == KindWord) {
        if (comparison) {
            m_emitter.EmitOpRR(mnEX, rgDE, rgHL);
        } else {
            m_emitter.EmitOpRR(mnLD, rgC, rgL);
            m_emitter.EmitOpRR(mnLD, rgB, rgH);
        }
    }
    return true;
}

void TScanCodeGIII::arithmetic(int code)
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0, t3 = 0, n3 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    ReadOperand(t3, n3);
    const int k1 = KindOf(t1), k2 = KindOf(t2), k3 = KindOf(t3);
    // An operand of no numeric kind has no conversion and no selector.
    if (k1 == 0 || k2 == 0 || k3 == 0)
        RaiseGenError(ErrTypeInCodeGen, m_line);
    m_emitter.SaveContext(false);
    const bool converted = ConvertSecond(k1, k2, t2, n2, false);
    LoadOperand(k1 == KindWord ? GroupHL : GroupStack, t1, n1);
    if (!converted)
        LoadOperand(k2 == KindWord ? GroupBC : GroupBCDE, t2, n2);
    const int selector = k1 + (k3 == KindFloat ? 1 : 0) + (k3 == KindLong ? 2 : 0);
    const int index = k3 == KindWord ? int(TiM) : k3 == KindFloat ? int(TiD) : int(TiL);
    m_emitter.EmitOpRWord(mnLD, k1 == KindWord ? rgDE : rgHL, Address(n3, index));
    m_emitter.EmitOpRByte(mnLD, rgA, selector);
    EmitLibraryCall(3 + (code - 12));
    m_emitter.RestoreContext();
}

void TScanCodeGIII::comparison(int code)
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    const int k1 = KindOf(t1), k2 = KindOf(t2);
    if (k1 == 0 || k2 == 0)
        RaiseGenError(ErrTypeInCodeGen, m_line);
    const bool wide = k1 != KindWord || k2 != KindWord;
    if (wide)
        m_emitter.SaveContext(false);
    const int c = (code == 5 || code == 6) ? 0 : (code == 7 || code == 10) ? 1 : 2;
    if (k1 == KindWord) {
        const bool exx = !wide && exxWhenDeep();
        const bool converted = ConvertSecond(k1, k2, t2, n2, true);
        LoadOperand(GroupHL, t1, n1);
        if (!converted)
            LoadOperand(GroupDE, t2, n2);
        m_emitter.EmitOpRByte(mnLD, rgA, KindWord + c);
        EmitLibraryCall(7);
        if (wide)
            m_emitter.RestoreContext();
        else if (exx)
            m_emitter.EmitOp(mnEXX);
    } else {
        const bool converted = ConvertSecond(k1, k2, t2, n2, true);
        LoadOperand(GroupStack, t1, n1);
        if (!converted)
            LoadOperand(GroupBCDE, t2, n2);
        m_emitter.EmitOpRByte(mnLD, rgA, k1 + c);
        EmitLibraryCall(7);
        m_emitter.RestoreContext();
    }
    if (code == 6 || code == 8 || code == 10)
        m_emitter.EmitOpRByte(mnXOR, rgA, 0xFF);
}

void TScanCodeGIII::mathematics(int routine)
{
    // "SQR", "LOG" and "EXP" share routine 14 with a selector.
    const int selector = routine == 34 ? 1 : routine == 55 ? 2 : 3;
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    m_emitter.SaveContext(false);
    LoadOperand(GroupBCDE, t1, n1);
    m_emitter.EmitOpRWord(mnLD, rgHL, Address(n2, TiD));
    m_emitter.EmitOpRByte(mnLD, rgA, selector);
    EmitLibraryCall(14);
    m_emitter.RestoreContext();
}

void TScanCodeGIII::indexedMove()
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0, t3 = 0, n3 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    ReadOperand(t3, n3);
    m_emitter.SaveContext(false);
    LoadOperand(GroupHL, t1, n1);
    LoadOperand(GroupDE, t2, n2);
    LoadOperand(GroupBC, t3, n3);
    m_emitter.EmitOpRByte(mnLD, rgA, 2);
    EmitLibraryCall(15);
    m_emitter.RestoreContext();
}

void TScanCodeGIII::counterBlock(int instance)
{
    int type = 0, m = 0;
    ReadOperand(type, m);
    enabledBlockCall(27, [&] {
        m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
        m_emitter.EmitOpRWord(mnLD, rgDE, Address(m, type == L ? int(TiL) : int(TiM)));
        m_emitter.EmitOpRWord(mnLD, rgHL, AreaAddress(WorkAreaB(15), 5, instance));
    });
}

void TScanCodeGIII::frequencyBlock(int instance, int t2, int n2, int t3, int n3)
{
    enabledBlockCall(29, [&] {
        LoadOperand(GroupBC, t2, n2);
        loadFrequencyInDE(t3, n3);
        m_emitter.EmitOpRWord(mnLD, rgHL, AreaAddress(WorkAreaB(3) + 5, 7, instance));
        moduleIndex(59, instance);
        m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
    });
}
