/*
 * Asks the port for a presence check from a timer tick, but only while the port is ready, the tool
 * is idle and no check is outstanding. The success count kept between ticks tells whether other
 * traffic already proved the link.
 */
#include "korvel/online/ToolLinkWatch.h"

#include "comm/TMplComPort.h"

#include <QTimer>

ToolLinkWatch::ToolLinkWatch(QObject *owner, TMplComPort *port, int station, std::function<bool()> busy)
    : QObject(owner), m_port(port), m_station(station), m_busy(std::move(busy)), m_timer(new QTimer(this))
{
    m_timer->setInterval(Period);
    connect(m_timer, &QTimer::timeout, this, &ToolLinkWatch::Tick);
    if (!port)
        return;
    m_successMark = port->SuccessCount();
    connect(port, &TMplComPort::OnStationState, this, [this](TMplComPort *, int station, int state) {
        if (station == m_station && state != TMplComPort::StationUnknown)
            emit LinkChanged(state == TMplComPort::StationOk);
    });
    m_timer->start();
}

bool ToolLinkWatch::Linked() const
{
    return m_port && m_port->GetStationState(m_station) != TMplComPort::StationFailed;
}

void ToolLinkWatch::Tick()
{
    if (!m_port || m_pending || (m_busy && m_busy()))
        return;
    // A port that is not ready is reopened by the port supervisor's own timer.
    if (m_port->PortState() != TMplComPort::PortReady)
        return;
    // Requests of the tool reached the station since the last tick: it answers.
    const int count = m_port->SuccessCount();
    if (count > m_successMark && m_port->GetStationState(m_station) == TMplComPort::StationOk) {
        m_successMark = count;
        return;
    }
    // The callback can outlive the watch, so it holds a QPointer instead of this. It takes the
    // count again so that the check's own success, say 5 to 6, does not pass for tool traffic at
    // the next tick.
    QPointer<ToolLinkWatch> self(this);
    const int r = m_port->CheckStationAsync(m_station, [self](int) {
        if (!self)
            return;
        self->m_pending = false;
        if (self->m_port)
            self->m_successMark = self->m_port->SuccessCount();
    });
    // A check that was not accepted leaves nothing pending, so the next tick tries again.
    m_pending = r == 0;
}
