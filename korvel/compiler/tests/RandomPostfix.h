#pragma once

// Random postfix records of the block elements (timers, counters, PID, motors, counter
// and frequency blocks, flip-flops, logic blocks), for the tests that pin the code of
// every generation, and a hash of what a generator made of them.

#include "korvel/project/CtrlConfigStruct.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cstdint>
#include <functional>
#include <string>

namespace CodeGenTest {

class RandomPostfix
{
public:
    // `generation`: 1, 2 or 3; the later ones have no RCB, servo or step blocks, the
    // third also counts in L operands.
    RandomPostfix(uint32_t seed, int generation) : m_rng(seed), m_generation(generation), m_third(generation == 3) {}

    QByteArray build(int logics)
    {
        QByteArray out;
        for (int i = 1; i <= logics; ++i)
            out += QByteArray(":") + num(i) + "," + num(i - 1) + "," + logic() + ";";
        return out;
    }

private:
    int pick(int n) { return int(m_rng.bounded(uint32_t(n))); }
    static QByteArray num(int n) { return QByteArray::number(n).rightJustified(4, '0'); }
    QByteArray op(char type, int n) { return QByteArray(1, type) + num(n); }
    QByteArray contact() { return QByteArray(pick(2) ? "NOC(" : "NCC(") + op("RIO"[pick(3)], pick(24)) + ")"; }
    // An input of a block: the power line or a contact.
    QByteArray input() { return pick(3) == 0 ? QByteArray("HLI()") : contact(); }
    QByteArray inputs(int count)
    {
        QByteArray out = input();
        for (int i = 1; i < count; ++i)
            out += "^" + input();
        return out;
    }
    QByteArray word() { return op('M', pick(40)); }
    QByteArray preset() { return pick(2) ? word() : op('K', pick(2) ? 5 : 3); }
    QByteArray counter(const char *name)
    {
        if (m_third && pick(3) == 0)
            return QByteArray(name) + "(" + op('L', pick(8)) + "," + (pick(2) ? op('L', pick(8)) : op('Y', 2)) + ")";
        return QByteArray(name) + "(" + word() + "," + preset() + ")";
    }
    QByteArray output()
    {
        static const char *const outs[] = {"RLY", "CFP", "CFT", "SEF", "REF"};
        return QByteArray("=") + outs[pick(5)] + "(" + op(pick(2) ? 'R' : 'O', pick(16)) + ")";
    }

    QByteArray logic()
    {
        int kind = pick(11);
        while (m_generation > 1 && (kind == 4 || kind == 7))
            kind = pick(11);
        switch (kind) {
        case 0: return inputs(2) + counter("TMR") + output();
        case 1: return inputs(2) + counter("UPC") + output();
        case 2: return inputs(3) + counter("UDC") + output();
        case 3: return inputs(2) + "PID(" + op('T', pick(4)) + ")" + output();
        case 4: return inputs(3) + (pick(2) ? "SVC(" : "SMC(") + op('T', pick(2)) + "," + word() + "," + word() + ")" + output();
        case 5: return inputs(2) + "FCT(" + op('T', pick(2)) + "," + (m_third && pick(2) ? op('L', pick(8)) : word()) + ")" + output();
        case 6: return inputs(2) + "FQG(" + op('T', pick(2)) + "," + word() + "," + preset() + ")" + output();
        case 7: return contact() + "RCB(" + word() + "," + word() + "," + word() + "," + op('K', 5) + ")" + output();
        case 8: return contact() + "SCB(" + op('K', 3) + "," + word() + "," + word() + "," + word() + ")" + output();
        case 9: return contact() + output() + output();
        default: return contact() + "^" + contact() + "*" + output();
        }
    }

    QRandomGenerator m_rng;
    int m_generation;
    bool m_third;
};

// A module in the next slot of rack 0 with two frequency-generator, counter, step and
// servo channels each, so blocks T0 and T1 of these kinds find their hardware.
inline void addBlockModule(CtrlConfigStruct &c)
{
    RackConfigStruct &rack = c.racks[0];
    ModuleConfigStruct &m = rack.modules[size_t(rack.moduleCount)];
    m = ModuleConfigStruct();
    m.kind = 5002;
    m.slot = rack.moduleCount++;
    int n = 0;
    for (int kind : {4005, 4005, 4006, 4006, 4007, 4007, 4008, 4008, 4009, 4009})
        m.channels[size_t(n++)].kind = kind;
    m.channelCount = n;
}

// FNV-1a over what each call of `code` gives for a seed (the code bytes, or the error),
// folded over the seeds.
inline uint64_t goldenHash(uint32_t firstSeed, int seeds, const std::function<std::string(uint32_t)> &code)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t s = firstSeed; s < firstSeed + uint32_t(seeds); ++s)
        for (char c : code(s) + '\n') {
            h ^= uint8_t(c);
            h *= 1099511628211ull;
        }
    return h;
}

} // namespace CodeGenTest
