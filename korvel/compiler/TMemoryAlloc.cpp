/*
 * Builds the header of a first-generation program in two stages: it counts what the ladder program
 * and the project need, then turns those counts into addresses. AllocateMemory drives both.
 * ScanProgramUsage walks the used cells and raises counts in the header; the placing methods then
 * hand out addresses by advancing three shared 16-bit counters for code, NVRAM and RAM. An address
 * is the counter's value at the moment of placing, so the order of the placing calls is the memory
 * layout. Errors travel up as nonzero status codes, and the header is complete only when
 * AllocateMemory returns 0.
 */
#include "korvel/compiler/TMemoryAlloc.h"

#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/ladder/LadderTables.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "support/FixedRecord.h"
#include "support/Texts.h"

#include <QDate>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kRam = 0, kNvram = 1;

// Function-block table: element code, entry, counted by identifier (else by instance).
struct FunctionBlockRow
{
    int code;
    int entry;
    // When true, identifier 4 raises the count to at least 5, so blocks sharing an identifier
    // share one entry; when false, each block adds one.
    bool byIdentifier;
};

// The entry indexes header.functionBlock and is not contiguous. Codes 57 and 59 also have a block
// class in moduleClassOf, so CountBlockUse counts them in both tables.
constexpr FunctionBlockRow kFunctionBlocks[] = {
    {24, 0, false}, {25, 1, false}, {26, 2, false}, {27, 3, true},  {28, 4, false}, {29, 5, true},  {34, 6, false},
    {42, 7, false}, {45, 8, false}, {46, 9, false}, {47, 10, false}, {59, 19, true}, {57, 20, true},
};

// Module blocks and the block class that counts them.
int moduleClassOf(int code)
{
    switch (code) {
    case 55: return 7;
    case 56: return 8;
    case 57: return 9;
    case 59: return 12;
    default: return -1;
    }
}

// Saturates instead of wrapping: 70000 becomes 65535 and -3 becomes 0.
uint16_t clampCount(int64_t value)
{
    return uint16_t(std::clamp<int64_t>(value, 0, 0xFFFF));
}

// Never lowers a count, so the order in which cells are scanned does not change the result.
void raiseCount(uint16_t &count, int64_t value)
{
    count = std::max(count, clampCount(value));
}

// Gives -1 for a field that does not hold a whole number, an empty one included.
int passwordNumber(const std::array<char, 12> &text)
{
    bool ok = false;
    const int value = fixedFieldText(text).trimmed().toInt(&ok);
    return ok ? value : -1;
}

// A counter that wrapped below its area start counts from 65536.
int64_t unwrapped(uint16_t counter, uint16_t start)
{
    // With start 61440 and counter 256 the result is 65792, which can be compared with start +
    // size. This holds for one wrap at most.
    return counter < start ? int64_t(counter) + 65536 : int64_t(counter);
}

} // namespace

int TMemoryAlloc::FunctionBlockEntry(int elementCode)
{
    for (const FunctionBlockRow &r : kFunctionBlocks)
        if (r.code == elementCode)
            return r.entry;
    return -1;
}

// m_ownLadder is declared before m_ladder, so it is already constructed when its raw pointer is
// taken; swapping the two declarations would break this.
TMemoryAlloc::TMemoryAlloc(TAppProgram &project, const QString &ladderPath)
    : m_project(project),
      m_ownLadder(std::make_unique<TBaseLadderProg>(project.Env()->FileHeaderTexts)),
      m_ladder(m_ownLadder.get()),
      m_ctrl(std::make_unique<TCtrlAccess>(project.GetControllerConfig(), &project.Mmi(), project.Env()->PlcDb)),
      m_descriptions(std::make_unique<TOperandDescription>()),
      m_mmi(std::make_unique<TMmiApi>(&project.Mmi()))
{
    const int dot = ladderPath.lastIndexOf(QLatin1Char('.'));
    m_constructionStatus = m_ladder->LoadFromFile(ladderPath);
    // A failed program load stays the status even when the descriptions load.
    if (m_constructionStatus == 0)
        m_constructionStatus = dot < 0 ? ErrNoExtension
                                       : m_descriptions->Load(ladderPath.left(dot + 1) + QStringLiteral("ODF"));
}

// m_ownLadder stays empty, so the caller's ladder program is not deleted here. A null
// `descriptions` becomes an empty object, which keeps m_descriptions usable, and the construction
// status stays 0.
TMemoryAlloc::TMemoryAlloc(TAppProgram &project, TBaseLadderProg &ladder,
                           std::unique_ptr<TOperandDescription> descriptions)
    : m_project(project),
      m_ladder(&ladder),
      m_ctrl(std::make_unique<TCtrlAccess>(project.GetControllerConfig(), &project.Mmi(), project.Env()->PlcDb)),
      m_descriptions(descriptions ? std::move(descriptions) : std::make_unique<TOperandDescription>()),
      m_mmi(std::make_unique<TMmiApi>(&project.Mmi()))
{
}

// Defined here because the owned types are only forward-declared in the header, and unique_ptr
// needs the complete type to delete them.
TMemoryAlloc::~TMemoryAlloc() = default;

// Operands below the retained count live in NVRAM (row kind + 1), the others in RAM (row kind),
// numbered from the boundary. With 100 retained operands, number 99 raises the NVRAM row to 100
// and number 120 raises the RAM row to 21.
int TMemoryAlloc::MarkOperandUse(ProgramHeaderGI &header, int kind, int number)
{
    // Must precede the indexing below. CountTableMoveUse passes -1 for an operand type it cannot
    // place and relies on this test to turn it into an error.
    if (kind != 0 && kind != 2 && kind != 4)
        return ErrVariableType;
    const int retained = header.nvCounts[size_t(kind / 2)];
    if (number < retained)
        raiseCount(header.groups[size_t(kind + 1)].count, int64_t(number) + 1);
    else
        raiseCount(header.groups[size_t(kind)].count, int64_t(number) - retained + 1);
    return 0;
}

int TMemoryAlloc::ScanProgramUsage(ProgramHeaderGI &header, const ProgramInfoGI &info)
{
    header = ProgramHeaderGI();
    if (!m_project.IsProjectOpen())
        return ErrNoProject;

    FillHeaderIdentity(header, info);

    TAppProgram::NvRamAllocation nv;
    int status = m_project.GetNvRamAllocation(nv);
    if (status != 0)
        return status;
    // Has to be set before the cell scan, since MarkOperandUse splits operands between NVRAM and
    // RAM by these counts.
    header.nvCounts = {nv.rCount, nv.mCount, nv.dCount};
    status = FillHeaderLayout(header);
    if (status != 0)
        return status;

    // The scan alone decides this flag: it is cleared after the layout step, and an element with
    // code 33 sets it in CountBlockUse.
    header.flags &= uint16_t(~ProgramHeaderGI::FlagRtc);
    const int lines = m_ladder->UsedLineCount();
    for (int line = 0; line < lines; ++line) {
        for (int column = 0; column < TLdProgAcs::Columns; ++column) {
            status = CountCellUse(header, line, column, lines);
            if (status != 0)
                return status;
        }
    }

    // Both image pairs follow the block classes counted from operand types 8 and 16: entries 0 and
    // 2 take class 1, entries 1 and 3 take class 2.
    header.ioImage[0].count = header.ioImage[2].count = header.blockClass[1].count;
    header.ioImage[1].count = header.ioImage[3].count = header.blockClass[2].count;

    // An R takes one byte, an M two and a D four: 100 R, 50 M and 25 D need 300 bytes.
    const int64_t nvBytes = int64_t(nv.rCount) + 2 * int64_t(nv.mCount) + 4 * int64_t(nv.dCount);
    if (nvBytes > info.nvSize)
        return ErrNvramBase;
    // The whole retained range is reserved whether the program uses it or not, so these values
    // replace what the scan raised in the NVRAM rows. The RAM rows keep the highest use found.
    header.groups[RowRNv].count = nv.rCount;
    header.groups[RowMNv].count = nv.mCount;
    header.groups[RowDNv].count = nv.dCount;
    const int64_t ramBytes = int64_t(header.groups[RowR].count) + 2 * int64_t(header.groups[RowM].count)
                             + 4 * int64_t(header.groups[RowD].count);
    if (ramBytes > info.ramSize)
        return ErrRamBase;

    FillHeaderSettings(header);
    return 0;
}

void TMemoryAlloc::FillHeaderIdentity(ProgramHeaderGI &header, const ProgramInfoGI &info)
{
    header.format = ProgramHeaderGI::Format;
    // "Nome do programa" of the project's data: the project file's name may differ or
    // not exist yet.
    const QByteArray name = m_project.Descriptor().programName(8);
    std::copy_n(name.constData(), name.size(), header.name.data());
    const QDate today = QDate::currentDate();
    header.day = uint8_t(today.day());
    header.month = uint8_t(today.month());
    // The byte keeps the sum modulo 256, so it counts from 1990: 2024 + 58 = 2082, stored as 34.
    header.year = uint8_t(today.year() + 58);
    header.firmwareMajor = info.firmwareMajor;
    header.firmwareMinor = info.firmwareMinor;
}

int TMemoryAlloc::FillHeaderLayout(ProgramHeaderGI &header)
{
    TAppProgram::FlashAllocation flash;
    int status = m_project.GetFlashAllocation(flash);
    if (status != 0)
        return status;
    const uint16_t rSize = flash.rCount;
    const uint16_t mSize = uint16_t(2 * flash.mCount);
    const uint16_t dSize = uint16_t(4 * flash.dCount);
    // Start and size pairs for R, M and D, packed in that order from offset 0. With 100 R, 50 M
    // and 10 D the result is 0, 100, 100, 100, 200, 40.
    header.flashLayout = {0, rSize, rSize, mSize, uint16_t(rSize + mSize), dSize};

    // The hardware configuration writes its part through the record's byte form.
    QByteArray bytes = header.toBytes();
    status = m_ctrl->FillHeaderFlagsGI(bytes);
    if (status == 0)
        status = m_ctrl->BuildIoMapGI(bytes);
    // The whole record is read back, not just the hardware part, so fields set earlier survive
    // because they were already in the header when toBytes ran.
    header.fromBytes(bytes);
    return status;
}

int TMemoryAlloc::CountCellUse(ProgramHeaderGI &header, int line, int column, int lines)
{
    const LadderCell &cell = *m_ladder->CellAt(line, column);
    const int code = TBaseLadElement::ElementCode(cell);
    if (code == 0)
        return 0;
    const int number = TBaseLadElement::OperandNumber(cell);
    // A block can span several rows. Counting it at row 0 alone keeps a tall block from being
    // counted once per row, while the operands of all its rows are still marked below.
    if (TBaseLadElement::ElementRow(cell) == 0) {
        const int status = CountBlockUse(header, code, number, line, column, lines);
        if (status != 0)
            return status;
    }

    const int type = TBaseLadElement::OperandType(cell);
    switch (type) {
    case 1: MarkOperandUse(header, 0, number); break;
    case 2: MarkOperandUse(header, 2, number); break;
    case 4: MarkOperandUse(header, 4, number); break;
    case 8: case 16: case 32: case 64: {
        const int kind = type == 8 ? 4001 : type == 16 ? 4002 : type == 32 ? 4003 : 4004;
        const int cls = type == 8 ? 1 : type == 16 ? 2 : type == 32 ? 3 : 4;
        const int per = type == 32 ? 8 : type == 64 ? 4 : 16;
        uint16_t &count = header.blockClass[size_t(cls)].count;
        // Channels are grouped in units of `per`: digital operand 17 gives 17 / 16 + 1 = 2 units,
        // so two entries are needed to reach it.
        count = std::max<uint16_t>(count, uint16_t((number / per + 1) & 0xFF));
        // A negative last index means the configuration has no such channel; every number is then
        // refused and the text shows a dash for the range.
        if (const int last = m_ctrl->LastChannelIndex(kind); number > last) {
            // Named at its cell with what the project's configuration offers.
            constexpr int TxOperandBeyondConfiguration = 62602;
            FailedCell.line = line;
            FailedCell.column = column;
            FailedCell.detail = LoadText(TxOperandBeyondConfiguration)
                                    .arg(TBaseLadElement::OperandSpanText(type, number, number),
                                         last >= 0 ? TBaseLadElement::OperandSpanText(type, 0, last) : QStringLiteral("-"));
            return type <= 16 ? ErrDigitalChannel : ErrAnalogChannel;
        }
        break;
    }
    default: break;
    }
    return 0;
}

// The first cell of a block: the block counts, the module it uses and the operands it
// reaches beyond its own cells.
int TMemoryAlloc::CountBlockUse(ProgramHeaderGI &header, int code, int number, int line, int column, int lines)
{
    for (const FunctionBlockRow &r : kFunctionBlocks) {
        if (r.code != code)
            continue;
        uint16_t &count = header.functionBlock[size_t(r.entry)].count;
        if (r.byIdentifier)
            raiseCount(count, int64_t(number) + 1);
        else
            count = clampCount(int64_t(count) + 1);
    }
    const int cls = moduleClassOf(code);
    if (cls >= 0) {
        int ordinal = 0;
        // The configuration resolves the block to a module ordinal. Ordinal 2 needs three entries
        // in the class, hence the + 1 below.
        const int status = m_ctrl->BlockModuleIndex(code, number, &ordinal);
        if (status != 0)
            return status;
        raiseCount(header.blockClass[size_t(cls)].count, int64_t(ordinal) + 1);
    }
    // These six operands are in the block's record, not in its cells, so the cell scan would not
    // reserve them. A block number without a record stops the scan.
    if (code == 27) {
        const TPidRecord *pid = m_ladder->PidRecord(number);
        if (!pid)
            return ErrPidId;
        for (int m : {pid->SP, pid->PV, pid->OV})
            MarkOperandUse(header, 2, m);
        for (int d : {pid->GP, pid->TI, pid->TD})
            MarkOperandUse(header, 4, d);
    }
    if (code == 28) {
        const int status = CountTableMoveUse(header, line, column, lines);
        if (status != 0)
            return status;
    }
    if (code == 33)
        header.flags |= ProgramHeaderGI::FlagRtc;
    if (code == 21) {
        // A move from or into R works on a block of 16 R operands: the whole
        // block needs its place, not only the first operand.
        for (int row = 0; row < 2 && line + row < lines; ++row) {
            // Either row may hold an R, so both are tested; R 32 marks operand 47, which covers 32
            // to 47. The bound on `line + row` keeps the access inside the used lines.
            const LadderCell &c = *m_ladder->CellAt(line + row, column);
            if (TBaseLadElement::OperandType(c) == 1)
                MarkOperandUse(header, 0, TBaseLadElement::OperandNumber(c) + 15);
        }
    }
    return 0;
}

// A table block reaches from its first operand over the length its fourth row's constant gives.
int TMemoryAlloc::CountTableMoveUse(ProgramHeaderGI &header, int line, int column, int lines)
{
    // The fourth row must lie within the used lines, because the length is read from it.
    if (line + 3 >= lines)
        return ErrInvalidBlock;
    const LadderCell &first = *m_ladder->CellAt(line + 1, column);
    const LadderCell &lengthCell = *m_ladder->CellAt(line + 3, column);
    QString text;
    int flags = 0;
    int32_t length = 0;
    int status = m_descriptions->GetConstant(128, TBaseLadElement::OperandNumber(lengthCell), text, flags, length);
    if (status != 0)
        return status;
    const int type = TBaseLadElement::OperandType(first);
    const int kind = type == 1 ? 0 : type == 2 ? 2 : type == 4 ? 4 : -1;
    // Marking the last operand is enough: first operand 10 with length 5 marks 14. If the range
    // starts among the retained operands and ends in RAM, its retained part is covered by the full
    // NVRAM reservation. The length is taken as a signed 16-bit value.
    return MarkOperandUse(header, kind, TBaseLadElement::OperandNumber(first) + int(int16_t(length)) - 1);
}

// The scan settings of the controller and the terminal's presentation and passwords.
void TMemoryAlloc::FillHeaderSettings(ProgramHeaderGI &header)
{
    const CtrlConfigStruct &ctrl = *m_project.GetControllerConfig();
    const MmiConfigStruct &mmi = m_project.Mmi();
    // Without this, -1 masked with 7 would set all three analog scan bits.
    const int analogScan = ctrl.analogScan == -1 ? 0 : ctrl.analogScan;
    // Three-bit fields start at bits 5, 8 and 11: values 3, 2 and 1 give 96 + 512 + 2048 = 2656.
    // OR-ing keeps the flags the layout and the cell scan already set.
    header.flags |= uint16_t(ProgramHeaderGI::FlagScanned | ((ctrl.timerResolution & 7) << 5) | ((analogScan & 7) << 8)
                             | ((mmi.refreshIndex & 7) << 11));
    header.settingA = uint8_t((mmi.messageFormat & 0xF) | ((mmi.identifierFormat & 0xF) << 4));
    header.settingB = uint8_t(mmi.rotationSeconds & 0xFF);
    if (mmi.presentationMode == 1)
        header.settingB |= 0x10;
    if (mmi.flags & 1)
        header.settingB |= 0x20;
    header.terminalWord = int16_t(LeReader(mmi.reserved.data(), qsizetype(mmi.reserved.size())).i32At(0));
    const MmiPasswordRecord *levels[2] = {&mmi.supervisor, &mmi.operatorLevel};
    for (int p = 0; p < 2; ++p) {
        header.passwords[size_t(p)].value = int16_t(passwordNumber(levels[p]->password));
        for (int r = 0; r < 6; ++r)
            header.passwords[size_t(p)].ranges[size_t(r)] = uint8_t(levels[p]->ranges[size_t(r)] & 0xFF);
    }
}

// An entry with count 0 is skipped and keeps its old address. Count 3 with size 16 stores the
// counter and moves it 48 bytes on; the counter may wrap, which AllocateMemory checks at the end.
void TMemoryAlloc::AllocateTableEntries(HeaderTableEntryGI *table, const AreaRow *rows, int count)
{
    for (int i = 0; i < count; ++i) {
        HeaderTableEntryGI &e = table[rows[i].entry];
        const int bytes = e.count * rows[i].size;
        if (bytes == 0)
            continue;
        uint16_t &counter = rows[i].area == kNvram ? m_nvramCounter : m_ramCounter;
        e.b = counter;
        counter = uint16_t(counter + bytes);
    }
}

// Field 0 stores into `a`, any other into `b`, from the counter the mask selects. Unlike
// AllocateTableEntries, a count of 0 still stores the current address, though the counter does not
// move.
int TMemoryAlloc::AllocateBlock(HeaderTableEntryGI &entry, int field, uint16_t mask, int size)
{
    uint16_t *counter = SelectAreaCounter(&m_codeCounter, &m_nvramCounter, &m_ramCounter, field, mask);
    if (!counter)
        return ErrInvalidBlock;
    (field == 0 ? entry.a : entry.b) = *counter;
    *counter = uint16_t(*counter + entry.count * size);
    return 0;
}

int TMemoryAlloc::AllocateInstructionAreas(ProgramHeaderGI &header)
{
    // Block classes are placed in the first pass and function blocks in the second, so all class
    // areas lie ahead of the function-block areas in every counter.
    for (int pass = 0; pass < 2; ++pass) {
        for (const LadInstruction &ins : LadderTables::Instructions) {
            if (ins.code == 128)
                break;
            const uint16_t mask = ins.codeGen[CodeGenIndex::Gen1Selector];
            if (mask == CodeGenIndex::NoData)
                continue;
            // Bit 0x80 chooses the table and the low six bits the entry: mask 0x83 means block
            // class 3.
            const bool blockClass = (mask & 0x80) != 0;
            if (blockClass != (pass == 0))
                continue;
            const int index = mask & 0x3F;
            if (index >= (blockClass ? ProgramHeaderGI::BlockClasses : ProgramHeaderGI::FunctionBlocks))
                return ErrInvalidBlock;
            HeaderTableEntryGI &entry = blockClass ? header.blockClass[size_t(index)] : header.functionBlock[size_t(index)];
            const int sizeA = ins.codeGen[CodeGenIndex::Gen1SizeA];
            const int sizeB = ins.codeGen[CodeGenIndex::Gen1SizeB];
            if (sizeA != 0) {
                const int status = AllocateBlock(entry, 0, mask, sizeA);
                if (status != 0)
                    return status;
            }
            if (sizeB != 0) {
                const int status = AllocateBlock(entry, 1, mask, sizeB);
                if (status != 0)
                    return status;
            }
        }
    }
    return 0;
}

int TMemoryAlloc::AllocateTerminalTables(ProgramHeaderGI &header)
{
    // Addresses start at 0 so that a table that is not placed reads as absent; for models other
    // than 1 and 2 all of them stay that way.
    header.messageLists = {0, 0, 0};
    header.screenTable = header.defaultScreen = header.keyTable = 0;
    header.terminalCounts = {0, 0, 0, 0};
    header.recordWidth = 18;
    const int model = m_mmi->ModelId();
    if (model != 1 && model != 2)
        return 0;
    const auto place = [this](uint16_t &field, int size) {
        if (size == 0)
            return;
        field = m_codeCounter;
        m_codeCounter = uint16_t(m_codeCounter + size);
    };
    place(header.defaultScreen, 34);
    for (int list = 1; list <= 3; ++list) {
        const int count = m_mmi->CountEntries(list);
        header.terminalCounts[size_t(list - 1)] = uint8_t(count);
        // The extra byte is taken even for an empty list; three messages occupy 3 * 18 + 1 = 55
        // bytes.
        place(header.messageLists[size_t(list - 1)], count * 18 + 1);
    }
    int last = -1;
    m_mmi->FindLastEntry(4, &last);
    // Space follows the highest screen index, gaps included: last index 6 gives 7 screens and 238
    // bytes. No screen leaves -1, hence 0 and no table.
    const int screens = std::max(last + 1, 0);
    header.terminalCounts[3] = uint8_t(screens);
    place(header.screenTable, screens * 34);
    if (m_mmi->HasFunctionKeys())
        place(header.keyTable, 36);
    return 0;
}

int TMemoryAlloc::AllocateMemory(ProgramHeaderGI &header, const ProgramInfoGI &info)
{
    if (m_constructionStatus != 0)
        return m_constructionStatus;
    int status = ScanProgramUsage(header, info);
    if (status != 0)
        return status;

    // All three counters restart here on each call, with the code area beginning right behind the
    // header.
    m_codeCounter = uint16_t(info.codeStart + ProgramHeaderGI::WireSize);
    header.firstAfterHeader = m_codeCounter;
    m_nvramCounter = info.nvStart;
    m_ramCounter = info.ramStart;

    static constexpr int kGroupSizes[6] = {1, 1, 2, 2, 4, 4};
    for (int row = 0; row < ProgramHeaderGI::GroupRows; ++row) {
        HeaderGroupRowGI &g = header.groups[size_t(row)];
        // Even rows are the RAM part and odd rows the NVRAM part of a type, matching the rows
        // MarkOperandUse raises.
        uint16_t &counter = (row % 2) ? m_nvramCounter : m_ramCounter;
        g.start = counter;
        g.used = 0;
        counter = uint16_t(counter + g.count * kGroupSizes[row]);
    }

    static constexpr AreaRow kImages[] = {{0, 2, kRam}, {1, 2, kRam}, {2, 4, kNvram}, {3, 4, kNvram}};
    AllocateTableEntries(header.ioImage.data(), kImages, 4);
    // Two further NVRAM bytes are reserved behind the images even when no image was placed.
    m_nvramCounter = uint16_t(m_nvramCounter + 2);
    // Entries with count 0 were skipped above. When there is only the second kind, the first
    // kind's entries point to the same addresses instead.
    if (header.ioImage[2].count == 0 && header.ioImage[3].count != 0) {
        header.ioImage[2].b = header.ioImage[3].b;
        header.ioImage[0].b = header.ioImage[1].b;
    }

    // Clears the addresses but not the counts, which the next allocations still need.
    for (HeaderTableEntryGI &e : header.blockClass)
        e.a = e.b = 0;
    for (HeaderTableEntryGI &e : header.functionBlock)
        e.a = e.b = 0;
    static constexpr AreaRow kClasses[] = {{1, 16, kRam}, {2, 16, kRam}, {3, 16, kRam}, {4, 8, kRam}};
    AllocateTableEntries(header.blockClass.data(), kClasses, 4);

    status = AllocateInstructionAreas(header);
    if (status != 0)
        return status;
    // Taken before the terminal tables, so it marks the end of the instruction areas, not the
    // start of the code.
    m_endOfTables = m_codeCounter;
    status = AllocateTerminalTables(header);
    if (status != 0)
        return status;
    header.codeStart = m_codeCounter;

    // The end may equal the limit, so a completely full area passes. The scan's earlier test
    // covered the operands alone; this one includes images and work areas.
    if (unwrapped(m_ramCounter, info.ramStart) > int64_t(info.ramStart) + info.ramSize)
        return ErrRamOverflow;
    if (unwrapped(m_nvramCounter, info.nvStart) > int64_t(info.nvStart) + info.nvSize)
        return ErrNvramOverflow;
    return 0;
}
