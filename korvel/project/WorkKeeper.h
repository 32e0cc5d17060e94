#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

// Keeps what the open windows hold in memory (the ladder editor's program, comments and
// operand descriptions, the debugger's inspect list) in the work folder shortly after it
// changed, so that a run ended abnormally leaves it for the next start to offer back.
// One timer serves them all: a change starts it, and when it runs out each window writes
// what it holds.
class WorkKeeper : public QObject
{
public:
    static constexpr int DelayMs = 1500;

    explicit WorkKeeper(QObject *parent = nullptr);

    // `keep` runs for `owner` until it is removed or `owner` is destroyed.
    void Add(QObject *owner, std::function<void()> keep);
    void Remove(QObject *owner);
    // Something a keep writes changed: every keep runs within DelayMs. Further changes
    // do not put it off, so that work typed without a pause is kept too.
    void Changed();
    // A keep is due (a change not yet written).
    bool Pending() const { return m_timer.isActive(); }

private:
    void keepAll();

    QTimer m_timer;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_keeps;
};
