// Sends one private message to a message channel, as another program would:
//   channel_peer <channel> <message> <wParam> <lParam> [payload]
#include "platform/MessageChannel.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 5)
        return 2;
    const QByteArray payload = a.size() > 5 ? a.at(5).toUtf8() : QByteArray();
    return platform::MessageChannel::send(a.at(1), a.at(2).toInt(), a.at(3).toLongLong(), a.at(4).toLongLong(), payload) ? 0 : 1;
}
