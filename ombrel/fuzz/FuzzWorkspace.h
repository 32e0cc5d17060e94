#pragma once

#include "ombrel/OPBase.h"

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
