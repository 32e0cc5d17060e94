#pragma once

// Helpers of the item-framework tests: a receiver that records the framework's
// messages, and window screenshots into the build folder.

#include "platform/MessageEvent.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QWidget>

#include <utility>

class MessageRecorder : public QObject
{
public:
    struct Msg {
        int message;
        qint64 w, l;
        QVariant data;
    };
    QList<Msg> messages;

    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e)) {
            auto *m = static_cast<platform::MessageEvent *>(e);
            messages.append({m->message(), m->wParam(), m->lParam(), m->data()});
            return true;
        }
        return QObject::event(e);
    }
    // Delivers what was posted so far and hands it over.
    QList<Msg> take()
    {
        QCoreApplication::sendPostedEvents(this);
        return std::exchange(messages, {});
    }
    static int count(const QList<Msg> &list, int message)
    {
        int n = 0;
        for (const Msg &m : list)
            n += m.message == message;
        return n;
    }
};

inline void saveScreenshot(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
