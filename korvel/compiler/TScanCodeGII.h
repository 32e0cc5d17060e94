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
    void frequencyBlock(int instance, int t2, int n2, int t3, int n3) override;
    // The frequency of a frequency generator (M operand or K constant) into DE.
    void loadFrequencyInDE(int type, int number);

    void pageBreak();
    void takeSnapshot();
    void restoreSnapshot();
    void blockCallLater();
    void fillLater(int routine);
    void powerLater();
    void moveLater(const MoveRoutines &routines);
    struct MoveState;
    int moveError(int t1, int n1, int t2, int n2) const;
    void moveSave(MoveState &move);
    void moveCall(MoveState &move, int routine, const char *comment);
    void movePrepare(const MoveRoutines &routines, MoveState &move, int t1, int n1, int t2);
    void moveLoadSource(const MoveRoutines &routines, MoveState &move, int t1, int n1, int t2);
    void moveStore(const MoveRoutines &routines, MoveState &move, int t1, int t2, int n2);
    void textMove(const MoveRoutines &routines, int t1, int n1, int t2, int n2);
    void libraryComment(const char *text) { Comment(QString::fromLatin1(text)); }
    bool isLong(int type) const { return Generation() == 4 && (type == L || type == Y); }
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
