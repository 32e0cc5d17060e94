#pragma once

// Watches the window thread while a window's requests wait on a silent line: a 5-ms timer
// counts the ticks that got through while the port had requests outstanding, the buttons
// of the watched dialog a user could press meanwhile, and whether the dialog closed when
// asked to; it keeps the longest gap between two ticks (the longest stall, for the
// record).

#include "comm/TMplComPort.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

class SilentLineProbe
{
public:
    explicit SilentLineProbe(TMplComPort *port) : m_port(port)
    {
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_sinceTick.start();
        m_ticker.start(5);
    }
    void stop() { m_ticker.stop(); }

    QPointer<QDialog> dialog;
    int ticksOnTheLine = 0;
    int pressable = 0;
    int closed = 0;
    qint64 longestStall = 0;

private:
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

    QPointer<TMplComPort> m_port;
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
};
