#pragma once

// Watches the window thread while a window's requests wait on a silent line: a 5-ms timer
// counts the ticks that got through while the port had requests outstanding, the buttons
// of the watched dialog a user could press meanwhile, and whether the dialog closed when
// asked to. The requests that held the thread are the port's own count of synchronous
// waits outside an Await loop, so that a loaded machine, which only makes the ticks late,
// never passes for a held thread. It keeps the longest gap between two ticks (the longest
// stall, for the record). A loaded machine can also keep the thread from running for the
// whole of a short wait, so that few ticks or none fall within it: whether the thread
// turned its event loop while a request was on the line is told by a call queued on it
// until one is (turnedOnTheLine). Queued before the request was, it runs ahead of the
// request's completion, so inside the wait when the thread is free, however late it runs;
// a thread held until the request ends runs it only once nothing is on the line.

#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "support/Texts.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <functional>

class SilentLineProbe
{
public:
    // Whether `text` names the silent line's failure as the request that met it says it:
    // unanswered, a reply cut off (the controller fell silent while it answered), or held
    // back while the line owed an earlier reply (its own or another's). Which of them a
    // request meets first depends on what else was on the line as it fell silent.
    static bool SaysLineFailure(const QString &text)
    {
        for (int status : {ScpStatus::FrameTimeout, ScpStatus::CharTimeout, ScpStatus::NotSentOutOfStep,
                           ScpStatus::HeldBackAfterSent}) {
            QString cause = LoadText(status);
            StripMessageKind(cause);
            // Whole, or as the clause after a colon of another text.
            if (text.contains(cause) || text.contains(AsClause(cause)))
                return true;
        }
        return false;
    }

    explicit SilentLineProbe(TMplComPort *port)
        : m_port(port)
    {
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_heldAtStart = heldNow();
        m_heldAtStop.clear();
        m_sinceTick.start();
        m_ticker.start(5);
        turnedOnTheLine = false;
        queueTurn();
    }
    // The gap since the last tick counts: a thread held to the end never ticked again.
    void stop()
    {
        if (!m_ticker.isActive())
            return;
        longestStall = std::max(longestStall, m_sinceTick.elapsed());
        m_heldAtStop = heldNow();
        m_ticker.stop();
    }
    // The requests (of `command`, or of any with -1) that held the window thread between
    // start and stop.
    int heldRequests(int command = -1) const
    {
        const QHash<int, int> end = m_ticker.isActive() || m_heldAtStop.isEmpty() ? heldNow() : m_heldAtStop;
        return end.value(command) - m_heldAtStart.value(command);
    }

    QPointer<QDialog> dialog;
    int ticksOnTheLine = 0;
    bool turnedOnTheLine = false;
    // Called in that turn, while the request is on the line (e.g. to look at the window).
    std::function<void()> onTheLine;
    int pressable = 0;
    int closed = 0;
    qint64 longestStall = 0;

private:
    // Queued again while nothing is on the line, so that one is always queued ahead of
    // the next request's completion.
    void queueTurn()
    {
        QMetaObject::invokeMethod(
            &m_ticker,
            [this] {
                if (!m_ticker.isActive() || turnedOnTheLine)
                    return;
                if (m_port && m_port->PendingRequests() > 0) {
                    turnedOnTheLine = true;
                    if (onTheLine)
                        onTheLine();
                } else
                    queueTurn();
            },
            Qt::QueuedConnection);
    }

    void tick()
    {
        longestStall = std::max(longestStall, m_sinceTick.restart());
        if (!m_port || m_port->PendingRequests() == 0)
            return;
        ++ticksOnTheLine;
        if (!dialog || !dialog->isVisible())
            return;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            pressable += b->isVisible() && b->isEnabled();
        closed += dialog->close() ? 1 : 0;
    }

    // The port's held counts: any request under -1, and each command seen.
    QHash<int, int> heldNow() const
    {
        QHash<int, int> counts;
        if (!m_port)
            return counts;
        counts.insert(-1, m_port->HeldRequests());
        for (int command = 0; command < 256; ++command)
            if (const int n = m_port->HeldRequests(command))
                counts.insert(command, n);
        return counts;
    }

    QPointer<TMplComPort> m_port;
    QHash<int, int> m_heldAtStart;
    QHash<int, int> m_heldAtStop;
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
};
