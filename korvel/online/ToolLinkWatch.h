#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;
class TMplComPort;

// Keeps the link seen by a tool window that sends nothing on its own (the file explorer,
// a memory dump without automatic refresh), also where no port supervisor polls the
// station: such a tool would otherwise show a lost controller as linked and a controller
// that is back as unlinked. Every period, when nothing has
// reached the station since the last tick, the watch posts the presence check on the
// port's worker; its outcome sets the station's state, which the main window shows and
// links again from, and comes back as LinkChanged without the window thread waiting.
class ToolLinkWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int Period = 10000;

    // `busy`: the tool is in the middle of its own requests (no check then).
    ToolLinkWatch(QObject *owner, TMplComPort *port, int station, std::function<bool()> busy = {});

    // The station answered its last request or check (or its state is not known yet).
    bool Linked() const;
    QTimer *Timer() const { return m_timer; }
    void Tick();

signals:
    void LinkChanged(bool linked);

private:
    QPointer<TMplComPort> m_port;
    int m_station;
    std::function<bool()> m_busy;
    QTimer *m_timer;
    bool m_pending = false;
    int m_successMark = -1;
};
