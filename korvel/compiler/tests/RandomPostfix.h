#pragma once

// Random postfix records of the block elements (timers, counters, PID, motors, counter
// and frequency blocks, flip-flops, logic blocks), for the tests that pin the code of
// every generation, and a hash of what a generator made of them.

#include "korvel/project/CtrlConfigStruct.h"

#include <QByteArray>
#include <QByteArrayList>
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
    // Every draw is a statement of its own, so that the program a seed gives does not
    // depend on the compiler's order of evaluating operands. Within an element the
    // parts are drawn from the last to the first: the pinned hashes were made so.
    int pick(int n) { return int(m_rng.bounded(uint32_t(n))); }
    static QByteArray num(int n) { return QByteArray::number(n).rightJustified(4, '0'); }
    static QByteArray op(char type, int n) { return QByteArray(1, type) + num(n); }
    QByteArray contact()
    {
        const int n = pick(24);
        const char type = "RIO"[pick(3)];
        const bool open = pick(2);
        return QByteArray(open ? "NOC(" : "NCC(") + op(type, n) + ")";
    }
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
        if (m_third && pick(3) == 0) {
            const QByteArray second = pick(2) ? op('L', pick(8)) : op('Y', 2);
            const QByteArray first = op('L', pick(8));
            return QByteArray(name) + "(" + first + "," + second + ")";
        }
        const QByteArray second = preset();
        const QByteArray first = word();
        return QByteArray(name) + "(" + first + "," + second + ")";
    }
    QByteArray output()
    {
        static const char *const outs[] = {"RLY", "CFP", "CFT", "SEF", "REF"};
        const int n = pick(16);
        const char type = pick(2) ? 'R' : 'O';
        const char *const name = outs[pick(5)];
        return QByteArray("=") + name + "(" + op(type, n) + ")";
    }
    static QByteArray block(const char *name, const QByteArrayList &operands)
    {
        return QByteArray(name) + "(" + operands.join(',') + ")";
    }

    QByteArray logic()
    {
        int kind = pick(11);
        while (m_generation > 1 && (kind == 4 || kind == 7))
            kind = pick(11);
        const QByteArray out = output();
        switch (kind) {
        case 0: {
            const QByteArray b = counter("TMR");
            return inputs(2) + b + out;
        }
        case 1: {
            const QByteArray b = counter("UPC");
            return inputs(2) + b + out;
        }
        case 2: {
            const QByteArray b = counter("UDC");
            return inputs(3) + b + out;
        }
        case 3: {
            const QByteArray b = block("PID", {op('T', pick(4))});
            return inputs(2) + b + out;
        }
        case 4: {
            const QByteArray w2 = word();
            const QByteArray w1 = word();
            const QByteArray t = op('T', pick(2));
            const QByteArray b = block(pick(2) ? "SVC" : "SMC", {t, w1, w2});
            return inputs(3) + b + out;
        }
        case 5: {
            const QByteArray w = m_third && pick(2) ? op('L', pick(8)) : word();
            const QByteArray b = block("FCT", {op('T', pick(2)), w});
            return inputs(2) + b + out;
        }
        case 6: {
            const QByteArray p = preset();
            const QByteArray w = word();
            const QByteArray b = block("FQG", {op('T', pick(2)), w, p});
            return inputs(2) + b + out;
        }
        case 7: {
            const QByteArray w3 = word();
            const QByteArray w2 = word();
            const QByteArray w1 = word();
            const QByteArray b = block("RCB", {w1, w2, w3, op('K', 5)});
            return contact() + b + out;
        }
        case 8: {
            const QByteArray w3 = word();
            const QByteArray w2 = word();
            const QByteArray w1 = word();
            const QByteArray b = block("SCB", {op('K', 3), w1, w2, w3});
            return contact() + b + out;
        }
        case 9: {
            const QByteArray first = output();
            return contact() + first + out;
        }
        default: {
            const QByteArray second = contact();
            return contact() + "^" + second + "*" + out;
        }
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
