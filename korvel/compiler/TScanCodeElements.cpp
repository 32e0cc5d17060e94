// The function elements of the first-generation scan: contacts, comparisons,
// arithmetic, moves, blocks and the other elements that run inside a logic.

#include "korvel/compiler/TScanCode.h"

#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/project/TCtrlAccess.h"

namespace {

// Routine of "ADD", "SUB", "MUL", "DIV" by 4 x operation + 2 x (P1 float) + (P3 float).
constexpr int kArithmeticRoutines[16] = {3, 14, 18, 22, 4, 15, 19, 23, 5, 16, 20, 24, 6, 17, 21, 25};

} // namespace

void TScanCode::element(int code)
{
    switch (code) {
    case 2: case 3: contact(code); break;
    case 5: case 6: case 7: case 8: case 9: case 10:
        Comment(QStringLiteral("... Comparação"));
        comparison(code);
        break;
    case 11:
        Comment(QStringLiteral("... Teste Lógico"));
        bitTest();
        break;
    case 12: case 13: case 14: case 15:
        Comment(QStringLiteral("... ADD-SUB-MUL-DIV"));
        arithmetic(code);
        break;
    case 16:
        Comment(QStringLiteral("... SQR"));
        mathematics(34);
        break;
    case 17: case 18: case 19:
        Comment(QStringLiteral("... AND-OR-XOR"));
        wordLogic(code);
        break;
    case 21:
        Comment(QStringLiteral("... MOV"));
        move();
        break;
    case 24: case 25: case 27: case 57: case 59: inputBlock(code, 2); break;
    case 26: case 55: case 56: inputBlock(code, 3); break;
    case 28:
        Comment(QStringLiteral("... Bloco RCB"));
        rcb();
        break;
    case 30: case 31:
        Comment(QStringLiteral("... SHIFT"));
        shift(code);
        break;
    case 32:
        Comment(QStringLiteral("... Bloco de movimentação indexada"));
        indexedMove();
        break;
    case 33:
        Comment(QStringLiteral("... Bloco RTC"));
        clock();
        break;
    case 37:
        Comment(QStringLiteral("... Bloco de Lógica"));
        blockCall();
        break;
    case 41:
        Comment(QStringLiteral("... Status do controlador"));
        controllerStatus();
        break;
    case 43:
        Comment(QStringLiteral("... Bloco de inicialização"));
        fill();
        break;
    case 45:
        Comment(QStringLiteral("... Bloco SCB"));
        scb();
        break;
    case 48:
        Comment(QStringLiteral("... EXP"));
        mathematics(51);
        break;
    case 49:
        Comment(QStringLiteral("... POW"));
        power();
        break;
    case 50:
        Comment(QStringLiteral("... SWAP"));
        swap();
        break;
    case 64:
        if (!m_noJump)
            LoadTrue();
        if (m_emitter.EvalDepth() == 0)
            m_emitter.PushEval();
        break;
    default:
        break;
    }
}

void TScanCode::contact(int code)
{
    Comment(code == 2 ? QStringLiteral("... Contato NA") : QStringLiteral("... Contato NF"));
    int type = 0, number = 0;
    ReadOperand(type, number);
    if (type != R && type != I && type != O)
        RaiseGenError(ErrOperandType, m_line);
    m_emitter.EmitOpRWord(mnLD, rgA, Address(number, type == R ? TiR : type == I ? TiI : TiO));
    SetState(true, false, false);
    if (code == 3)
        m_emitter.EmitOp(mnCPL);
    if (m_emitter.EvalDepth() == 0)
        m_emitter.PushEval();
}

void TScanCode::comparison(int code)
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    const bool f1 = isFloat(t1), f2 = isFloat(t2);
    const bool saved = f1 || f2;
    if (saved)
        m_emitter.SaveContext(false);
    bool converted = false;
    if (f1 != f2) {
        converted = true;
        if (f1) {
            LoadOperand(GroupHL, t2, n2);
            EmitLibraryCall(26);
        } else {
            LoadOperand(GroupBCDE, t2, n2);
            EmitLibraryCall(27);
            m_emitter.EmitOpRR(mnEX, rgDE, rgHL);
        }
    }
    const int kind = (code == 5 || code == 6) ? 0 : (code == 7 || code == 10) ? 1 : 2;
    if (f1) {
        LoadOperand(GroupStack, t1, n1);
        if (!converted)
            LoadOperand(GroupBCDE, t2, n2);
        EmitLibraryCall(28 + kind);
        m_emitter.RestoreContext();
    } else {
        const bool exx = !converted && exxWhenDeep();
        LoadOperand(GroupHL, t1, n1);
        if (!converted)
            LoadOperand(GroupDE, t2, n2);
        EmitLibraryCall(11 + kind);
        if (converted)
            m_emitter.RestoreContext();
        else if (exx)
            m_emitter.EmitOp(mnEXX);
    }
    if (code == 6 || code == 8 || code == 10)
        m_emitter.EmitOpRByte(mnXOR, rgA, 0xFF);
}

void TScanCode::bitTest()
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    const bool exx = exxWhenDeep();
    LoadOperand(GroupHL, t1, n1);
    LoadOperand(GroupDE, t2, n2);
    m_emitter.EmitOpRR(mnLD, rgA, rgE);
    m_emitter.EmitOpRR(mnAND, rgA, rgL);
    m_emitter.EmitOpRR(mnLD, rgE, rgA);
    m_emitter.EmitOpRR(mnLD, rgA, rgD);
    m_emitter.EmitOpRR(mnAND, rgA, rgH);
    m_emitter.EmitOpRR(mnOR, rgA, rgE);
    const int l = m_emitter.NewLabel();
    jump(mnJR, ccZ, l);
    m_emitter.EmitOpRByte(mnOR, rgA, 0xFF);
    PlaceLabel(l);
    if (exx)
        m_emitter.EmitOp(mnEXX);
    if (m_emitter.EvalDepth() == 0)
        m_emitter.PushEval();
    SetState(true, true, false);
}

void TScanCode::arithmetic(int code)
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0, t3 = 0, n3 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    ReadOperand(t3, n3);
    const bool f1 = isFloat(t1), f2 = isFloat(t2), f3 = isFloat(t3);
    m_emitter.SaveContext(false);
    bool converted = false;
    if (f1 != f2) {
        converted = true;
        if (f1) {
            LoadOperand(GroupHL, t2, n2);
            EmitLibraryCall(26);
        } else {
            LoadOperand(GroupBCDE, t2, n2);
            EmitLibraryCall(27);
            m_emitter.EmitOpRR(mnLD, rgC, rgL);
            m_emitter.EmitOpRR(mnLD, rgB, rgH);
        }
    }
    LoadOperand(f1 ? GroupStack : GroupHL, t1, n1);
    if (!converted)
        LoadOperand(f2 ? GroupBCDE : GroupBC, t2, n2);
    m_emitter.EmitOpRWord(mnLD, f1 ? rgHL : rgDE, Address(n3, f3 ? TiD : TiM));
    EmitLibraryCall(kArithmeticRoutines[4 * (code - 12) + 2 * int(f1) + int(f3)]);
    m_emitter.RestoreContext();
}

void TScanCode::mathematics(int routine)
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    m_emitter.SaveContext(false);
    LoadOperand(GroupBCDE, t1, n1);
    m_emitter.EmitOpRWord(mnLD, rgHL, Address(n2, TiD));
    EmitLibraryCall(routine);
    m_emitter.RestoreContext();
}

void TScanCode::power()
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0, t3 = 0, n3 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    ReadOperand(t3, n3);
    m_emitter.SaveContext(false);
    LoadOperand(GroupStack, t1, n1);
    LoadOperand(GroupBCDE, t2, n2);
    m_emitter.EmitOpRWord(mnLD, rgHL, Address(n3, TiD));
    EmitLibraryCall(52);
    m_emitter.RestoreContext();
}

void TScanCode::wordLogic(int code)
{
    static constexpr int kOps[3] = {mnAND, mnOR, mnXOR};
    const int op = kOps[code - 17];
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0, t3 = 0, n3 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    const bool exx = exxWhenDeep();
    LoadOperand(GroupHL, t1, n1);
    LoadOperand(GroupDE, t2, n2);
    m_emitter.EmitOpRR(mnLD, rgA, rgE);
    m_emitter.EmitOpRR(op, rgA, rgL);
    m_emitter.EmitOpRR(mnLD, rgE, rgA);
    m_emitter.EmitOpRR(mnLD, rgA, rgD);
    m_emitter.EmitOpRR(op, rgA, rgH);
    m_emitter.EmitOpRR(mnLD, rgD, rgA);
    ReadOperand(t3, n3);
    m_emitter.EmitOpValueR(mnLD, Address(n3, TiM), true, rgDE);
    if (exx)
        m_emitter.EmitOp(mnEXX);
    LoadTrue();
    if (m_emitter.EvalDepth() == 0)
        m_emitter.PushEval();
}

void TScanCode::swap()
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    // The third generation also swaps L operands.
    const bool longs = Generation() == 4;
    const auto swappable = [&](int t) { return t == M || t == D || (longs && t == L); };
    if (!swappable(t1) || !swappable(t2))
        RaiseGenError(ErrTypeInCodeGen, m_line);
    const bool exx = exxWhenDeep();
    const auto index = [](int t) { return t == M ? int(TiM) : t == D ? int(TiD) : int(TiL); };
    const int a1 = Address(n1, index(t1));
    const int a2 = Address(n2, index(t2));
    const int words = (t1 == M && t2 == M) ? 1 : 2;
    for (int w = 0; w < words; ++w) {
        const int x = (a1 + 2 * w) & 0xFFFF, y = (a2 + 2 * w) & 0xFFFF;
        m_emitter.EmitOpRValue(mnLD, rgHL, true, x);
        m_emitter.EmitOpRR(mnEX, rgDE, rgHL);
        m_emitter.EmitOpRValue(mnLD, rgHL, true, y);
        m_emitter.EmitOpValueR(mnLD, x, true, rgHL);
        m_emitter.EmitOpRR(mnEX, rgDE, rgHL);
        m_emitter.EmitOpValueR(mnLD, y, true, rgHL);
    }
    if (exx)
        m_emitter.EmitOp(mnEXX);
    LoadTrue();
    if (m_emitter.EvalDepth() == 0)
        m_emitter.PushEval();
}

void TScanCode::shift(int code)
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0, t3 = 0, n3 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    const bool exx = exxWhenDeep(2);
    LoadOperand(GroupHL, t1, n1);
    int skip = -1;
    bool loop = true;
    if (t2 == M) {
        m_emitter.EmitOpRWord(mnLD, rgA, Address(n2, TiM));
        m_emitter.EmitOpRByte(mnAND, rgA, 0x0F);
        SetState(true, true, false);
        skip = JumpIfFalse();
        m_emitter.EmitOpRR(mnLD, rgB, rgA);
    } else {
        const int count = GetKConstant(n2) & 0x0F;
        // A count of 0 leaves the value as it is, as an M count of 0 does; DJNZ with
        // B = 0 would shift 256 times.
        loop = count != 0;
        if (loop)
            m_emitter.EmitOpRByte(mnLD, rgB, count);
    }
    if (loop) {
        const int top = m_emitter.NewLabel();
        PlaceLabel(top);
        if (code == 30) {
            m_emitter.EmitOpR(mnSLA, rgL);
            m_emitter.EmitOpR(mnRL, rgH);
        } else {
            m_emitter.EmitOpR(mnSRL, rgH);
            m_emitter.EmitOpR(mnRR, rgL);
        }
        m_emitter.EmitLine(QStringLiteral("DJNZ\t") + m_emitter.LabelText(top));
    }
    if (t2 == M)
        PlaceLabel(skip);
    ReadOperand(t3, n3);
    m_emitter.EmitOpValueR(mnLD, Address(n3, TiM), true, rgHL);
    if (exx)
        m_emitter.EmitOp(mnEXX);
    LoadTrue();
    if (m_emitter.EvalDepth() == 0)
        m_emitter.PushEval();
}

void TScanCode::move()
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    const int i = n1 % 16, j = n2 % 16;
    int error = 0;
    if (t1 == R && t2 != M)
        error = ErrAssociation;
    if ((t1 == M || t1 == K) && t2 == O && j != 0)
        error = ErrParameterValues;
    if (isFloat(t1) && t2 != M && t2 != D)
        error = ErrAssociation;
    if (t1 == I || t1 == O) {
        if (i != 0)
            error = ErrParameterValues;
        if (t2 != M)
            error = ErrAssociation;
    }
    if (t1 == E && (t2 == R || t2 == O))
        error = ErrAssociation;
    // Destinations the first generation has no store for.
    if (t2 != D && t2 != O && t2 != R && t2 != M && t2 != S)
        error = ErrAssociation;
    RaiseGenError(error, m_line);

    const bool floatMove = isFloat(t1) || t2 == D;
    bool saved = false;
    bool exx = false;
    bool library = false;
    if (floatMove && !isFloat(t1)) {
        m_emitter.SaveContext(false);
        saved = library = true;
        LoadOperand(GroupHL, t1, n1);
        Comment(QStringLiteral("...Lib: INT -> FLOAT"));
        EmitLibraryCall(26);
    } else if (floatMove && t2 != D) {
        m_emitter.SaveContext(false);
        saved = library = true;
        LoadOperand(GroupBCDE, t1, n1);
        Comment(QStringLiteral("...Lib: FLOAT -> INT"));
        EmitLibraryCall(27);
    } else {
        const int depth = m_emitter.EvalDepth();
        if ((floatMove && depth >= 2) || (t2 != O && t2 != R && depth >= 6)) {
            exx = true;
            m_emitter.EmitOp(mnEXX);
        } else if (t2 == O || t2 == R) {
            m_emitter.SaveContext(false);
            saved = true;
        }
        if (floatMove) {
            LoadOperand(GroupBCDE, t1, n1);
        } else if (t1 == O) {
            m_emitter.EmitOpRWord(mnLD, rgHL, n1);
            Comment(QStringLiteral("...Lib: LF_GET_DIGOUT"));
            EmitLibraryCall(42);
            library = true;
        } else if (t1 == R) {
            m_emitter.EmitOpRWord(mnLD, rgHL, n1);
            Comment(QStringLiteral("...Lib: LF_MOV_M_TO_R"));
            EmitLibraryCall(54);
            library = true;
        } else {
            LoadOperand(GroupHL, t1, n1);
        }
    }

    switch (t2) {
    case D: {
        const int a = Address(n2, TiD);
        m_emitter.EmitOpValueR(mnLD, a, true, rgDE);
        m_emitter.EmitOpValueR(mnLD, (a + 2) & 0xFFFF, true, rgBC);
        break;
    }
    case O:
        m_emitter.EmitOpRWord(mnLD, rgBC, n2);
        Comment(QStringLiteral("...Lib: LF_SET_OUT_BLOCK"));
        EmitLibraryCall(39);
        library = true;
        break;
    case R:
        m_emitter.EmitOpRWord(mnLD, rgBC, n2);
        Comment(QStringLiteral("...Lib: LF_MOV_M_TO_R"));
        EmitLibraryCall(53);
        library = true;
        break;
    case M: m_emitter.EmitOpValueR(mnLD, Address(n2, TiM), true, rgHL); break;
    default: m_emitter.EmitOpValueR(mnLD, Address(n2, TiS), true, rgHL); break;
    }

    if (exx)
        m_emitter.EmitOp(mnEXX);
    if (saved)
        m_emitter.RestoreContext();
    if (library && !m_lastRoutineLeftValue) {
        LoadTrue();
        if (m_emitter.EvalDepth() == 0)
            m_emitter.PushEval();
    }
    SetState(true, true, true);
}

void TScanCode::inputBlock(int code, int inputs)
{
    // Timers and counters are numbered in order of appearance; the other blocks name
    // their number.
    int instance = 0;
    if (code == 24 || code == 25 || code == 26) {
        SkipNumbers(2);
        instance = nextInstance(code == 24 ? InTimer : code == 25 ? InUp : InUpDown);
    } else {
        instance = ReadNumber();
        if (inputs == 3)
            SkipNumbers(2);
    }
    const int d = m_emitter.EvalDepth();
    if (d < inputs)
        RaiseGenError(ErrParameterNumber, m_line);
    if (d == inputs) {
        blockCode(code, instance);
    } else {
        // Deeper in the stack: the levels the block's routine uses are saved and its
        // inputs moved down to B (and C).
        m_emitter.EmitOpR(mnPUSH, rgBC);
        if (d >= inputs + 3)
            m_emitter.EmitOpR(mnPUSH, rgDE);
        if (d >= inputs + 5)
            m_emitter.EmitOpR(mnPUSH, rgHL);
        for (int i = 0; i < inputs - 1; ++i)
            m_emitter.EmitOpRR(mnLD, rgB + i, T180Compiler::EvalRegister(d - inputs + 2 + i));
        blockCode(code, instance);
        if (d >= inputs + 5)
            m_emitter.EmitOpR(mnPOP, rgHL);
        if (d >= inputs + 3)
            m_emitter.EmitOpR(mnPOP, rgDE);
        m_emitter.EmitOpR(mnPOP, rgBC);
    }
    m_emitter.SetEvalDepth(d - inputs + 1);
}

void TScanCode::blockCode(int code, int instance)
{
    const BlockTable::Row *row = BlockRow(code);
    if (code == 57 || code == 59) {
        enabledBlock(code, instance);
    } else if (row) {
        Comment(QLatin1String(BlockTable::ScanComment(code)));
        m_emitter.EmitOpRWord(mnLD, row->reg, BlockRecord(*row, instance));
        EmitLibraryCall(row->scanRoutine);
    } else {
        RaiseGenError(ErrBlockVersion, m_line);
    }
}

void TScanCode::enabledBlockCall(int routine, const std::function<void()> &body)
{
    // The block's routine runs only while its enable input (B) is on; the rung value
    // waits in AF'.
    m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
    m_emitter.EmitOpRR(mnLD, rgA, rgB);
    m_emitter.EmitOpRR(mnOR, rgA, rgA);
    const int l = m_emitter.NewLabel();
    jump(mnJR, ccZ, l);
    body();
    EmitLibraryCall(routine);
    PlaceLabel(l);
}

void TScanCode::enabledBlock(int code, int instance)
{
    if (code == 57) {
        Comment(QStringLiteral("... Bloco FCT"));
        counterBlock(instance);
        return;
    }
    Comment(QStringLiteral("... Bloco FQG"));
    int t2 = 0, n2 = 0, t3 = 0, n3 = 0;
    ReadOperand(t2, n2);
    ReadOperand(t3, n3);
    frequencyBlock(instance, t2, n2, t3, n3);
}

void TScanCode::counterBlock(int instance)
{
    const int m = ReadNumber();
    const int module = moduleIndex(57, instance);
    enabledBlockCall(36, [&] {
        const int channel = channelIndex(57, instance);
        m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
        m_emitter.EmitOpRByte(mnLD, rgC, channel);
        m_emitter.EmitOpRWord(mnLD, rgDE, Address(m, TiM));
        m_emitter.EmitOpRWord(mnLD, rgHL, m_header->blockClass[9].b + 20 * module + 4);
    });
}

void TScanCode::frequencyBlock(int instance, int t2, int n2, int t3, int n3)
{
    enabledBlockCall(41, [&] {
        m_emitter.EmitOpRByte(mnLD, rgC, channelIndex(59, instance));
        if (t3 == M) {
            m_emitter.EmitOpRValue(mnLD, rgHL, true, Address(n3, TiM));
            m_emitter.EmitOpRR(mnLD, rgB, rgL);
        } else {
            m_emitter.EmitOpRByte(mnLD, rgB, GetKConstant(n3) & 0xFF);
        }
        LoadOperand(GroupDE, t2, n2);
        const int module = moduleIndex(59, instance);
        m_emitter.EmitOpRWord(mnLD, rgHL, m_header->blockClass[12].b + 21 * module);
        m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
    });
}

void TScanCode::rcb()
{
    SkipNumbers(4);
    const int k = nextInstance(InRcb);
    m_emitter.SaveContext(false);
    if (!m_accValid)
        LoadTrue();
    m_emitter.EmitOpRWord(mnLD, rgHL, m_header->functionBlock[4].b + k);
    EmitLibraryCall(47);
    m_emitter.RestoreContext();
}

void TScanCode::scb()
{
    int t1 = 0, n1 = 0;
    ReadOperand(t1, n1);
    const int v = GetKConstant(n1);
    SkipNumbers(3);
    const int k = nextInstance(InScb);
    const BlockTable::Row &row = *BlockRow(45);
    m_emitter.SaveContext(false);
    if (!m_accValid)
        LoadTrue();
    m_emitter.EmitOpRR(mnLD, rgB, rgA);
    m_emitter.EmitOpRByte(mnLD, rgA, v & 0xFF);
    m_emitter.EmitOpRWord(mnLD, row.reg, BlockRecord(row, k));
    // The first generation also hands the block's parameter record.
    if (Generation() == 1)
        m_emitter.EmitOpRWord(mnLD, rgDE, int(WorkAreaA(row.area)) + 8 * k);
    EmitLibraryCall(row.scanRoutine);
    m_emitter.RestoreContext();
}

void TScanCode::indexedMove()
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0, t3 = 0, n3 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    ReadOperand(t3, n3);
    m_emitter.SaveContext(false);
    LoadOperand(GroupHL, t1, n1);
    LoadOperand(GroupDE, t2, n2);
    LoadOperand(GroupBC, t3, n3);
    EmitLibraryCall(38);
    m_emitter.RestoreContext();
}

void TScanCode::clock()
{
    SkipNumbers(3);
    m_emitter.SaveContext(false);
    EmitLibraryCall(10);
    m_emitter.RestoreContext();
}

void TScanCode::controllerStatus()
{
    int t1 = 0, n1 = 0;
    ReadOperand(t1, n1);
    m_emitter.SaveContext(false);
    LoadOperand(GroupDE, t1, n1);
    const int p2 = ReadNumber();
    if (!m_accValid)
        LoadTrue();
    m_emitter.EmitOpRWord(mnLD, rgHL, Address(p2, TiM));
    EmitLibraryCall(33);
    m_emitter.RestoreContext();
}

void TScanCode::fill()
{
    int t1 = 0, n1 = 0, t2 = 0, n2 = 0, t3 = 0, n3 = 0;
    ReadOperand(t1, n1);
    ReadOperand(t2, n2);
    ReadOperand(t3, n3);
    m_emitter.SaveContext(false);
    int size = 0;
    const bool wide = isFloat(t2);
    switch (t2) {
    case R:
        m_emitter.EmitOpRWord(mnLD, rgA, Address(n2, TiR));
        m_emitter.EmitOpRR(mnLD, rgE, rgA);
        break;
    case M: case K:
        LoadOperand(GroupDE, t2, n2);
        size = 2;
        break;
    case D: case Q:
        LoadOperand(GroupBCDE, t2, n2);
        m_emitter.EmitOp(mnEXX);
        size = 4;
        break;
    case T:
        m_emitter.EmitOpRByte(mnLD, rgE, n2 != 0 ? 0xFF : 0);
        break;
    default:
        RaiseGenError(ErrTypeInCodeGen, m_line);
    }
    LoadOperand(GroupBC, t3, n3);
    if (!wide)
        m_emitter.EmitOp(mnEXX);
    LoadOperand(GroupDE, t1, n1);
    m_emitter.EmitOpRWord(mnLD, rgHL, size);
    EmitLibraryCall(43);
    m_emitter.RestoreContext();
}

void TScanCode::blockCall()
{
    int type = 0, number = 0;
    ReadOperand(type, number);
    m_emitter.SaveContext(false);
    const QString target = m_emitter.LabelText(blockLabel(number));
    if (m_accValid) {
        if (!m_zValid)
            m_emitter.EmitOpRR(mnOR, rgA, rgA);
        m_emitter.EmitLine(QStringLiteral("CALL\tNZ,") + target);
    } else {
        m_emitter.EmitLine(QStringLiteral("CALL\t") + target);
    }
    if (m_emitter.EvalDepth() == 0)
        m_emitter.SetEvalDepth(1);
    m_emitter.RestoreContext();
    SetState(true, true, false);
}
