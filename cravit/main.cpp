#include "cravit/ui/TFmMain.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/UserLanguage.h"
#include "support/ui/QtMessagePresenter.h"
#include "support/ui/WindowPlacement.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CRAVIT"));
    const QStringList arguments = QApplication::arguments().mid(1);
    // One window for the user's own work: a start that names no project brings the running
    // converter to the front and ends. A start that names a project (a script's run,
    // Korvel's request) converts in a process of its own beside a running converter: the
    // run needs nothing of the other window, and two runs never write one project at once
    // (TFmMain takes the output project's lock for the run).
    const QString instance = QStringLiteral("CRAVIT");
    platform::MessageChannel channel(nullptr);
    if (!channel.listen(instance) && CravitCommandLine::Parse(arguments).input.isEmpty()
        && platform::MessageChannel::send(instance, platform::MessageChannel::kRaiseWindow))
        return 0;

    QtMessagePresenter::install();
    // The user's language, as the panel editor chooses it: Portuguese for a Portuguese or
    // Spanish system, English otherwise; a text without English shows its Portuguese.
    // Qt's dialogs and buttons follow.
    const int primary = UserDefaultLanguageId() & 0x3FF;
    SetTextLanguageFallback(true);
    SetTextLanguage(primary == 0x16 || primary == 0x0A ? 0 : 1);
    TFmMain window(arguments);
    // Another program of the user may close the window as the user would (its private
    // close message), or ask a shown window to the front (a second start naming no
    // project); nothing else is taken from the channel.
    QObject::connect(&channel, &platform::MessageChannel::messageReceived, &window, [&window](int message) {
        if (message == TFmMain::MsgClose)
            platform::postMessage(&window, TFmMain::MsgClose);
        else if (message == platform::MessageChannel::kRaiseWindow && window.isVisible())
            WindowPlacement::bringToFront(&window);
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
