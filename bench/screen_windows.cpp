// bench-libs: xuser Qt6::Gui
//
// What an X display shows: the windows on it with their titles and places, printed one a
// line, and optionally the screen's pixels saved as an image, so that a script can tell
// what a program started on that display put up (a window, a box) and what it says.
//
// usage: bench_screen_windows [--image FILE.png] [--key NAME]     (the display: DISPLAY)
//        --key: then presses that key (an X key name: Return, Escape), as a user answers a box
// Ends 1 when the display cannot be opened.
#include "tests/xuser/XUser.h"

#include <QGuiApplication>
#include <QImage>
#include <QRect>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const char *image = nullptr;
    const char *key = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--image") && i + 1 < argc)
            image = argv[++i];
        else if (!std::strcmp(argv[i], "--key") && i + 1 < argc)
            key = argv[++i];
    }
    XUser user;
    if (const std::string why = user.open(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    QRect screen;
    for (const XUser::Window &w : user.windows()) {
        std::printf("window \"%s\" at %d,%d %dx%d%s\n", qPrintable(w.title), w.rect.x(), w.rect.y(), w.rect.width(),
                    w.rect.height(), w.popup ? " (popup)" : "");
        // (A window manager keeps windows of its own off the screen.)
        const QRect r = (w.frame.isValid() ? w.frame : w.rect) & QRect(0, 0, 1 << 15, 1 << 15);
        if (!r.isEmpty())
            screen |= r;
    }
    if (image && screen.isValid()) {
        // The windows' bounding box: the rest of the screen is empty.
        const QImage pixels = user.grab(screen);
        if (pixels.isNull() || !pixels.save(QString::fromLocal8Bit(image)))
            std::fprintf(stderr, "the screen could not be saved to %s\n", image);
    }
    if (key) {
        if (const unsigned long sym = user.keysym(key)) {
            user.keys({sym});
            user.flush(true);
        } else {
            std::fprintf(stderr, "no key named %s\n", key);
        }
    }
    return 0;
}
