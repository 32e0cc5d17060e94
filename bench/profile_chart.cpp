// bench-libs: online_ui testdouble comm
//
// The analog input panel of the supervision profile. First its chart: 16 channels of
// 20,000 points each are appended one point at a time as the acquisition does, and the
// chart is repainted offscreen; the time is printed as a ratio to a plain QPainter
// polyline of the same points on an image of the same size in the same run. Then one
// acquisition tick, until its last answer: 16 M channels read one operand each, one
// after the other through the port's worker, from a third-generation controller double
// over a pseudo-terminal paced at 115200 baud, as a ratio to the line time of the frames
// the tick exchanged (10 bits a character, requests and replies).
//
// usage: bench_profile_chart [--points N] [--ticks N]
#include "bench/BenchFigures.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TMplComPort.h"
#include "korvel/online/TFmPerfilFile.h"
#include "korvel/online/ui/TFmSAna.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/ControllerDouble.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QTemporaryDir>
#include <QValueAxis>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kBaud = 115200;

float sample(int channel, int i)
{
    return 50.0f + 40.0f * std::sin(float(i) * 0.01f + float(channel));
}

ProfileConfigStruct profileOf16()
{
    ProfileConfigStruct p;
    TFmPerfilFile::ResetProfile(p);
    p.Ai.Count = kAnaChannels;
    for (int s = 0; s < kAnaChannels; ++s) {
        AnaInChannelStruct &c = p.Ai.Channels[size_t(s)];
        c.Src = 1;
        c.Id = 100 + 3 * s;
        c.AquEn = 1;
        c.Color = 0x00FFFF - s * 0x0F00;
    }
    p.Ai.Interval = 0;
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int points = 20000, ticks = 20;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--points") && i + 1 < argc)
            points = std::max(10, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--ticks") && i + 1 < argc)
            ticks = std::max(1, std::atoi(argv[++i]));
    }

    // ---- chart ----
    ProfileConfigStruct profile = profileOf16();
    TFmSAna panel(nullptr, profile, 1, nullptr);
    panel.resize(1000, 600);
    panel.show();
    QApplication::processEvents();
    // Ten minutes a screen at 500 ms: pages of 1200 points, the chart following the last.
    panel.EdPontos->setText(QStringLiteral("10"));
    panel.StartChart();
    QElapsedTimer clock;
    clock.start();
    {
        const benchfigures::CountedSection counted("append");
        for (int i = 0; i < points; ++i)
            for (int c = 0; c < kAnaChannels; ++c)
                panel.AddSample(c, sample(c, i));
    }
    const double appendSeconds = double(clock.nsecsElapsed()) / 1e9;
    const QSize size = panel.ChartView->size();
    QImage chartImage(size, QImage::Format_ARGB32_Premultiplied);
    clock.start();
    {
        const benchfigures::CountedSection counted("repaint");
        panel.FlushSeries(); // the chart hears of the appended points, as before any paint
        QPainter p(&chartImage);
        panel.ChartView->render(&p);
    }
    const double paintSeconds = double(clock.nsecsElapsed()) / 1e9;
    // The whole acquisition on one screen.
    clock.start();
    {
        const benchfigures::CountedSection counted("whole acquisition");
        panel.TbZoomOut->trigger();
        QPainter p(&chartImage);
        panel.ChartView->render(&p);
    }
    const double wholeSeconds = double(clock.nsecsElapsed()) / 1e9;

    // The baseline: the same points as polylines on an image of the same size.
    QImage plain(size, QImage::Format_ARGB32_Premultiplied);
    clock.start();
    {
        const benchfigures::CountedSection counted("baseline: plain polylines");
        QPainter p(&plain);
        p.fillRect(plain.rect(), Qt::black);
        QPolygonF line(points);
        for (int c = 0; c < kAnaChannels; ++c) {
            for (int i = 0; i < points; ++i)
                line[i] = QPointF(double(i) * size.width() / points, size.height() * (1.0 - sample(c, i) / 100.0));
            p.setPen(QColor::fromHsv(c * 22, 255, 255));
            p.drawPolyline(line);
        }
    }
    const double plainSeconds = double(clock.nsecsElapsed()) / 1e9;
    benchfigures::printInstructionsNote("bench_profile_chart");
    std::printf("chart              %d channels x %d points, %dx%d\n", kAnaChannels, points, size.width(),
                size.height());
    std::printf("append             %.1f ms  (%.2f us a sample)\n", 1000 * appendSeconds,
                1e6 * appendSeconds / (double(points) * kAnaChannels));
    std::printf("repaint            %.1f ms  ratio to plain polylines %.2f (%.1f ms)\n", 1000 * paintSeconds,
                paintSeconds / std::max(plainSeconds, 1e-9), 1000 * plainSeconds);
    std::printf("append + repaint   ratio to plain polylines %.2f (pages of %d points, %d pages)\n",
                (appendSeconds + paintSeconds) / std::max(plainSeconds, 1e-9), panel.PointsPerPage(), panel.PageCount());
    std::printf("whole acquisition  %.1f ms  ratio to plain polylines %.2f (zoomed out, %d points a series)\n",
                1000 * wholeSeconds, wholeSeconds / std::max(plainSeconds, 1e-9), panel.PointCount(0));

    // ---- acquisition tick ----
    testdouble::ControllerDouble dbl;
    testdouble::ControllerDevice device(4);
    device.attach(dbl);
    dbl.setStation(1);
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
    TMplComPort port(nullptr, file);
    if (port.LastError() != 0 || port.Open(file) != 0) {
        std::fprintf(stderr, "cannot open the port: %d\n", port.LastError());
        return 1;
    }
    ProfileConfigStruct live = profileOf16();
    TFmSAna acquiring(nullptr, live, 1, &port);
    // A tick posts its reads on the port's worker; it lasts until its last answer came.
    const auto tick = [&acquiring] {
        acquiring.TmAquisTimer();
        while (acquiring.Reading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    tick(); // the first exchange settles the line
    dbl.clearLog();
    clock.start();
    for (int t = 0; t < ticks; ++t) {
        const auto counted = benchfigures::countedSample("tick", t);
        tick();
    }
    const double tickSeconds = double(clock.nsecsElapsed()) / 1e9 / ticks;
    qint64 bytes = 0;
    const QList<testdouble::ScpRequest> requests = dbl.requests();
    for (const auto &r : requests)
        bytes += r.frame.size() + 6 + 2; // the request, and a reply of one M operand
    int failed = 0;
    for (int e = 0; e < acquiring.Table().Count(); ++e)
        failed += acquiring.Table().Entry(e).Status != 0;
    const double line = double(bytes) * 10 / kBaud / ticks;
    port.Close();
    dbl.stop();
    std::printf("acquisition tick   %d reads over a pty at %d baud, %lld frames in %d ticks, %d failed\n",
                acquiring.Table().Count(), kBaud, static_cast<long long>(requests.size()), ticks, failed);
    std::printf("tick               %.2f ms  ratio to line time %.3f (%.2f ms)\n", 1000 * tickSeconds,
                tickSeconds / std::max(line, 1e-9), 1000 * line);
    return failed == 0 ? 0 : 2;
}
