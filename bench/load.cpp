// bench-libs: compiler app ladder support comm testdouble
//
// Program load: compiles the largest first- and third-generation programs through
// TControllerAcs against the double's own records and bases (rungs of eight contacts and
// a relay of their own, as many as the relay limit and the double's code area allow) and
// loads each into a whole controller double of its generation over a pseudo-terminal
// whose replies are paced at 115200 baud, once with the delivered port settings (5 ms
// before every frame) and once with that delay at 0; the access objects' pauses are real
// and listed. It prints the load time against the line time of the request frames and
// against the protocol minimum: every byte both ways at the baud rate, plus the
// configured delay before each request and the pauses. (The code file holds more than
// the load sends, banks and gaps, so its size is no measure of the program bytes.)
//
// Each configuration is loaded --rounds times (3 by default); figures are min, median and
// max with their spread, the load beside the user's whole wait (compile and load), and
// the CPU time a frame costs this process (less the double's thread) and its loading
// thread: the primary figures on a shared machine, where the wall times are mostly
// waiting.
//
// --baud N paces the line at N baud instead (the settings name it too), --generation G
// loads only that generation. The longest wait between one request and the next is listed
// with the two requests, so that a pause in the chain shows where it sits.
//
// usage: bench_load [rungs] [--rounds N] [--baud N] [--generation G]
#include "bench/BenchFigures.h"
#include "bench/support/ContactRungs.h"
#include "comm/ControllerSession.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/compiler/TControllerAcs.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "support/Texts.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/ControllerDouble.h"
#include "bench/support/IoModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

int kBaud = 115200;

double processCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
constexpr int kStation = 1;
constexpr int kPort = 1;

struct Result {
    int compileStatus = -1, loadStatus = -1;
    double compileSeconds = 0, loadSeconds = 0;
    qint64 requestBytes = 0, replyBytes = 0, frames = 0, codeBytes = 0;
    int rungs = 0;
    int pauses = 0, pauseMs = 0, frameDelay = 0;
    // CPU time during the load, ms: this process less the double's thread, and the
    // loading (main) thread alone.
    double ownCpuMs = 0, mainCpuMs = 0;
    // The longest time from one request's arrival to the next one's, less the line time
    // of both frames and of the reply between them, and the commands of the two.
    double longestGapMs = 0;
    int gapAfter = 0, gapBefore = 0;
};

void useModel(TAppProgram &project, int model, std::initializer_list<int32_t> modules)
{
    CtrlConfigStruct &c = project.Descriptor().ctrl;
    c = CtrlConfigStruct();
    c.modelCode = model;
    c.rackCount = 1;
    c.racks[0].moduleCount = int32_t(modules.size());
    int slot = 0;
    for (int32_t code : modules) {
        c.racks[0].modules[size_t(slot)].code = code;
        c.racks[0].modules[size_t(slot)].slot = slot;
        ++slot;
    }
    project.Descriptor().permissionMask = 0xFFFF;
}

// The first-generation compact model 500 with its I/O module.
void useModel500(TAppProgram &project)
{
    useModel(project, 500, {0});
    ModuleConfigStruct &m = project.Descriptor().ctrl.racks[0].modules[0];
    m.kind = 5002;
    benchproject::fillIoChannels(m);
}

Result run(int generation, int maxRungs, TGlobEnv *env, const QString &settings, int frameDelay)
{
    Result out;
    testdouble::ControllerDouble dbl;
    testdouble::ControllerDevice device(generation);
    device.attach(dbl);
    dbl.setStation(kStation);
    if (!dbl.start()) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return out;
    }
    SerialDeviceMap::setDevicePath(kPort, dbl.devicePath());
    TMplComPort port(nullptr, settings);
    if (port.Open(settings) != 0) {
        std::fprintf(stderr, "cannot open the port: %d\n", port.LastError());
        return out;
    }
    // Real pauses, counted.
    const auto pause = [&out](int ms) {
        if (ms <= 0)
            return;
        out.pauseMs += ms;
        ++out.pauses;
        QThread::msleep(ulong(ms));
    };
    TGIIPlcAccess gii(&port, 2903);
    gii.Sleep = pause;
    TPlcAccess plc(&port);
    plc.Sleep = pause;
    ControllerSession session;
    session.Attach(&port, nullptr, &plc, &gii);
    env->Station = kStation;

    TAppProgram project(*env, GetAppContext());
    project.New(QString());
    const bool first = generation == 1;
    if (first)
        useModel500(project);
    else
        useModel(project, 902, {108900000, 108500000});
    if (!first)
        project.Descriptor().ctrl.racks[0].modules[0].kind = 5001; // the processor
    const QString base = env->WorkDir + QStringLiteral("KORVEL_WP.");

    AppPreferences prefs;
    AppContext context;
    context.Program = &project;
    context.Preferences = &prefs;
    TControllerAcs acs(&context, nullptr, -1, *env, &session);
    acs.hooks.Ask = [](int) { return int(MrYes); };

    // The largest program that compiles: fewer rungs until the code fits.
    QElapsedTimer clock;
    const QByteArray compileSection = QByteArray(generation == 1 ? "first" : "third") + " generation, delay "
                                      + QByteArray::number(frameDelay) + " ms: compile (each attempt)";
    for (out.rungs = maxRungs; out.rungs > 0; out.rungs -= std::max(1, out.rungs / 20)) {
        TBaseLadderProg ladder;
        LadderPicture::draw(ladder, 0, benchproject::contactRungs(out.rungs));
        if (ladder.Save(base + "LBF") != 0 || TOperandDescription().Save(base + "ODF") != 0)
            return out;
        clock.start();
        {
            const benchfigures::CountedSection counted(compileSection.constData());
            out.compileStatus = acs.CompileProgram();
        }
        out.compileSeconds = double(clock.nsecsElapsed()) / 1e9;
        if (out.compileStatus == 0)
            break;
    }
    out.codeBytes = QFileInfo(base + "BLC").size();
    if (out.compileStatus != 0)
        return out;

    dbl.clearLog();
    dbl.setLineBaud(kBaud);
    // Each request's arrival, for the longest gap between two.
    struct Arrival {
        qint64 ns;
        int command;
        qsizetype bytes;
    };
    QList<Arrival> arrivals;
    std::mutex arrivalsLock;
    QElapsedTimer since;
    since.start();
    dbl.setHandler([inner = device.handler(), &arrivals, &arrivalsLock, &since](const testdouble::ScpRequest &r) {
        {
            std::lock_guard<std::mutex> g(arrivalsLock);
            arrivals.append({since.nsecsElapsed(), r.command, r.frame.size()});
        }
        return inner(r);
    });
    out.pauseMs = 0;
    out.pauses = 0;
    out.frameDelay = frameDelay;
    const double processBefore = processCpuMs(), doubleBefore = dbl.threadCpuMs(),
                 mainBefore = benchfigures::threadCpuMs();
    clock.restart();
    {
        const QByteArray section = QByteArray(generation == 1 ? "first" : "third") + " generation, delay "
                                   + QByteArray::number(frameDelay) + " ms: load";
        const benchfigures::CountedSection counted(section.constData());
        out.loadStatus = acs.LoadProgram(base + "BLC", 0);
    }
    out.loadSeconds = double(clock.nsecsElapsed()) / 1e9;
    out.mainCpuMs = benchfigures::threadCpuMs() - mainBefore;
    out.ownCpuMs = processCpuMs() - processBefore - (dbl.threadCpuMs() - doubleBefore);
    dbl.setLineBaud(0);
    {
        std::lock_guard<std::mutex> g(arrivalsLock);
        for (qsizetype i = 1; i < arrivals.size(); ++i) {
            const double gap = double(arrivals[i].ns - arrivals[i - 1].ns) / 1e6
                               - double(arrivals[i].bytes) * 10 * 1000 / kBaud;
            if (gap > out.longestGapMs) {
                out.longestGapMs = gap;
                out.gapAfter = arrivals[i - 1].command;
                out.gapBefore = arrivals[i].command;
            }
        }
    }
    for (const auto &r : dbl.requests()) {
        out.requestBytes += r.frame.size();
        ++out.frames;
    }
    out.replyBytes = dbl.replyBytes();
    port.Close();
    dbl.stop();
    SerialDeviceMap::clear();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rungs = 990, rounds = 3, onlyGeneration = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--baud") && i + 1 < argc)
            kBaud = std::max(300, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--generation") && i + 1 < argc)
            onlyGeneration = std::atoi(argv[++i]);
        else
            rungs = std::max(1, std::atoi(argv[i]));
    }
    QTemporaryDir dir;
    TGlobEnv *env = GetGlobEnv();
    env->WorkDir = QDir::toNativeSeparators(dir.path()) + QDir::separator();
    // The delivered settings leave the delay before each frame at its default of 5 ms.
    const auto settingsFile = [&](const char *name, const QString &delay) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[PC_PORT_SESSION]\r\npcpsPort=%1\r\npcpsBaud=%2\r\n%3pcpsScpRespTmo=2000\r\n")
                    .arg(kPort)
                    .arg(kBaud)
                    .arg(delay)
                    .toLatin1());
        return path;
    };
    const struct {
        const char *name;
        QString path;
        int delay;
    } runs[] = {{"delivered settings (5 ms before each frame)", settingsFile("DEFAULT.PSF", QString()), 5},
                {"delay before each frame 0", settingsFile("NODELAY.PSF", QStringLiteral("pcpsDlyStartTransmition=0\r\n")), 0}};
    int failures = 0;
    std::printf("min median max of %d loads each (spread: (max - min) / median)\n", rounds);
    benchfigures::printInstructionsNote("bench_load");
    std::printf("line paced at %d baud\n", kBaud);
    for (int generation : {1, 4}) {
        if (onlyGeneration != 0 && generation != onlyGeneration)
            continue;
        for (const auto &settings : runs) {
            env->Generation = generation;
            benchfigures::Figure load, whole, toMinimum, toBytes, perFrame, ownCpu, mainCpu, gap;
            Result r;
            for (int round = 0; round < rounds; ++round) {
                r = run(generation, rungs, env, settings.path, settings.delay);
                if (r.compileStatus != 0 || r.loadStatus != 0)
                    break;
                const double both = double(r.requestBytes + r.replyBytes) * 10 / kBaud;
                const double minimum = both + double(r.frames) * r.frameDelay / 1e3 + double(r.pauseMs) / 1e3;
                load.add(r.loadSeconds);
                whole.add(r.compileSeconds + r.loadSeconds);
                toMinimum.add(r.loadSeconds / std::max(minimum, 1e-9));
                toBytes.add(r.loadSeconds / std::max(both, 1e-9));
                perFrame.add(1e3 * (r.loadSeconds - minimum) / std::max<qint64>(r.frames, 1));
                ownCpu.add(r.ownCpuMs / std::max<qint64>(r.frames, 1));
                mainCpu.add(r.mainCpuMs / std::max<qint64>(r.frames, 1));
                gap.add(r.longestGapMs);
            }
            const double sent = double(r.requestBytes) * 10 / kBaud;
            const double both = double(r.requestBytes + r.replyBytes) * 10 / kBaud;
            const double minimum = both + double(r.frames) * r.frameDelay / 1e3 + double(r.pauseMs) / 1e3;
            std::printf("%s generation, %d rungs, %s\n", generation == 1 ? "first" : "third", r.rungs, settings.name);
            std::printf("  compile            status %d, %.3f s, code file %lld bytes\n", r.compileStatus,
                        r.compileSeconds, static_cast<long long>(r.codeBytes));
            if (r.compileStatus != 0) {
                ++failures;
                continue;
            }
            std::printf("  load               status %d, %lld frames\n", r.loadStatus, static_cast<long long>(r.frames));
            if (r.loadStatus != 0) {
                ++failures;
                continue;
            }
            std::printf("  bytes sent         %lld (line time %.3f s)\n", static_cast<long long>(r.requestBytes), sent);
            std::printf("  bytes received     %lld (line time of both ways %.3f s)\n",
                        static_cast<long long>(r.replyBytes), both);
            std::printf("  delays before frames %lld x %d ms = %.3f s\n", static_cast<long long>(r.frames), r.frameDelay,
                        double(r.frames) * r.frameDelay / 1e3);
            std::printf("  pauses             %d, %.3f s in all\n", r.pauses, double(r.pauseMs) / 1e3);
            std::printf("  protocol minimum   %.3f s (bytes both ways, delays, pauses)\n", minimum);
            std::printf("  load time          %s s\n", qPrintable(load.text("%.3f")));
            std::printf("  user's whole wait (compile and load) %s s\n", qPrintable(whole.text("%.3f")));
            std::printf("  load / protocol minimum              %s\n", qPrintable(toMinimum.text("%.3f")));
            std::printf("  load / line time of the bytes alone  %s\n", qPrintable(toBytes.text("%.3f")));
            std::printf("  time over the minimum, ms a frame    %s\n", qPrintable(perFrame.text("%.2f")));
            std::printf("  CPU ms a frame: this process less the double %s; the loading thread %s\n",
                        qPrintable(ownCpu.text("%.3f")), qPrintable(mainCpu.text("%.3f")));
            std::printf("  longest wait between two requests beyond their line time, ms %s (last: after %d, before %d)\n",
                        qPrintable(gap.text("%.1f")), r.gapAfter, r.gapBefore);
        }
    }
    return failures == 0 ? 0 : 2;
}
