#pragma once

#include "korvel/compiler/TBaseCodeGen.h"
#include "korvel/ladder/TBaseLadElement.h"

#include <functional>
#include <memory>
#include <vector>

class TAppProgram;
class TCtrlAccess;
class TLdProgAcs;

// The first-generation scan: the code the controller runs once per scan cycle. The
// current logic value lives in A, waiting values on the emitter's register stack; runs
// of function elements behind a logic value are skipped as a whole when it is false.
class TScanCode : public TBaseCodeGen
{
public:
    static constexpr int ErrInvalidParameter = 31211;
    static constexpr int ErrInvalidElement = 30801;
    static constexpr int ErrSourceParser = 31406;
    static constexpr int ErrBlockVersion = 31411;
    static constexpr int ErrObsolete = 31412;
    static constexpr int ErrOperandType = 31413;
    static constexpr int ErrLogic = 31415;
    static constexpr int ErrParameterNumber = 31416;
    static constexpr int ErrParameterValues = 31417;
    static constexpr int ErrCodeBase = 31419;
    static constexpr int ErrAssociation = 31423;
    static constexpr int ErrProgramArea = 30721;
    static constexpr int MaxCheckedLength = 32280;
    static constexpr int BlockLabelBase = 20000;

    TScanCode(TAppProgram &project, TPfxParser &parser, const RoutineTable &routines, const TLdProgAcs &ladder,
              T180Compiler &emitter, const TOperandDescription *descriptions, ProgramHeaderGI &header);
    ~TScanCode() override;

    void GenerateScanCode(const ProgramInfoGI &info);

    void RaiseGenError(int textId, int line) override;
    void EmitLibraryCall(int routineId) override;

protected:
    // A later generation: the operand map and the routines of that generation.
    TScanCode(TAppProgram &project, TPfxParser &parser, const Routines &routines, const TLdProgAcs &ladder,
              T180Compiler &emitter, const TOperandDescription *descriptions, const TOperandMap &map, int bank);

    struct Coil {
        int typeIndex;
        int number;
    };
    struct Zone {
        int index = 0;
        int parent = 0;
        int endLabel = 0;
        std::vector<Coil> coils;
    };
    enum Instance { InTimer, InUp, InUpDown, InPulse, InToggle, InSetEdge, InResetEdge, InRcb, InScb, InstanceKinds };

    void countElements();
    void buildZones(const TLdProgAcs &ladder);
    // Clears the counters and the frame and rewinds the parser for a new scan.
    void BeginScan();
    // Runs the postfix to its end; AtEndOfText decides whether the scan goes on (a
    // later generation moves a last logic that does not fit its page).
    void RunTokens();
    virtual bool AtEndOfText() { return false; }
    virtual void logicStart();
    void operatorToken(char op);
    virtual void output(int code);
    // The routine flags of the generation's firmware: 0, or -10 for an unknown id.
    virtual int RoutineFlags(int routineId, LibraryRoutineRecord &record) const;

    // Frame of the logic evaluation.
    void SetState(bool acc, bool z, bool noJump);
    void LoadTrue();
    void PushTrue();
    void EnsureAccumulator();
    void EnsureZ();
    int JumpIfFalse();
    void FlushPendingLabel();
    void BeginElement(int code);
    void EndElement(int code);
    void jump(const char *condition, int label);
    // The same given by parts: `mnemonic` (mnJP, mnJR) with condition `condition`
    // (0: none) to `label`.
    void jump(int mnemonic, int condition, int label);

    // Elements.
    virtual void element(int code);
    void contact(int code);
    virtual void comparison(int code);
    void bitTest();
    virtual void arithmetic(int code);
    virtual void mathematics(int routine);
    void power();
    void wordLogic(int code);
    void move();
    // A block with two or three inputs on the evaluation stack (timers, counters, PID,
    // motors, counter and frequency blocks).
    void inputBlock(int code, int inputs);
    void blockCode(int code, int instance);
    // The counter ("FCT") and frequency-generator ("FQG") blocks: their operands are read,
    // then the generation's code (the counter block reads its own operand).
    void enabledBlock(int code, int instance);
    virtual void counterBlock(int instance);
    virtual void frequencyBlock(int instance, int t2, int n2, int t3, int n3);
    // Calls `routine` after `body` only while the block's enable input in B is on.
    void enabledBlockCall(int routine, const std::function<void()> &body);
    void rcb();
    void scb();
    void shift(int code);
    virtual void indexedMove();
    void clock();
    void blockCall();
    void controllerStatus();
    void fill();
    virtual void swap();

    // A master-relay zone opens: the next zone of the table becomes current, Z holds the rung.
    Zone &openZone();
    bool exxWhenDeep(int from = 4);
    int outputAddress(int type, int number) const;
    static bool isFloat(int type) { return type == D || type == Q; }
    int nextInstance(Instance kind) { return m_instances[kind]++; }
    int blockLabel(int number);
    int moduleIndex(int code, int block);
    int channelIndex(int code, int block);

    TAppProgram &m_project;
    std::unique_ptr<TCtrlAccess> m_ctrl;
    bool m_accValid = false;
    bool m_zValid = false;
    bool m_noJump = false;
    bool m_paramPushed = false;
    int m_pendingLabel = -2;
    int m_prevFlags = 0;
    int m_outputsLeft = 0;
    int m_logicNumber = -1;
    int m_scanStart = 0;
    int m_elementCounts[128] = {};
    int m_instances[InstanceKinds] = {};
    int m_zoneCounter = 0;
    int m_currentZone = 0;
    std::vector<Zone> m_zones;
    bool m_lastRoutineLeftValue = false;
};
