#pragma once

// Watches the window thread while a window's requests wait on a silent line: a 5-ms timer
// counts the ticks that got through while the port had requests outstanding, the buttons
// of the watched dialog a user could press meanwhile, and whether the dialog closed when
// asked to. Given the count of frames the controller received, it also tells which of them
// arrived while the thread was held: a frame no tick saw on the line. It keeps the longest
// gap between two ticks (the longest stall, for the record).

#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "support/Texts.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>

class SilentLineProbe
{
public:
    // Whether `text` names the silent line's failure as the request that met it says it:
    // unanswered, or held back while the line owed an earlier reply (its own or another's).
    static bool SaysLineFailure(const QString &text)
    {
        for (int status : {ScpStatus::FrameTimeout, ScpStatus::NotSentOutOfStep, ScpStatus::HeldBackAfterSent}) {
            QString cause = LoadText(status);
            StripMessageKind(cause);
            if (text.contains(cause))
                return true;
        }
        return false;
    }

    explicit SilentLineProbe(TMplComPort *port, std::function<int()> framesReceived = {})
        : m_port(port)
        , m_frames(std::move(framesReceived))
    {
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_firstFrame = m_frames ? m_frames() : 0;
        m_sinceTick.start();
        m_ticker.start(5);
    }
    // The gap since the last tick counts: a thread held to the end never ticked again.
    void stop()
    {
        if (!m_ticker.isActive())
            return;
        longestStall = std::max(longestStall, m_sinceTick.elapsed());
        m_lastFrame = m_frames ? m_frames() : 0;
        m_ticker.stop();
    }
    // The frames received between start and stop that no tick saw on the line, by their
    // index from 0 at start. Without `counted`, every frame but the last (another window's
    // request may have gone out as the watch ended); with it, the frames it accepts (those
    // of the requests under watch, which never answer).
    QList<int> framesWhileHeld(const std::function<bool(int index)> &counted = {}) const
    {
        QList<int> held;
        const int end = counted ? m_lastFrame + 1 : m_lastFrame;
        for (int f = m_firstFrame + 1; f < end; ++f)
            if (!m_seenFrames.contains(f) && (!counted || counted(f - m_firstFrame - 1)))
                held << f - m_firstFrame - 1;
        return held;
    }

    QPointer<QDialog> dialog;
    int ticksOnTheLine = 0;
    int pressable = 0;
    int closed = 0;
    qint64 longestStall = 0;

private:
    void tick()
    {
        longestStall = std::max(longestStall, m_sinceTick.restart());
        // A frame a tick saw went out while the thread ran, whether or not the port had a
        // request of its own outstanding (the link's own probe after a lost reply has none).
        if (m_frames)
            m_seenFrames.insert(m_frames());
        if (!m_port || m_port->PendingRequests() == 0)
            return;
        ++ticksOnTheLine;
        if (!dialog || !dialog->isVisible())
            return;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            pressable += b->isVisible() && b->isEnabled();
        closed += dialog->close() ? 1 : 0;
    }

    QPointer<TMplComPort> m_port;
    std::function<int()> m_frames;
    QSet<int> m_seenFrames;
    int m_firstFrame = 0;
    int m_lastFrame = 0;
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
};
