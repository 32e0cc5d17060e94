// Deliberate leaks for the check of tools/lsan.supp (tools/lsan-probe-check.sh), built in
// the sanitizer build with its flags. Every mode runs in a process like the suite's: an
// application object kept to the end, text drawn in a font that lacks some of its
// characters (Qt's font start-up and its fallback fonts), and then one of two kinds:
//  - a leak of this program's own kind: a block of its own lost, each of a size no other
//    block has. It must be reported through the suppressions, wherever its only pointer
//    lies (in a fontconfig object, say) and whatever library code it was allocated under;
//  - what the libraries leak themselves: hidden by the rule named for it.
// `lsan_probe --list` prints every mode with the size of the block that must be reported
// (- for none: no leak at all may be reported) and the rules that must match (- for none).
// `lsan_probe undefined` overflows a signed integer instead: its report must reach the
// undefined-behaviour sanitizer's own log_path.
//
// usage: lsan_probe --list | undefined | <mode>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <fontconfig/fontconfig.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps a pointer in memory the leak check does not scan, so that what it points at is lost
// once the caller drops its own pointer.
void *volatile g_dropped = nullptr;

void *ownBlock(size_t size)
{
    void *block = std::malloc(size);
    std::memset(block, 0x5a, size);
    return block;
}

// Text in the application's font with characters it lacks (an arrow, a check mark and an
// ideogram): Qt starts fontconfig and asks it for fallback fonts.
void drawText()
{
    QImage image(200, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.drawText(4, 20, QString::fromUtf8("Ab \u2192 \u2713 \u4e2d"));
}

// ---- this program's own leaks ----

constexpr size_t kPlainSize = 1111;
constexpr size_t kInFontconfigSize = 2222;
constexpr size_t kInPaintSize = 3333;
constexpr size_t kNamesakeSize = 4444;

int plain()
{
    // A block lost as a mistake in the suite's code would lose it.
    g_dropped = ownBlock(kPlainSize);
    g_dropped = nullptr;
    return 0;
}

int inFontconfig()
{
    // A block whose only pointer lies in a fontconfig pattern (as a face value, which the
    // pattern keeps as it is), the pattern lost in turn.
    FcPattern *pattern = FcPatternCreate();
    FcValue value;
    value.type = FcTypeFTFace;
    value.u.f = ownBlock(kInFontconfigSize);
    if (!pattern || !FcPatternAdd(pattern, FC_FT_FACE, value, FcFalse))
        return 1;
    g_dropped = pattern;
    g_dropped = nullptr;
    return 0;
}

int inPaint()
{
    // A block lost in a widget's paint event, under Qt's painting and event delivery.
    struct Leaking : QWidget
    {
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.drawText(4, 20, QString::fromUtf8("\u2192 \u2713"));
            g_dropped = ownBlock(kInPaintSize);
            g_dropped = nullptr;
        }
    };
    Leaking widget;
    widget.resize(120, 40);
    QImage image(widget.size(), QImage::Format_ARGB32);
    widget.render(&image);
    return 0;
}

// A block lost under a function of ours whose name holds a library function's name (the
// one a rule names): a rule names that function whole, so this block is still reported.
[[gnu::noinline]] void *own_dbus_read_buffer()
{
    void *block = ownBlock(kNamesakeSize);
    asm volatile("" ::: "memory"); // no tail call: this frame stays on the block's stack
    return block;
}

int namesake()
{
    g_dropped = own_dbus_read_buffer();
    g_dropped = nullptr;
    return 0;
}

// ---- what the libraries leak themselves ----

int fonts()
{
    // Only the text drawn before every mode: fontconfig's configuration parsed as Qt's
    // font database starts, and the fallback patterns of Qt's font engine.
    return 0;
}

// No session bus named on an X display: libdbus tries to start one with dbus-launch (its
// "autolaunch"), and when that cannot run, the buffer it read the helper's answer into is
// never freed (1032 bytes a process). Korvel and Ombrel meet it under an X server that has
// no session bus, as the real-window run has; here dbus-launch is looked for in an empty
// folder, so that the same path is taken whether or not the machine has it. The display
// named is a path in that folder where nothing is: should a dbus-launch run all the same,
// it reaches no X server, never one another program started.
void sessionBusUnreachable()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    static const QString empty = QDir::temp().filePath(QStringLiteral("lsan-probe-empty-path"));
    QDir().mkpath(empty);
    qputenv("DISPLAY", QFile::encodeName(QDir(empty).filePath(QStringLiteral("X0"))));
    qputenv("PATH", QFile::encodeName(empty));
}

int sessionBus()
{
    return QDBusConnection::sessionBus().isConnected() ? 1 : 0;
}

// Overwrites the stack below the caller, where the modes left copies of their pointers
// that the leak check, which scans the stack, could take for live ones.
[[gnu::noinline]] void scrubStack()
{
    volatile char area[32768];
    for (size_t i = 0; i < sizeof area; ++i)
        area[i] = 0;
}

struct Mode
{
    const char *name;
    int (*run)();
    size_t reported; // the size of the own block that must be reported, 0: no leak at all
    const char *rules; // the rules that must match (separated by commas), or "-"
    void (*before)() = nullptr; // sets the process up before the application starts
};

const Mode modes[] = {
    {"plain", plain, kPlainSize, "-"},
    {"infontconfig", inFontconfig, kInFontconfigSize, "-"},
    {"inpaint", inPaint, kInPaintSize, "-"},
    {"fonts", fonts, 0, "QFontconfigDatabase::populateFontDatabase,QFontEngineMultiFontConfig::getMatchPatternForFallback"},
    {"namesake", namesake, kNamesakeSize, "-"},
    {"sessionbus", sessionBus, 0, "^_dbus_read$", sessionBusUnreachable},
};

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "--list") == 0) {
        for (const Mode &m : modes) {
            if (m.reported)
                std::printf("%s %zu %s\n", m.name, m.reported, m.rules);
            else
                std::printf("%s - %s\n", m.name, m.rules);
        }
        return 0;
    }
    if (std::strcmp(mode, "undefined") == 0) {
        volatile int largest = INT_MAX;
        return largest + argc > 0 ? 0 : 1;
    }
    for (const Mode &m : modes) {
        if (std::strcmp(mode, m.name) != 0)
            continue;
        if (m.before)
            m.before();
        // Kept to the end, as the test programs keep theirs.
        static int appArgc = 1;
        new QApplication(appArgc, argv);
        drawText();
        const int rc = m.run();
        scrubStack();
        return rc;
    }
    std::fprintf(stderr, "usage: %s --list | undefined | <mode>\n", argv[0]);
    return 2;
}
