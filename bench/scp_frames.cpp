// bench-libs: comm testdouble
//
// Frame-layer throughput: exchanges frames of 249 data bytes (the largest a station
// takes) with the controller double over a pseudo-terminal at the highest baud rate
// the settings allow, once with the delivered port settings (5 ms before every frame)
// and once with that delay at 0. It prints the payload rate against what the line
// could carry (10 bits a character, request and reply frames back to back) and the
// time against the protocol minimum: the line time of every byte both ways plus the
// configured delay before each request.
//
// By default the double holds each reply until the line time of the exchange has
// passed, as a real line would. With --unpaced the pseudo-terminal moves bytes without
// a baud-rate limit, which shows how far the frame layer itself stays from being the
// bottleneck.
//
// usage: bench_scp_frames [--frames N] [--unpaced]
#include "bench/BenchFigures.h"
#include "comm/EScp.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TScpLinkLayer.h"
#include "tests/double/ControllerDouble.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kBaud = 115200; // the highest rate the settings accept
constexpr int kData = 249;

struct Run {
    double seconds = 0;
    int failures = 0;
    qint64 replyBytes = 0, requestBytes = 0;
};

Run run(testdouble::ControllerDouble &dbl, int frames, int delay)
{
    Run out;
    ScpCommSettings s = ScpCommSettings::Defaults(); // the delivered values: 5 ms before each frame
    s.pcpsBaud = kBaud;
    s.pcpsDlyStartTransmition = delay;
    TScpLinkLayer link;
    try {
        link.ApplySettings(&s);
        link.OpenPort();
    } catch (const EScp &e) {
        std::fprintf(stderr, "cannot open the line: %d\n", e.Ident());
        out.failures = frames;
        return out;
    }
    QByteArray request(kData, '\0');
    for (int i = 0; i < kData; ++i)
        request[i] = char((i * 7 + 0x5A) & 0xFF);
    uint8_t reply[256];
    dbl.clearLog();
    QElapsedTimer clock;
    clock.start();
    {
        const QByteArray section = "exchanges, delay " + QByteArray::number(delay) + " ms";
        const benchfigures::CountedSection counted(section.constData());
        for (int i = 0; i < frames; ++i) {
            request[0] = char(i);
            int n = kData;
            const int r = link.ExecuteCommand(1, 131, reinterpret_cast<const uint8_t *>(request.constData()), n,
                                              reply, sizeof reply);
            if (r != 0 || n != kData || std::memcmp(reply, request.constData(), kData) != 0)
                ++out.failures;
        }
    }
    out.seconds = double(clock.nsecsElapsed()) / 1e9;
    out.replyBytes = dbl.replyBytes();
    for (const auto &q : dbl.requests())
        out.requestBytes += q.frame.size();
    link.CloseLink();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool paced = true;
    int frames = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--unpaced"))
            paced = false;
        else if (!std::strcmp(argv[i], "--paced"))
            paced = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
    }
    if (frames <= 0)
        frames = paced ? 200 : 2000;

    testdouble::ControllerDouble dbl;
    if (!dbl.start()) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return 1;
    }
    if (paced)
        dbl.setLineBaud(kBaud);
    SerialDeviceMap::setDevicePath(1, dbl.devicePath());

    std::printf("frames: %d exchanges of %d data bytes each way (%s), %d baud\n", frames, kData,
                paced ? "line paced by the double" : "unpaced pseudo-terminal", kBaud);
    benchfigures::printInstructionsNote("bench_scp_frames");
    int failures = 0;
    for (const int delay : {5, 0}) {
        const Run r = run(dbl, frames, delay);
        failures += r.failures;
        const double payload = double(frames) * 2 * kData;
        const double lineTime = double(r.requestBytes + r.replyBytes) * 10 / kBaud;
        const double delays = double(frames) * delay / 1e3;
        const double minimum = lineTime + delays;
        std::printf("%s\n", delay == 5 ? "delivered settings (5 ms before each frame)" : "delay before each frame 0");
        std::printf("  failed exchanges   %d\n", r.failures);
        std::printf("  elapsed            %.3f s\n", r.seconds);
        std::printf("  bytes sent %lld, received %lld; line time %.3f s, delays %d x %d ms = %.3f s\n",
                    static_cast<long long>(r.requestBytes), static_cast<long long>(r.replyBytes), lineTime, frames,
                    delay, delays);
        std::printf("  payload rate       %.0f bytes/s (line capacity %.0f bytes/s): ratio %.3f\n", payload / r.seconds,
                    payload / lineTime, (payload / r.seconds) / (payload / lineTime));
        std::printf("  time / protocol minimum (%.3f s)  %.3f\n", minimum, r.seconds / minimum);
    }
    dbl.stop();
    return failures == 0 ? 0 : 2;
}
