#pragma once

// The debugger engine's reads answer as events: helpers that run them to their end.

#include "korvel/online/TDebuggerCom.h"
#include "tests/CoreTestApp.h"

namespace debugtest {

// Until the engine's probes and poll reads have answered.
inline bool settle(TDebuggerCom &com)
{
    return ProcessEventsUntil([&com] { return !com.Busy(); }, 30000);
}

// The read blocks of the watch set once its probes have answered.
inline int buildNow(TDebuggerCom &com)
{
    settle(com);
    return com.BuildBlocks();
}

// One poll cycle to its end: the result of its reads, or why it did not start.
inline int pollNow(TDebuggerCom &com)
{
    settle(com);
    const int r = com.Poll();
    if (r != 0 || !com.Busy())
        return r;
    settle(com);
    return com.LastPollResult();
}

} // namespace debugtest
