#pragma once

#include "korvel/compiler/TBaseMemoryAlloc.h"

#include <QString>

#include <array>
#include <cstdint>

class TOperandDescription;
class TPfxParser;
class T180Compiler;

// Base of the first-generation start-up and scan code generators: the postfix reader,
// the emitter, the operand descriptions and the firmware's routine table, and the
// operations every generator needs (errors, library calls, labels, operand loads and
// stores, constants). Nothing here is owned.
class TBaseCodeGen : public TBaseMemoryAlloc
{
public:
    static constexpr int RoutineCount = 64;
    using RoutineTable = std::array<uint16_t, RoutineCount>;

    static constexpr int ErrVariableType = 31221;
    static constexpr int ErrConstantBase = 31223;
    static constexpr int ErrFirmware = 31408;
    static constexpr int ErrLibraryId = 31409;
    static constexpr int ErrTypeInCodeGen = 31418;

    // Register groups of LoadOperand.
    enum Group { GroupA = 1, GroupBC = 12, GroupDE = 13, GroupHL = 14, GroupStack = 15, GroupBCDE = 16 };
    // Operand type masks.
    enum Type { R = 1, M = 2, D = 4, I = 8, O = 16, E = 32, S = 64, K = 128, L = 256, Q = 512, T = 1024, X = 2048 };

    // The routine table of the 128-byte code-generation information (64 words).
    static RoutineTable RoutinesFromInfo(const QByteArray &codeGenInfo);

    TBaseCodeGen(const TOperandDescription *descriptions, const RoutineTable &routines, TPfxParser &parser,
                 T180Compiler &emitter, ProgramHeaderGI &header);
    ~TBaseCodeGen() override = default;

    // 0 does nothing; any other id raises EBaseCodeGen.
    virtual void RaiseGenError(int textId, int line);
    virtual void EmitLibraryCall(int routineId);

    uint16_t GetKConstant(int number);
    float GetQConstant(int number);
    uint32_t GetQBits(int number);
    void SkipNumbers(int count);
    void PlaceLabel(int label);
    // typeIndex -1: the value of K{number}; otherwise the operand's address.
    void StoreWordValue(int number, int typeIndex, int destination);
    void StoreByteValue(int value, int destination);
    void LoadOperand(int group, int type, int number);

    uint16_t Address(int number, int typeIndex) const { return OperandAddress(number, typeIndex, *m_header); }

protected:
    // Reads a number of the postfix (a negative one counts as its magnitude).
    int ReadNumber();
    void ReadOperand(int &type, int &number);
    void Comment(const QString &text);
    int CurrentLine() const { return m_line; }
    void SetCurrentLine(int line) { m_line = line; }
    static QString Hex(int value) { return QString::asprintf("%Xh", unsigned(value) & 0xFFFFu); }

    const TOperandDescription *m_descriptions;
    RoutineTable m_routines;
    TPfxParser &m_parser;
    T180Compiler &m_emitter;
    ProgramHeaderGI *m_header;
    int m_line = -1;
};
