#pragma once

#include "korvel/compiler/BlockTable.h"
#include "korvel/compiler/TBaseMemoryAlloc.h"
#include "korvel/compiler/TOperandMap.h"

#include <QByteArray>

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class TOperandDescription;
class TPfxParser;
class T180Compiler;

// Base of the start-up and scan code generators: the postfix reader, the emitter, the
// operand descriptions, the generation's operand map and the firmware's routines, and
// the operations every generator needs (errors, library calls, labels, operand loads and
// stores, constants). Nothing here is owned but the first generation's operand map.
//
// The later generations keep their layout in an operand map (TBaseMemoryAllocGII and
// TBaseMemoryAllocGIII) and their routines in a routine table (second generation) or a
// routine directory with the firmware's jump table (third generation).
class TBaseCodeGen : public TBaseMemoryAlloc
{
public:
    static constexpr int RoutineCount = 64;
    using RoutineTable = std::array<uint16_t, RoutineCount>;

    static constexpr int ErrVariableType = 31221;
    static constexpr int ErrConstantBase = 31223;
    static constexpr int ErrYConstantBase = 31226;
    static constexpr int ErrFirmware = 31408;
    static constexpr int ErrLibraryId = 31409;
    static constexpr int ErrTypeInCodeGen = 31418;

    // Register groups of LoadOperand.
    enum Group { GroupA = 1, GroupBC = 12, GroupDE = 13, GroupHL = 14, GroupStack = 15, GroupBCDE = 16 };
    // Operand type masks.
    enum Type {
        R = 1, M = 2, D = 4, I = 8, O = 16, E = 32, S = 64, K = 128, L = 256, Q = 512, T = 1024, X = 2048, W = 4096,
        Y = 8192
    };
    // Type indexes of the later generations.
    enum TypeIndexLater { TiX = 9, TiW = 10, TiL = 11 };
    // Type codes of StoreWordValue besides the type indexes.
    enum StoreCode { StoreK = -1, StoreY = 12, StoreKLater = 13 };
    // An operand of the postfix: its type mask and number.
    struct Operand {
        int type = 0;
        int number = 0;
    };

    // The firmware's library routines: a table of 64 addresses (generations 1 to 3), or a
    // directory (the entry count at byte 0, 5-byte entries from byte 3 whose word at
    // bytes 3-4 tells that the routine is present) whose routines are called through the
    // jump table, 5 bytes each.
    struct Routines {
        RoutineTable table{};
        bool directory = false;
        QByteArray entries;
        uint16_t jumpTable = 0;
    };

    // The routine table of the 128-byte code-generation information (64 words).
    static RoutineTable RoutinesFromInfo(const QByteArray &codeGenInfo);

    TBaseCodeGen(const TOperandDescription *descriptions, const RoutineTable &routines, TPfxParser &parser,
                 T180Compiler &emitter, ProgramHeaderGI &header);
    // A later generation: `map` outlives the generator.
    TBaseCodeGen(const TOperandDescription *descriptions, const Routines &routines, TPfxParser &parser,
                 T180Compiler &emitter, const TOperandMap &map, int bank);
    ~TBaseCodeGen() override;

    // 0 does nothing; any other id raises EBaseCodeGen.
    virtual void RaiseGenError(int textId, int line);
    virtual void EmitLibraryCall(int routineId);

    uint16_t GetKConstant(int number);
    float GetQConstant(int number);
    uint32_t GetQBits(int number);
    // Third generation: the value of Y{number}; 31226 without descriptions.
    int32_t GetYConstant(int number);
    void SkipNumbers(int count);
    void PlaceLabel(int label);
    // typeIndex -1 (or 13): the value of K{number}; 12: Y{number} as two words at
    // destination and destination + 2; otherwise the operand's address.
    void StoreWordValue(int number, int typeIndex, int destination);
    void StoreByteValue(int value, int destination);
    void LoadOperand(int group, int type, int number);
    void LoadOperand(int group, const Operand &operand) { LoadOperand(group, operand.type, operand.number); }

    // The operand's address in the generation's map; an operand with no place raises 31221.
    int Address(int number, int typeIndex) const;
    int Generation() const { return m_map->Generation(); }
    // Data-area address of a function-block table entry.
    int WorkAreaB(int entry) const { return int(m_map->FunctionBlockB(entry) & 0xFFFF); }
    uint32_t WorkAreaA(int entry) const { return m_map->FunctionBlockA(entry); }
    const TOperandMap &Map() const { return *m_map; }
    int Bank() const { return m_bank; }
    // The record `index` of `size` bytes from `base`, cut to 16 bits (indexes read from
    // the postfix may be any number).
    static int AreaAddress(int base, int size, int64_t index) { return int((base + size * index) & 0xFFFF); }
    // Record `index` of a block element of this generation (its area and size from the row).
    int BlockRecord(const BlockTable::Row &row, int64_t index) const
    {
        const int base = row.area >= BlockTable::ClassArea ? int(m_header->blockClass[size_t(row.area - BlockTable::ClassArea)].b)
                                                           : WorkAreaB(row.area);
        return AreaAddress(base, row.size, index);
    }
    // The row of block element `code` in this generation, or null.
    const BlockTable::Row *BlockRow(int code) const { return BlockTable::Find(Generation(), code); }

protected:
    // The value of constant `type`{number} from the descriptions; noBaseError is raised
    // without descriptions, the lookup's failure when it has none.
    int32_t constantValue(int type, int number, int noBaseError);
    // Reads a number of the postfix (a negative one counts as its magnitude).
    int ReadNumber();
    void ReadOperand(int &type, int &number);
    Operand ReadOperand()
    {
        Operand operand;
        ReadOperand(operand.type, operand.number);
        return operand;
    }
    void Comment(const QString &text);
    int CurrentLine() const { return m_line; }
    void SetCurrentLine(int line) { m_line = line; }
    static QString Hex(int value) { return QString::asprintf("%Xh", unsigned(value) & 0xFFFFu); }

    void SetBank(int bank) { m_bank = bank; }
    // Lists and assembles a call of the routine at `address`.
    void emitCall(unsigned address);

    const TOperandDescription *m_descriptions;
    RoutineTable m_routines;
    Routines m_later;
    TPfxParser &m_parser;
    T180Compiler &m_emitter;
    ProgramHeaderGI *m_header = nullptr;
    std::unique_ptr<TOperandMap> m_ownMap;
    const TOperandMap *m_map = nullptr;
    int m_bank = 0;
    int m_line = -1;
};
