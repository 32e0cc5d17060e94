// The installed programs in real windows, driven only from outside as a user drives them:
// pointer moves, clicks and keys given through XTest to the X server the programs show
// their windows on, and the answers read back from that server (window titles, and the
// footer's pixels where only a picture tells). Each program starts from the installed
// prefix with an empty home and a runtime folder of its own. Places inside a window are
// taken from its top left corner, for the sizes the windows open with.
//
// usage: realwindow_run <prefix> <work folder> <screenshots folder> [check...]
// The checks (all when none is named): hover, help, tcp-link. Each prints PASS or
// FAIL with what it saw; the run fails when one check fails. Screenshots of each step go
// to the screenshots folder as realwindow_<step>.png.

#include "tests/xuser/XUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <X11/keysym.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

struct Run {
    QString prefix, work, shots;
    XUser u;
    int failures = 0;
    std::map<QString, std::unique_ptr<QProcess>> programs;

    // ------------------------------------------------------------------ programs

    // Starts an installed program with an empty home and a runtime folder of its own.
    QProcess *start(const QString &name, const QStringList &arguments, const QString &tag = QString())
    {
        const QString id = tag.isEmpty() ? name : tag;
        const QString home = work + QStringLiteral("/home-") + id;
        QDir().mkpath(home);
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work + QStringLiteral("/run-") + id);
        env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
        env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The sanitizer settings the suite runs under (a sanitizer build's suppressions and
        // where its reports go), as the programs of the other tests get them.
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(name))
                env.insert(QLatin1String(name), qEnvironmentVariable(name));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(home);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardOutputFile(work + QStringLiteral("/") + id + QStringLiteral(".log"));
        p->start(prefix + QStringLiteral("/bin/") + name, arguments);
        p->waitForStarted(20000);
        QProcess *raw = p.get();
        programs[id] = std::move(p);
        return raw;
    }

    void stop(const QString &id)
    {
        auto it = programs.find(id);
        if (it == programs.end())
            return;
        it->second->kill();
        it->second->waitForFinished(20000);
        programs.erase(it);
    }

    // ------------------------------------------------------------------ the screen

    // Waits until the screen has not changed for `quietMs` (bounded): the programs have
    // answered the last input.
    void settle(int quietMs = 60)
    {
        QElapsedTimer t, quiet;
        t.start();
        quiet.start();
        while (t.elapsed() < 5000) {
            if (u.pumpDamage(5))
                quiet.restart();
            else if (quiet.elapsed() >= quietMs)
                return;
        }
    }

    // Waits (bounded) for a shown window that `match` accepts.
    bool waitWindow(const std::function<bool(const XUser::Window &)> &match, XUser::Window &found, int boundMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < boundMs) {
            const std::vector<XUser::Window> all = u.windows();
            for (auto it = all.rbegin(); it != all.rend(); ++it)
                if (match(*it)) {
                    found = *it;
                    return true;
                }
            u.pumpDamage(20);
        }
        return false;
    }
    bool waitTitle(const QString &title, XUser::Window &found, int boundMs = 30000)
    {
        return waitWindow([&](const XUser::Window &w) { return !w.popup && w.title == title; }, found, boundMs);
    }
    // Waits (bounded) until no shown window has `title`.
    bool waitGone(const QString &title, int boundMs = 20000)
    {
        XUser::Window w;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < boundMs) {
            if (!u.find([&](const QString &s) { return s == title; }, w))
                return true;
            u.pumpDamage(20);
        }
        return false;
    }

    void shot(const QString &step)
    {
        u.grab(QRect(0, 0, 1280, 1024)).save(shots + QStringLiteral("/realwindow_") + step + QStringLiteral(".png"));
    }

    // How many pixels of two pictures of the same place differ.
    static int difference(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return a.width() * a.height();
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }

    QString titles()
    {
        QStringList out;
        for (const XUser::Window &w : u.windows())
            if (!w.popup)
                out << (QLatin1Char('"') + w.title + QLatin1Char('"'));
        return out.join(QLatin1Char(' '));
    }

    void result(const char *check, bool ok, const QString &seen)
    {
        std::printf("%s %s: %s\n", ok ? "PASS" : "FAIL", check, qPrintable(seen));
        std::fflush(stdout);
        if (!ok)
            ++failures;
    }

    void key(std::initializer_list<unsigned long> chord)
    {
        u.keys(chord);
        settle();
    }

    // ------------------------------------------------------------------ the checks

    XUser::Window korvel;

    // Korvel started once under `tag` (its home and runtime folder).
    bool startKorvel(const QString &tag = QStringLiteral("korvel"))
    {
        if (programs.count(tag))
            return true;
        start(QStringLiteral("korvel"), {}, tag);
        if (!waitTitle(QStringLiteral("KORVEL"), korvel, 60000)) {
            result("korvel starts", false, QStringLiteral("no window titled KORVEL; shown: ") + titles());
            return false;
        }
        settle(200);
        return true;
    }

    // The footer: the main window's last rows, but for the lights at its right end. A
    // message there hides the footer's panels, so that it shows also where an open menu
    // covers the message's text.
    QRect footer() const
    {
        return QRect(korvel.rect.left() + 2, korvel.rect.bottom() - 20, korvel.rect.width() - 70, 18);
    }
    // Whether the footer differs from `empty` right of screen column `from` (a menu's edge).
    bool footerChanged(const QImage &empty, int from = 0)
    {
        const QImage now = u.grab(footer());
        const int x0 = std::max(0, from - footer().left());
        return difference(now.copy(x0, 0, now.width() - x0, now.height()), empty.copy(x0, 0, empty.width() - x0, empty.height())) > 20;
    }

    // Hovering the disabled commands of Korvel's menus and tool bar with the pointer shows
    // their reasons in the footer: every menu walked from top to bottom (the pointer
    // passes over enabled entries on its way, as a user's does), then the tool bar.
    void hover()
    {
        if (!startKorvel())
            return;
        u.move(korvel.rect.center());
        settle();
        const QImage empty = u.grab(footer());

        // The first menu, opened with a click on its title; the next ones with Right.
        u.move(QPoint(korvel.rect.left() + 25, korvel.rect.top() + 10));
        settle();
        u.click();
        settle();
        int menusWithReason = 0;
        QStringList walked;
        unsigned long last = 0;
        for (int menu = 0; menu < 8; ++menu) {
            XUser::Window popup;
            if (!waitWindow([&](const XUser::Window &w) { return w.popup && w.id != last && w.rect.height() > 30; },
                            popup, 5000))
                break;
            last = popup.id;
            bool shown = false;
            for (int y = popup.rect.top() + 4; y < popup.rect.bottom() - 3 && !shown; y += 5) {
                u.move(QPoint(popup.rect.left() + 30, y));
                settle();
                if (footerChanged(empty, popup.rect.right() + 2)) {
                    shown = true;
                    shot(QStringLiteral("hover_menu_%1").arg(menu));
                }
            }
            walked << QStringLiteral("%1%2").arg(menu).arg(shown ? QStringLiteral("+") : QStringLiteral("-"));
            menusWithReason += shown;
            // Back on the title row of the menu bar, then the next menu.
            u.move(QPoint(popup.rect.left() + 30, popup.rect.top() + 4));
            settle();
            key({XK_Right});
        }
        key({XK_Escape});
        key({XK_Escape});
        u.move(korvel.rect.center());
        settle(200);
        const bool cleared = !footerChanged(empty);
        result("hover: menus", menusWithReason > 0 && cleared,
               QStringLiteral("menus walked (+ a reason shown, - none): %1; footer empty again after: %2")
                   .arg(walked.join(QLatin1Char(' ')), cleared ? QStringLiteral("yes") : QStringLiteral("no")));

        // The tool bar: the rows under the menu bar, walked left to right.
        bool toolShown = false;
        for (int y = korvel.rect.top() + 30; y <= korvel.rect.top() + 60 && !toolShown; y += 6)
            for (int x = korvel.rect.left() + 4; x < korvel.rect.left() + 320 && !toolShown; x += 6) {
                u.move(QPoint(x, y));
                settle();
                if (footerChanged(empty)) {
                    toolShown = true;
                    shot(QStringLiteral("hover_toolbar"));
                }
            }
        u.move(korvel.rect.center());
        settle();
        result("hover: tool bar", toolShown, toolShown ? QStringLiteral("a disabled button's reason in the footer")
                                                        : QStringLiteral("the footer stayed empty"));
    }

    // F1 opens the page of the window in use: the main window's, then the ladder
    // editor's on a new project whose controller is chosen through the windows.
    void help()
    {
        if (!startKorvel())
            return;
        u.move(korvel.rect.center());
        settle();
        pressF1("help: F1 in the main window", QStringLiteral("Ambiente de programação"), QStringLiteral("help_main"));

        // A new project (Ctrl+N, a name, Enter), its controller (Projeto > Configuração
        // do controlador: the first of the list, OK), then the editor (F9).
        key({XK_Control_L, XK_n});
        XUser::Window dialog;
        const bool asked = waitWindow([&](const XUser::Window &w) { return !w.popup && w.id != korvel.id && !w.title.isEmpty(); },
                                      dialog, 20000);
        if (!asked) {
            result("help: F1 in the ladder editor", false, QStringLiteral("no project dialog; shown: ") + titles());
            return;
        }
        u.type(QStringLiteral("ESTRADA"));
        key({XK_Return});
        waitGone(dialog.title);
        key({XK_Alt_L, XK_p});
        key({XK_c});
        key({XK_c});
        key({XK_Return});
        XUser::Window setup;
        if (!waitTitle(QStringLiteral("Configuração do Equipamento"), setup, 20000)) {
            shot(QStringLiteral("help_setup_missing"));
            result("help: F1 in the ladder editor", false, QStringLiteral("no controller setup; shown: ") + titles());
            key({XK_Escape});
            return;
        }
        // The controller list at the top right of the window: opened with a click, its
        // first entry chosen, then OK (the window's default button).
        u.move(QPoint(setup.rect.left() + setup.rect.width() * 3 / 4, setup.rect.top() + 57));
        settle();
        u.click();
        settle(200);
        key({XK_Down});
        key({XK_Return});
        shot(QStringLiteral("help_setup"));
        key({XK_Return});
        waitGone(setup.title);
        key({XK_F9});
        XUser::Window editor;
        const bool opened = waitWindow([&](const XUser::Window &w) { return !w.popup && w.title.startsWith(QStringLiteral("Editor Ladder")); },
                                       editor, 20000);
        if (!opened) {
            shot(QStringLiteral("help_editor_missing"));
            result("help: F1 in the ladder editor", false, QStringLiteral("no editor window; shown: ") + titles());
            return;
        }
        settle(200);
        pressF1("help: F1 in the ladder editor", QStringLiteral("Editor ladder"), QStringLiteral("help_editor"));
    }

    // A free port on the loopback, as the system hands one out.
    static int freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        int port = 0;
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr *>(&a), n) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
            port = ntohs(a.sin_port);
        if (s >= 0)
            ::close(s);
        return port;
    }

    // Whether something listens on the loopback at `port`.
    static bool listening(int port)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        const bool ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        if (s >= 0)
            ::close(s);
        return ok;
    }

    // Where the main window tells whether a controller is linked: the first panel of its
    // information row ("Modo Offline", else the controller's firmware) and the
    // controller's lamp at the right end of the footer (green while linked).
    QRect linkPanel() const
    {
        return QRect(korvel.rect.left() + 2, korvel.rect.bottom() - 40, 150, 14);
    }
    bool lampGreen()
    {
        const QImage lamp = u.grab(QRect(korvel.rect.right() - 12, korvel.rect.bottom() - 13, 5, 5));
        int green = 0;
        for (int y = 0; y < lamp.height(); ++y)
            for (int x = 0; x < lamp.width(); ++x) {
                const QColor c = lamp.pixelColor(x, y);
                green += c.green() > 150 && c.red() < 120 && c.blue() < 120;
            }
        return green > 5;
    }
    // Waits (bounded) until `ready` holds, looking again on each change of the screen.
    bool waitFor(const std::function<bool()> &ready, int boundMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < boundMs) {
            if (ready())
                return true;
            u.pumpDamage(200);
        }
        return ready();
    }

    // A click at `at` inside `w` (client coordinates), then the screen settled.
    void clickAt(const XUser::Window &w, QPoint at)
    {
        u.move(w.rect.topLeft() + at);
        settle();
        u.click();
        settle(100);
    }
    // The text field at `at` inside `w` emptied and filled with `text`; Tab leaves it
    // (Return there would confirm the window).
    void fill(const XUser::Window &w, QPoint at, const QString &text)
    {
        clickAt(w, at);
        key({XK_Control_L, XK_a});
        u.type(text);
        settle();
        key({XK_Tab});
    }

    // A generation-4 controller double answering on a loopback TCP port: the channel,
    // its link to station 1 and the station set through the windows, the main window
    // links to it; the double killed, the main window goes offline.
    void tcpLink()
    {
        // A Korvel of its own: what earlier checks opened stays out of the way.
        stop(QStringLiteral("korvel"));
        if (!startKorvel(QStringLiteral("korvel-tcp")))
            return;
        u.move(korvel.rect.center());
        settle();
        const QImage offline = u.grab(linkPanel());
        const int port = freePort();
        start(QStringLiteral("scp_double"),
              {QStringLiteral("--generation"), QStringLiteral("4"), QStringLiteral("--station"), QStringLiteral("1"),
               QStringLiteral("--tcp"), QString::number(port)},
              QStringLiteral("double"));
        if (!waitFor([&] { return listening(port); }, 20000)) {
            result("tcp-link: linked", false, QStringLiteral("the double does not listen on port %1").arg(port));
            return;
        }

        // Comunicação > Configurar comunicação (the menu's first entry), clicked.
        clickAt(korvel, QPoint(263, 8));
        XUser::Window menu;
        if (waitWindow([&](const XUser::Window &w) { return w.popup && w.rect.height() > 30; }, menu, 5000))
            clickAt(menu, QPoint(60, 10));
        // A window the user waits for; its absence fails the check (with a picture).
        const auto opened = [&](const QString &title, const QString &step, XUser::Window &w) {
            if (waitTitle(title, w, 20000)) {
                settle(200);
                return true;
            }
            shot(QStringLiteral("tcp_") + step);
            result("tcp-link: linked", false, QStringLiteral("no \"%1\"; shown: %2").arg(title, titles()));
            return false;
        };
        XUser::Window cfg;
        if (!opened(QStringLiteral("Configuração do driver de comunicação"), QStringLiteral("settings_missing"), cfg))
            return;
        // Controlador: the channel Ethernet, TCP-IP / UDP; Ethernet: a new channel to the
        // double's port; Associações: station 1 on that channel; then Confirma.
        clickAt(cfg, QPoint(41, 110));
        clickAt(cfg, QPoint(331, 229));
        clickAt(cfg, QPoint(143, 24));
        clickAt(cfg, QPoint(84, 376));
        clickAt(cfg, QPoint(52, 54));
        fill(cfg, QPoint(526, 110), QStringLiteral("127.0.0.1"));
        fill(cfg, QPoint(526, 138), QString::number(port));
        shot(QStringLiteral("tcp_channel"));
        clickAt(cfg, QPoint(230, 24));
        clickAt(cfg, QPoint(55, 79));
        clickAt(cfg, QPoint(344, 54));
        clickAt(cfg, QPoint(455, 348));
        shot(QStringLiteral("tcp_links"));
        key({XK_Alt_L, XK_f});
        if (!waitGone(cfg.title)) {
            shot(QStringLiteral("tcp_settings_refused"));
            result("tcp-link: linked", false, QStringLiteral("the settings stayed open; shown: ") + titles());
            key({XK_Escape});
            return;
        }

        // With no station chosen yet the main window says so: its message answered.
        XUser::Window said;
        if (waitWindow([&](const XUser::Window &w) { return !w.popup && w.title == QStringLiteral("Korvel") && w.rect.width() > 50; }, said, 20000)) {
            settle(200);
            shot(QStringLiteral("tcp_no_station"));
            key({XK_Return});
            waitGone(said.title);
        }

        // The station: the main window's station field opens its dialog.
        clickAt(korvel, QPoint(106, korvel.rect.height() - 58));
        XUser::Window station;
        if (!opened(QStringLiteral("Endereço do controlador"), QStringLiteral("station_missing"), station))
            return;
        key({XK_Control_L, XK_a});
        u.type(QStringLiteral("1"));
        settle();
        shot(QStringLiteral("tcp_station"));
        key({XK_Alt_L, XK_f});
        waitGone(station.title);
        u.move(korvel.rect.center());
        settle();

        const bool linked = waitFor([&] { return lampGreen() && difference(u.grab(linkPanel()), offline) > 20; }, 60000);
        shot(QStringLiteral("tcp_linked"));
        result("tcp-link: linked", linked, QStringLiteral("port %1; lamp %2; shown: %3")
                                               .arg(port)
                                               .arg(lampGreen() ? QStringLiteral("green") : QStringLiteral("not green"),
                                                    titles()));
        if (!linked)
            return;

        // The controller goes away: the station fails within a poll period.
        stop(QStringLiteral("double"));
        const bool dropped = waitFor([&] { return !lampGreen() && difference(u.grab(linkPanel()), offline) <= 20; }, 90000);
        shot(QStringLiteral("tcp_offline"));
        result("tcp-link: offline after the double is killed", dropped,
               QStringLiteral("lamp %1; information panel %2; shown: %3")
                   .arg(lampGreen() ? QStringLiteral("green") : QStringLiteral("not green"),
                        difference(u.grab(linkPanel()), offline) <= 20 ? QStringLiteral("as offline") : QStringLiteral("not as offline"),
                        titles()));
    }

    // F1 in the active window: the help window titled `page` shows (its picture saved as
    // `step`), then it is closed (Alt+F4 of the window manager).
    void pressF1(const char *check, const QString &page, const QString &step)
    {
        key({XK_F1});
        XUser::Window help;
        const bool shown = waitTitle(page, help, 20000);
        shot(step);
        result(check, shown, QStringLiteral("shown: ") + titles());
        if (shown) {
            key({XK_Alt_L, XK_F4});
            waitGone(help.title);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: realwindow_run <prefix> <work folder> <screenshots folder> [check...]\n");
        return 2;
    }
    Run run;
    run.prefix = args[1];
    run.work = args[2];
    run.shots = args[3];
    QDir().mkpath(run.shots);
    if (const std::string why = run.u.open(nullptr, true); !why.empty()) {
        std::fprintf(stderr, "realwindow_run: %s\n", why.c_str());
        return 1;
    }
    QStringList checks = args.mid(4);
    if (checks.isEmpty())
        checks = {QStringLiteral("hover"), QStringLiteral("help"), QStringLiteral("tcp-link")};
    for (const QString &c : checks) {
        if (c == QLatin1String("hover"))
            run.hover();
        else if (c == QLatin1String("help"))
            run.help();
        else if (c == QLatin1String("tcp-link"))
            run.tcpLink();
    }
    run.shot(QStringLiteral("end"));
    for (auto &[id, p] : run.programs) {
        p->kill();
        p->waitForFinished(20000);
    }
    std::printf("realwindow_run: %d check(s) failed\n", run.failures);
    return run.failures == 0 ? 0 : 1;
}
