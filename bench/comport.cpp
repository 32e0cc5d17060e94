// bench-libs: comm testdouble
//
// Port-component throughput: reads 64 KB of controller memory (command 130) and 3000 R
// operands (command 144) from the controller double over a pseudo-terminal paced at
// 115200 baud, through TMplComPort and its worker thread, once with the delivered port
// settings (5 ms before every frame) and once with that delay at 0. It prints the time
// against the line time of the bytes exchanged (10 bits a character, every request and
// reply byte) and against the protocol minimum (that line time plus the configured delay
// before each request), and the same frames through the frame layer alone (no worker,
// no request pool) in the same run.
//
// usage: bench_comport [--repeat N]
#include "bench/BenchFigures.h"
#include "comm/EScp.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TMplComPort.h"
#include "comm/TScpLinkLayer.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/ControllerModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kBaud = 115200;

struct Run {
    double portSeconds = 0, rawSeconds = 0;
    qint64 frames = 0, requestBytes = 0, replyBytes = 0, rawReplyBytes = 0;
    int failures = 0;
};

Run run(testdouble::ControllerDouble &dbl, const QString &settings, int delay, int repeat)
{
    Run out;
    std::vector<uint8_t> memory(65536), operands(3000);
    QElapsedTimer clock;
    const QByteArray delayText = ", delay " + QByteArray::number(delay) + " ms";
    const QByteArray portSection = "port component" + delayText, layerSection = "frame layer alone" + delayText;
    dbl.clearLog();
    {
        TMplComPort port(nullptr, settings);
        if (port.LastError() != 0 || port.Open(settings) != 0) {
            std::fprintf(stderr, "cannot open the port: %d\n", port.LastError());
            out.failures = 1;
            return out;
        }
        clock.start();
        {
            const benchfigures::CountedSection counted(portSection.constData());
            for (int r = 0; r < repeat; ++r) {
                out.failures += port.ReadMemory(1, 0, false, 65536, memory.data()) != 0;
                out.failures += port.ReadROperands(1, 0, false, operands.data(), 3000) != 0;
            }
        }
        out.portSeconds = double(clock.nsecsElapsed()) / 1e9;
        port.Close();
    }
    const QList<testdouble::ScpRequest> frames = dbl.requests();
    out.frames = frames.size();
    for (const auto &q : frames)
        out.requestBytes += q.frame.size();
    out.replyBytes = dbl.replyBytes();
    dbl.clearLog();

    // The same frames through the frame layer alone, with the same delay.
    ScpCommSettings s = ScpCommSettings::Defaults();
    s.pcpsBaud = kBaud;
    s.pcpsDlyStartTransmition = delay;
    TScpLinkLayer link;
    try {
        link.ApplySettings(&s);
        link.OpenPort();
    } catch (const EScp &e) {
        std::fprintf(stderr, "cannot open the line: %d\n", e.Ident());
        out.failures += 1;
        return out;
    }
    uint8_t reply[256];
    clock.restart();
    {
        const benchfigures::CountedSection counted(layerSection.constData());
        for (const auto &q : frames) {
            int n = int(q.data.size());
            out.failures += link.ExecuteCommand(q.station, q.command,
                                                reinterpret_cast<const uint8_t *>(q.data.constData()), n, reply,
                                                sizeof reply) != 0;
        }
    }
    out.rawSeconds = double(clock.nsecsElapsed()) / 1e9;
    out.rawReplyBytes = dbl.replyBytes();
    link.CloseLink();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int repeat = 1;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));

    testdouble::ControllerDouble dbl;
    testdouble::ControllerModel model(4);
    model.attach(dbl);
    if (!dbl.start()) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return 1;
    }
    dbl.setLineBaud(kBaud);
    SerialDeviceMap::setDevicePath(1, dbl.devicePath());
    QTemporaryDir dir;
    // The delivered settings leave the delay before each frame at its default of 5 ms.
    const auto settingsFile = [&](const char *name, const char *delay) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("[PC_PORT_SESSION]\r\npcpsPort=1\r\npcpsBaud=115200\r\n") + delay);
        return path;
    };
    const struct {
        const char *name;
        QString path;
        int delay;
    } cases[] = {{"delivered settings (5 ms before each frame)", settingsFile("DEFAULT.PSF", ""), 5},
                 {"delay before each frame 0", settingsFile("NODELAY.PSF", "pcpsDlyStartTransmition=0\r\n"), 0}};

    int failures = 0;
    std::printf("transfers: %d x (64 KB memory + 3000 R operands), paced at %d baud\n", repeat, kBaud);
    benchfigures::printInstructionsNote("bench_comport");
    for (const auto &c : cases) {
        const Run r = run(dbl, c.path, c.delay, repeat);
        failures += r.failures;
        const double line = double(r.requestBytes + r.replyBytes) * 10 / kBaud;
        const double delays = double(r.frames) * c.delay / 1e3;
        const double minimum = line + delays;
        const double rawMinimum = double(r.requestBytes + r.rawReplyBytes) * 10 / kBaud + delays;
        std::printf("%s\n", c.name);
        std::printf("  frames %lld, bytes sent %lld, received %lld, failed transfers %d\n",
                    static_cast<long long>(r.frames), static_cast<long long>(r.requestBytes),
                    static_cast<long long>(r.replyBytes), r.failures);
        std::printf("  line time of both ways      %.3f s\n", line);
        std::printf("  delays before frames        %lld x %d ms = %.3f s\n", static_cast<long long>(r.frames), c.delay,
                    delays);
        std::printf("  protocol minimum            %.3f s\n", minimum);
        std::printf("  port component              %.3f s  / line time %.3f  / protocol minimum %.3f\n", r.portSeconds,
                    r.portSeconds / line, r.portSeconds / minimum);
        std::printf("  frame layer alone           %.3f s  / protocol minimum %.3f\n", r.rawSeconds,
                    r.rawSeconds / rawMinimum);
        std::printf("  port / frame layer          %.3f\n", r.portSeconds / r.rawSeconds);
    }
    dbl.stop();
    return failures == 0 ? 0 : 2;
}
