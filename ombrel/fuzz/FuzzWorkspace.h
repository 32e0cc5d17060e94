#pragma once

#include "ombrel/OPBase.h"

// The targets' one workspace, kept across runs (each run closes it) and never freed.
inline TOPBase *fuzzWorkspace()
{
    static TOPBase *const base = new TOPBase();
    return base;
}

// What the fuzz targets do with a workspace that loaded: check it, save it and read
// the saved bytes back.
inline void exerciseWorkspace(TOPBase *base)
{
    CheckReport report;
    base->CheckProject(report);
    QByteArray saved;
    if (base->SerializeProject(saved) == 0)
        base->ParseProject(saved);
}
