// bench-libs: app_ui online_ui compiler_ui hardware_ui commsetup_ui terminal_ui print_ui ladder_ui app project ladder comm support support_ui
//
// The window thread's stalls as the user meets them: Korvel's main window, started with the
// settings the build delivers and linked through its port and supervisor to the controller
// double program (scp_double) on a pseudo-terminal paced as a serial line (--line-rate,
// 9600 baud unless told), opens a small project. A probe thread pings the window thread
// every 50 ms (a posted event, answered when the thread's event loop turns, as a window
// manager's ping is answered); a ping's delay is the stall it met. Each phase prints the
// pings, the longest stall and the p99:
//   linked, main window alone, idle             (--linked seconds, 60)
//   linked, ladder editor open                  (--linked seconds)
//   double stopped mid-refresh (SIGSTOP when the main window's status refresh begins)
//                                               (--stopped seconds, 10)
//   controller frozen, main window alone        (--frozen seconds, 30)
//   controller frozen, debugger open            (--frozen seconds)
// The double goes on (SIGCONT) after each frozen phase and the main window links again
// before the next one.
//
// With --load RUNGS the phases are the program load instead, against a third-generation
// double (scp_double --generation 4) and a KYV19X project of RUNGS rungs: "Compilar e
// carregar" from the main window, whole (the time from the load's start to its end, and
// the stalls), then again with the double stopped (SIGSTOP) once the load's bar has
// passed half, until the load ends in its failure (the stalls); the double then goes on.
//
// The debugger is made over the main window's session as its command makes it (the
// command itself waits for a program loaded in the controller, which the double lacks).
//
// usage: bench_window_stall [--line-rate BAUD (0: unpaced)] [--linked S] [--stopped S] [--frozen S]
//                           [--load RUNGS]
#include "bench/support/KorvelWindowsBench.h"
#include "bench/support/ProcessUntil.h"
#include "bench/support/BenchProject.h"
#include "bench/support/ContactRungs.h"
#include "korvel/compiler/TControllerAcs.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "support/ui/TTrafficLight.h"
#include "comm/SerialDeviceMap.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/KorvelWindows.h"
#include "korvel/ladder/LadderTables.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/online/ui/TFmDebugger.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/prctl.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    return f.readLine().trimmed().split(' ').mid(0, 3).join(' ').toStdString();
}

// The probe: pings posted from a thread of its own every 50 ms to an object of the window
// thread, each answered when that thread's event loop reaches it.
class Probe : public QObject
{
public:
    static constexpr int PeriodMs = 50;

    Probe() : m_type(QEvent::Type(QEvent::registerEventType())) {}
    ~Probe() override { stop(); }

    void start()
    {
        stop();
        {
            std::lock_guard g(m_lock);
            m_delays.clear();
        }
        m_stop = false;
        m_thread = std::thread([this] {
            auto next = Clock::now();
            while (!m_stop) {
                QCoreApplication::postEvent(this, new Ping(m_type, Clock::now()));
                next += std::chrono::milliseconds(PeriodMs);
                std::this_thread::sleep_until(next);
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<double> delays()
    {
        std::lock_guard g(m_lock);
        return m_delays;
    }
    bool event(QEvent *e) override
    {
        if (e->type() != m_type)
            return QObject::event(e);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - static_cast<Ping *>(e)->sent).count();
        std::lock_guard g(m_lock);
        m_delays.push_back(ms);
        return true;
    }

private:
    struct Ping : QEvent {
        Ping(QEvent::Type t, Clock::time_point at) : QEvent(t), sent(at) {}
        Clock::time_point sent;
    };
    const QEvent::Type m_type;
    std::thread m_thread;
    std::atomic<bool> m_stop {true};
    std::mutex m_lock;
    std::vector<double> m_delays;
};

double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(share * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

using benchwindows::processUntil;

// The window thread's life under the probe: until `until` holds (at most `waitMs`), then
// for `seconds`; its stalls.
void measure(Probe &probe, const char *phase, double seconds, const std::function<bool()> &until = {}, int waitMs = 0)
{
    std::printf("%s ...\n", phase);
    std::fflush(stdout);
    probe.start();
    QElapsedTimer t;
    t.start();
    // The window thread's own event loop, as the program runs it.
    if (until) {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (until() || t.elapsed() > waitMs)
                loop.quit();
        });
        check.start(1);
        loop.exec();
    }
    const double waited = double(t.elapsed()) / 1000.0;
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::vector<double> d = probe.delays();
    const double worst = d.empty() ? 0.0 : *std::max_element(d.begin(), d.end());
    std::printf("| %s | %zu pings over %.0f s | longest stall %.1f ms | p99 %.1f ms |\n", phase, d.size(),
                seconds + waited, worst, percentile(d, 0.99));
    std::fflush(stdout);
}

// The controller double program on a pseudo-terminal, paced at `rate` baud.
class DoubleProgram
{
public:
    ~DoubleProgram() { stop(); }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            resume();
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString start(int generation, int rate)
    {
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QStringList args = {QStringLiteral("--generation"), QString::number(generation), QStringLiteral("--station"),
                            QStringLiteral("1")};
        if (rate > 0)
            args << QStringLiteral("--line-rate") << QString::number(rate);
        m_process.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/scp_double"), args);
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
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { m_process.readAll(); });
        return device;
    }
    void freeze() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

private:
    QProcess m_process;
};

// Stops the double when the main window's status refresh (51257) reaches it: the station
// check has answered and the refresh's own requests meet a controller that no longer does.
class RefreshTrap : public QObject
{
public:
    DoubleProgram *dbl = nullptr;
    bool armed = false;
    bool sprung = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (armed && platform::MessageEvent::isMessage(e, 51257)) {
            armed = false;
            sprung = true;
            dbl->freeze();
        }
        return false;
    }
};

// Forty lines of contacts (instruction 2, its default operand type): something to poll.
void buildProgram(TLadderDocument &p)
{
    const LadInstruction &ins = TBaseLadElement::FindInstruction(2);
    for (int line = 0; line < 40; ++line)
        for (int col = 0; col < 4; ++col) {
            LadderCell &c = *p.CellAt(line, col);
            c.word[0] = uint16_t(ins.code | ins.rows[0].bits);
            c.word[1] = uint16_t(ins.height - 1);
            c.word[2] = uint16_t(ins.rows[0].defaultType);
            c.word[3] = uint16_t(line * 4 + col);
        }
}

// One "Compilar e carregar" from the main window under the probe: the load's time (its
// start to its end, as the load window's messages and bar tell) and the stalls. With
// `stopAt` > 0 the double is stopped once the load's bar reaches it and goes on after the
// load has ended, the questions meanwhile (a retry) answered No through `answerNo`; a
// load window left open on a failure is closed.
void measureLoad(Probe &probe, TFmKorvelMain *mainWindow, DoubleProgram &dbl, const char *phase, int stopAt,
                 bool *answerNo)
{
    std::printf("%s ...\n", phase);
    std::fflush(stdout);
    QElapsedTimer clock;
    qint64 loadStart = -1, loadEnd = -1;
    bool stopped = false, failed = false;
    QPointer<TFmLoad> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *w = qobject_cast<TFmLoad *>(QApplication::activeModalWidget());
        if (!w)
            w = seen;
        if (!w)
            return;
        if (w != seen) {
            seen = w;
            QObject::connect(w->PBar, &QProgressBar::valueChanged, w, [&, w](int value) {
                if (loadStart < 0 && w->Light(3)->trafficLight() == st1Amarelo)
                    loadStart = clock.elapsed();
                if (value == 100 && loadEnd < 0)
                    loadEnd = clock.elapsed();
                if (stopAt > 0 && !stopped && loadStart >= 0 && value >= stopAt) {
                    stopped = true;
                    dbl.freeze();
                    *answerNo = true;
                }
            });
        }
        if (!w->Running() && w->BtEnd->isEnabled() && w->isVisible()) {
            failed = true;
            if (loadEnd < 0)
                loadEnd = clock.elapsed();
            w->BtEnd->click();
        }
    });
    watch.start(5);
    probe.start();
    clock.start();
    mainWindow->action(QStringLiteral("AcLoad"))->trigger();
    const double whole = double(clock.elapsed()) / 1000.0;
    probe.stop();
    watch.stop();
    if (stopped)
        dbl.resume();
    *answerNo = false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::vector<double> d = probe.delays();
    const double worst = d.empty() ? 0.0 : *std::max_element(d.begin(), d.end());
    std::printf("| %s | %s | command %.2f s, load %.2f s (start to end) | %zu pings | longest stall %.1f ms | p99 %.1f ms |\n",
                phase, failed ? "ended in a failure" : "loaded", whole,
                loadStart >= 0 && loadEnd >= 0 ? double(loadEnd - loadStart) / 1000.0 : -1.0, d.size(), worst,
                percentile(d, 0.99));
    std::fflush(stdout);
}

// Message boxes are answered with Yes (the debugger's question about a program that is
// not the project's), or No once `no` is set (a load's retry after the double stopped),
// and counted.
struct Answers : MessagePresenter {
    int shown = 0;
    bool no = false;
    int present(const QString &, const QString &text, unsigned) override
    {
        ++shown;
        std::printf("(message answered %s: %s)\n", no ? "No" : "Yes",
                    qPrintable(text.left(120).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        return no ? MbAnswer::No : MbAnswer::Yes;
    }
};

} // namespace

int main(int argc, char **argv)
{
    int rate = 9600;
    double linked = 60, stopped = 10, frozen = 30;
    int loadRungs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const double v = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--line-rate") == 0)
            rate = int(v);
        else if (std::strcmp(argv[i], "--linked") == 0)
            linked = v;
        else if (std::strcmp(argv[i], "--stopped") == 0)
            stopped = v;
        else if (std::strcmp(argv[i], "--frozen") == 0)
            frozen = v;
        else if (std::strcmp(argv[i], "--load") == 0)
            loadRungs = std::max(1, int(v));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataDir, runtimeDir;
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    TGlobEnv *env = benchwindows::prepareKorvel(dataDir.path());

    DoubleProgram controller;
    const int generation = loadRungs > 0 ? 4 : 3;
    const QString device = controller.start(generation, rate);
    if (device.isEmpty()) {
        std::fprintf(stderr, "the controller double did not start (build the scp_double target)\n");
        return 1;
    }
    SerialDeviceMap::setDevicePath(1, device);
    Answers answers;
    SetMessagePresenter(&answers);

    TFmKorvelMain *mainWindow = benchwindows::startMainWindow();
    if (!mainWindow)
        return 1;
    // The load's project: the third generation's KYV19X with its processor and an I/O module.
    const auto kyv = [](AppConfigStruct &d) { benchproject::kyv19xController(d, false); };
    const auto loadProgram = [loadRungs](TLadderDocument &p) { LadderPicture::draw(p, 0, benchproject::contactRungs(loadRungs)); };
    const QString project =
        loadRungs > 0 ? benchproject::makeProject(*env, dataDir.filePath(QStringLiteral("Projetos")) + QLatin1Char('/'),
                                                  QStringLiteral("CARGA"), loadProgram, kyv)
                      : benchproject::makeProject(*env, dataDir.filePath(QStringLiteral("Projetos")) + QLatin1Char('/'),
                                                  QStringLiteral("PARADAS"), buildProgram);
    if (project.isEmpty())
        return 1;
    if (const int r = mainWindow->OpenProjectFile(project); r != 0) {
        std::fprintf(stderr, "the main window did not open the project: %d\n", r);
        return 1;
    }
    // The ladder as the debugger shows it, as a compile leaves it beside the project's.
    QFile::remove(mainWindow->Program()->GetWorkFilePath(QStringLiteral("LBG")));
    QFile::copy(mainWindow->Program()->GetWorkFilePath(QStringLiteral("LBF")),
                mainWindow->Program()->GetWorkFilePath(QStringLiteral("LBG")));
    const auto identified = [&] { return mainWindow->CtrlCom() && mainWindow->CtrlCom()->Identified; };
    if (!processUntil(identified, 60000)) {
        std::fprintf(stderr, "the main window did not identify the controller double within 60 s\n");
        return 1;
    }
    const auto linkedAgain = [&](const char *after) {
        if (!processUntil(identified, 120000))
            std::printf("(the main window did not link again within 120 s after %s)\n", after);
        processUntil([] { return false; }, 2000);
    };
    std::printf("controller double (generation %d) on a pseudo-terminal, %s; load average %s\n", generation,
                rate > 0 ? qPrintable(QStringLiteral("paced at %1 baud").arg(rate)) : "unpaced", loadAverage().c_str());
    processUntil([] { return false; }, 2000);

    Probe probe;
    if (loadRungs > 0) {
        measureLoad(probe, mainWindow, controller, "program load, linked", 0, &answers.no);
        linkedAgain("the load");
        measureLoad(probe, mainWindow, controller, "program load, double stopped at half the load", 50, &answers.no);
        linkedAgain("the stopped load");
        std::printf("load average after: %s; %d message(s) answered\n", loadAverage().c_str(), answers.shown);
        std::fflush(stdout);
        controller.stop();
        dataDir.remove();
        runtimeDir.remove();
        std::_Exit(0);
    }
    measure(probe, "linked, main window alone, idle", linked);

    mainWindow->action(QStringLiteral("AcLadder"))->trigger();
    processUntil([] { return GetAppContext().LadderEditorWindow != nullptr; }, 20000);
    processUntil([] { return false; }, 2000); // opened and painted
    measure(probe, "linked, ladder editor open", linked);
    if (auto *editor = qobject_cast<QWidget *>(GetAppContext().LadderEditorWindow))
        editor->close();
    processUntil([] { return GetAppContext().LadderEditorWindow == nullptr; }, 20000);
    processUntil([] { return false; }, 1000);

    RefreshTrap trap;
    trap.dbl = &controller;
    trap.armed = true;
    mainWindow->installEventFilter(&trap);
    // The probe runs from before the refresh: the stop's whole cost is seen.
    measure(probe, "double stopped mid-refresh", stopped, [&] { return trap.sprung; }, 60000);
    if (!trap.sprung)
        std::printf("(no status refresh within 60 s: the double was not stopped mid-refresh)\n");
    mainWindow->removeEventFilter(&trap);
    controller.resume();
    linkedAgain("the stop mid-refresh");

    controller.freeze();
    measure(probe, "controller frozen, main window alone", frozen);
    controller.resume();
    linkedAgain("the freeze");

    // The debugger over the main window's session, as its command opens it (the double
    // holds no loaded program, for which the command waits).
    auto *debugger = new TFmDebugger(mainWindow, GetAppContext(), {}, &mainWindow->Session());
    if (debugger->Status() != 0) {
        std::printf("(the debugger did not open: %d)\n", debugger->Status());
    } else {
        GetAppContext().DebuggerWindow = debugger;
        debugger->show();
        processUntil([] { return false; }, 5000); // polling
        controller.freeze();
        measure(probe, "controller frozen, debugger open", frozen);
        controller.resume();
    }
    std::printf("load average after: %s; %d CPUs; %d message(s) answered\n", loadAverage().c_str(),
                int(std::thread::hardware_concurrency()), answers.shown);
    std::fflush(stdout);
    controller.stop();
    dataDir.remove();
    runtimeDir.remove();
    std::_Exit(0);
}
