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
    // Kind codes of numeric operands.
    static constexpr int KindWord = 16, KindFloat = 32, KindLong = 64;

    TScanCodeGIII(TAppProgram &project, TPfxParser &parser, const Routines &routines, const TLdProgAcs &ladder,
                  T180Compiler &emitter, const TOperandDescription *descriptions, const TBaseMemoryAllocGIII &map);

    static int KindOf(int type);

protected:
    int RoutineFlags(int routineId, LibraryRoutineRecord &record) const override;
    void element(int code) override;
    void arithmetic(int code) override;
    void comparison(int code) override;
    void mathematics(int routine) override;
    void indexedMove() override;
    void counterBlock(int instance) override;
    void frequencyBlock(int instance, int t2, int n2, int t3, int n3) override;

    // Brings P2 to the kind of P1; true when the kinds differed. `comparison`: the word
    // result goes to DE (else to BC).
    bool ConvertSecond(int kind1, int kind2, int type2, int number2, bool comparison);
};
