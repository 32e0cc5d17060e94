// The installed programs in real windows, driven only from outside as a user drives them:
// pointer moves, clicks and keys given through XTest to the X server the programs show
// their windows on, and the answers read back from that server (window titles, and the
// footer's pixels where only a picture tells). Each program starts from the installed
// prefix with an empty home and a runtime folder of its own. Places inside a window are
// taken from its top left corner, for the sizes the windows open with.
//
// usage: realwindow_run <prefix> <work folder> <screenshots folder> [check...]
// The checks (all when none is named): hover, help, windows (Korvel's windows offline and
// with a project), tcp-link (with F1 in the debugger of a program loaded into the linked
// double and the online windows: the dumps, which must also fit a 1024x768 screen, and the
// module windows), panel (Ombrel and the panel double, then its windows), two-doubles (the
// channel switched from serial to Ethernet with a new port in one Confirma, then F5: the
// load reaches the double on the new port, nothing the other; named only).
// Every window visited must stand wholly on the screen and answer F1 with its page; the
// list of them is printed at the end and written to the screenshots folder as
// realwindow_windows_<size>_<lang>.txt. The pass is the screen's size and the programs'
// language (REALWINDOW_SCREEN, REALWINDOW_LANG: pt, or en under C.UTF-8, where each
// window's title is also checked for Portuguese). The windows check ends with a second
// Korvel start naming a missing project, the panel check with a second Ombrel start
// handing it another project while its own is modified. Each
// prints PASS or FAIL with what it saw; the run fails when one check fails. Screenshots
// of each step go to the screenshots folder as realwindow_<size>_<lang>_<step>.png. Named only, "walk"
// gives figures instead: Korvel's windows pinged from outside while the controller is
// stopped (see walk(); bench/x_walk.sh runs it). Menus are typed into one chord at a time,
// each waiting for the menu's answer to show (menuKey), so a loaded machine is waited for.

#include "tests/ImmutableMark.h"
#include "tests/xuser/XUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <X11/keysym.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace {

struct Run {
    QString prefix, work, shots;
    XUser u;
    int failures = 0;
    std::map<QString, std::unique_ptr<QProcess>> programs;

    // ------------------------------------------------------------------ the pass

    // The pass: the programs' language (Portuguese, or English under C.UTF-8) and the
    // screen's size, as run.sh started the X server (REALWINDOW_LANG, REALWINDOW_SCREEN).
    bool english = false;
    QSize screenSize{1280, 1024};
    QString passName() const
    {
        return QStringLiteral("%1x%2_%3").arg(screenSize.width()).arg(screenSize.height()).arg(english ? "en" : "pt");
    }
    // A text the programs show, in the pass's language.
    QString T(const char *pt, const char *en) const { return QString::fromUtf8(english ? en : pt); }
    // A key that differs between the languages (a menu entry's mnemonic).
    unsigned long K(unsigned long pt, unsigned long en) const { return english ? en : pt; }
    using Keys = std::vector<std::vector<unsigned long>>;
    const Keys &K(const Keys &pt, const Keys &en) const { return english ? en : pt; }

    // A window's title in both languages. The English pass reaches a window under either
    // (one still in Portuguese is reported, not missed); an empty English title takes any
    // new window there. `elsewhere`: the window's texts are being moved to the string
    // tables on another branch, so a Portuguese title is reported without failing.
    struct Title {
        QString pt, en;
        bool elsewhere = false;
    };
    Title title(const char *pt, const char *en, bool elsewhere = false) const
    {
        return {QString::fromUtf8(pt), QString::fromUtf8(en), elsewhere};
    }
    bool titled(const QString &shown, const Title &t) const
    {
        if (!english)
            return t.pt.isEmpty() || shown.startsWith(t.pt);
        return t.en.isEmpty() || shown.startsWith(t.en) || (!t.pt.isEmpty() && shown.startsWith(t.pt));
    }
    // Whether a title shown in the English pass reads Portuguese: the window's Portuguese
    // title, or letters only Portuguese uses.
    bool portuguese(const QString &shown, const Title &t) const
    {
        static const QRegularExpression letters(QStringLiteral("[ãõçáéíóúâêôàÃÕÇÁÉÍÓÚÂÊÔ]"));
        return (!t.pt.isEmpty() && t.pt != t.en && shown.startsWith(t.pt)) || letters.match(shown).hasMatch();
    }
    // The language check of a window's title, for the list; `ok` false for a Portuguese
    // title in English that is not left to another branch.
    QString languageCheck(const QString &shown, const Title &t, bool &ok) const
    {
        ok = true;
        if (!english)
            return QStringLiteral("pt");
        if (!portuguese(shown, t))
            return QStringLiteral("en: title in English");
        ok = t.elsewhere;
        return t.elsewhere ? QStringLiteral("en: PORTUGUESE TITLE (its texts move to the string tables on another branch)")
                           : QStringLiteral("en: PORTUGUESE TITLE");
    }

    // The help page titled `pt` in Portuguese, in the pass's language: the same page of the
    // installed help in the other language's folder.
    std::map<QString, QString> pages;
    QString page(const QString &pt)
    {
        if (!english)
            return pt;
        if (pages.empty()) {
            const QString help = QFileInfo(prefix + QStringLiteral("/bin/korvel")).canonicalPath() + QStringLiteral("/help/");
            static const QRegularExpression named(QStringLiteral("<title>([^<]*)</title>"));
            const auto titleOf = [](const QString &path) {
                QFile f(path);
                return f.open(QIODevice::ReadOnly) ? named.match(QString::fromUtf8(f.readAll())).captured(1) : QString();
            };
            for (const QFileInfo &file : QDir(help + QStringLiteral("0416")).entryInfoList({QStringLiteral("*.htm")}))
                pages.emplace(titleOf(file.filePath()), titleOf(help + QStringLiteral("0409/") + file.fileName()));
        }
        const auto it = pages.find(pt);
        return it == pages.end() || it->second.isEmpty() ? pt : it->second;
    }

    // ------------------------------------------------------------------ programs

    // Starts an installed program with an empty home and a runtime folder of its own.
    QProcess *start(const QString &name, const QStringList &arguments, const QString &tag = QString(),
                    const QStringList &environment = {})
    {
        const QString id = tag.isEmpty() ? name : tag;
        const QString home = work + QStringLiteral("/home-") + id;
        QDir().mkpath(home);
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work + QStringLiteral("/run-") + id);
        env.insert(QStringLiteral("LANG"), english ? QStringLiteral("C.UTF-8") : QStringLiteral("pt_BR.UTF-8"));
        env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The sanitizer settings the suite runs under (a sanitizer build's suppressions and
        // where its reports go), as the programs of the other tests get them.
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(name))
                env.insert(QLatin1String(name), qEnvironmentVariable(name));
        for (const QString &setting : environment)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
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

    // The rest of the last line that the program started as `id` printed after `prefix`.
    QByteArray logged(const QString &id, const char *prefix)
    {
        QFile f(work + QLatin1Char('/') + id + QStringLiteral(".log"));
        QByteArray found;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &l : f.readAll().split('\n'))
                if (l.startsWith(prefix))
                    found = l.mid(int(qstrlen(prefix))).trimmed();
        return found;
    }

    // Ends the program started as `id` as its user ends it, and checks how it ended: Korvel
    // and the double on SIGTERM (Korvel then closes its window as a close does, asking
    // nothing), Ombrel by its main window's close through the window manager, a question
    // to save answered No. A program that has ended already is only checked. Anything but
    // a normal exit with status 0 (a sanitizer's report at the exit among them) fails the
    // run, with the end of the program's log; a program still running after the bound is
    // killed and fails it too.
    void stop(const QString &id)
    {
        auto it = programs.find(id);
        if (it == programs.end())
            return;
        QProcess *p = it->second.get();
        const QString name = QFileInfo(p->program()).fileName();
        const qint64 pid = p->processId();
        if (p->state() != QProcess::NotRunning) {
            if (name == QLatin1String("ombrel"))
                closeOmbrel(p);
            else {
                ::kill(pid_t(p->processId()), SIGTERM);
                ::kill(pid_t(p->processId()), SIGCONT); // a stopped double handles it too
            }
        }
        bool ended = p->state() == QProcess::NotRunning || p->waitForFinished(60000);
        if (!ended) {
            p->kill();
            p->waitForFinished(20000);
        }
        const bool clean = ended && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        if (!clean) {
            QFile log(work + QLatin1Char('/') + id + QStringLiteral(".log"));
            QByteArray tail = log.open(QIODevice::ReadOnly) ? log.readAll().right(4000) : QByteArray();
            // A sanitizer told to write its reports into files leaves the log without them.
            const QRegularExpression logPath(QStringLiteral("(?:^|:)log_path=([^:]+)"));
            const QString options = qEnvironmentVariable("ASAN_OPTIONS");
            if (const auto m = logPath.match(options); m.hasMatch())
                tail += QStringLiteral("(the sanitizer's reports are written to %1%2.%3)\n")
                            .arg(m.captured(1),
                                 options.contains(QLatin1String("log_exe_name=1")) ? QLatin1Char('.') + name : QString(),
                                 pid ? QString::number(pid) : QStringLiteral("*"))
                            .toLocal8Bit();
            result("end: every program ends cleanly", false,
                   QStringLiteral("%1 (%2) %3; the end of its log:\n%4")
                       .arg(id, name,
                            !ended ? QStringLiteral("did not end within 60 s and was killed")
                            : p->exitStatus() != QProcess::NormalExit ? QStringLiteral("crashed")
                                                                      : QStringLiteral("exited with %1").arg(p->exitCode()),
                            QString::fromLocal8Bit(tail)));
        }
        programs.erase(it);
    }

    // Ombrel's main window closed as a user closes it: its title bar clicked (it has the
    // keyboard), Alt+F4 to the window manager. A question that shows (save the modified
    // project?) is answered No; a window of Ombrel's own still open is closed the same way
    // first. Bounded: what will not close is left to stop().
    void closeOmbrel(QProcess *p)
    {
        for (int round = 0; round < 6 && p->state() != QProcess::NotRunning; ++round) {
            const std::set<unsigned long> before = shownIds();
            XUser::Window main;
            if (!u.find([](const QString &t) { return t.startsWith(QLatin1String("OMBREL")); }, main))
                break;
            u.move(QPoint(main.frame.center().x(), main.frame.top() + std::max(4, (main.rect.top() - main.frame.top()) / 2)));
            settle();
            u.click();
            settle();
            key({XK_Alt_L, XK_F4});
            XUser::Window asked;
            if (p->waitForFinished(3000))
                break;
            if (waitWindow([&](const XUser::Window &c) { return !c.popup && !before.count(c.id) && c.id != main.id; }, asked,
                           10000)) {
                settle(200);
                key({XK_Alt_L, XK_n});
                goneId(asked.id);
            }
            p->waitForFinished(5000);
        }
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
        u.grab(screen()).save(shots + QStringLiteral("/realwindow_") + passName() + QLatin1Char('_') + step + QStringLiteral(".png"));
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

    // A step of `check` that did not happen: its picture saved as `step`, what was
    // missing and the windows shown reported.
    void failed(const char *check, const QString &step, const QString &what)
    {
        shot(step);
        result(check, false, what + QStringLiteral("; shown: ") + titles());
    }
    // A window the user waits for, titled `title` (or, with `start`, a title that starts
    // with it); its absence fails `check` (with a picture `step`).
    bool opened(const char *check, const QString &title, const QString &step, XUser::Window &w, bool start = false)
    {
        if (waitWindow([&](const XUser::Window &c) { return !c.popup && (start ? c.title.startsWith(title) : c.title == title); },
                       w, 30000)) {
            settle(200);
            return true;
        }
        failed(check, step, QStringLiteral("no \"%1\"").arg(title));
        return false;
    }
    // The same for a window of Korvel's main window known by its title in both languages
    // (titled()).
    bool opened(const char *check, const Title &title, const QString &step, XUser::Window &w)
    {
        if (waitWindow([&](const XUser::Window &c) { return !c.popup && c.id != korvel.id && titled(c.title, title); }, w, 30000)) {
            settle(200);
            return true;
        }
        failed(check, step, QStringLiteral("no \"%1\"").arg(english && !title.en.isEmpty() ? title.en : title.pt));
        return false;
    }

    void key(std::initializer_list<unsigned long> chord)
    {
        u.keys(chord);
        settle();
    }

    // The menus shown (popups taller than a tip), from the bottom of the stack to the top.
    std::vector<XUser::Window> menus()
    {
        std::vector<XUser::Window> out;
        for (const XUser::Window &w : u.windows())
            if (w.popup && w.rect.height() > 30)
                out.push_back(w);
        return out;
    }

    // A chord typed into a menu, or one that opens a menu from the menu bar (Alt and a
    // letter): the program's answer is waited for as it shows, however long a loaded
    // machine takes (bounded): a menu opened, closed or replaced, or the open menu's
    // picture changed (its highlight moved). A chord with no menu involved is typed as
    // key() types it. False when the program showed no answer within the bound.
    bool menuKey(const std::vector<unsigned long> &chord, int boundMs = 20000)
    {
        const std::vector<XUser::Window> before = menus();
        const bool opensMenu = chord.size() == 2 && chord[0] == XK_Alt_L && chord[1] != XK_F4;
        if (before.empty() && !opensMenu) {
            u.keys(chord);
            settle();
            return true;
        }
        const auto ids = [](const std::vector<XUser::Window> &v) {
            std::vector<unsigned long> out;
            for (const XUser::Window &w : v)
                out.push_back(w.id);
            return out;
        };
        const QImage was = before.empty() ? QImage() : u.grab(before.back().rect);
        u.keys(chord);
        const bool answered = waitFor(
            [&] {
                if (ids(menus()) != ids(before))
                    return true;
                return !before.empty() && difference(u.grab(before.back().rect), was) > 0;
            },
            boundMs);
        settle();
        return answered;
    }

    // A command chosen from the menus with `keys` (chords typed in turn), each chord's
    // answer waited for (menuKey). When the first chord opens no menu (the keyboard went
    // elsewhere: a loaded window manager had not given the main window the focus yet),
    // `refocus` gives it back and the command is typed again, up to three times.
    void menuKeys(const std::vector<std::vector<unsigned long>> &keys, const std::function<void()> &refocus = {})
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            bool first = true;
            bool again = false;
            for (const std::vector<unsigned long> &chord : keys) {
                if (!menuKey(chord) && first && menus().empty()) {
                    again = true;
                    break;
                }
                first = false;
            }
            if (!again)
                return;
            if (refocus)
                refocus();
        }
    }

    // ------------------------------------------------------------------ the checks

    XUser::Window korvel;

    // Korvel started once under `tag` (its home and runtime folder).
    bool startKorvel(const QString &tag = QStringLiteral("korvel"), const QStringList &environment = {})
    {
        if (programs.count(tag))
            return true;
        start(QStringLiteral("korvel"), {}, tag, environment);
        if (!waitTitle(QStringLiteral("KORVEL"), korvel, 60000)) {
            result("korvel starts", false, QStringLiteral("no window titled KORVEL; shown: ") + titles());
            return false;
        }
        settle(200);
        // Its place once the program has placed it (its first showing can be elsewhere).
        waitWindow([&](const XUser::Window &c) { return c.id == korvel.id; }, korvel, 1000);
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
                            popup, 20000))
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

    // A new project through the windows: Ctrl+N, its name, Enter; then its controller
    // (Projeto > Configuração do equipamento): the list opened and the model typed until
    // its entry is the current one, OK. A failure is reported under `check`, with a picture
    // named after `step`. With `workDescriptor` (the work folder's copy of the project
    // descriptor) it returns once the program has written the equipment change there, so
    // that what the caller does to the work folder next meets no keep still under way.
    bool newProject(const char *check, const QString &name, const QString &step,
                    const QString &model = QStringLiteral("301.902"), const QString &workDescriptor = {})
    {
        key({XK_Control_L, XK_n});
        XUser::Window dialog;
        if (!waitWindow([&](const XUser::Window &w) { return !w.popup && w.id != korvel.id && !w.title.isEmpty(); },
                        dialog, 20000)) {
            failed(check, step + QStringLiteral("_project_missing"), QStringLiteral("no project dialog"));
            return false;
        }
        // Keys go to the active window: the name only once the dialog is, the menu keys
        // only once the main window is again.
        if (!waitFor([&] { return u.activeWindow() == dialog.id; }, 20000)) {
            failed(check, step + QStringLiteral("_project_inactive"), QStringLiteral("the project dialog never became active"));
            return false;
        }
        u.type(name);
        key({XK_Return});
        if (!waitGone(dialog.title) || !waitFor([&] { return u.activeWindow() == korvel.id; }, 20000)) {
            failed(check, step + QStringLiteral("_project_stayed"), QStringLiteral("the project dialog stayed or the main window did not come back"));
            return false;
        }
        menuKeys({{XK_Alt_L, XK_p}, {K(XK_c, XK_e)}});
        XUser::Window setup;
        if (!opened(check, title("Configuração do Equipamento", "", true), step + QStringLiteral("_setup_missing"), setup)) {
            key({XK_Escape});
            return false;
        }
        // The controller list at the top right of the window: opened with a click, the
        // model's code typed (the list's keyboard search), chosen, then OK (the window's
        // default button).
        // Each key waits for the state it acts on: the typed code goes to the open list,
        // OK only after the list closed (a second Return reaching the list still shown
        // chooses the controller again, which asks whether to redefine it).
        u.move(QPoint(setup.rect.left() + setup.rect.width() * 3 / 4, setup.rect.top() + 57));
        settle();
        u.click();
        if (!waitFor([&] { return !menus().empty(); }, 20000)) {
            failed(check, step + QStringLiteral("_setup_list_missing"), QStringLiteral("the controller list did not open"));
            key({XK_Escape});
            return false;
        }
        settle(200);
        u.type(model);
        settle();
        shot(step + QStringLiteral("_setup"));
        key({XK_Return});
        if (!waitFor([&] { return menus().empty(); }, 20000)) {
            failed(check, step + QStringLiteral("_setup_list_open"), QStringLiteral("the controller list stayed open"));
            key({XK_Escape});
            key({XK_Escape});
            return false;
        }
        const FileStamp descriptorBefore = stampOf(workDescriptor);
        key({XK_Return});
        if (!waitGone(setup.title)) {
            failed(check, step + QStringLiteral("_setup_stayed"), QStringLiteral("the equipment window stayed open"));
            key({XK_Escape});
            return false;
        }
        if (!workDescriptor.isEmpty() && !waitFor([&] { return stampOf(workDescriptor) != descriptorBefore; }, 20000)) {
            failed(check, step + QStringLiteral("_setup_not_kept"),
                   QStringLiteral("the equipment change never reached ") + workDescriptor);
            return false;
        }
        return true;
    }
    // A file's identity and last change: a file replaced or rewritten has another.
    using FileStamp = std::tuple<bool, unsigned long long, long long, long long>;
    static FileStamp stampOf(const QString &path)
    {
        struct stat st{};
        if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {false, 0, 0, 0};
        return {true, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }

    // F1 opens the page of the window in use: the main window's, then the ladder
    // editor's on a new project whose controller is chosen through the windows.
    void help()
    {
        if (!startKorvel())
            return;
        u.move(korvel.rect.center());
        settle();
        pressF1("help: F1 in the main window", page(QStringLiteral("Ambiente de programação")), QStringLiteral("help_main"));

        if (!newProject("help: F1 in the ladder editor", QStringLiteral("ESTRADA"), QStringLiteral("help")))
            return;
        key({XK_F9});
        XUser::Window editor;
        if (!opened("help: F1 in the ladder editor", T("Editor Ladder", "Ladder Editor"), QStringLiteral("help_editor_missing"), editor, true))
            return;
        pressF1("help: F1 in the ladder editor", page(QStringLiteral("Editor ladder")), QStringLiteral("help_editor"));
    }

    // Work the ladder editor cannot keep in the work folder is said in the editor as soon
    // as the first change is due to be kept, the program's own box over it: the folder
    // marked immutable (nothing can be created in it, EPERM rather than EACCES), or the
    // editor's three work files marked so. The program then ends on SIGTERM as on a close.
    void workNotKept()
    {
        for (const bool folder : {true, false}) {
            const QString tag = folder ? QStringLiteral("keep_folder") : QStringLiteral("keep_files");
            const QByteArray name = "work kept: " + tag.toLatin1() + " refusing the keep is said in the editor";
            const char *check = name.constData();
            const QString data = work + QStringLiteral("/data-") + tag;
            if (!startKorvel(tag, {QStringLiteral("KORVEL_DATA_ROOT=") + data}))
                return;
            const QString workFolder = data + QStringLiteral("/WorkFolder");
            if (!newProject(check, QStringLiteral("PRESO"), tag, QStringLiteral("301.902"),
                            workFolder + QStringLiteral("/KORVEL_WP.PJW"))) {
                stop(tag);
                continue;
            }
            {
                ImmutableMark mark;
                bool marked = true;
                if (folder)
                    marked = mark.add(workFolder);
                else
                    for (const char *ext : {"LBF", "LDF", "ODF"})
                        marked = mark.add(workFolder + QStringLiteral("/KORVEL_WP.") + QLatin1String(ext)) && marked;
                if (!marked)
                    result(check, false, QStringLiteral("the work folder or its files could not be marked immutable (needs root)"));
                else
                    typeUnkept(check, tag);
            }
            stop(tag);
        }
    }
    // An END from the editor's Fluxo palette: the palettes' tabs run down the editor's left
    // edge, Fluxo the fifth (higher up in English, whose tab texts are shorter); END is the
    // last button of that palette (the second row's third). The editor puts it at the end
    // of the cursor's line.
    void placeEnd(const XUser::Window &editor)
    {
        clickAt(editor, QPoint(14, int(K(420, 318))));
        clickAt(editor, QPoint(99, 78));
    }

    // A change in a new ladder editor, and the box that must follow (answered). The change
    // is an END from the Fluxo palette, placed whole by two clicks: an element with an
    // operand would wait in its operand field for keys the loaded program may not have
    // taken yet.
    void typeUnkept(const char *check, const QString &tag)
    {
        key({XK_F9});
        XUser::Window editor;
        if (!opened(check, T("Editor Ladder", "Ladder Editor"), tag + QStringLiteral("_editor_missing"), editor, true))
            return;
        const std::set<unsigned long> before = shownIds();
        placeEnd(editor);
        XUser::Window box;
        const bool said = waitWindow([&](const XUser::Window &w) {
            return !w.popup && !before.count(w.id) && w.id != editor.id && w.title == QLatin1String("Korvel");
        }, box, 60000);
        if (!said) {
            failed(check, tag + QStringLiteral("_not_said"), QStringLiteral("no box after the change; shown: ") + titles());
            return;
        }
        settle(300);
        shot(tag + QStringLiteral("_said"));
        result(check, true, QStringLiteral("a box over the editor"));
        key({XK_Return});
        goneId(box.id);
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
    bool lampGreen() { return greenIn(QRect(korvel.rect.right() - 12, korvel.rect.bottom() - 13, 5, 5)); }
    // How many pixels of `area` on the screen `colour` accepts.
    int count(const QRect &area, const std::function<bool(const QColor &)> &colour)
    {
        const QImage picture = u.grab(area);
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                n += colour(picture.pixelColor(x, y));
        return n;
    }
    // Whether a lamp in `area` is lit green.
    bool greenIn(const QRect &area)
    {
        return count(area, [](const QColor &c) { return c.green() > 150 && c.red() < 120 && c.blue() < 120; }) > 5;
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

    // A Korvel of its own started as `name` (what earlier checks opened stays out of the
    // way), the pointer over it; `offline` the link panel as it shows with no link.
    bool ownKorvel(const QString &name, QImage &offline)
    {
        stop(QStringLiteral("korvel"));
        if (!startKorvel(name))
            return false;
        u.move(korvel.rect.center());
        settle();
        offline = u.grab(linkPanel());
        return true;
    }
    // A generation-4 controller double of station 1 started as `name` on a free loopback
    // TCP port other than `taken`: that port.
    int tcpDouble(const QString &name, int taken = 0)
    {
        int port = freePort();
        while (port == taken)
            port = freePort();
        start(QStringLiteral("scp_double"),
              {QStringLiteral("--generation"), QStringLiteral("4"), QStringLiteral("--station"), QStringLiteral("1"),
               QStringLiteral("--tcp"), QString::number(port)},
              name);
        return port;
    }

    // In the communication settings `cfg`: on Controlador the channel Ethernet, TCP-IP /
    // UDP; on Ethernet a new channel to `port` on the loopback; on Associações station 1
    // on that channel. With `shots`, pictures `<shots>_channel` and `<shots>_links`.
    void ethernetChannel(const XUser::Window &cfg, int port, const QString &shots = {})
    {
        clickAt(cfg, QPoint(41, 110));
        clickAt(cfg, QPoint(331, 229));
        clickAt(cfg, QPoint(143, 24));
        clickAt(cfg, QPoint(84, 376));
        clickAt(cfg, QPoint(52, 54));
        fill(cfg, QPoint(526, 110), QStringLiteral("127.0.0.1"));
        fill(cfg, QPoint(526, 138), QString::number(port));
        if (!shots.isEmpty())
            shot(shots + QStringLiteral("_channel"));
        clickAt(cfg, QPoint(K(230, 205), 24)); // the third tab, narrower in English
        clickAt(cfg, QPoint(55, 79));
        clickAt(cfg, QPoint(344, 54));
        clickAt(cfg, QPoint(455, 348));
        if (!shots.isEmpty())
            shot(shots + QStringLiteral("_links"));
    }

    // A generation-4 controller double answering on a loopback TCP port: the channel,
    // its link to station 1 and the station set through the windows, the main window
    // links to it; a program loaded and the debugger opened (debugger()); the double
    // killed, the main window goes offline.
    void tcpLink()
    {
        QImage offline;
        if (!ownKorvel(QStringLiteral("korvel-tcp"), offline))
            return;
        const int port = tcpDouble(QStringLiteral("double"));
        if (!waitFor([&] { return listening(port); }, 20000)) {
            result("tcp-link: linked", false, QStringLiteral("the double does not listen on port %1").arg(port));
            return;
        }

        // Comunicação > Configurar comunicação (the menu's first entry), clicked.
        clickAt(korvel, QPoint(263, 8));
        XUser::Window menu;
        if (waitWindow([&](const XUser::Window &w) { return w.popup && w.rect.height() > 30; }, menu, 5000))
            clickAt(menu, QPoint(60, 10));
        XUser::Window cfg;
        if (!opened("tcp-link: linked", T("Configuração do driver de comunicação", "Communication driver settings"),
                    QStringLiteral("tcp_settings_missing"), cfg))
            return;
        ethernetChannel(cfg, port, QStringLiteral("tcp"));
        key({XK_Alt_L, K(XK_f, XK_o)}); // Confirma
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
        if (!opened("tcp-link: linked", T("Endereço do controlador", "Controller address"), QStringLiteral("tcp_station_missing"), station))
            return;
        key({XK_Control_L, XK_a});
        u.type(QStringLiteral("1"));
        settle();
        shot(QStringLiteral("tcp_station"));
        key({XK_Alt_L, K(XK_f, XK_o)});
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

        debugger();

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

    // Two generation-4 doubles on two loopback ports. The channel is set to Ethernet on
    // the first double's port (Korvel links to it), then to the serial port; then one
    // Confirma of the communication settings switches the channel back to Ethernet and
    // changes the port to the second double's. Korvel links again, and a program loaded
    // with F5 reaches the second double: the first hears nothing from the serial choice on.
    void twoDoubles()
    {
        const char *check = "two-doubles: the load reaches the port the settings name";
        QImage offline;
        if (!ownKorvel(QStringLiteral("korvel-two"), offline))
            return;
        const int first = tcpDouble(QStringLiteral("double-first"));
        const int second = tcpDouble(QStringLiteral("double-second"), first);
        if (!waitFor([&] { return listening(first) && listening(second); }, 20000)) {
            result(check, false, QStringLiteral("the doubles do not listen on ports %1 and %2").arg(first).arg(second));
            return;
        }
        // Comunicação > Configurar comunicação (Alt+U, the first entry: the menu moves right
        // once Módulos shows while linked), its window's Confirma, a box after it answered
        // with its default button.
        const auto settings = [&](XUser::Window &cfg, const QString &step) {
            u.move(korvel.rect.center());
            settle();
            key({XK_Alt_L, XK_u});
            XUser::Window menu;
            if (waitWindow([&](const XUser::Window &w) { return w.popup && w.rect.height() > 30; }, menu, 5000))
                key({XK_Return});
            return opened(check, T("Configuração do driver de comunicação", "Communication driver settings"),
                          step + QStringLiteral("_missing"), cfg);
        };
        const auto confirm = [&](const XUser::Window &cfg, const QString &step) {
            shot(step);
            key({XK_Alt_L, K(XK_f, XK_o)});
            if (!waitGone(cfg.title)) {
                failed(check, step + QStringLiteral("_refused"), QStringLiteral("the settings stayed open"));
                key({XK_Escape});
                return false;
            }
            XUser::Window said;
            if (waitWindow([&](const XUser::Window &w) { return !w.popup && w.title == QStringLiteral("Korvel") && w.rect.width() > 50; },
                           said, 3000)) {
                settle(200);
                shot(step + QStringLiteral("_said"));
                key({XK_Return});
                waitGone(said.title);
            }
            return true;
        };
        const auto linkedNow = [&] {
            u.move(korvel.rect.center());
            settle();
            return waitFor([&] { return lampGreen() && difference(u.grab(linkPanel()), offline) > 20; }, 60000);
        };

        // Ethernet, TCP-IP / UDP, a new channel to the first double, station 1 on it.
        XUser::Window cfg;
        if (!settings(cfg, QStringLiteral("two_settings")))
            return;
        ethernetChannel(cfg, first);
        if (!confirm(cfg, QStringLiteral("two_first")))
            return;
        clickAt(korvel, QPoint(106, korvel.rect.height() - 58));
        XUser::Window station;
        if (!opened(check, T("Endereço do controlador", "Controller address"), QStringLiteral("two_station_missing"), station))
            return;
        key({XK_Control_L, XK_a});
        u.type(QStringLiteral("1"));
        settle();
        key({XK_Alt_L, K(XK_f, XK_o)});
        waitGone(station.title);
        if (!linkedNow()) {
            failed(check, QStringLiteral("two_first_not_linked"), QStringLiteral("not linked to the first double"));
            return;
        }
        shot(QStringLiteral("two_first_linked"));

        // The serial port: the first double is let go.
        if (!settings(cfg, QStringLiteral("two_serial")))
            return;
        clickAt(cfg, QPoint(41, 84));
        if (!confirm(cfg, QStringLiteral("two_serial")))
            return;
        u.move(korvel.rect.center());
        waitFor([&] { return !lampGreen(); }, 30000);
        settle(500);
        const auto requests = [&](const QString &id) {
            QFile f(work + QLatin1Char('/') + id + QStringLiteral(".log"));
            int n = 0;
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray &l : f.readAll().split('\n'))
                    n += l.startsWith("station ");
            return n;
        };
        const int firstHeard = requests(QStringLiteral("double-first"));

        // One Confirma: Ethernet again and the channel's port changed to the second double's.
        if (!settings(cfg, QStringLiteral("two_switch")))
            return;
        clickAt(cfg, QPoint(41, 110));
        clickAt(cfg, QPoint(331, 229));
        clickAt(cfg, QPoint(143, 24));
        clickAt(cfg, QPoint(52, 54));
        fill(cfg, QPoint(526, 138), QString::number(second));
        if (!confirm(cfg, QStringLiteral("two_switch")))
            return;
        if (!linkedNow()) {
            failed(check, QStringLiteral("two_second_not_linked"), QStringLiteral("not linked after the switch"));
            return;
        }
        shot(QStringLiteral("two_second_linked"));

        if (!loadProgram(check, QStringLiteral("DUPLO"), QStringLiteral("two"), QStringLiteral("korvel-two")))
            return;
        const bool taken = waitFor([&] { return !logged(QStringLiteral("double-second"), "program ").isEmpty(); }, 30000);
        const int firstAfter = requests(QStringLiteral("double-first"));
        result(check, taken && firstAfter == firstHeard,
               QStringLiteral("second double (port %1): %2; first double (port %3): %4 request(s) after the serial choice")
                   .arg(second)
                   .arg(taken ? QString::fromLocal8Bit(logged(QStringLiteral("double-second"), "program "))
                              : QStringLiteral("no program taken"))
                   .arg(first)
                   .arg(firstAfter - firstHeard));
    }

    // A program into the linked controller through the windows: a new project `name` of
    // the controller's model; in the ladder editor (F9) an END from the Fluxo palette, the
    // editor closed (its program kept); the project saved in the home of the Korvel started
    // as `tag` (Ctrl+S: the file window, a path typed, Return); Controlador > Compilar e
    // carregar (F5), a question of the load answered with its default button. Pictures are
    // named after `step`.
    bool loadProgram(const char *check, const QString &name, const QString &step, const QString &tag)
    {
        if (!newProject(check, name, step))
            return false;
        key({XK_F9});
        XUser::Window editor;
        if (!opened(check, T("Editor Ladder", "Ladder Editor"), step + QStringLiteral("_editor_missing"), editor, true))
            return false;
        placeEnd(editor);
        shot(step + QStringLiteral("_editor_end"));
        key({XK_Alt_L, XK_F4});
        waitGone(editor.title);

        key({XK_Control_L, XK_s});
        XUser::Window save;
        if (!opened(check, T("Especifique um nome e local para salvar o projeto corrente", "Specify a name and place to save the current project"),
                    step + QStringLiteral("_save_missing"), save))
            return false;
        u.type(work + QStringLiteral("/home-") + tag + QLatin1Char('/') + name);
        settle();
        shot(step + QStringLiteral("_save"));
        key({XK_Return});
        waitGone(save.title);
        if (!opened(check, QStringLiteral("KORVEL - ") + work + QStringLiteral("/home-") + tag + QLatin1Char('/') + name,
                    step + QStringLiteral("_save_refused"), korvel))
            return false;

        // The load window shows while it works; questions of the load are the program's
        // message boxes, answered with their default button.
        key({XK_F5});
        XUser::Window load;
        const QString processing = T("...processando", "...processing");
        const auto loading = [&](const XUser::Window &w) { return !w.popup && w.title.startsWith(processing); };
        if (waitWindow(loading, load, 10000)) {
            QElapsedTimer t;
            t.start();
            XUser::Window asked;
            while (t.elapsed() < 60000 && u.find([&](const QString &title) { return title.startsWith(processing); }, load)) {
                if (u.find([](const QString &title) { return title == QStringLiteral("Korvel"); }, asked)) {
                    settle(200);
                    shot(step + QStringLiteral("_load_asks"));
                    key({XK_Return});
                }
                u.pumpDamage(100);
            }
        }
        settle(200);
        shot(step + QStringLiteral("_loaded"));
        return true;
    }

    // The linked controller gets a program through the windows (loadProgram), and F1 in
    // the debugger shows the debugger's page: Programa > Depurador (F10), F1 there; the
    // debugger closed again.
    void debugger()
    {
        const char *check = "debugger: F1 in the ladder debugger";
        if (!loadProgram(check, QStringLiteral("DEPURA"), QStringLiteral("debug"), QStringLiteral("korvel-tcp")))
            return;
        key({XK_F10});
        XUser::Window debug;
        if (!opened(check, T("Depurador Ladder", "Ladder Debugger"), QStringLiteral("debug_debugger_missing"), debug, true))
            return;
        shot(QStringLiteral("debug_debugger"));
        pressF1(check, page(QStringLiteral("Depurador")), QStringLiteral("help_debugger"));
        key({XK_Alt_L, XK_F4});
        waitGone(debug.title);
        u.move(korvel.rect.center());
        settle(200);

        // The online windows of the linked controller.
        const char *online = "windows: Korvel linked";
        visitMain(online, korvel, QStringLiteral("Ambiente de programação"), QStringLiteral("window_korvel_linked"));
        home = &korvel;
        // Comunicação, two menus right of Controlador (Módulos between them while linked).
        visit(online, {{XK_Alt_L, XK_c}, {XK_Right}, {XK_Right}, {XK_t}}, title("Teste de Comunicação", "Communication test"),
              QStringLiteral("Teste de comunicação"));
        // Arquivos do sistema.
        visit(online, {{XK_Alt_L, XK_c}, {K(XK_s, XK_y)}},
              title("Sistema de Arquivo do Controlador", "Device File System"),
              QStringLiteral("Sistema de arquivos do controlador"), {}, true);
        visit(online, {{XK_Alt_L, XK_r}, {K(XK_e, XK_t)}}, title("", ""), QStringLiteral("Estatísticas do controlador"), {},
              true);
        // The dumps, each within a 1024x768 screen and closed with Esc: Controlador >
        // Dump de memória (the menu's last entry), Controlador > Dump de Variáveis (the third
        // generation's variable dump).
        smallScreen = true;
        visit(online, {{XK_Alt_L, XK_c}, {XK_Up}, {XK_Return}}, title("Dump de Memória", "Memory Dump"),
              QStringLiteral("Dump de memória"));
        visit(online, {{XK_Alt_L, XK_c}, {K(XK_m, XK_u)}}, title("Dump de Variáveis", "Variable Dump"), QStringLiteral("Dump e Log de variáveis"));
        smallScreen = false;
        // The module windows of the double's modules (Módulos, right of Controlador while
        // linked): the QAV560 first, the YUB550 second.
        visit(online, {{XK_Alt_L, XK_c}, {XK_Right}, {XK_Down}, {XK_Return}},
              title("Configuração do módulo", "Module configuration", true), QStringLiteral("Módulos de E/S"), {}, true);
        visit(online, {{XK_Alt_L, XK_c}, {XK_Right}, {XK_Down}, {XK_Down}, {XK_Return}},
              title("Configuração do módulo", "Module configuration", true), QStringLiteral("Módulos de E/S"), {}, true);
        home = nullptr;
        u.move(korvel.rect.center());
        settle(200);
    }

    // Ombrel on the install, linked to the installed double serving an operator panel on
    // a pseudo-terminal: the line set in Ferramentas > Configuração > Comunicação com o
    // Computador (Serial page, Dispositivo), Conecta (F2), lamps green and the panel's model
    // in the footer; a new project of that model (Ctrl+N, its file name) made compilable
    // through the tree and the property grid (project name, a screen, a start command),
    // then Compila e Carrega Programa (F9): the program's answer is an information box, not
    // an error box (their icons read from the screen), and the panel holds the program file.
    void panel()
    {
        const char *check = "panel: Ombrel compiles and loads into the panel double";
        // Korvel's windows of the earlier checks stay out of the way.
        stop(QStringLiteral("korvel"));
        stop(QStringLiteral("korvel-tcp"));
        start(QStringLiteral("scp_double"), {QStringLiteral("--panel"), QStringLiteral("VOJ930")}, QStringLiteral("panel"));
        // The double names the line it serves in its first line.
        QString line;
        waitFor([&] { return !(line = QString::fromLocal8Bit(logged(QStringLiteral("panel"), "serving "))).isEmpty(); }, 20000);
        if (line.isEmpty()) {
            failed(check, QStringLiteral("panel_double_missing"), QStringLiteral("the panel double names no line"));
            return;
        }
        start(QStringLiteral("ombrel"), {});
        XUser::Window ombrel;
        if (!waitTitle(QStringLiteral("OMBREL"), ombrel, 60000)) {
            failed(check, QStringLiteral("panel_start"), QStringLiteral("no window titled OMBREL"));
            return;
        }
        settle(200);

        // Ferramentas (Alt+F), its second entry Configuração, the submenu's first entry.
        menuKeys({{XK_Alt_L, K(XK_f, XK_t)}, {XK_Down}, {XK_Right}, {XK_Return}});
        XUser::Window cfg;
        if (!opened(check, T("Configuração do driver de comunicação", "Communication driver settings"),
                    QStringLiteral("panel_settings_missing"), cfg))
            return;
        // The Serial page (Ctrl+Tab), past Porta to Dispositivo (Tab), the line typed over
        // the device; Tab leaves the field, Return is the window's Confirma.
        key({XK_Control_L, XK_Tab});
        key({XK_Tab});
        key({XK_Tab});
        key({XK_Control_L, XK_a});
        u.type(line);
        settle();
        shot(QStringLiteral("panel_settings"));
        key({XK_Tab});
        key({XK_Return});
        if (!waitGone(cfg.title)) {
            failed(check, QStringLiteral("panel_settings_refused"), QStringLiteral("the settings stayed open"));
            key({XK_Escape});
            return;
        }
        const QRect lamp(ombrel.rect.right() - 16, ombrel.rect.bottom() - 16, 10, 10);
        key({XK_F2});
        if (!waitFor([&] { return greenIn(lamp); }, 30000)) {
            failed(check, QStringLiteral("panel_offline"), QStringLiteral("Conecta did not light the panel's lamp"));
            return;
        }
        settle(200);
        shot(QStringLiteral("panel_connected"));

        key({XK_Control_L, XK_n});
        XUser::Window file;
        if (!opened(check, T("Especifique o nome do arquivo a ser criado", "Choose the name of the file to create"),
                    QStringLiteral("panel_new_missing"), file))
            return;
        u.type(QStringLiteral("PAINEL"));
        key({XK_Return});
        if (!opened(check, QStringLiteral("OMBREL - ["), QStringLiteral("panel_new_refused"), ombrel, true))
            return;
        // The keyboard comes back to the main window when the window manager hands it over
        // after the file dialog closes; on a loaded machine that is later than the window
        // shows, and keys typed before it would reach no window.
        const auto hasKeyboard = [&] { return waitFor([&] { return u.activeWindow() == ombrel.id; }, 20000); };
        if (!hasKeyboard()) {
            failed(check, QStringLiteral("panel_not_active"), QStringLiteral("the main window never got the keyboard back"));
            return;
        }
        // The project tree at the left, one row per item from its top; the property grid
        // at the right, its values in the second column. A value is chosen by clicking it
        // and typing the start of its entry (the list's keyboard search), then Return.
        // Each click is waited for as what it opens shows: an item chosen in the tree shows
        // its own grid, a value clicked opens the grid's editor over it (a list's values as
        // a popup). A program starved of processor time (a loaded machine, the sanitizer
        // build) takes the clicks and keys queued behind a click before it lays the grid out
        // or opens the editor, and keys typed sooner would reach the grid, not the editor; a
        // click given while a list's popup is still open only closes the popup.
        const auto clickShows = [&](QPoint at, const QRect &area) {
            u.move(ombrel.rect.topLeft() + at);
            settle();
            const QImage was = u.grab(area);
            u.click();
            return waitFor([&] { return difference(u.grab(area), was) > 0; }, 20000);
        };
        const QRect grid(ombrel.rect.topLeft() + QPoint(210, 95), QSize(680, 240));
        const auto item = [&](int row) {
            if (!clickShows(QPoint(120, 63 + 18 * row), grid))
                std::fprintf(stderr, "realwindow: tree row %d showed no grid of its own after its click\n", row);
            settle(200);
        };
        // A popup of Ombrel's shown since `before` (a list's values, a context menu, of one
        // entry or more).
        const auto newPopup = [&](const std::set<unsigned long> &before, XUser::Window &popup) {
            for (const XUser::Window &c : u.windows())
                if (c.popup && !before.count(c.id)) {
                    popup = c;
                    return true;
                }
            return false;
        };
        const auto value = [&](int row, const QString &text) {
            hasKeyboard();
            const QPoint at(640, 111 + 21 * row);
            const QRect cell(ombrel.rect.topLeft() + at - QPoint(60, 9), QSize(240, 18));
            u.move(ombrel.rect.topLeft() + at);
            settle();
            const QImage was = u.grab(cell);
            const std::set<unsigned long> before = shownIds();
            u.click();
            // A list opens its popup; a text's editor changes the cell (its caret, its
            // selection).
            XUser::Window list;
            bool listed = false;
            if (!waitFor([&] { return (listed = newPopup(before, list)) || difference(u.grab(cell), was) > 0; }, 20000))
                std::fprintf(stderr, "realwindow: the value of row %d showed no editor after its click\n", row);
            settle(200);
            listed = listed || newPopup(before, list);
            const QImage open = u.grab(cell);
            u.type(text);
            if (!listed && !waitFor([&] { return difference(u.grab(cell), open) > 0; }, 20000))
                std::fprintf(stderr, "realwindow: the text typed into row %d did not show in its editor\n", row);
            settle();
            key({XK_Return});
            // The popup closed with the entry chosen, before the next click.
            if (listed)
                goneId(list.id, 20000);
        };
        const auto addTo = [&](int row) {
            item(row);
            // The item's context menu, then its first entry.
            const std::set<unsigned long> before = shownIds();
            u.keys({XK_Menu});
            XUser::Window menu;
            if (!waitFor([&] { return newPopup(before, menu); }, 20000)) {
                std::fprintf(stderr, "realwindow: tree row %d opened no context menu\n", row);
                return;
            }
            settle();
            key({XK_Down});
            key({XK_Return});
            goneId(menu.id, 20000);
        };
        // Rows: 0 Preferências, 1 Projeto, 2 Preferências, 3 Modelo, 4 Tags, 5 Telas,
        // (6 Tela01 once added), 7 Teclado, 8 Listas de Textos, 9 Ações, 10 Comandos.
        item(3);
        value(0, QStringLiteral("VOJ930"));
        item(1);
        value(0, QStringLiteral("PAINEL"));
        addTo(5);
        addTo(10);
        value(1, QStringLiteral("[018"));
        item(3);
        value(4, QStringLiteral("Comando01"));
        shot(QStringLiteral("panel_project"));

        key({XK_F9});
        XUser::Window box;
        // Ombrel's message boxes are captioned with its application title, "OMBREL - [<project>]".
        if (!waitWindow([&](const XUser::Window &w) {
                return !w.popup && w.id != ombrel.id && w.title == QStringLiteral("OMBREL - [PAINEL]");
            },
                        box, 60000)) {
            failed(check, QStringLiteral("panel_no_answer"), QStringLiteral("no answer to Compila e Carrega Programa"));
            return;
        }
        settle(200);
        shot(QStringLiteral("panel_compiled"));
        // The box's icon at its left: blue for information, red for an error.
        const QRect icon(box.rect.left(), box.rect.top(), 60, std::min(60, box.rect.height()));
        const int red = count(icon, [](const QColor &c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; });
        const int blue = count(icon, [](const QColor &c) { return c.blue() > 150 && c.red() < 90; });
        key({XK_Return});
        waitGone(box.title);
        // The panel holds the program file past its 520-byte header, as the double prints
        // it on its control line "dump program N".
        QFile program(work + QStringLiteral("/home-ombrel/PAINEL.EDF"));
        const QByteArray image = program.open(QIODevice::ReadOnly) ? program.readAll().mid(520) : QByteArray();
        QByteArray held;
        if (!image.isEmpty()) {
            QProcess *panelDouble = programs[QStringLiteral("panel")].get();
            panelDouble->write(QStringLiteral("dump program %1\n").arg(image.size()).toLatin1());
            panelDouble->waitForBytesWritten(5000);
            waitFor([&] { return !(held = QByteArray::fromHex(logged(QStringLiteral("panel"), "dump "))).isEmpty(); }, 20000);
        }
        result(check, blue > 20 && red < 5 && !image.isEmpty() && held == image,
               QStringLiteral("line %1; the answer's icon: %2 blue, %3 red pixels; program file %4 bytes past its header, "
                              "the panel holds %5; shown: %6")
                   .arg(line)
                   .arg(blue)
                   .arg(red)
                   .arg(image.size())
                   .arg(held == image ? QStringLiteral("the same") : QStringLiteral("%1 other bytes").arg(held.size()))
                   .arg(titles()));

        // Ombrel's windows: the main window, the passwords (F10), the Ethernet setup and
        // the link test (Ferramentas, third and fourth entries), the display of a screen
        // (its row in the tree).
        const char *windowsCheck = "windows: Ombrel";
        waitWindow([&](const XUser::Window &c) { return c.id == ombrel.id; }, ombrel, 1000);
        // F1 gives the page of the control in use: the project tree's.
        item(1);
        visitMain(windowsCheck, ombrel, QStringLiteral("Árvore do projeto"), QStringLiteral("window_ombrel_main"));
        home = &ombrel;
        visit(windowsCheck, {{XK_F10}}, title("Gerencia de Senhas", "", true), QStringLiteral("Gerência de senhas"));
        visit(windowsCheck, {{XK_Alt_L, K(XK_f, XK_t)}, {XK_Down}, {XK_Down}, {XK_Return}},
              title("Configuração Ethernet do controlador", "Controller Ethernet configuration"),
              QStringLiteral("Configuração Ethernet do controlador"),
              [this] { key({XK_Alt_L, XK_F4}); }, // the window manager's close: its title bar
              false, [this] { searchEnded(); });
        visit(windowsCheck, {{XK_Alt_L, K(XK_f, XK_t)}, {XK_Down}, {XK_Down}, {XK_Down}, {XK_Return}},
              title("Teste de Comunicação", "Communication test"), QStringLiteral("Teste de comunicação do painel"));
        home = nullptr;
        const std::set<unsigned long> before = shownIds();
        clickAt(ombrel, QPoint(120, 63 + 18 * 6));
        XUser::Window display;
        // A starved program (a loaded machine, the sanitizer build) opens it late: waited
        // for as long as the other windows are.
        if (waitWindow([&](const XUser::Window &c) { return !c.popup && !before.count(c.id) && !c.title.isEmpty(); }, display,
                       30000)) {
            settle(300);
            waitWindow([&](const XUser::Window &c) { return c.id == display.id; }, display, 1000);
            // Clear of the main window's menu bar.
            const bool clear = display.frame.top() >= ombrel.rect.top() + 20 || display.frame.bottom() < ombrel.rect.top();
            u.move(display.rect.center());
            u.click();
            settle();
            bool helpPlaced = false;
            const QString displayPage = page(QStringLiteral("Display"));
            const QString seen = helpPage(displayPage, helpPlaced, QStringLiteral("window_ombrel_display"));
            bool inLanguage = true;
            const QString line = QStringLiteral("\"%1\" at %2 | F1: \"%3\" | %4")
                                     .arg(display.title, placeText(display.frame), seen,
                                          languageCheck(display.title, title("Display", "Display", true), inLanguage));
            visited << line;
            result(windowsCheck, screen().contains(display.frame) && clear && seen == displayPage && helpPlaced && inLanguage,
                   line + (clear ? QString() : QStringLiteral(" (over the main window's menu bar)")));
        } else {
            failed(windowsCheck, QStringLiteral("window_ombrel_display_missing"), QStringLiteral("no display window"));
        }

        handedToOmbrel(ombrel, addTo);
    }

    // A second start of the program started as `id`, as a desktop or a shell starts it: the
    // same home and runtime folder, so that it finds the running one. It hands `arguments`
    // over and ends; whether it ended (bounded) is returned.
    bool secondStart(const QString &name, const QString &id, const QStringList &arguments)
    {
        QProcess *second = start(name, arguments, id + QStringLiteral("-second"),
                                 {QStringLiteral("HOME=") + work + QStringLiteral("/home-") + id,
                                  QStringLiteral("XDG_RUNTIME_DIR=") + work + QStringLiteral("/run-") + id});
        return second->waitForFinished(30000) && second->exitStatus() == QProcess::NormalExit;
    }

    // Another panel project handed to Ombrel (a second `ombrel OTHER.OPJ`) while its own
    // project is modified (a screen added through the tree): Ombrel asks whether to save
    // the modified project; Esc (Cancela) keeps Ombrel running with its own project, and
    // the other one is not opened.
    void handedToOmbrel(XUser::Window &ombrel, const std::function<void(int)> &addTo)
    {
        const char *check = "handed: a second Ombrel start while the project is modified, Cancela";
        const QString home = work + QStringLiteral("/home-ombrel/");
        QFile::remove(home + QStringLiteral("OUTRO.OPJ"));
        if (!QFile::copy(home + QStringLiteral("PAINEL.OPJ"), home + QStringLiteral("OUTRO.OPJ"))) {
            result(check, false, QStringLiteral("no PAINEL.OPJ to copy in Ombrel's home"));
            return;
        }
        u.move(QPoint(ombrel.frame.center().x(), ombrel.frame.top() + std::max(4, (ombrel.rect.top() - ombrel.frame.top()) / 2)));
        settle();
        u.click();
        settle();
        addTo(5); // Telas > Adiciona Tela
        shot(QStringLiteral("handed_modified"));
        const QString own = ombrel.title;
        const std::set<unsigned long> before = shownIds();
        const bool ended = secondStart(QStringLiteral("ombrel"), QStringLiteral("ombrel"), {home + QStringLiteral("OUTRO.OPJ")});
        XUser::Window asked;
        const bool question = waitWindow(
            [&](const XUser::Window &c) { return !c.popup && !before.count(c.id) && c.title.startsWith(QStringLiteral("OMBREL")); },
            asked, 30000);
        if (question) {
            settle(200);
            shot(QStringLiteral("handed_question"));
            key({XK_Escape});
            goneId(asked.id);
        }
        settle(500);
        QProcess *running = programs[QStringLiteral("ombrel")].get();
        const bool alive = running->state() == QProcess::Running;
        XUser::Window now;
        const bool kept = alive && waitWindow([&](const XUser::Window &c) { return c.id == ombrel.id; }, now, 5000) && now.title == own;
        shot(QStringLiteral("handed_cancelled"));
        result(check, ended && question && alive && kept,
               QStringLiteral("second start %1; question %2; Ombrel %3; its window titled \"%4\"; shown: %5")
                   .arg(ended ? QStringLiteral("ended") : QStringLiteral("did not end"),
                        question ? QStringLiteral("\"") + asked.title + QStringLiteral("\" answered with Esc") : QStringLiteral("not asked"),
                        alive ? QStringLiteral("running") : QStringLiteral("GONE"), now.title, titles()));
    }

    // A second `korvel` naming a project that does not exist, while Korvel runs: the
    // running window says so (its message box, titled Korvel, shown while the second start
    // has already ended); answered with Return.
    void handedMissingToKorvel(const QString &id)
    {
        const char *check = "handed: a second Korvel start naming a missing project";
        const std::set<unsigned long> before = shownIds();
        const bool ended = secondStart(QStringLiteral("korvel"), id, {QStringLiteral("/no/such/X.PJW")});
        XUser::Window said;
        const bool told = waitWindow(
            [&](const XUser::Window &c) { return !c.popup && !before.count(c.id) && c.title == QStringLiteral("Korvel"); }, said, 30000);
        if (told) {
            settle(200);
            shot(QStringLiteral("handed_missing_project"));
            key({XK_Return});
            goneId(said.id);
        }
        result(check, ended && told && programs[id]->state() == QProcess::Running,
               QStringLiteral("second start %1; the running Korvel %2; shown: %3")
                   .arg(ended ? QStringLiteral("ended") : QStringLiteral("did not end"),
                        told ? QStringLiteral("showed its box (picture handed_missing_project)") : QStringLiteral("said nothing"),
                        titles()));
    }

    // ------------------------------------------------------------------ every window

    // What each visited window showed: its title, the title of the page F1 opened and
    // where it stood on the screen; printed at the end of the run.
    QStringList visited;
    int visits = 0;
    // The main window the visited windows are opened from: a click on its title bar gives
    // it the keyboard again, which the window manager does not always do when a dialog
    // closes.
    const XUser::Window *home = nullptr;
    // The windows visited meanwhile must also fit a 1024x768 screen, frame included.
    bool smallScreen = false;

    QRect screen() const { return QRect(QPoint(0, 0), screenSize); }
    QString placeText(const QRect &r) const
    {
        return QStringLiteral("%1,%2 %3x%4 (%5)")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .arg(screen().contains(r) ? QStringLiteral("on the screen") : QStringLiteral("NOT wholly on the screen"));
    }
    std::set<unsigned long> shownIds()
    {
        std::set<unsigned long> ids;
        for (const XUser::Window &w : u.windows())
            ids.insert(w.id);
        return ids;
    }
    bool goneId(unsigned long id, int boundMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < boundMs) {
            const std::vector<XUser::Window> all = u.windows();
            if (std::none_of(all.begin(), all.end(), [&](const XUser::Window &w) { return w.id == id; }))
                return true;
            u.pumpDamage(20);
        }
        return false;
    }

    // A click on the title bar of the topmost window titled `title`: it has the keyboard.
    void focusTitled(const QString &title)
    {
        XUser::Window w;
        if (!u.find([&](const QString &t) { return t == title; }, w))
            return;
        u.move(QPoint(w.frame.center().x(), w.frame.top() + std::max(4, (w.rect.top() - w.frame.top()) / 2)));
        settle();
        u.click();
        settle();
    }

    // The Ethernet setup searches the network as it opens and says when nothing answered:
    // that box (a small window) is answered, and the search has ended.
    void answerSearch()
    {
        XUser::Window box;
        if (waitWindow([](const XUser::Window &c) { return !c.popup && !c.title.isEmpty() && c.rect.height() < 250 && c.rect.width() < 700; },
                       box, 60000)) {
            settle(200);
            key({XK_Return});
            goneId(box.id);
        }
    }

    // The Ethernet setup's search answered, and the keyboard back to the window once the
    // box has gone (the window manager does not always give it back).
    void searchEnded()
    {
        answerSearch();
        focusTitled(T("Configuração Ethernet do controlador", "Controller Ethernet configuration"));
    }

    // F1 in the active window: the title of the window that opened (empty for none), which
    // is expected to be `page`; the help window is checked against the screen and closed.
    QString helpPage(const QString &page, bool &placed, const QString &step)
    {
        const std::set<unsigned long> before = shownIds();
        key({XK_F1});
        XUser::Window help;
        const auto fresh = [&](const XUser::Window &c) { return !c.popup && !before.count(c.id) && !c.title.isEmpty(); };
        if (!waitWindow([&](const XUser::Window &c) { return fresh(c) && c.title == page; }, help, 15000))
            waitWindow(fresh, help, 3000);
        if (!help.id) {
            placed = false;
            shot(step + QStringLiteral("_nohelp"));
            return QString();
        }
        settle(200);
        waitWindow([&](const XUser::Window &c) { return c.id == help.id; }, help, 1000); // framed now
        placed = screen().contains(help.frame);
        shot(step + QStringLiteral("_help"));
        visited << QStringLiteral("    help window \"%1\" at %2").arg(help.title, placeText(help.frame));
        key({XK_Alt_L, XK_F4});
        goneId(help.id);
        return help.title;
    }

    // A window the user opens with `keys` (chords pressed in turn): a new window whose
    // title starts with `title` (any new one for an empty title). It must stand wholly on
    // the screen, F1 in it must open `page` (a help window wholly on the screen too), and
    // `close` (Esc by default) must close it. An `optional` window that does not open is
    // noted, not failed. `ready` runs before F1: what the window does by itself as it opens
    // (a search that ends in a box) is waited for, so that F1 reaches the window.
    bool visit(const char *check, const Keys &keys, const Title &title, const QString &ptPage,
               const std::function<void()> &close = {}, bool optional = false, const std::function<void()> &ready = {})
    {
        const QString page = this->page(ptPage);
        const QString named = english && !title.en.isEmpty() ? title.en : title.pt;
        const auto focusHome = [this] {
            if (!home)
                return;
            u.move(QPoint(home->frame.center().x(), home->frame.top() + std::max(4, (home->rect.top() - home->frame.top()) / 2)));
            settle();
            u.click();
            settle();
            key({XK_Escape}); // nothing left half-open in its menu bar
        };
        focusHome();
        const std::set<unsigned long> before = shownIds();
        menuKeys(keys, focusHome);
        XUser::Window w;
        const bool opened = waitWindow(
            [&](const XUser::Window &c) {
                return !c.popup && !before.count(c.id) && !c.title.isEmpty() && titled(c.title, title);
            },
            w, optional ? 8000 : 20000);
        if (!opened) {
            if (optional) {
                visited << QStringLiteral("(not reached: \"%1\")").arg(named);
                key({XK_Escape});
                key({XK_Escape});
                return false;
            }
            failed(check, QStringLiteral("window_missing"), QStringLiteral("no window \"%1\"").arg(named));
            key({XK_Escape});
            key({XK_Escape});
            return false;
        }
        if (ready)
            ready();
        settle(300);
        waitWindow([&](const XUser::Window &c) { return c.id == w.id; }, w, 1000);
        QString step = QStringLiteral("window_%1_").arg(++visits, 2, 10, QLatin1Char('0')) + w.title.left(40);
        step.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        shot(step);
        const bool placed = screen().contains(w.frame);
        bool helpPlaced = false;
        const QString seen = helpPage(page, helpPlaced, step);
        if (close)
            close();
        else
            key({XK_Escape});
        bool closed = goneId(w.id);
        if (!closed) { // left for the next window: closed from its title bar
            key({XK_Alt_L, XK_F4});
            goneId(w.id);
        }
        const bool fits = !smallScreen || (w.frame.width() <= 1024 && w.frame.height() <= 768);
        bool inLanguage = true;
        const QString language = languageCheck(w.title, title, inLanguage);
        const QString line = QStringLiteral("\"%1\" at %2 | F1: \"%3\"%4%5%6 | %7")
                                 .arg(w.title, placeText(w.frame), seen,
                                      seen == page ? QString() : QStringLiteral(" (expected \"%1\")").arg(page),
                                      closed ? QString() : QStringLiteral(" | did not close"),
                                      !smallScreen ? QString()
                                                   : fits ? QStringLiteral(" | fits 1024x768")
                                                          : QStringLiteral(" | larger than 1024x768"),
                                      language);
        visited << line;
        result(check, placed && seen == page && helpPlaced && closed && fits && inLanguage, line);
        return true;
    }

    // The main window of a program: on the screen, and F1 there opens `page`.
    void visitMain(const char *check, const XUser::Window &main, const QString &ptPage, const QString &step)
    {
        const QString page = this->page(ptPage);
        u.move(main.rect.center());
        settle();
        bool helpPlaced = false;
        const QString seen = helpPage(page, helpPlaced, step);
        bool inLanguage = true;
        const QString line = QStringLiteral("\"%1\" at %2 | F1: \"%3\"%4 | %5")
                                 .arg(main.title, placeText(main.frame), seen,
                                      seen == page ? QString() : QStringLiteral(" (expected \"%1\")").arg(page),
                                      languageCheck(main.title, Title(), inLanguage));
        visited << line;
        result(check, screen().contains(main.frame) && seen == page && helpPlaced && inLanguage, line);
    }

    // Korvel's windows offline and with a project: each opened from its menu as a user
    // opens it, checked on the screen, F1 in it, closed again.
    void windows()
    {
        const char *check = "windows: Korvel";
        stop(QStringLiteral("korvel")); // the earlier checks' window out of the way
        if (!startKorvel(QStringLiteral("korvel-windows")))
            return;
        visitMain(check, korvel, QStringLiteral("Ambiente de programação"), QStringLiteral("window_korvel_main"));
        home = &korvel;
        // Exibir (View) > Preferências.
        visit(check, {{XK_Alt_L, K(XK_e, XK_v)}, {XK_p}}, title("Preferências", "Preferences"), QStringLiteral("Preferências"));
        // Comunicação > Configurar comunicação.
        visit(check, {{XK_Alt_L, XK_u}, {K(XK_c, XK_s)}},
              title("Configuração do driver de comunicação", "Communication driver settings"),
              QStringLiteral("Configuração da comunicação"), {}, true);
        // Closed with Esc once its search of the network has ended (Ombrel's closes from its
        // title bar).
        visit(check, {{XK_Alt_L, XK_u}, {XK_e}}, title("Configuração Ethernet do controlador", "Controller Ethernet configuration"),
              QStringLiteral("Configuração Ethernet do controlador"), [this] { key({XK_Escape}); }, false,
              [this] { searchEnded(); });
        // A new project: its data window, then its controller through the windows.
        visit(check, {{XK_Control_L, XK_n}}, title("", ""), QStringLiteral("Configuração do projeto"));
        if (!newProject(check, QStringLiteral("JANELAS"), QStringLiteral("windows")))
            return;
        // Each entry of the project menu by its own letter.
        visit(check, {{XK_Alt_L, XK_p}, {K(XK_c, XK_e)}}, title("Configuração do Equipamento", "", true),
              QStringLiteral("Configuração do equipamento"));
        visit(check, {{XK_Alt_L, XK_p}, {K(XK_j, XK_r)}}, title("", ""), QStringLiteral("Configuração do projeto"));
        visit(check, {{XK_Alt_L, XK_p}, {K(XK_p, XK_g)}}, title("Setup do Programa", "", true),
              QStringLiteral("Setup do programa"));
        visit(check, {{XK_Alt_L, XK_p}, {K(XK_g, XK_y)}}, title("Controle de acesso", "", true),
              QStringLiteral("Controle de acesso"));
        visit(check, {{XK_Alt_L, XK_r}, {K(XK_i, XK_h)}}, title("Configuração da IHM", "HMI Setup"),
              QStringLiteral("Configuração da IHM"), {}, true);
        visit(check, {{XK_F9}}, title("Editor Ladder", "Ladder Editor"), QStringLiteral("Editor ladder"),
              [this] { key({XK_Alt_L, XK_F4}); });
        home = nullptr;
        handedMissingToKorvel(QStringLiteral("korvel-windows"));
        stop(QStringLiteral("korvel-windows"));
    }

    // ------------------------------------------------------------------ the stall walk

    // Not a check but figures (named only on request): how long Korvel's windows take to
    // answer the window manager's ping while the controller does not answer. Korvel is
    // linked to the double (generation 4, station 1) through its settings, over a
    // pseudo-terminal paced at 9600 baud, then over TCP. In each situation (the main window
    // alone, the memory dump, the variable dump, the controller's file system, a module's
    // window, the supervision panels, the debugger, the PID window) the double is stopped
    // (SIGSTOP) for `walkSeconds` while
    // the probe (the program named by XPING) pings Korvel's windows; then it goes on and
    // Korvel links again before the next situation. A table of the figures ends the walk.
    QString probe;
    double walkSeconds = 30;
    QStringList figures;
    // The situations walked (WALK_SITUATIONS; all when empty): main memory variables files
    // module supervision debugger pid.
    QStringList situations;
    bool walking(const QString &situation) const { return situations.isEmpty() || situations.contains(situation); }

    // Korvel's settings for the walk in `root` (its data root): the delivered ones with
    // station 1 and the communication settings file WALK.PSF: the serial port 1 on `device`,
    // or a TCP channel to `tcpPort` on the loopback. The settings are kept in the programs'
    // script form: the build's converter (SCRIPTFILE) reads the delivered file and writes
    // the walk's.
    bool walkSettings(const QString &root, const QString &device, int tcpPort)
    {
        QDir().mkpath(root);
        const QString converter = qEnvironmentVariable("SCRIPTFILE");
        const QString delivered = QFileInfo(prefix + QStringLiteral("/bin/korvel")).canonicalPath() + QStringLiteral("/KORVEL0416.hsf");
        const QString text = root + QStringLiteral("/settings.ini");
        if (QProcess::execute(converter, {QStringLiteral("decode"), delivered, text}) != 0)
            return false;
        QFile ini(text);
        if (!ini.open(QIODevice::ReadOnly))
            return false;
        QString settings = QString::fromUtf8(ini.readAll());
        ini.close();
        settings.replace(QRegularExpression(QStringLiteral("(?m)^M_STATION=.*$")), QStringLiteral("M_STATION=1"));
        settings.replace(QRegularExpression(QStringLiteral("(?m)^M_SCP_CONFIG_FILE=.*$")), QStringLiteral("M_SCP_CONFIG_FILE=WALK.PSF"));
        if (!device.isEmpty())
            settings += QStringLiteral("\n[SERIAL_DEVICES]\nCOM1=%1\n").arg(device);
        QString comm;
        if (tcpPort > 0)
            comm = QStringLiteral("[CHANNEL_00]\nIP=127.0.0.1\nPORT=%1\nUDP=0\nBROADCAST=0\n[PLC_ID]\n001=0\n").arg(tcpPort);
        comm += QStringLiteral("[PC_PORT_SESSION]\npcpsTCP=%1\npcpsPort=1\npcpsBaud=9600\n").arg(tcpPort > 0 ? 1 : 0);
        QFile psf(root + QStringLiteral("/WALK.PSF"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate) || ini.write(settings.toUtf8()) <= 0)
            return false;
        ini.close();
        return psf.open(QIODevice::WriteOnly) && psf.write(comm.toLatin1()) > 0
            && QProcess::execute(converter, {QStringLiteral("encode"), text, root + QStringLiteral("/KORVEL0416.hsf")}) == 0;
    }

    // The profile Novo perfil wrote in the home of the Korvel started as `tag` (where its
    // file window opens on a fresh home), given one channel on each panel: R 20 read, R 10
    // driven, M 40 plotted, M 50 set. Its copy's path, or empty when there is none.
    QString walkProfile(const QString &tag)
    {
        QFile written(work + QStringLiteral("/home-") + tag + QStringLiteral("/WALK.PFL"));
        if (!written.open(QIODevice::ReadOnly)) {
            std::printf("(no WALK.PFL in Korvel's home: %s)\n", qPrintable(written.fileName()));
            return QString();
        }
        QByteArray text = written.readAll();
        const std::pair<const char *, const char *> channels[] = {
            {"[DI_CFG_SESSION]\r\n", "DISRC0=1\r\nDI_ID0=20\r\n"},
            {"[DO_CFG_SESSION]\r\n", "DOSRC0=1\r\nDO_ID0=10\r\n"},
            {"[AI_CFG_SESSION]\r\n", "AISRC0=1\r\nAI_ID0=40\r\n"},
            {"[AO_CFG_SESSION]\r\n", "AOSRC0=1\r\nAO_ID0=50\r\n"},
        };
        for (const auto &[section, keys] : channels) {
            const qsizetype at = text.indexOf(section);
            if (at < 0) {
                std::printf("(WALK.PFL has no %s)\n", section);
                return QString();
            }
            text.insert(at + qsizetype(qstrlen(section)), keys);
        }
        const QString path = work + QStringLiteral("/home-") + tag + QStringLiteral("/CANAIS.PFL");
        QFile out(path);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size() ? path : QString();
    }

    // Message boxes Korvel shows (titled "Korvel") answered with their default button.
    void answerBoxes()
    {
        XUser::Window box;
        for (int i = 0; i < 5 && u.find([](const QString &t) { return t == QStringLiteral("Korvel"); }, box); ++i) {
            shot(QStringLiteral("walk_box"));
            key({XK_Return});
            goneId(box.id);
        }
    }

    // One situation: the double stopped for walkSeconds while the probe pings Korvel's
    // windows; its figures kept for the table. Then the double goes on.
    void frozen(const QString &transport, const QString &situation)
    {
        QProcess *dbl = programs[QStringLiteral("double")].get();
        const qint64 korvelPid = programs[QStringLiteral("korvel-walk")]->processId();
        QProcess ping;
        ping.setProcessChannelMode(QProcess::MergedChannels);
        ping.start(probe, {QStringLiteral("--pid"), QString::number(korvelPid), QStringLiteral("--seconds"),
                           QString::number(walkSeconds)});
        ping.waitForStarted(10000);
        ::kill(pid_t(dbl->processId()), SIGSTOP);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < qint64(walkSeconds * 1000))
            u.pumpDamage(100);
        shot(QStringLiteral("walk_%1_%2_frozen")
                 .arg(transport, QString(situation).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"))));
        ::kill(pid_t(dbl->processId()), SIGCONT);
        ping.waitForFinished(int(walkSeconds * 1000) + 30000);
        const QString out = QString::fromLocal8Bit(ping.readAll());
        std::printf("--- %s, %s:\n%s", qPrintable(transport), qPrintable(situation), qPrintable(out));
        const QRegularExpressionMatch m = QRegularExpression(
            QStringLiteral("^overall pings (\\d+) lost (\\d+) median ([\\d.]+) ms p99 ([\\d.]+) ms longest ([\\d.]+) ms"),
            QRegularExpression::MultilineOption).match(out);
        QStringList row = {transport, situation};
        if (m.hasMatch())
            row << m.captured(1) << m.captured(2) << m.captured(3) + QStringLiteral(" ms") << m.captured(4) + QStringLiteral(" ms")
                << m.captured(5) + QStringLiteral(" ms");
        else
            row << QStringLiteral("(no figures: %1)").arg(out.trimmed().right(120));
        figures << QStringLiteral("| ") + row.join(QStringLiteral(" | ")) + QStringLiteral(" |");
        std::fflush(stdout);
    }

    // Back to linked after a situation (its window closed): a box the stop left is
    // answered; the main window's lamp lights again (bounded).
    void linkedAgain(const QString &after)
    {
        answerBoxes();
        u.move(korvel.rect.center());
        const auto waitLinked = [this](int boundMs) {
            QElapsedTimer back;
            back.start();
            while (back.elapsed() < boundMs && !walkLinked()) {
                answerBoxes();
                u.pumpDamage(200);
            }
            return walkLinked();
        };
        if (!waitLinked(60000)) {
            // Not by itself: Comunicação > Conectar (Comunicação right of Controlador while
            // offline), as a user would.
            shot(QStringLiteral("walk_unlinked"));
            focusMain();
            menuKeys({{XK_Alt_L, XK_c}, {XK_Right}, {XK_o}}, [this] { focusMain(); });
            u.move(korvel.rect.center());
            std::printf("(Korvel did not link again by itself within 60 s after: %s; %s)\n", qPrintable(after),
                        waitLinked(60000) ? "linked through Comunicação > Conectar" : "nor through Comunicação > Conectar");
        }
        settle(500);
    }

    // Whether Korvel's main window shows the double linked: its lamp lit and its
    // information panel no longer as it was offline.
    QImage walkOffline;
    bool walkLinked() { return lampGreen() && difference(u.grab(linkPanel()), walkOffline) > 20; }

    // The keyboard to Korvel's main window: a click on its title bar, nothing left open in
    // its menu bar.
    void focusMain()
    {
        u.move(QPoint(korvel.frame.center().x(), korvel.frame.top() + std::max(4, (korvel.rect.top() - korvel.frame.top()) / 2)));
        settle();
        u.click();
        settle();
        key({XK_Escape});
    }

    // A window opened with `keys` (menu chords; its title starting with `title`, any new
    // window for an empty one) for a situation; false, with a note, when it did not open.
    bool walkOpen(const std::vector<std::vector<unsigned long>> &keys, const QString &title, XUser::Window &w)
    {
        focusMain();
        const std::set<unsigned long> before = shownIds();
        menuKeys(keys, [this] { focusMain(); });
        if (!waitWindow([&](const XUser::Window &c) {
                return !c.popup && !before.count(c.id) && !c.title.isEmpty() && (title.isEmpty() || c.title.startsWith(title));
            },
                        w, 30000)) {
            shot(QStringLiteral("walk_missing"));
            std::printf("(not reached: \"%s\"; shown: %s)\n", qPrintable(title), qPrintable(titles()));
            key({XK_Escape});
            key({XK_Escape});
            return false;
        }
        settle(1000);
        return true;
    }
    void walkClose(const XUser::Window &w)
    {
        key({XK_Escape});
        if (!goneId(w.id, 5000)) {
            u.move(w.rect.center());
            settle();
            key({XK_Alt_L, XK_F4});
            goneId(w.id, 20000);
        }
        answerBoxes();
        settle(300);
    }

    void walkOver(const QString &transport)
    {
        const QString tag = QStringLiteral("korvel-walk");
        const int port = transport == QLatin1String("tcp") ? freePort() : 0;
        QStringList args = {QStringLiteral("--generation"), QStringLiteral("4"), QStringLiteral("--station"), QStringLiteral("1")};
        if (port > 0)
            args << QStringLiteral("--tcp") << QString::number(port);
        else
            args << QStringLiteral("--line-rate") << QStringLiteral("9600");
        start(QStringLiteral("scp_double"), args, QStringLiteral("double"));
        QString device;
        if (port > 0)
            waitFor([&] { return listening(port); }, 20000);
        else
            waitFor([&] { return !(device = QString::fromLocal8Bit(logged(QStringLiteral("double"), "serving "))).isEmpty(); }, 20000);
        const QString root = work + QStringLiteral("/data-walk-") + transport;
        if ((port == 0 && device.isEmpty()) || !walkSettings(root, device, port)) {
            std::printf("(%s: the double or Korvel's settings did not start)\n", qPrintable(transport));
            stop(QStringLiteral("double"));
            return;
        }
        // Korvel starts with the double stopped: its main window as offline is seen first.
        QProcess *dbl = programs[QStringLiteral("double")].get();
        ::kill(pid_t(dbl->processId()), SIGSTOP);
        start(QStringLiteral("korvel"), {}, tag, {QStringLiteral("KORVEL_DATA_ROOT=") + root});
        const bool shown = waitTitle(QStringLiteral("KORVEL"), korvel, 60000);
        if (shown) {
            u.move(korvel.rect.center());
            settle(1000);
            walkOffline = u.grab(linkPanel());
        }
        ::kill(pid_t(dbl->processId()), SIGCONT);
        if (!shown) {
            std::printf("(%s: no Korvel window; shown: %s)\n", qPrintable(transport), qPrintable(titles()));
            stop(tag);
            stop(QStringLiteral("double"));
            return;
        }
        answerBoxes();
        if (!waitFor([&] { return walkLinked(); }, 120000)) {
            shot(QStringLiteral("walk_%1_unlinked").arg(transport));
            std::printf("(%s: Korvel did not link to the double)\n", qPrintable(transport));
            stop(tag);
            stop(QStringLiteral("double"));
            return;
        }
        shot(QStringLiteral("walk_%1_linked").arg(transport));
        settle(1000);
        if (walking(QStringLiteral("main"))) {
            frozen(transport, QStringLiteral("main window alone"));
            linkedAgain(QStringLiteral("main window alone"));
        }

        XUser::Window w;
        // Controlador > Dump de memória (the menu's last entry), Controlador > Dump de Variáveis
        // (the variable dump), Controlador > Arquivos do sistema (the file system).
        if (walking(QStringLiteral("memory")) && walkOpen({{XK_Alt_L, XK_c}, {XK_Up}, {XK_Return}}, QString(), w)) {
            shot(QStringLiteral("walk_%1_memory_dump").arg(transport));
            frozen(transport, QStringLiteral("memory dump"));
            walkClose(w);
            linkedAgain(QStringLiteral("memory dump"));
        }
        if (walking(QStringLiteral("variables")) && walkOpen({{XK_Alt_L, XK_c}, {K(XK_m, XK_u)}}, QString(), w)) {
            shot(QStringLiteral("walk_%1_variable_dump").arg(transport));
            frozen(transport, QStringLiteral("variable dump"));
            walkClose(w);
            linkedAgain(QStringLiteral("variable dump"));
        }
        if (walking(QStringLiteral("files"))
            && walkOpen({{XK_Alt_L, XK_c}, {K(XK_s, XK_y)}}, QStringLiteral("Sistema de Arquivo do Controlador"), w)) {
            shot(QStringLiteral("walk_%1_file_system").arg(transport));
            frozen(transport, QStringLiteral("file system"));
            walkClose(w);
            linkedAgain(QStringLiteral("file system"));
        }
        // Módulos (right of Controlador while linked): its first module.
        if (walking(QStringLiteral("module")) && walkOpen({{XK_Alt_L, XK_c}, {XK_Right}, {XK_Down}, {XK_Return}}, QString(), w)) {
            shot(QStringLiteral("walk_%1_module").arg(transport));
            frozen(transport, QStringLiteral("module window ") + w.title.left(30));
            walkClose(w);
            linkedAgain(QStringLiteral("module window"));
        }
        // Supervisão > Novo perfil: its file named in the file window as a user names it
        // (a bare name typed, Return). Supervisão > Mostrar todos (the menu's last entry
        // but one) on that profile, which has no channel yet, says where channels are
        // added. The profile given a channel on each panel (its file edited beside it)
        // and opened with Supervisão > Abrir perfil: with the link up the four panels
        // open; Fechar todos (the last entry) closes them again.
        XUser::Window file;
        if (walking(QStringLiteral("supervision"))
            && walkOpen({{XK_Alt_L, XK_s}, {XK_n}}, QStringLiteral("Perfil de Supervis"), file)) {
            shot(QStringLiteral("walk_%1_profile_file").arg(transport));
            u.type(QStringLiteral("WALK"));
            settle();
            key({XK_Return});
            if (!goneId(file.id)) {
                shot(QStringLiteral("walk_%1_profile_file_refused").arg(transport));
                key({XK_Escape});
                goneId(file.id);
            }
            answerBoxes();
            focusMain();
            menuKeys({{XK_Alt_L, XK_s}, {XK_Up}, {XK_Up}, {XK_Return}}, [this] { focusMain(); });
            XUser::Window said;
            const bool told = waitWindow([](const XUser::Window &c) { return !c.popup && c.title == QStringLiteral("Korvel"); }, said, 10000);
            if (told) {
                settle(300);
                shot(QStringLiteral("walk_%1_profile_without_channels").arg(transport));
            }
            std::printf("(%s: Mostrar todos on the new profile: %s)\n", qPrintable(transport),
                        told ? "a box says where channels are added" : "no box");
            answerBoxes();
            const QString named = walkProfile(tag);
            if (!named.isEmpty() && walkOpen({{XK_Alt_L, XK_s}, {K(XK_a, XK_o)}}, QStringLiteral("Perfil de Supervis"), file)) {
                const std::set<unsigned long> before = shownIds();
                u.type(named);
                settle();
                key({XK_Return});
                goneId(file.id);
                std::set<unsigned long> panels;
                waitFor(
                    [&] {
                        for (const XUser::Window &c : u.windows())
                            if (!c.popup && !before.count(c.id) && !c.title.isEmpty() && c.id != file.id)
                                panels.insert(c.id);
                        return panels.size() >= 4;
                    },
                    30000);
                settle(1000);
                shot(QStringLiteral("walk_%1_supervision").arg(transport));
                if (!panels.empty()) {
                    frozen(transport, QStringLiteral("supervision panels (%1 open)").arg(panels.size()));
                    focusMain();
                    menuKeys({{XK_Alt_L, XK_s}, {XK_Up}, {XK_Return}}, [this] { focusMain(); });
                    for (unsigned long id : panels)
                        goneId(id);
                    linkedAgain(QStringLiteral("supervision panels"));
                } else {
                    std::printf("(%s: Abrir perfil opened no panel; shown: %s)\n", qPrintable(transport), qPrintable(titles()));
                }
            }
        }
        // The debugger, on a program loaded through the windows; then the PID window.
        focusMain();
        if ((walking(QStringLiteral("debugger")) || walking(QStringLiteral("pid")))
            && loadProgram("walk", QStringLiteral("PARADA"), QStringLiteral("walk_") + transport, tag)) {
            answerBoxes();
            waitFor([&] { return walkLinked(); }, 60000);
            if (walking(QStringLiteral("debugger")) && walkOpen({{XK_F10}}, QStringLiteral("Depurador Ladder"), w)) {
                shot(QStringLiteral("walk_%1_debugger").arg(transport));
                frozen(transport, QStringLiteral("debugger"));
                key({XK_Alt_L, XK_F4});
                goneId(w.id);
                linkedAgain(QStringLiteral("debugger"));
            }
            // Programa > Supervisão PID: Up from the menu's first entry reaches its last
            // (Estatísticas), then the PID window's entry.
            if (walking(QStringLiteral("pid"))
                && walkOpen({{XK_Alt_L, XK_r}, {XK_Up}, {XK_Up}, {XK_Return}}, QString(), w)) {
                settle(1000);
                if (w.title == QStringLiteral("Korvel")) {
                    shot(QStringLiteral("walk_%1_pid_box").arg(transport));
                    std::printf("(%s: Programa > Supervisão PID gave a box; shown: %s)\n", qPrintable(transport),
                                qPrintable(titles()));
                }
                shot(QStringLiteral("walk_%1_pid").arg(transport));
                frozen(transport, QStringLiteral("PID window ") + w.title.left(30));
                walkClose(w);
                linkedAgain(QStringLiteral("PID window"));
            }
        }
        stop(tag);
        stop(QStringLiteral("double"));
    }

    void walk()
    {
        probe = qEnvironmentVariable("XPING");
        if (qEnvironmentVariableIsSet("WALK_SECONDS"))
            walkSeconds = qEnvironmentVariable("WALK_SECONDS").toDouble();
        situations = qEnvironmentVariable("WALK_SITUATIONS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (probe.isEmpty() || !QFileInfo(probe).isExecutable()) {
            result("walk", false, QStringLiteral("no probe: XPING names no program (build bench_xping)"));
            return;
        }
        stop(QStringLiteral("korvel"));
        QStringList transports = qEnvironmentVariable("WALK_TRANSPORTS", QStringLiteral("serial tcp")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &transport : transports)
            walkOver(transport);
        std::printf("\nKorvel's windows answering the window manager's ping (every 50 ms) with the controller "
                    "stopped for %.0f s:\n| line | situation | pings | lost | median | p99 | longest |\n"
                    "|---|---|---|---|---|---|---|\n",
                    walkSeconds);
        for (const QString &line : figures)
            std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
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
    run.english = qEnvironmentVariable("REALWINDOW_LANG") == QLatin1String("en");
    const QStringList size = qEnvironmentVariable("REALWINDOW_SCREEN", QStringLiteral("1280x1024")).split(QLatin1Char('x'));
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        run.screenSize = QSize(size[0].toInt(), size[1].toInt());
    QDir().mkpath(run.shots);
    if (const std::string why = run.u.open(nullptr, true); !why.empty()) {
        std::fprintf(stderr, "realwindow_run: %s\n", why.c_str());
        return 1;
    }
    QStringList checks = args.mid(4);
    if (checks.isEmpty())
        checks = {QStringLiteral("hover"), QStringLiteral("help"), QStringLiteral("windows"), QStringLiteral("tcp-link"),
                  QStringLiteral("panel")};
    for (const QString &c : checks) {
        if (c == QLatin1String("hover"))
            run.hover();
        else if (c == QLatin1String("help"))
            run.help();
        else if (c == QLatin1String("tcp-link"))
            run.tcpLink();
        else if (c == QLatin1String("panel"))
            run.panel();
        else if (c == QLatin1String("windows"))
            run.windows();
        else if (c == QLatin1String("walk"))
            run.walk();
        else if (c == QLatin1String("work-kept"))
            run.workNotKept();
        else if (c == QLatin1String("two-doubles"))
            run.twoDoubles();
    }
    // The list of the windows reached, printed and kept beside the screenshots.
    const QString heading = QStringLiteral("windows reached in %1 on a %2x%3 screen (title, frame x,y wxh, F1 page, language):")
                                .arg(run.english ? QStringLiteral("English") : QStringLiteral("Portuguese"))
                                .arg(run.screenSize.width())
                                .arg(run.screenSize.height());
    QFile list(run.shots + QStringLiteral("/realwindow_windows_") + run.passName() + QStringLiteral(".txt"));
    const bool listed = list.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    std::printf("%s\n", qPrintable(heading));
    if (listed)
        list.write(heading.toUtf8() + '\n');
    for (const QString &line : run.visited) {
        std::printf("  %s\n", qPrintable(line));
        if (listed)
            list.write("  " + line.toUtf8() + '\n');
    }
    run.shot(QStringLiteral("end"));
    // Each program still running ends as its user ends it; every one, the ones that ended
    // on their own too, must have ended cleanly.
    while (!run.programs.empty())
        run.stop(run.programs.begin()->first);
    std::printf("realwindow_run: %d check(s) failed\n", run.failures);
    return run.failures == 0 ? 0 : 1;
}
