#pragma once

#include "platform/MessageEvent.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>

#include <utility>

// Records the private messages posted to it; Drain() delivers the queued ones first.
class MessageRecorder : public QObject
{
public:
    MessageRecorder()
    {
        static int argc = 1;
        static char arg0[] = "app_tests";
        static char *argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    // (message, wParam) of every message received, in order.
    QList<std::pair<int, qint64>> Drain()
    {
        QCoreApplication::sendPostedEvents(this);
        return std::exchange(m_received, {});
    }

protected:
    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e)) {
            const auto *m = static_cast<platform::MessageEvent *>(e);
            m_received.append({m->message(), m->wParam()});
            return true;
        }
        return QObject::event(e);
    }

private:
    QList<std::pair<int, qint64>> m_received;
};
