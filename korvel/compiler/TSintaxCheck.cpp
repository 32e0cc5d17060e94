/*
 * Checks the work program in three stages: Check prepares the controller data and loads the files,
 * checkCell judges each cell from top to bottom and left to right, and finalTests compares the
 * totals. The stages share the per-code counters in m_elements, the PID and screen marks and
 * m_afterEnd. Several rules depend on what the walk has met so far, so the cell order matters. A
 * status other than 0 ends the preparation or the walk at once and is returned as the result.
 */
#include "korvel/compiler/TSintaxCheck.h"

#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TMmiApi.h"
#include "platform/MessageEvent.h"

#include <QCoreApplication>

#include <unordered_map>

namespace {

constexpr int ErrInvalidElement = 30801;
constexpr int ErrInvalidOperand = 30802;
constexpr int ErrDuplicatedElement = 30803;
constexpr int ErrElementUnique = 30804;
constexpr int ErrNoMatching = 30805;
constexpr int ErrNotInMain = 30806;
constexpr int ErrNotInBlocks = 30807;
constexpr int ErrUniqueInLogic = 30808;
constexpr int ErrDigitalInput = 30810;
constexpr int ErrDigitalOutput = 30811;
constexpr int ErrAnalogInput = 30812;
constexpr int ErrAnalogOutput = 30813;
constexpr int ErrMrlCount = 30818;
constexpr int ErrBlockCount = 30819;
constexpr int ErrNoEnd = 30820;
constexpr int ErrDuplicatedRelay = 30823;
constexpr int ErrInRelay = 30824;
constexpr int ErrInFlipFlop = 30825;
constexpr int ErrNoBlock = 30826;
constexpr int ErrScreenEmpty = 30827;
constexpr int ErrScreenNumber = 30828;
constexpr int ErrNoTerminal = 30829;
constexpr int ErrScreenTwice = 30830;
constexpr int ErrSwapM = 30833;
constexpr int ErrInvalidPid = 30726;
constexpr int ErrTerminalModel = 30746;
constexpr int ErrPidTwice = 30749;
constexpr int ErrPidSequence = 30750;

constexpr int ProgressMessage = 51303;

// These codes also index m_elements, which has 128 entries.
constexpr int RLY = 4, MOV = 21, EFS = 22, EFR = 23, PID = 27, EVE = 29, CFP = 34, MRL = 35, EMR = 36,
              BLK = 37, BBK = 38, EBK = 39, ENP = 40, CFT = 42, SEF = 46, REF = 47, SWP = 50;

constexpr uint32_t OptNoDupO = 0x04;
constexpr uint32_t OptNoDupR = 0x08;
constexpr uint32_t OptAllInBlocks = 0x10;

constexpr int LastColumn = TLdProgAcs::Columns - 1;

// The elements that duplicateOutput compares. It treats RLY apart from the others, which may share
// an operand among themselves.
bool isOutputElement(int code)
{
    switch (code) {
    case RLY: case EFS: case EFR: case CFP: case CFT: case SEF: case REF:
        return true;
    default:
        return false;
    }
}

} // namespace

TSintaxCheck::TSintaxCheck(const ProjectEnv &env, const SintaxCheckOptions &options, QObject *progressWindow)
    : TBaseLadderProg(env.FileHeaderTexts), m_options(options), m_progressWindow(progressWindow),
      m_env(&env), m_descriptions(std::make_unique<TOperandDescription>()),
      m_elements(std::make_unique<std::array<ElementUse, 128>>())
{
    // Runs here so that the editor's files are written before Check loads them. Check does not ask
    // for it again, so later edits need a new flush.
    if (m_options.FlushEditor)
        m_options.FlushEditor();
    if (!m_options.Descriptor)
        m_ownDescriptor = std::make_unique<AppConfigStruct>();
    if (!m_options.Terminal)
        m_ownTerminal = std::make_unique<MmiConfigStruct>();
    // Records passed in the options stay the caller's and must outlive this object; the empty
    // substitutes are owned here. Both pointers must be set before m_ctrl and m_mmi are built on
    // them.
    m_descriptor = m_options.Descriptor ? m_options.Descriptor : m_ownDescriptor.get();
    m_terminal = m_options.Terminal ? m_options.Terminal : m_ownTerminal.get();
    m_ctrl = std::make_unique<TCtrlAccess>(&m_descriptor->ctrl, m_terminal,
                                           m_options.PlcDb ? m_options.PlcDb : m_env->PlcDb);
    m_mmi = std::make_unique<TMmiApi>(m_terminal);
}

// Defined here because the header only forward-declares types held by unique_ptr, and their
// deletion needs the full definitions.
TSintaxCheck::~TSintaxCheck() = default;

// The limits are inclusive: D499 passes and D500 fails. Any other class gives -1, which checkCell
// takes as no limit.
int TSintaxCheck::FirstGenerationMaxOperandIndex(int operandClass)
{
    switch (operandClass) {
    case 0: return 999;
    case 1: return 2999;
    case 2: return 499;
    default: return -1;
    }
}

QString TSintaxCheck::workFile(const char *extension) const
{
    // Folder and name are joined without a separator, so WorkDir has to end with one. asprintf
    // reads %s as UTF-8, hence qUtf8Printable.
    return QString::asprintf("%s%s.%s", qUtf8Printable(m_env->WorkDir), "KORVEL_WP", extension);
}

void TSintaxCheck::postProgress(int percent)
{
    // The QPointer becomes null when the window is destroyed, so a window closed during the check
    // ends the messages.
    if (!m_progressWindow)
        return;
    // Delivered at once: the window follows the check while it runs.
    platform::sendMessage(m_progressWindow, ProgressMessage, percent);
}

int TSintaxCheck::Check(int &line, int &column)
{
    // All per-run state is reset first, so one object can check repeatedly. The position stays -1
    // for failures of the preparation.
    line = column = -1;
    m_screenUsed.fill(0);
    m_pidUsed.fill(0);
    m_pidCount = 0;
    m_afterEnd = 0;
    m_elements->fill(ElementUse{});
    // duplicateOutput rebuilds this table only when its size differs from the line count. A newly
    // loaded program of equal length would otherwise be judged by the old links.
    m_nextOutput.clear();
    m_highestMKnown = false;

    if (m_options.SpecReadStatus != 0)
        return m_options.SpecReadStatus;
    if (!ControllerModels::IsMmiTypeSupported(m_descriptor->ctrl.modelCode, m_mmi->ModelId()))
        return ErrTerminalModel;
    if (const int status = m_ctrl->Validate(); status != 0)
        return status;
    if (const int status = LoadFromFile(workFile("LBF")); status != 0)
        return status;
    // TakeDescriptions may have moved the object out after an earlier check.
    if (!m_descriptions)
        m_descriptions = std::make_unique<TOperandDescription>();
    // A failed load does not stop the check; the status is kept for TakeDescriptions.
    m_descriptionsStatus = m_descriptions->Load(workFile("ODF"));

    const int lineCount = UsedLineCount();
    int mark = 0;
    for (int l = 0; l < lineCount; ++l) {
        if (l > mark) {
            postProgress(l * 100 / lineCount);
            mark += lineCount / 10;
        }
        for (int c = 0; c < Columns; ++c) {
            const int status = checkCell(l, c, lineCount, line, column);
            if (status != 0)
                return status;
        }
    }
    // checkCell leaves the position of the last occupied cell behind even when it succeeds, and
    // the final tests belong to no cell.
    line = column = -1;
    return finalTests();
}

// Returns the highest allowed number, -1 for no limit or -2 for a type outside the operand table.
// The two negative values must stay distinct, because checkCell accepts the first and rejects the
// second.
int TSintaxCheck::operandLimit(int type) const
{
    int index = -1;
    if (OperandTypeIndex(type, index) != 0)
        return -2;
    switch (type) {
    case OperandTypeBit::R: case OperandTypeBit::M: case OperandTypeBit::D: case OperandTypeBit::L:
    case OperandTypeBit::X: {
        // X is passed as class 4 whatever its position in the table; the other types pass their
        // position.
        const int operandClass = type == OperandTypeBit::X ? 4 : index;
        if (m_options.MaxOperandIndex)
            return m_options.MaxOperandIndex(operandClass);
        return m_env->Generation == 1 ? FirstGenerationMaxOperandIndex(operandClass) : -1;
    }
    default:
        return OperandMaxNumber(type);
    }
}

int TSintaxCheck::checkCell(int line, int column, int lineCount, int &errLine, int &errColumn)
{
    const LadderCell &cell = *CellAt(line, column);
    const int code = ElementCode(cell);
    if (code == LadderCode::Free || code == LadderCode::HorizontalLink)
        return 0;
    // Set before any test, so each failure below has a position. duplicateOutput and elementRule
    // may move the line to another row.
    errLine = line;
    errColumn = column;

    const int type = OperandType(cell);
    const int number = OperandNumber(cell);
    if (type != 0) {
        if (!IsOperandDefined(cell))
            return ErrInvalidOperand;
        // A type outside the table or a negative number is no operand at all.
        const int limit = operandLimit(type);
        if (limit == -2 || number < 0 || (limit >= 0 && limit < number))
            return ErrInvalidOperand;
    }

    if (column == LastColumn && isOutputElement(code)) {
        if (const int status = duplicateOutput(line, type, code, lineCount, errLine); status != 0)
            return status;
    }

    // An element can cover several rows, and only its first is counted and judged as an element.
    // The operand tests outside this block run for the further rows too.
    if (ElementRow(cell) == 0) {
        const LadInstruction &ins = FindInstruction(code);
        if (ins.code == LadderCode::EndRow)
            return ErrInvalidElement;
        ElementUse &use = (*m_elements)[size_t(code)];
        // Counted before the rules run: the tests in elementRule for EMR, BBK and EBK expect the
        // current element to be included.
        ++use.count;
        const int flags = ins.flags;
        // The range equals the 128 marks kept per code, so it also protects the index. The same
        // number may appear under different codes.
        if (flags & InstructionFlag::UniqueIdPerCode) {
            if (number < 0 || number > 127)
                return ErrInvalidOperand;
            if (use.used[size_t(number)])
                return ErrDuplicatedElement;
            use.used[size_t(number)] = 1;
        }
        if (!(flags & InstructionFlag::Repeatable) && use.count > 1)
            return ErrElementUnique;
        // m_afterEnd is set by ENP in elementRule, after these two tests, so the first ENP is
        // itself judged as part of the main program.
        if (!(flags & InstructionFlag::MainProgram) && !m_afterEnd)
            return ErrNotInMain;
        if (!(flags & InstructionFlag::LogicBlocks) && m_afterEnd && !(m_options.CompileOptions & OptAllInBlocks))
            return ErrNotInBlocks;
        if (!(flags & InstructionFlag::SharesLogic)) {
            // Columns 0 to 8 of its line must all be horizontal links.
            for (int c = 0; c < LastColumn; ++c) {
                if (ElementCode(*CellAt(line, c)) != LadderCode::HorizontalLink)
                    return ErrUniqueInLogic;
            }
        }
        if (flags & InstructionFlag::HardwareId) {
            if (const int status = m_ctrl->CheckBlockHardware(code, number); status != 0)
                return status;
        }
        if (const int status = elementRule(code, line, column, type, number, lineCount, errLine); status != 0)
            return status;
    }

    // Physical inputs and outputs must exist in the configured hardware, and constants must be
    // found in the descriptions. This comes last, so a broken element rule is reported first.
    switch (type) {
    case OperandTypeBit::I:
        return m_ctrl->IsIoOperandPresent(type, number) ? 0 : ErrDigitalInput;
    case OperandTypeBit::O:
        return m_ctrl->IsIoOperandPresent(type, number) ? 0 : ErrDigitalOutput;
    case OperandTypeBit::E:
        return m_ctrl->IsIoOperandPresent(type, number) ? 0 : ErrAnalogInput;
    case OperandTypeBit::S:
        return m_ctrl->IsIoOperandPresent(type, number) ? 0 : ErrAnalogOutput;
    case OperandTypeBit::K:
    case OperandTypeBit::Q:
    case OperandTypeBit::W:
    case OperandTypeBit::Y: {
        QString text;
        int flags = 0;
        int32_t value = 0;
        return m_descriptions->GetConstant(type, number, text, flags, value);
    }
    default:
        return 0;
    }
}

// Compares an output with the nearest later one on the same operand. Types other than R and O are
// not tested.
int TSintaxCheck::duplicateOutput(int line, int type, int code, int lineCount, int &errLine) const
{
    const bool counts = (type == OperandTypeBit::R && !(m_options.CompileOptions & OptNoDupR))
                        || (type == OperandTypeBit::O && !(m_options.CompileOptions & OptNoDupO));
    if (!counts)
        return 0;
    // The next output of each line's operand, found for the whole program in one sweep
    // from the end so that the check stays linear in the program's length.
    if (int(m_nextOutput.size()) != lineCount) {
        m_nextOutput.assign(size_t(lineCount), -1);
        std::unordered_map<uint32_t, int> nearest;
        nearest.reserve(size_t(lineCount));
        for (int l = lineCount - 1; l >= 0; --l) {
            const LadderCell &cell = *CellAt(l, LastColumn);
            if (!isOutputElement(ElementCode(cell)))
                continue;
            // Type in the upper half, number in the lower. The uint16_t casts keep a negative
            // value's sign bits out of the other half.
            const uint32_t key = uint32_t(uint16_t(OperandType(cell))) << 16 | uint16_t(OperandNumber(cell));
            const auto [at, fresh] = nearest.try_emplace(key, l);
            if (!fresh) {
                m_nextOutput[size_t(l)] = at->second;
                at->second = l;
            }
        }
    }
    const int later = line >= 0 && line < lineCount ? m_nextOutput[size_t(line)] : -1;
    if (later < 0)
        return 0;
    // The first later output with the operand decides; two non-RLY outputs (a set and a
    // reset) are allowed and end the search.
    const int other = ElementCode(*CellAt(later, LastColumn));
    // RLY before RLY is a duplicated relay, RLY before a set or reset gives ErrInRelay, and the
    // reverse order gives ErrInFlipFlop. A conflict behind an allowed pair is found when the walk
    // reaches the pair's second output.
    int status = 0;
    if (code == RLY)
        status = other == RLY ? ErrDuplicatedRelay : ErrInRelay;
    else if (other == RLY)
        status = ErrInFlipFlop;
    // The failure is shown at the later output; the column is the last one in both cases.
    if (status != 0)
        errLine = later;
    return status;
}

int TSintaxCheck::elementRule(int code, int line, int column, int type, int number, int lineCount, int &errLine)
{
    switch (code) {
    case MOV: {
        // The target is the element's second line; a MOV cut off by the end of the
        // grid has none.
        const LadderCell *target = CellAt(line + 1, column);
        if (!target)
            return ErrInvalidElement;
        const int targetType = OperandType(*target);
        const int targetNumber = OperandNumber(*target);
        // Digital points move to M in groups of 16, so the first must be a multiple of 16: I32
        // passes, I35 does not.
        if ((type == OperandTypeBit::I || type == OperandTypeBit::O) && targetType == OperandTypeBit::M
            && number % 16 != 0)
            return ErrDigitalInput;
        if (targetType == OperandTypeBit::O && targetNumber % 16 != 0) {
            errLine = line + 1;
            return ErrDigitalOutput;
        }
        return 0;
    }
    case PID: {
        const int generation = m_env->Generation;
        // The limit also keeps the number inside m_pidUsed, which has 32 entries.
        const int limit = (generation == 3 || generation == 4) ? 32 : 8;
        if (number < 0 || number >= limit)
            return ErrInvalidPid;
        if (m_pidUsed[size_t(number)])
            return ErrPidTwice;
        if (const int status = CheckPidParameters(PidRecord(number)); status != 0)
            return status;
        // Marked only after the parameters pass. finalTests relies on m_pidCount being the number
        // of distinct PIDs, which the test for repeats guarantees.
        m_pidUsed[size_t(number)] = 1;
        ++m_pidCount;
        return 0;
    }
    case EVE:
        if (m_mmi->ModelId() == 0)
            return ErrNoTerminal;
        // The screen table has 126 entries whatever the block claims.
        if (number < 0 || number >= m_mmi->ScreenCount() || number >= ScreenTableSize)
            return ErrScreenNumber;
        if (m_mmi->IsEntryFree(TMmiApi::ListScreens, number))
            return ErrScreenEmpty;
        if (m_screenUsed[size_t(number)])
            return ErrScreenTwice;
        m_screenUsed[size_t(number)] = 1;
        return 0;
    case EMR:
        // Rejects an EMR that has no MRL before it. An MRL left open shows up only in finalTests.
        return count(EMR) > count(MRL) ? ErrNoMatching : 0;
    case BLK:
        // The called block may lie further down than the call, so the counters cannot answer this.
        // The search runs from the end and stops at ENP, because a BBK above it does not count.
        for (int l = lineCount - 1; l >= 0; --l) {
            const LadderCell &cell = *CellAt(l, LastColumn);
            const int other = ElementCode(cell);
            if (other == BBK && OperandNumber(cell) == number)
                return 0;
            if (other == ENP)
                break;
        }
        return ErrNoBlock;
    case BBK:
        // The current BBK is already counted, so a difference of 1 means no other block is open. A
        // BBK inside an open block gives 2 and fails.
        return count(BBK) - count(EBK) == 1 ? 0 : ErrNoMatching;
    case EBK:
        return count(EBK) == count(BBK) ? 0 : ErrNoMatching;
    case ENP:
        m_afterEnd = 1;
        return 0;
    case SWP: {
        if (m_env->Generation != 1)
            return 0;
        const LadderCell *target = CellAt(line + 1, column);
        if (!target)
            return ErrInvalidElement;
        const int targetType = OperandType(*target);
        // Operands of equal type need no further test.
        if (targetType == type)
            return 0;
        // The grid does not change during the check: one search serves every SWP.
        if (!m_highestMKnown) {
            m_highestM = HighestOperandNumber(OperandTypeBit::M);
            m_highestMKnown = true;
        }
        const int highest = m_highestM;
        // With nvCountM at 100 this is M99; a count of 0 gives -1, which matches no valid number.
        // When the types differ, an M operand may be neither this one nor the program's highest.
        const int lastNvram = int(m_descriptor->nvCountM) - 1;
        auto clashes = [&](int t, int n) { return t == OperandTypeBit::M && (n == highest || n == lastNvram); };
        if (clashes(type, number) || clashes(targetType, OperandNumber(*target)))
            return ErrSwapM;
        return 0;
    }
    default:
        return 0;
    }
}

int TSintaxCheck::finalTests() const
{
    int status = 0;
    // PIDs must be numbered from 0 without gaps: numbers 0 and 2 give a count of 2, and the
    // missing 1 fails.
    for (int i = 0; i < m_pidCount; ++i)
        if (i >= int(m_pidUsed.size()) || !m_pidUsed[size_t(i)])
            status = ErrPidSequence;
    // Each later test overwrites the status, so a missing ENP is reported in preference to the
    // other totals.
    if (count(MRL) != count(EMR))
        status = ErrMrlCount;
    if (count(BBK) != count(EBK))
        status = ErrBlockCount;
    if (count(ENP) == 0)
        status = ErrNoEnd;
    return status;
}
