#include "korvel/hardware/ImagePosition.h"

#include "korvel/project/ModuleCatalogue.h"
#include "support/ByteBuffer.h"

#include <initializer_list>

namespace {

using ModuleCatalogue::Bus;

enum Side { Input, Output };

struct Channels {
    int operandClass;
    int count;
    int words;
};

struct Layout {
    std::initializer_list<uint8_t> ids;
    std::initializer_list<Channels> channels;
};

// Channel layouts of the modules, in visiting order.
const Layout kR4N[] = {
    {{80}, {{4006, 2, 1}}},
    {{208}, {{4002, 8, 1}, {4003, 2, 1}}},
    {{212}, {{4002, 6, 1}, {4003, 2, 1}}},
};
const Layout kR4NG3[] = {
    {{80, 82, 88}, {{4006, 2, 2}}},
    {{96}, {{4004, 1, 2}}},
    {{208, 210}, {{4002, 8, 1}, {4003, 2, 1}}},
    {{212, 214}, {{4002, 6, 1}, {4003, 2, 1}}},
};
const Layout kKYV170[] = {
    {{19}, {{4006, 1, 1}, {4004, 1, 2}}},
    {{35}, {{4002, 8, 1}, {4003, 1, 1}, {4004, 1, 2}}},
    {{51}, {{4002, 1, 1}, {4004, 1, 2}}},
};
const Layout kKYV19X[] = {
    {{19}, {{4006, 3, 2}, {4004, 1, 2}}},
    {{35}, {{4002, 8, 1}, {4003, 1, 1}, {4004, 1, 2}}},
    {{51}, {{4002, 1, 1}, {4004, 1, 2}}},
};
const Layout kYOKT990[] = {
    {{19}, {{4002, 1, 1}, {4006, 1, 1}, {4004, 1, 2}}},
};

Side sideOf(int operandClass)
{
    return operandClass == 4002 || operandClass == 4005 || operandClass == 4006 ? Input : Output;
}

template <std::size_t N>
const Layout *layoutOf(const Layout (&layouts)[N], uint8_t id)
{
    for (const Layout &l : layouts)
        for (uint8_t i : l.ids)
            if (i == id)
                return &l;
    return nullptr;
}

template <std::size_t N>
int offset(Bus bus, const Layout (&layouts)[N], int entrySize, const QByteArray &list, int operandClass,
           int number)
{
    if (list.isEmpty() || number < 0)
        return -1;
    const LeReader in(list);
    const int count = in.u8At(0);
    const bool accepted = bus == Bus::YOKT990 ? count == 1 : count >= 1 && count <= ModuleCatalogue::ModuleLimit(bus);
    if (!accepted || list.size() < 1 + qsizetype(count) * entrySize)
        return -1;
    if (operandClass == 4000 || operandClass == 4001)
        return number / 8;
    const Side side = sideOf(operandClass);
    int word = 0;
    int operand = 0;
    for (int e = 0; e < count; ++e) {
        const Layout *layout = layoutOf(layouts, in.u8At(1 + qsizetype(e) * entrySize));
        if (!layout)
            continue;
        for (const Channels &c : layout->channels) {
            for (int k = 0; k < c.count; ++k) {
                if (c.operandClass == operandClass) {
                    if (operand == number)
                        return word;
                    ++operand;
                }
                if (sideOf(c.operandClass) == side)
                    word += c.words;
            }
        }
    }
    return -1;
}

} // namespace

int YOKT990OperandOffset(const QByteArray &list, int operandClass, int number)
{
    return offset(Bus::YOKT990, kYOKT990, 3, list, operandClass, number);
}

int R4NOperandOffset(const QByteArray &list, int operandClass, int number)
{
    return offset(Bus::R4N, kR4N, 3, list, operandClass, number);
}

int R4NG3OperandOffset(const QByteArray &list, int operandClass, int number)
{
    return offset(Bus::R4NG3, kR4NG3, 4, list, operandClass, number);
}

int KYV170OperandOffset(const QByteArray &list, int operandClass, int number)
{
    return offset(Bus::KYV170, kKYV170, 3, list, operandClass, number);
}

int KYV19XOperandOffset(const QByteArray &list, int operandClass, int number)
{
    return offset(Bus::KYV19X, kKYV19X, 4, list, operandClass, number);
}

int ModelOperandOffset(int model, const QByteArray &list, int operandClass, int number)
{
    switch (model) {
    case 700: return R4NOperandOffset(list, operandClass, number);
    case 720: return R4NG3OperandOffset(list, operandClass, number);
    case 900: case 910: case 920: case 921: return KYV170OperandOffset(list, operandClass, number);
    case 902: return KYV19XOperandOffset(list, operandClass, number);
    case 950: return YOKT990OperandOffset(list, operandClass, number);
    default: return -1;
    }
}
