// bench-libs: ombrel testdouble
//
// Panel program compile and load. The largest project whose image still fits the
// panel's 16-bit offsets (20 tag groups of 50 tags, 60 screens of 8 fields, 16 text
// lists of 32 texts, 192 commands, 64 macros of 8 entries, every key programmed) is
// compiled into its image, as a ratio to saving the same workspace's .OPJ in the same
// run; then the program file is loaded into a panel double over a pseudo-terminal paced
// at 115200 baud through the compile-and-load operation's own load (service command 1,
// the loader's flash pages, service command 2), as a ratio to the line time of every
// byte exchanged (10 bits a byte). The command polls of the panel interface are real.
//
// usage: bench_ombrel_compile [--rounds N]
#include "bench/BenchFigures.h"
#include "comm/ControllerSession.h"
#include "comm/SerialDeviceMap.h"
#include "platform/ProcessMemory.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "ombrel/ActionRef.h"
#include "ombrel/ComInterf.h"
#include "ombrel/DeviceOperations.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPCompiler.h"
#include "ombrel/OPField.h"
#include "ombrel/OPKeyboard.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "ombrel/TGlobEnv.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/PanelDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Used three times and must agree: in the port settings, in the pacing of the double and in the
// line time computed from the byte count.
constexpr int kBaud = 115200;
constexpr int kPort = 9;
constexpr int kStation = 1;

// The order follows the references: tags before the fields that show them, commands before the
// macros that list them, and both before the keys. Each reference is stored as the Id of an item
// that already exists.
void buildLargest(TOPBase *base)
{
    base->Project()->SetProjectName("GRANDE");
    base->Model()->SetCode(50);
    base->Model()->CopyResources();
    for (int g = 0; g < 20; ++g) {
        // NewNamedItem returns a more general type, so the new items are cast to reach their own
        // setters.
        auto *group = dynamic_cast<TCustomDList *>(base->Tags()->NewNamedItem(QString::asprintf("G%02d", g)));
        for (int t = 0; t < 50; ++t) {
            auto *tag = dynamic_cast<TOPTag *>(group->NewNamedItem(QString::asprintf("T%03d", t)));
            tag->SetTagType(1);
            // The variable number restarts in each group, so the 20 groups refer to the same
            // variables 0 to 49.
            tag->SetVariable(t);
        }
    }
    // Renumbering comes before the Id is read, so that the fields store the number the first tag
    // has afterwards. The 480 fields all point to that one tag.
    base->Tags()->RenumberTags();
    const int32_t tagId = base->Tags()->ListAt(0)->ItemAt(0)->Id;
    for (int s = 0; s < 60; ++s) {
        auto *screen = dynamic_cast<TOPScreen *>(base->Screens()->NewNamedItem(QString::asprintf("S%03d", s)));
        // 32 equal letters, a different one for each of 26 screens in a row; screen 26 starts
        // again at 'a'.
        screen->SetText(QByteArray(32, char('a' + s % 26)));
        for (int f = 0; f < 8; ++f) {
            auto *field = dynamic_cast<TOPField *>(screen->NewNamedItem(QString::asprintf("F%02d", f)));
            field->Set(TOPField::TypeOffset, f % 2);
            field->Set(TOPField::LineOffset, f % 2);
            field->Set(TOPField::WidthOffset, 2);
            field->Set(TOPField::TagOffset, tagId);
        }
    }
    for (int l = 0; l < 16; ++l) {
        auto *list = dynamic_cast<TOPTextList *>(base->TextLists()->NewNamedItem(QString::asprintf("L%02d", l)));
        for (int k = 0; k < 32; ++k) {
            // InsertEntry is given the position before the new entry: -1 for the empty list, then
            // 0, 1 and so on. SetEntry can then fill index k.
            int at = k - 1;
            list->InsertEntry(at);
            list->SetEntry(k, k, QString::asprintf("Texto %03d", k));
        }
    }
    for (int c = 0; c < TOPCommands::MaxCommands; ++c)
        dynamic_cast<TOPCommand *>(base->Commands()->NewNamedItem(QString::asprintf("C%03d", c)))->SetCode(18);
    // Stops one below the limit. The macros all list commands 0 to 7, through the Ids of commands
    // created just above.
    for (int m = 0; m < TOPMacros::MaxMacros - 1; ++m) {
        auto *macro = dynamic_cast<TOPMacro *>(base->Macros()->NewNamedItem(QString::asprintf("M%02d", m)));
        for (int e = 0; e < 8; ++e) {
            macro->InsertEntry(e - 1);
            macro->SetEntry(e, base->Commands()->ItemAt(e)->Id);
        }
    }
    const int32_t firstMacro = base->Macros()->ItemAt(0)->Id;
    // Key k takes command k, so there must be at least as many commands as the model has function
    // keys. The macro is the first one for all keys.
    for (int k = 0; k < base->Model()->FunctionKeys(); ++k)
        base->Keyboard()->SetKey(k, 1, firstMacro, ActionRef::Command(base->Commands()->ItemAt(k)->Id));
    base->Model()->SetInitialAction(firstMacro);
}

// Returns the shortest round in milliseconds, since other load on the machine can only lengthen a
// round. It needs rounds of at least 1, else the starting 1e30 comes back. The callable returns
// nothing, so callers gather its status themselves.
double best(const char *name, int rounds, const std::function<void()> &f)
{
    double min = 1e30;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        {
            const benchfigures::CountedSection counted(name);
            f();
        }
        min = std::min(min, double(t.nsecsElapsed()) / 1e6);
    }
    return min;
}

// The window side of the load: no messages, no progress bar.
struct QuietUser : DeviceUser {
    int shown = 0;
    void ShowStatus(int) override { ++shown; }
    // Questions are answered yes at once, so a load that asks one goes on without a person at the
    // keyboard.
    bool Ask(int) override { return true; }
    // Declines and leaves the string as it was.
    bool AskPassword(int, QString &) override { return false; }
    int CheckProject() override { return 0; }
    void AppendStatusLine(const QString &) override {}
    void ProgressStart() override {}
    void ProgressSet(double) override {}
    void ProgressEnd() override {}
    void ProcessEvents() override {}
    void RefreshActions() override {}
    bool EditGIISetup(QByteArray &) override { return false; }
    bool EditDuoSetup(const QByteArray &, QByteArray &) override { return false; }
};

} // namespace

int main(int argc, char **argv)
{
    platform::KeepFreedMemory(); // as the programs do
    QCoreApplication app(argc, argv);
    int rounds = 5;
    // The value after the option is consumed by ++i. A trailing --rounds without a value is
    // ignored, and text that atoi reads as 0, or a negative number, becomes 1.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    QTemporaryDir dir;
    const QString opj = dir.filePath("GRANDE.OPJ");
    const QString edf = dir.filePath("GRANDE.EDF");

    ombrel::TGlobEnv env;
    TOPBase workspace(&env);
    TOPBase *base = &workspace;
    buildLargest(base);
    PanelIdentity panel{2, 50, 31, 2600, 7, 3};
    int st = 0;
    int length = 0;
    QByteArray image;
    const double compile = best("compile", rounds, [&] {
        // A new compiler each round, so no round profits from work kept by the one before. The
        // built image is reached by pointer and may be null on failure, so it is copied out before
        // the compiler goes away.
        TOPCompiler compiler(panel, *base);
        int status = 0;
        if (const QByteArray *built = compiler.BuildImage(status, length))
            image = *built;
        // Collected with OR, so a failed round is not hidden by a later good one.
        st |= status;
    });
    const double save = best("save .OPJ", rounds, [&] { st |= base->SaveProject(opj); });
    if (st != 0 || image.isEmpty()) {
        std::fprintf(stderr, "the compile or the save failed: %d\n", st);
        return 1;
    }
    // The timed compilers are gone by now, so another one with the same identity writes the file.
    // Its status is checked together with the start of the double below.
    TOPCompiler writer(panel, *base);
    st = writer.WriteProgramFile(edf, image, testdouble::PanelDevice::ProgramAddress, length);
    std::printf("image: %d bytes, project file: %lld bytes, best of %d rounds\n", length,
                (long long)QFile(opj).size(), rounds);
    benchfigures::printInstructionsNote("bench_ombrel_compile");
    std::printf("compile %7.2f ms  save .OPJ %7.2f ms  ratio %6.2f\n", compile, save, compile / save);

    // The load over a paced line.
    testdouble::ControllerDouble dbl;
    testdouble::PanelDevice device(testdouble::PanelDevice::Gen2());
    // The panel is attached and the station set before start opens the pseudo-terminal, so the
    // double can answer from the first request.
    device.attach(dbl);
    dbl.setStation(kStation);
    if (st != 0 || !dbl.start()) {
        std::fprintf(stderr, "cannot write the program file or open a pseudo-terminal\n");
        return 1;
    }
    // Must come after start, which provides the path, and before port.Open, so that port 9 leads
    // to the pseudo-terminal.
    SerialDeviceMap::setDevicePath(kPort, dbl.devicePath());
    const QString settings = dir.filePath("PORT.PSF");
    {
        // The braces close the file, which flushes the text to disk before port.Open reads it.
        QFile f(settings);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[PC_PORT_SESSION]\r\npcpsPort=%1\r\npcpsBaud=%2\r\npcpsScpRespTmo=2000\r\n")
                    .arg(kPort)
                    .arg(kBaud)
                    .toLatin1());
    }
    TMplComPort port(nullptr, settings);
    if (port.Open(settings) != 0) {
        std::fprintf(stderr, "cannot open the port: %d\n", port.LastError());
        return 1;
    }
    TController controller(&port);
    TComInterf panelInterface(&port, &controller);
    // Must equal the station given to the double, as both sides address the panel by it.
    env.Station = kStation;
    ControllerSession session;
    session.Attach(&port, nullptr);
    QuietUser user;
    DeviceOperations ops(*base, &env, session, &panelInterface, &user);
    ops.LoadingProgramFile = true;
    int version = 0;
    // Done while the line is still unpaced and outside the timed rounds, so identification adds
    // nothing to the load figures.
    if (panelInterface.Identify(kStation, version) != 0) {
        std::fprintf(stderr, "the panel double was not identified\n");
        return 1;
    }
    dbl.setLineBaud(kBaud);
    double load = 1e30, lineTime = 0;
    for (int r = 0; r < rounds; ++r) {
        // Empties the log so that the bytes summed below belong to this round alone.
        dbl.clearLog();
        bool refused = false;
        QElapsedTimer t;
        t.start();
        int status = 0;
        {
            const benchfigures::CountedSection counted("load over the paced line");
            status = ops.LoadProgramFile(edf, refused);
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (status != 0 || refused) {
            std::fprintf(stderr, "the load failed: %d\n", status);
            return 1;
        }
        qint64 requestBytes = 0;
        for (const auto &request : dbl.requests())
            requestBytes += request.frame.size();
        // A byte takes 10 bits on the line: start, eight data and stop. The factor 1000 gives
        // milliseconds, so 11,520 bytes at 115200 baud are 1000 ms.
        const double line = double(requestBytes + dbl.replyBytes()) * 10.0 * 1000.0 / kBaud;
        // The line time is kept from the same round as the best load, so the ratio compares one
        // exchange with itself.
        if (ms < load) {
            load = ms;
            lineTime = line;
        }
    }
    // A load that reports success could still have left other contents, so the panel's memory is
    // compared with the compiled image after the last round.
    if (device.program(length) != image) {
        std::fprintf(stderr, "the panel does not hold the image\n");
        return 1;
    }
    std::printf("load over %d baud: %8.1f ms  line time of the bytes exchanged %8.1f ms  ratio %5.2f\n", kBaud, load,
                lineTime, load / lineTime);
    // The port mapping is held statically, not by a local object, so it is dropped by hand.
    SerialDeviceMap::clear();
    return 0;
}
