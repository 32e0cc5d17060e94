// bench-libs: xuser Qt6::Gui
//
// What an X display shows: the windows on it with their titles and places, printed one a
// line, and optionally the screen's pixels saved as an image, so that a script can tell
// what a program started on that display put up (a window, a box) and what it says.
//
// usage: bench_screen_windows [--image FILE.png]     (the display: DISPLAY)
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
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--image") && i + 1 < argc)
            image = argv[++i];
    XUser user;
    if (const std::string why = user.open(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    QRect screen;
    for (const XUser::Window &w : user.windows()) {
        std::printf("window \"%s\" at %d,%d %dx%d%s\n", qPrintable(w.title), w.rect.x(), w.rect.y(), w.rect.width(),
                    w.rect.height(), w.popup ? " (popup)" : "");
        screen |= w.frame.isValid() ? w.frame : w.rect;
    }
    if (image && screen.isValid()) {
        // The windows' bounding box: the rest of the screen is empty.
        const QImage pixels = user.grab(screen);
        if (pixels.isNull() || !pixels.save(QString::fromLocal8Bit(image)))
            std::fprintf(stderr, "the screen could not be saved to %s\n", image);
    }
    return 0;
}
