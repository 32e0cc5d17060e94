#include "korvel/project/WorkKeeper.h"

WorkKeeper::WorkKeeper(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { keepAll(); });
}

void WorkKeeper::Add(QObject *owner, std::function<void()> keep)
{
    Remove(owner);
    m_keeps.emplace_back(owner, std::move(keep));
}

void WorkKeeper::Remove(QObject *owner)
{
    std::erase_if(m_keeps, [owner](const auto &k) { return k.first.isNull() || k.first == owner; });
}

void WorkKeeper::Changed()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void WorkKeeper::keepAll()
{
    // A keep may open a message box, and a window may go meanwhile: each runs from a copy.
    const auto keeps = m_keeps;
    for (const auto &[owner, keep] : keeps)
        if (owner)
            keep();
}
