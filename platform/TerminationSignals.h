#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM and SIGHUP (a logout, a shutdown, a closed terminal) as a Qt signal: the
// handler only writes the signal's number into a pipe, whose reading end the event loop
// of the creating thread watches; `requested` is emitted there, where the program may end
// as its user would end it. One object at a time; its destruction gives both signals the
// handling they had before.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the pipe or a handler could not be set up (the signals then end the
    // process as they did).
    bool isActive() const { return m_active; }

signals:
    void requested(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    bool m_active = false;
};

} // namespace platform
