// The installed programs in real windows, driven only from outside as a user drives them:
// pointer moves, clicks and keys given through XTest to the X server the programs show
// their windows on, and the answers read back from that server (window titles, and the
// footer's pixels where only a picture tells). Each program starts from the installed
// prefix with an empty home and a runtime folder of its own.
//
// usage: realwindow_run <prefix> <work folder> <screenshots folder> [check...]
// The checks (all when none is named): hover, help. Each prints PASS or
// FAIL with what it saw; the run fails when one check fails. Screenshots of each step go
// to the screenshots folder as realwindow_<step>.png.

#include "tests/xuser/XUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <X11/keysym.h>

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

    bool startKorvel()
    {
        if (programs.count(QStringLiteral("korvel")))
            return true;
        start(QStringLiteral("korvel"), {});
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
        checks = {QStringLiteral("hover"), QStringLiteral("help")};
    for (const QString &c : checks) {
        if (c == QLatin1String("hover"))
            run.hover();
        else if (c == QLatin1String("help"))
            run.help();
    }
    run.shot(QStringLiteral("end"));
    for (auto &[id, p] : run.programs) {
        p->kill();
        p->waitForFinished(20000);
    }
    std::printf("realwindow_run: %d check(s) failed\n", run.failures);
    return run.failures == 0 ? 0 : 1;
}
