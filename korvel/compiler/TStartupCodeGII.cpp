/*
 * Emits the start-up code for the blocks that differ between the second and third generations. The
 * base class drives the walk over the program and hands otherElement the codes it does not prepare
 * itself. The overrides read the element's values first, then emit a record at most once per
 * block, remembered in the base's sets.
 */
#include "korvel/compiler/TStartupCodeGII.h"

#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TBaseMemoryAllocGIII.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"

namespace {

TBaseCodeGen::Routines tableRoutines(const TBaseCodeGen::RoutineTable &table)
{
    TBaseCodeGen::Routines r;
    r.table = table;
    return r;
}

} // namespace

TStartupCodeGII::TStartupCodeGII(TAppProgram &project, TPfxParser &parser, const RoutineTable &routines,
                                 T180Compiler &emitter, const TOperandDescription *descriptions,
                                 const TBaseMemoryAllocGII &map)
    : TStartupCode(project, parser, tableRoutines(routines), emitter, descriptions, map)
{
}

void TStartupCodeGII::otherElement(int code)
{
    if (code != 57)
        return;
    Comment(QStringLiteral("... Startup Bloco FCT"));
    // Read before the model test, so the parser moves past the number even when no record is
    // emitted.
    const int b = ReadNumber();
    // The record of each counter block is prepared once, on the models that have it.
    if ((m_project.IsGIIFctModel() || m_project.IsG3Model()) && m_fctDone.insert(b).second)
        counterRecord(code, b, AreaAddress(WorkAreaB(20), 5, b), 0, 44);
}

TStartupCodeGIII::TStartupCodeGIII(TAppProgram &project, TPfxParser &parser, const Routines &routines,
                                   T180Compiler &emitter, const TOperandDescription *descriptions,
                                   const TBaseMemoryAllocGIII &map)
    : TStartupCode(project, parser, routines, emitter, descriptions, map)
{
}

void TStartupCodeGIII::otherElement(int code)
{
    if (code == 57) {
        Comment(QStringLiteral("... Startup Bloco FCT"));
        const int b = ReadNumber();
        int type = 0, number = 0;
        ReadOperand(type, number);
        // The first use of a block fixes its first byte: 0 for an M operand, 0x80 for other types.
        // A later use with another type changes nothing, as insert then returns false.
        if (m_project.IsG3Model() && m_fctDone.insert(b).second)
            counterRecord(code, b, AreaAddress(WorkAreaB(15), 5, b), type == M ? 0 : 0x80, 26);
    } else if (code == 59) {
        Comment(QStringLiteral("...Startup Bloco FQG"));
        const int b = ReadNumber();
        SkipNumbers(2);
        if (!m_project.IsG3Model() || !m_fqgDone.insert(b).second)
            return;
        int slot = 0, channel = 0;
        RaiseGenError(m_ctrl->BlockModuleSlot(code, b, &slot), CurrentLine());
        RaiseGenError(m_ctrl->BlockChannelIndex(code, b, &channel), CurrentLine());
        m_emitter.EmitOpRByte(mnLD, rgC, slot & 0xFF);
        m_emitter.EmitOpRByte(mnLD, rgA, channel & 0xFF);
        m_emitter.EmitOpRWord(mnLD, rgHL, AreaAddress(WorkAreaB(3) + 5, 7, b));
        EmitLibraryCall(28);
        // A was loaded with the channel and the routine has run since, so it can no longer be
        // taken as zero.
        m_aZero = false;
    }
}
