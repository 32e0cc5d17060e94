#pragma once

// The I/O module of the benchmarks' controllers, as the hardware configuration records it.

#include "korvel/project/CtrlConfigStruct.h"

namespace benchproject {

// 16 digital inputs, 16 digital outputs, 2 analog inputs and 2 analog outputs.
inline void fillIoChannels(ModuleConfigStruct &m)
{
    int n = 0;
    for (int kind : {4001, 4002, 4003, 4004})
        for (int i = 0; i < (kind <= 4002 ? 16 : 2); ++i)
            m.channels[size_t(n++)].kind = kind;
    m.channelCount = n;
}

} // namespace benchproject
