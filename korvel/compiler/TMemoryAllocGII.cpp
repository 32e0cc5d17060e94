/*
 * Counts program usage and lays out memory for two later controller generations, writing straight
 * into byte records at fixed offsets. LaterProgramFiles holds the ladder program, the descriptions
 * and the controller access for both; its ScanUsage walks the cells and reports block counts
 * through a callback, so each generation can store them in its own record. AllocateMemoryGII and
 * AllocateMemoryGIII follow the same path: scan and check limits, fetch the area counters for the
 * bank, reserve texts and FIFOs, then let allocateAreas turn counts into addresses. The scan
 * recreates the records, so anything written before it would be lost.
 */
#include "korvel/compiler/TMemoryAllocGII.h"

#include "comm/ControllerBases.h"
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/ladder/LadderTables.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace {

using CountRule = LaterProgramFiles::CountRule;

// Entry 5 has no rule because AllocateInstructionAreasGII fills it from the FIFO configuration
// instead of from the cells.
constexpr CountRule kRulesGII[] = {
    {24, 0, false}, {25, 1, false}, {26, 2, false}, {27, 3, true},  {28, 4, false}, {34, 6, false}, {42, 7, false},
    {45, 8, false}, {46, 9, false}, {47, 10, false}, {59, 19, true}, {57, 20, true},
};
// The entries are numbered differently from the table above. Entry 1 is read back for the PID
// mask, and entry 2 has no rule since AllocateMemoryGIII fills it for the FIFOs.
constexpr CountRule kRulesGIII[] = {
    {24, 0, false},  {27, 1, true},   {59, 3, true},   {25, 8, false},  {26, 9, false}, {34, 10, false},
    {42, 11, false}, {45, 12, false}, {46, 13, false}, {47, 14, false}, {57, 15, true},
};

// What an I/O operand the connected controller does not have is refused with: the
// operand and what the controller takes.
constexpr int TxOperandBeyondController = 62600, TxNoChannelInController = 62601;
constexpr int TxFlashBaseBeyondController = 64120;

// What the program's Flash base takes, term by term, against what the controller offers.
QString flashBaseDetail(const uint16_t *counts, const int *sizes, const char *letters, int n, int64_t bytes,
                        int capacity)
{
    // `counts`, `sizes` and `letters` run in parallel for `n` terms. Counts 10, 20 and 5 with
    // sizes 1, 2 and 4 read as R 10 + 2 × M 20 + 4 × D 5.
    QStringList terms;
    for (int c = 0; c < n; ++c) {
        const QString term = QStringLiteral("%1 %2").arg(QLatin1Char(letters[c])).arg(counts[c]);
        terms << (sizes[c] == 1 ? term : QStringLiteral("%1 \u00D7 %2").arg(sizes[c]).arg(term));
    }
    return LoadText(TxFlashBaseBeyondController)
        .arg(QString::number(bytes), terms.join(QStringLiteral(" + ")), QString::number(capacity));
}

// Operand types are single bits. Types X and L serve as the fourth counted class, X in one
// generation and L in the other, while W selects the text constants among the descriptions.
constexpr int kTypeR = 1, kTypeM = 2, kTypeD = 4, kTypeI = 8, kTypeO = 16, kTypeE = 32, kTypeS = 64, kTypeL = 256,
              kTypeX = 2048, kTypeW = 4096;

QByteArray programName(const TAppProgram &project)
{
    // The padding matters: the callers replace 16 bytes of a fixed record, and a shorter name
    // would shrink it and shift every later offset.
    return project.Descriptor().programName(16).leftJustified(16, '\0');
}

// Adds `count` x `size` to a table entry's address field through the counter its mask
// selects: 0, or 30732 for a mask that selects none.
int place(uint32_t *counter, uint32_t &field, int count, int size)
{
    // Tested before the count, so a mask that selects no area is an error even when nothing would
    // be placed.
    if (!counter)
        return TMemoryAllocGII::ErrInvalidBlock;
    // The field keeps the value it came with, and the counter does not move.
    if (count == 0 || size == 0)
        return 0;
    // The area starts at the counter's present value: count 3 with size 16 at 4096 stores 4096 and
    // leaves the counter at 4144.
    field = *counter;
    *counter += uint32_t(count) * uint32_t(size);
    return 0;
}

// Walks the instruction table: every row with a mask for the generation places its A
// and B areas for the count of its entry.
template <typename Entry>
int allocateAreas(int selector, int sizeA, int sizeB, int entries, uint32_t *code, uint32_t *dataEnd, uint32_t *data,
                  const Entry &entry)
{
    for (const LadInstruction &ins : LadderTables::Instructions) {
        // Code 128 ends the rows that matter; nothing behind it is looked at.
        if (ins.code == 128)
            break;
        const uint16_t mask = ins.codeGen[selector];
        if (mask == CodeGenIndex::NoData)
            continue;
        // The low six bits name the entry. The bound check has to come before the callback, which
        // computes a record offset from the index.
        const int index = mask & 0x3F;
        if (index >= entries)
            return TMemoryAllocGII::ErrInvalidBlock;
        const int a = ins.codeGen[sizeA];
        const int b = ins.codeGen[sizeB];
        for (int field = 0; field < 2; ++field) {
            const int size = field == 0 ? a : b;
            if (size == 0)
                continue;
            uint32_t value = 0;
            int count = 0;
            // The callback works in two directions: with false it reads the entry's current
            // address and count, with true it writes the address back. This keeps the walk
            // independent of where a generation stores its entries. An entry with count 0 gets its
            // old address back unchanged.
            entry(index, field, &value, &count, false);
            const int status =
                place(TBaseMemoryAllocGII::SelectAreaCounter(code, dataEnd, data, field, mask), value, count, size);
            if (status != 0)
                return status;
            entry(index, field, &value, &count, true);
        }
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------

LaterProgramFiles::LaterProgramFiles(TAppProgram &project, const QString &ladderPath)
    : ownLadder(std::make_unique<TBaseLadderProg>(project.Env()->FileHeaderTexts)),
      ladder(ownLadder.get()),
      ctrl(std::make_unique<TCtrlAccess>(project.GetControllerConfig(), &project.Mmi(), project.Env()->PlcDb)),
      descriptions(std::make_unique<TOperandDescription>())
{
    status = ladder->LoadFromFile(ladderPath);
    const int dot = ladderPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        status = 30066;
        return;
    }
    status = descriptions->Load(ladderPath.left(dot + 1) + QStringLiteral("ODF"));
}

// The ladder program is borrowed and ownLadder stays empty, while the descriptions are moved in. A
// load failure noted by the caller arrives as `status` and stops AllocateMemoryGII or
// AllocateMemoryGIII before any scan.
LaterProgramFiles::LaterProgramFiles(TAppProgram &project, LoadedProgram loaded)
    : status(loaded.descriptionsStatus),
      ladder(loaded.ladder),
      ctrl(std::make_unique<TCtrlAccess>(project.GetControllerConfig(), &project.Mmi(), project.Env()->PlcDb)),
      descriptions(loaded.descriptions ? std::move(loaded.descriptions) : std::make_unique<TOperandDescription>())
{
}

LaterProgramFiles::~LaterProgramFiles() = default;

int LaterProgramFiles::TextConstantCount() const
{
    return descriptions->CountDefinedValues(kTypeW);
}

// Raises `highest` per class (0 R, 1 M, 2 D, 3 the rules' fourth class) and never lowers it, so
// the caller presets it to -1, which then means unused. Block counts go through `count`, and
// `failed` is written only when an I/O operand is refused.
int LaterProgramFiles::ScanUsage(const UsageRules &rules, const QByteArray &ioMap, std::array<int, 4> &highest,
                                 const std::function<void(int, bool, int)> &count, CodeGenCell &failed) const
{
    // The operand at (line, column) is not in the controller, which takes 0 .. limit - 1.
    const auto refuse = [&](int status, int line, int column, int type, int number, int limit) {
        failed.line = line;
        failed.column = column;
        const QString operand = TBaseLadElement::OperandSpanText(type, number, number);
        // With a limit of 0 there is no range to show, so a text without one is chosen.
        failed.detail = limit > 0 ? LoadText(TxOperandBeyondController)
                                        .arg(operand, TBaseLadElement::OperandSpanText(type, 0, limit - 1))
                                  : LoadText(TxNoChannelInController).arg(operand);
        return status;
    };
    const LeReader io(ioMap);
    const auto raise = [&](int cls, int number) { highest[size_t(cls)] = std::max(highest[size_t(cls)], number); };
    const int lines = ladder->UsedLineCount();
    for (int line = 0; line < lines; ++line) {
        for (int column = 0; column < TLdProgAcs::Columns; ++column) {
            const LadderCell &cell = *ladder->CellAt(line, column);
            const int code = TBaseLadElement::ElementCode(cell);
            if (code == 0)
                continue;
            const int number = TBaseLadElement::OperandNumber(cell);
            // Only the top row of an element is counted as a block, so a tall one counts once; its
            // operands are still raised row by row further down.
            if (TBaseLadElement::ElementRow(cell) == 0) {
                for (int r = 0; r < rules.ruleCount; ++r)
                    if (rules.rules[r].code == code)
                        count(rules.rules[r].entry, rules.rules[r].byIdentifier, number);
                // The block's operands are in its record rather than in cells, so they are raised
                // here: three as M and three as D.
                if (code == 27) {
                    const TPidRecord *pid = ladder->PidRecord(number);
                    if (!pid)
                        return TMemoryAllocGII::ErrPidId;
                    for (int m : {pid->SP, pid->PV, pid->OV})
                        raise(1, m);
                    for (int d : {pid->GP, pid->TI, pid->TD})
                        raise(2, d);
                }
            }
            const int type = TBaseLadElement::OperandType(cell);
            if (type == kTypeR)
                raise(0, number);
            else if (type == kTypeM)
                raise(1, number);
            else if (type == kTypeD)
                raise(2, number);
            else if (type == rules.fourthClass)
                raise(3, number);
            // Switches off the channel limits alone; block counts and operand maxima have been
            // taken by this point.
            if (!rules.checkIo)
                continue;
            // Each row pairs an operand type with the I/O map word holding its channel count and
            // the error to return. A limit of 16 admits 0 to 15, and a limit of 0 refuses every
            // operand of that type.
            const struct {
                int type, limitWord, status;
            } limits[] = {{kTypeI, IoMapGII::DigitalInputLimit, TMemoryAllocGII::ErrDigitalChannel},
                          {kTypeO, IoMapGII::DigitalOutputLimit, TMemoryAllocGII::ErrDigitalChannel},
                          {kTypeE, IoMapGII::AnalogInputLimit, TMemoryAllocGII::ErrAnalogChannel},
                          {kTypeS, IoMapGII::AnalogOutputLimit, TMemoryAllocGII::ErrAnalogChannel}};
            for (const auto &l : limits)
                if (type == l.type && number >= io.u16At(l.limitWord))
                    return refuse(l.status, line, column, type, number, io.u16At(l.limitWord));
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------

TMemoryAllocGII::TMemoryAllocGII(TAppProgram &project, const QString &ladderPath, const QByteArray &ioMap,
                                 const QByteArray &spec, QByteArray &programBase)
    : TBaseMemoryAllocGII(project, spec, ioMap, programBase), m_files(project, ladderPath)
{
}

TMemoryAllocGII::TMemoryAllocGII(TAppProgram &project, LoadedProgram loaded, const QByteArray &ioMap,
                                 const QByteArray &spec, QByteArray &programBase)
    : TBaseMemoryAllocGII(project, spec, ioMap, programBase), m_files(project, std::move(loaded))
{
}

TMemoryAllocGII::~TMemoryAllocGII() = default;

// Setting 0 gives 100, 1 gives 80 and 4 gives 20; anything outside 0 to 4 gives 100. The result is
// never zero, which the PID divider of the third generation depends on.
int TMemoryAllocGII::ScanPercentage(int setting)
{
    return setting >= 0 && setting <= 4 ? 100 - 20 * setting : 100;
}

// FIFOs count as configured when the 32-bit word at byte 4 of the configuration is not zero.
bool TMemoryAllocGII::UsesFifos(const TAppProgram &project)
{
    const auto &fifo = project.Descriptor().ctrl.fifoConfig;
    return LeReader(fifo.data(), qsizetype(fifo.size())).u32At(4) != 0;
}

int TMemoryAllocGII::ScanProgramUsageGII(const QByteArray &identification)
{
    // A full-size zeroed record lets the fields be set by offset in any order and starts every
    // block count at 0, which the counting callback below builds on.
    m_programBase = QByteArray(ProgramBaseGII::RecordSize, '\0');
    if (!m_project.IsProjectOpen())
        return ErrNoProject;
    const AppConfigStruct &d = m_project.Descriptor();
    LeWriter w(m_programBase);
    const LeReader ident(identification);
    w.setU8(ProgramBaseGII::Revision, 1);
    w.setU16(ProgramBaseGII::ProgramVersion, uint16_t(d.projectId));
    m_programBase.replace(ProgramBaseGII::ProgramName, 16, programName(m_project));
    const QDateTime now = QDateTime::currentDateTime();
    w.setU8(ProgramBaseGII::Day, uint8_t(now.date().day()));
    w.setU8(ProgramBaseGII::Month, uint8_t(now.date().month()));
    w.setU16(ProgramBaseGII::Year, uint16_t(now.date().year()));
    w.setU8(ProgramBaseGII::Second, uint8_t(now.time().second()));
    w.setU8(ProgramBaseGII::Minute, uint8_t(now.time().minute()));
    w.setU8(ProgramBaseGII::Hour, uint8_t(now.time().hour()));

    const uint16_t offsets[4] = {d.nvOffR, d.nvOffM, d.nvOffD, d.nvOffX};
    const uint16_t counts[4] = {d.nvCountR, d.nvCountM, d.nvCountD, d.nvCountX};
    const int xCapacity = d.ctrl.textCount;
    for (int c = 0; c < 4; ++c) {
        w.setU16(ProgramBaseGII::NvramOffsets + 2 * c, offsets[c]);
        w.setU16(ProgramBaseGII::NvramCounts + 2 * c, counts[c]);
        // R, M and D are limited by the specification, the X operands by the project's own text
        // count. Offset 100 with count 50 just fits a limit of 150.
        const int limit = c < 3 ? SpecCount(c) : xCapacity;
        if (int(offsets[c]) + counts[c] > limit)
            return ErrNvramBase;
    }
    w.setU16(ProgramBaseGII::FirmwareVersion, ident.u16At(52));
    w.setU8(ProgramBaseGII::ScanPercent, uint8_t(ScanPercentage(d.ctrl.timerResolution)));

    const int64_t flashBytes = int64_t(d.flCountR) + 2 * int64_t(d.flCountM) + 4 * int64_t(d.flCountD);
    // Tested before any address is derived. The detail text lists the terms so the user can see
    // which operand type takes the space.
    if (flashBytes > SpecWord(m_layout.flashCapacity)) {
        const uint16_t flash[3] = {d.flCountR, d.flCountM, d.flCountD};
        const int sizes[3] = {1, 2, 4};
        FailedCell.detail = flashBaseDetail(flash, sizes, "RMD", 3, flashBytes, SpecWord(m_layout.flashCapacity));
        return ErrFlashBase;
    }
    // The three groups are packed without gaps: with 100 R and 50 M, M starts at base + 100 and D
    // at base + 200.
    const uint32_t rAddress = SpecLong(m_layout.flashBase);
    const uint32_t mAddress = rAddress + d.flCountR;
    const uint32_t dAddress = mAddress + 2u * d.flCountM;
    // Each group is a four-byte address followed by a two-byte count, hence the steps of six from
    // 48.
    w.setU32(48, rAddress);
    w.setU16(52, d.flCountR);
    w.setU32(54, mAddress);
    w.setU16(58, d.flCountM);
    w.setU32(60, dAddress);
    w.setU16(64, d.flCountD);
    w.setU8(66, 50);
    w.setU8(ProgramBaseGII::XCapacity, uint8_t(xCapacity & 0xFF));
    int status = m_files.ctrl->BuildModuleTableGII(m_programBase, m_spec);
    if (status != 0)
        return status;

    // X is the fourth class here, and the I/O limits are not applied for model code 700.
    const LaterProgramFiles::UsageRules rules{kRulesGII, int(std::size(kRulesGII)), kTypeX,
                                              m_project.Descriptor().ctrl.modelCode != 700};
    status = m_files.ScanUsage(rules, m_ioMap, m_highest, [this](int entry, bool byIdentifier, int number) {
        LeWriter out(m_programBase);
        // A block entry has eight bytes: the B address as a word at 0, the A address as a long at
        // 2 and the count as a word at 6. Identifier 4 raises the count to at least 5; an
        // instance-counted block adds 1.
        const int at = ProgramBaseGII::FunctionBlocks + 8 * entry + 6;
        const uint16_t count = LeReader(m_programBase).u16At(at);
        out.setU16(at, byIdentifier ? std::max<uint16_t>(count, uint16_t((number + 1) & 0xFF)) : uint16_t(count + 1));
    }, FailedCell);
    if (status != 0)
        return status;
    // Highest numbers are zero-based and the specification gives counts, so a count of 1000 admits
    // up to 999. An unused class is still -1 and passes.
    for (int c = 0; c < 4; ++c)
        if (m_highest[size_t(c)] >= SpecCount(c))
            return ErrRamBase;
    return 0;
}

int TMemoryAllocGII::AllocateInstructionAreasGII(int sizeAColumn, int sizeBColumn)
{
    LeWriter w(m_programBase);
    // Text constants take 50 bytes each at the front of the code area, ahead of the FIFO base and
    // the instruction areas.
    m_code += 50u * uint32_t(m_files.TextConstantCount());
    if (UsesFifos(m_project)) {
        // Entry 5 gets its address here, and its count word carries the size of the base, not a
        // number of blocks.
        w.setU32(ProgramBaseGII::FunctionBlocks + 8 * 5 + 2, m_code);
        w.setU16(ProgramBaseGII::FunctionBlocks + 8 * 5 + 6, FifoBaseSize);
        m_code += FifoBaseSize;
    }
    return allocateAreas(CodeGenIndex::Gen2Selector, sizeAColumn, sizeBColumn, FunctionBlocks, &m_code, &m_dataEnd,
                         &m_data, [this](int entry, int field, uint32_t *value, int *count, bool store) {
                             const int at = ProgramBaseGII::FunctionBlocks + 8 * entry;
                             LeWriter out(m_programBase);
                             if (store) {
                                 // The A address is stored as 32 bits, the B address as 16 bits,
                                 // matching the entry's layout.
                                 if (field == 0)
                                     out.setU32(at + 2, *value);
                                 else
                                     out.setU16(at, uint16_t(*value));
                                 return;
                             }
                             const LeReader in(m_programBase);
                             *value = field == 0 ? in.u32At(at + 2) : in.u16At(at);
                             *count = in.u16At(at + 6);
                         });
}

int TMemoryAllocGII::AllocateMemoryGII(const QByteArray &memoryMap, int bank, const QByteArray &identification)
{
    (void)memoryMap;
    if (m_files.status != 0)
        return m_files.status;
    // Must be reset for each run, since the scan only raises these values and a result from an
    // earlier run would otherwise remain.
    m_highest = {-1, -1, -1, -1};
    int status = ScanProgramUsageGII(identification);
    if (status != 0)
        return status;
    GetAreaCounters(bank, &m_code, &m_dataEnd, &m_data);
    // Written after the scan, because the scan replaces the whole record.
    LeWriter(m_programBase).setU8(ProgramBaseGII::Bank, bank != 0 ? 1 : 0);
    // Both model families share the selector column and differ in the size columns, so the same
    // blocks can take areas of different size.
    if (m_project.IsGIIFctModel())
        status = AllocateInstructionAreasGII(CodeGenIndex::Gen2FirstSizeA, CodeGenIndex::Gen2FirstSizeB);
    else if (m_project.IsGIIModel())
        status = AllocateInstructionAreasGII(CodeGenIndex::Gen2SecondSizeA, CodeGenIndex::Gen2SecondSizeB);
    else
        status = ErrIncompatible;
    if (status != 0)
        return status;
    // The code counter now stands behind the texts, the FIFO base and the instruction areas, which
    // is where the startup code goes.
    LeWriter(m_programBase).setU32(ProgramBaseGII::StartupCode, m_code);
    if (m_data - SpecWord(m_layout.dataStart) > SpecWord(m_layout.dataSize))
        return ErrDataArea;
    return 0;
}

// ---------------------------------------------------------------------------------

TMemoryAllocGIII::TMemoryAllocGIII(TAppProgram &project, const QString &ladderPath, const QByteArray &ioMap,
                                   const QByteArray &spec, QByteArray &programBase, QByteArray &blockTable)
    : TBaseMemoryAllocGIII(project, spec, ioMap, programBase, blockTable), m_files(project, ladderPath)
{
}

TMemoryAllocGIII::TMemoryAllocGIII(TAppProgram &project, LoadedProgram loaded, const QByteArray &ioMap,
                                   const QByteArray &spec, QByteArray &programBase, QByteArray &blockTable)
    : TBaseMemoryAllocGIII(project, spec, ioMap, programBase, blockTable), m_files(project, std::move(loaded))
{
}

TMemoryAllocGIII::~TMemoryAllocGIII() = default;

int TMemoryAllocGIII::ScanProgramUsageGIII(const QByteArray &identification)
{
    // Unlike the second generation, block entries are built in a table of their own;
    // AllocateMemoryGIII copies the first part into the program base at the end.
    m_programBase = QByteArray(ProgramBaseGIII::RecordSize, '\0');
    m_blockTable = QByteArray(BlockTableSize, '\0');
    if (!m_project.IsProjectOpen())
        return TMemoryAllocGII::ErrNoProject;
    const AppConfigStruct &d = m_project.Descriptor();
    LeWriter w(m_programBase);
    const LeReader ident(identification);
    w.setU8(2, 1);
    w.setU16(3, uint16_t(d.projectId));
    m_programBase.replace(5, 16, programName(m_project));
    w.setU16(ProgramBaseGIII::FirmwareType, ident.u16At(48));
    w.setU16(ProgramBaseGIII::FirmwareVersion, ident.u16At(52));
    const int percentage = TMemoryAllocGII::ScanPercentage(d.ctrl.timerResolution);
    w.setU8(ProgramBaseGIII::ScanPercent, uint8_t(percentage));
    const int xCapacity = d.ctrl.textCount;
    w.setU8(ProgramBaseGIII::XCapacity, uint8_t(xCapacity & 0xFF));

    // Retained operands R, M, D, L, X.
    const uint16_t offsets[5] = {d.nvOffR, d.nvOffM, d.nvOffD, d.nvOffL, d.nvOffX};
    const uint16_t counts[5] = {d.nvCountR, d.nvCountM, d.nvCountD, d.nvCountL, d.nvCountX};
    for (int c = 0; c < 5; ++c) {
        w.setU16(ProgramBaseGIII::NvramOffsets + 2 * c, offsets[c]);
        w.setU16(ProgramBaseGIII::NvramCounts + 2 * c, counts[c]);
        // SpecCount's classes 0 to 3 are R, M, D and L, the same order as m_highest; X is limited
        // by the text count.
        const int limit = c < 4 ? SpecCount(c) : xCapacity;
        if (int(offsets[c]) + counts[c] > limit)
            return TMemoryAllocGII::ErrNvramBase;
    }

    // Flash operands in the order of the capacity test: R, M, D, X texts, L.
    const uint16_t flash[5] = {d.flCountR, d.flCountM, d.flCountD, d.flWord4, d.flCountL};
    // A text takes 50 bytes and an L operand four. The indexes must match `flash` and the letters
    // passed for the error text.
    const int sizes[5] = {1, 2, 4, 50, 4};
    int64_t flashBytes = 0;
    for (int c = 0; c < 5; ++c)
        flashBytes += int64_t(flash[c]) * sizes[c];
    if (flashBytes > SpecWord(m_layout.flashCapacity)) {
        FailedCell.detail = flashBaseDetail(flash, sizes, "RMDXL", 5, flashBytes, SpecWord(m_layout.flashCapacity));
        return TMemoryAllocGII::ErrFlashBase;
    }
    uint32_t address = SpecLong(m_layout.flashBase);
    uint32_t addresses[5] = {};
    // Addresses follow the capacity order: 100 R, 50 M, 25 D, 2 texts and 10 L start at base + 0,
    // 100, 200, 300 and 400.
    for (int c = 0; c < 5; ++c) {
        addresses[c] = address;
        address += uint32_t(flash[c]) * uint32_t(sizes[c]);
    }
    // Fields R, M, D, L, X.
    const int order[5] = {0, 1, 2, 4, 3};
    // The record lists L before X although the texts come first in memory, so field 3 takes index
    // 4 and field 4 takes index 3. Address and count must go through the same mapping.
    for (int f = 0; f < 5; ++f) {
        w.setU32(ProgramBaseGIII::FlashGroups + 6 * f, addresses[order[f]]);
        w.setU16(ProgramBaseGIII::FlashGroups + 6 * f + 4, flash[order[f]]);
    }
    int status = m_files.ctrl->BuildModuleTableGIII(m_programBase, m_spec);
    if (status != 0)
        return status;

    // L is the fourth class, and the I/O limits apply to every model.
    const LaterProgramFiles::UsageRules rules{kRulesGIII, int(std::size(kRulesGIII)), kTypeL, true};
    status = m_files.ScanUsage(rules, m_ioMap, m_highest, [this](int entry, bool byIdentifier, int number) {
        LeWriter out(m_blockTable);
        const int at = 8 * entry + 6;
        const uint16_t count = LeReader(m_blockTable).u16At(at);
        out.setU16(at, byIdentifier ? std::max<uint16_t>(count, uint16_t((number + 1) & 0xFF)) : uint16_t(count + 1));
    }, FailedCell);
    if (status != 0)
        return status;
    for (int c = 0; c < 4; ++c)
        if (m_highest[size_t(c)] >= SpecCount(c))
            return TMemoryAllocGII::ErrRamBase;

    // PID scan: the mask gets a set bit for every block number the program does not use.
    uint32_t mask = 0xFFFFFFFFu;
    int divider = 0;
    // Entry 1 counts code 27 by identifier, so this is the highest block number used plus one, not
    // the number of blocks.
    const int pids = LeReader(m_blockTable).u16At(8 * 1 + 6);
    if (pids > 0) {
        const int scanTime = d.pidScanMs;
        // A nonzero time shorter than one scan could not be met and is refused; zero is let
        // through and leads to divider 0.
        if (scanTime != 0 && scanTime < percentage)
            return TMemoryAllocGII::ErrPidScan;
        // Integer division: 250 with a percentage of 100 gives 2.
        divider = scanTime / percentage;
        mask = uint32_t(d.setupWord);
        // Sets the bits from `pids` upward: 3 blocks set bits 3 to 31 and leave the project's
        // choice for 0 to 2. The test avoids a shift by 32, which is undefined for a 32-bit value.
        if (pids < 32)
            mask |= ~((1u << pids) - 1u);
        // With divider 0 every bit is set, the same mask as for a program without PID blocks.
        if (divider == 0)
            mask = 0xFFFFFFFFu;
    }
    w.setU32(ProgramBaseGIII::PidMask, mask);
    w.setU16(ProgramBaseGIII::PidDivider, uint16_t(divider));
    return 0;
}

int TMemoryAllocGIII::AllocateMemoryGIII(int bank, const QByteArray &identification)
{
    if (m_files.status != 0)
        return m_files.status;
    m_highest = {-1, -1, -1, -1};
    int status = ScanProgramUsageGIII(identification);
    if (status != 0)
        return status;
    GetAreaCounters(bank, &m_code, &m_dataEnd, &m_data);
    // The starting values are kept because the record stores sizes, which are the distances the
    // counters have moved by the end.
    const uint32_t bankBase = m_code;
    const uint32_t dataStart = m_data;
    LeWriter w(m_programBase);
    w.setU8(ProgramBaseGIII::Bank, bank != 0 ? 1 : 0);
    if (!m_project.IsG3Model())
        return TMemoryAllocGII::ErrIncompatible;
    const int texts = TextConstantCount();
    // Two texts take 54 * 2 + 3 = 111 bytes; without texts a single byte is still reserved.
    m_code += texts > 0 ? uint32_t(54 * texts + 3) : 1u;
    if (TMemoryAllocGII::UsesFifos(m_project)) {
        // The FIFO entry is number 2 here. As in the second generation, its count word holds the
        // size of the base.
        LeWriter(m_blockTable).setU32(8 * 2 + 2, m_code);
        LeWriter(m_blockTable).setU16(8 * 2 + 6, TMemoryAllocGII::FifoBaseSize);
        m_code += TMemoryAllocGII::FifoBaseSize;
    }
    // Entries live in m_blockTable with the same eight-byte layout, so the callback differs from
    // the second generation's in its record and in having no table offset.
    status = allocateAreas(CodeGenIndex::Gen3Selector, CodeGenIndex::Gen3SizeA, CodeGenIndex::Gen3SizeB, BlockEntries,
                           &m_code, &m_dataEnd, &m_data,
                           [this](int entry, int field, uint32_t *value, int *count, bool store) {
                               const int at = 8 * entry;
                               if (store) {
                                   LeWriter out(m_blockTable);
                                   if (field == 0)
                                       out.setU32(at + 2, *value);
                                   else
                                       out.setU16(at, uint16_t(*value));
                                   return;
                               }
                               const LeReader in(m_blockTable);
                               *value = field == 0 ? in.u32At(at + 2) : in.u16At(at);
                               *count = in.u16At(at + 6);
                           });
    if (status != 0)
        return status;
    w.setU32(ProgramBaseGIII::CodeStart, m_code);
    // Data and table sizes are stored as 16-bit distances from the starting counters. The table
    // size includes the texts and the FIFO base.
    w.setU16(ProgramBaseGIII::DataBytes, uint16_t(m_data - dataStart));
    w.setU16(ProgramBaseGIII::TableBytes, uint16_t(m_code - bankBase));
    // The first eight entries of eight bytes go into the program base. The copy has to wait until
    // allocateAreas has stored the addresses, and replacing 64 bytes by 64 keeps the record's
    // length.
    m_programBase.replace(ProgramBaseGIII::BlockEntries, 64, m_blockTable.left(64));
    // A data area that is exactly full passes.
    if (m_data - dataStart > SpecWord(m_layout.dataSize))
        return TMemoryAllocGII::ErrDataArea;
    return 0;
}
