// bench-libs: online testdouble ladder comm
//
// Debugger polling: a 3000-line ladder program whose operands (R, M, D, L, inputs and
// outputs, spread over the operand areas) coalesce into 50 read blocks for the visible
// page plus a few inspected operands. TDebuggerCom polls them from a third-generation
// controller double over a pseudo-terminal paced at 115200 baud. It prints the time of
// one poll cycle as a ratio to the line time of the frames the cycle exchanged: the
// frames are counted from the link statistics snapshot of the port component, their
// bytes (10 bits a character, requests and replies back to back) from what the double
// received and the replies those requests ask for; and as a ratio to the protocol
// minimum (that line time plus the configured delay before each frame and the pauses).
// It runs with the delivered port settings (5 ms before each frame) and with that delay
// at 0; the access object's pauses are real and counted. Each cycle is timed: min,
// median and max with their spread, and the CPU time a frame costs this process (less
// the double's thread) and the polling thread.
//
// usage: bench_debug_poll [--cycles N]
#include "bench/BenchFigures.h"
#include "comm/DeviceRecords.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/online/TDebuggerCom.h"
#include "support/ByteBuffer.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/OperandAnimator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

using T = TDebuggerCom;
constexpr int kBaud = 115200;

double processCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
constexpr int kVisibleRows = 25;
constexpr int kFirstVisible = 1500;

// Ten cells a line: contacts and coils on R, inputs and outputs, moves on M, D and L.
// Numbers step with the line so that a page's operands lie apart by more than the
// coalescing gaps now and then, as in a program written over years.
void buildProgram(TLadderDocument &p)
{
    struct Col {
        int code, type, stride, base;
    };
    static constexpr Col cols[10] = {
        {2, T::TypeR, 37, 0},      {3, T::TypeR, 53, 1000}, {2, T::TypeI, 1, 0},     {21, T::TypeM, 29, 0},
        {21, T::TypeM, 71, 2000}, {21, T::TypeD, 23, 0},   {21, T::TypeL, 19, 500}, {21, T::TypeD, 41, 2000},
        {4, T::TypeO, 1, 0},      {4, T::TypeR, 13, 3000},
    };
    for (int line = 0; line < TLdProgAcs::Lines; ++line)
        for (int col = 0; col < 10; ++col) {
            const Col &c = cols[col];
            LadderCell &cell = *p.CellAt(line, col);
            const int range = (c.type == T::TypeI || c.type == T::TypeO) ? 20 : 4000 - c.base;
            cell.word[0] = uint16_t(c.code);
            cell.word[2] = uint16_t(c.type);
            cell.word[3] = uint16_t(c.base + (line * c.stride) % range);
        }
}

// Runs the engine's posted reads (probes, a poll cycle) until they have answered: their
// answers come as events.
void settle(T &com)
{
    while (com.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// One poll cycle to its end: the result of its reads, or why it did not start.
int pollNow(T &com)
{
    const int r = com.Poll();
    if (r != 0 || !com.Busy())
        return r;
    settle(com);
    return com.LastPollResult();
}

// What the view does on a rebuild: every cell of the visible rows whose type the engine
// reads, then the inspect list; the blocks.
int rebuild(T &com, const TLadderDocument &p, int rows, const QList<std::pair<int, int>> &inspect)
{
    com.ResetWatch();
    for (int line = kFirstVisible; line < kFirstVisible + rows; ++line)
        for (int col = 0; col < 10; ++col) {
            const LadderCell &c = *p.CellAt(line, col);
            const int type = TBaseLadElement::OperandType(c);
            if (type == T::TypeR || type == T::TypeM || type == T::TypeD || type == T::TypeL || type == T::TypeI
                || type == T::TypeO)
                com.AddWatch(type, TBaseLadElement::OperandNumber(c));
        }
    for (const auto &[type, number] : inspect)
        com.AddWatch(type, number);
    settle(com);
    return com.BuildBlocks();
}

// The bytes of one exchange: the request frame as it arrived and its reply (6 frame
// bytes around the data the request asked for).
qint64 exchangeBytes(const testdouble::ScpRequest &r)
{
    static constexpr int sizes[4] = {1, 2, 4, 4};
    int data = 0;
    if (r.command >= 144 && r.command <= 147 && r.data.size() >= 3)
        data = uint8_t(r.data[2]) * sizes[r.command - 144];
    else if (r.command == 130 && r.data.size() >= 3)
        data = uint8_t(r.data[2]);
    return r.frame.size() + 6 + data;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int cycles = 20;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--cycles") && i + 1 < argc)
            cycles = std::max(1, std::atoi(argv[++i]));

    testdouble::ControllerDouble dbl;
    testdouble::ControllerDevice device(4);
    device.attach(dbl);
    dbl.setStation(1);
    QByteArray base(231, '\0');
    LeWriter(base).setU16(0, SetupBaseChecksum(base, 2, 229));
    device.writeFar(testdouble::ControllerDevice::CodeStart, base);
    testdouble::OperandAnimator animator(device);
    animator.seedImages();
    animator.flipInput(0);
    animator.countWord(29);
    if (!dbl.start()) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return 1;
    }
    dbl.setLineBaud(kBaud);
    SerialDeviceMap::setDevicePath(1, dbl.devicePath());
    // One measurement with the port settings' delay line; 0 when every poll succeeded.
    const auto measure = [&](const char *name, const QByteArray &delayLine, int delayMs) -> int {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("BENCH.PSF"));
        {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write("[PC_PORT_SESSION]\r\npcpsPort=1\r\npcpsBaud=115200\r\n" + delayLine);
        }
        TMplComPort port(nullptr, file);
        if (port.LastError() != 0 || port.Open(file) != 0) {
            std::fprintf(stderr, "cannot open the port: %d\n", port.LastError());
            return 1;
        }
        TVelmScpPort scp(nullptr, &port);
        scp.SetStation(1);
        // Real pauses, counted.
        int pauses = 0, pauseMs = 0;
        scp.GIIPlcAccess()->Sleep = [&](int ms) {
            if (ms <= 0)
                return;
            ++pauses;
            pauseMs += ms;
            QThread::msleep(ulong(ms));
        };
        DebuggerLinks links;
        links.port = &port;
        links.scp = &scp;
        links.plc = scp.PlcAccess();
        links.gii = scp.GIIPlcAccess();
        links.generation = 4;
        T com(links);
        // The engine reads nothing before it is asked: its first read links the station.
        if (com.ReadControllerBases() != 0 || !scp.IsLinked()) {
            std::fprintf(stderr, "the controller double does not answer\n");
            return 1;
        }

        TLadderDocument program;
        buildProgram(program);
        // The largest page that fits the block table, topped up to 50 blocks with inspected
        // contacts far apart.
        int rows = kVisibleRows;
        while (rows > 1 && (rebuild(com, program, rows, {}) != 0 || com.BlockCount() > 50))
            --rows;
        QList<std::pair<int, int>> inspect;
        for (int k = 0; com.BlockCount() < 50 && k < 50; ++k) {
            inspect.append({T::TypeR, 4095 - 61 * k});
            if (rebuild(com, program, rows, inspect) != 0) {
                inspect.removeLast();
                rebuild(com, program, rows, inspect);
                break;
            }
        }
        com.EnablePolling(true);
        pollNow(com); // the station's link state is seen once
        if (pollNow(com) != 0) {
            std::fprintf(stderr, "the first poll failed\n");
            return 1;
        }

        dbl.clearLog();
        pauses = pauseMs = 0;
        const ScpLinkStatistics::Snapshot before = port.Statistics();
        QElapsedTimer clock;
        int failures = 0;
        double pollSeconds = 0;
        benchfigures::Figure cycleMs;
        const QByteArray section = "poll cycle, delay " + QByteArray::number(delayMs) + " ms";
        const double processBefore = processCpuMs(), doubleBefore = dbl.threadCpuMs(),
                     mainBefore = benchfigures::threadCpuMs();
        for (int c = 0; c < cycles; ++c) {
            animator.tick();
            clock.start();
            {
                const benchfigures::CountedSection counted(section.constData());
                failures += pollNow(com) != 0;
            }
            const double s = double(clock.nsecsElapsed()) / 1e9;
            pollSeconds += s;
            cycleMs.add(1e3 * s);
        }
        const double mainCpu = benchfigures::threadCpuMs() - mainBefore;
        const double ownCpu = processCpuMs() - processBefore - (dbl.threadCpuMs() - doubleBefore);
        const ScpLinkStatistics::Snapshot after = port.Statistics();
        const qint64 frames = qint64(after[ScpLinkStatistics::FramesSent]) - before[ScpLinkStatistics::FramesSent];
        const QList<testdouble::ScpRequest> requests = dbl.requests();
        qint64 bytes = 0;
        for (const auto &r : requests)
            bytes += exchangeBytes(r);
        port.Close();

        int typed = 0;
        for (int k = 0; k < com.BlockCount(); ++k)
            typed += com.Blocks()[size_t(k)].count;
        const double line = double(bytes) * 10 / kBaud;
        std::printf("%s\n", name);
        std::printf("program            %d lines, page of %d rows from line %d, %lld inspected\n", TLdProgAcs::Lines, rows,
                    kFirstVisible, static_cast<long long>(inspect.size()));
        std::printf("blocks             %d (%d elements read a cycle) plus the digital images\n", com.BlockCount(), typed);
        std::printf("cycles             %d, paced at %d baud, failed %d\n", cycles, kBaud, failures);
        std::printf("frames             %lld by the link statistics (%lld at the double), %.1f a cycle\n",
                    static_cast<long long>(frames), static_cast<long long>(requests.size()), double(frames) / cycles);
        std::printf("line time          %.2f ms a cycle (%lld bytes)\n", 1000 * line / cycles,
                    static_cast<long long>(bytes / cycles));
        const double minimum = line + double(frames) * delayMs / 1e3 + double(pauseMs) / 1e3;
        std::printf("delays             %lld frames x %d ms = %.2f ms a cycle\n", static_cast<long long>(frames), delayMs,
                    double(frames) * delayMs / cycles);
        std::printf("pauses             %d, %.2f ms a cycle\n", pauses, double(pauseMs) / cycles);
        const double minimumMs = 1e3 * minimum / cycles, lineMs = 1e3 * line / cycles;
        std::printf("poll cycle         %s ms (min median max, spread (max - min) / median)\n",
                    qPrintable(cycleMs.text()));
        std::printf("                   mean %.2f ms; ratio to the protocol minimum (line time, delays, pauses) %.3f,\n",
                    1000 * pollSeconds / cycles, pollSeconds / std::max(minimum, 1e-9));
        std::printf("                   median %.3f; ratio to the line time of the bytes alone %.3f, median %.3f\n",
                    cycleMs.median() / std::max(minimumMs, 1e-9), pollSeconds / line,
                    cycleMs.median() / std::max(lineMs, 1e-9));
        std::printf("CPU a frame        %.3f ms this process less the double, %.3f ms the polling thread\n",
                    ownCpu / std::max<qint64>(frames, 1), mainCpu / std::max<qint64>(frames, 1));
        return failures == 0 && frames == requests.size() ? 0 : 2;
    };
    benchfigures::printInstructionsNote("bench_debug_poll");
    // The delivered settings leave the delay before each frame at its default of 5 ms.
    const int first = measure("delivered settings (5 ms before each frame)", QByteArray(), 5);
    const int second = measure("delay before each frame 0", "pcpsDlyStartTransmition=0\r\n", 0);
    dbl.stop();
    return first != 0 ? first : second;
}
