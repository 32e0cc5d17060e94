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

void TStartupCodeGII::element(int code)
{
    switch (code) {
    case 24: case 25: case 26:
        counterBlock(code, WorkAreaB(code - 24), 5);
        break;
    case 34: case 42: case 46: case 47:
        flipFlop(code, code == 34 ? 6 : code == 42 ? 7 : code == 46 ? 9 : 10);
        break;
    case 27:
        pidLater(3, 61, 31);
        break;
    case 45:
        scbLater(8, 49);
        break;
    case 57: {
        Comment(QStringLiteral("... Startup Bloco FCT"));
        const int b = ReadNumber();
        if (!(m_project.IsGIIFctModel() || m_project.IsG3Model()))
            break;
        if (!m_fctDone.insert(b).second)
            break;
        const int record = AreaAddress(WorkAreaB(20), 5, b);
        int slot = 0, channel = 0;
        RaiseGenError(m_ctrl->BlockModuleSlot(code, b, &slot), CurrentLine());
        RaiseGenError(m_ctrl->BlockChannelIndex(code, b, &channel), CurrentLine());
        StoreByteValue(0, record);
        StoreByteValue(slot, record + 1);
        m_emitter.EmitOpRR(mnLD, rgC, rgA);
        StoreByteValue(channel, record + 2);
        m_emitter.EmitOpRWord(mnLD, rgHL, record + 3);
        EmitLibraryCall(44);
        m_aZero = false;
        break;
    }
    case 38:
        if (ReadNumber() == 0)
            m_blockZero = true;
        break;
    default:
        break;
    }
}

TStartupCodeGIII::TStartupCodeGIII(TAppProgram &project, TPfxParser &parser, const Routines &routines,
                                   T180Compiler &emitter, const TOperandDescription *descriptions,
                                   const TBaseMemoryAllocGIII &map)
    : TStartupCode(project, parser, routines, emitter, descriptions, map)
{
}

void TStartupCodeGIII::element(int code)
{
    switch (code) {
    case 24: case 25: case 26:
        counterBlock(code, WorkAreaB(code == 24 ? 0 : code == 25 ? 8 : 9), 7);
        break;
    case 34: case 42: case 46: case 47:
        flipFlop(code, code == 34 ? 10 : code == 42 ? 11 : code == 46 ? 13 : 14);
        break;
    case 27:
        pidLater(1, 62, 1);
        break;
    case 45:
        scbLater(12, 24);
        break;
    case 57: {
        Comment(QStringLiteral("... Startup Bloco FCT"));
        const int b = ReadNumber();
        int type = 0, number = 0;
        ReadOperand(type, number);
        if (!m_project.IsG3Model() || !m_fctDone.insert(b).second)
            break;
        const int record = AreaAddress(WorkAreaB(15), 5, b);
        int slot = 0, channel = 0;
        RaiseGenError(m_ctrl->BlockModuleSlot(code, b, &slot), CurrentLine());
        RaiseGenError(m_ctrl->BlockChannelIndex(code, b, &channel), CurrentLine());
        StoreByteValue(type == M ? 0 : 0x80, record);
        StoreByteValue(slot, record + 1);
        m_emitter.EmitOpRR(mnLD, rgC, rgA);
        StoreByteValue(channel, record + 2);
        m_emitter.EmitOpRWord(mnLD, rgHL, record + 3);
        EmitLibraryCall(26);
        m_aZero = false;
        break;
    }
    case 59: {
        Comment(QStringLiteral("...Startup Bloco FQG"));
        const int b = ReadNumber();
        SkipNumbers(2);
        if (!m_project.IsG3Model() || !m_fqgDone.insert(b).second)
            break;
        int slot = 0, channel = 0;
        RaiseGenError(m_ctrl->BlockModuleSlot(code, b, &slot), CurrentLine());
        RaiseGenError(m_ctrl->BlockChannelIndex(code, b, &channel), CurrentLine());
        m_emitter.EmitOpRByte(mnLD, rgC, slot & 0xFF);
        m_emitter.EmitOpRByte(mnLD, rgA, channel & 0xFF);
        m_emitter.EmitOpRWord(mnLD, rgHL, AreaAddress(WorkAreaB(3) + 5, 7, b));
        EmitLibraryCall(28);
        m_aZero = false;
        break;
    }
    case 38:
        if (ReadNumber() == 0)
            m_blockZero = true;
        break;
    default:
        break;
    }
}
