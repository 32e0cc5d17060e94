// The controller double as a program: a whole controller of one generation (memory,
// operands, program blocks, bases, clock, file system, modes) that answers SCP frames
// until interrupted, keeps what it is given across requests and prints every request.
// Korvel can load, debug and run commands against it as against a real controller.
//
//   scp_double [--generation G (1..4)] [--station N]
//              [--device PATH [--baud N] | --tcp PORT]
//              [--password TEXT] [--animate [--animate-ms MS]]
//              [--device-id HEX12] [--modem] [--reply CMD=STATUS[:HEXDATA]]...
//              [--modules NAME,... | none] [--panel MODEL] [--line-rate BAUD]
//
// --line-rate paces the serial line (pseudo-terminal or --device) as a controller at that
// baud rate would: every byte received and sent takes 10 bits of line time, so that an
// exchange's answer comes no sooner than its request and reply would take on the line.
//
// --modules names the modules the controller holds (see ModuleRack); without it the
// double holds a typical set of its generation. --panel makes it an operator panel of
// that model (VOJ930, VOJ440, YOKT990_MMI, KYV170, eKYV170, YOKT990_PLC, KYV19X or the
// model code) in place of the controller; it answers any station unless --station is given.
//
// Without --device or --tcp it opens a pseudo-terminal and prints the path of a link to
// its slave end ("serving /tmp/scp-double-XXXXXX/tty", removed when the double ends
// normally); with --tcp it serves TCP and UDP on 127.0.0.1:PORT.
//
// After a load and the run command the double runs the loaded program: its machine code
// in a Z180 emulator, one scan after another, the outputs and operands what the program
// computes ("program running" / "program stopped" tell). A load into the running double
// (later generations) writes the other bank while the program goes on scanning; the final
// command 128 starts the changed program anew, its volatile operands cleared, 129 takes
// the program from the bank written and lets it go on with the operands as they are
// ("program taken: ..." says which). Korvel sends 129 when the program's name, version,
// start-up code and operand areas are those of the running one, whatever else changed.
// Firmware routines it does not emulate are named once ("firmware routine N not emulated").
//
// Control lines on standard input, one a line, act on the controller as its field would:
//   input N 0|1                    hold digital input N off or on (--animate no longer flips it);
//                                  the module whose window names the point reads it too
//   timer M I                      M steps by one each animation step while input I is on, 0 while off
//   dump near|far|flash3 ADDR LEN  prints "dump <hex>": memory, far memory or the
//                                  first generation's application flash page
//   dump program [LEN]             a panel's loaded program image, "dump <hex>" (without LEN:
//                                  what the loads wrote, up to its last byte neither erased nor
//                                  blank, 16 bytes a line)
#include "tests/double/ControllerDevice.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/DeviceStack.h"
#include "tests/double/ModuleRack.h"
#include "tests/double/NetControllerDouble.h"
#include "tests/double/OperandAnimator.h"
#include "tests/double/PanelDevice.h"
#include "tests/double/ProgramRunner.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <unistd.h>

namespace {

// The most data bytes a reply frame carries: its length byte counts no more.
constexpr qsizetype kMaxReplyData = 250;

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}

struct Options {
    int generation = 4;
    int station = 1;
    QString device;
    int baud = 9600;
    int tcpPort = -1;
    QString password;
    bool animate = false;
    int animateMs = 500;
};

// A running program's operands, from zero as a program that has just started: input 0
// toggles, output 0 follows it, M0 and L0 count, D0 ramps and R0 blinks; the inputs the
// modules read count the steps.
void startAnimation(testdouble::ControllerDevice &device, testdouble::OperandAnimator &animator,
                    const testdouble::ModuleRack &rack)
{
    for (int type = 0; type < 4; ++type)
        device.model().setOperands(type, QByteArray(device.model().operands(type).size(), '\0'));
    animator.seedImages();
    animator.flipInput(0);
    animator.mirrorOutput(0, 0);
    animator.countWord(0);
    animator.countLong(0);
    animator.rampReal(0, 0.5f);
    animator.blinkContact(0);
    animator.countInputs(rack.inputPoints());
}

// One control line (see the head of this file); false when it is not understood.
bool control(const QString &line, testdouble::ControllerDevice &device, testdouble::OperandAnimator &animator)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok1 = false, ok2 = false;
    if (w.size() == 3 && w[0] == QLatin1String("input")) {
        const int point = w[1].toInt(&ok1);
        const int on = w[2].toInt(&ok2);
        // An input is off or on: any other value is not applied.
        if (!ok1 || !ok2 || (on != 0 && on != 1))
            return false;
        return animator.setInput(point, on == 1);
    }
    if (w.size() == 3 && w[0] == QLatin1String("timer")) {
        const int m = w[1].toInt(&ok1);
        const int input = w[2].toInt(&ok2);
        return ok1 && ok2 && animator.timeWord(m, input);
    }
    if (w.size() == 4 && w[0] == QLatin1String("dump")) {
        const int at = w[2].toInt(&ok1, 0);
        const int n = w[3].toInt(&ok2, 0);
        if (!ok1 || !ok2 || at < 0 || n < 0)
            return false;
        QByteArray from;
        if (w[1] == QLatin1String("near"))
            from = device.model().memory();
        else if (w[1] == QLatin1String("far"))
            from = device.model().farMemory();
        else if (w[1] == QLatin1String("flash3") && device.generation() == 1)
            from = device.flashPage(3);
        else
            return false;
        // Only bytes the memory has.
        if (qint64(at) + n > from.size())
            return false;
        std::printf("dump %s\n", from.mid(at, n).toHex().constData());
        return true;
    }
    return false;
}

// A control line for a panel; false when it is not understood.
bool panelControl(const QString &line, const testdouble::PanelDevice &panel)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.size() < 2 || w.size() > 3 || w[0] != QLatin1String("dump") || w[1] != QLatin1String("program"))
        return false;
    if (w.size() == 3) {
        bool ok = false;
        const int n = w[2].toInt(&ok, 0);
        if (!ok || n < 0)
            return false;
        std::printf("dump %s\n", panel.program(n).toHex().constData());
        return true;
    }
    // Without a length the image is for a reader: what the loads wrote, up to its last
    // byte that is neither erased (FF) nor blank (00), 16 bytes a line after their offset.
    QByteArray image = panel.program(panel.programExtent());
    qsizetype end = image.size();
    while (end > 0 && (uint8_t(image.at(end - 1)) == 0xFF || image.at(end - 1) == 0))
        --end;
    image.truncate(end);
    std::printf("dump program, %lld bytes\n", static_cast<long long>(image.size()));
    for (qsizetype at = 0; at < image.size(); at += 16)
        std::printf("%04llx  %s\n", static_cast<long long>(at), image.mid(at, 16).toHex(' ').constData());
    return true;
}

int fail(const char *format, const QString &what)
{
    std::fprintf(stderr, format, qPrintable(what));
    std::fputc('\n', stderr);
    return 2;
}


void addOptions(QCommandLineParser &p)
{
    p.setApplicationDescription(QStringLiteral(
        "SCP controller double: a whole controller of one generation (or an operator panel with --panel).\n"
        "\n"
        "Control lines on standard input, one a line:\n"
        "  input N 0|1                    hold digital input N off or on\n"
        "  timer M I                      M steps by one each animation step while input I is on\n"
        "  dump near|far|flash3 ADDR LEN  print \"dump <hex>\": memory, far memory or the first\n"
        "                                 generation's application flash page\n"
        "  dump program [LEN]             a panel's loaded program image: LEN bytes as \"dump <hex>\";\n"
        "                                 without LEN what the loads wrote, up to its last byte neither\n"
        "                                 erased nor blank, 16 bytes a line"));
    p.addHelpOption();
    p.addOption({QStringLiteral("generation"), QStringLiteral("Controller generation 1..4."), QStringLiteral("g"),
                 QStringLiteral("4")});
    p.addOption({QStringLiteral("station"), QStringLiteral("Station number 0..1023."), QStringLiteral("n"),
                 QStringLiteral("1")});
    p.addOption({QStringLiteral("device"), QStringLiteral("Serial device to serve instead of a pseudo-terminal."),
                 QStringLiteral("path")});
    p.addOption({QStringLiteral("baud"), QStringLiteral("Baud rate of --device."), QStringLiteral("n"),
                 QStringLiteral("9600")});
    p.addOption({QStringLiteral("tcp"), QStringLiteral("Serve TCP and UDP on 127.0.0.1 at this port."),
                 QStringLiteral("port")});
    p.addOption({QStringLiteral("password"),
                 QStringLiteral("Protect the controller: every operation but the reset asks for this password "
                                "(letters in upper case, as Korvel types them)."),
                 QStringLiteral("text")});
    p.addOption({QStringLiteral("animate"), QStringLiteral("Move operands as a running program would.")});
    p.addOption({QStringLiteral("animate-ms"), QStringLiteral("Milliseconds between animation steps."),
                 QStringLiteral("ms"), QStringLiteral("500")});
    p.addOption({QStringLiteral("device-id"), QStringLiteral("Device id, 12 hex digits."), QStringLiteral("hex")});
    p.addOption({QStringLiteral("modem"), QStringLiteral("Pose as a Hayes modem in front of the controller.")});
    p.addOption({QStringLiteral("reply"), QStringLiteral("Scripted reply to a command: CMD=STATUS[:HEXDATA]; CMD and STATUS decimal or "
                                "0x-hexadecimal, at most 250 data bytes (what a reply frame carries)."),
                 QStringLiteral("spec")});
    p.addOption({QStringLiteral("modules"),
                 QStringLiteral("Modules the controller holds, comma separated, or none (default: a typical set)."),
                 QStringLiteral("names")});
    p.addOption({QStringLiteral("panel"),
                 QStringLiteral("Be an operator panel of this model instead of a controller: %1 (or its model code).")
                     .arg(testdouble::DeviceStack::panelModels().join(QStringLiteral(", "))),
                 QStringLiteral("model")});
    p.addOption({QStringLiteral("line-rate"), QStringLiteral("Pace the serial line at this baud rate (10 bits a byte)."),
                 QStringLiteral("baud")});
}

// The transport and the controller's options; 0, or the exit status after the message.
int readOptions(const QCommandLineParser &p, Options &o)
{
    bool ok = true;
    o.generation = p.value(QStringLiteral("generation")).toInt(&ok);
    if (!ok || o.generation < 1 || o.generation > 4)
        return fail("bad --generation %s (1..4)", p.value(QStringLiteral("generation")));
    o.station = p.value(QStringLiteral("station")).toInt(&ok);
    if (!ok || o.station < 0 || o.station > 1023)
        return fail("bad --station %s (0..1023)", p.value(QStringLiteral("station")));
    o.device = p.value(QStringLiteral("device"));
    o.baud = p.value(QStringLiteral("baud")).toInt();
    if (p.isSet(QStringLiteral("tcp"))) {
        o.tcpPort = p.value(QStringLiteral("tcp")).toInt(&ok);
        if (!ok || o.tcpPort < 1 || o.tcpPort > 65535)
            return fail("bad --tcp %s (1..65535)", p.value(QStringLiteral("tcp")));
        if (!o.device.isEmpty())
            return fail("%s", QStringLiteral("--device and --tcp exclude each other"));
    }
    o.password = p.value(QStringLiteral("password"));
    o.animate = p.isSet(QStringLiteral("animate"));
    o.animateMs = std::max(50, p.value(QStringLiteral("animate-ms")).toInt());
    return 0;
}

void printController(const Options &o, const testdouble::ControllerDevice &device, const testdouble::ModuleRack &rack,
                     bool protectedByPassword)
{
    std::printf("generation %d, station %d, model code %d, firmware type %d%s%s\n", o.generation, o.station,
                device.modelCode(), device.firmwareType(), protectedByPassword ? ", password protected" : "",
                o.animate ? ", animated" : "");
    if (!rack.installed().isEmpty())
        std::printf("modules %s\n", qPrintable(rack.installed().join(QLatin1Char(','))));
}

// The modules --modules names ("none": none), else nullopt: the generation's typical set.
std::optional<QStringList> moduleNames(const QCommandLineParser &p)
{
    if (!p.isSet(QStringLiteral("modules")))
        return std::nullopt;
    const QString given = p.value(QStringLiteral("modules"));
    return given == QLatin1String("none") ? QStringList() : given.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// One --reply value, CMD=STATUS[:HEXDATA], as the reply a frame can carry: a command
// byte as requests carry it (0..255, bits 5 and 6 clear: they hold the station's high
// bits), a status byte (each decimal, or hexadecimal after 0x) and at most 250 data bytes
// in pairs of hex digits (a reply frame's length byte counts no more); nullopt when the
// value is not one.
std::optional<std::pair<int, testdouble::ScpReply>> parseReply(const QString &spec)
{
    const qsizetype eq = spec.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    const QString cmdText = spec.left(eq);
    const QString rest = spec.mid(eq + 1);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    const QString statusText = colon < 0 ? rest : rest.left(colon);
    const QString hex = colon < 0 ? QString() : rest.mid(colon + 1);
    // Decimal digits, or hexadecimal ones after 0x: no sign, no blank.
    const auto decimalByte = [](const QString &t, int &value) {
        static const QRegularExpression digits(QStringLiteral("^(?:[0-9]{1,3}|0[xX][0-9A-Fa-f]{1,2})$"));
        if (!digits.match(t).hasMatch())
            return false;
        value = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(nullptr, 16) : t.toInt();
        return value <= 255;
    };
    int command = 0, status = 0;
    if (!decimalByte(cmdText, command) || (command & 0x60) != 0 || !decimalByte(statusText, status))
        return std::nullopt;
    static const QRegularExpression hexDigits(QStringLiteral("^(?:[0-9A-Fa-f]{2})*$"));
    if (!hexDigits.match(hex).hasMatch() || hex.size() / 2 > kMaxReplyData)
        return std::nullopt;
    return std::make_pair(command, testdouble::ScpReply{status, QByteArray::fromHex(hex.toLatin1())});
}

// The scripted replies of --reply, and the commands they answer in `scripted`; 0, or the
// exit status after the message.
int scriptReplies(const QCommandLineParser &p, testdouble::ScpDoubleEngine &engine, QSet<int> &scripted)
{
    for (const QString &spec : p.values(QStringLiteral("reply"))) {
        const auto reply = parseReply(spec);
        if (!reply)
            return fail("bad --reply %s (CMD=STATUS[:HEXDATA]: CMD 0..255 with bits 5 and 6 clear, STATUS "
                        "0..255, each decimal or hexadecimal after 0x; at most 250 data bytes as pairs of hex "
                        "digits)",
                        spec);
        engine.setReply(reply->first, reply->second);
        scripted.insert(reply->first);
    }
    return 0;
}

// Acts on the complete control lines waiting on standard input; false once it is closed.
bool readControlLines(QByteArray &pending, testdouble::PanelDevice *panel, testdouble::ControllerDevice &device,
                      testdouble::OperandAnimator &animator)
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    pending.append(buffer, n);
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        if (!line.isEmpty() && !(panel ? panelControl(line, *panel) : control(line, device, animator)))
            std::printf("control not understood: %s\n", qPrintable(line));
    }
    return true;
}

// Serves on TCP, the given device or a new pseudo-terminal; `where` names what is served.
bool startServing(testdouble::ControllerDouble *line, testdouble::NetControllerDouble *net, const Options &o,
                  QString &where)
{
    bool started = false;
    if (net) {
        started = net->start(uint16_t(o.tcpPort));
        where = QStringLiteral("tcp and udp 127.0.0.1:%1").arg(o.tcpPort);
    } else if (!o.device.isEmpty()) {
        started = line->startOnDevice(o.device, o.baud);
        where = line->devicePath();
    } else {
        started = line->start();
        where = line->devicePath();
    }
    return started;
}

// What the event loop reports of the double between ticks: the program's state, its
// failure and unemulated routines, and the requests and modem commands not yet printed.
struct Reporter {
    qint64 shown = 0;
    qint64 commands = 0;
    bool running = false;
    QString failure;
    QList<int> unemulated;
    testdouble::ControllerDevice::ProgramTakes takes;

    void print(testdouble::ProgramRunner &runner, testdouble::ScpDoubleEngine &engine,
               testdouble::ControllerDouble *line, const testdouble::ControllerDevice &device)
    {
        // How the load's last command told the controller to take the program written.
        const testdouble::ControllerDevice::ProgramTakes now = device.programTakes();
        for (; takes.changed < now.changed; ++takes.changed)
            std::printf("program taken: changed, starts anew with its volatile operands cleared\n");
        for (; takes.unchanged < now.unchanged; ++takes.unchanged)
            std::printf("program taken: same name, project id, start-up code and operand areas, goes on with its "
                        "operand values\n");
        if (runner.active() != running) {
            running = !running;
            std::printf("program %s\n", running ? "running" : "stopped");
        }
        if (const QString e = runner.error(); e != failure) {
            failure = e;
            if (!e.isEmpty())
                std::printf("program failed: %s\n", qPrintable(e));
        }
        for (const int id : runner.unemulatedRoutines())
            if (!unemulated.contains(id)) {
                unemulated.append(id);
                std::printf("firmware routine %d not emulated\n", id);
            }
        // Only what is still kept: a client flooding the double is printed in part.
        for (const testdouble::ScpRequest &r : engine.requestsAfter(shown))
            std::printf("station %d command %d data %s\n", r.station, r.command, r.data.toHex(' ').constData());
        if (line)
            for (const QString &c : line->modemCommandsAfter(commands))
                std::printf("modem: %s\n", qPrintable(c));
    }
};

// Runs the double until SIGINT or SIGTERM: the loaded program, the animation and the
// control lines, serving on the transport and printing what it is asked; the exit status.
int serve(QCoreApplication &app, const QCommandLineParser &p, const Options &o, testdouble::ControllerDouble *line,
          testdouble::NetControllerDouble *net, testdouble::ScpDoubleEngine &engine, testdouble::DeviceStack &stack)
{
    testdouble::ControllerDevice &device = stack.device();
    testdouble::PanelDevice *panel = stack.panel();
    testdouble::OperandAnimator animator(device);
    if (o.animate)
        startAnimation(device, animator, stack.rack());
    // The loaded program runs on a thread of its own; the field inputs reach it from the
    // control lines and the animation.
    testdouble::ProgramRunner runner(device);
    runner.start();
    const auto feedInputs = [&] {
        for (int point = 0; point < 256; ++point)
            runner.setInput(point, animator.programInput(point));
        // The modules' inputs are the same field's.
        stack.rack().follow(animator);
    };
    feedInputs();

    // Control lines arrive on standard input.
    QSocketNotifier controlIn(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&controlIn, &QSocketNotifier::activated, &app, [&] {
        if (!readControlLines(pending, panel, device, animator)) {
            controlIn.setEnabled(false); // closed: no more control
            return;
        }
        feedInputs();
        std::fflush(stdout);
    });

    QString where;
    errno = 0;
    if (!startServing(line, net, o, where)) {
        // The system's reason, where the open, bind or listen that failed left one.
        const int cause = errno;
        std::fprintf(stderr, "cannot serve %s%s%s\n", qPrintable(net ? where : o.device), cause ? ": " : "",
                     cause ? std::strerror(cause) : "");
        return 1;
    }
    std::printf("serving %s\n", qPrintable(where));
    if (panel)
        std::printf("operator panel %s, model code %d, firmware type %d\n", qPrintable(p.value(QStringLiteral("panel"))),
                    stack.panelConfig()->model, stack.panelConfig()->firmwareType);
    else
        printController(o, device, stack.rack(), stack.guarded());
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    Reporter reporter;
    QElapsedTimer sinceTick;
    sinceTick.start();
    // The double serves on its own threads; the event loop prints what it was asked,
    // moves the animation on and ends on SIGINT or SIGTERM.
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        if (g_stop) {
            app.quit();
            return;
        }
        animator.setInputsOnly(runner.active());
        if (o.animate && sinceTick.elapsed() >= o.animateMs) {
            animator.tick();
            feedInputs();
            sinceTick.restart();
        }
        reporter.print(runner, engine, line, device);
        std::fflush(stdout);
    });
    report.start(20);
    app.exec();
    runner.stop();
    if (line)
        line->stop();
    if (net)
        net->stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    addOptions(p);
    p.process(app);

    Options o;
    if (const int status = readOptions(p, o); status != 0)
        return status;

    // One engine per transport; the controller answers through it.
    std::unique_ptr<testdouble::ControllerDouble> line;
    std::unique_ptr<testdouble::NetControllerDouble> net;
    testdouble::ScpDoubleEngine *engine = nullptr;
    if (o.tcpPort > 0) {
        net = std::make_unique<testdouble::NetControllerDouble>();
        engine = net.get();
    } else {
        line = std::make_unique<testdouble::ControllerDouble>();
        engine = line.get();
    }

    // The controller with its modules (behind the password guard when there is one), or
    // the panel in its place; commands with a scripted reply are left to the script.
    testdouble::DeviceStack stack({o.generation, o.station, p.isSet(QStringLiteral("station")), o.password,
                                   moduleNames(p), p.value(QStringLiteral("panel"))});
    if (!stack.error().isEmpty())
        return fail("%s", stack.error());
    QSet<int> scripted;
    if (const int status = scriptReplies(p, *engine, scripted); status != 0)
        return status;
    // The double serves until it is stopped: its log of requests keeps the latest.
    engine->setRequestLogLimit(1000);
    stack.attach(*engine, scripted);
    if (p.isSet(QStringLiteral("device-id")))
        engine->setDeviceId(QByteArray::fromHex(p.value(QStringLiteral("device-id")).toLatin1()));
    if (line)
        line->setModemMode(p.isSet(QStringLiteral("modem")));
    if (p.isSet(QStringLiteral("line-rate"))) {
        bool ok = false;
        const int rate = p.value(QStringLiteral("line-rate")).toInt(&ok);
        if (!line)
            return fail("%s", QStringLiteral("--line-rate paces a serial line, not --tcp"));
        if (!ok || rate < 50 || rate > 4000000)
            return fail("bad --line-rate %s (50..4000000)", p.value(QStringLiteral("line-rate")));
        line->setLineBaud(rate);
    }

    return serve(app, p, o, line.get(), net.get(), *engine, stack);
}
