/*
 * Translates the postfix text of a ladder program into Z180 code for the scan. Construction makes
 * two passes that emit nothing: one counts the elements, the next reads the ladder to find the
 * zones of master relays and the coils inside them. GenerateScanCode then resets the state, sends
 * the tokens to the operator and element handlers, and records addresses and lengths in the
 * header. The handlers share a model of the running program: whether A holds the logic value,
 * whether the Z flag agrees with it, whether A is known to be true, and the evaluation depth in
 * the emitter. Code that emits instructions must keep this model in step with them.
 */
#include "korvel/compiler/TScanCode.h"

#include "korvel/compiler/HexDigits.h"
#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLdProgAcs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Bits of an element's instruction flags. This one means that the element ends with a logic value
// in A; EndElement marks A as valid for it.
constexpr int FlagLeavesValue = 0x80;
// The element needs a value in A even when it starts a branch; BeginElement then loads true.
constexpr int FlagNeedsAccumulator = 0x100;
// The element takes its input in A and runs even when that is false, so BeginElement does not jump
// around it.
constexpr int FlagEnableInput = 0x200;

} // namespace

TScanCode::TScanCode(TAppProgram &project, TPfxParser &parser, const RoutineTable &routines, const TLdProgAcs &ladder,
                     T180Compiler &emitter, const TOperandDescription *descriptions, ProgramHeaderGI &header)
    : TBaseCodeGen(descriptions, routines, parser, emitter, header),
      m_project(project),
      m_ctrl(std::make_unique<TCtrlAccess>(project.GetControllerConfig(), &project.Mmi(), project.Env()->PlcDb))
{
    // Must run before buildZones, which sizes its list from the count of element 35.
    countElements();
    buildZones(ladder);
}

// Takes an operand map and a bank in place of a program header; the two passes and their order
// stay the same.
TScanCode::TScanCode(TAppProgram &project, TPfxParser &parser, const Routines &routines, const TLdProgAcs &ladder,
                     T180Compiler &emitter, const TOperandDescription *descriptions, const TOperandMap &map, int bank)
    : TBaseCodeGen(descriptions, routines, parser, emitter, map, bank),
      m_project(project),
      m_ctrl(std::make_unique<TCtrlAccess>(project.GetControllerConfig(), &project.Mmi(), project.Env()->PlcDb))
{
    countElements();
    buildZones(ladder);
}

// One pass over the whole text. It leaves the parser at the end, so the next pass has to rewind.
void TScanCode::countElements()
{
    // No logic has been read yet, so an error in this pass carries line -1.
    m_line = -1;
    m_parser.Rewind();
    int value = 0;
    for (;;) {
        const int kind = m_parser.NextToken(value);
        if (kind == TPfxParser::KindEndOfText)
            break;
        if (kind != TPfxParser::KindElement)
            continue;
        // The instruction table ends with the row of code 128, so an element code must lie in 0 to
        // 127 before it is used as an index.
        if (value < 0 || value >= 128)
            RaiseGenError(ErrInvalidElement, m_line);
        ++m_elementCounts[value];
    }
}

TScanCode::~TScanCode() = default;

// Pairs the n-th master relay (code 35) found in the ladder's last column with the n-th zone; code
// 36 ends a zone. openZone later takes zones by the same count, so ladder and text must list them
// in the same order.
void TScanCode::buildZones(const TLdProgAcs &ladder)
{
    const int count = m_elementCounts[35];
    if (count <= 0)
        return;
    // The size is settled here and the scan does not change it, so references into the list stay
    // valid while zones are open.
    m_zones.assign(size_t(count), Zone());
    const int lines = ladder.UsedLineCount();
    constexpr int last = TLdProgAcs::Columns - 1;
    int current = 0;
    int next = 0;
    for (int line = 0; line < lines; ++line) {
        const int code = TBaseLadElement::ElementCode(*ladder.CellAt(line, last));
        if (code == 35) {
            // More master relays in the ladder than in the postfix: the extra ones have
            // no zone (the postfix decides which zones the scan opens).
            if (next >= count)
                break;
            // Links the zone to the one it is nested in. With two nested relays, zone 0 gets
            // parent 0 and zone 1 gets parent 0. The outermost zone is its own parent, so closing
            // it leaves current at 0.
            Zone &zone = m_zones[size_t(next)];
            zone.index = next;
            zone.parent = current;
            current = next++;
            // Looks ahead for the end that matches this relay. Starting at 1, an inner relay
            // raises the count to 2 and its end brings it back to 1, so the search goes on to the
            // outer end. Without a matching end it stops at the last used line.
            int nesting = 1;
            for (int l = line + 1; l < lines && nesting > 0; ++l) {
                const LadderCell &cell = *ladder.CellAt(l, last);
                const int c = TBaseLadElement::ElementCode(cell);
                // Coils at any nesting depth are collected, so switching off an outer zone also
                // clears the coils of its inner zones. Each coil is put at the front, so the
                // stores come out from the last ladder line to the first.
                if (c == 35)
                    ++nesting;
                else if (c == 36)
                    --nesting;
                else if (c == 4)
                    zone.coils.insert(zone.coils.begin(),
                                      Coil{TBaseLadElement::OperandType(cell) == R ? 0 : 4,
                                           TBaseLadElement::OperandNumber(cell)});
            }
        } else if (code == 36) {
            current = m_zones[size_t(current)].parent;
        }
    }
}

void TScanCode::RaiseGenError(int textId, int line)
{
    (void)line;
    // Reports the line of the logic being translated, whatever line the caller passed.
    TBaseCodeGen::RaiseGenError(textId, m_line);
}

void TScanCode::EmitLibraryCall(int routineId)
{
    // The call is emitted first; the model is then updated from the routine's flags: flagA says it
    // leaves a value in A, flagB that the Z flag matches it.
    TBaseCodeGen::EmitLibraryCall(routineId);
    LibraryRoutineRecord record{};
    if (RoutineFlags(routineId, record) != 0)
        RaiseGenError(ErrLibraryId, m_line);
    // A returned value needs a level to live in, so at depth 0 the first level is opened for it.
    if (record.flagA && m_emitter.EvalDepth() == 0)
        m_emitter.SetEvalDepth(1);
    m_lastRoutineLeftValue = record.flagA != 0;
    SetState(record.flagA != 0, record.flagB != 0, false);
}

int TScanCode::RoutineFlags(int routineId, LibraryRoutineRecord &record) const
{
    return TBaseLadElement::LibraryRoutineFlags(routineId, record);
}

// ---------------------------------------------------------------------------------
// Scan

void TScanCode::BeginScan()
{
    // Edge elements find their memory cell by their ordinal within the scan, so these counters
    // have to start from 0 for each run.
    std::fill(std::begin(m_instances), std::end(m_instances), 0);
    m_zoneCounter = 0;
    m_currentZone = 0;
    m_emitter.ListingComment(QStringLiteral("\n\t; Ladder Code - Start Point"), false);
    m_parser.Rewind();
    // -2 means no label is waiting. It differs from -1, which JumpIfFalse returns when it emitted
    // no jump.
    m_pendingLabel = -2;
    m_prevFlags = 0;
    SetState(false, false, false);
    m_paramPushed = false;
    m_logicNumber = m_line = 0;
}

void TScanCode::GenerateScanCode(const ProgramInfoGI &info)
{
    BeginScan();
    m_header->scanStart = uint16_t(m_emitter.ProgramCounter());
    m_header->scanSize = 0;
    RunTokens();

    // Taken once all tokens are done; the size, the spare zones and both checks below rest on this
    // one value.
    const int pc = m_emitter.ProgramCounter();
    m_header->scanSize = uint16_t(pc - m_header->scanStart);
    m_header->spareZones = {uint16_t(pc), 0, uint16_t(pc), 0};
    // Jumps such as those of JumpIfFalse are emitted before their label has an address, so they
    // can be resolved only after the whole scan is out.
    m_emitter.ResolveJumps();
    // Added in 64 bits so that the sum cannot overflow. Ending exactly at the limit is allowed:
    // start 1000 and size 500 accept an end of 1500 but not 1501.
    if (int64_t(info.codeStart) + info.codeSize < int64_t(pc))
        RaiseGenError(ErrProgramArea, m_line);
    // Checked as an int before it is narrowed to 16 bits, where a negative or too large length
    // would turn into a plausible one.
    const int checked = pc - m_header->firstAfterHeader;
    if (checked < 0 || checked > MaxCheckedLength)
        RaiseGenError(ErrCodeBase, m_line);
    m_header->summedLength = uint16_t(checked);
}

void TScanCode::RunTokens()
{
    int value = 0;
    for (;;) {
        const int kind = m_parser.NextToken(value);
        if (kind == TPfxParser::KindEndOfText) {
            // A true result means go on reading. The parser repeats the end of the text on each
            // further call, so the hook must move the parser or return false in a later round.
            if (AtEndOfText())
                continue;
            break;
        }
        switch (kind) {
        case TPfxParser::KindOperator:
            operatorToken(m_parser.CurrentChar());
            break;
        case TPfxParser::KindElement:
            // The order matters: BeginElement prepares A and the skip jump, element emits the
            // body, and EndElement records what the body left in A.
            BeginElement(value);
            element(value);
            EndElement(value);
            break;
        case TPfxParser::KindEndOfLogic:
            // A false series element jumps to this label, so it has to be placed before the next
            // logic begins.
            FlushPendingLabel();
            m_emitter.ResetEval();
            break;
        default:
            break;
        }
    }
}

// Handles ":", which is followed by the logic number and the ladder line. Both are read before
// anything else, so that later errors and listing lines carry the right line.
void TScanCode::logicStart()
{
    m_logicNumber = ReadNumber();
    m_line = ReadNumber();
    m_emitter.SetSourceLine(m_line);
    // "\n\t; - - - Logica %03d [ Linha %04d ] - - - "
    char comment[80] = "\n\t; - - - Logica ";
    char *p = hexdigits::putDecimal(comment + 17, m_logicNumber, 3);
    std::memcpy(p, " [ Linha ", 9);
    p = hexdigits::putDecimal(p + 9, m_line, 4);
    std::memcpy(p, " ] - - - ", 9);
    p += 9;
    m_emitter.ListingCommentText(std::string_view(comment, std::size_t(p - comment)), false);
    // Counts the outputs ahead without moving the parser, so that each output can tell whether
    // another one still needs the logic value.
    m_outputsLeft = m_parser.CountOperatorsToEndOfLogic('=');
    m_emitter.ResetEval();
    SetState(false, false, false);
    m_paramPushed = false;
    m_pendingLabel = -2;
    m_prevFlags = 0;
}

void TScanCode::operatorToken(char op)
{
    if (op == ':') {
        logicStart();
        return;
    }
    if (op != '*' && op != '+' && op != '^' && op != '=')
        return;
    // Elements skipped because the input was false must land before the AND or OR below, which
    // then combines the false value left in A.
    FlushPendingLabel();
    const int depth = m_emitter.EvalDepth();
    if (op == '*' || op == '+') {
        const bool series = op == '*';
        // Combining needs two levels: the stored partner and the value in A.
        if (depth < 2)
            RaiseGenError(ErrLogic, m_line);
        const int reg = T180Compiler::EvalRegister(depth);
        // No element has left a value since "^", so the second operand is simply true. In series,
        // true AND the pushed value is that value, reloaded from its register; AND A,A then sets
        // the flags. In parallel, true OR anything is true.
        if (m_paramPushed) {
            if (series) {
                m_emitter.EmitOpRR(mnLD, rgA, reg);
                m_emitter.EmitOpRR(mnAND, rgA, rgA);
            } else {
                LoadTrue();
            }
            m_paramPushed = false;
        } else {
            m_emitter.EmitOpRR(series ? mnAND : mnOR, rgA, reg);
        }
        m_emitter.PopEval();
        SetState(true, true, false);
    } else if (op == '^') {
        Comment(QStringLiteral("... Empilha Parâmetro"));
        // With no level open, a first one is made from A, or from true when A holds nothing, so
        // that the parameter below gets a level of its own.
        if (depth == 0) {
            if (!m_accValid)
                LoadTrue();
            m_emitter.PushEval();
        }
        if (!m_accValid)
            RaiseGenError(ErrLogic, m_line);
        m_emitter.PushEval();
        // Tells the next element or operator that A is just a copy of the pushed value and may be
        // overwritten.
        m_paramPushed = true;
    } else {
        int code = 0;
        if (m_parser.NextToken(code) != TPfxParser::KindElement)
            RaiseGenError(ErrSourceParser, m_line);
        // After LoadTrue the flag would suppress the test in JumpIfFalse; an output is to be
        // emitted with its test.
        m_noJump = false;
        output(code);
        // Lowered after the output, so inside output() a count of 1 means that this is the last
        // one.
        --m_outputsLeft;
    }
}

// ---------------------------------------------------------------------------------
// Frame

void TScanCode::SetState(bool acc, bool z, bool noJump)
{
    // The three values describe A at run time: it holds the logic value, the Z flag agrees with
    // it, and it is known to be true so that a jump on false would be pointless.
    m_accValid = acc;
    m_zValid = z;
    m_noJump = noJump;
}

void TScanCode::LoadTrue()
{
    // OR with FFh makes A true whatever it held and clears Z, so value and flag are both known
    // afterwards.
    m_emitter.EmitOpRByte(mnOR, rgA, 0xFF);
    SetState(true, true, true);
}

void TScanCode::PushTrue()
{
    // The new level is opened before A is overwritten.
    m_emitter.PushEval();
    LoadTrue();
}

void TScanCode::EnsureAccumulator()
{
    if (!m_accValid)
        PushTrue();
    // An output takes the result of a complete logic. A depth other than 1 means that values were
    // left uncombined or that none is there.
    if (m_emitter.EvalDepth() != 1)
        RaiseGenError(ErrLogic, m_line);
}

void TScanCode::EnsureZ()
{
    if (!m_accValid)
        RaiseGenError(ErrLogic, m_line);
    // LD does not change the flags, so a value that was just loaded needs this test. OR A,A sets Z
    // and leaves A as it was.
    if (!m_zValid) {
        m_emitter.EmitOpRR(mnOR, rgA, rgA);
        m_zValid = true;
    }
}

void TScanCode::jump(const char *condition, int label)
{
    // The label's text as LabelText makes it (and refuses it), without a QString.
    if (label > 999999 || label < -99999)
        m_emitter.LabelText(label);
    char text[48];
    // Label 42 gives the condition text followed by ":00042". snprintf returns the length the full
    // text would have, or a negative value on failure, so the result is clamped to what the buffer
    // holds.
    const int n = std::snprintf(text, sizeof text, "%s:%05d", condition, label);
    m_emitter.EmitLine(std::string_view(text, size_t(std::clamp(n, 0, int(sizeof text) - 1))));
}

void TScanCode::jump(int mnemonic, int condition, int label)
{
    // The label's text as LabelText makes it (and refuses it) before it is listed.
    if (label > 999999 || label < -99999)
        m_emitter.LabelText(label);
    // Condition ids start above 0, so 0 is free to mean an unconditional jump.
    if (condition != 0)
        m_emitter.EmitParts(mnemonic, TAssembly180::Reg(condition), TAssembly180::Lbl(label));
    else
        m_emitter.EmitParts(mnemonic, TAssembly180::Lbl(label));
}

// Emits a jump that is taken when A is false and returns its label, which the caller has to place.
// Returns -1, with nothing emitted, when A is known to be true.
int TScanCode::JumpIfFalse()
{
    if (m_noJump)
        return -1;
    EnsureZ();
    const int label = m_emitter.NewLabel();
    jump(mnJR, ccZ, label);
    return label;
}

void TScanCode::FlushPendingLabel()
{
    if (m_pendingLabel != -2) {
        PlaceLabel(m_pendingLabel);
        m_pendingLabel = -2;
    }
}

void TScanCode::BeginElement(int code)
{
    const int flags = TBaseLadElement::InstructionFlags(code);
    if (flags & FlagEnableInput) {
        // Codes 2 and 3 pass through here with neither a loaded value nor a placed label.
        if (code != 2 && code != 3) {
            // After "^" A still holds the pushed value of the partner in series: a block
            // on the power line is enabled by the rail, not by that value.
            if (m_paramPushed && m_accValid)
                LoadTrue();
            else if (!m_accValid)
                PushTrue();
            FlushPendingLabel();
        }
    } else if (!m_accValid || m_paramPushed) {
        // After "^" the pushed value already has its level and A is free: an element on
        // the power line (a series partner such as MOV(..) in "NOC(I1)^MOV(..)*") gets a
        // true input in A without a further level, which "*" or "+" could not consume.
        if (flags & FlagNeedsAccumulator) {
            if (m_paramPushed && m_accValid)
                LoadTrue();
            else
                PushTrue();
        }
    } else if (!m_noJump) {
        // The first series element opens the skip jump, and those after it share its label. They
        // test again only if the element before them left a new value; otherwise the earlier test
        // still holds.
        if (m_pendingLabel == -2) {
            m_pendingLabel = JumpIfFalse();
            if (m_pendingLabel == -1)
                RaiseGenError(ErrLogic, m_line);
        } else if (m_prevFlags & FlagLeavesValue) {
            EnsureZ();
            jump(mnJR, ccZ, m_pendingLabel);
        }
    }
    m_prevFlags = flags;
}

void TScanCode::EndElement(int code)
{
    if (TBaseLadElement::InstructionFlags(code) & FlagLeavesValue) {
        // The element's own value replaces the copy kept after "^", so a following "*" or "+"
        // emits a real AND or OR.
        m_accValid = true;
        m_paramPushed = false;
    }
}

bool TScanCode::exxWhenDeep(int from)
{
    const int depth = m_emitter.EvalDepth();
    // Swaps the register set for depths from `from` to 7. The result tells the caller whether the
    // swap was emitted, so that it can be undone.
    const bool deep = depth >= from && depth <= 7;
    if (deep)
        m_emitter.EmitOp(mnEXX);
    return deep;
}

int TScanCode::outputAddress(int type, int number) const
{
    return Address(number, type == R ? TiR : TiO);
}

int TScanCode::blockLabel(int number)
{
    // Block numbers outside the label range give the assembler's identifier error.
    return int(std::clamp<int64_t>(int64_t(BlockLabelBase) + number, 1, 100000));
}

int TScanCode::moduleIndex(int code, int block)
{
    int ordinal = 0;
    // The status is passed on without a test, so RaiseGenError has to return normally on success
    // for the ordinal to reach the caller.
    RaiseGenError(m_ctrl->BlockModuleIndex(code, block, &ordinal), m_line);
    return ordinal;
}

int TScanCode::channelIndex(int code, int block)
{
    int index = 0;
    RaiseGenError(m_ctrl->BlockChannelIndex(code, block, &index), m_line);
    return index;
}

// ---------------------------------------------------------------------------------
// Outputs

TScanCode::Zone &TScanCode::openZone()
{
    Comment(QStringLiteral("... Rele Mestre"));
    EnsureAccumulator();
    // Zones are taken in text order; the test keeps the counter inside the list built from the
    // ladder.
    if (m_zoneCounter >= int(m_zones.size()))
        RaiseGenError(ErrLogic, m_line);
    Zone &zone = m_zones[size_t(m_zoneCounter++)];
    m_currentZone = zone.index;
    // The caller's first jump tests the flag directly, so Z must agree with A here.
    EnsureZ();
    return zone;
}

void TScanCode::output(int code)
{
    int type = 0, number = 0;
    // Emits the test for a changed input. B keeps the input and A gets the old value from the work
    // cell; XOR gives 0 when they are equal, and the jump to the returned label is taken with A at
    // 0. Otherwise the input is stored as the new old value and stays in A: old 00 and input FF
    // continue with FF. The caller must place the label.
    const auto edge = [&](Instance kind) {
        const int k = nextInstance(kind);
        const int w = (WorkAreaB(BlockTable::FlipFlopEntry(Generation(), code)) + k) & 0xFFFF;
        m_emitter.EmitOpRR(mnLD, rgB, rgA);
        m_emitter.EmitOpRWord(mnLD, rgA, w);
        m_emitter.EmitOpRR(mnXOR, rgA, rgB);
        SetState(true, true, false);
        const int l1 = JumpIfFalse();
        m_emitter.EmitOpRR(mnLD, rgA, rgB);
        m_emitter.EmitOpWordR(mnLD, w, rgA);
        return l1;
    };
    // The edge code overwrites A, but B still holds the input. It is reloaded just when another
    // output follows; LD sets no flags, so Z is marked as not valid.
    const auto restore = [&]() {
        if (m_outputsLeft != 1) {
            m_emitter.EmitOpRR(mnLD, rgA, rgB);
            SetState(true, false, false);
        }
    };

    switch (code) {
    case 4:
        Comment(QStringLiteral("... Bobina"));
        EnsureAccumulator();
        ReadOperand(type, number);
        m_emitter.EmitOpWordR(mnLD, outputAddress(type, number), rgA);
        break;
    case 22: case 23: {
        Comment(code == 22 ? QStringLiteral("... Flip flop Set") : QStringLiteral("... Flip flop Reset"));
        EnsureAccumulator();
        EnsureZ();
        const int l = JumpIfFalse();
        // The reset is reached with A true, so A is cleared before the store.
        if (code == 23)
            m_emitter.EmitOpRR(mnXOR, rgA, rgA);
        ReadOperand(type, number);
        m_emitter.EmitOpWordR(mnLD, outputAddress(type, number), rgA);
        // Makes A true again for the next output. The path that jumped here has A at 0, so both
        // paths meet at the label with their original logic value.
        if (code == 23 && m_outputsLeft != 1)
            m_emitter.EmitOpRByte(mnOR, rgA, 0xFF);
        PlaceLabel(l);
        break;
    }
    case 29: {
        Comment(QStringLiteral("... Bloco de Mensagens"));
        EnsureAccumulator();
        const int n = ReadNumber();
        m_emitter.EmitOpWordR(mnLD, AreaAddress(m_header->functionBlock[5].b, 1, n), rgA);
        break;
    }
    case 34: {
        Comment(QStringLiteral("... Rele de Pulso"));
        EnsureAccumulator();
        const int l1 = edge(InPulse);
        // Placed before the store, so the output is written in each scan: 0 when the input is
        // unchanged or falling, FFh when it has just risen. The relay is thus on for one scan.
        PlaceLabel(l1);
        ReadOperand(type, number);
        m_emitter.EmitOpWordR(mnLD, outputAddress(type, number), rgA);
        restore();
        break;
    }
    case 42: {
        Comment(QStringLiteral("... Rele Oscilador"));
        EnsureAccumulator();
        const int l1 = edge(InToggle);
        // After the edge code the flags still come from its XOR, so A is tested afresh. A falling
        // edge leaves 0 and skips the toggle.
        m_emitter.EmitOpRR(mnOR, rgA, rgA);
        SetState(true, true, false);
        const int l2 = JumpIfFalse();
        ReadOperand(type, number);
        const int address = outputAddress(type, number);
        // Reads the output, inverts it and writes it back: 00 becomes FF at one rising edge and 00
        // again at the next.
        m_emitter.EmitOpRWord(mnLD, rgA, address);
        m_emitter.EmitOp(mnCPL);
        m_emitter.EmitOpWordR(mnLD, address, rgA);
        PlaceLabel(l2);
        PlaceLabel(l1);
        restore();
        break;
    }
    case 46: case 47: {
        Comment(code == 46 ? QStringLiteral("... Flip Flop Set por Borda") : QStringLiteral("... Flip Flop Reset por Borda"));
        EnsureAccumulator();
        const int l1 = edge(code == 46 ? InSetEdge : InResetEdge);
        m_emitter.EmitOpRR(mnOR, rgA, rgA);
        const int l2 = JumpIfFalse();
        ReadOperand(type, number);
        // A is FFh here, since a false value has jumped away, so the complement is the 0 to store.
        if (code == 47)
            m_emitter.EmitOp(mnCPL);
        m_emitter.EmitOpWordR(mnLD, outputAddress(type, number), rgA);
        PlaceLabel(l2);
        PlaceLabel(l1);
        restore();
        break;
    }
    case 35: {
        Zone &zone = openZone();
        const int l1 = m_emitter.NewLabel();
        if (!zone.coils.empty()) {
            // With the relay on, the code jumps over the stores into the zone. With it off, A is 0
            // and is written to each coil, and then the zone is skipped. JP is used because a zone
            // can be longer than the -128 to 127 range of JR.
            jump(mnJP, ccNZ, l1);
            for (const Coil &c : zone.coils)
                m_emitter.EmitOpWordR(mnLD, Address(c.number, c.typeIndex), rgA);
            const int l2 = m_emitter.NewLabel();
            jump(mnJP, 0, l2);
            zone.endLabel = l2;
            PlaceLabel(l1);
        } else {
            jump(mnJP, ccZ, l1);
            zone.endLabel = l1;
        }
        break;
    }
    case 36: {
        Comment(QStringLiteral("... Fim de Rele Mestre"));
        // An end without an opened zone has no label to place.
        if (m_currentZone < 0 || m_currentZone >= int(m_zones.size()) || m_zones[size_t(m_currentZone)].endLabel <= 0)
            RaiseGenError(ErrLogic, m_line);
        Zone &zone = m_zones[size_t(m_currentZone)];
        PlaceLabel(zone.endLabel);
        // The parent becomes current again, so the next end closes the surrounding zone.
        m_currentZone = zone.parent;
        break;
    }
    case 38: {
        Comment(QStringLiteral("... Inicio de Bloco de Lógica"));
        ReadOperand(type, number);
        // The label is computed from the block number and not taken from NewLabel, so a call to
        // the block can name it without knowing where it lies.
        PlaceLabel(blockLabel(number));
        break;
    }
    case 39:
        Comment(QStringLiteral("... Fim de Bloco de Lógica"));
        EnsureAccumulator();
        // The block returns with its result in A and a matching Z flag.
        EnsureZ();
        m_emitter.EmitOp(mnRET);
        break;
    case 40:
        Comment(QStringLiteral("... Fim de Programa"));
        m_emitter.EmitOp(mnRET);
        break;
    case 20:
        RaiseGenError(ErrObsolete, m_line);
        break;
    default:
        break;
    }
}
