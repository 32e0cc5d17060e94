#pragma once

#include "korvel/compiler/TScanCodeGII.h"

class TBaseMemoryAllocGIII;

// The scan of the third generation: the paged scan of the second generation with 32-bit
// integer operands (L in memory, Y constants) beside words and floats, routines that
// serve several elements through a selector in A, called through the firmware's jump
// table, and the work areas of the 17-entry function-block table.
class TScanCodeGIII : public TScanCodeGII
{
public:
    TScanCodeGIII(TAppProgram &project, TPfxParser &parser, const Routines &routines, const TLdProgAcs &ladder,
                  T180Compiler &emitter, const TOperandDescription *descriptions, const TBaseMemoryAllocGIII &map);

protected:
    int RoutineFlags(int routineId, LibraryRoutineRecord &record) const override;
    void element(int code) override;
    // Words, floats and longs; any other type raises 31418.
    int numericKind(int type) override;
    std::span<const Conversion> conversions() const override;
    void arithmeticCall(int code, int kind1, int kind3) override;
    void comparisonCall(int kind1, int relation) override;
    void routineCall(int routine) override;
    const MoveRoutines &moveRoutines() const override;
    void counterBlock(int instance) override;
    void frequencyBlock(int instance, const Operand &output, const Operand &frequency) override;
};
