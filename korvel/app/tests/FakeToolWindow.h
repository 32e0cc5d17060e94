#pragma once

#include "platform/MessageEvent.h"

#include <QList>
#include <QObject>

// A window reached by messages only (the debugger when it is freed, the terminal
// display): records the messages it receives.
class FakeToolWindow : public QObject
{
    Q_OBJECT
public:
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        messages << QList<qint64>{m->message(), m->wParam(), m->lParam()};
        return true;
    }
    QList<QList<qint64>> messages;
};
