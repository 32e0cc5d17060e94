#pragma once

// A first-generation controller in the emulator: the compiled image in memory at the
// code-area start, the library routines as traps, the start-up code once and then one
// scan at a time. The traps check the registers their routine receives and do its
// effect on memory; a routine the tests do not model fails the run.

#include "CodeGenFixture.h"
#include "FirmwareArithmetic.h"

#include "tests/emu/Z80Harness.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace CodeGenTest {

class EmulatedController
{
public:
    EmulatedController(const TCodeGen &gen, const ProgramInfoGI &info) : m_header(gen.Header())
    {
        m.load(info.codeStart, gen.Image().data(), gen.ImageLength());
        for (int id = 0; id < 64; ++id)
            m.setTrap(RoutineAddress(id), [this, id](Z80Harness &h) { routine(id, h); });
    }

    // Runs the start-up code; false with the reason in error().
    bool startup() { return run(m_header.codeStart); }
    bool scan() { return run(m_header.scanStart); }
    const std::string &error() const { return m_error; }

    uint16_t address(int type, int number) const
    {
        const int index = type == 1 ? 0 : type == 2 ? 1 : type == 4 ? 2 : type == 8 ? 3 : 4;
        return TBaseMemoryAlloc::OperandAddress(number, index, m_header);
    }
    // A logic point (R, I, O) as 00h/FFh.
    uint8_t point(int type, int number) const { return m.memory[address(type, number)]; }
    int16_t word(int number) const { return int16_t(m.word(address(2, number))); }
    uint32_t dword(int number) const
    {
        const uint16_t a = address(4, number);
        return m.word(a) | (uint32_t(m.word(uint16_t(a + 2))) << 16);
    }
    void setDword(int number, uint32_t value)
    {
        const uint16_t a = address(4, number);
        m.setWord(a, uint16_t(value));
        m.setWord(uint16_t(a + 2), uint16_t(value >> 16));
    }
    void setWord(int number, int16_t value) { m.setWord(address(2, number), uint16_t(value)); }
    // An input as the firmware sets it: its byte and its bit of the packed image.
    void setInput(int number, bool on)
    {
        m.memory[address(8, number)] = on ? 0xFF : 0x00;
        const uint16_t packed = TBaseMemoryAlloc::OperandAddress(number, 7, m_header);
        uint16_t w = m.word(packed);
        w = on ? uint16_t(w | (1u << (number % 16))) : uint16_t(w & ~(1u << (number % 16)));
        m.setWord(packed, w);
    }

    Z80Harness m;

private:
    bool run(uint16_t address)
    {
        if (!m_error.empty())
            return false;
        if (!m.call(address)) {
            m_error = QString::asprintf("%s at %04Xh", m.lastError(), unsigned(m.lastPc())).toStdString();
            return false;
        }
        return m_error.empty();
    }

    void fail(const QString &why)
    {
        if (m_error.empty())
            m_error = why.toStdString();
    }

    // A block of 16 logic points from a word and back.
    void pointsFromWord(int type, int first, uint16_t value)
    {
        for (int i = 0; i < 16; ++i)
            m.memory[address(type, first + i)] = (value >> i) & 1 ? 0xFF : 0x00;
    }
    uint16_t wordFromPoints(int type, int first) const
    {
        uint16_t value = 0;
        for (int i = 0; i < 16; ++i)
            if (m.memory[address(type, first + i)])
                value = uint16_t(value | (1u << i));
        return value;
    }

    // The float in BC (high word) and DE (low word).
    static float bcde(Z80Harness &h) { return floatOf((uint32_t(h.reg(Z80Harness::BC)) << 16) | h.reg(Z80Harness::DE)); }
    static void setBcde(Z80Harness &h, float f)
    {
        h.setReg(Z80Harness::BC, uint16_t(bitsOf(f) >> 16));
        h.setReg(Z80Harness::DE, uint16_t(bitsOf(f)));
    }
    // The float the caller pushed (high word first), removed from the stack as the
    // routine returns.
    static float popStacked(Z80Harness &h)
    {
        const uint16_t sp = h.reg(Z80Harness::SP);
        const uint16_t ret = h.word(sp);
        const float f = floatOf(h.word(uint16_t(sp + 2)) | (uint32_t(h.word(uint16_t(sp + 4))) << 16));
        h.setWord(uint16_t(sp + 4), ret);
        h.setReg(Z80Harness::SP, uint16_t(sp + 4));
        return f;
    }
    void storeFloat(uint16_t a, float f)
    {
        checkArea(a, 4);
        m.setWord(a, uint16_t(bitsOf(f)));
        m.setWord(uint16_t(a + 2), uint16_t(bitsOf(f) >> 16));
    }
    // A result address must lie in the M or D operands of the program.
    void checkArea(uint16_t a, int size)
    {
        const ProgramHeaderGI &h = m_header;
        const bool inM = a >= h.groups[2].start && a + 2 <= h.groups[2].start + 2 * h.groups[2].count && size == 2;
        const bool inD = a >= h.groups[4].start && a + 4 <= h.groups[4].start + 4 * h.groups[4].count && size == 4;
        if (!inM && !inD)
            fail(QStringLiteral("result address %1 outside the operands").arg(a, 4, 16));
    }

    void routine(int id, Z80Harness &h)
    {
        const int16_t hl = int16_t(h.reg(Z80Harness::HL));
        const int16_t de = int16_t(h.reg(Z80Harness::DE));
        const int16_t bc = int16_t(h.reg(Z80Harness::BC));
        if (id >= 3 && id <= 6) { // integers: (DE) = HL op BC
            checkArea(uint16_t(de), 2);
            h.setWord(uint16_t(de), uint16_t(intOperation(id - 3, hl, bc)));
            h.setLogicA(0xFF);
            return;
        }
        if (id >= 14 && id <= 25) {
            const int index = id - 14;              // rows 14..17, 18..21, 22..25
            const int op = index % 4;
            if (index < 4) {                        // integers into a float at DE
                storeFloat(uint16_t(de), floatOperation(op, hl, bc));
            } else {
                const float b = bcde(h);
                const float a = popStacked(h);
                const float r = floatOperation(op, a, b);
                if (index < 8) {                    // floats into an integer at HL
                    checkArea(uint16_t(hl), 2);
                    h.setWord(uint16_t(hl), uint16_t(intOf(r)));
                } else {
                    storeFloat(uint16_t(hl), r);
                }
            }
            h.setLogicA(0xFF);
            return;
        }
        switch (id) {
        case 11: h.setLogicA(hl == de ? 0xFF : 0); return;
        case 12: h.setLogicA(hl < de ? 0xFF : 0); return;
        case 13: h.setLogicA(hl > de ? 0xFF : 0); return;
        case 26: setBcde(h, float(hl)); return;
        case 27: h.setReg(Z80Harness::HL, uint16_t(intOf(bcde(h)))); return;
        case 28: case 29: case 30: {
            const float b = bcde(h);
            const float a = popStacked(h);
            const bool r = id == 28 ? a == b : id == 29 ? a < b : a > b;
            h.setLogicA(r ? 0xFF : 0);
            return;
        }
        case 39: // HL into the 16 outputs from O{BC}
            if (bc % 16 != 0)
                fail(QStringLiteral("output block O%1 not on a word").arg(bc));
            pointsFromWord(16, bc, uint16_t(hl));
            h.setLogicA(0xFF);
            return;
        case 42: // the 16 outputs from O{HL} into HL
            if (hl % 16 != 0)
                fail(QStringLiteral("output block O%1 not on a word").arg(hl));
            h.setReg(Z80Harness::HL, wordFromPoints(16, hl));
            h.setLogicA(0xFF);
            return;
        case 53: // HL into R{BC}..R{BC + 15}
            pointsFromWord(1, bc, uint16_t(hl));
            h.setLogicA(0xFF);
            return;
        case 54: // R{HL}..R{HL + 15} into HL
            h.setReg(Z80Harness::HL, wordFromPoints(1, hl));
            h.setLogicA(0xFF);
            return;
        default:
            fail(QStringLiteral("routine %1 is not modelled").arg(id));
            return;
        }
    }

    ProgramHeaderGI m_header;
    std::string m_error;
};

} // namespace CodeGenTest
