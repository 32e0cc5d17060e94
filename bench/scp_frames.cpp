// bench-libs: comm testdouble
//
// Frame-layer throughput: exchanges frames of 249 data bytes (the largest a station
// takes) with the controller double over a pseudo-terminal at the highest baud rate
// the settings allow, and reports the payload rate as a ratio to what the line could
// carry at that rate (10 bits a character, request and reply frames back to back).
//
// A pseudo-terminal moves bytes without a baud-rate limit, so by default the ratio
// shows how far the frame layer itself stays from being the bottleneck. With --paced
// the double holds each reply until the line time of the exchange has passed, which
// measures the layer's own overhead on top of a real line's time.
//
// usage: bench_scp_frames [--frames N] [--paced]
#include "comm/EScp.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TScpLinkLayer.h"
#include "tests/double/ControllerDouble.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool paced = false;
    int frames = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--paced"))
            paced = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
    }
    if (frames <= 0)
        frames = paced ? 300 : 10000;

    constexpr int kBaud = 115200; // the highest rate the settings accept
    constexpr int kData = 249;
    testdouble::ControllerDouble dbl;
    if (!dbl.start()) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return 1;
    }
    if (paced)
        dbl.setLineBaud(kBaud);
    SerialDeviceMap::setDevicePath(1, dbl.devicePath());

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

    QByteArray request(kData, '\0');
    for (int i = 0; i < kData; ++i)
        request[i] = char((i * 7 + 0x5A) & 0xFF);
    uint8_t reply[256];
    int failures = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < frames; ++i) {
        request[0] = char(i);
        int n = kData;
        const int r = link.ExecuteCommand(1, 131, reinterpret_cast<const uint8_t *>(request.constData()), n, reply,
                                          sizeof reply);
        if (r != 0 || n != kData || std::memcmp(reply, request.constData(), kData) != 0)
            ++failures;
    }
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;

    // Each exchange carries 249 data bytes each way in two frames of 255 bytes.
    const double payload = double(frames) * 2 * kData;
    const double lineTime = double(frames) * 2 * (kData + 6) * 10 / kBaud;
    const double rate = payload / elapsed;
    const double capacity = payload / lineTime;
    std::printf("frames            %d (%s)\n", frames, paced ? "paced line" : "unpaced pseudo-terminal");
    std::printf("failed exchanges  %d\n", failures);
    std::printf("elapsed           %.3f s\n", elapsed);
    std::printf("payload rate      %.0f bytes/s\n", rate);
    std::printf("line capacity     %.0f bytes/s at %d baud\n", capacity, kBaud);
    std::printf("ratio to capacity %.3f\n", rate / capacity);
    link.CloseLink();
    dbl.stop();
    return failures == 0 ? 0 : 2;
}
