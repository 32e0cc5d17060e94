// bench-libs: app_ui online_ui compiler_ui hardware_ui commsetup_ui terminal_ui print_ui ladder_ui app project ladder comm support support_ui xuser
//
// The ladder editor window as the user meets it: Korvel's main window, started with the
// settings the build delivers (its program folder; the user's folders empty) and linked
// through its port and supervisor to the controller double on a pseudo-terminal (the
// device of the port those settings name), opens a project whose ladder holds 3000 lines
// with every element kind and a rung documentation every 24 lines; F9 opens its ladder
// editor, which a scripted session drives: typing operands into the in-place entry,
// inserting elements from the palettes, scrolling (page keys, cursor keys, the wheel),
// marking, cutting and pasting blocks, and finding and replacing operands through the
// find dialog. The session runs in passes; the first (fonts, pictures and pages met for
// the first time) is printed apart from the later ones, each with the load average.
//
// Real-window mode (the default; needs an X server in DISPLAY, e.g. `xvfb-run -a`):
// the window is shown on the X server and the input comes from another X client
// through XTest, as a user's keyboard and mouse give it. An event's answer is its last
// repaint seen on the screen (XDamage on the root window): the time from the input to
// the last screen change, once the window's thread sleeps and nothing changed for
// 40 ms. Beside it: the window thread's own CPU for the event (load-insensitive), an
// empty key (one nothing answers, so its time is the input's handling) and the X
// server's own floor (a fill of the benchmark's own window seen as damage). Each pass
// also prints the port's count of the requests that held the window thread (a wait on
// the line), and how many empty keys had a timer fire on the window thread within their
// quiet window (the main window's own periodic timers, whose tick then counts as the
// key's answer), with the p99 of the others.
//
// Offscreen mode (--offscreen): the same session sent through the window's event path
// with sendEvent, each event timed until it is handled and repainted offscreen; run under
// tools/bench-instructions.sh, each event's instructions are counted under its kind.
//
// Either mode fails (exit status 1) when a message box appears: the session is built
// so that none does, and a box the user would have to answer makes the figures wrong.
//
// usage: bench_ladder_view [--offscreen] [passes]   (default 3; tools/bench-editor.sh runs
// it on an X server of its own and prints the README's rows)
#include "comm/SerialDeviceMap.h"
#include "comm/TMplComPort.h"
#include "bench/support/KorvelWindowsBench.h"
#include "bench/support/ProcessUntil.h"
#include "bench/BenchFigures.h"
#include "bench/support/BenchProject.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/KorvelWindows.h"
#include "korvel/ladder/LadderTables.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TFmFind.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "platform/FilePaths.h"
#include "platform/ProcessMemory.h"
#include "support/Texts.h"
#include "support/ui/QtMessagePresenter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if __has_include(<X11/keysym.h>)
#include "tests/xuser/XUser.h"
#include <X11/keysym.h>
#define KORVEL_BENCH_X11 1
#else
#define KORVEL_BENCH_X11 0
#endif

namespace {

using Clock = std::chrono::steady_clock;

// One kind of event: the user's wait and the window thread's CPU of each, and the goal
// on the wait's p99 (0: none).
struct Series {
    const char *name;
    double goal;
    std::vector<double> ms;
    std::vector<double> cpu;
    int unpainted = 0; // events after which nothing on the screen changed
    // The times of the unpainted events during which no timer fired on the window thread:
    // an unpainted event's time is the thread's last CPU tick within its quiet window, and
    // the main window's own timers (the supervisor's poll every 2 s, the picture timer
    // every 4 s, each a wake-up of the thread even while the editor keeps them idle) land
    // in some event's window and count as its answer.
    std::vector<double> unpaintedUntimed{};
    std::vector<double> timerMet{}; // the times of the events during which a timer fired
    int metTimer = 0;
};

// The port's count of the synchronous requests that held the window thread until the
// worker finished them, in all and per command: the witness of a wait on the line.
struct HeldCounts {
    int total = 0;
    std::map<int, int> byCommand;

    static HeldCounts of(const TMplComPort *port)
    {
        HeldCounts h;
        if (!port)
            return h;
        h.total = port->HeldRequests();
        for (int command = 0; command < 256; ++command)
            if (const int n = port->HeldRequests(command))
                h.byCommand[command] = n;
        return h;
    }
    // What `later` counted beyond this one.
    HeldCounts to(const HeldCounts &later) const
    {
        HeldCounts d;
        d.total = later.total - total;
        for (const auto &[command, n] : later.byCommand) {
            const auto was = byCommand.find(command);
            if (const int more = n - (was == byCommand.end() ? 0 : was->second))
                d.byCommand[command] = more;
        }
        return d;
    }
    void add(const HeldCounts &other)
    {
        total += other.total;
        for (const auto &[command, n] : other.byCommand)
            byCommand[command] += n;
    }
    std::string text() const
    {
        std::string t = std::to_string(total);
        const char *sep = " (command ";
        for (const auto &[command, n] : byCommand) {
            t += sep + std::to_string(command) + ": " + std::to_string(n);
            sep = ", command ";
        }
        return byCommand.empty() ? t : t + ")";
    }
};

// The value below which `share` of the samples lie (nearest rank).
double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(share * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double since(Clock::time_point t0)
{
    return msBetween(t0, Clock::now());
}

// The CPU the window's thread has used, in ms; its clock is set once at start.
clockid_t g_guiClock = CLOCK_THREAD_CPUTIME_ID;
double guiCpuMs()
{
    timespec ts{};
    clock_gettime(g_guiClock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

std::string loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    return f.readLine().trimmed().split(' ').mid(0, 3).join(' ').toStdString();
}

// Lets the window finish what the event started: posted messages, layout, repaint.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Lines kept free inside the program for the palette inserts, and at its end for the
// block moves (a paste inserts its lines before the source is removed).
// A round's palette inserts take 40 free lines; four rounds have their own, ahead of the
// block moves (which shift the lines after their source).
constexpr int kFreeFirst = 0, kFreeLines = 160, kRoomAtEnd = 120, kBlockFirst = 200;

// Every element kind in groups of four lines, over the whole program but the free
// lines, with a rung documentation every 24 lines.
void buildProgram(TLadderDocument &p)
{
    std::vector<int> codes;
    for (int i = 0; i < LadderTables::InstructionCount; ++i)
        if (LadderTables::Instructions[i].code > 1 && LadderTables::Instructions[i].height <= 4)
            codes.push_back(LadderTables::Instructions[i].code);
    int slot = 0;
    for (int line = 0; line + 4 <= TLdProgAcs::Lines - kRoomAtEnd; line += 4) {
        if (line >= kFreeFirst && line < kFreeFirst + kFreeLines)
            continue;
        for (int col = 0; col < 9; ++col, ++slot) {
            const LadInstruction &ins = TBaseLadElement::FindInstruction(codes[size_t(slot) % codes.size()]);
            for (int r = 0; r < ins.height; ++r) {
                LadderCell &c = *p.CellAt(line + r, col);
                c.word[0] = uint16_t(ins.code | ins.rows[r].bits);
                c.word[1] = uint16_t(r * 16 + ins.height - 1);
                c.word[2] = uint16_t(ins.rows[r].defaultType);
                c.word[3] = uint16_t((line + col) % 500);
            }
        }
        if (line % 24 == 0)
            p.SetDocumentation(line, QStringLiteral("Rung %1\r\nsegunda linha").arg(line));
    }
}

// Message boxes: a presenter that records the message before it is shown (offscreen:
// answered Yes without showing; real window: shown as the user gets it), and a watch
// on every QMessageBox the application shows, which answers it with its default
// button so that the session goes on. Either makes the run fail.
// What the session was doing, named in a message box's report.
std::atomic<const char *> g_step{"setting up"};

struct MessageWatch : public QObject, public MessagePresenter {
    bool realBoxes = false;
    QtMessagePresenter qt;
    int shown = 0;

    void report(const QString &text)
    {
        ++shown;
        std::fprintf(stderr, "\n*** MESSAGE BOX APPEARED during %s (the run fails): %s\n\n", g_step.load(),
                     qPrintable(text.left(300).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    }
    int present(const QString &caption, const QString &text, unsigned flags) override
    {
        if (!realBoxes) {
            report(text);
            return MbAnswer::Yes;
        }
        return qt.present(caption, text, flags); // the box's Show reports it
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                report(box->text());
                QTimer::singleShot(200, box, [box] {
                    if (QAbstractButton *b = box->defaultButton())
                        b->click();
                    else
                        box->close();
                });
            }
        }
        return false;
    }
};

// The figures of one pass of the session.
struct Figures {
    Series empty{"empty key (handled, unpainted)", 0, {}, {}};
    Series typing{"typing (one key)", 16, {}, {}};
    // The typing pass's F6 alone (also counted in typing): it opens the operand entry.
    Series f6{"typing: F6 (operand entry)", 16, {}, {}};
    Series palette{"palette insert", 16, {}, {}};
    Series paging{"scrolling: page keys", 16, {}, {}};
    Series cursor{"scrolling: cursor keys", 16, {}, {}};
    Series wheel{"scrolling: wheel", 16, {}, {}};
    Series block{"block mark, cut, paste", 16, {}, {}};
    Series replace{"replace (find dialog)", 0, {}, {}};
    Series findOpen{"find dialog opens (F3)", 100, {}, {}};
    Series find{"find (find dialog)", 33, {}, {}};
    Series findNext{"find next (Ctrl+P)", 16, {}, {}};
    std::vector<Series *> all() { return {&empty, &typing, &f6, &palette, &paging, &cursor, &wheel, &block,
                                          &replace, &findOpen, &find, &findNext}; }
    std::string loadBefore, loadAfter; // the load average when the pass began and ended
    // The requests that held the window thread during the pass, and during its empty keys.
    HeldCounts held, heldEmpty;

    // Appends the samples of `other`, kind by kind.
    void add(Figures &other)
    {
        const std::vector<Series *> mine = all(), theirs = other.all();
        for (size_t i = 0; i < mine.size(); ++i) {
            mine[i]->ms.insert(mine[i]->ms.end(), theirs[i]->ms.begin(), theirs[i]->ms.end());
            mine[i]->cpu.insert(mine[i]->cpu.end(), theirs[i]->cpu.begin(), theirs[i]->cpu.end());
            mine[i]->unpainted += theirs[i]->unpainted;
            mine[i]->metTimer += theirs[i]->metTimer;
            mine[i]->timerMet.insert(mine[i]->timerMet.end(), theirs[i]->timerMet.begin(), theirs[i]->timerMet.end());
            mine[i]->unpaintedUntimed.insert(mine[i]->unpaintedUntimed.end(), theirs[i]->unpaintedUntimed.begin(),
                                             theirs[i]->unpaintedUntimed.end());
        }
        held.add(other.held);
        heldEmpty.add(other.heldEmpty);
    }
};

// The window under test and the figures of the session: the first pass apart from the
// later ones (the first meets caches, fonts and pages never drawn before).
struct Session {
    TFmKorvelMain *main = nullptr;
    TFmEditor *window = nullptr;
    TLadderEditor *ed = nullptr;
    TLadderDocument *prog = nullptr;
    QWidget *grid = nullptr;
    int rounds = 1;

    Series floor{"X server floor (own fill seen)", 0, {}, {}};
    Series editorOpen{"editor opens (F9, main window)", 0, {}, {}};
    std::vector<Figures> passes;
    std::vector<std::string> problems;

    // The port's held counts now, read on the window's thread (the real-window session
    // runs on another).
    std::function<HeldCounts()> heldNow = [this] { return HeldCounts::of(main ? main->ComPort() : nullptr); };
    HeldCounts passStart, emptyStart;

    Figures &beginPass()
    {
        passes.emplace_back();
        passes.back().loadBefore = loadAverage();
        passStart = emptyStart = heldNow();
        return passes.back();
    }
    void endEmptyKeys() { passes.back().heldEmpty = emptyStart.to(heldNow()); }
    void endPass()
    {
        passes.back().loadAfter = loadAverage();
        passes.back().held = passStart.to(heldNow());
    }
};

// The operands a find-and-replace round takes: a run of 4 M operands the program uses
// (it numbers them 0-499, and the session types more below 500) is renumbered to
// numbers it does not use, so that no replacement asks about an operand in use, and the
// first renumbered one is found; each later round moves them on, between 600-799 and
// 800-999.
struct FindRound {
    int from, to;
};
FindRound findFor(int round, int i)
{
    const auto unused = [i](int r) { return 600 + 200 * (r % 2) + 10 * i; };
    return {round == 0 ? 20 + 10 * i : unused(round - 1), unused(round)};
}

// ---------------------------------------------------------------- offscreen mode

struct Sample {
    double ms = 0;
    double cpu = 0;
    bool painted = true;
    bool metTimer = false; // a timer fired on the window thread before the answer was known
};

void record(Series &s, const Sample &a)
{
    s.ms.push_back(a.ms);
    s.cpu.push_back(a.cpu);
    if (!a.painted)
        ++s.unpainted;
    if (a.metTimer) {
        ++s.metTimer;
        s.timerMet.push_back(a.ms);
    } else if (!a.painted)
        s.unpaintedUntimed.push_back(a.ms);
}

// The timer events the window thread has handled, counted by an event filter on it.
std::atomic<int> g_timerEvents{0};
class TimerCount : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Timer)
            g_timerEvents.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
};

// Runs `f` as the next event of `series`; its instructions are counted under the
// series' name (the first 50 of each kind) when the benchmark runs under callgrind.
Sample timed(const Series &series, const std::function<void()> &f)
{
    const auto counted = benchfigures::countedSample(series.name, int(series.ms.size()));
    const double cpu0 = guiCpuMs();
    const auto t0 = Clock::now();
    f();
    settle();
    return {since(t0), guiCpuMs() - cpu0, true};
}

// A key press and release to the focused control, through the application's filters
// as a real key reaches the window.
void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString &text = QString(), QWidget *fallback = nullptr)
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        w = fallback;
    if (!w)
        return;
    QKeyEvent press(QEvent::KeyPress, k, m, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, m, text);
    QCoreApplication::sendEvent(w, &release);
}

void typeText(const QString &text)
{
    for (QChar c : text) {
        const int k = c.isDigit() ? Qt::Key_0 + (c.unicode() - '0') : int(c.toUpper().unicode());
        key(k, Qt::NoModifier, QString(c));
    }
}

// Runs `f` on the find dialog as soon as it is shown.
void onFindDialog(std::function<void(TFmFind *)> f)
{
    auto *timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto *d = qobject_cast<TFmFind *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            f(d);
        }
    });
    timer->start();
}

void runOffscreen(Session &s)
{
    TLadderEditor *ed = s.ed;
    QWidget *grid = s.grid;
    auto keyTimed = [&](Series &series, int k, Qt::KeyboardModifiers mods = Qt::NoModifier,
                        const QString &text = QString()) { record(series, timed(series, [&] { key(k, mods, text, grid); })); };

    for (int round = 0; round < s.rounds; ++round) {
        Figures &fig = s.beginPass();
        // The baseline: a key no command takes, through the same window and filters.
        g_step = "the empty keys";
        for (int i = 0; i < 300; ++i)
            keyTimed(fig.empty, Qt::Key_F24);
        s.endEmptyKeys();

        // Scrolling: page keys across the program and back, cursor keys, the wheel.
        g_step = "scrolling";
        ed->SelectCell(0, 0);
        settle();
        for (int i = 0; i < 200; ++i)
            keyTimed(fig.paging, i < 150 ? Qt::Key_PageDown : Qt::Key_PageUp);
        for (int i = 0; i < 400; ++i)
            keyTimed(fig.cursor, (i / 40) % 2 ? Qt::Key_Down : Qt::Key_Right);
        for (int i = 0; i < 100; ++i) {
            const int delta = i < 70 ? -120 : 120;
            record(fig.wheel, timed(fig.wheel, [&] {
                QWheelEvent wheel(QPointF(300, 300), ed->mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, delta),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(ed, &wheel);
            }));
        }

        // Typing: F6 opens the operand entry of an element with its number selected,
        // digits replace it, Enter applies it.
        g_step = "typing";
        for (int i = 0; i < 100; ++i) {
            // From the top, so that the cell is on the view's first row, wholly visible.
            ed->SelectCell(0, 0);
            ed->SelectCell(400 + 4 * i, 0);
            ed->FocusGrid();
            settle();
            const Sample opened = timed(fig.f6, [&] { key(Qt::Key_F6, Qt::NoModifier, QString(), grid); });
            record(fig.typing, opened);
            record(fig.f6, opened);
            if (!ed->EditBox()->IsEditing())
                continue;
            const QString digits = QString::number(100 + i);
            for (QChar ch : digits)
                keyTimed(fig.typing, Qt::Key_0 + (ch.unicode() - '0'), Qt::NoModifier, QString(ch));
            keyTimed(fig.typing, Qt::Key_Return);
        }

        // Palette inserts on the free lines: each palette button of the basic sheet, its
        // operand typed and entered.
        g_step = "the palette inserts";
        const int freeLine = kFreeFirst + 40 * round;
        for (int i = 0; i < 36 && round * 40 < kFreeLines; ++i) {
            QToolButton *button = s.window->Button(QStringLiteral("TbBasic"), i % 6);
            if (!button || !button->isEnabled())
                continue;
            ed->SelectCell(freeLine + 5 * (i / 6), i % 6);
            ed->FocusGrid();
            settle();
            record(fig.palette, timed(fig.palette, [&] { button->click(); }));
            if (ed->EditBox()->IsEditing()) {
                typeText(QStringLiteral("%1").arg(10 + i));
                key(Qt::Key_Return);
                settle();
                // A two-row element asks for its second operand too.
                for (int k = 0; k < 3 && ed->EditBox()->IsEditing(); ++k) {
                    typeText(QStringLiteral("%1").arg(20 + i));
                    key(Qt::Key_Return);
                    settle();
                }
            }
        }
        ed->FocusGrid();
        settle();

        // Blocks: mark 24 lines, cut them and paste them further down (a move); 30 times.
        g_step = "the block moves";
        for (int i = 0; i < 30; ++i) {
            ed->SelectCell(kBlockFirst + 24 * i, 0);
            settle();
            keyTimed(fig.block, Qt::Key_I, Qt::ControlModifier);
            ed->SelectCell(kBlockFirst + 23 + 24 * i, 0);
            settle();
            keyTimed(fig.block, Qt::Key_F, Qt::ControlModifier);
            keyTimed(fig.block, Qt::Key_X, Qt::ControlModifier);
            ed->SelectCell(1500 + 24 * i, 0);
            settle();
            keyTimed(fig.block, Qt::Key_V, Qt::ControlModifier);
        }

        // Find and replace: the find dialog renumbers a run of 4 operands and finds one
        // of them; then "find next" from the cursor.
        g_step = "find and replace";
        for (int i = 0; i < 20; ++i) {
            const FindRound f = findFor(round, i);
            ed->SelectCell(0, 0);
            ed->FocusGrid();
            settle();
            Clock::time_point findStart, openStart;
            double findCpu = 0;
            bool ran = false;
            onFindDialog([&](TFmFind *d) {
                record(fig.findOpen, {since(openStart), 0, true});
                fig.findOpen.cpu.back() = guiCpuMs() - findCpu;
                d->FindEdit()->setText(QStringLiteral("M%1").arg(f.from));
                d->ReplaceEdit()->setText(QStringLiteral("M%1").arg(f.to));
                d->QuantityEdit()->setText(QStringLiteral("4"));
                d->AdvancedBox()->setChecked(true);
                // The dialog is on the screen before its button can be clicked.
                settle();
                record(fig.replace, timed(fig.replace, [&] { d->ReplaceClicked(); }));
                d->FindEdit()->setText(QStringLiteral("M%1").arg(f.to + 1));
                ran = true;
                findCpu = guiCpuMs();
                findStart = Clock::now();
                d->FindClicked();
            });
            findCpu = guiCpuMs();
            openStart = Clock::now();
            key(Qt::Key_F3, Qt::NoModifier, QString(), grid);
            settle();
            if (ran)
                record(fig.find, {since(findStart), guiCpuMs() - findCpu, true}); // the find, the close, the cursor placed
            // Offscreen, no window manager gives the editor back its activation.
            s.window->activateWindow();
            ed->FocusGrid();
            settle();
            for (int k = 0; k < 5; ++k)
                keyTimed(fig.findNext, Qt::Key_P, Qt::ControlModifier);
        }
        s.endPass();
    }
}

// ---------------------------------------------------------------- real-window mode
#if KORVEL_BENCH_X11

// The user at the X server (the shared XTest driver), timed: the keys and mouse buttons it
// gives, and the screen watched through XDamage on the root window, which reports every
// change of any window's pixels. It also watches the window thread: its CPU clock and
// whether it sleeps.
class BenchUser
{
public:
    static constexpr double QuietMs = 40.0;

    std::string open(pid_t guiTid)
    {
        if (std::string why = x.open(nullptr, true); !why.empty())
            return why;
        // The benchmark's own small window, for the server's floor.
        x.fillOwnWindow();
        statPath = "/proc/self/task/" + std::to_string(guiTid) + "/stat";
        return std::string();
    }

    void move(QPoint p)
    {
        x.move(p);
        quiet(Clock::now(), false);
    }

    // A key with modifiers held (keysyms pressed in order, released in reverse).
    Sample keys(std::initializer_list<unsigned long> chord)
    {
        const double cpu0 = guiCpuMs();
        const auto t0 = Clock::now();
        x.keys(chord);
        return answer(t0, cpu0);
    }

    Sample button(unsigned b)
    {
        const double cpu0 = guiCpuMs();
        const auto t0 = Clock::now();
        x.click(b);
        return answer(t0, cpu0);
    }

    // The X server alone: a fill of the benchmark's own window until its damage is seen.
    double floorMs()
    {
        const auto t0 = Clock::now();
        x.fillOwnWindow();
        Clock::time_point seen{};
        while (seen == Clock::time_point{} && since(t0) < 5000)
            pump(1, seen);
        return msBetween(t0, seen);
    }

    // Waits until the window has answered: its thread sleeps, its CPU clock stands still
    // and the screen has not changed for QuietMs. The answer's time is its last screen
    // change (or, when nothing changed, the last tick of the thread's CPU).
    Sample answer(Clock::time_point t0, double cpu0)
    {
        const int timers = g_timerEvents.load(std::memory_order_relaxed);
        Sample s = quiet(t0, true, cpu0);
        s.metTimer = g_timerEvents.load(std::memory_order_relaxed) != timers;
        return s;
    }

    Sample quiet(Clock::time_point t0, bool needWork, double cpu0 = -1)
    {
        if (cpu0 < 0)
            cpu0 = guiCpuMs();
        Clock::time_point lastDamage{}, lastCpu = t0;
        double cpuPrev = cpu0;
        bool worked = false;
        for (;;) {
            pump(1, lastDamage);
            const auto now = Clock::now();
            const double c = guiCpuMs();
            if (c != cpuPrev) {
                cpuPrev = c;
                lastCpu = now;
                worked = true;
            }
            const auto last = std::max(lastDamage, lastCpu);
            if ((worked || !needWork) && msBetween(last, now) >= QuietMs && guiSleeps())
                break;
            if (msBetween(t0, now) > 30000) {
                std::fprintf(stderr, "the window did not answer within 30 s\n");
                std::exit(1);
            }
        }
        Sample s;
        s.painted = lastDamage > t0;
        s.ms = msBetween(t0, s.painted ? lastDamage : lastCpu);
        s.cpu = cpuPrev - cpu0;
        return s;
    }

private:
    // Reads what the server sent within `timeoutMs`; a damage report sets `damaged`.
    void pump(int timeoutMs, Clock::time_point &damaged)
    {
        if (x.pumpDamage(timeoutMs))
            damaged = Clock::now();
    }

    bool guiSleeps() const
    {
        char buf[512];
        FILE *f = std::fopen(statPath.c_str(), "r");
        if (!f)
            return true;
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        const char *paren = std::strrchr(buf, ')');
        return !paren || paren[1] == 0 || paren[2] != 'R';
    }

    XUser x;
    std::string statPath;
};

// Runs `f` on the window's thread and waits for it.
void onGui(const std::function<void()> &f)
{
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

template <typename T> T fromGui(const std::function<T()> &f)
{
    T value{};
    onGui([&] { value = f(); });
    return value;
}

QPoint centreOf(QWidget *w)
{
    return w->mapToGlobal(w->rect().center());
}

unsigned long digitKey(QChar c)
{
    return XK_0 + (c.unicode() - '0');
}

// The session as the user gives it, from another thread than the window's.
void realSession(Session &s, BenchUser &u)
{
    TLadderEditor *ed = s.ed;
    const auto prepare = [&](const std::function<void()> &f) {
        onGui(f);
        u.quiet(Clock::now(), false);
    };
    const auto typeDigits = [&](const QString &text) {
        for (QChar c : text)
            u.keys({digitKey(c)});
    };
    prepare([&] {
        s.window->activateWindow();
        ed->FocusGrid();
    });
    const QPoint gridPoint = fromGui<QPoint>([&] { return ed->mapToGlobal(QPoint(ed->width() / 3, ed->height() / 2)); });
    u.move(gridPoint);
    s.heldNow = [&s] { return fromGui<HeldCounts>([&s] { return HeldCounts::of(s.main->ComPort()); }); };

    for (int i = 0; i < 100; ++i)
        record(s.floor, {u.floorMs(), 0, true});

    for (int round = 0; round < s.rounds; ++round) {
        Figures &fig = s.beginPass();
        g_step = "the empty keys";
        for (int i = 0; i < 100; ++i)
            record(fig.empty, u.keys({XK_Shift_L}));
        s.endEmptyKeys();

        g_step = "scrolling";
        prepare([&] { ed->SelectCell(0, 0); });
        for (int i = 0; i < 200; ++i)
            record(fig.paging, u.keys({static_cast<unsigned long>(i < 150 ? XK_Next : XK_Prior)}));
        for (int i = 0; i < 400; ++i)
            record(fig.cursor, u.keys({static_cast<unsigned long>((i / 40) % 2 ? XK_Down : XK_Right)}));
        for (int i = 0; i < 100; ++i)
            record(fig.wheel, u.button(i < 70 ? 5 : 4));

        g_step = "typing";
        for (int i = 0; i < 100; ++i) {
            prepare([&] {
                ed->SelectCell(0, 0);
                ed->SelectCell(400 + 4 * i, 0);
                ed->FocusGrid();
            });
            const Sample opened = u.keys({XK_F6});
            record(fig.typing, opened);
            record(fig.f6, opened);
            if (!fromGui<bool>([&] { return ed->EditBox()->IsEditing(); }))
                continue;
            for (QChar ch : QString::number(100 + i))
                record(fig.typing, u.keys({digitKey(ch)}));
            record(fig.typing, u.keys({XK_Return}));
        }

        g_step = "the palette inserts";
        const int freeLine = kFreeFirst + 40 * round;
        for (int i = 0; i < 36 && round * 40 < kFreeLines; ++i) {
            QToolButton *button = fromGui<QToolButton *>([&] {
                QToolButton *b = s.window->Button(QStringLiteral("TbBasic"), i % 6);
                return b && b->isEnabled() ? b : nullptr;
            });
            if (!button)
                continue;
            prepare([&] {
                ed->SelectCell(freeLine + 5 * (i / 6), i % 6);
                ed->FocusGrid();
            });
            u.move(fromGui<QPoint>([&] { return centreOf(button); }));
            record(fig.palette, u.button(1));
            if (fromGui<bool>([&] { return ed->EditBox()->IsEditing(); })) {
                typeDigits(QString::number(10 + i));
                u.keys({XK_Return});
                for (int k = 0; k < 3 && fromGui<bool>([&] { return ed->EditBox()->IsEditing(); }); ++k) {
                    typeDigits(QString::number(20 + i));
                    u.keys({XK_Return});
                }
            }
            u.move(gridPoint);
        }
        prepare([&] { ed->FocusGrid(); });

        g_step = "the block moves";
        for (int i = 0; i < 30; ++i) {
            prepare([&] { ed->SelectCell(kBlockFirst + 24 * i, 0); });
            record(fig.block, u.keys({XK_Control_L, XK_i}));
            prepare([&] { ed->SelectCell(kBlockFirst + 23 + 24 * i, 0); });
            record(fig.block, u.keys({XK_Control_L, XK_f}));
            record(fig.block, u.keys({XK_Control_L, XK_x}));
            prepare([&] { ed->SelectCell(1500 + 24 * i, 0); });
            record(fig.block, u.keys({XK_Control_L, XK_v}));
        }

        g_step = "find and replace";
        for (int i = 0; i < 20; ++i) {
            const FindRound f = findFor(round, i);
            prepare([&] {
                s.window->activateWindow();
                ed->SelectCell(0, 0);
                ed->FocusGrid();
            });
            record(fig.findOpen, u.keys({XK_F3}));
            TFmFind *d = fromGui<TFmFind *>([] { return qobject_cast<TFmFind *>(QApplication::activeModalWidget()); });
            if (!d) {
                s.problems.push_back("F3 did not open the find dialog");
                continue;
            }
            // Its buttons are clicked once the server shows it.
            const auto clickButton = [&](const char *name, Series &series) {
                const auto t0 = Clock::now();
                while (!fromGui<bool>([&] { return d->windowHandle() && d->windowHandle()->isExposed(); })
                       && since(t0) < 5000)
                    u.quiet(Clock::now(), false);
                u.quiet(Clock::now(), false);
                u.move(fromGui<QPoint>([&] { return centreOf(d->findChild<QPushButton *>(QLatin1String(name))); }));
                record(series, u.button(1));
            };
            prepare([&] {
                d->FindEdit()->setText(QStringLiteral("M%1").arg(f.from));
                d->ReplaceEdit()->setText(QStringLiteral("M%1").arg(f.to));
                d->QuantityEdit()->setText(QStringLiteral("4"));
                d->AdvancedBox()->setChecked(true);
            });
            clickButton("BtReplace", fig.replace);
            prepare([&] { d->FindEdit()->setText(QStringLiteral("M%1").arg(f.to + 1)); });
            clickButton("BtFind", fig.find); // the find, the dialog's close and the cursor placed
            if (fromGui<bool>([] { return QApplication::activeModalWidget() != nullptr; })) {
                s.problems.push_back("the find dialog stayed open after Find");
                prepare([] {
                    if (QWidget *w = QApplication::activeModalWidget())
                        w->close();
                });
            }
            u.move(gridPoint);
            prepare([&] {
                s.window->activateWindow();
                ed->FocusGrid();
            });
            for (int k = 0; k < 5; ++k)
                record(fig.findNext, u.keys({XK_Control_L, XK_p}));
        }
        s.endPass();
    }
}

// The editor the main window opened: the session's window from now on.
bool takeEditor(Session &s)
{
    s.window = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
    if (!s.window || !s.window->isVisible())
        return false;
    s.ed = s.window->Editor();
    s.prog = s.window->Program();
    s.grid = s.ed->ScrollBar();
    return true;
}

// Opens the editor from the main window as the user does, with F9, and waits for it.
bool openEditorReal(Session &s, BenchUser &u)
{
    onGui([&] { s.main->activateWindow(); });
    u.quiet(Clock::now(), false);
    const Sample opened = u.keys({XK_F9});
    if (!fromGui<bool>([&] { return takeEditor(s); }))
        return false;
    record(s.editorOpen, opened);
    return true;
}

// Shows the windows on the X server and runs the session from a second thread.
bool runReal(Session &s, std::string &why)
{
    BenchUser user;
    const pid_t tid = pid_t(syscall(SYS_gettid));
    why = user.open(tid);
    if (!why.empty())
        return false;
    std::thread driver([&] {
        if (openEditorReal(s, user))
            realSession(s, user);
        else
            s.problems.push_back("F9 in the main window did not open the ladder editor");
        // exit, not quit: a quit closes the windows first, and the main window would ask about
        // saving the edited project.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    driver.join();
    return true;
}

#endif

void printFigures(Figures &fig, const char *pass, bool &fits)
{
    const double base = std::max(percentile(fig.empty.ms, 0.5), 1e-3);
    std::printf("-- %s (load average %s at its start, %s at its end)\n", pass, fig.loadBefore.c_str(),
                fig.loadAfter.c_str());
    for (Series *k : fig.all()) {
        if (k->ms.empty()) {
            if (k->goal > 0) {
                std::printf("%-31s %5d (none ran)\n", k->name, 0);
                fits = false;
            }
            continue;
        }
        const double p99 = percentile(k->ms, 0.99);
        const bool met = k->goal <= 0 || p99 < k->goal;
        fits = fits && met;
        char goal[32] = "";
        if (k->goal > 0)
            std::snprintf(goal, sizeof goal, "%s%.0f%s", met ? "<" : "OVER ", k->goal, met ? " ok" : "");
        std::printf("%-31s %5zu %6.2fms %6.2fms %6.2fms %7.2f-%6.2fms %7.2fms %7.2fms %s", k->name, k->ms.size(),
                    percentile(k->ms, 0.5), p99, *std::max_element(k->ms.begin(), k->ms.end()),
                    percentile(k->ms, 0.1), percentile(k->ms, 0.9), percentile(k->cpu, 0.5), percentile(k->cpu, 0.99),
                    goal);
        if (k != &fig.empty)
            std::printf("  (%.0fx empty)", percentile(k->ms, 0.5) / base);
        if (k->unpainted > 0 && k != &fig.empty)
            std::printf("  [%d unpainted]", k->unpainted);
        std::printf("\n");
    }
    std::printf("requests that held the window thread (the port's count): %s, %s of them during the empty keys\n",
                fig.held.text().c_str(), fig.heldEmpty.text().c_str());
    if (!fig.empty.ms.empty())
        std::printf("empty keys during which a timer fired on the window thread: %d of %zu, up to %.2f ms; the others "
                    "p99 %.2f ms, max %.2f ms\n",
                    fig.empty.metTimer, fig.empty.ms.size(), percentile(fig.empty.timerMet, 1.0),
                    percentile(fig.empty.unpaintedUntimed, 0.99), percentile(fig.empty.unpaintedUntimed, 1.0));
}

// One row of the README's performance table per pass: the p99 of each kind with its goal.
void printTableRow(Figures &fig, const char *pass)
{
    std::string p99s, cpu;
    double cpuMax = 0;
    for (Series *k : {&fig.typing, &fig.palette, &fig.paging, &fig.cursor, &fig.wheel, &fig.block, &fig.findNext,
                      &fig.find, &fig.findOpen}) {
        char one[32];
        std::snprintf(one, sizeof one, "%s%.1f", p99s.empty() ? "" : ", ", percentile(k->ms, 0.99));
        p99s += one;
        if (k != &fig.findOpen)
            cpuMax = std::max(cpuMax, percentile(k->cpu, 0.99));
    }
    std::printf("| ladder editor opened from the main window (port and supervisor linked to the double), %s, p99: "
                "typing, palette insert, page keys, cursor keys, wheel, block cut and paste, find next, find, the find "
                "dialog opening | %s ms (max %.1f ms); F6 alone p99 %.1f ms, max %.1f ms; window thread's CPU p99 at "
                "most %.1f ms a kind | | empty key %.1f ms p99 (%d met by a timer of the window thread, up to %.1f ms); "
                "requests that held the window thread %d; load average %s "
                "to %s; goal p99 < 16 ms (find < 33, "
                "dialog < 100) | `tools/bench-editor.sh` |\n",
                pass, p99s.c_str(),
                std::max({percentile(fig.typing.ms, 1.0), percentile(fig.palette.ms, 1.0), percentile(fig.paging.ms, 1.0),
                          percentile(fig.cursor.ms, 1.0), percentile(fig.wheel.ms, 1.0), percentile(fig.block.ms, 1.0),
                          percentile(fig.findNext.ms, 1.0)}),
                percentile(fig.f6.ms, 0.99), percentile(fig.f6.ms, 1.0), cpuMax, percentile(fig.empty.ms, 0.99),
                fig.empty.metTimer, percentile(fig.empty.timerMet, 1.0), fig.held.total, fig.loadBefore.c_str(),
                fig.loadAfter.c_str());
}

void printSession(Session &s, const char *mode, bool &fits)
{
    std::printf("ladder editor window benchmark (%s, %d x %d, %d visible rows, %d of %d lines used, %d pass%s)\n", mode,
                s.window->width(), s.window->height(), s.ed->Geometry().visibleRows, s.prog->UsedLineCount(),
                int(TLdProgAcs::Lines), s.rounds, s.rounds == 1 ? "" : "es");
    std::printf("%-31s %5s %8s %8s %8s %17s %9s %9s %6s\n", "event", "count", "p50", "p99", "max", "spread p10-p90",
                "cpu p50", "cpu p99", "goal");
    for (Series *k : {&s.floor, &s.editorOpen})
        if (!k->ms.empty())
            std::printf("%-31s %5zu %6.2fms %6.2fms %6.2fms\n", k->name, k->ms.size(), percentile(k->ms, 0.5),
                        percentile(k->ms, 0.99), *std::max_element(k->ms.begin(), k->ms.end()));
    if (s.passes.empty())
        return;
    printFigures(s.passes.front(), "first pass", fits);
    Figures later;
    for (size_t i = 1; i < s.passes.size(); ++i)
        later.add(s.passes[i]);
    if (s.passes.size() > 1) {
        later.loadBefore = s.passes[1].loadBefore;
        later.loadAfter = s.passes.back().loadAfter;
        printFigures(later, "later passes", fits);
    }
    std::printf("README rows:\n");
    printTableRow(s.passes.front(), "first pass");
    if (s.passes.size() > 1)
        printTableRow(later, "later passes");
}

// The controller double on a pseudo-terminal: the controller on the user's serial port.
class DoubleProgram
{
public:
    ~DoubleProgram() { stop(); }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Starts it as a controller of `generation` at `station`: the path of its device, or
    // empty when it did not start.
    QString start(int generation, int station)
    {
        // It ends with the benchmark, also when the benchmark is killed.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/scp_double"),
                        {QStringLiteral("--generation"), QString::number(generation), QStringLiteral("--station"),
                         QString::number(station)});
        if (!m_process.waitForStarted(20000))
            return QString();
        QString device;
        QElapsedTimer t;
        t.start();
        while (device.isEmpty() && t.elapsed() < 20000 && m_process.state() == QProcess::Running) {
            if (!m_process.canReadLine()) {
                m_process.waitForReadyRead(100);
                continue;
            }
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("serving ")))
                device = line.mid(8).trimmed();
        }
        // What it prints of each request is read and dropped, so that it never waits on a
        // full pipe.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { m_process.readAll(); });
        return device;
    }

private:
    QProcess m_process;
};

using benchwindows::processUntil;

} // namespace

int main(int argc, char **argv)
{
    bool offscreen = false;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offscreen") == 0)
            offscreen = true;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    if (offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (!KORVEL_BENCH_X11 || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_ladder_view: the real-window mode needs an X server in DISPLAY (e.g. xvfb-run -a "
                             "bench_ladder_view) and the X11 headers at build time; --offscreen runs without one\n");
        return 1;
    } else {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // The user's own data and runtime folders, empty: Korvel starts from what the build
    // delivers (its program folder is the build's, nothing placed into it).
    QTemporaryDir dataDir, runtimeDir;
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    platform::KeepFreedMemory();
    QApplication app(argc, argv);
    // No caret blinking: a blink would be a screen change no event asked for.
    QApplication::setCursorFlashTime(0);
    pthread_getcpuclockid(pthread_self(), &g_guiClock);
    TGlobEnv *env = benchwindows::prepareKorvel(dataDir.path());

    // The controller on the serial port the delivered settings name (port 1), as the
    // user's choice of device for that port.
    DoubleProgram controller;
    const QString device = controller.start(3, 1);
    if (device.isEmpty()) {
        std::fprintf(stderr, "the controller double did not start (build the scp_double target)\n");
        return 1;
    }
    SerialDeviceMap::setDevicePath(1, device);

    MessageWatch messages;
    messages.realBoxes = !offscreen;
    SetMessagePresenter(&messages);
    app.installEventFilter(&messages);
    TimerCount timerCount;
    app.installEventFilter(&timerCount);

    Session s;
    s.rounds = rounds;
    TFmKorvelMain *mainWindow = benchwindows::startMainWindow();
    if (!mainWindow)
        return 1;
    s.main = mainWindow;
    const QString project = benchproject::makeProject(*env, dataDir.filePath(QStringLiteral("Projetos")) + QLatin1Char('/'),
                                                        QStringLiteral("BANCADA"), buildProgram);
    if (project.isEmpty())
        return 1;
    if (const int r = mainWindow->OpenProjectFile(project); r != 0) {
        std::fprintf(stderr, "the main window did not open the project: %d\n", r);
        return 1;
    }
    // The supervisor's poll finds the station and the main window identifies it.
    const auto linkStart = Clock::now();
    if (!processUntil([&] { return mainWindow->CtrlCom() && mainWindow->CtrlCom()->Identified; }, 30000)) {
        std::fprintf(stderr, "the main window did not identify the controller double within 30 s\n");
        return 1;
    }
    std::printf("main window linked to the controller double (generation %d, station 1) in %.0f ms; the supervisor "
                "polls on\n",
                int(env->Generation), since(linkStart));
    settle();

    const std::string loadBefore = loadAverage();
    const auto started = Clock::now();
    if (offscreen) {
        const auto t0 = Clock::now();
        mainWindow->action(QStringLiteral("AcLadder"))->trigger();
        settle();
        if (!takeEditor(s)) {
            std::fprintf(stderr, "the main window did not open the ladder editor\n");
            return 1;
        }
        record(s.editorOpen, {since(t0), 0, true});
        s.window->activateWindow();
        s.ed->FocusGrid();
        settle();
        runOffscreen(s);
    } else {
#if KORVEL_BENCH_X11
        std::string why;
        if (!runReal(s, why)) {
            std::fprintf(stderr, "bench_ladder_view: %s\n", why.c_str());
            return 1;
        }
#endif
    }
    bool fits = true;
    if (s.window)
        printSession(s, offscreen ? "offscreen, sendEvent" : "real X window, XTest input, XDamage repaint", fits);
    std::printf("load average before / after: %s / %s; %d CPUs; session %.0f s\n", loadBefore.c_str(),
                loadAverage().c_str(), int(std::thread::hardware_concurrency()), since(started) / 1000.0);
    for (const std::string &p : s.problems)
        std::printf("problem: %s\n", p.c_str());
    std::printf("goal (p99: 16 ms per event, find 33 ms, find dialog 100 ms, every pass): %s\n",
                fits ? "met" : "not met");
    const bool failed = messages.shown > 0 || !s.problems.empty() || !s.window;
    if (messages.shown > 0)
        std::printf("FAILED: %d message box%s appeared during the session\n", messages.shown,
                    messages.shown == 1 ? "" : "es");
    // The figures are out: the program ends without the main window's closing questions.
    std::fflush(stdout);
    controller.stop();
    dataDir.remove();
    runtimeDir.remove();
    std::_Exit(failed ? 1 : 0);
}
