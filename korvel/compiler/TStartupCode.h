#pragma once

#include "korvel/compiler/TBaseCodeGen.h"

#include <memory>
#include <set>

class TAppProgram;
class TCtrlAccess;

// The first-generation start-up routine: run once before the first scan, it fills the
// work records of timers, counters and flip-flops and calls the firmware routines that
// prepare the "RCB", "SCB", "RTC" and module-served blocks.
class TStartupCode : public TBaseCodeGen
{
public:
    static constexpr int ErrInvalidParameter = 31211;
    static constexpr int ErrFlashBase = 31410;
    static constexpr int BlockZeroLabel = 20000;

    TStartupCode(TAppProgram &project, TPfxParser &parser, const RoutineTable &routines, T180Compiler &emitter,
                 const TOperandDescription *descriptions, ProgramHeaderGI &header);
    ~TStartupCode() override;

    void GenerateStartupCode(const ProgramInfoGI &info);

private:
    void element(int code);
    void clearA();
    void counterBlock(int code);
    void flipFlop(int code);
    int moduleOrdinal(int code, int block);
    int requireType(int wanted);

    TAppProgram &m_project;
    std::unique_ptr<TCtrlAccess> m_ctrl;
    bool m_aZero = false;
    bool m_blockZero = false;
    int m_instances[64] = {};
    std::set<int> m_fctDone;
    std::set<int> m_fqgDone;
};
