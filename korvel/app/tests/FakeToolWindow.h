#pragma once

#include "platform/MessageEvent.h"

#include <QList>
#include <QObject>
#include <QPoint>

// Stands in for the ladder editor and the debugger: answers the editor calls and
// records the messages it receives.
class FakeToolWindow : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int SaveIfModified() { return ++saves, 0; }
    Q_INVOKABLE QPoint GetCursor() { return QPoint(4, 2); }
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        messages << QList<qint64>{m->message(), m->wParam(), m->lParam()};
        return true;
    }
    int saves = 0;
    QList<QList<qint64>> messages;
};
