/*
 * Answers questions about a ladder project's operands: the highest number of a type, its retentive
 * range, the memory area of one operand and the numbers a program uses. MemoryArea builds on
 * RetentiveRange, which takes the project's NVRAM allocation, while UsedNumbers walks the
 * program's grid. LoadProjectLadder fills a document and makes the kind of hardware access that
 * HighestNumber takes.
 */
#include "korvel/project/LadderProjectQueries.h"

#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TLdProgAcs.h"

#include <array>

namespace LadderProjectQueries {

using namespace OperandTypeBit;

int HighestNumber(int type, const TCtrlAccess *hw)
{
    // A table result other than -1 wins over the hardware; without hardware the -1 is passed on.
    const int table = TBaseLadElement::OperandMaxNumber(type);
    if (table != -1 || !hw)
        return table;
    // Numbers start at 0, so ten texts give 9 and no texts give -1.
    if (type == X)
        return hw->TextCount() - 1;
    if (type == I || type == O || type == E || type == S)
        return hw->LastChannelIndex(TBaseLadElement::ChannelTypeOfOperand(type));
    return -1;
}

Range RetentiveRange(int type, const TAppProgram *project)
{
    Range r;
    if (!project)
        return r;
    TAppProgram::NvRamAllocation a;
    // A failed query leaves the range empty, so MemoryArea then answers 2 for any number of the
    // five types.
    if (project->GetNvRamAllocation(a) != 0)
        return r;
    switch (type) {
    case R: r = {a.rOffset, a.rCount}; break;
    case M: r = {a.mOffset, a.mCount}; break;
    case D: r = {a.dOffset, a.dCount}; break;
    case X: r = {a.xOffset, a.xCount}; break;
    case L: r = {a.lOffset, a.lCount}; break;
    default: break;
    }
    return r;
}

int MemoryArea(int type, int number, const TAppProgram *project)
{
    if (type != R && type != M && type != D && type != X && type != L)
        return 0;
    return RetentiveRange(type, project).contains(number) ? 1 : 2;
}

std::vector<bool> UsedNumbers(const TLdProgAcs &program, int type)
{
    std::vector<bool> used(32768, false);
    const int lines = program.UsedLineCount();
    for (int line = 0; line < lines; ++line)
        for (int col = 0; col < TLdProgAcs::Columns; ++col) {
            const LadderCell &cell = *program.CellAt(line, col);
            if (TBaseLadElement::OperandType(cell) == type) {
                const int n = TBaseLadElement::OperandNumber(cell);
                if (n >= 0)
                    used[size_t(n)] = true;
            }
            // A cell of code 27 refers to a PID record by its operand number, and the operands
            // named in that record count as used too. Cells of other rows are passed over.
            if ((type == M || type == D) && TBaseLadElement::ElementCode(cell) == 27
                && TBaseLadElement::ElementRow(cell) == 0) {
                const TPidRecord *pid = program.PidRecord(TBaseLadElement::OperandNumber(cell));
                if (!pid)
                    continue;
                const std::array<int, 3> numbers = type == M ? std::array<int, 3>{pid->SP, pid->PV, pid->OV}
                                                             : std::array<int, 3>{pid->GP, pid->TI, pid->TD};
                for (int n : numbers)
                    if (n >= 0 && n < 32768)
                        used[size_t(n)] = true;
            }
        }
    return used;
}

int LoadProjectLadder(TAppProgram *project, const QString &ext, TLadderDocument &program,
                      std::unique_ptr<TCtrlAccess> &hardware)
{
    if (!project)
        return LadderStatus::LbfAccessFailed;
    const AppConfigStruct &desc = project->Descriptor();
    // The field need not end in a null: strnlen stops at the first one or at the field's size.
    const QByteArray password(desc.projectPassword.data(),
                              qsizetype(strnlen(desc.projectPassword.data(), desc.projectPassword.size())));
    const int status = program.LoadFromFile(project->GetWorkFilePath(ext), password, desc.projectId);
    // Made whatever the load returned, so the caller has the hardware access even when the status
    // reports a failure.
    hardware = std::make_unique<TCtrlAccess>(project->GetControllerConfig(), &project->Mmi(), project->Env()->PlcDb);
    return status;
}

} // namespace LadderProjectQueries
