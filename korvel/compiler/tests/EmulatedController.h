#pragma once

// A first-generation controller in the emulator: the compiled image in memory at the
// code-area start, the library routines as traps, the start-up code once and then one
// scan at a time. The traps check the registers their routine receives and do its
// effect on memory; a routine the tests do not model fails the run.

#include "CodeGenFixture.h"
#include "FirmwareArithmetic.h"

#include "korvel/compiler/TBaseMemoryAllocGII.h"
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

    // A later-generation controller: the bank's image at its physical bank base, run
    // through the XPC window; the operands where `map` places them.
    EmulatedController(const TBaseMemoryAllocGII &map, int bank, const uint8_t *image, int length, uint32_t codeStart,
                       uint32_t scanStart)
        : m_map(&map), m_bank(bank), m_codeStart(codeStart), m_scanStart(scanStart)
    {
        m.enableBanking();
        m.loadPhysical(map.BankBase(bank), image, length);
        if (map.Generation() == 4) {
            // Calls go to the firmware's jump table, 5 bytes a routine.
            const uint16_t table = uint16_t(map.SpecWord(39));
            for (int id = 0; id < 30; ++id)
                m.setTrap(uint16_t(table + 5 * id), [this, id](Z80Harness &h) { routineGIII(id, h); });
            return;
        }
        for (int id = 0; id < 64; ++id)
            m.setTrap(RoutineAddress(id), [this, id](Z80Harness &h) { routine(id, h); });
    }

    // Runs the start-up code; false with the reason in error().
    bool startup() { return m_map ? runFar(m_codeStart) : run(m_header.codeStart); }
    bool scan() { return m_map ? runFar(m_scanStart) : run(m_header.scanStart); }
    const std::string &error() const { return m_error; }

    uint16_t address(int type, int number) const
    {
        const int index = type == 1 ? 0 : type == 2 ? 1 : type == 4 ? 2 : type == 8 ? 3 : 4;
        return addressOf(number, index);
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
        // Packed: 16 inputs a word in the first generation, 8 a byte in the later ones.
        const int per = m_map ? 8 : 16;
        const uint16_t packed = addressOf(number, 7);
        uint16_t w = m.word(packed);
        w = on ? uint16_t(w | (1u << (number % per))) : uint16_t(w & ~(1u << (number % per)));
        m.setWord(packed, w);
    }

    Z80Harness m;

private:
    uint16_t addressOf(int number, int index) const
    {
        if (m_map)
            return uint16_t(m_map->OperandAddress(number, index, m_bank));
        return TBaseMemoryAlloc::OperandAddress(number, index, m_header);
    }

    // A physical code address entered through the window that shows it.
    bool runFar(uint32_t physical)
    {
        if (!m_error.empty())
            return false;
        const uint8_t xpc = uint8_t((physical - 0xE000) >> 12);
        if (!m.callFar(xpc, uint16_t(0xE000 + (physical & 0xFFF)))) {
            m_error = QString::asprintf("%s at %04Xh", m.lastError(), unsigned(m.lastPc())).toStdString();
            return false;
        }
        return m_error.empty();
    }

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

    // The third generation's routines that serve the same operations through a selector
    // in A (word and float kinds) or under other ids, as the first generation's routine.
    void routineGIII(int id, Z80Harness &h)
    {
        const int selector = h.a();
        switch (id) {
        case 0: return routine(0, h);
        case 3: case 4: case 5: case 6: {
            const int op = id - 3;
            switch (selector) {
            case 0x10: return routine(id, h);
            case 0x11: return routine(14 + op, h);
            case 0x20: return routine(18 + op, h);
            case 0x21: return routine(22 + op, h);
            default: return fail(QStringLiteral("routine %1 with selector %2 is not modelled").arg(id).arg(selector));
            }
        }
        case 7:
            if (selector >= 0x10 && selector <= 0x12)
                return routine(11 + selector - 0x10, h);
            if (selector >= 0x20 && selector <= 0x22)
                return routine(28 + selector - 0x20, h);
            return fail(QStringLiteral("comparison selector %1 is not modelled").arg(selector));
        case 8: return routine(26, h);
        case 10: return routine(27, h);
        case 16: return routine(39, h);
        case 17: return routine(42, h);
        case 18: return routine(53, h);
        case 19: return routine(54, h);
        default: return fail(QStringLiteral("routine %1 is not modelled").arg(id));
        }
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
        // The later generations' M and D areas come from the controller's SpecBase record.
        const int mStart = m_map ? addressOf(0, 1) : h.groups[2].start;
        const int mCount = m_map ? m_map->SpecCount(1) : h.groups[2].count;
        const int dStart = m_map ? addressOf(0, 2) : h.groups[4].start;
        const int dCount = m_map ? m_map->SpecCount(2) : h.groups[4].count;
        const bool inM = a >= mStart && a + 2 <= mStart + 2 * mCount && size == 2;
        const bool inD = a >= dStart && a + 4 <= dStart + 4 * dCount && size == 4;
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
        case 0: // a timer, its record at HL: no time passes between these scans, its output stays off
            if (!m_map || uint16_t(hl) < m_map->FunctionBlockB(0))
                fail(QStringLiteral("timer record %1 outside the timers' area").arg(uint16_t(hl), 4, 16));
            h.setLogicA(0);
            return;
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
    const TBaseMemoryAllocGII *m_map = nullptr;
    int m_bank = 0;
    uint32_t m_codeStart = 0;
    uint32_t m_scanStart = 0;
    std::string m_error;
};

} // namespace CodeGenTest
