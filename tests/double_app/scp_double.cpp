// The controller double as a program, for manual checks with a real or virtual
// serial line: it answers SCP frames as a controller (and optionally poses as a
// modem) until interrupted, and prints every request it takes.
//
//   scp_double [--device PATH --baud N] [--station N] [--generation G (1..4)]
//              [--device-id HEX12] [--modem] [--reply CMD=STATUS[:HEXDATA]]...
//
// Without --device it opens a pseudo-terminal and prints the path of its slave end.
#include "tests/double/ControllerDouble.h"
#include "tests/double/ControllerModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSet>

#include <csignal>
#include <cstdio>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("SCP controller double"));
    p.addHelpOption();
    p.addOption({QStringLiteral("device"), QStringLiteral("Serial device to serve instead of a pseudo-terminal."),
                 QStringLiteral("path")});
    p.addOption({QStringLiteral("baud"), QStringLiteral("Baud rate of --device."), QStringLiteral("n"),
                 QStringLiteral("9600")});
    p.addOption({QStringLiteral("station"), QStringLiteral("Station number 0..1023."), QStringLiteral("n"),
                 QStringLiteral("1")});
    p.addOption({QStringLiteral("generation"), QStringLiteral("Controller generation 1..4."), QStringLiteral("g"),
                 QStringLiteral("4")});
    p.addOption({QStringLiteral("device-id"), QStringLiteral("Device id, 12 hex digits."), QStringLiteral("hex")});
    p.addOption({QStringLiteral("modem"), QStringLiteral("Pose as a Hayes modem in front of the controller.")});
    p.addOption({QStringLiteral("reply"), QStringLiteral("Scripted reply to a command: CMD=STATUS[:HEXDATA]."),
                 QStringLiteral("spec")});
    p.process(app);

    testdouble::ControllerDouble dbl;
    dbl.setStation(p.value(QStringLiteral("station")).toInt());
    const int generation = p.value(QStringLiteral("generation")).toInt();
    if (generation < 1 || generation > 4) {
        std::fprintf(stderr, "bad --generation %d (1..4)\n", generation);
        return 2;
    }
    // The controller model of the generation answers, except where a reply is scripted.
    testdouble::ControllerModel model(generation);
    model.attach(dbl);
    QSet<int> scripted;
    if (p.isSet(QStringLiteral("device-id")))
        dbl.setDeviceId(QByteArray::fromHex(p.value(QStringLiteral("device-id")).toLatin1()));
    dbl.setModemMode(p.isSet(QStringLiteral("modem")));
    for (const QString &spec : p.values(QStringLiteral("reply"))) {
        const QStringList kv = spec.split(QLatin1Char('='));
        if (kv.size() != 2) {
            std::fprintf(stderr, "bad --reply %s\n", qPrintable(spec));
            return 2;
        }
        const QStringList sd = kv[1].split(QLatin1Char(':'));
        dbl.setReply(kv[0].toInt(), {sd[0].toInt(), sd.size() > 1 ? QByteArray::fromHex(sd[1].toLatin1()) : QByteArray()});
        scripted.insert(kv[0].toInt());
    }
    if (!scripted.isEmpty()) {
        auto modelAnswer = model.handler();
        dbl.setHandler([modelAnswer, scripted](const testdouble::ScpRequest &r) -> std::optional<testdouble::ScpReply> {
            if (scripted.contains(r.command))
                return std::nullopt;
            return modelAnswer(r);
        });
    }

    const bool ok = p.isSet(QStringLiteral("device"))
                        ? dbl.startOnDevice(p.value(QStringLiteral("device")), p.value(QStringLiteral("baud")).toInt())
                        : dbl.start();
    if (!ok) {
        std::fprintf(stderr, "cannot open the line\n");
        return 1;
    }
    std::printf("serving %s\n", qPrintable(dbl.devicePath()));
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    int shown = 0;
    int commands = 0;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const QList<testdouble::ScpRequest> reqs = dbl.requests();
        for (; shown < reqs.size(); ++shown)
            std::printf("station %d command %d data %s\n", reqs[shown].station, reqs[shown].command,
                        reqs[shown].data.toHex(' ').constData());
        const QStringList cmds = dbl.modemCommands();
        for (; commands < cmds.size(); ++commands)
            std::printf("modem: %s\n", qPrintable(cmds[commands]));
        std::fflush(stdout);
    }
    dbl.stop();
    return 0;
}
