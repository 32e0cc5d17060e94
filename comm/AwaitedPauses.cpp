/*
 * Fills empty pause slots with a wait on the port and empties just those again on destruction, so
 * a slot set beforehand keeps its function.
 */
#include "comm/AwaitedPauses.h"

#include "comm/TMplComPort.h"

#include <QTimer>

AwaitedPauses::AwaitedPauses(TMplComPort *port, std::initializer_list<Pause *> pauses, QObject *owner)
    : m_owner(owner), m_owned(owner != nullptr)
{
    if (!port)
        return;
    const QPointer<TMplComPort> guarded(port);
    for (Pause *pause : pauses) {
        if (!pause || *pause)
            continue;
        *pause = [guarded](int ms) { Wait(guarded, ms); };
        m_set.push_back(pause);
    }
}

AwaitedPauses::~AwaitedPauses()
{
    if (m_owned && !m_owner)
        return;
    for (Pause *pause : m_set)
        *pause = nullptr;
}

void AwaitedPauses::Wait(const QPointer<TMplComPort> &port, int ms)
{
    if (!port || ms <= 0)
        return;
    TMplComPort *p = port.data();
    p->Await([p, ms](TMplComPort::AsyncDone done) {
        // With the port as context object, Qt drops the callback if the port is destroyed before
        // the time is up.
        QTimer::singleShot(ms, p, [done] { done(0, {}); });
        return 0;
    });
}
