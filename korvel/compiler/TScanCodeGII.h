#pragma once

#include "korvel/compiler/TScanCode.h"

#include <array>

class TBaseMemoryAllocGII;

// The scan of the second generation. Code runs in 8 KB pages seen one at a time
// through the window E000h-FFFFh (page chosen by XPC): every logic is placed whole in
// one page; a logic that runs past the page is dropped and generated again at the start
// of the next page, behind a long jump and a fill of FFh. Blocks are called with long
// calls, master-relay zones end with long jumps, and the text operands X and text
// constants W have their moves.
class TScanCodeGII : public TScanCode
{
public:
    static constexpr int ErrLogicTooLong = 31420;
    static constexpr int PageEnd = 0x10000;
    static constexpr int PageStart = 0xE000;
    // Highest program counter at which a logic may start (room for the long jump).
    static constexpr int LastLogicStart = 0xFFFC;
    // Bytes of a master-relay zone's clearing store (LD (nn),A) and of a long jump, and
    // the farthest a relative jump reaches forward.
    static constexpr int StoreLength = 3;
    static constexpr int LongJumpLength = 4;
    static constexpr int RelativeReach = 127;

    TScanCodeGII(TAppProgram &project, TPfxParser &parser, const Routines &routines, const TLdProgAcs &ladder,
                 T180Compiler &emitter, const TOperandDescription *descriptions, const TBaseMemoryAllocGII &map);
    ~TScanCodeGII() override;

    void GenerateScanCode(int bank);

    // Routines and selectors of the moves that differ between the later generations.
    struct MoveRoutines {
        int intToFloat, floatToInt, readOutputs, fromR, toR, writeOutputs, text;
        // Text-move selectors: X to M, X to D, word to X, float to X, X to X, W to X, long to X.
        std::array<int, 7> selectors;
    };

protected:
    void logicStart() override;
    bool AtEndOfText() override;
    void output(int code) override;
    void element(int code) override;
    void counterBlock(int instance) override;
    void frequencyBlock(int instance, const Operand &output, const Operand &frequency) override;
    void callBlock(const QString &label, bool conditional) override;
    void fill() override;
    void power() override;
    void move() override;
    // The routines of this generation's moves.
    virtual const MoveRoutines &moveRoutines() const;
    // The frequency of a frequency generator (M operand or K constant) into DE.
    void loadFrequencyInDE(const Operand &frequency);

    // The scan's position where the current logic starts, kept for a page break.
    void markLogicStart();
    // The steps of a logic start once the parser stands just after its ":".
    void beginLogic();
    void pageBreak();
    void takeSnapshot();
    void restoreSnapshot();
    int moveError(int t1, int n1, int t2, int n2) const override;
    void movePrepare(const MoveRoutines &routines, MoveState &move, int t1, int n1, int t2);
    void moveLoadSource(const MoveRoutines &routines, MoveState &move, int t1, int n1, int t2);
    void moveStore(const MoveRoutines &routines, MoveState &move, int t1, int t2, int n2);
    void textMove(const MoveRoutines &routines, int t1, int n1, int t2, int n2);
    void codeDump();

    struct Snapshot {
        std::array<int, InstanceKinds> instances{};
        int zoneCounter = 0;
        int currentZone = 0;
        int logicNumber = 0;
        int line = 0;
    };
    Snapshot m_snapshot;
    int m_logicStartParser = 0;
    int m_logicStartCode = 0;
    int m_logicStartPc = 0;
    bool m_seenLogic = false;
};
