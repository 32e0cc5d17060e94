/*
 * Drives and reads an X server through function pointers that open() fills from libraries loaded
 * at run time. The input methods queue XTest events on the one connection in dpy and then flush
 * it; the reading methods query the window tree, properties and pixels from the root window down.
 * They use x and dpy without a check, so open() must have succeeded before them. Damage reports
 * arrive as events on the same connection, and pumpDamage() drains them. Without the X11 headers
 * the second half is built instead: open() returns the reason and the other methods do nothing or
 * return empty results.
 */
#include "tests/xuser/XUser.h"

#include <dlfcn.h>
#include <poll.h>

#if __has_include(<X11/Xlib.h>) && __has_include(<X11/Xutil.h>) && __has_include(<X11/keysym.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#define KORVEL_XUSER 1
#else
#define KORVEL_XUSER 0
#endif

#if KORVEL_XUSER

// The few Xlib, XTest and XDamage entry points the user needs.
struct XUser::Lib {
    Display *(*OpenDisplay)(const char *) = nullptr;
    int (*CloseDisplay)(Display *) = nullptr;
    KeyCode (*KeysymToKeycode)(Display *, KeySym) = nullptr;
    KeySym (*StringToKeysym)(const char *) = nullptr;
    int (*Flush)(Display *) = nullptr;
    int (*Sync)(Display *, int) = nullptr;
    int (*Pending)(Display *) = nullptr;
    int (*NextEvent)(Display *, XEvent *) = nullptr;
    int (*ConnectionFd)(Display *) = nullptr;
    ::Window (*RootOf)(Display *) = nullptr;
    ::Window (*CreateSimpleWindow)(Display *, ::Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                 unsigned long) = nullptr;
    int (*MapRaised)(Display *, ::Window) = nullptr;
    GC (*CreateGC)(Display *, Drawable, unsigned long, XGCValues *) = nullptr;
    int (*SetForeground)(Display *, GC, unsigned long) = nullptr;
    int (*FillRectangle)(Display *, Drawable, GC, int, int, unsigned, unsigned) = nullptr;
    Status (*QueryTree)(Display *, ::Window, ::Window *, ::Window *, ::Window **, unsigned *) = nullptr;
    int (*Free)(void *) = nullptr;
    Status (*GetWindowAttributes)(Display *, ::Window, XWindowAttributes *) = nullptr;
    Bool (*TranslateCoordinates)(Display *, ::Window, ::Window, int, int, int *, int *, ::Window *) = nullptr;
    Atom (*InternAtom)(Display *, const char *, Bool) = nullptr;
    int (*GetWindowProperty)(Display *, ::Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                             unsigned long *, unsigned char **) = nullptr;
    XImage *(*GetImage)(Display *, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    XErrorHandler (*SetErrorHandler)(XErrorHandler) = nullptr;
    Bool (*TestQueryExtension)(Display *, int *, int *, int *, int *) = nullptr;
    int (*TestFakeKeyEvent)(Display *, unsigned, Bool, unsigned long) = nullptr;
    int (*TestFakeButtonEvent)(Display *, unsigned, Bool, unsigned long) = nullptr;
    int (*TestFakeMotionEvent)(Display *, int, int, int, unsigned long) = nullptr;
    Bool (*DamageQueryExtension)(Display *, int *, int *) = nullptr;
    XID (*DamageCreate)(Display *, Drawable, int) = nullptr;

    // Returns an empty string on success, else the reason. The library handles are neither kept
    // nor closed, so the libraries stay loaded and the pointers stay valid for as long as the
    // process runs.
    std::string load(bool damage)
    {
        void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        void *xtst = dlopen("libXtst.so.6", RTLD_NOW);
        void *xdamage = damage ? dlopen("libXdamage.so.1", RTLD_NOW) : nullptr;
        if (!x11 || !xtst || (damage && !xdamage))
            return "cannot load libX11.so.6, libXtst.so.6 and libXdamage.so.1 (apt-get install libxtst6 libxdamage1)";
        bool ok = true;
        // The cast takes its type from the member passed in, so a member's declaration must match
        // the library's real signature: nothing checks it. One missing name turns ok false for
        // good, while the remaining names are still looked up.
        const auto get = [&ok](void *lib, const char *name, auto &fn) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            ok = ok && fn;
        };
        get(x11, "XOpenDisplay", OpenDisplay);
        get(x11, "XCloseDisplay", CloseDisplay);
        get(x11, "XKeysymToKeycode", KeysymToKeycode);
        get(x11, "XStringToKeysym", StringToKeysym);
        get(x11, "XFlush", Flush);
        get(x11, "XSync", Sync);
        get(x11, "XPending", Pending);
        get(x11, "XNextEvent", NextEvent);
        get(x11, "XConnectionNumber", ConnectionFd);
        get(x11, "XDefaultRootWindow", RootOf);
        get(x11, "XCreateSimpleWindow", CreateSimpleWindow);
        get(x11, "XMapRaised", MapRaised);
        get(x11, "XCreateGC", CreateGC);
        get(x11, "XSetForeground", SetForeground);
        get(x11, "XFillRectangle", FillRectangle);
        get(x11, "XQueryTree", QueryTree);
        get(x11, "XFree", Free);
        get(x11, "XGetWindowAttributes", GetWindowAttributes);
        get(x11, "XTranslateCoordinates", TranslateCoordinates);
        get(x11, "XInternAtom", InternAtom);
        get(x11, "XGetWindowProperty", GetWindowProperty);
        get(x11, "XGetImage", GetImage);
        get(x11, "XSetErrorHandler", SetErrorHandler);
        get(xtst, "XTestQueryExtension", TestQueryExtension);
        get(xtst, "XTestFakeKeyEvent", TestFakeKeyEvent);
        get(xtst, "XTestFakeButtonEvent", TestFakeButtonEvent);
        get(xtst, "XTestFakeMotionEvent", TestFakeMotionEvent);
        // Without damage these two pointers stay null; only the damage branch of open() calls
        // them.
        if (damage) {
            get(xdamage, "XDamageQueryExtension", DamageQueryExtension);
            get(xdamage, "XDamageCreate", DamageCreate);
        }
        return ok ? std::string() : "an X library lacks an entry point";
    }
};

namespace {
// The header keeps the connection as void * so that it needs no Xlib types; this gives the type
// back.
Display *D(void *p)
{
    return static_cast<Display *>(p);
}

// Windows come and go while they are read (a menu closes, a dialog ends): a request on
// one that is gone fails, and the reading goes on without it, where Xlib would end the
// process.
int ignoreError(Display *, XErrorEvent *)
{
    // Xlib ignores this value. The caller learns of the failure from the request's own result,
    // such as a zero status or a null image.
    return 0;
}
} // namespace

// Constructor and destructor are defined here because the header only declares Lib, and unique_ptr
// needs the complete type to delete it.
XUser::XUser() = default;

// Closing the connection also makes the server free what was created over it: the damage object,
// the own window and its GC. The body runs before x is destroyed, so the pointer to XCloseDisplay
// is still there.
XUser::~XUser()
{
    if (dpy)
        x->CloseDisplay(D(dpy));
}

std::string XUser::open(const char *display, bool damage)
{
    x = std::make_unique<Lib>();
    if (std::string why = x->load(damage); !why.empty())
        return why;
    dpy = x->OpenDisplay(display);
    if (!dpy)
        return "cannot open the X display (DISPLAY not set?)";
    // Xlib keeps one error handler for the whole process, so this also covers any other Xlib
    // connection in it.
    x->SetErrorHandler(&ignoreError);
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!x->TestQueryExtension(D(dpy), &ev, &err, &major, &minor))
        return "the X server has no XTest";
    root = x->RootOf(D(dpy));
    if (damage) {
        // Stores the number of the extension's first event, which pumpDamage() compares with. The
        // server assigns it, so it cannot be a constant.
        if (!x->DamageQueryExtension(D(dpy), &damageEvent, &err))
            return "the X server has no XDamage";
        // At this level each change is sent as an event of its own. The other levels report only
        // additions to a damage region that the client has to clear, which pumpDamage() does not
        // do.
        x->DamageCreate(D(dpy), root, 0 /* XDamageReportRawRectangles */);
    }
    // Waits until the server has handled the setup, so that changes made after open() returns are
    // reported.
    x->Sync(D(dpy), 0);
    return std::string();
}

bool XUser::isOpen() const
{
    return dpy != nullptr;
}

void XUser::move(QPoint to)
{
    // Screen -1 means the screen the pointer is on; the last argument is a delay, here none.
    x->TestFakeMotionEvent(D(dpy), -1, to.x(), to.y(), 0);
    flush();
}

void XUser::button(unsigned b, bool down)
{
    x->TestFakeButtonEvent(D(dpy), b, down, 0);
    flush();
}

void XUser::click(unsigned b)
{
    x->TestFakeButtonEvent(D(dpy), b, True, 0);
    x->TestFakeButtonEvent(D(dpy), b, False, 0);
    flush();
}

void XUser::keys(std::initializer_list<unsigned long> chord)
{
    // Naming the vector type selects the other overload; passing chord on as it is would call this
    // one again.
    keys(std::vector<unsigned long>(chord));
}

void XUser::keys(const std::vector<unsigned long> &chord)
{
    // The codes are looked up once, before any key goes down, so the releases use the same codes
    // as the presses. A keycode names a key and not its shifted state, so Shift has to be in the
    // chord itself.
    std::vector<unsigned> codes;
    for (unsigned long k : chord)
        codes.push_back(x->KeysymToKeycode(D(dpy), KeySym(k)));
    for (unsigned c : codes)
        x->TestFakeKeyEvent(D(dpy), c, True, 0);
    // For Shift and a, the order is Shift down, a down, a up, Shift up, so Shift is held for the
    // whole stroke of the other key.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        x->TestFakeKeyEvent(D(dpy), *it, False, 0);
    flush();
}

// Sends each character as a chord of its own. Characters from 0x80 up are passed over without a
// key. The colon relies on a keyboard layout that has it on the shifted semicolon key.
void XUser::type(const QString &text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        // For 'C' the offset is 2, so XK_a + 2 gives XK_c, pressed with Shift.
        if (u >= 'A' && u <= 'Z')
            keys({XK_Shift_L, KeySym(XK_a + (u - 'A'))});
        else if (u == ' ')
            keys({XK_space});
        else if (u == '.')
            keys({XK_period});
        else if (u == ':')
            keys({XK_Shift_L, XK_semicolon});
        else if (u == '-')
            keys({XK_minus});
        else if (u < 0x80)
            keys({KeySym(u)}); // lower-case letters and digits are their own keysyms
    }
}

unsigned long XUser::keysym(const char *name) const
{
    const KeySym k = x->StringToKeysym(name);
    return k == NoSymbol ? 0 : k;
}

void XUser::flush(bool wait)
{
    // The 0 keeps events that arrive during the wait in the queue; discarding them would lose
    // damage reports before pumpDamage() sees them.
    if (wait)
        x->Sync(D(dpy), 0);
    else
        x->Flush(D(dpy));
}

std::vector<XUser::Window> XUser::windows()
{
    // Window here is the class's own struct, while ::Window is Xlib's window id.
    std::vector<Window> out;
    const Atom netName = x->InternAtom(D(dpy), "_NET_WM_NAME", False);
    const Atom utf8 = x->InternAtom(D(dpy), "UTF8_STRING", False);
    const Atom wmState = x->InternAtom(D(dpy), "WM_STATE", False);
    // Reads at most 1024 units of 32 bits, so a text is cut after 4096 bytes. A missing property,
    // or one of another type, gives an empty text.
    const auto textProperty = [&](::Window w, Atom name, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        QString text;
        if (x->GetWindowProperty(D(dpy), w, name, 0, 1024, False, type, &actual, &format, &count, &after, &data)
                == Success
            && data) {
            if (format == 8)
                text = type == utf8 ? QString::fromUtf8(reinterpret_cast<char *>(data), int(count))
                                    : QString::fromLatin1(reinterpret_cast<char *>(data), int(count));
            x->Free(data);
        }
        return text;
    };
    // Prefers the UTF-8 name and falls back to the older Latin-1 one when that is missing or
    // empty.
    const auto title = [&](::Window w) {
        const QString t = textProperty(w, netName, utf8);
        return t.isEmpty() ? textProperty(w, XA_WM_NAME, XA_STRING) : t;
    };
    const auto hasState = [&](::Window w) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        // The call succeeds for a missing property too, so presence is told by the actual type,
        // which is 0 (None) when there is none. The state's value is not looked at.
        const bool has = x->GetWindowProperty(D(dpy), w, wmState, 0, 2, False, AnyPropertyType, &actual, &format,
                                              &count, &after, &data) == Success
                         && actual != 0;
        if (data)
            x->Free(data);
        return has;
    };
    const auto children = [&](::Window w) {
        std::vector<::Window> list;
        ::Window r = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        // The server lists children from the bottom of the stack to the top, the order windows()
        // returns and find() depends on. A window that is gone, or has no children, gives an empty
        // list.
        if (x->QueryTree(D(dpy), w, &r, &parent, &kids, &n) && kids) {
            list.assign(kids, kids + n);
            x->Free(kids);
        }
        return list;
    };
    // The client of a frame: the window below it that the window manager marked as managed.
    std::function<::Window(::Window, int)> client = [&](::Window w, int depth) -> ::Window {
        // Tested before the depth, so a start depth of 3 covers the top window and three levels
        // below it. Where the window manager adds no frame, the top window itself matches at once.
        if (hasState(w))
            return w;
        if (depth == 0)
            return 0;
        for (::Window c : children(w))
            if (::Window found = client(c, depth - 1))
                return found;
        return 0;
    };
    for (::Window top : children(root)) {
        XWindowAttributes a{};
        // A window may have gone since the tree was read, which makes the first test fail.
        // Input-only windows show nothing on the screen.
        if (!x->GetWindowAttributes(D(dpy), top, &a) || a.map_state != IsViewable || a.c_class == InputOnly)
            continue;
        ::Window w = a.override_redirect ? top : client(top, 3);
        // Neither a popup nor a holder of a managed window.
        if (!w)
            continue;
        XWindowAttributes wa{};
        if (!x->GetWindowAttributes(D(dpy), w, &wa))
            continue;
        int sx = 0, sy = 0;
        ::Window ignored = 0;
        // The attributes give a position relative to the parent, which for a framed client is not
        // the root, so its corner is translated to screen coordinates.
        x->TranslateCoordinates(D(dpy), w, root, 0, 0, &sx, &sy, &ignored);
        // X sizes leave out the border, which lies on both sides: width 200 with border 2 makes a
        // frame 204 wide.
        out.push_back({w, title(w), QRect(sx, sy, wa.width, wa.height), bool(a.override_redirect),
                       QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width)});
    }
    return out;
}

unsigned long XUser::activeWindow()
{
    const Atom active = x->InternAtom(D(dpy), "_NET_ACTIVE_WINDOW", False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    unsigned long id = 0;
    if (x->GetWindowProperty(D(dpy), root, active, 0, 1, False, XA_WINDOW, &actual, &format, &count, &after, &data)
            == Success
        && data) {
        // Xlib hands over 32-bit properties as an array of long, whatever the size of long, hence
        // the cast. A missing property has count 0 and leaves id at 0.
        if (format == 32 && count == 1)
            id = *reinterpret_cast<unsigned long *>(data);
        x->Free(data);
    }
    return id;
}

bool XUser::find(const std::function<bool(const QString &)> &match, Window &found)
{
    const std::vector<Window> all = windows();
    // Walks from the top of the stack down, so the first match is the topmost. When nothing
    // matches, found is left as it was.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!it->popup && match(it->title)) {
            found = *it;
            return true;
        }
    return false;
}

QImage XUser::grab(const QRect &rect)
{
    XImage *image = x->GetImage(D(dpy), root, rect.x(), rect.y(), unsigned(rect.width()), unsigned(rect.height()),
                                AllPlanes, ZPixmap);
    // The server refuses a rectangle that reaches outside the screen; the error is ignored and the
    // image comes back null.
    if (!image)
        return QImage();
    QImage out(rect.size(), QImage::Format_RGB32);
    // Takes pixel values as 0xRRGGBB and sets the top byte, which RGB32 expects to be 0xFF:
    // 0x336699 becomes 0xFF336699.
    for (int y = 0; y < rect.height(); ++y)
        for (int x0 = 0; x0 < rect.width(); ++x0)
            out.setPixel(x0, y, QRgb(XGetPixel(image, x0, y)) | 0xFF000000u);
    // This and XGetPixel are macros that call through pointers inside the image, so Lib needs no
    // entry for them.
    XDestroyImage(image);
    return out;
}

bool XUser::pumpDamage(int timeoutMs)
{
    pollfd p{x->ConnectionFd(D(dpy)), POLLIN, 0};
    // Events Xlib has already read no longer show on the socket, so polling without this test
    // could wait although one is queued. The call also sends pending requests. Any traffic ends
    // the wait, so false may be returned before timeoutMs is over.
    if (x->Pending(D(dpy)) == 0)
        poll(&p, 1, timeoutMs);
    bool damaged = false;
    while (x->Pending(D(dpy)) > 0) {
        XEvent e;
        x->NextEvent(D(dpy), &e);
        if (e.type == damageEvent) // XDamageNotify
            damaged = true;
    }
    return damaged;
}

void XUser::fillOwnWindow()
{
    // The window is made on the first call and kept, so that call includes a round trip that later
    // ones do not.
    if (!own) {
        own = x->CreateSimpleWindow(D(dpy), root, 0, 0, 8, 8, 0, 0, 0);
        x->MapRaised(D(dpy), own);
        gc = x->CreateGC(D(dpy), own, 0, nullptr);
        x->Sync(D(dpy), 0);
    }
    static unsigned long colour = 0;
    // The step makes each fill differ from the one before: 0x111111, 0x222222, up to 0xFFFFFF,
    // then 0x111110 after the mask. The counter is static, so all XUser objects share it.
    x->SetForeground(D(dpy), GC(gc), (colour += 0x111111) & 0xFFFFFF);
    x->FillRectangle(D(dpy), own, GC(gc), 0, 0, 8, 8);
    // Sends the fill without waiting, leaving the caller to see its effect through pumpDamage().
    x->Flush(D(dpy));
}

#else

// An empty but complete type, which the destructor of the unique_ptr needs in this build too.
struct XUser::Lib {};
XUser::XUser() = default;
XUser::~XUser() = default;
std::string XUser::open(const char *, bool)
{
    return "built without the X11 headers (apt-get install libx11-dev)";
}
bool XUser::isOpen() const { return false; }
void XUser::move(QPoint) {}
void XUser::button(unsigned, bool) {}
void XUser::click(unsigned) {}
void XUser::keys(std::initializer_list<unsigned long>) {}
void XUser::keys(const std::vector<unsigned long> &) {}
void XUser::type(const QString &) {}
unsigned long XUser::keysym(const char *) const { return 0; }
void XUser::flush(bool) {}
std::vector<XUser::Window> XUser::windows() { return {}; }
unsigned long XUser::activeWindow() { return 0; }
bool XUser::find(const std::function<bool(const QString &)> &, Window &) { return false; }
QImage XUser::grab(const QRect &) { return QImage(); }
// Returns at once, without waiting for timeoutMs.
bool XUser::pumpDamage(int) { return false; }
void XUser::fillOwnWindow() {}

#endif
