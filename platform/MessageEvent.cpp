#include "platform/MessageEvent.h"

#include <QCoreApplication>
#include <QObject>

namespace platform {
namespace {

class SentMessageEvent : public MessageEvent
{
public:
    using MessageEvent::MessageEvent;
    qint64 result = 0;
};

} // namespace

MessageEvent::MessageEvent(int message, qint64 wParam, qint64 lParam, QVariant data)
    : QEvent(static_cast<QEvent::Type>(message))
    , m_wParam(wParam)
    , m_lParam(lParam)
    , m_data(std::move(data))
{
}

bool MessageEvent::isMessage(const QEvent *event, int message)
{
    if (!event || !dynamic_cast<const MessageEvent *>(event))
        return false;
    return message == 0 || int(event->type()) == message;
}

bool postMessage(QObject *receiver, int message, qint64 wParam, qint64 lParam, QVariant data)
{
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new MessageEvent(message, wParam, lParam, std::move(data)));
    return true;
}

qint64 sendMessage(QObject *receiver, int message, qint64 wParam, qint64 lParam, QVariant data)
{
    if (!receiver)
        return 0;
    SentMessageEvent ev(message, wParam, lParam, std::move(data));
    QCoreApplication::sendEvent(receiver, &ev);
    return ev.result;
}

void setMessageResult(QEvent *event, qint64 result)
{
    if (auto *sent = dynamic_cast<SentMessageEvent *>(event))
        sent->result = result;
}

} // namespace platform
