#include "cravit/ui/TFmMain.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/UserLanguage.h"
#include "support/ui/QtMessagePresenter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CRAVIT"));
    // A second converter ends at once; the running one is left as it is.
    const QString instance = QStringLiteral("CRAVIT");
    if (platform::MessageChannel::isActive(instance))
        return 0;
    platform::MessageChannel channel(nullptr);
    channel.listen(instance);

    QtMessagePresenter::install();
    // The user's language, as the panel editor chooses it: Portuguese for a Portuguese or
    // Spanish system, English otherwise; a text without English shows its Portuguese.
    // Qt's dialogs and buttons follow.
    const int primary = UserDefaultLanguageId() & 0x3FF;
    SetTextLanguageFallback(true);
    SetTextLanguage(primary == 0x16 || primary == 0x0A ? 0 : 1);
    TFmMain window(QApplication::arguments().mid(1));
    // Another program of the user may close the window as the user would (its private
    // close message); nothing else is taken from the channel.
    QObject::connect(&channel, &platform::MessageChannel::messageReceived, &window, [&window](int message) {
        if (message == TFmMain::MsgClose)
            platform::postMessage(&window, TFmMain::MsgClose);
    });
    // A window that was never shown does not end the program by closing.
    QObject::connect(&window, &TFmMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!window.AutoMode())
        window.show();
    if (window.FormCreate() != 0)
        return window.ExitCode();
    const int loop = app.exec();
    return loop != 0 ? loop : window.ExitCode();
}
