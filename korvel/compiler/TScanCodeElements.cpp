// The function elements of the first-generation scan: contacts, comparisons,
// arithmetic, moves, blocks and the other elements that run inside a logic.

#include "korvel/compiler/TScanCode.h"

#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/project/TCtrlAccess.h"

// Emits the code of one function element, picked by its numeric code from a table of ranges. The
// handlers read their operands from the postfix in order, load them into the registers their
// library routine or inline code expects, and emit the call or the instructions. They share the
// emitter's evaluation depth and the state flags for A and Z: an element that takes registers
// holding waiting levels first saves the context or exchanges the register sets, and undoes that
// before it ends. Elements that produce no logic value leave the rung true, so that what follows
// still has a value to work on.
void TScanCode::element(int code)
{
    // The elements of codes `first` to `last`: the comment listed before them (none for
    // those that list their own) and their code.
    struct Row {
        int first, last;
        const char *comment;
        void (*run)(TScanCode &scan, int code);
    };
    // The lambdas capture nothing, so they convert to plain function pointers and the table can be
    // constexpr. Their calls through the reference still reach the overrides of virtual members
    // such as move, power, fill and swap. The ranges do not overlap, so the order of the rows does
    // not matter.
    static constexpr Row kRows[] = {
        {2, 3, nullptr, [](TScanCode &s, int c) { s.contact(c); }},
        {5, 10, "... Comparação", [](TScanCode &s, int c) { s.comparison(c); }},
        {11, 11, "... Teste Lógico", [](TScanCode &s, int) { s.bitTest(); }},
        {12, 15, "... ADD-SUB-MUL-DIV", [](TScanCode &s, int c) { s.arithmetic(c); }},
        {16, 16, "... SQR", [](TScanCode &s, int) { s.mathematics(34); }},
        {17, 19, "... AND-OR-XOR", [](TScanCode &s, int c) { s.wordLogic(c); }},
        {21, 21, "... MOV", [](TScanCode &s, int) { s.move(); }},
        {24, 25, nullptr, [](TScanCode &s, int c) { s.inputBlock(c, 2); }},
        {26, 26, nullptr, [](TScanCode &s, int c) { s.inputBlock(c, 3); }},
        {27, 27, nullptr, [](TScanCode &s, int c) { s.inputBlock(c, 2); }},
        {28, 28, "... Bloco RCB", [](TScanCode &s, int) { s.rcb(); }},
        {30, 31, "... SHIFT", [](TScanCode &s, int c) { s.shift(c); }},
        {32, 32, "... Bloco de movimentação indexada", [](TScanCode &s, int) { s.indexedMove(false); }},
        {33, 33, "... Bloco RTC", [](TScanCode &s, int) { s.clock(); }},
        {37, 37, "... Bloco de Lógica", [](TScanCode &s, int) { s.blockCall(); }},
        {41, 41, "... Status do controlador", [](TScanCode &s, int) { s.controllerStatus(); }},
        {43, 43, "... Bloco de inicialização", [](TScanCode &s, int) { s.fill(); }},
        {45, 45, "... Bloco SCB", [](TScanCode &s, int) { s.scb(); }},
        {48, 48, "... EXP", [](TScanCode &s, int) { s.mathematics(51); }},
        {49, 49, "... POW", [](TScanCode &s, int) { s.power(); }},
        {50, 50, "... SWAP", [](TScanCode &s, int) { s.swap(); }},
        {55, 56, nullptr, [](TScanCode &s, int c) { s.inputBlock(c, 3); }},
        {57, 57, nullptr, [](TScanCode &s, int c) { s.inputBlock(c, 2); }},
        {59, 59, nullptr, [](TScanCode &s, int c) { s.inputBlock(c, 2); }},
        {64, 64, nullptr, [](TScanCode &s, int) { s.horizontalLine(); }},
    };
    // A code that lies in none of the ranges, 20 for example, leaves the loop without a listing
    // comment or any code.
    for (const Row &row : kRows) {
        if (code < row.first || code > row.last)
            continue;
        if (row.comment)
            Comment(QString::fromUtf8(row.comment));
        row.run(*this, code);
        return;
    }
}

void TScanCode::horizontalLine()
{
    // With m_noJump set the true value is not loaded again; the level is still pushed when the
    // stack is empty.
    if (!m_noJump)
        LoadTrue();
    pushWhenEmpty();
}

void TScanCode::contact(int code)
{
    Comment(code == 2 ? QStringLiteral("... Contato NA") : QStringLiteral("... Contato NF"));
    const Operand operand = ReadOperand();
    const int type = operand.type;
    if (type != R && type != I && type != O)
        RaiseGenError(ErrOperandType, m_line);
    m_emitter.EmitOpRWord(mnLD, rgA, Address(operand.number, type == R ? TiR : type == I ? TiI : TiO));
    // On the Z80 neither LD nor CPL changes the Z flag, so only A is declared valid here. A later
    // conditional jump has to set Z from A first.
    SetState(true, false, false);
    if (code == 3)
        m_emitter.EmitOp(mnCPL);
    pushWhenEmpty();
}

void TScanCode::pushWhenEmpty()
{
    // Pushes only at depth 0, so an element that follows others on the same rung replaces the
    // value in A instead of adding a level.
    if (m_emitter.EvalDepth() == 0)
        m_emitter.PushEval();
}

std::span<const TScanCode::Conversion> TScanCode::conversions() const
{
    static constexpr Conversion kConversions[] = {
        {KindWord, KindFloat, nullptr, 26},
        {KindFloat, KindWord, nullptr, 27},
    };
    return kConversions;
}

// Turns the second operand into the kind of the first by a library call. The call takes its input
// in HL or BCDE, so callers must run this before they load the first operand. When it returns true
// the second operand is already in place and must not be loaded again.
bool TScanCode::convertSecond(int kind1, int kind2, const Operand &second, bool comparison)
{
    if (kind1 == kind2)
        return false;
    for (const Conversion &c : conversions()) {
        if (c.from != kind2 || c.to != kind1)
            continue;
        if (c.comment)
            Comment(QLatin1String(c.comment));
        LoadOperand(c.from == KindWord ? GroupHL : GroupBCDE, second);
        EmitLibraryCall(c.routine);
        break;
    }
    // A word result comes back in HL, which the first operand needs next, so it moves to DE for a
    // comparison or to BC for arithmetic. A float result stays in BCDE, where both kinds of caller
    // expect it.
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

void TScanCode::comparisonCall(int kind1, int relation)
{
    // Words use routines 11 to 13 and the other kinds 28 to 30: a float "less" (relation 1) calls
    // 28 + 1 = 29.
    EmitLibraryCall((kind1 == KindWord ? 11 : 28) + relation);
}

// The first operand decides the kind of the comparison, so a word compared with a float turns the
// float into a word. Three routines serve the six codes, because the negated ones only invert the
// result.
void TScanCode::comparison(int code)
{
    const Operand p1 = ReadOperand(), p2 = ReadOperand();
    const int k1 = numericKind(p1.type), k2 = numericKind(p2.type);
    const bool wide = k1 != KindWord || k2 != KindWord;
    if (wide)
        m_emitter.SaveContext(false);
    // Codes 5 and 6 test equal, 7 and 10 less, 8 and 9 greater; 6, 8 and 10 are then inverted.
    // Code 8 is thus "not greater": for 5 and 5 the routine answers false and the inversion makes
    // it true.
    const int relation = (code == 5 || code == 6) ? 0 : (code == 7 || code == 10) ? 1 : 2;
    if (k1 == KindWord) {
        // Two words compare in the registers: the levels in DE and HL are exchanged.
        const bool exx = !wide && exxWhenDeep();
        const bool converted = convertSecond(k1, k2, p2, true);
        LoadOperand(GroupHL, p1);
        if (!converted)
            LoadOperand(GroupDE, p2);
        comparisonCall(k1, relation);
        if (wide)
            m_emitter.RestoreContext();
        else if (exx)
            m_emitter.EmitOp(mnEXX);
    } else {
        // A first operand that is not a word always makes `wide` true, so the RestoreContext at
        // the end of this branch has its SaveContext above.
        const bool converted = convertSecond(k1, k2, p2, true);
        LoadOperand(GroupStack, p1);
        if (!converted)
            LoadOperand(GroupBCDE, p2);
        comparisonCall(k1, relation);
        m_emitter.RestoreContext();
    }
    // XOR with 0xFF turns 0 into 0xFF and back. It comes after the context is restored, on the
    // result in A.
    if (code == 6 || code == 8 || code == 10)
        m_emitter.EmitOpRByte(mnXOR, rgA, 0xFF);
}

// The Z80 combines bytes only through A, so the low result is parked in E while the high bytes are
// worked on. For AND of 0x12F0 and 0x0F3C, E gets 0x30 and A ends with 0x02. The flags then
// describe the high byte alone. The caller must undo the exchange when this returns true.
bool TScanCode::combineWords(int op)
{
    const Operand p1 = ReadOperand(), p2 = ReadOperand();
    const bool exx = exxWhenDeep();
    LoadOperand(GroupHL, p1);
    LoadOperand(GroupDE, p2);
    m_emitter.EmitOpRR(mnLD, rgA, rgE);
    m_emitter.EmitOpRR(op, rgA, rgL);
    m_emitter.EmitOpRR(mnLD, rgE, rgA);
    m_emitter.EmitOpRR(mnLD, rgA, rgD);
    m_emitter.EmitOpRR(op, rgA, rgH);
    return exx;
}

void TScanCode::bitTest()
{
    const bool exx = combineWords(mnAND);
    // Joins both result bytes, so Z is set only when the whole word is zero.
    m_emitter.EmitOpRR(mnOR, rgA, rgE);
    const int l = m_emitter.NewLabel();
    jump(mnJR, ccZ, l);
    // Any common bit becomes the full true value 0xFF. Both ways to the label leave Z matching A:
    // the jump arrives with A = 0 and Z set, and this OR clears Z. EXX touches neither, so both
    // can be declared valid below.
    m_emitter.EmitOpRByte(mnOR, rgA, 0xFF);
    PlaceLabel(l);
    if (exx)
        m_emitter.EmitOp(mnEXX);
    pushWhenEmpty();
    SetState(true, true, false);
}

void TScanCode::arithmeticCall(int code, int kind1, int kind3)
{
    // Routine of "ADD", "SUB", "MUL", "DIV" by 4 x operation + 2 x (P1 float) + (P3 float).
    static constexpr int kRoutines[16] = {3, 14, 18, 22, 4, 15, 19, 23, 5, 16, 20, 24, 6, 17, 21, 25};
    // The kind of the second operand plays no part, since it has already been converted to the
    // first. A MUL (code 14) with a float P1 and a word P3 gives 4 x 2 + 2 + 0 = 10, which is
    // routine 20.
    EmitLibraryCall(kRoutines[4 * (code - 12) + 2 * int(kind1 == KindFloat) + int(kind3 == KindFloat)]);
}

// The operation runs in the kind of the first operand; the kind of the third only selects the
// routine and the area of the result address. The routine stores the result itself through that
// address.
void TScanCode::arithmetic(int code)
{
    const Operand p1 = ReadOperand(), p2 = ReadOperand(), p3 = ReadOperand();
    const int k1 = numericKind(p1.type), k2 = numericKind(p2.type), k3 = numericKind(p3.type);
    m_emitter.SaveContext(false);
    // The conversion comes first because it works through HL or BCDE, which would destroy a first
    // operand already loaded.
    const bool converted = convertSecond(k1, k2, p2, false);
    LoadOperand(k1 == KindWord ? GroupHL : GroupStack, p1);
    if (!converted)
        LoadOperand(k2 == KindWord ? GroupBC : GroupBCDE, p2);
    const int index = k3 == KindWord ? int(TiM) : k3 == KindFloat ? int(TiD) : int(TiL);
    // The result address takes the pair the operands leave free: DE when the words are in HL and
    // BC, HL when the second operand fills BCDE and the first is on the stack.
    m_emitter.EmitOpRWord(mnLD, k1 == KindWord ? rgDE : rgHL, Address(p3.number, index));
    arithmeticCall(code, k1, k3);
    m_emitter.RestoreContext();
}

void TScanCode::mathematics(int routine)
{
    const Operand value = ReadOperand(), result = ReadOperand();
    m_emitter.SaveContext(false);
    LoadOperand(GroupBCDE, value);
    m_emitter.EmitOpRWord(mnLD, rgHL, Address(result.number, TiD));
    // Goes through routineCall rather than straight to the library, so a later generation can
    // serve the same number from another routine.
    routineCall(routine);
    m_emitter.RestoreContext();
}

void TScanCode::power()
{
    const Operand base = ReadOperand(), exponent = ReadOperand(), result = ReadOperand();
    m_emitter.SaveContext(false);
    // The base goes to the machine stack because the exponent needs all of BCDE and HL carries the
    // result address.
    LoadOperand(GroupStack, base);
    LoadOperand(GroupBCDE, exponent);
    m_emitter.EmitOpRWord(mnLD, rgHL, Address(result.number, TiD));
    EmitLibraryCall(52);
    m_emitter.RestoreContext();
}

void TScanCode::wordLogic(int code)
{
    static constexpr int kOps[3] = {mnAND, mnOR, mnXOR};
    // Codes 17, 18 and 19 index the table as 0, 1 and 2. Only the first two operands are read
    // here; the destination is the next one in the postfix and is read by storeWordResult.
    const bool exx = combineWords(kOps[code - 17]);
    // Completes the word: the low byte is already in E and the high byte was left in A.
    m_emitter.EmitOpRR(mnLD, rgD, rgA);
    storeWordResult(rgDE, exx);
}

void TScanCode::storeWordResult(int reg, bool exx)
{
    const Operand result = ReadOperand();
    m_emitter.EmitOpValueR(mnLD, Address(result.number, TiM), true, reg);
    endWordElement(exx);
}

void TScanCode::endWordElement(bool exx)
{
    // The waiting levels come back before the true value is pushed. EXX does not affect A, so the
    // order cannot disturb the rung value.
    if (exx)
        m_emitter.EmitOp(mnEXX);
    LoadTrue();
    pushWhenEmpty();
}

void TScanCode::swap()
{
    const Operand p1 = ReadOperand(), p2 = ReadOperand();
    // The third generation also swaps L operands.
    const bool longs = Generation() == 4;
    const auto swappable = [&](int t) { return t == M || t == D || (longs && t == L); };
    if (!swappable(p1.type) || !swappable(p2.type))
        RaiseGenError(ErrTypeInCodeGen, m_line);
    const bool exx = exxWhenDeep();
    const auto address = [this](const Operand &p) {
        return Address(p.number, p.type == M ? int(TiM) : p.type == D ? int(TiD) : int(TiL));
    };
    const int a1 = address(p1);
    const int a2 = address(p2);
    // One word is exchanged only when both operands are M; any other pair exchanges two words, the
    // second at address + 2.
    const int words = (p1.type == M && p2.type == M) ? 1 : 2;
    for (int w = 0; w < words; ++w) {
        const int x = (a1 + 2 * w) & 0xFFFF, y = (a2 + 2 * w) & 0xFFFF;
        m_emitter.EmitOpRValue(mnLD, rgHL, true, x);
        // DE keeps the first word while HL fetches the second, so no memory is needed in between.
        // With 1 at x and 2 at y, HL = 2 is stored at x, then the exchange brings 1 back to HL for
        // y.
        m_emitter.EmitOpRR(mnEX, rgDE, rgHL);
        m_emitter.EmitOpRValue(mnLD, rgHL, true, y);
        m_emitter.EmitOpValueR(mnLD, x, true, rgHL);
        m_emitter.EmitOpRR(mnEX, rgDE, rgHL);
        m_emitter.EmitOpValueR(mnLD, y, true, rgHL);
    }
    endWordElement(exx);
}

void TScanCode::shift(int code)
{
    const Operand value = ReadOperand(), count = ReadOperand();
    // The exchange starts at depth 2 instead of the usual 4 because the loop counter takes B as
    // well as the value taking HL.
    const bool exx = exxWhenDeep(2);
    LoadOperand(GroupHL, value);
    int skip = -1;
    bool loop = true;
    if (count.type == M) {
        m_emitter.EmitOpRWord(mnLD, rgA, Address(count.number, TiM));
        // Only the low four bits count, so shifts run from 0 to 15 and a count of 18 shifts twice.
        // AND also sets Z, which the jump over the loop relies on.
        m_emitter.EmitOpRByte(mnAND, rgA, 0x0F);
        SetState(true, true, false);
        skip = JumpIfFalse();
        m_emitter.EmitOpRR(mnLD, rgB, rgA);
    } else {
        const int n = GetKConstant(count.number) & 0x0F;
        // A count of 0 leaves the value as it is, as an M count of 0 does; DJNZ with
        // B = 0 would shift 256 times.
        loop = n != 0;
        if (loop)
            m_emitter.EmitOpRByte(mnLD, rgB, n);
    }
    if (loop) {
        const int top = m_emitter.NewLabel();
        PlaceLabel(top);
        // The byte that gives up a bit is shifted first, and the carry brings that bit into the
        // other byte. Left, 0x0180 becomes 0x0300: L loses its top bit to the carry and H turns
        // from 1 into 3. Right shifts start with H for the same reason.
        if (code == 30) {
            m_emitter.EmitOpR(mnSLA, rgL);
            m_emitter.EmitOpR(mnRL, rgH);
        } else {
            m_emitter.EmitOpR(mnSRL, rgH);
            m_emitter.EmitOpR(mnRR, rgL);
        }
        m_emitter.EmitLine(QStringLiteral("DJNZ\t") + m_emitter.LabelText(top));
    }
    // The label stands before the store, so a count of 0 still copies the unchanged value to the
    // destination.
    if (count.type == M)
        PlaceLabel(skip);
    storeWordResult(rgHL, exx);
}

void TScanCode::storeDouble(int address)
{
    // The low word goes to the lower address: 0x12345678 has 0x5678 in DE and 0x1234 in BC, and
    // lies in memory as 78 56 34 12.
    m_emitter.EmitOpValueR(mnLD, address, true, rgDE);
    m_emitter.EmitOpValueR(mnLD, (address + 2) & 0xFFFF, true, rgBC);
}

void TScanCode::moveSave(MoveState &move)
{
    // Saves at most once per move, so the single RestoreContext in moveEnd balances it however
    // many steps asked for the save.
    if (!move.saved)
        m_emitter.SaveContext(false);
    move.saved = true;
}

void TScanCode::moveCall(MoveState &move, int routine, const char *comment)
{
    if (comment)
        Comment(QLatin1String(comment));
    EmitLibraryCall(routine);
    move.library = true;
}

void TScanCode::moveEnd(const MoveState &move, bool keepState)
{
    if (move.exx)
        m_emitter.EmitOp(mnEXX);
    if (move.saved)
        m_emitter.RestoreContext();
    if (keepState)
        return;
    // A library call may have destroyed the rung value in A; unless the routine left a value of
    // its own, true is loaded again.
    if (move.library && !m_lastRoutineLeftValue) {
        LoadTrue();
        pushWhenEmpty();
    }
    SetState(true, true, true);
}

int TScanCode::moveErrorShared(int t1, int t2, int n2)
{
    int error = 0;
    if (t1 == R && t2 != M)
        error = ErrAssociation;
    // A word written to outputs must start on a multiple of 16: output 32 is accepted, output 8 is
    // not.
    if ((t1 == M || t1 == K) && t2 == O && n2 % 16 != 0)
        error = ErrParameterValues;
    return error;
}

int TScanCode::moveError(int t1, int n1, int t2, int n2) const
{
    int error = moveErrorShared(t1, t2, n2);
    if (isFloat(t1) && t2 != M && t2 != D)
        error = ErrAssociation;
    if (t1 == I || t1 == O) {
        if (n1 % 16 != 0)
            error = ErrParameterValues;
        if (t2 != M)
            error = ErrAssociation;
    }
    if (t1 == E && (t2 == R || t2 == O))
        error = ErrAssociation;
    // Destinations the first generation has no store for.
    if (t2 != D && t2 != O && t2 != R && t2 != M && t2 != S)
        error = ErrAssociation;
    return error;
}

void TScanCode::move()
{
    const Operand source = ReadOperand(), destination = ReadOperand();
    const int t1 = source.type, n1 = source.number, t2 = destination.type, n2 = destination.number;
    // Called for every move, with 0 when the pair is allowed. The code below depends on these
    // rules and does not test the types again.
    RaiseGenError(moveError(t1, n1, t2, n2), m_line);

    MoveState move;
    // Splits the move into three cases: word to float, float to word, and no conversion. Whichever
    // runs, the value waits in BCDE for a D destination and in HL for the others, which is what
    // the stores below expect.
    move.floatMove = isFloat(t1) || t2 == D;
    if (move.floatMove && !isFloat(t1)) {
        moveSave(move);
        LoadOperand(GroupHL, source);
        moveCall(move, 26, "...Lib: INT -> FLOAT");
    } else if (move.floatMove && t2 != D) {
        moveSave(move);
        LoadOperand(GroupBCDE, source);
        moveCall(move, 27, "...Lib: FLOAT -> INT");
    } else {
        const int depth = m_emitter.EvalDepth();
        // The exchange depends on the registers used: a float fills BCDE and needs it from depth
        // 2, a word takes only HL and can wait until 6. Destinations O and R are written by
        // library routines, so they save the whole context instead.
        if ((move.floatMove && depth >= 2) || (t2 != O && t2 != R && depth >= 6)) {
            move.exx = true;
            m_emitter.EmitOp(mnEXX);
        } else if (t2 == O || t2 == R) {
            moveSave(move);
        }
        if (move.floatMove) {
            LoadOperand(GroupBCDE, source);
        } else if (t1 == O) {
            // The routine gets the operand number itself in HL, not an address made by Address().
            m_emitter.EmitOpRWord(mnLD, rgHL, n1);
            moveCall(move, 42, "...Lib: LF_GET_DIGOUT");
        } else if (t1 == R) {
            m_emitter.EmitOpRWord(mnLD, rgHL, n1);
            moveCall(move, 54, "...Lib: LF_MOV_M_TO_R");
        } else {
            LoadOperand(GroupHL, source);
        }
    }

    switch (t2) {
    case D: storeDouble(Address(n2, TiD)); break;
    case O:
        m_emitter.EmitOpRWord(mnLD, rgBC, n2);
        moveCall(move, 39, "...Lib: LF_SET_OUT_BLOCK");
        break;
    case R:
        m_emitter.EmitOpRWord(mnLD, rgBC, n2);
        moveCall(move, 53, "...Lib: LF_MOV_M_TO_R");
        break;
    case M: m_emitter.EmitOpValueR(mnLD, Address(n2, TiM), true, rgHL); break;
    // Only S is left here, as moveError of the first generation rejects the other destinations.
    default: m_emitter.EmitOpValueR(mnLD, Address(n2, TiS), true, rgHL); break;
    }
    moveEnd(move);
}

void TScanCode::inputBlock(int code, int inputs)
{
    // Timers and counters are numbered in order of appearance; the other blocks name
    // their number.
    int instance = 0;
    // nextInstance counts from 0 each time a block is generated, so these blocks must be generated
    // once each and in program order, or the later ones would get another block's record.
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
        // A pair is pushed only once the levels below the inputs reach into it. With two inputs,
        // depth 3 saves BC, depth 5 adds DE and depth 7 adds HL. The pops below repeat the same
        // tests in reverse order.
        if (d >= inputs + 3)
            m_emitter.EmitOpR(mnPUSH, rgDE);
        if (d >= inputs + 5)
            m_emitter.EmitOpR(mnPUSH, rgHL);
        // Copies upward, B before C, so that a source which is itself C is read before it is
        // overwritten. At depth 5 with two inputs, EvalRegister(5) goes to B.
        for (int i = 0; i < inputs - 1; ++i)
            m_emitter.EmitOpRR(mnLD, rgB + i, T180Compiler::EvalRegister(d - inputs + 2 + i));
        blockCode(code, instance);
        if (d >= inputs + 5)
            m_emitter.EmitOpR(mnPOP, rgHL);
        if (d >= inputs + 3)
            m_emitter.EmitOpR(mnPOP, rgDE);
        m_emitter.EmitOpR(mnPOP, rgBC);
    }
    // The inputs are replaced by one result: depth 5 with two inputs becomes 4.
    m_emitter.SetEvalDepth(d - inputs + 1);
}

void TScanCode::blockCode(int code, int instance)
{
    const BlockTable::Row *row = BlockRow(code);
    // Tested before the table row because these two blocks read further operands and choose their
    // own routine.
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

// `body` must itself exchange AF back before the routine is called, since the rung value still
// waits in AF'. When the block is not enabled, the body is skipped and A arrives at the label as
// 0. The jump is relative and reaches at most 127 bytes forward, so the body has to stay short.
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
    const Operand output = ReadOperand(), frequency = ReadOperand();
    frequencyBlock(instance, output, frequency);
}

void TScanCode::counterBlock(int instance)
{
    const int m = ReadNumber();
    const int module = moduleIndex(57, instance);
    enabledBlockCall(36, [&] {
        const int channel = channelIndex(57, instance);
        // The rung can come back first here, because the plain register loads that follow change
        // neither A nor the flags.
        m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
        m_emitter.EmitOpRByte(mnLD, rgC, channel);
        m_emitter.EmitOpRWord(mnLD, rgDE, Address(m, TiM));
        // Records are 20 bytes apart and the routine is pointed 4 bytes into one: module 2 gives
        // the base + 44.
        m_emitter.EmitOpRWord(mnLD, rgHL, m_header->blockClass[9].b + 20 * module + 4);
    });
}

void TScanCode::frequencyBlock(int instance, const Operand &output, const Operand &frequency)
{
    enabledBlockCall(41, [&] {
        m_emitter.EmitOpRByte(mnLD, rgC, channelIndex(59, instance));
        if (frequency.type == M) {
            m_emitter.EmitOpRValue(mnLD, rgHL, true, Address(frequency.number, TiM));
            // Only the low byte of the word is used. It moves to B now because HL is needed for
            // the module's record; the enable input in B has already been tested.
            m_emitter.EmitOpRR(mnLD, rgB, rgL);
        } else {
            m_emitter.EmitOpRByte(mnLD, rgB, GetKConstant(frequency.number) & 0xFF);
        }
        LoadOperand(GroupDE, output);
        const int module = moduleIndex(59, instance);
        m_emitter.EmitOpRWord(mnLD, rgHL, m_header->blockClass[12].b + 21 * module);
        // The exchange comes last, so the operand loads before it cannot disturb the rung value.
        m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
    });
}

void TScanCode::rcb()
{
    SkipNumbers(4);
    const int k = nextInstance(InRcb);
    m_emitter.SaveContext(false);
    // The routine is called with the rung in A, so a value is loaded when none is valid. The RCB
    // records are one byte apart, hence the plain + k.
    if (!m_accValid)
        LoadTrue();
    m_emitter.EmitOpRWord(mnLD, rgHL, m_header->functionBlock[4].b + k);
    EmitLibraryCall(47);
    m_emitter.RestoreContext();
}

void TScanCode::scb()
{
    const int v = GetKConstant(ReadOperand().number);
    SkipNumbers(3);
    const int k = nextInstance(InScb);
    const BlockTable::Row &row = *BlockRow(45);
    m_emitter.SaveContext(false);
    if (!m_accValid)
        LoadTrue();
    // The rung moves to B before A is overwritten with the constant; in the other order it would
    // be lost.
    m_emitter.EmitOpRR(mnLD, rgB, rgA);
    m_emitter.EmitOpRByte(mnLD, rgA, v & 0xFF);
    m_emitter.EmitOpRWord(mnLD, row.reg, BlockRecord(row, k));
    // The first generation also hands the block's parameter record.
    if (Generation() == 1)
        m_emitter.EmitOpRWord(mnLD, rgDE, int(WorkAreaA(row.area)) + 8 * k);
    EmitLibraryCall(row.scanRoutine);
    m_emitter.RestoreContext();
}

void TScanCode::indexedMove(bool extended)
{
    const Operand source = ReadOperand(), destination = ReadOperand(), index = ReadOperand();
    const Operand count = extended ? ReadOperand() : Operand();
    m_emitter.SaveContext(false);
    LoadOperand(GroupHL, source);
    LoadOperand(GroupDE, destination);
    LoadOperand(GroupBC, index);
    if (extended) {
        // The count is a single byte: an M operand gives the low byte of its word, and a constant
        // of 300 becomes 44.
        if (count.type == M)
            m_emitter.EmitOpRWord(mnLD, rgA, Address(count.number, TiM));
        else
            m_emitter.EmitOpRByte(mnLD, rgA, GetKConstant(count.number) & 0xFF);
    }
    routineCall(extended ? 56 : 38);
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
    const Operand status = ReadOperand();
    m_emitter.SaveContext(false);
    LoadOperand(GroupDE, status);
    const int p2 = ReadNumber();
    // Makes sure A holds a rung value before the call; HL is loaded after it, next to the call
    // that uses it.
    if (!m_accValid)
        LoadTrue();
    m_emitter.EmitOpRWord(mnLD, rgHL, Address(p2, TiM));
    EmitLibraryCall(33);
    m_emitter.RestoreContext();
}

// The returned number is handed to the fill routine in HL. It is not a plain length: a long fills
// BCDE like a float but gives 6 instead of 4.
int TScanCode::loadFillValue(const Operand &value)
{
    const int type = value.type;
    if (type == R) {
        // The Z80 can read a single byte from a fixed address only into A, so the relay value
        // passes through A to reach E.
        m_emitter.EmitOpRWord(mnLD, rgA, Address(value.number, TiR));
        m_emitter.EmitOpRR(mnLD, rgE, rgA);
    } else if (type == M || type == K) {
        LoadOperand(GroupDE, value);
        return 2;
    } else if (isFloat(type) || isLong(type)) {
        LoadOperand(GroupBCDE, value);
        return isLong(type) ? 6 : 4;
    } else if (type == T) {
        m_emitter.EmitOpRByte(mnLD, rgE, value.number != 0 ? 0xFF : 0);
    } else {
        RaiseGenError(ErrTypeInCodeGen, m_line);
    }
    return 0;
}

void TScanCode::fill()
{
    const Operand area = ReadOperand(), value = ReadOperand(), count = ReadOperand();
    m_emitter.SaveContext(false);
    // A float fills BC'DE' by itself (its count goes to BC); a narrower value goes to E' or
    // DE' with its count in BC'.
    const bool wide = isFloat(value.type);
    const int size = loadFillValue(value);
    if (wide)
        m_emitter.EmitOp(mnEXX);
    // A float already occupies BC with its high word, so the sets are exchanged before the count
    // is loaded and the count stays in the main BC. A narrower value leaves BC free, so value and
    // count cross over together. In both cases DE and HL are then free for the area and the size.
    LoadOperand(GroupBC, count);
    if (!wide)
        m_emitter.EmitOp(mnEXX);
    LoadOperand(GroupDE, area);
    m_emitter.EmitOpRWord(mnLD, rgHL, size);
    EmitLibraryCall(43);
    m_emitter.RestoreContext();
}

void TScanCode::callBlock(const QString &label, bool conditional)
{
    m_emitter.EmitLine((conditional ? QStringLiteral("CALL\tNZ,") : QStringLiteral("CALL\t")) + label);
}

void TScanCode::blockCall()
{
    const Operand block = ReadOperand();
    m_emitter.SaveContext(false);
    const QString label = m_emitter.LabelText(blockLabel(block.number));
    // CALL NZ tests the flag, not A, so Z is derived from A when it is not valid. Nothing that
    // changes the flags may come between this and the call. Without a rung value in A the call is
    // unconditional.
    if (m_accValid && !m_zValid)
        m_emitter.EmitOpRR(mnOR, rgA, rgA);
    callBlock(label, m_accValid);
    // The called block counts as leaving a level, so an empty stack is set to depth 1 before the
    // context is restored.
    if (m_emitter.EvalDepth() == 0)
        m_emitter.SetEvalDepth(1);
    m_emitter.RestoreContext();
    SetState(true, true, false);
}
