// bench-libs: ladder_ui app project ladder support support_ui xuser
//
// The ladder editor window as the user has it: the real TFmEditor of a project whose
// work ladder holds 3000 lines with every element kind and a rung documentation every
// 24 lines, driven through a scripted session: typing operands into the in-place entry,
// inserting elements from the palettes, scrolling (page keys, cursor keys, the wheel),
// marking, cutting and pasting blocks, and finding and replacing operands through the
// find dialog.
//
// Real-window mode (the default; needs an X server in DISPLAY, e.g. `xvfb-run -a`):
// the window is shown on the X server and the input comes from another X client
// through XTest, as a user's keyboard and mouse give it. An event's answer is its last
// repaint seen on the screen (XDamage on the root window): the time from the input to
// the last screen change, once the window's thread sleeps and nothing changed for
// 40 ms. Beside it: the window thread's own CPU for the event (load-insensitive), an
// empty key (one nothing answers, so its time is the input's handling) and the X
// server's own floor (a fill of the benchmark's own window seen as damage).
//
// Offscreen mode (--offscreen, the second figure): the same session sent through the
// window's event path with sendEvent, each event timed until it is handled and
// repainted offscreen.
//
// Either mode fails (exit status 1) when a message box appears: the session is built
// so that none does, and a box the user would have to answer makes the figures wrong.
//
// usage: bench_ladder_view [--offscreen] [rounds]   (default 1; a round is the session)
#include "korvel/app/TGlobEnv.h"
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
#include "korvel/project/TPlcDb.h"
#include "platform/FilePaths.h"
#include "support/TScriptFile.h"
#include "support/Texts.h"
#include "support/ui/QtMessagePresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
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
constexpr int kFreeFirst = 1200, kFreeLines = 40, kRoomAtEnd = 120;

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

// The window under test and the figures of the session.
struct Session {
    TFmEditor *window = nullptr;
    TLadderEditor *ed = nullptr;
    TLadderDocument *prog = nullptr;
    QWidget *grid = nullptr;
    int rounds = 1;

    Series empty{"empty key (handled, unpainted)", 0, {}, {}};
    Series floor{"X server floor (own fill seen)", 0, {}, {}};
    Series typing{"typing (one key)", 16, {}, {}};
    Series palette{"palette insert", 16, {}, {}};
    Series paging{"scrolling: page keys", 16, {}, {}};
    Series cursor{"scrolling: cursor keys", 16, {}, {}};
    Series wheel{"scrolling: wheel", 16, {}, {}};
    Series block{"block mark, cut, paste", 16, {}, {}};
    Series replace{"replace (find dialog)", 0, {}, {}};
    Series findOpen{"find dialog opens (F3)", 100, {}, {}};
    Series find{"find (find dialog)", 33, {}, {}};
    Series findNext{"find next (Ctrl+P)", 16, {}, {}};
    std::vector<Series *> all() { return {&empty, &floor, &typing, &palette, &paging, &cursor, &wheel, &block,
                                          &replace, &findOpen, &find, &findNext}; }
    std::vector<std::string> problems;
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
};

void record(Series &s, const Sample &a)
{
    s.ms.push_back(a.ms);
    s.cpu.push_back(a.cpu);
    if (!a.painted)
        ++s.unpainted;
}

Sample timed(const std::function<void()> &f)
{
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
                        const QString &text = QString()) { record(series, timed([&] { key(k, mods, text, grid); })); };

    for (int round = 0; round < s.rounds; ++round) {
        // The baseline: a key no command takes, through the same window and filters.
        g_step = "the empty keys";
        for (int i = 0; i < 300; ++i)
            keyTimed(s.empty, Qt::Key_F24);

        // Scrolling: page keys across the program and back, cursor keys, the wheel.
        g_step = "scrolling";
        ed->SelectCell(0, 0);
        settle();
        for (int i = 0; i < 200; ++i)
            keyTimed(s.paging, i < 150 ? Qt::Key_PageDown : Qt::Key_PageUp);
        for (int i = 0; i < 400; ++i)
            keyTimed(s.cursor, (i / 40) % 2 ? Qt::Key_Down : Qt::Key_Right);
        for (int i = 0; i < 100; ++i) {
            const int delta = i < 70 ? -120 : 120;
            record(s.wheel, timed([&] {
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
            keyTimed(s.typing, Qt::Key_F6);
            if (!ed->EditBox()->IsEditing())
                continue;
            const QString digits = QString::number(100 + i);
            for (QChar ch : digits)
                keyTimed(s.typing, Qt::Key_0 + (ch.unicode() - '0'), Qt::NoModifier, QString(ch));
            keyTimed(s.typing, Qt::Key_Return);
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
            record(s.palette, timed([&] { button->click(); }));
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
            ed->SelectCell(100 + 24 * i, 0);
            settle();
            keyTimed(s.block, Qt::Key_I, Qt::ControlModifier);
            ed->SelectCell(123 + 24 * i, 0);
            settle();
            keyTimed(s.block, Qt::Key_F, Qt::ControlModifier);
            keyTimed(s.block, Qt::Key_X, Qt::ControlModifier);
            ed->SelectCell(1500 + 24 * i, 0);
            settle();
            keyTimed(s.block, Qt::Key_V, Qt::ControlModifier);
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
                record(s.findOpen, {since(openStart), 0, true});
                s.findOpen.cpu.back() = guiCpuMs() - findCpu;
                d->FindEdit()->setText(QStringLiteral("M%1").arg(f.from));
                d->ReplaceEdit()->setText(QStringLiteral("M%1").arg(f.to));
                d->QuantityEdit()->setText(QStringLiteral("4"));
                d->AdvancedBox()->setChecked(true);
                // The dialog is on the screen before its button can be clicked.
                settle();
                record(s.replace, timed([&] { d->ReplaceClicked(); }));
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
                record(s.find, {since(findStart), guiCpuMs() - findCpu, true}); // the find, the close, the cursor placed
            // Offscreen, no window manager gives the editor back its activation.
            s.window->activateWindow();
            ed->FocusGrid();
            settle();
            for (int k = 0; k < 5; ++k)
                keyTimed(s.findNext, Qt::Key_P, Qt::ControlModifier);
        }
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
    Sample answer(Clock::time_point t0, double cpu0) { return quiet(t0, true, cpu0); }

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

    for (int i = 0; i < 100; ++i)
        record(s.floor, {u.floorMs(), 0, true});

    for (int round = 0; round < s.rounds; ++round) {
        g_step = "the empty keys";
        for (int i = 0; i < 100; ++i)
            record(s.empty, u.keys({XK_Shift_L}));

        g_step = "scrolling";
        prepare([&] { ed->SelectCell(0, 0); });
        for (int i = 0; i < 200; ++i)
            record(s.paging, u.keys({static_cast<unsigned long>(i < 150 ? XK_Next : XK_Prior)}));
        for (int i = 0; i < 400; ++i)
            record(s.cursor, u.keys({static_cast<unsigned long>((i / 40) % 2 ? XK_Down : XK_Right)}));
        for (int i = 0; i < 100; ++i)
            record(s.wheel, u.button(i < 70 ? 5 : 4));

        g_step = "typing";
        for (int i = 0; i < 100; ++i) {
            prepare([&] {
                ed->SelectCell(0, 0);
                ed->SelectCell(400 + 4 * i, 0);
                ed->FocusGrid();
            });
            record(s.typing, u.keys({XK_F6}));
            if (!fromGui<bool>([&] { return ed->EditBox()->IsEditing(); }))
                continue;
            for (QChar ch : QString::number(100 + i))
                record(s.typing, u.keys({digitKey(ch)}));
            record(s.typing, u.keys({XK_Return}));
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
            record(s.palette, u.button(1));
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
            prepare([&] { ed->SelectCell(100 + 24 * i, 0); });
            record(s.block, u.keys({XK_Control_L, XK_i}));
            prepare([&] { ed->SelectCell(123 + 24 * i, 0); });
            record(s.block, u.keys({XK_Control_L, XK_f}));
            record(s.block, u.keys({XK_Control_L, XK_x}));
            prepare([&] { ed->SelectCell(1500 + 24 * i, 0); });
            record(s.block, u.keys({XK_Control_L, XK_v}));
        }

        g_step = "find and replace";
        for (int i = 0; i < 20; ++i) {
            const FindRound f = findFor(round, i);
            prepare([&] {
                s.window->activateWindow();
                ed->SelectCell(0, 0);
                ed->FocusGrid();
            });
            record(s.findOpen, u.keys({XK_F3}));
            TFmFind *d = fromGui<TFmFind *>([] { return qobject_cast<TFmFind *>(QApplication::activeModalWidget()); });
            if (!d) {
                s.problems.push_back("F3 did not open the find dialog");
                continue;
            }
            prepare([&] {
                d->FindEdit()->setText(QStringLiteral("M%1").arg(f.from));
                d->ReplaceEdit()->setText(QStringLiteral("M%1").arg(f.to));
                d->QuantityEdit()->setText(QStringLiteral("4"));
                d->AdvancedBox()->setChecked(true);
            });
            u.move(fromGui<QPoint>([&] { return centreOf(d->findChild<QPushButton *>(QStringLiteral("BtReplace"))); }));
            record(s.replace, u.button(1));
            prepare([&] { d->FindEdit()->setText(QStringLiteral("M%1").arg(f.to + 1)); });
            u.move(fromGui<QPoint>([&] { return centreOf(d->findChild<QPushButton *>(QStringLiteral("BtFind"))); }));
            record(s.find, u.button(1)); // the find, the dialog's close and the cursor placed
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
                record(s.findNext, u.keys({XK_Control_L, XK_p}));
        }
    }
}

// Shows the window on the X server and runs the session from a second thread.
bool runReal(Session &s, std::string &why)
{
    BenchUser user;
    const pid_t tid = pid_t(syscall(SYS_gettid));
    why = user.open(tid);
    if (!why.empty())
        return false;
    std::thread driver([&] {
        realSession(s, user);
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    driver.join();
    return true;
}

#endif

void printSeries(Session &s, const char *mode, bool &fits)
{
    const double base = std::max(percentile(s.empty.ms, 0.5), 1e-3);
    std::printf("ladder editor window benchmark (%s, %d x %d, %d visible rows, %d of %d lines used, %d round%s)\n",
                mode, s.window->width(), s.window->height(), s.ed->Geometry().visibleRows, s.prog->UsedLineCount(),
                int(TLdProgAcs::Lines), s.rounds, s.rounds == 1 ? "" : "s");
    std::printf("%-31s %5s %8s %8s %8s %17s %9s %9s %6s\n", "event", "count", "p50", "p99", "max", "spread p10-p90",
                "cpu p50", "cpu p99", "goal");
    for (Series *k : s.all()) {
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
        if (k != &s.empty && k != &s.floor)
            std::printf("  (%.0fx empty)", percentile(k->ms, 0.5) / base);
        if (k->unpainted > 0 && k != &s.empty)
            std::printf("  [%d unpainted]", k->unpainted);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool offscreen = false;
    int rounds = 1;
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
    QApplication app(argc, argv);
    // No caret blinking: a blink would be a screen change no event asked for.
    QApplication::setCursorFlashTime(0);
    pthread_getcpuclockid(pthread_self(), &g_guiClock);

    // A project in scratch folders with a controller the database knows (model 500).
    QTemporaryDir programDir, dataDir;
    platform::FilePaths::setProgramDirOverride(programDir.path());
    platform::FilePaths::setDataRootOverride(dataDir.path());
    TGlobEnv *env = GetGlobEnv();
    env->LanguageId = TGlobEnv::LanguagePortuguese;
    {
        TScriptFile db;
        db.append({QStringLiteral("[CTRLSPEC]"), QStringLiteral("001_CT_CODE=500"), QStringLiteral("001_CT_NAME=KT500")});
        if (db.Save(programDir.filePath(QStringLiteral("KORVELDB0416.hsf"))) != 0) {
            std::fprintf(stderr, "cannot write the controller database\n");
            return 1;
        }
    }
    {
        // The documentation template the installation delivers.
        QFile doc(programDir.filePath(QStringLiteral("DOCBASE0416.TXT")));
        if (doc.open(QIODevice::WriteOnly))
            doc.write("Documentacao\r\n");
    }
    TPlcDb plcDb(programDir.filePath(QStringLiteral("KORVELDB0416.hsf")));
    env->PlcDb = &plcDb;
    env->Generation = 3;
    env->WorkDir = dataDir.filePath(QStringLiteral("WorkFolder")) + QLatin1Char('/');
    QDir().mkpath(env->WorkDir);
    TAppProgram project(*env, GetAppContext());
    project.SetMessageFunction([](int) { return int(MrYes); });
    if (const int r = project.New(QString()); r != 0) {
        std::fprintf(stderr, "new project: %d\n", r);
        return 1;
    }
    CtrlConfigStruct &c = project.Descriptor().ctrl;
    c.modelCode = 500;
    c.rackCount = 1;
    c.racks[0].moduleCount = 1;
    ModuleConfigStruct &m = c.racks[0].modules[0];
    m.kind = 5002;
    int n = 0;
    for (int kind : {4001, 4002, 4003, 4004})
        for (int i = 0; i < (kind <= 4002 ? 16 : 2); ++i)
            m.channels[size_t(n++)].kind = kind;
    m.channelCount = n;
    project.SetProjectPath(dataDir.filePath(QStringLiteral("TESTE.PJW")));
    {
        TLadderDocument ladder;
        buildProgram(ladder);
        if (const int r = ladder.Save(project.GetWorkFilePath(QStringLiteral("LBF"))); r != 0) {
            std::fprintf(stderr, "saving the ladder: %d\n", r);
            return 1;
        }
    }
    AppPreferences preferences;
    AppContext &context = GetAppContext();
    context.Program = &project;
    context.Preferences = &preferences;
    context.Env = env;
    MessageWatch messages;
    messages.realBoxes = !offscreen;
    SetMessagePresenter(&messages);
    app.installEventFilter(&messages);

    QObject mainWindow;
    TFmEditor window(&mainWindow, context, GetMainWindowState());
    if (window.Status() != 0) {
        std::fprintf(stderr, "the editor did not open: %d\n", window.Status());
        return 1;
    }
    window.move(0, 0);
    window.resize(1100, 760);
    window.show();
    window.activateWindow();
    settle();

    Session s;
    s.window = &window;
    s.ed = window.Editor();
    s.prog = window.Program();
    s.rounds = rounds;
    s.ed->FocusGrid();
    settle();
    s.grid = s.ed->ScrollBar();

    const std::string loadBefore = loadAverage();
    const auto started = Clock::now();
    if (offscreen) {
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
    printSeries(s, offscreen ? "offscreen, sendEvent" : "real X window, XTest input, XDamage repaint", fits);
    std::printf("load average before / after: %s / %s; %d CPUs; session %.0f s\n", loadBefore.c_str(),
                loadAverage().c_str(), int(std::thread::hardware_concurrency()), since(started) / 1000.0);
    for (const std::string &p : s.problems)
        std::printf("problem: %s\n", p.c_str());
    std::printf("goal (p99: 16 ms per event, find 33 ms, find dialog 100 ms): %s\n", fits ? "met" : "not met");
    const bool failed = messages.shown > 0 || !s.problems.empty();
    if (messages.shown > 0)
        std::printf("FAILED: %d message box%s appeared during the session\n", messages.shown,
                    messages.shown == 1 ? "" : "es");
    SetMessagePresenter(nullptr);
    app.removeEventFilter(&messages);
    window.close();
    settle();
    context.Program = nullptr;
    env->PlcDb = nullptr;
    platform::FilePaths::setProgramDirOverride(QString());
    platform::FilePaths::setDataRootOverride(QString());
    return failed ? 1 : 0;
}
