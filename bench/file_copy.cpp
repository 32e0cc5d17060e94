// bench-libs: online comm support testdouble
//
// Controller file copy: a file of 2 MB (or the size given) sent to a third-generation
// controller double and fetched back through the file explorer's own operations (the
// search for an existing file, then the copy in chunks of 242 bytes, each a submitted
// request, a poll and a release), over a pseudo-terminal whose replies are paced at
// 115200 baud, with the delivered port settings (5 ms before every frame). It prints
// each copy's time against the line time of the frames it exchanged (the bytes of both
// ways at the baud rate, the frames counted by the port's link statistics) and against
// the protocol minimum (that line time plus the delay before each frame).
//
// usage: bench_file_copy [bytes]
#include "bench/BenchFigures.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "korvel/online/ControllerFileExplorer.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/ControllerDouble.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBaud = 115200;
constexpr int kStation = 1;
constexpr int kPort = 1;
constexpr int kFrameDelayMs = 5;

struct Measure {
    int status = -1;
    double seconds = 0;
    qint64 requestBytes = 0, replyBytes = 0;
    qint64 frames = 0;
};

void print(const char *what, const Measure &m, qint64 size)
{
    const double line = double(m.requestBytes + m.replyBytes) * 10 / kBaud;
    const double minimum = line + double(m.frames) * kFrameDelayMs / 1e3;
    std::printf("%s: status %d, %lld bytes in %.2f s (%.0f bytes/s)\n", what, m.status, static_cast<long long>(size),
                m.seconds, double(size) / std::max(m.seconds, 1e-9));
    std::printf("  frames sent (link statistics) %lld, bytes sent %lld, received %lld\n",
                static_cast<long long>(m.frames), static_cast<long long>(m.requestBytes),
                static_cast<long long>(m.replyBytes));
    std::printf("  line time of both ways %.2f s; with %d ms before each frame %.2f s\n", line, kFrameDelayMs, minimum);
    std::printf("  copy time / line time          %.3f\n", m.seconds / std::max(line, 1e-9));
    std::printf("  copy time / protocol minimum   %.3f\n", m.seconds / std::max(minimum, 1e-9));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 size = argc > 1 ? std::clamp<qint64>(std::atoll(argv[1]), 1, TController::MaxCopySize) : 2000000;
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("DEFAULT.PSF"));
    {
        QFile f(settings);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[PC_PORT_SESSION]\r\npcpsPort=%1\r\npcpsBaud=%2\r\npcpsScpRespTmo=2000\r\n")
                    .arg(kPort)
                    .arg(kBaud)
                    .toLatin1());
    }
    QByteArray content(qsizetype(size), '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 31 + i / 997) & 0xFF);
    const QString source = dir.filePath(QStringLiteral("GRANDE.BIN"));
    {
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }

    testdouble::ControllerDouble dbl;
    testdouble::ControllerDevice device(4);
    device.attach(dbl);
    dbl.setStation(kStation);
    if (!dbl.start()) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return 1;
    }
    SerialDeviceMap::setDevicePath(kPort, dbl.devicePath());
    TMplComPort port(nullptr, settings);
    if (port.Open(settings) != 0) {
        std::fprintf(stderr, "cannot open the port: %d\n", port.LastError());
        return 1;
    }
    ControllerFileExplorer explorer(&port, kStation);
    explorer.Ask = [](int, const QString &) { return true; };

    const auto measure = [&](const char *name, const std::function<int()> &copy) {
        Measure m;
        dbl.clearLog();
        const qint64 replyBefore = dbl.replyBytes();
        const auto framesBefore = port.Statistics()[ScpLinkStatistics::FramesSent];
        dbl.setLineBaud(kBaud);
        QElapsedTimer clock;
        clock.start();
        {
            const benchfigures::CountedSection counted(name);
            m.status = copy();
        }
        m.seconds = double(clock.nsecsElapsed()) / 1e9;
        dbl.setLineBaud(0);
        for (const auto &r : dbl.requests())
            m.requestBytes += r.frame.size();
        m.replyBytes = dbl.replyBytes() - replyBefore;
        m.frames = qint64(port.Statistics()[ScpLinkStatistics::FramesSent] - framesBefore);
        return m;
    };

    benchfigures::printInstructionsNote("bench_file_copy");
    const Measure sent = measure("to the controller", [&] { return explorer.SendFile(source); });
    print("to the controller", sent, size);
    const bool same = device.file(QStringLiteral("GRANDE.BIN")) == content;
    const QString back = dir.filePath(QStringLiteral("VOLTA.BIN"));
    const Measure fetched = measure("from the controller", [&] { return explorer.CopyToPc(QStringLiteral("GRANDE.BIN"), back); });
    print("from the controller", fetched, size);
    QFile f(back);
    const bool returned = f.open(QIODevice::ReadOnly) && f.readAll() == content;
    std::printf("contents: %s in the controller, %s back on the PC\n", same ? "equal" : "DIFFERENT",
                returned ? "equal" : "DIFFERENT");
    port.Close();
    dbl.stop();
    SerialDeviceMap::clear();
    return sent.status == 0 && fetched.status == 0 && same && returned ? 0 : 2;
}
