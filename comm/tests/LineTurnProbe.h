#pragma once

// Tells whether the window thread turned its event loop while a request was on the line,
// however late a loaded machine lets it run: a call queued on the thread, queued again
// while nothing is on the line, so that one is always queued ahead of the next request's
// completion. It runs inside the wait when the thread is free; a thread held until the
// request ends runs it only once nothing is on the line. The requests that held the thread
// are the port's own count of synchronous waits outside an Await loop.

#include "comm/TMplComPort.h"

#include <QObject>
#include <QPointer>

#include <functional>

class LineTurnProbe
{
public:
    // `onTheLine` narrows which requests count (e.g. only once the controller fell silent).
    explicit LineTurnProbe(TMplComPort *port, std::function<bool()> onTheLine = {})
        : m_port(port)
        , m_onTheLine(std::move(onTheLine))
    {
    }

    void start()
    {
        m_heldAtStart = m_port ? m_port->HeldRequests() : 0;
        m_heldAtStop = -1;
        m_active = true;
        turnedOnTheLine = false;
        queueTurn();
    }
    void stop()
    {
        if (!m_active)
            return;
        m_heldAtStop = m_port ? m_port->HeldRequests() : 0;
        m_active = false;
    }
    // The requests that held the window thread between start and stop (or now).
    int heldRequests() const
    {
        const int end = m_heldAtStop >= 0 ? m_heldAtStop : m_port ? m_port->HeldRequests() : 0;
        return end - m_heldAtStart;
    }

    bool turnedOnTheLine = false;

private:
    void queueTurn()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                if (!m_active || turnedOnTheLine)
                    return;
                if (m_port && m_port->PendingRequests() > 0 && (!m_onTheLine || m_onTheLine()))
                    turnedOnTheLine = true;
                else
                    queueTurn();
            },
            Qt::QueuedConnection);
    }

    QPointer<TMplComPort> m_port;
    std::function<bool()> m_onTheLine;
    QObject m_context;
    bool m_active = false;
    int m_heldAtStart = 0;
    int m_heldAtStop = -1;
};
