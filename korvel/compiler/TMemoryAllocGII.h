#pragma once

#include "korvel/compiler/TBaseMemoryAllocGIII.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class TBaseLadderProg;
class TCtrlAccess;
class TOperandDescription;

// The ladder program and operand descriptions an earlier compile step read: the program
// is read where it is (it outlives the allocation), the descriptions are taken over with
// the status of reading them.
struct LoadedProgram {
    TBaseLadderProg *ladder = nullptr;
    std::unique_ptr<TOperandDescription> descriptions;
    int descriptionsStatus = 0;
};

// What both later-generation allocations load and walk: the ladder program, the
// operand descriptions beside it and the project's hardware queries.
class LaterProgramFiles
{
public:
    LaterProgramFiles(TAppProgram &project, const QString &ladderPath);
    // The program and descriptions already read: no file is read.
    LaterProgramFiles(TAppProgram &project, LoadedProgram loaded);
    ~LaterProgramFiles();

    // Function-block count rule of an element: its table entry, counted by identifier
    // (highest + 1) or by instance.
    struct CountRule {
        int code;
        int entry;
        bool byIdentifier;
    };
    // Usage of the program: counts of the function-block entries (through `count`), the
    // highest R, M, D and X/L numbers, the I/O operand limits. 0 or a status.
    struct UsageRules {
        const CountRule *rules;
        int ruleCount;
        int fourthClass;   // operand type counted as the fourth class: X (2048) or L (256)
        bool checkIo;      // test I, O, E, S against the I/O map's limits
    };
    // An I/O operand beyond the I/O map's limits fails at its cell, which `failed` names
    // with the operands the controller takes.
    int ScanUsage(const UsageRules &rules, const QByteArray &ioMap, std::array<int, 4> &highest,
                  const std::function<void(int entry, bool byIdentifier, int number)> &count,
                  CodeGenCell &failed) const;
    int TextConstantCount() const;

    int status = 0;
    std::unique_ptr<TBaseLadderProg> ownLadder;
    TBaseLadderProg *ladder = nullptr;
    std::unique_ptr<TCtrlAccess> ctrl;
    std::unique_ptr<TOperandDescription> descriptions;
};

// The memory layout of a second-generation program in one bank: fills the 332-byte
// program base (identity, retained and Flash operands, function-block entries, module
// table) and places the text constants, the FIFO base and the code-area tables at the
// bank base.
class TMemoryAllocGII : public TBaseMemoryAllocGII
{
public:
    static constexpr int ErrNoProject = 30408;
    static constexpr int ErrIncompatible = 30425;
    static constexpr int ErrPidId = 30726;
    static constexpr int ErrInvalidBlock = 30732;
    static constexpr int ErrDigitalChannel = 30737;
    static constexpr int ErrAnalogChannel = 30738;
    static constexpr int ErrDataArea = 30758;
    static constexpr int ErrPidScan = 30759;
    static constexpr int ErrNvramBase = 31421;
    static constexpr int ErrRamBase = 31422;
    static constexpr int ErrFlashBase = 31424;
    static constexpr int FunctionBlocks = 21;
    static constexpr int FifoBaseSize = 108;

    TMemoryAllocGII(TAppProgram &project, const QString &ladderPath, const QByteArray &ioMap, const QByteArray &spec,
                    QByteArray &programBase);
    TMemoryAllocGII(TAppProgram &project, LoadedProgram loaded, const QByteArray &ioMap, const QByteArray &spec,
                    QByteArray &programBase);
    ~TMemoryAllocGII() override;

    int ConstructionStatus() const { return m_files.status; }
    // Fills the program base of `bank`; the code counter is then the code start.
    int AllocateMemoryGII(const QByteArray &memoryMap, int bank, const QByteArray &identification);

    uint32_t CodeCounter() const { return m_code; }
    uint32_t DataCounter() const { return m_data; }
    TBaseLadderProg &LadderProgram() { return *m_files.ladder; }
    TCtrlAccess &CtrlAccess() { return *m_files.ctrl; }
    const TOperandDescription &Descriptions() const { return *m_files.descriptions; }

    // 100, 80, 60, 40, 20 for the settings 0..4; 100 for any other.
    static int ScanPercentage(int setting);
    static bool UsesFifos(const TAppProgram &project);

protected:
    int ScanProgramUsageGII(const QByteArray &identification);
    int AllocateInstructionAreasGII(int sizeAColumn, int sizeBColumn);

    LaterProgramFiles m_files;
    std::array<int, 4> m_highest{-1, -1, -1, -1};
    uint32_t m_code = 0;
    uint32_t m_dataEnd = 0;
    uint32_t m_data = 0;
};

// The memory layout of a third-generation program in one bank: the 231-byte program
// base with the PID scan fields, L operands, and the 17-entry function-block table.
class TMemoryAllocGIII : public TBaseMemoryAllocGIII
{
public:
    TMemoryAllocGIII(TAppProgram &project, const QString &ladderPath, const QByteArray &ioMap, const QByteArray &spec,
                     QByteArray &programBase, QByteArray &blockTable);
    TMemoryAllocGIII(TAppProgram &project, LoadedProgram loaded, const QByteArray &ioMap, const QByteArray &spec,
                     QByteArray &programBase, QByteArray &blockTable);
    ~TMemoryAllocGIII() override;

    int ConstructionStatus() const { return m_files.status; }
    int AllocateMemoryGIII(int bank, const QByteArray &identification);
    int TextConstantCount() const override { return m_files.TextConstantCount(); }

    uint32_t CodeCounter() const { return m_code; }
    TBaseLadderProg &LadderProgram() { return *m_files.ladder; }
    TCtrlAccess &CtrlAccess() { return *m_files.ctrl; }
    const TOperandDescription &Descriptions() const { return *m_files.descriptions; }

protected:
    int ScanProgramUsageGIII(const QByteArray &identification);

    LaterProgramFiles m_files;
    std::array<int, 4> m_highest{-1, -1, -1, -1};
    uint32_t m_code = 0;
    uint32_t m_dataEnd = 0;
    uint32_t m_data = 0;
};
