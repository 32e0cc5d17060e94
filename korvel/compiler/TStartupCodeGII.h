#pragma once

#include "korvel/compiler/TStartupCode.h"

class TBaseMemoryAllocGII;
class TBaseMemoryAllocGIII;

// The start-up routine of the second generation: work records at the B addresses of
// the program base's function-block entries, "PID" and "FCT" prepared by the firmware,
// block 0 called with a long call, LRET at the end.
class TStartupCodeGII : public TStartupCode
{
public:
    TStartupCodeGII(TAppProgram &project, TPfxParser &parser, const RoutineTable &routines, T180Compiler &emitter,
                    const TOperandDescription *descriptions, const TBaseMemoryAllocGII &map);

    void GenerateStartupCodeGII() { Generate(true); }

protected:
    void otherElement(int code) override;
};

// The start-up routine of the third generation: 7-byte timer and counter records that
// also count in L operands, routines through the firmware's jump table.
class TStartupCodeGIII : public TStartupCode
{
public:
    TStartupCodeGIII(TAppProgram &project, TPfxParser &parser, const Routines &routines, T180Compiler &emitter,
                     const TOperandDescription *descriptions, const TBaseMemoryAllocGIII &map);

    void GenerateStartupCodeGIII() { Generate(true); }

protected:
    void otherElement(int code) override;
};
