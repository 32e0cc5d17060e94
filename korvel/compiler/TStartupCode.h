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

protected:
    // A later generation: the operand map and the routines of that generation.
    TStartupCode(TAppProgram &project, TPfxParser &parser, const Routines &routines, T180Compiler &emitter,
                 const TOperandDescription *descriptions, const TOperandMap &map);

    // The whole routine: the elements, the call of block 0 when the program has one, the
    // return. `longCalls`: LCALL through XPC and LRET (the later generations).
    void Generate(bool longCalls);
    // The elements every generation prepares alike (from its block table), then
    // otherElement for the rest.
    void element(int code);
    virtual void otherElement(int code);
    void clearA();
    void counterBlock(int code, const BlockTable::Row &row);
    void flipFlop(int code);
    int moduleOrdinal(int code, int block);
    int requireType(int wanted);
    // "SCB": mode in A, record in HL; the later generations push the three M operands.
    void scb(const BlockTable::Row &row);
    // "PID" of the later generations: work area in HL, parameter table address in DE (low) and BC (high).
    void pid(const BlockTable::Row &row);
    // The counter block record of a later generation: the first byte, module slot and
    // channel stored, then `routine` with the rest of the record in HL.
    void counterRecord(int code, int block, int record, int firstByte, int routine);
    void flashCheck(bool withL);

    TAppProgram &m_project;
    std::unique_ptr<TCtrlAccess> m_ctrl;
    bool m_aZero = false;
    bool m_blockZero = false;
    int m_instances[64] = {};
    std::set<int> m_fctDone;
    std::set<int> m_fqgDone;
};
