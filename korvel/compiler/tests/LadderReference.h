#pragma once

// A reference interpreter for the tests: it runs a ladder program from its grid (not
// from the postfix) one scan at a time, with power flowing from the left rail through
// the cells column by column and joining over vertical links. It knows the elements
// the emulator tests use: contacts, coils, set/reset, edges, master-relay zones,
// comparisons, bit test, arithmetic, word logic, moves and shifts.

#include "FirmwareArithmetic.h"

#include "korvel/ladder/TLdProgAcs.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace CodeGenTest {

class LadderReference
{
public:
    // The value of constant {type}{number} (K: the integer, Q: the float's bits).
    using Constant = std::function<int32_t(int type, int number)>;

    LadderReference(const TLdProgAcs &ladder, Constant k) : m_ladder(ladder), m_k(std::move(k))
    {
        // A logic runs from a line whose column 9 holds an output down to the line
        // before the next such line.
        const int lines = ladder.UsedLineCount();
        for (int line = 0; line < lines; ++line) {
            const LadderCell &cell = *ladder.CellAt(line, 9);
            if (TBaseLadElement::ElementCode(cell) != 0 && TBaseLadElement::ElementRow(cell) == 0
                && !continuesLogic(line))
                m_starts.push_back(line);
        }
        m_starts.push_back(lines);
    }

    std::map<int, uint8_t> r, o;   // logic points 00h/FFh
    std::map<int, int16_t> mWords;
    std::map<int, uint32_t> dWords; // float bits
    std::array<bool, 64> inputs{};

    uint8_t point(int type, int number) { return type == 1 ? r[number] : type == 16 ? o[number] : inputs[size_t(number)] ? 0xFF : 0; }

    // The start-up routine runs logic block 0 once, when the program has one.
    void startup() { callBlock(0); }
    void scan() { run(0, nullptr); }

private:
    // Runs the logics from index `from` up to the end of the program ("ENP") or, for a
    // logic block, up to its "EBK", whose power goes to `result`.
    void run(size_t from, bool *result)
    {
        std::vector<bool> zones; // enabled state of the open master-relay zones
        for (size_t i = from; i + 1 < m_starts.size(); ++i) {
            const int first = m_starts[i];
            const int last = m_starts[i + 1] - 1;
            const int code = TBaseLadElement::ElementCode(*m_ladder.CellAt(first, 9));
            const bool active = std::all_of(zones.begin(), zones.end(), [](bool z) { return z; });
            if (code == 40) // end of program
                return;
            if (code == 39 && result) {
                *result = evaluate(first, last)[0];
                return;
            }
            if (code == 36) {
                if (!zones.empty())
                    zones.pop_back();
                continue;
            }
            if (!active) {
                if (code == 35)
                    zones.push_back(false);
                continue;
            }
            const std::vector<bool> power = evaluate(first, last);
            if (code == 35) {
                zones.push_back(power[0]);
                if (!power[0])
                    clearZoneCoils(first);
                continue;
            }
            for (int line = first; line <= last; ++line)
                output(line, power[size_t(line - first)]);
        }
    }

    // A logic block call: the block's logics run when the input is on, and its value
    // is the power of its "EBK" logic.
    bool callBlock(int block)
    {
        for (size_t i = 0; i + 1 < m_starts.size(); ++i) {
            const LadderCell &c = at(m_starts[i], 9);
            if (TBaseLadElement::ElementCode(c) == 38 && TBaseLadElement::OperandNumber(c) == block) {
                bool value = false;
                run(i + 1, &value);
                return value;
            }
        }
        return false;
    }

    bool continuesLogic(int line) const
    {
        // An output reached over the vertical link of the line above belongs to its logic.
        return line > 0 && TBaseLadElement::HasLinkDown(*m_ladder.CellAt(line - 1, 7));
    }

    static bool isFloat(int type) { return type == 4 || type == 512; }
    int16_t value(int type, int number)
    {
        return type == 128 ? int16_t(m_k(type, number)) : mWords[number];
    }
    float floatValue(int type, int number)
    {
        if (type == 4)
            return floatOf(dWords[number]);
        if (type == 512)
            return floatOf(uint32_t(m_k(type, number)));
        return float(value(type, number));
    }
    // An integer operand, a float one converted as the firmware converts it.
    int16_t intValue(int type, int number) { return isFloat(type) ? intOf(floatValue(type, number)) : value(type, number); }

    // Power at the right edge of column 8 for each line of the logic.
    std::vector<bool> evaluate(int first, int last)
    {
        const int n = last - first + 1;
        std::vector<bool> left(size_t(n), true);
        std::vector<bool> right(size_t(n), false);
        for (int c = 0; c < 9; ++c) {
            for (int i = 0; i < n; ++i)
                right[size_t(i)] = cell(first + i, c, left[size_t(i)]);
            // Vertical links join the right edges of neighbouring lines.
            for (int i = 0; i < n;) {
                int j = i;
                bool any = right[size_t(i)];
                while (j + 1 < n && TBaseLadElement::HasLinkDown(*m_ladder.CellAt(first + j, c))) {
                    ++j;
                    any = any || right[size_t(j)];
                }
                for (int k = i; k <= j; ++k)
                    right[size_t(k)] = any;
                i = j + 1;
            }
            left = right;
        }
        return left;
    }

    const LadderCell &at(int line, int column) const { return *m_ladder.CellAt(line, column); }
    int type(int line, int column) const { return TBaseLadElement::OperandType(at(line, column)); }
    int number(int line, int column) const { return TBaseLadElement::OperandNumber(at(line, column)); }

    bool cell(int line, int column, bool in)
    {
        const LadderCell &c = at(line, column);
        const int code = TBaseLadElement::ElementCode(c);
        if (code == 0 || TBaseLadElement::ElementRow(c) != 0)
            return false;
        const int t = type(line, column), n = number(line, column);
        switch (code) {
        case 1: return in;
        case 2: return in && point(t, n);
        case 3: return in && !point(t, n);
        default: break;
        }
        if (!in && code != 5 && code != 6 && code != 7 && code != 8 && code != 9 && code != 10 && code != 11)
            return false;
        const int t2 = type(line + 1, column), n2 = number(line + 1, column);
        const int t3 = type(line + 2, column), n3 = number(line + 2, column);
        const int16_t a = intValue(t, n);
        const int16_t b = intValue(t2, n2);
        if (code >= 5 && code <= 10) {
            bool less = false, equal = false;
            if (isFloat(t)) {
                const float x = floatValue(t, n), y = floatValue(t2, n2);
                less = x < y;
                equal = x == y;
                const bool greater = x > y;
                switch (code) {
                case 5: return in && equal;
                case 6: return in && !equal;
                case 7: return in && less;
                case 8: return in && !greater;
                case 9: return in && greater;
                default: return in && !less;
                }
            }
            switch (code) {
            case 5: return in && a == b;
            case 6: return in && a != b;
            case 7: return in && a < b;
            case 8: return in && a <= b;
            case 9: return in && a > b;
            default: return in && a >= b;
            }
        }
        if (code >= 12 && code <= 15) {
            const int op = code - 12;
            if (isFloat(t)) {
                const float r = floatOperation(op, floatValue(t, n), floatValue(t2, n2));
                if (isFloat(t3))
                    dWords[n3] = bitsOf(r);
                else
                    mWords[n3] = intOf(r);
            } else if (isFloat(t3)) {
                dWords[n3] = bitsOf(floatOperation(op, a, b));
            } else {
                mWords[n3] = intOperation(op, a, b);
            }
            return true;
        }
        switch (code) {
        case 11: return in && (uint16_t(a) & uint16_t(b)) != 0;
        case 17: mWords[n3] = int16_t(a & b); return true;
        case 18: mWords[n3] = int16_t(a | b); return true;
        case 19: mWords[n3] = int16_t(a ^ b); return true;
        case 30: case 31: {
            const int count = b & 0x0F;
            const uint16_t v = uint16_t(a);
            mWords[n3] = int16_t(code == 30 ? uint16_t(v << count) : uint16_t(v >> count));
            return true;
        }
        case 37: return callBlock(n);
        case 50: {
            std::swap(mWords[n], mWords[n2]);
            return true;
        }
        case 21: {
            if (isFloat(t) || t2 == 4) {
                if (t2 == 4)
                    dWords[n2] = isFloat(t) ? (t == 4 ? dWords[n] : uint32_t(m_k(t, n))) : bitsOf(float(value(t, n)));
                else
                    mWords[n2] = intOf(floatValue(t, n));
                return true;
            }
            uint16_t word = 0;
            if (t == 1 || t == 16 || t == 8) {
                for (int i = 0; i < 16; ++i)
                    if (point(t, n + i))
                        word = uint16_t(word | (1u << i));
            } else {
                word = uint16_t(value(t, n));
            }
            if (t2 == 2) {
                mWords[n2] = int16_t(word);
            } else {
                for (int i = 0; i < 16; ++i)
                    (t2 == 1 ? r : o)[n2 + i] = (word >> i) & 1 ? 0xFF : 0x00;
            }
            return true;
        }
        default: return false;
        }
    }

    void output(int line, bool in)
    {
        const LadderCell &c = at(line, 9);
        const int code = TBaseLadElement::ElementCode(c);
        const int t = type(line, 9), n = number(line, 9);
        auto &target = t == 1 ? r : o;
        const auto rising = [&]() {
            uint8_t &w = m_edges[line];
            const uint8_t now = in ? 0xFF : 0x00;
            const bool edge = now != w && in;
            w = now;
            return edge;
        };
        switch (code) {
        case 4: target[n] = in ? 0xFF : 0x00; break;
        case 22: if (in) target[n] = 0xFF; break;
        case 23: if (in) target[n] = 0x00; break;
        case 34: target[n] = rising() ? 0xFF : 0x00; break;
        case 42: if (rising()) target[n] = uint8_t(~target[n]); break;
        case 46: if (rising()) target[n] = 0xFF; break;
        case 47: if (rising()) target[n] = 0x00; break;
        default: break;
        }
    }

    // A false master relay clears every coil up to its end, nested zones included.
    void clearZoneCoils(int line)
    {
        int nesting = 1;
        const int lines = m_ladder.UsedLineCount();
        for (int l = line + 1; l < lines && nesting > 0; ++l) {
            const int code = TBaseLadElement::ElementCode(at(l, 9));
            if (code == 35)
                ++nesting;
            else if (code == 36)
                --nesting;
            else if (code == 4)
                (type(l, 9) == 1 ? r : o)[number(l, 9)] = 0x00;
        }
    }

    const TLdProgAcs &m_ladder;
    Constant m_k;
    std::vector<int> m_starts;
    std::map<int, uint8_t> m_edges;
};

} // namespace CodeGenTest
