/*
 * Turns operand numbers into controller addresses by reading the specification record, the I/O map
 * and the program base at the time of each call. Field offsets come from the layout given at
 * construction, which lets a derived map reuse the same arithmetic on another record format.
 * OperandAddress is the central dispatcher: plain operands are computed in place, analog words go
 * through the bus position of the project's model, and texts through the virtual slot function.
 * Code-area and bank functions supply the starting counters for allocation.
 */
#include "korvel/compiler/TBaseMemoryAllocGII.h"

#include "comm/ControllerBases.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/hardware/ImagePosition.h"
#include "support/ByteBuffer.h"

// Count indexes 3 and 4 share offset 6, so either one reads the X count. The -1 marks the absent L
// base.
const TBaseMemoryAllocGII::SpecLayout TBaseMemoryAllocGII::LayoutGII = {
    {0, 2, 4, 6, 6}, {8, 10, 12, -1}, 16, 20, 24, 26, 30, 32, SpecBaseGII::Areas, 3,
};

TBaseMemoryAllocGII::TBaseMemoryAllocGII(TAppProgram &project, const QByteArray &spec, const QByteArray &ioMap,
                                         QByteArray &programBase)
    : TBaseMemoryAllocGII(project, spec, ioMap, programBase, LayoutGII)
{
}

// The records are held by reference, so they must outlive the map, and a later change to their
// bytes shows in the next lookup.
TBaseMemoryAllocGII::TBaseMemoryAllocGII(TAppProgram &project, const QByteArray &spec, const QByteArray &ioMap,
                                         QByteArray &programBase, const SpecLayout &layout)
    : m_project(project), m_spec(spec), m_ioMap(ioMap), m_programBase(programBase), m_layout(layout)
{
}

uint16_t TBaseMemoryAllocGII::SpecWord(int offset) const
{
    // A negative offset stands for a field this layout lacks and reads as 0.
    return offset < 0 ? 0 : LeReader(m_spec).u16At(offset);
}

uint32_t TBaseMemoryAllocGII::SpecLong(int offset) const
{
    return LeReader(m_spec).u32At(offset);
}

int TBaseMemoryAllocGII::SpecCount(int cls) const
{
    return SpecWord(m_layout.counts[cls]);
}

uint16_t TBaseMemoryAllocGII::IoWord(int offset) const
{
    return LeReader(m_ioMap).u16At(offset);
}

uint32_t TBaseMemoryAllocGII::CodeAreaStart() const
{
    return SpecLong(m_layout.codeStart);
}

uint32_t TBaseMemoryAllocGII::CodeAreaSize() const
{
    return SpecLong(m_layout.codeSize);
}

uint32_t TBaseMemoryAllocGII::BankBase(int bank) const
{
    // The reserve lies before bank 0, and the banks follow each other. For a code area of 69632
    // bytes BankSize is 32768, so bank 1 begins 36864 bytes after the area start.
    return CodeAreaStart() + uint32_t(bank) * BankSize() + ProgramBaseReserve;
}

void TBaseMemoryAllocGII::GetAreaCounters(int bank, uint32_t *code, uint32_t *dataEnd, uint32_t *data) const
{
    *code = BankBase(bank);
    *data = SpecWord(m_layout.dataStart);
    *dataEnd = *data + SpecWord(m_layout.dataSize);
}

uint32_t *TBaseMemoryAllocGII::SelectAreaCounter(uint32_t *code, uint32_t *dataEnd, uint32_t *data, int field,
                                                 uint16_t mask)
{
    // Exactly one bit of the field may be set, otherwise the result is null. The 0x4000 and 0x800
    // bits mean the end of the data area here.
    const uint16_t bits = field == 0 ? uint16_t(mask & 0xE000) : uint16_t(mask & 0x1C00);
    if (bits == (field == 0 ? 0x8000 : 0x1000))
        return code;
    if (bits == (field == 0 ? 0x2000 : 0x400))
        return data;
    if (bits == (field == 0 ? 0x4000 : 0x800))
        return dataEnd;
    return nullptr;
}

uint32_t TBaseMemoryAllocGII::FunctionBlockB(int entry) const
{
    return LeReader(m_programBase).u16At(ProgramBaseGII::FunctionBlocks + 8 * entry);
}

uint32_t TBaseMemoryAllocGII::FunctionBlockA(int entry) const
{
    // An entry begins with the B word, so the 32-bit A value starts at byte 2.
    return LeReader(m_programBase).u32At(ProgramBaseGII::FunctionBlocks + 8 * entry + 2);
}

int64_t TBaseMemoryAllocGII::AnalogAddress(int number, int operandClass, int imageOffset, bool third) const
{
    const int model = m_project.GetControllerConfig()->modelCode;
    // Each bus variant serves its own models; another model has no analog place at all, whatever
    // the number.
    const bool served = third ? (model == 720 || model == 902)
                              : (model == 700 || model == 900 || model == 910 || model == 920 || model == 921
                                 || model == 950);
    if (!served)
        return NoPlace;
    const LeReader in(m_spec);
    const int count = in.u8At(m_layout.moduleList);
    // The list passed on keeps its leading count byte and ends after the counted entries, so bytes
    // of later specification fields are not taken for modules.
    const QByteArray list = m_spec.mid(m_layout.moduleList, 1 + qsizetype(count) * m_layout.moduleEntrySize);
    const int position = ModelOperandOffset(model, list, operandClass, number);
    if (position < 0)
        return NoPlace;
    // Image words are 2 bytes, so position 3 is 6 bytes past the image base.
    return (int64_t(IoWord(imageOffset)) + 2 * int64_t(position)) & 0xFFFF;
}

int64_t TBaseMemoryAllocGII::TextSlotAddress(int number, int bank) const
{
    // A slot takes 50 bytes: text 2 starts 100 bytes into the bank.
    return int64_t(BankBase(bank)) + 50 * int64_t(number);
}

int64_t TBaseMemoryAllocGII::OperandAddress(int number, int typeIndex, int bank) const
{
    const int64_t n = number;
    int64_t address = 0;
    switch (typeIndex) {
    case 0: address = SpecWord(m_layout.bases[0]) + n; break;
    case 1: address = SpecWord(m_layout.bases[1]) + 2 * n; break;
    case 2: address = SpecWord(m_layout.bases[2]) + 4 * n; break;
    case 3: address = IoWord(IoMapGII::InputImage) + n; break;
    case 4: address = IoWord(IoMapGII::OutputImage) + n; break;
    // Analog results return directly, past the 16-bit cut below, so that NoPlace reaches the
    // caller unchanged. Generation() is virtual and selects the bus variant.
    case 5: return AnalogAddress(number, 4002, IoMapGII::AnalogInputImage, Generation() == 4);
    case 6: return AnalogAddress(number, 4003, IoMapGII::AnalogOutputImage, Generation() == 4);
    // The I/O map word is an offset within the image, and each byte holds eight inputs: input 19
    // is in byte 2 of the digital part.
    case 7: address = IoWord(IoMapGII::InputImage) + IoWord(IoMapGII::DigitalInputs) + n / 8; break;
    case 8: address = IoWord(IoMapGII::OutputImage) + IoWord(IoMapGII::DigitalOutputs) + n / 8; break;
    // 25 M words per text, counted down from the top of the M area.
    case 9: address = SpecWord(m_layout.bases[1]) + 2 * (int64_t(SpecCount(1)) - 25 * (n + 1)); break;
    // Slots lie in the code area, whose start is a 32-bit value, so this address must not be cut
    // to 16 bits.
    case 10: return TextSlotAddress(number, bank);
    default: return 0;
    }
    return address & 0xFFFF;
}
