#pragma once

#include <QEvent>
#include <QVariant>

class QObject;

namespace platform {

// A private window message: a QEvent whose type is the message number (for example
// 51262 or 49555), carrying the two message parameters and, where a message needs
// more, a value. Receivers handle it in QObject::event() or customEvent().
class MessageEvent : public QEvent
{
public:
    MessageEvent(int message, qint64 wParam, qint64 lParam, QVariant data = {});
    ~MessageEvent() override;

    int message() const { return int(type()); }
    qint64 wParam() const { return m_wParam; }
    qint64 lParam() const { return m_lParam; }
    const QVariant &data() const { return m_data; }

    // True when `event` is a private message (of any number, or of `message`).
    static bool isMessage(const QEvent *event, int message = 0);

private:
    qint64 m_wParam;
    qint64 m_lParam;
    QVariant m_data;
};

// Queues a message to `receiver`; it is delivered by the receiver thread's event
// loop. Safe to call from any thread. Returns false for a null receiver.
bool postMessage(QObject *receiver, int message, qint64 wParam = 0, qint64 lParam = 0, QVariant data = {});

// Delivers a message at once on the calling thread and returns the value the
// receiver stored with setMessageResult() (0 when it stored none).
qint64 sendMessage(QObject *receiver, int message, qint64 wParam = 0, qint64 lParam = 0, QVariant data = {});

// Called by a receiver while it handles a sent message.
void setMessageResult(QEvent *event, qint64 result);

} // namespace platform
