/*
 * Emits the code that sets up the work-area records of timers, counters, flip-flops and function
 * blocks before they are used. Generate walks the parsed program from the start, and element sends
 * each code to a handler that reads its operands in text order and emits stores and library calls.
 * The handlers share m_instances, which numbers the elements of a code in program order, and
 * m_aZero, which tells whether A is known to hold 0 at this point of the emitted code. Any handler
 * that changes A must keep m_aZero correct.
 */
#include "korvel/compiler/TStartupCode.h"

#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TMemoryAlloc.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"

// Takes the program header, where GenerateStartupCode stores the code size and from which
// otherElement reads work-area addresses.
TStartupCode::TStartupCode(TAppProgram &project, TPfxParser &parser, const RoutineTable &routines,
                           T180Compiler &emitter, const TOperandDescription *descriptions, ProgramHeaderGI &header)
    : TBaseCodeGen(descriptions, routines, parser, emitter, header),
      m_project(project),
      m_ctrl(std::make_unique<TCtrlAccess>(project.GetControllerConfig(), &project.Mmi(), project.Env()->PlcDb))
{
}

TStartupCode::TStartupCode(TAppProgram &project, TPfxParser &parser, const Routines &routines,
                           T180Compiler &emitter, const TOperandDescription *descriptions, const TOperandMap &map)
    : TBaseCodeGen(descriptions, routines, parser, emitter, map, 0),
      m_project(project),
      m_ctrl(std::make_unique<TCtrlAccess>(project.GetControllerConfig(), &project.Mmi(), project.Env()->PlcDb))
{
}

TStartupCode::~TStartupCode() = default;

void TStartupCode::GenerateStartupCode(const ProgramInfoGI &info)
{
    (void)info;
    Generate(false);
    // The size is measured from codeStart, which must already be the address where this code
    // begins.
    m_header->startupSize = uint16_t(m_emitter.ProgramCounter() - m_header->codeStart);
}

void TStartupCode::Generate(bool longCalls)
{
    // Counters, module sets and flags start afresh, so record numbers again begin at 0 for each
    // run.
    std::fill(std::begin(m_instances), std::end(m_instances), 0);
    m_fctDone.clear();
    m_fqgDone.clear();
    m_aZero = false;
    m_blockZero = false;
    m_parser.Rewind();
    m_emitter.ClearLabels();
    m_emitter.ListingComment(QStringLiteral("\n\t; Startup Code - Start Point\n"), false);

    int value = 0;
    for (;;) {
        const int kind = m_parser.NextToken(value);
        if (kind == TPfxParser::KindEndOfText)
            break;
        // A colon introduces two numbers: the first is skipped, the second becomes the line used
        // in error reports and the listing. Tokens that are neither this nor an element are passed
        // over, so a handler may leave operands unread.
        if (kind == TPfxParser::KindOperator && m_parser.CurrentChar() == ':') {
            ReadNumber();
            SetCurrentLine(ReadNumber());
            m_emitter.SetSourceLine(CurrentLine());
        } else if (kind == TPfxParser::KindElement) {
            element(value);
        }
    }

    // Block 0 is called once, after all the records have been set up and just before the return.
    if (m_blockZero)
        m_emitter.EmitLine(QLatin1String(longCalls ? "LCALL\txPC," : "CALL\t") + m_emitter.LabelText(BlockZeroLabel));
    if (longCalls)
        m_emitter.EmitLine("LRET");
    else
        m_emitter.EmitOp(mnRET);
    // Label 20000 is defined by the scan code, which resolves the call with its own jumps.
    if (!m_blockZero)
        m_emitter.ResolveJumps();
}

// Emits XOR A,A only when A may hold something else, so consecutive clears share one instruction.
void TStartupCode::clearA()
{
    if (!m_aZero)
        m_emitter.EmitOpRR(mnXOR, rgA, rgA);
    m_aZero = true;
}

int TStartupCode::requireType(int wanted)
{
    int type = 0, number = 0;
    ReadOperand(type, number);
    // Types are single bits, so a caller can accept several, as flipFlop does with R | O. The
    // operand is consumed in either case.
    if (!(type & wanted))
        RaiseGenError(ErrInvalidParameter, CurrentLine());
    return number;
}

int TStartupCode::moduleOrdinal(int code, int block)
{
    int ordinal = 0;
    // The status is passed on unconditionally; a status of 0 raises nothing.
    RaiseGenError(m_ctrl->BlockModuleIndex(code, block, &ordinal), CurrentLine());
    return ordinal;
}

void TStartupCode::counterBlock(int code, const BlockTable::Row &row)
{
    static const char *const kComments[] = {"... Startup Timer", "... Startup Up Counter",
                                             "... Startup Up-Down Counter"};
    // The table covers codes 24 to 26 only, the three that element sends here.
    Comment(QLatin1String(kComments[code - 24]));
    const int n = m_instances[code]++;
    const int record = BlockRecord(row, n);
    // The third generation also counts in L operands, with an L or Y preset.
    const bool third = Generation() == 4;
    int firstType = 0, first = 0;
    ReadOperand(firstType, first);
    // L is accepted only when Generation() is 4.
    if (firstType != M && !(third && firstType == L))
        RaiseGenError(ErrInvalidParameter, CurrentLine());
    // The record holds a mode byte at 0, the counting operand at 1 and the preset at 3.
    StoreWordValue(first, firstType == L ? int(TiL) : int(TiM), record + 1);
    int type = 0, number = 0;
    ReadOperand(type, number);
    // The preset must match the counting operand's width: M goes with M or K, L with L or Y.
    const bool wordPreset = firstType == M && (type == M || type == K);
    const bool longPreset = firstType == L && (type == L || type == Y);
    if (!wordPreset && !longPreset)
        RaiseGenError(ErrInvalidParameter, CurrentLine());
    if (type == M || type == L) {
        clearA();
    } else {
        // The mode byte tells the kind of preset: 0 for one in memory, 0x80 for K, 0xC0 for Y.
        m_emitter.EmitOpRByte(mnLD, rgA, type == K ? 0x80 : 0xC0);
        m_aZero = false;
    }
    m_emitter.EmitOpWordR(mnLD, record & 0xFFFF, rgA);
    const bool memory = type == M || type == L;
    int store = type == L ? int(TiL) : int(TiM);
    if (type == Y)
        store = StoreY;
    else if (type == K)
        store = third ? StoreKLater : StoreK;
    StoreWordValue(number, store, record + 3);
    // A still holds the mode byte, which is 0 only for a memory preset. This counts on
    // StoreWordValue leaving A unchanged.
    m_aZero = memory;
}

void TStartupCode::flipFlop(int code)
{
    const char *comment = "";
    switch (code) {
    case 34: comment = "... Startup Flip flop Pulso"; break;
    case 42: comment = "... Startup Flip flop Oscilador"; break;
    case 46: comment = "... Startup Flip flop Set de Borda"; break;
    default: comment = "... Startup Flip flop Reset de Borda"; break;
    }
    Comment(QString::fromUtf8(comment));
    // The operand is only checked; the startup code needs the instance number alone.
    requireType(R | O);
    const int n = m_instances[code]++;
    clearA();
    // Each flip-flop has one byte, so the fourth of a code clears the area's start plus 3.
    m_emitter.EmitOpWordR(mnLD, (WorkAreaB(BlockTable::FlipFlopEntry(Generation(), code)) + n) & 0xFFFF, rgA);
}

void TStartupCode::flashCheck(bool withL)
{
    TAppProgram::FlashAllocation flash;
    m_project.GetFlashAllocation(flash);
    // One allocated operand of any counted type is enough. L counts only when the caller asks for
    // it.
    if (flash.rCount == 0 && flash.mCount == 0 && flash.dCount == 0 && (!withL || flash.lCount == 0))
        RaiseGenError(ErrFlashBase, CurrentLine());
}

void TStartupCode::scb(const BlockTable::Row &row)
{
    Comment(QStringLiteral("... Startup Bloco SCB"));
    const bool first = Generation() == 1;
    const int k = requireType(K);
    if (first) {
        SkipNumbers(3);
    } else {
        for (int i = 0; i < 3; ++i) {
            // The three M addresses go on the stack in text order, the third on top. No POP
            // follows the call here, so removing these six bytes is left to the called routine.
            m_emitter.EmitOpRWord(mnLD, rgHL, Address(requireType(M), TiM));
            m_emitter.EmitOpR(mnPUSH, rgHL);
        }
    }
    const int n = m_instances[45]++;
    // k is only the constant's number; the mode is the value stored under it.
    const int mode = GetKConstant(k);
    m_emitter.EmitOpRByte(mnLD, rgA, mode & 0xFF);
    m_emitter.EmitOpRWord(mnLD, row.reg, BlockRecord(row, n));
    EmitLibraryCall(row.startupRoutine);
    // Modes 1 and 2 require flash to be allocated, and in generation 1 the header also records
    // their use.
    if (mode == 1 || mode == 2) {
        flashCheck(Generation() == 4);
        if (first)
            m_header->flags |= ProgramHeaderGI::FlagFlashScb;
    }
    m_aZero = false;
}

void TStartupCode::pid(const BlockTable::Row &row)
{
    const int b = requireType(T);
    // PID tables take 19 bytes each and are found by the PID's own number, not by an instance
    // count. The address can exceed 16 bits: 0x1F000 with PID 2 gives 0x1F026, passed as 0xF026 in
    // DE and 1 in BC.
    const uint32_t table = WorkAreaA(row.area) + 19u * uint32_t(b);
    m_emitter.EmitOpRWord(mnLD, row.reg, BlockRecord(row, b));
    m_emitter.EmitOpRWord(mnLD, rgDE, int(table & 0xFFFF));
    m_emitter.EmitOpRWord(mnLD, rgBC, int(table >> 16));
    EmitLibraryCall(row.startupRoutine);
    m_aZero = false;
}

void TStartupCode::counterRecord(int code, int block, int record, int firstByte, int routine)
{
    int slot = 0, channel = 0;
    RaiseGenError(m_ctrl->BlockModuleSlot(code, block, &slot), CurrentLine());
    RaiseGenError(m_ctrl->BlockChannelIndex(code, block, &channel), CurrentLine());
    StoreByteValue(firstByte, record);
    StoreByteValue(slot, record + 1);
    // Copies the slot that StoreByteValue left in A; it must happen before the channel is stored,
    // which overwrites A. The routine thus gets the slot in C, the channel in A and the rest of
    // the record in HL.
    m_emitter.EmitOpRR(mnLD, rgC, rgA);
    StoreByteValue(channel, record + 2);
    m_emitter.EmitOpRWord(mnLD, rgHL, record + 3);
    EmitLibraryCall(routine);
    m_aZero = false;
}

void TStartupCode::element(int code)
{
    switch (code) {
    case 24: case 25: case 26:
        counterBlock(code, *BlockRow(code));
        break;
    case 34: case 42: case 46: case 47:
        flipFlop(code);
        break;
    case 27:
        // PID needs startup code only where the block table names a routine for it.
        if (const BlockTable::Row *row = BlockRow(code); row && row->startupRoutine >= 0)
            pid(*row);
        break;
    case 45:
        scb(*BlockRow(code));
        break;
    case 38:
        // Block 0 is merely noted here; Generate emits its call at the end. Other block numbers
        // add no startup code.
        if (ReadNumber() == 0)
            m_blockZero = true;
        break;
    default:
        otherElement(code);
        break;
    }
}

void TStartupCode::otherElement(int code)
{
    switch (code) {
    case 28: {
        Comment(QStringLiteral("... Startup Bloco RCB"));
        SkipNumbers(4);
        const int n = m_instances[code]++;
        // Routine 2 runs once, for the first RCB; after that each instance just clears its own
        // byte. The call makes A unknown, so the first clear emits a new XOR.
        if (n == 0) {
            EmitLibraryCall(2);
            m_aZero = false;
        }
        clearA();
        m_emitter.EmitOpWordR(mnLD, (m_header->functionBlock[4].b + n) & 0xFFFF, rgA);
        break;
    }
    case 55: case 56: {
        Comment(QString::fromLatin1(code == 55 ? "Startup Bloco Servo Motor (SVC)" : "Startup Bloco Step Motor (SMC)"));
        const BlockTable::Row &row = *BlockRow(code);
        // The table's area number is turned into the header's class number, which ModuleIoAddress
        // expects.
        const int cls = row.area - BlockTable::ClassArea;
        const int b = ReadNumber();
        const int d = moduleOrdinal(code, b);
        // The record follows the block number, while the port comes from the module's ordinal.
        const int record = BlockRecord(row, b);
        uint16_t port = 0;
        RaiseGenError(ModuleIoAddress(d, cls, *m_header, &port), CurrentLine());
        StoreByteValue(port, record + 5);
        StoreByteValue(0, record);
        StoreWordValue(requireType(M), TiM, record + 1);
        StoreWordValue(requireType(M), TiM, record + 3);
        m_aZero = false;
        break;
    }
    case 57: {
        Comment(QStringLiteral("... Startup Bloco FCT"));
        const int b = ReadNumber();
        const int d = moduleOrdinal(code, b);
        // Blocks on the same module share one 20-byte record, so only the first block sets it up.
        // Module 3 has its record 60 bytes into the area.
        if (m_fctDone.insert(d).second) {
            const int record = m_header->blockClass[9].b + 20 * d;
            StoreByteValue(0, record + 3);
            // StoreByteValue left 0 in A, which clears the three lower bytes without reloading.
            m_emitter.EmitOpWordR(mnLD, (record + 2) & 0xFFFF, rgA);
            m_emitter.EmitOpWordR(mnLD, (record + 1) & 0xFFFF, rgA);
            m_emitter.EmitOpWordR(mnLD, record & 0xFFFF, rgA);
            int address = 0;
            RaiseGenError(m_ctrl->BlockModuleAddress(code, b, &address), CurrentLine());
            StoreByteValue(address, record + 4);
            m_emitter.EmitOpRWord(mnLD, rgHL, record + 4);
            EmitLibraryCall(44);
        }
        m_aZero = false;
        break;
    }
    case 59: {
        Comment(QStringLiteral("...Startup Bloco FQG"));
        const int b = ReadNumber();
        SkipNumbers(2);
        const int d = moduleOrdinal(code, b);
        // As with FCT, each module is set up once, here with 21-byte records, the port in A and
        // the record's address in HL.
        if (m_fqgDone.insert(d).second) {
            uint16_t port = 0;
            RaiseGenError(ModuleIoAddress(d, 12, *m_header, &port), CurrentLine());
            m_emitter.EmitOpRByte(mnLD, rgA, port);
            m_emitter.EmitOpRWord(mnLD, rgHL, m_header->blockClass[12].b + 21 * d);
            EmitLibraryCall(40);
        }
        m_aZero = false;
        break;
    }
    case 33: {
        Comment(QStringLiteral("Startup Bloco RTC"));
        // The numbers are read into locals first to keep text order; routine 9 then takes their
        // addresses in BC, DE and HL.
        const int a = ReadNumber();
        const int b = ReadNumber();
        const int c = ReadNumber();
        m_emitter.EmitOpRWord(mnLD, rgBC, Address(a, TiM));
        m_emitter.EmitOpRWord(mnLD, rgDE, Address(b, TiM));
        m_emitter.EmitOpRWord(mnLD, rgHL, Address(c, TiM));
        EmitLibraryCall(9);
        m_aZero = false;
        break;
    }
    default:
        break;
    }
}
