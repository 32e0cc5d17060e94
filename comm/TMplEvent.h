#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

// An event object shared between threads: set by one side, waited for by the other.
// A manual-reset event stays set until Reset(); an auto-reset event is taken (reset)
// by the wait that sees it.
class TMplEvent
{
public:
    explicit TMplEvent(bool manualReset, bool initiallySet = false)
        : m_manual(manualReset), m_set(initiallySet) {}

    TMplEvent(const TMplEvent &) = delete;
    TMplEvent &operator=(const TMplEvent &) = delete;

    void Set()
    {
        QMutexLocker lock(&m_mutex);
        m_set = true;
        if (m_manual)
            m_cond.wakeAll();
        else
            m_cond.wakeOne();
    }

    void Reset()
    {
        QMutexLocker lock(&m_mutex);
        m_set = false;
    }

    bool IsSet() const
    {
        QMutexLocker lock(&m_mutex);
        return m_set;
    }

    // Waits up to `ms` milliseconds (negative: without limit). True when the event
    // was set; an auto-reset event is then reset.
    bool Wait(int ms)
    {
        QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
        QMutexLocker lock(&m_mutex);
        while (!m_set) {
            if (!m_cond.wait(&m_mutex, deadline))
                break;
        }
        if (!m_set)
            return false;
        if (!m_manual)
            m_set = false;
        return true;
    }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_cond;
    const bool m_manual;
    bool m_set;
};
