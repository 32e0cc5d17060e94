#include "cravit/CravitTexts.h"
#include "cravit/ui/TFmMain.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/UserLanguage.h"
#include "support/ui/QtMessagePresenter.h"
#include "support/ui/WindowPlacement.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// Whether the user chose the window system (the environment or Qt's -platform option).
bool platformChosen(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0)
            return true;
    return false;
}

// The window systems tried when the user chose none: those the session names, then the
// offscreen one. A conversion named on the command line needs no screen (a server, a
// script over ssh); only the window does, and its start says so when none was found.
QByteArray platformsToTry()
{
    QByteArray list;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        list += "wayland;";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        list += "xcb;";
    return list + "offscreen";
}

// While the application starts, Qt's warnings of the window systems tried in vain (a
// display that cannot be reached) are left out: the program says itself what it lacks.
QtMessageHandler g_handler = nullptr;
void withoutPlatformProbes(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg && context.category && std::strncmp(context.category, "qt.qpa", 6) == 0)
        return;
    if (g_handler) {
        g_handler(type, context, text);
        return;
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

} // namespace

int main(int argc, char **argv)
{
    const bool chosen = platformChosen(argc, argv);
    if (!chosen) {
        qputenv("QT_QPA_PLATFORM", platformsToTry());
        g_handler = qInstallMessageHandler(withoutPlatformProbes);
    }
    QApplication app(argc, argv);
    if (!chosen) {
        qInstallMessageHandler(g_handler);
        // Programs started from here choose their own window system.
        qunsetenv("QT_QPA_PLATFORM");
    }
    // No window can be seen on the offscreen fallback nor on a platform chosen that shows
    // none (offscreen, minimal).
    const QString platformName = QGuiApplication::platformName();
    const bool noScreen = platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal");
    QApplication::setApplicationName(QStringLiteral("CRAVIT"));
    const QStringList arguments = QApplication::arguments().mid(1);
    const CravitCommandLine commandLine = CravitCommandLine::Parse(arguments);

    // The user's language, as the panel editor chooses it: Portuguese for a Portuguese or
    // Spanish system, English otherwise; a text without English shows its Portuguese.
    // Qt's dialogs and buttons follow.
    const int primary = UserDefaultLanguageId() & 0x3FF;
    SetTextLanguageFallback(true);
    SetTextLanguage(primary == 0x16 || primary == 0x0A ? 0 : 1);

    // One window for the user's own work: a start that names no project brings the running
    // converter to the front and ends. A start that names a project (a script's run,
    // Korvel's request) converts in a process of its own beside a running converter: the
    // run needs nothing of the other window, and two runs never write one project at once
    // (TFmMain takes the output project's lock for the run). A conversion named whole on
    // the command line shows no window to bring to the front, so it does not take the
    // channel: a start beside it that names no project shows its own window.
    const QString instance = QStringLiteral("CRAVIT");
    platform::MessageChannel channel(nullptr);
    if (!commandLine.autoMode() && !channel.listen(instance) && commandLine.input.isEmpty()
        && platform::MessageChannel::send(instance, platform::MessageChannel::kRaiseWindow))
        return 0;

    // Without a screen the window cannot be worked with: a start that names no project
    // says so in one line. One that names its project converts without the window.
    if (noScreen && commandLine.input.isEmpty()) {
        const QString line = chosen ? LoadText(CravitText::NoScreenOnPlatform).arg(platformName)
                                    : LoadText(CravitText::NoScreen);
        std::fprintf(stderr, "cravit: %s\n", line.toLocal8Bit().constData());
        return 1;
    }

    QtMessagePresenter::install();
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
    // The window shows but for a command-line run, and for a start naming only its input
    // where no window can be seen (it ends at once, naming -O).
    const bool unseen = window.WindowCanBeSeen && !window.WindowCanBeSeen();
    if (!window.AutoMode() && !(window.AskMode() && unseen))
        window.show();
    if (window.FormCreate() != 0)
        return window.ExitCode();
    const int loop = app.exec();
    return loop != 0 ? loop : window.ExitCode();
}
