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

// The third generation's KYV19X with its processor and one module; `withChannels` gives
// that module the I/O channels above.
template <typename AppConfig>
inline void kyv19xController(AppConfig &d, bool withChannels)
{
    CtrlConfigStruct &c = d.ctrl;
    c = CtrlConfigStruct();
    c.modelCode = 902;
    c.rackCount = 1;
    c.racks[0].moduleCount = 2;
    int slot = 0;
    for (const int32_t code : {108900000, 108500000}) {
        c.racks[0].modules[size_t(slot)].code = code;
        c.racks[0].modules[size_t(slot)].slot = slot;
        ++slot;
    }
    c.racks[0].modules[0].kind = 5001;
    if (withChannels) {
        c.racks[0].modules[1].kind = 5002;
        fillIoChannels(c.racks[0].modules[1]);
    }
    d.permissionMask = 0xFFFF;
}

} // namespace benchproject
