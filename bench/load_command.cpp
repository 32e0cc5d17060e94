// bench-libs: app_ui online_ui compiler_ui hardware_ui commsetup_ui terminal_ui print_ui ladder_ui app project ladder comm support support_ui testdouble
//
// The whole load command as the user waits for it: Korvel's main window, started with the
// settings the build delivers (the delay before each frame included) and linked through
// its port and supervisor to a whole controller double of the first generation (station 1)
// on a pseudo-terminal paced at --baud (9600 unless told), opens a first-generation
// project of RUNGS rungs of eight contacts and a relay and runs "Compilar e carregar" (F5)
// from the main window: the questions (answered Yes), the compile, the load window, the
// load and what the main window reads after it. Each command is timed from F5 to its
// return and set against the protocol minimum of what went over the line meanwhile:
// every byte both ways at the baud rate plus the configured delay before each request.
// The compile's own work is listed beside it, and the time until the main window names
// the program loaded.
//
// Each round is one command (--rounds, 3 by default); figures are min, median and max with
// their spread. The longest wait between two requests beyond their line time is listed
// with the two commands and the window events between them, and with --timeline the
// first round's requests and window events one a line, time-stamped from F5.
//
// usage: bench_load_command [--rungs N (60)] [--rounds N] [--baud N] [--timeline]
#include "bench/support/KorvelWindowsBench.h"
#include "bench/support/ProcessUntil.h"
#include "bench/BenchFigures.h"
#include "bench/support/BenchProject.h"
#include "bench/support/ContactRungs.h"
#include "comm/SerialDeviceMap.h"
#include "korvel/KorvelWindows.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/compiler/TControllerAcs.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/ControllerDouble.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

int kBaud = 9600;

using benchwindows::processUntil;

// What happened during one command, on one clock: each request's arrival at the double
// and the window events (a window shown, a question, the load's start and end).
struct Timeline {
    struct Entry {
        double ms;
        int command; // -1: a window event
        qsizetype bytes; // the request frame
        QString what;
        qsizetype replyData; // the reply's data, without its frame
    };
    std::mutex lock;
    QElapsedTimer clock;
    QList<Entry> entries;
    bool on = false;

    void add(int command, qsizetype bytes, const QString &what, qsizetype replyData = 0)
    {
        std::lock_guard g(lock);
        if (on)
            entries.append({double(clock.nsecsElapsed()) / 1e6, command, bytes, what, replyData});
    }
};

Timeline g_timeline;

// Questions are answered Yes, and noted.
struct Answers : MessagePresenter {
    int present(const QString &, const QString &text, unsigned) override
    {
        g_timeline.add(-1, 0, QStringLiteral("question: ") + text.left(70).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return MbAnswer::Yes;
    }
};

// Windows shown and the load window's steps.
class WindowEvents : public QObject
{
public:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            g_timeline.add(-1, 0, QStringLiteral("shown: %1 \"%2\"").arg(QString::fromLatin1(o->metaObject()->className()),
                                                                        static_cast<QWidget *>(o)->windowTitle()));
        else if (e->type() == QEvent::Hide && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            g_timeline.add(-1, 0, QStringLiteral("hidden: %1").arg(QString::fromLatin1(o->metaObject()->className())));
        else if (platform::MessageEvent::isMessage(e) && qobject_cast<TFmLoad *>(o)) {
            const int m = static_cast<platform::MessageEvent *>(e)->message();
            if (m == TControllerAcs::MsgLoadStart)
                g_timeline.add(-1, 0, QStringLiteral("load starts"));
            else if (m == TControllerAcs::MsgLoadDone)
                g_timeline.add(-1, 0, QStringLiteral("load done"));
            else if (m == TControllerAcs::MsgSyntaxStart)
                g_timeline.add(-1, 0, QStringLiteral("compile starts"));
        }
        return false;
    }
};

struct Round {
    // The whole command; the load alone (its start to its end); the compile from its
    // start to the load's, less the line time of the records it read.
    double wholeMs = 0, loadMs = 0, compileMs = 0;
    // From F5 until the main window names the program loaded.
    double namedMs = 0;
    // Protocol minimum (bytes both ways, the delay before each frame) and the bytes alone,
    // of the whole command and of the load alone.
    double minimumMs = 0, bytesMs = 0, loadMinimumMs = 0;
    qint64 requestBytes = 0, replyBytes = 0, frames = 0, loadFrames = 0;
    double longestGapMs = 0;
    QString gapText;
    QList<Timeline::Entry> entries;
};

double lineMs(double bytes)
{
    return bytes * 10 * 1000 / kBaud;
}

Round runCommand(TFmKorvelMain *window, testdouble::ControllerDouble &dbl, int frameDelay)
{
    Round out;
    {
        std::lock_guard g(g_timeline.lock);
        g_timeline.entries.clear();
        g_timeline.on = true;
        g_timeline.clock.start();
    }
    const qint64 replyBefore = dbl.replyBytes();
    // The main window's program line, as the user reads it.
    QString programLine = window->StCtrProg->text();
    QTimer lineWatch;
    QObject::connect(&lineWatch, &QTimer::timeout, [&] {
        if (window->StCtrProg->text() != programLine) {
            programLine = window->StCtrProg->text();
            g_timeline.add(-1, 0, QStringLiteral("program line: ") + programLine);
        }
    });
    lineWatch.start(5);
    QElapsedTimer clock;
    clock.start();
    window->action(QStringLiteral("AcLoad"))->trigger();
    out.wholeMs = double(clock.nsecsElapsed()) / 1e6;
    out.replyBytes = dbl.replyBytes() - replyBefore;
    g_timeline.add(-1, 0, QStringLiteral("command returned"));
    // Until the main window names the program loaded (at most 10 s).
    processUntil([&] { return programLine == QLatin1String("CARGA"); }, 10000);
    out.namedMs = double(clock.nsecsElapsed()) / 1e6;
    lineWatch.stop();
    {
        std::lock_guard g(g_timeline.lock);
        g_timeline.on = false;
        out.entries = g_timeline.entries;
    }
    // The reply frames' own bytes beside their data, shared out evenly.
    qint64 replyData = 0;
    for (const Timeline::Entry &e : std::as_const(out.entries))
        if (e.command >= 0) {
            out.requestBytes += e.bytes;
            replyData += e.replyData;
            ++out.frames;
        }
    const double replyFrame = out.frames ? double(out.replyBytes - replyData) / double(out.frames) : 0;
    const auto exchangeMs = [&](const Timeline::Entry &e) {
        return lineMs(double(e.bytes + e.replyData) + replyFrame) + frameDelay;
    };
    double compileStart = -1, loadStart = -1, loadEnd = -1;
    for (const Timeline::Entry &e : std::as_const(out.entries)) {
        if (e.what == QLatin1String("compile starts") && compileStart < 0)
            compileStart = e.ms;
        else if (e.what == QLatin1String("load starts"))
            loadStart = e.ms;
        else if (e.what == QLatin1String("load done"))
            loadEnd = e.ms;
    }
    if (loadStart >= 0 && loadEnd >= 0) {
        out.loadMs = loadEnd - loadStart;
        for (const Timeline::Entry &e : std::as_const(out.entries))
            if (e.command >= 0 && e.ms > loadStart && e.ms <= loadEnd) {
                out.loadMinimumMs += exchangeMs(e);
                ++out.loadFrames;
            }
    }
    if (compileStart >= 0 && loadStart >= 0) {
        out.compileMs = loadStart - compileStart;
        for (const Timeline::Entry &e : std::as_const(out.entries))
            if (e.command >= 0 && e.ms > compileStart && e.ms < loadStart)
                out.compileMs -= exchangeMs(e);
        out.compileMs = std::max(0.0, out.compileMs);
    }
    // The longest time between two requests beyond the first one's exchange, with the
    // window events between them.
    const Timeline::Entry *previous = nullptr;
    QStringList between;
    for (const Timeline::Entry &e : std::as_const(out.entries)) {
        if (e.command < 0) {
            between << e.what;
            continue;
        }
        if (previous) {
            const double gap = e.ms - previous->ms - exchangeMs(*previous);
            if (gap > out.longestGapMs) {
                out.longestGapMs = gap;
                out.gapText = QStringLiteral("at %1 ms, after %2, before %3%4")
                                  .arg(previous->ms, 0, 'f', 0)
                                  .arg(previous->command)
                                  .arg(e.command)
                                  .arg(between.isEmpty() ? QString()
                                                         : QStringLiteral("; between: ") + between.join(QStringLiteral("; ")));
            }
        }
        between.clear();
        previous = &e;
    }
    out.bytesMs = lineMs(double(out.requestBytes + out.replyBytes));
    out.minimumMs = out.bytesMs + double(out.frames) * frameDelay;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    int rungs = 60, rounds = 3;
    bool timeline = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--baud") && i + 1 < argc)
            kBaud = std::max(300, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--rungs") && i + 1 < argc)
            rungs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--timeline"))
            timeline = true;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataDir, runtimeDir;
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    TGlobEnv *env = benchwindows::prepareKorvel(dataDir.path());

    // The delivered port settings: their delay before each frame.
    const int frameDelay =
        QSettings(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVEL.PSF"), QSettings::IniFormat)
            .value(QStringLiteral("PC_PORT_SESSION/pcpsDlyStartTransmition"), 5)
            .toInt();

    testdouble::ControllerDouble dbl;
    testdouble::ControllerDevice device(1);
    device.attach(dbl);
    dbl.setStation(1);
    if (!dbl.start()) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return 1;
    }
    dbl.setLineBaud(kBaud);
    dbl.setHandler([inner = device.handler()](const testdouble::ScpRequest &r) {
        const std::optional<testdouble::ScpReply> reply = inner(r);
        g_timeline.add(r.command, r.frame.size(), QString(), reply ? reply->data.size() : 0);
        return reply;
    });
    SerialDeviceMap::setDevicePath(1, dbl.devicePath());
    Answers answers;
    SetMessagePresenter(&answers);
    WindowEvents events;
    app.installEventFilter(&events);

    TFmKorvelMain *mainWindow = benchwindows::startMainWindow();
    if (!mainWindow)
        return 1;
    const QString project = benchproject::makeProject(
        *env, dataDir.filePath(QStringLiteral("Projetos")) + QLatin1Char('/'), QStringLiteral("CARGA"),
        [rungs](TLadderDocument &p) { LadderPicture::draw(p, 0, benchproject::contactRungs(rungs)); },
        [](AppConfigStruct &d) { d.setNameText(QStringLiteral("CARGA")); });
    if (project.isEmpty())
        return 1;
    if (const int r = mainWindow->OpenProjectFile(project); r != 0) {
        std::fprintf(stderr, "the main window did not open the project: %d\n", r);
        return 1;
    }
    const auto identified = [&] { return mainWindow->CtrlCom() && mainWindow->CtrlCom()->Identified; };
    if (!processUntil(identified, 60000)) {
        std::fprintf(stderr, "the main window did not identify the controller double within 60 s\n");
        return 1;
    }
    std::printf("first generation, station 1, line paced at %d baud, delivered settings (%d ms before each frame), "
                "%d rungs\n",
                kBaud, frameDelay, rungs);
    std::printf("min median max of %d commands (spread: (max - min) / median)\n", rounds);
    benchfigures::Figure whole, named, compile, load, toMinimum, toBytes, loadToMinimum, wholeToLoad, delayShare, gap;
    Round last;
    // A first load, not counted, puts the program into the controller.
    processUntil([] { return false; }, 2000);
    runCommand(mainWindow, dbl, frameDelay);
    for (int round = 0; round < rounds; ++round) {
        // The main window linked and at rest with the program running, as the user finds
        // it: the load asks before it stops the controller.
        processUntil([] { return false; }, 2000);
        QAction *run = mainWindow->action(QStringLiteral("AcCtrRun"));
        if (processUntil([run] { return run->isEnabled(); }, 10000))
            run->trigger();
        processUntil([] { return false; }, 2000);
        // As after an edit, F5 compiles the program again.
        QFile::remove(env->WorkDir + QStringLiteral("KORVEL_WP.BLC"));
        last = runCommand(mainWindow, dbl, frameDelay);
        whole.add(last.wholeMs / 1e3);
        named.add(last.namedMs / 1e3);
        compile.add(last.compileMs / 1e3);
        load.add(last.loadMs / 1e3);
        toMinimum.add(last.wholeMs / std::max(last.minimumMs, 1e-9));
        toBytes.add(last.wholeMs / std::max(last.bytesMs, 1e-9));
        loadToMinimum.add(last.loadMs / std::max(last.loadMinimumMs, 1e-9));
        wholeToLoad.add(last.wholeMs / std::max(last.loadMinimumMs, 1e-9));
        delayShare.add(last.minimumMs / std::max(last.bytesMs, 1e-9));
        gap.add(last.longestGapMs);
        if (timeline) {
            std::printf("timeline of command %d (ms from F5):\n", round + 1);
            double previous = 0;
            for (const Timeline::Entry &e : std::as_const(last.entries)) {
                if (e.command >= 0)
                    std::printf("  %9.1f  +%7.1f  request %d (%lld bytes, reply data %lld)\n", e.ms, e.ms - previous,
                                e.command, static_cast<long long>(e.bytes), static_cast<long long>(e.replyData));
                else
                    std::printf("  %9.1f  +%7.1f  %s\n", e.ms, e.ms - previous, qPrintable(e.what));
                previous = e.ms;
            }
        }
    }
    if (last.loadFrames == 0) {
        std::printf("the command loaded nothing\n");
        std::fflush(stdout);
        std::_Exit(2);
    }
    std::printf("  requests           %lld frames (%lld of the load), %lld bytes sent, %lld received (last command)\n",
                static_cast<long long>(last.frames), static_cast<long long>(last.loadFrames),
                static_cast<long long>(last.requestBytes), static_cast<long long>(last.replyBytes));
    std::printf("  line time of the bytes both ways %.3f s; with %lld x %d ms before the frames: protocol minimum %.3f s\n",
                last.bytesMs / 1e3, static_cast<long long>(last.frames), frameDelay, last.minimumMs / 1e3);
    std::printf("  the load's own protocol minimum  %.3f s\n", last.loadMinimumMs / 1e3);
    std::printf("  whole command (F5 to its end)        %s s\n", qPrintable(whole.text("%.3f")));
    std::printf("  F5 until the main window names the program %s s\n", qPrintable(named.text("%.3f")));
    std::printf("  load (its start to its end)          %s s\n", qPrintable(load.text("%.3f")));
    std::printf("  compile's own work                   %s s\n", qPrintable(compile.text("%.3f")));
    std::printf("  whole command / protocol minimum     %s\n", qPrintable(toMinimum.text("%.3f")));
    std::printf("  whole command / line time of the bytes %s\n", qPrintable(toBytes.text("%.3f")));
    std::printf("  protocol minimum / bytes alone (the delay before each frame) %s\n",
                qPrintable(delayShare.text("%.3f")));
    std::printf("  load / its protocol minimum          %s\n", qPrintable(loadToMinimum.text("%.3f")));
    std::printf("  whole command / the load's protocol minimum %s\n", qPrintable(wholeToLoad.text("%.3f")));
    std::printf("  longest wait between two requests beyond the exchange, ms %s\n", qPrintable(gap.text("%.1f")));
    std::printf("    (last: %s)\n", qPrintable(last.gapText));
    std::fflush(stdout);
    dbl.stop();
    SerialDeviceMap::clear();
    std::_Exit(0);
}
