// bench-libs: comm testdouble
//
// Port-component throughput: reads 64 KB of controller memory (command 130) and 3000 R
// operands (command 144) from the controller double over a pseudo-terminal paced at
// 115200 baud, through TMplComPort and its worker thread. It prints the time taken as
// a ratio to the line time of the bytes exchanged (10 bits a character, requests and
// replies back to back), and as a ratio to a raw frame-layer run of the same frames in
// the same run (the frame layer called directly, no worker, no request pool).
//
// usage: bench_comport [--repeat N]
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

// Bytes on the line for the frames the double took: each request frame and its reply
// (the reply carries the data the request asked for, plus 6 frame bytes).
double lineSeconds(const QList<testdouble::ScpRequest> &requests, const std::vector<int> &replyData)
{
    qint64 bytes = 0;
    for (int i = 0; i < requests.size(); ++i)
        bytes += requests[i].frame.size() + replyData[size_t(i)] + 6;
    return double(bytes) * 10 / kBaud;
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
    const QString file = dir.filePath(QStringLiteral("BENCH.PSF"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("[PC_PORT_SESSION]\r\npcpsPort=1\r\npcpsBaud=115200\r\npcpsDlyStartTransmition=0\r\n");
    }

    // Through the port component.
    std::vector<uint8_t> memory(65536), operands(3000);
    QElapsedTimer clock;
    double portSeconds = 0;
    int failures = 0;
    {
        TMplComPort port(nullptr, file);
        if (port.LastError() != 0 || port.Open(file) != 0) {
            std::fprintf(stderr, "cannot open the port: %d\n", port.LastError());
            return 1;
        }
        clock.start();
        for (int r = 0; r < repeat; ++r) {
            failures += port.ReadMemory(1, 0, false, 65536, memory.data()) != 0;
            failures += port.ReadROperands(1, 0, false, operands.data(), 3000) != 0;
        }
        portSeconds = double(clock.nsecsElapsed()) / 1e9;
        port.Close();
    }
    const QList<testdouble::ScpRequest> frames = dbl.requests();
    std::vector<int> replyData;
    for (const auto &q : frames)
        replyData.push_back(uint8_t(q.data[2])); // 130: byte count; 144: R operands of 1 byte
    dbl.clearLog();

    // The same frames through the frame layer alone.
    ScpCommSettings s = ScpCommSettings::Defaults();
    s.pcpsBaud = kBaud;
    s.pcpsDlyStartTransmition = 0;
    TScpLinkLayer link;
    try {
        link.ApplySettings(&s);
        link.OpenPort();
    } catch (const EScp &e) {
        std::fprintf(stderr, "cannot open the line: %d\n", e.Ident());
        return 1;
    }
    uint8_t reply[256];
    clock.restart();
    for (const auto &q : frames) {
        int n = int(q.data.size());
        failures += link.ExecuteCommand(q.station, q.command, reinterpret_cast<const uint8_t *>(q.data.constData()), n,
                                        reply, sizeof reply) != 0;
    }
    const double rawSeconds = double(clock.nsecsElapsed()) / 1e9;
    link.CloseLink();
    dbl.stop();

    const double line = lineSeconds(frames, replyData);
    std::printf("transfers          %d x (64 KB memory + 3000 R operands), %lld frames, paced at %d baud\n", repeat,
                static_cast<long long>(frames.size()), kBaud);
    std::printf("failed transfers   %d\n", failures);
    std::printf("line time          %.3f s\n", line);
    std::printf("port component     %.3f s  ratio to line time %.3f\n", portSeconds, portSeconds / line);
    std::printf("raw frame layer    %.3f s  ratio to line time %.3f\n", rawSeconds, rawSeconds / line);
    std::printf("port / raw         %.3f\n", portSeconds / rawSeconds);
    return failures == 0 ? 0 : 2;
}
