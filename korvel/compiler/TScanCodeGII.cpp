/*
 * Generates the scan's machine code, laid out in 8 KB pages that run through the window E000h to
 * FFFFh. GenerateScanCode marks a start and runs the tokens, whose codes reach output and element;
 * these build some cases here and pass the shared ones to the base class. Each logic start records
 * parser, code and counter positions, so a logic that ran past its page can be dropped and
 * generated again on the next one. Moves pass through check, prepare, load and store steps that
 * share one MoveState and a table of routine numbers. The marks must be taken before a logic
 * consumes tokens.
 */
#include "korvel/compiler/TScanCodeGII.h"

#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TBaseMemoryAllocGII.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/ladder/TOperandDescription.h"

#include <cstdio>
#include <string_view>

#include <algorithm>

namespace {

// The values follow the field order of MoveRoutines. The inner list is indexed by the position
// textMove passes to its selector helper: X to X uses index 4, so A gets 0x10.
constexpr TScanCodeGII::MoveRoutines kMovesGII = {26, 27, 42, 54, 53, 39, 63, {1, 2, 4, 8, 0x10, 0x20, -1}};

} // namespace

TScanCodeGII::TScanCodeGII(TAppProgram &project, TPfxParser &parser, const Routines &routines,
                           const TLdProgAcs &ladder, T180Compiler &emitter, const TOperandDescription *descriptions,
                           const TBaseMemoryAllocGII &map)
    : TScanCode(project, parser, routines, ladder, emitter, descriptions, map, 0)
{
}

TScanCodeGII::~TScanCodeGII() = default;

// ---------------------------------------------------------------------------------
// Pages

void TScanCodeGII::GenerateScanCode(int bank)
{
    SetBank(bank);
    BeginScan();
    // Until a logic has begun there is nothing to move to another page, so this flag keeps
    // logicStart and AtEndOfText from breaking the page.
    m_seenLogic = false;
    markLogicStart();
    RunTokens();
    // Jumps may name labels that are placed later, as the page break's LJP does, so they are
    // resolved after the last token. The dump follows and shows the bytes as they stand after this
    // step.
    m_emitter.ResolveJumps();
    codeDump();
}

// Code size and program counter are kept separately: the first tells pageBreak how many bytes to
// drop, the second whether the logic already began at the start of a page.
void TScanCodeGII::markLogicStart()
{
    m_logicStartParser = m_parser.Position();
    m_logicStartCode = m_emitter.CodeSize();
    m_logicStartPc = m_emitter.ProgramCounter();
    takeSnapshot();
}

// A logic that is moved gets generated twice. Without this copy its second pass would count its
// instances, zones and logic number on top of those of the first pass.
void TScanCodeGII::takeSnapshot()
{
    std::copy(std::begin(m_instances), std::end(m_instances), m_snapshot.instances.begin());
    m_snapshot.zoneCounter = m_zoneCounter;
    m_snapshot.currentZone = m_currentZone;
    m_snapshot.logicNumber = m_logicNumber;
    m_snapshot.line = m_line;
}

// Must cover the same fields as takeSnapshot; a counter added to one and not the other would drift
// at each page break.
void TScanCodeGII::restoreSnapshot()
{
    std::copy(m_snapshot.instances.begin(), m_snapshot.instances.end(), std::begin(m_instances));
    m_zoneCounter = m_snapshot.zoneCounter;
    m_currentZone = m_snapshot.currentZone;
    m_logicNumber = m_snapshot.logicNumber;
    m_line = m_snapshot.line;
}

// Drops the current logic, closes the page with a long jump and FFh bytes, and leaves parser and
// emitter ready to generate the logic again at E000h. It does not begin the logic itself: both
// callers follow it with beginLogic.
void TScanCodeGII::pageBreak()
{
    // A logic that already starts a page cannot be placed by moving it.
    if (m_logicStartPc == PageStart)
        RaiseGenError(ErrLogicTooLong, m_line);
    m_emitter.ListingComment(QString::fromUtf8("\n\n\t; - - - Fim de Página de Código - - - \n"), false);
    restoreSnapshot();
    // The bytes to drop are those emitted since the mark. The fill computed below relies on the
    // program counter being back at the logic's start as well.
    m_emitter.RollBack(m_emitter.CodeSize() - m_logicStartCode);
    m_parser.SetPosition(m_logicStartParser);
    const int label = m_emitter.NewLabel();
    m_emitter.EmitLine(QStringLiteral("LJP\txPC,") + m_emitter.LabelText(label));
    // Measured after the LJP is emitted. For a logic that began at FFF0h the jump ends at FFF4h,
    // which leaves 12 bytes; for one that began at FFFCh the jump ends the page exactly and the
    // fill is 0.
    const int fill = PageEnd - m_emitter.ProgramCounter();
    m_emitter.EmitFill(fill, 0xFF);
    const unsigned pc = unsigned(m_emitter.ProgramCounter());
    m_emitter.ListingComment(QString::asprintf("\n\n\t; %d bytes inseridos, PC: %04Xh\n", fill, pc), false);
    // XPC counts in 4 KB steps, so adding 2 moves the window on by one 8 KB page. XPC and program
    // counter are both set before the label is placed, so that the LJP leads to E000h of the new
    // page.
    m_emitter.SetXpcValue(m_emitter.XpcValue() + 2);
    m_emitter.SetProgramCounter(PageStart);
    PlaceLabel(label);
}

// The check looks back at the logic just finished. If it ended above FFFCh, no 4-byte long jump
// fits behind it, so that logic is moved. The parser then stands in the old logic again, so
// beginLogic restarts that one, and the logic that triggered the call is met again later.
void TScanCodeGII::logicStart()
{
    if (m_seenLogic && m_emitter.ProgramCounter() > LastLogicStart)
        pageBreak();
    beginLogic();
}

// The mark comes before the base class's logicStart, which reads the logic's numbers and changes
// its state; a page break can then replay those steps from the same point.
void TScanCodeGII::beginLogic()
{
    m_seenLogic = true;
    markLogicStart();
    TScanCode::logicStart();
}

// Returns true when the last logic was moved and its tokens must run again, false when the text is
// really finished. If the logic also overruns its new page, the next call finds it marked at
// PageStart and pageBreak raises ErrLogicTooLong.
bool TScanCodeGII::AtEndOfText()
{
    // The last logic is judged like every other. The page break rewinds the parser to just
    // after the logic's ":", so the logic is begun here as at its start (evaluation and
    // logic state reset, numbers read) before it is generated again on the next page.
    if (!m_seenLogic || m_emitter.ProgramCounter() <= LastLogicStart)
        return false;
    pageBreak();
    beginLogic();
    return true;
}

void TScanCodeGII::codeDump()
{
    if (!m_emitter.ListingOpen())
        return;
    const int size = m_emitter.CodeSize();
    // The emitter's current address lies just behind the code, so the first byte is found by going
    // back over its size.
    const int first = m_emitter.CurrentAddress() - size;
    m_emitter.ListingComment(QString::fromUtf8("\n\nDump do código gerado\nEndereço Inicial: %1, Tamanho: %2\n\n")
                                 .arg(QString::asprintf("%04Xh", unsigned(first)))
                                 .arg(size),
                             false);
    // Lines of "aaaaaah - " and up to 16 bytes "xx ", as comments.
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint8_t *bytes = m_emitter.CodeStart();
    for (int at = 0; at < size; at += 16) {
        // A six-digit address gives a 10-character prefix, and 16 bytes take 48 more, 58 in all.
        // The text gets no terminating zero after the bytes, so its length is passed along. With
        // 20 bytes of code the second line holds 4.
        char line[96];
        int n = std::snprintf(line, 40, "%06Xh - ", unsigned(first + at));
        for (int i = at; i < std::min(size, at + 16); ++i) {
            line[n++] = kHex[bytes[i] >> 4];
            line[n++] = kHex[bytes[i] & 15];
            line[n++] = ' ';
        }
        m_emitter.ListingCommentText(std::string_view(line, size_t(n)), true);
    }
}

// ---------------------------------------------------------------------------------
// Outputs

void TScanCodeGII::output(int code)
{
    switch (code) {
    case 4: case 22: case 23: case 34: case 42: case 46: case 47: case 36: case 38:
        TScanCode::output(code);
        break;
    // Opens a master-relay zone. Z clear means the zone is on and its body runs; Z set means it is
    // off, so its coils are cleared and the body is skipped.
    case 35: {
        Zone &zone = openZone();
        // The scan is entered through the window that its start address selects, which
        // may be the one after the window the code was assembled in: inside a page only
        // relative jumps run the same in both. Long jumps leave the page (a zone may span
        // pages).
        if (!zone.coils.empty()) {
            const int l1 = m_emitter.NewLabel();
            // The clearing stores (LD (nn),A) and the long jump behind them.
            const int skipped = StoreLength * int(zone.coils.size()) + LongJumpLength;
            // With 41 coils the distance is 3 * 41 + 4 = 127 and one JR is enough; with 42 it is
            // 130 and the long form is needed.
            if (skipped <= RelativeReach) {
                jump(mnJR, ccNZ, l1);
            } else {
                // Too far for a relative jump: a long jump over the stores, itself
                // skipped by a relative one when the zone is off.
                const int stores = m_emitter.NewLabel();
                jump(mnJR, ccZ, stores);
                jump("LJP\txPC,", l1);
                PlaceLabel(stores);
            }
            // Reached only when the zone is off, with A holding the value that clears the coils.
            for (const Coil &c : zone.coils)
                m_emitter.EmitOpWordR(mnLD, Address(c.number, c.typeIndex), rgA);
            const int l2 = m_emitter.NewLabel();
            jump("LJP\txPC,", l2);
            // The label is not placed here. It is kept in the zone so that the end of the zone can
            // place it, possibly on a later page.
            zone.endLabel = l2;
            PlaceLabel(l1);
        } else {
            const int l1 = m_emitter.NewLabel();
            const int l3 = m_emitter.NewLabel();
            // With no coils to clear, the relative jump only has to pass the 4-byte LJP, so it is
            // always in reach.
            jump(mnJR, ccNZ, l3);
            jump("LJP\txPC,", l1);
            PlaceLabel(l3);
            zone.endLabel = l1;
        }
        break;
    }
    case 39:
        Comment(QString::fromUtf8("... Fim de Bloco de Lógica"));
        // The logic result has to be in A and in the Z flag before the return, because the code
        // behind the call goes on from there.
        EnsureAccumulator();
        EnsureZ();
        // LRET pairs with the LCALL of callBlock: it restores XPC as well as the program counter,
        // so a block may lie on another page than its caller.
        m_emitter.EmitLine("LRET");
        break;
    case 40:
        Comment(QStringLiteral("... Fim de Programa"));
        m_emitter.EmitLine("LRET");
        break;
    default:
        RaiseGenError(ErrObsolete, m_line);
    }
}

// ---------------------------------------------------------------------------------
// Elements

void TScanCodeGII::element(int code)
{
    switch (code) {
    case 0: case 1: case 64:
    case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    case 16: case 17: case 18: case 19: case 21: case 24: case 25: case 26: case 27: case 57: case 59: case 30:
    case 31: case 32: case 37: case 43: case 45: case 48: case 49: case 50:
        TScanCode::element(code);
        break;
    case 51:
        Comment(QStringLiteral("... LOG"));
        // LOG has the form of the other mathematics elements and differs only in the routine
        // number, 55.
        mathematics(55);
        break;
    case 52:
        Comment(QString::fromUtf8("... Bloco de movimentação indexada estendida"));
        indexedMove(true);
        break;
    default:
        // "RCB", "RTC", "CTS", "SVC", "SMC" and anything without a rule.
        RaiseGenError(ErrObsolete, m_line);
    }
}

void TScanCodeGII::power()
{
    // The declarators are evaluated from left to right, so their order is the order of the
    // operands in the program text; swapping them would swap the operands.
    const Operand base = ReadOperand(), exponent = ReadOperand(), result = ReadOperand();
    m_emitter.SaveContext(false);
    LoadOperand(GroupBCDE, base);
    // EXX puts the base away in the alternate registers. The routine then finds the exponent in BC
    // and DE, the base in the alternate pair and the address of the result in HL.
    m_emitter.EmitOp(mnEXX);
    LoadOperand(GroupBCDE, exponent);
    m_emitter.EmitOpRWord(mnLD, rgHL, Address(result.number, TiD));
    routineCall(52);
    m_emitter.RestoreContext();
}

void TScanCodeGII::fill()
{
    const Operand area = ReadOperand(), value = ReadOperand(), count = ReadOperand();
    m_emitter.SaveContext(false);
    // The value is loaded before EXX and so ends up in the alternate registers. That frees the
    // main set for count in BC, area in DE and the size returned here in HL.
    const int size = loadFillValue(value);
    m_emitter.EmitOp(mnEXX);
    LoadOperand(GroupBC, count);
    LoadOperand(GroupDE, area);
    m_emitter.EmitOpRWord(mnLD, rgHL, size);
    routineCall(43);
    m_emitter.RestoreContext();
}

// A conditional call is skipped when Z is set. The relative jump only passes the one LCALL, and
// the long call reaches a block on any page.
void TScanCodeGII::callBlock(const QString &label, bool conditional)
{
    const QString call = QStringLiteral("LCALL\txPC,") + label;
    if (!conditional) {
        m_emitter.EmitLine(call);
        return;
    }
    const int skip = m_emitter.NewLabel();
    jump(mnJR, ccZ, skip);
    m_emitter.EmitLine(call);
    PlaceLabel(skip);
}

void TScanCodeGII::counterBlock(int instance)
{
    const int m = ReadNumber();
    // One 5-byte record per block on the FCT variant; one byte per block elsewhere.
    const bool perBlock = m_project.IsGIIFctModel() || m_project.IsG3Model();
    const int record = perBlock ? AreaAddress(WorkAreaB(20), 5, instance)
                                : AreaAddress(WorkAreaB(20) + 1, 1, moduleIndex(57, instance));
    enabledBlockCall(36, [&] {
        // Keeps the accumulator and flags in the alternate AF while DE and HL take the operand's
        // address and the block's record.
        m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
        m_emitter.EmitOpRWord(mnLD, rgDE, Address(m, TiM));
        m_emitter.EmitOpRWord(mnLD, rgHL, record);
    });
}

void TScanCodeGII::frequencyBlock(int instance, const Operand &output, const Operand &frequency)
{
    enabledBlockCall(41, [&] {
        m_emitter.EmitOpRByte(mnLD, rgC, instance & 0xFF);
        // Must come before HL receives the output, since loadFrequencyInDE works through HL and
        // would overwrite it. C is not touched by it.
        loadFrequencyInDE(frequency);
        LoadOperand(GroupHL, output);
        moduleIndex(59, instance);
        m_emitter.EmitOpRR(mnEX, rgAF, rgAFAlt);
    });
}

// Any type other than M is taken as a K constant number. The value passes through HL, so HL is
// lost: after the exchange it holds the former DE.
void TScanCodeGII::loadFrequencyInDE(const Operand &frequency)
{
    if (frequency.type == M)
        m_emitter.EmitOpRValue(mnLD, rgHL, true, Address(frequency.number, TiM));
    else
        m_emitter.EmitOpRWord(mnLD, rgHL, GetKConstant(frequency.number));
    m_emitter.EmitOpRR(mnEX, rgDE, rgHL);
}

// ---------------------------------------------------------------------------------
// Moves

const TScanCodeGII::MoveRoutines &TScanCodeGII::moveRoutines() const
{
    // The move steps take their numbers through this virtual method, so a derived generation can
    // supply another table and keep the same steps.
    return kMovesGII;
}

void TScanCodeGII::move()
{
    const MoveRoutines &routines = moveRoutines();
    const Operand source = ReadOperand(), destination = ReadOperand();
    const int t1 = source.type, n1 = source.number, t2 = destination.type, n2 = destination.number;
    // Checked before anything is emitted, so the steps below can rely on a permitted pair of
    // types.
    RaiseGenError(moveError(t1, n1, t2, n2), m_line);

    MoveState move;
    move.text = t1 == X || t2 == X || t1 == W;
    move.floatMove = isFloat(t1) || t2 == D;
    move.wordSource = t1 == M || t1 == K || t1 == E;

    movePrepare(routines, move, t1, n1, t2);
    // A conversion has already loaded the source and left its result in registers, so loading
    // again would overwrite it. Text moves load their own registers in textMove.
    if (!move.converted && !move.text)
        moveLoadSource(routines, move, t1, n1, t2);

    bool keepState = false;
    if (move.text) {
        textMove(routines, t1, n1, t2, n2);
        // textMove does not receive the MoveState, so the library call it makes is recorded here
        // for moveEnd.
        move.library = true;
        keepState = t2 == M || t2 == D;
    } else {
        moveStore(routines, move, t1, t2, n2);
    }
    moveEnd(move, keepState);
}

// The later generations' rules: text, long and real sources, the R and L destinations.
int TScanCodeGII::moveError(int t1, int n1, int t2, int n2) const
{
    const bool third = Generation() == 4;
    int error = moveErrorShared(t1, t2, n2);
    if ((isFloat(t1) || t1 == E) && (t2 == R || t2 == O))
        error = ErrAssociation;
    if (t1 == I || t1 == O) {
        if (n1 % 16 != 0)
            error = ErrParameterValues;
        if (t2 != M && t2 != R)
            error = ErrAssociation;
    }
    if (t1 == X && (t2 == R || t2 == O || t2 == S))
        error = ErrParameterValues;
    if (t1 == W && t2 != X)
        error = ErrParameterValues;
    if (isLong(t1) && (t2 == R || t2 == I || t2 == O))
        error = ErrAssociation;
    // An X source has no rule for an L destination; destinations without a store.
    if ((t1 == X && t2 == L) || !(t2 == R || t2 == M || t2 == D || t2 == O || t2 == S || t2 == X || (third && t2 == L)))
        error = ErrAssociation;
    return error;
}

// Converts between integer and real sources and destinations, or protects the stack levels
// the move's registers would overwrite.
void TScanCodeGII::movePrepare(const MoveRoutines &routines, MoveState &move, int t1, int n1, int t2)
{
    const bool third = Generation() == 4;
    // Text sources are left out although D may be their destination: the X to D conversion is done
    // by the text routine.
    if (move.floatMove && !isFloat(t1) && t1 != X) {
        moveSave(move);
        if (isLong(t1)) {
            LoadOperand(GroupBCDE, t1, n1);
            moveCall(move, 13, "...Lib: LONG -> FLOAT");
        } else {
            LoadOperand(GroupHL, t1, n1);
            moveCall(move, routines.intToFloat, "...Lib: INT -> FLOAT");
        }
        move.converted = true;
    } else if (isFloat(t1) && t2 != D && t2 != X) {
        moveSave(move);
        LoadOperand(GroupBCDE, t1, n1);
        if (third && t2 == L)
            moveCall(move, 11, "...Lib: FLOAT -> LOG");
        else
            moveCall(move, routines.floatToInt, "...Lib: FLOAT -> INT");
        move.converted = true;
    } else if (move.text) {
        // Text moves call the firmware with BC, DE and HL: the stack levels are saved.
        moveSave(move);
    } else {
        const int depth = m_emitter.EvalDepth();
        // These pairs call a library routine in moveLoadSource or moveStore and so need the full
        // save. A new library pair there has to be added here too.
        const bool libraryMove = (t1 == O && t2 == M) || (t1 == R && t2 == M) || ((t1 == M || t1 == K) && t2 == O)
                                 || ((t1 == M || t1 == K) && t2 == R);
        const bool longMove = third && (isLong(t1) || t2 == L);
        if (libraryMove) {
            moveSave(move);
        } else if (((move.floatMove || longMove) && depth >= 2) || depth >= 6) {
            // The first generation's protection: BC and DE hold stack levels from depth 2
            // (32-bit values), H and L from depth 6.
            move.exx = depth <= 7;
            if (move.exx)
                m_emitter.EmitOp(mnEXX);
        }
    }
}

void TScanCodeGII::moveLoadSource(const MoveRoutines &routines, MoveState &move, int t1, int n1, int t2)
{
    switch (t1) {
    case R:
        m_emitter.EmitOpRWord(mnLD, rgHL, n1);
        moveCall(move, routines.fromR, "...Lib: LF_MOV_M_TO_R");
        break;
    case M: case E: case K:
        LoadOperand(GroupHL, t1, n1);
        break;
    case D: case Q:
        LoadOperand(GroupBCDE, t1, n1);
        break;
    case I:
        // For an M destination the inputs are read as a word into HL; otherwise they go to A,
        // which is what the R branch of moveStore writes.
        LoadOperand(t2 == M ? GroupHL : GroupA, t1, n1);
        break;
    case O:
        if (t2 == M) {
            m_emitter.EmitOpRWord(mnLD, rgHL, n1);
            moveCall(move, routines.readOutputs, "...Lib: LF_GET_DIGOUT");
        } else {
            LoadOperand(GroupA, t1, n1);
        }
        break;
    default:
        if (isLong(t1)) {
            if (t2 == L)
                LoadOperand(GroupBCDE, t1, n1);
            else if (t1 == L)
                m_emitter.EmitOpRValue(mnLD, rgHL, true, Address(n1, TiL));
            else
                m_emitter.EmitOpRWord(mnLD, rgHL, int(uint32_t(GetYConstant(n1)) & 0xFFFF));
        }
        break;
    }
}

void TScanCodeGII::moveStore(const MoveRoutines &routines, MoveState &move, int t1, int t2, int n2)
{
    switch (t2) {
    case R:
        if (t1 == M || t1 == K) {
            // HL still holds the value from moveLoadSource, so only the destination number is
            // added, in BC.
            m_emitter.EmitOpRWord(mnLD, rgBC, n2);
            moveCall(move, routines.toR, "...Lib: LF_MOV_M_TO_R");
        } else {
            m_emitter.EmitOpWordR(mnLD, Address(n2, TiR), rgA);
            // After the store, this leaves A at FFh and Z clear, whatever value was moved.
            m_emitter.EmitOpRByte(mnOR, rgA, 0xFF);
        }
        break;
    case M:
        m_emitter.EmitOpValueR(mnLD, Address(n2, TiM), true, rgHL);
        break;
    case D:
        storeDouble(Address(n2, TiD));
        break;
    case O:
        m_emitter.EmitOpRWord(mnLD, rgBC, n2);
        moveCall(move, routines.writeOutputs, "...Lib: LF_SET_OUT_BLOCK");
        break;
    case S:
        m_emitter.EmitOpValueR(mnLD, Address(n2, TiS), true, rgHL);
        break;
    default: {
        // L: a word is widened first (HL into BC and DE).
        if (move.wordSource && !move.converted)
            moveCall(move, 9, nullptr);
        storeDouble(Address(n2, TiL));
        break;
    }
    }
}

// Selects one of seven text moves by the number in A and ends in a single call of the text
// routine. The order of the tests matters: an X source is settled before the float, long and word
// cases, and the last branch takes whatever remains as a word in DE.
void TScanCodeGII::textMove(const MoveRoutines &routines, int t1, int n1, int t2, int n2)
{
    const auto selector = [&](int index, const char *comment) {
        Comment(QLatin1String(comment));
        m_emitter.EmitOpRByte(mnLD, rgA, routines.selectors[size_t(index)]);
    };
    const auto value = [&](int reg, int v) { m_emitter.EmitOpRWord(mnLD, reg, v & 0xFFFF); };
    if (t1 == X && t2 == M) {
        selector(0, "...Lib: LF_MOV_X_TO_M");
        value(rgDE, Address(n1, TiX));
        value(rgHL, Address(n2, TiM));
    } else if (t1 == X && t2 == D) {
        selector(1, "...Lib: LF_MOV_X_TO_D");
        value(rgDE, Address(n1, TiX));
        value(rgHL, Address(n2, TiD));
    } else if (t1 == X) {
        selector(4, "...Lib: LF_MOV_X_TO_X");
        // The roles are reversed here: DE holds the destination and HL the source, while the X to
        // M and X to D moves pass the source in DE.
        value(rgDE, Address(n2, TiX));
        value(rgHL, Address(n1, TiX));
    } else if (t1 == W) {
        selector(5, "...Lib: LF_MOV_W_TO_X");
        int slot = 0;
        // DefinedValueIndex fills slot, which the address below needs. Without descriptions the
        // constant cannot be found and ErrConstantBase is raised.
        RaiseGenError(m_descriptions ? m_descriptions->DefinedValueIndex(W, n1, slot) : ErrConstantBase, m_line);
        const uint32_t t = uint32_t(Address(slot, TiW));
        // The address of a text constant can exceed 16 bits, so it is split: 2A123h gives 02h in B
        // and A123h in HL.
        m_emitter.EmitOpRByte(mnLD, rgB, int((t >> 16) & 0xFF));
        value(rgHL, int(t & 0xFFFF));
        value(rgDE, Address(n2, TiX));
    } else if (isFloat(t1)) {
        selector(3, "...Lib: LF_MOV_DQ_TO_X");
        value(rgHL, Address(n2, TiX));
        LoadOperand(GroupBCDE, t1, n1);
    } else if (isLong(t1)) {
        selector(6, "...Lib: LF_MOV_LY_TO_X");
        value(rgHL, Address(n2, TiX));
        LoadOperand(GroupBCDE, t1, n1);
    } else {
        selector(2, "...Lib: LF_MOV_MK_TO_X");
        value(rgHL, Address(n2, TiX));
        LoadOperand(GroupDE, t1, n1);
    }
    EmitLibraryCall(routines.text);
}
