#pragma once

#include "korvel/compiler/ECodeGen.h"

#include "korvel/compiler/TOperandMap.h"

#include <QByteArray>

#include <cstdint>

class TAppProgram;

// The operand address map of a second-generation controller: the controller's device
// specification record and I/O map tell where the operands, the images, the code area
// and the data-structure area lie; the code area holds the program base and two banks.
// Reads of the records are bounded by their bytes (a missing field reads 0).
class TBaseMemoryAllocGII : public TOperandMap
{
public:
    static constexpr int ProgramBaseReserve = 4096;

    // Offsets of the fields of the controller's SpecBase record.
    struct SpecLayout {
        int counts[5];     // R, M, D, then X (second) or L and X (third)
        int bases[4];      // R, M, D, L (-1 none)
        int codeSize, codeStart, flashCapacity, flashBase, dataSize, dataStart;
        int moduleList;    // count byte, then the module entries
        int moduleEntrySize;
    };
    static const SpecLayout LayoutGII;

    TBaseMemoryAllocGII(TAppProgram &project, const QByteArray &spec, const QByteArray &ioMap, QByteArray &programBase);
    ~TBaseMemoryAllocGII() override = default;

    int Generation() const override { return 2; }
    int64_t OperandAddress(int number, int typeIndex, int bank) const override;
    // Function-block entries of the program base (21 entries of 8 bytes at 90).
    uint32_t FunctionBlockB(int entry) const override;
    uint32_t FunctionBlockA(int entry) const override;

    uint32_t CodeAreaStart() const;
    uint32_t CodeAreaSize() const;
    // Room of one bank: (S - 4096) / 2, the shift done on the unsigned size.
    uint32_t BankSize() const { return (CodeAreaSize() - ProgramBaseReserve) >> 1; }
    uint32_t BankBase(int bank) const;
    void GetAreaCounters(int bank, uint32_t *code, uint32_t *dataEnd, uint32_t *data) const;
    // The counter a table mask selects for the A field (field 0: bits 13-15) or the B
    // field (field 1: bits 10-12): 0x8000/0x1000 code, 0x2000/0x400 data counter,
    // 0x4000/0x800 data-area end; null for none.
    static uint32_t *SelectAreaCounter(uint32_t *code, uint32_t *dataEnd, uint32_t *data, int field, uint16_t mask);

    int SpecCount(int cls) const;
    uint16_t SpecWord(int offset) const;
    uint32_t SpecLong(int offset) const;
    uint16_t IoWord(int offset) const;
    const QByteArray &Spec() const { return m_spec; }
    const QByteArray &IoMap() const { return m_ioMap; }
    QByteArray &ProgramBase() { return m_programBase; }
    const QByteArray &ProgramBaseRecord() const { return m_programBase; }
    TAppProgram &Project() const { return m_project; }

    // The cell a failed allocation is about (an I/O operand the controller does not have).
    CodeGenCell FailedCell;

protected:
    TBaseMemoryAllocGII(TAppProgram &project, const QByteArray &spec, const QByteArray &ioMap, QByteArray &programBase,
                        const SpecLayout &layout);
    // Address of an analog image word: image base + 2 x the operand's position on the
    // model's bus; NoPlace when the operand has none.
    int64_t AnalogAddress(int number, int operandClass, int imageOffset, bool thirdGenerationBus) const;
    virtual int64_t TextSlotAddress(int number, int bank) const;

    TAppProgram &m_project;
    const QByteArray &m_spec;
    const QByteArray &m_ioMap;
    QByteArray &m_programBase;
    const SpecLayout &m_layout;
};
