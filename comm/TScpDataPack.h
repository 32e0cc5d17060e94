#pragma once

#include "comm/ScpCommSettings.h"
#include "comm/ScpLinkStatistics.h"
#include "comm/ScpRequestBlock.h"
#include "comm/TMplEvent.h"

#include <QMutex>
#include <QString>

#include <cstdint>

class QObject;

// One request package of the pool: a settings record for the settings requests, the
// request block and the completion event. The block's address fields stay 0; what
// they stand for in the caller's process travels in the fields below.
class TScpDataPack
{
public:
    TScpDataPack() = default;
    TScpDataPack(const TScpDataPack &) = delete;
    TScpDataPack &operator=(const TScpDataPack &) = delete;

    ScpCommSettings settings;
    ScpRequestBlock block;
    TMplEvent event{true};

    // Settings file name (requests 0, 3, 4) or phone number (request 7).
    QString text;
    // Where an asynchronous completion goes; none means the main window.
    QObject *completionTarget = nullptr;
    // The link's statistics, returned by request 0 (none in server mode).
    const ScpLinkStatistics *statistics = nullptr;

    // Hand-over between the caller and the worker. The worker marks the package done
    // when it has finished with it; a caller whose wait timed out marks it abandoned
    // and leaves it to the pool, which takes it back once it is done.
    QMutex handOver;
    bool posted = false;
    bool done = false;
    bool abandoned = false;

    // Clears the package for its next use (taken from the pool).
    void Clear()
    {
        QMutexLocker lock(&handOver);
        block = ScpRequestBlock{};
        text.clear();
        completionTarget = nullptr;
        statistics = nullptr;
        posted = done = abandoned = false;
        event.Reset();
    }
};
