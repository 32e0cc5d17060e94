#pragma once

#include "korvel/compiler/TBaseCodeGen.h"
#include "korvel/ladder/TBaseLadElement.h"

#include <functional>
#include <memory>
#include <span>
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
    // A horizontal line ("HLI"): a true value for what follows it.
    void horizontalLine();
    void contact(int code);
    void comparison(int code);
    void bitTest();
    void arithmetic(int code);
    void mathematics(int routine);
    virtual void power();
    void wordLogic(int code);
    virtual void move();
    // A block with two or three inputs on the evaluation stack (timers, counters, PID,
    // motors, counter and frequency blocks).
    void inputBlock(int code, int inputs);
    void blockCode(int code, int instance);
    // The counter ("FCT") and frequency-generator ("FQG") blocks: their operands are read,
    // then the generation's code (the counter block reads its own operand).
    void enabledBlock(int code, int instance);
    virtual void counterBlock(int instance);
    virtual void frequencyBlock(int instance, const Operand &output, const Operand &frequency);
    // Calls `routine` after `body` only while the block's enable input in B is on.
    void enabledBlockCall(int routine, const std::function<void()> &body);
    void rcb();
    void scb();
    void shift(int code);
    // Source, destination and index into HL, DE and BC; the extended move also takes a
    // count (M word or K constant) into A.
    void indexedMove(bool extended);
    void clock();
    void blockCall();
    void controllerStatus();
    virtual void fill();
    virtual void swap();

    // What differs by generation in the shared elements.
    // Numeric kinds of operands; the third generation's selectors count from them.
    static constexpr int KindWord = 16, KindFloat = 32, KindLong = 64;
    // A routine that brings the second operand from kind `from` to kind `to`, listed with
    // `comment` when there is one.
    struct Conversion {
        int from;
        int to;
        const char *comment;
        int routine;
    };
    // The numeric kind of an operand type (an element's operands are words or floats here).
    virtual int numericKind(int type) { return isFloat(type) ? KindFloat : KindWord; }
    virtual std::span<const Conversion> conversions() const;
    // The call of an arithmetic element (`code` 12..15) for the kinds of its first and result
    // operands, and of a comparison (`relation`: 0 equal, 1 less, 2 greater; the negated
    // elements invert the result) for the kind of its first.
    virtual void arithmeticCall(int code, int kind1, int kind3);
    virtual void comparisonCall(int kind1, int relation);
    // Calls the routine the first generation numbers `routine` (a later generation may
    // serve it from another routine, with a selector in A).
    virtual void routineCall(int routine) { EmitLibraryCall(routine); }
    // The call of logic block `label`, made only while the rung is true when `conditional`
    // (A holds the rung and Z is valid).
    virtual void callBlock(const QString &label, bool conditional);

    // Brings the second operand to `kind1` when `kind2` differs; true when it did.
    // `comparison`: a word result goes to DE (else to BC).
    bool convertSecond(int kind1, int kind2, const Operand &second, bool comparison);
    // Reads two word operands into HL and DE (the stack levels exchanged first when deep)
    // and combines them byte by byte with `op`: the low byte to E, the high byte left in A.
    // True when the levels were exchanged.
    bool combineWords(int op);
    // Reads the destination word (M) and stores `reg` in it; then as endWordElement.
    void storeWordResult(int reg, bool exx);
    // Ends an element that leaves no value: the exchanged levels come back, the rung is true.
    void endWordElement(bool exx);
    void pushWhenEmpty();
    // Loads the value of a fill into E, DE or BCDE; its size in bytes (0 for a byte).
    int loadFillValue(const Operand &value);
    // Stores BC:DE (low word from DE) at `address`.
    void storeDouble(int address);

    // What a move has done so far: what it saved, whether it called the library and whether
    // the source is already converted for the destination.
    struct MoveState {
        bool text = false;
        bool floatMove = false;
        bool wordSource = false;
        bool saved = false;
        bool exx = false;
        bool library = false;
        bool converted = false;
    };
    // The error of a source and destination pair that cannot be moved, or 0; of several, the
    // last rule that applies wins. The shared form holds the rules every generation starts with.
    virtual int moveError(int t1, int n1, int t2, int n2) const;
    static int moveErrorShared(int t1, int t2, int n2);
    void moveSave(MoveState &move);
    void moveCall(MoveState &move, int routine, const char *comment);
    // The exchanged levels and the saved context come back; unless `keepState`, a move that
    // called the library and left no value leaves the rung true.
    void moveEnd(const MoveState &move, bool keepState = false);

    // A master-relay zone opens: the next zone of the table becomes current, Z holds the rung.
    Zone &openZone();
    bool exxWhenDeep(int from = 4);
    int outputAddress(int type, int number) const;
    static bool isFloat(int type) { return type == D || type == Q; }
    bool isLong(int type) const { return Generation() == 4 && (type == L || type == Y); }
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
