#pragma once

#include "korvel/compiler/ECodeGen.h"
#include "korvel/compiler/TBaseMemoryAlloc.h"

#include <QString>

#include <memory>

class TAppProgram;
class TBaseLadderProg;
class TCtrlAccess;
class TOperandDescription;
class TMmiApi;

// The memory layout of a first-generation program: where every operand, image, work
// area and controller table lives. AllocateMemory fills the program header and leaves
// the code, NVRAM and RAM counters behind the allocated areas.
class TMemoryAlloc : public TBaseMemoryAlloc
{
public:
    static constexpr int ErrNoExtension = 30066;
    static constexpr int ErrNoProject = 30408;
    static constexpr int ErrRamOverflow = 30719;
    static constexpr int ErrNvramOverflow = 30720;
    static constexpr int ErrProgramArea = 30721;
    static constexpr int ErrPidId = 30726;
    static constexpr int ErrInvalidBlock = 30732;
    static constexpr int ErrDigitalChannel = 30737;
    static constexpr int ErrAnalogChannel = 30738;
    static constexpr int ErrVariableType = 31221;
    static constexpr int ErrNvramBase = 31421;
    static constexpr int ErrRamBase = 31422;

    // Function-block table rows of the elements that have one.
    static int FunctionBlockEntry(int elementCode);

    // Loads the ladder program at `ladderPath` and the operand descriptions beside it
    // (extension ODF); the status of the last load is ConstructionStatus().
    TMemoryAlloc(TAppProgram &project, const QString &ladderPath);
    // The ladder program and the operand descriptions already in memory (the program is
    // read where it is and outlives this object, the descriptions are taken over); no
    // file is read.
    TMemoryAlloc(TAppProgram &project, TBaseLadderProg &ladder, std::unique_ptr<TOperandDescription> descriptions);
    ~TMemoryAlloc() override;
    TMemoryAlloc(const TMemoryAlloc &) = delete;
    TMemoryAlloc &operator=(const TMemoryAlloc &) = delete;

    int ConstructionStatus() const { return m_constructionStatus; }
    int AllocateMemory(ProgramHeaderGI &header, const ProgramInfoGI &info);
    // The cell a failed allocation is about (an I/O operand the configuration lacks).
    CodeGenCell FailedCell;

    uint16_t CodeCounter() const { return m_codeCounter; }
    uint16_t NvramCounter() const { return m_nvramCounter; }
    uint16_t RamCounter() const { return m_ramCounter; }
    uint16_t EndOfTables() const { return m_endOfTables; }

    TBaseLadderProg &LadderProgram() { return *m_ladder; }
    TCtrlAccess &CtrlAccess() { return *m_ctrl; }
    TAppProgram &Project() { return m_project; }

protected:
    int ScanProgramUsage(ProgramHeaderGI &header, const ProgramInfoGI &info);
    void FillHeaderIdentity(ProgramHeaderGI &header, const ProgramInfoGI &info);
    // The flash layout and the hardware configuration's flags and I/O map.
    int FillHeaderLayout(ProgramHeaderGI &header);
    // The counts and operands one ladder cell needs.
    int CountCellUse(ProgramHeaderGI &header, int line, int column, int lines);
    int CountBlockUse(ProgramHeaderGI &header, int code, int number, int line, int column, int lines);
    int CountTableMoveUse(ProgramHeaderGI &header, int line, int column, int lines);
    void FillHeaderSettings(ProgramHeaderGI &header);
    int MarkOperandUse(ProgramHeaderGI &header, int kind, int number);
    struct AreaRow {
        int entry;
        int size;
        int area; // 0 RAM, 1 NVRAM
    };
    void AllocateTableEntries(HeaderTableEntryGI *table, const AreaRow *rows, int count);
    int AllocateBlock(HeaderTableEntryGI &entry, int field, uint16_t mask, int size);
    int AllocateInstructionAreas(ProgramHeaderGI &header);
    int AllocateTerminalTables(ProgramHeaderGI &header);

    TAppProgram &m_project;
    std::unique_ptr<TBaseLadderProg> m_ownLadder;
    TBaseLadderProg *m_ladder = nullptr;
    std::unique_ptr<TCtrlAccess> m_ctrl;
    std::unique_ptr<TOperandDescription> m_descriptions;
    std::unique_ptr<TMmiApi> m_mmi;
    int m_constructionStatus = 0;
    uint16_t m_codeCounter = 0;
    uint16_t m_nvramCounter = 0;
    uint16_t m_ramCounter = 0;
    uint16_t m_endOfTables = 0;
};
