// bench-libs: X11::X11 Qt6::Core
//
// A probe from outside: the window manager's ping (_NET_WM_PING), sent through the X
// server to every top-level window of a program, as a window manager sends it to tell a
// hung window. A window answers on its window thread, when that thread's event loop turns,
// so the reply time is the stall the thread was in. The probe finds the program's shown
// top-level windows (by _NET_WM_PID, or by a part of their title), and every 50 ms sends
// each of those that lists _NET_WM_PING in its WM_PROTOCOLS a ping; the replies come back
// on the root window, which the probe watches with SubstructureNotifyMask and
// StructureNotifyMask only (it never takes SubstructureRedirect: the window manager keeps
// it). A ping is told from the
// window manager's own pings by a mark of the probe in the message's spare words.
//
// Pings go out on time whether or not the last one was answered, so a window frozen for
// 3 s shows 60 late pings, the first one waiting the whole 3 s. A ping with no reply
// within the bound (--bound-ms) is lost and counts the whole bound as its reply time: a
// frozen window shows as a long stall, never as a sample less. Windows are looked for
// again every second (a window that opens during the run is pinged from then on; one
// that closes leaves its unanswered pings out).
//
// Printed per window and over all of them: pings, lost, median, p99 and the longest
// reply time; the last line, "overall ...", is the one a script reads.
//
// usage: bench_xping (--pid PID | --name TEXT) [--seconds S (30)] [--period-ms MS (50)]
//                    [--bound-ms MS (10000)] [--display NAME]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The probe's mark in the message's spare words (data.l[3]); l[4] carries the ping's number.
constexpr long Mark = 0x58504e47; // "XPNG"

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(share * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// A window that went away before a request reached it is no fault of the probe's.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

struct Target {
    std::string title;
    std::vector<double> replies; // answered pings, ms
    int lost = 0;
    bool gone = false;
};

struct Pending {
    Window window;
    Clock::time_point sent;
};

class Probe
{
public:
    Probe(Display *dpy, long pid, std::string name) : m_dpy(dpy), m_pid(pid), m_name(std::move(name))
    {
        m_root = DefaultRootWindow(dpy);
        m_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(dpy, "_NET_WM_PING", False);
        m_pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
        m_clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
        m_netName = XInternAtom(dpy, "_NET_WM_NAME", False);
        m_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
        m_wmState = XInternAtom(dpy, "WM_STATE", False);
        // The replies are sent to the root window with SubstructureRedirect and
        // SubstructureNotify (as the window manager's protocol says) or StructureNotify (as
        // the window toolkit sends them): the notify selections receive either.
        XSelectInput(dpy, m_root, SubstructureNotifyMask | StructureNotifyMask);
        XFlush(dpy);
    }

    // Looks for the program's windows again: new ones are pinged from now on, closed ones
    // leave their unanswered pings out.
    void scan()
    {
        std::set<Window> now;
        for (Window w : candidates())
            if (viewable(w) && listsPing(w) && belongs(w))
                now.insert(w);
        for (auto &[w, t] : m_targets)
            if (!now.count(w) && !t.gone) {
                t.gone = true;
                for (auto it = m_pending.begin(); it != m_pending.end();)
                    it = it->second.window == w ? m_pending.erase(it) : std::next(it);
            }
        for (Window w : now) {
            auto it = m_targets.find(w);
            if (it == m_targets.end()) {
                m_targets[w].title = title(w);
                m_order.push_back(w);
                std::printf("pinging window 0x%lx \"%s\"\n", w, m_targets[w].title.c_str());
                std::fflush(stdout);
            } else if (it->second.gone) {
                it->second.gone = false;
            }
        }
    }

    void ping()
    {
        const Clock::time_point at = Clock::now();
        for (auto &[w, t] : m_targets) {
            if (t.gone)
                continue;
            const long n = ++m_sequence;
            XEvent e {};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = m_protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(m_ping);
            e.xclient.data.l[1] = CurrentTime;
            e.xclient.data.l[2] = long(w);
            e.xclient.data.l[3] = Mark;
            e.xclient.data.l[4] = n;
            XSendEvent(m_dpy, w, False, NoEventMask, &e);
            m_pending[n] = Pending {w, at};
        }
        XFlush(m_dpy);
    }

    // Reads what the server sent until `until`; replies are matched to their pings.
    void pump(Clock::time_point until)
    {
        const int fd = ConnectionNumber(m_dpy);
        for (;;) {
            while (XPending(m_dpy)) {
                XEvent e;
                XNextEvent(m_dpy, &e);
                if (e.type == ClientMessage && e.xclient.message_type == m_protocols && Atom(e.xclient.data.l[0]) == m_ping
                    && e.xclient.data.l[3] == Mark)
                    answered(e.xclient.data.l[4]);
            }
            const Clock::time_point now = Clock::now();
            expire(now);
            if (now >= until)
                return;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - now).count();
            timeval tv {long(left / 1000000), long(left % 1000000)};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            select(fd + 1, &set, nullptr, nullptr, &tv);
        }
    }

    bool outstanding() const { return !m_pending.empty(); }
    bool any() const { return !m_targets.empty(); }
    void setBound(double boundMs) { m_boundMs = boundMs; }

    void report() const
    {
        std::vector<double> all;
        int lost = 0;
        for (Window w : m_order) {
            const Target &t = m_targets.at(w);
            std::vector<double> v = t.replies;
            // A lost ping waited the whole bound.
            v.insert(v.end(), size_t(t.lost), m_boundMs);
            print(("window 0x" + hex(w) + " \"" + t.title + "\"").c_str(), v, t.lost);
            all.insert(all.end(), v.begin(), v.end());
            lost += t.lost;
        }
        print("overall", all, lost);
    }

private:
    static std::string hex(Window w)
    {
        char b[32];
        std::snprintf(b, sizeof b, "%lx", w);
        return b;
    }

    static void print(const char *what, const std::vector<double> &v, int lost)
    {
        const double longest = v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
        std::printf("%s pings %zu lost %d median %.1f ms p99 %.1f ms longest %.1f ms\n", what, v.size(), lost,
                    percentile(v, 0.5), percentile(v, 0.99), longest);
    }

    void answered(long n)
    {
        const auto it = m_pending.find(n);
        if (it == m_pending.end())
            return; // lost already, or its window closed
        const auto t = m_targets.find(it->second.window);
        if (t != m_targets.end())
            t->second.replies.push_back(ms(Clock::now() - it->second.sent));
        m_pending.erase(it);
    }

    void expire(Clock::time_point now)
    {
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (ms(now - it->second.sent) < m_boundMs) {
                ++it;
                continue;
            }
            const auto t = m_targets.find(it->second.window);
            if (t != m_targets.end())
                ++t->second.lost;
            it = m_pending.erase(it);
        }
    }

    // The managed windows when a window manager lists them, else the root's children and
    // theirs (a client inside a frame).
    std::vector<Window> candidates()
    {
        std::vector<Window> out;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_dpy, m_root, m_clientList, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success
            && data && format == 32) {
            const auto *ids = reinterpret_cast<const unsigned long *>(data);
            out.assign(ids, ids + count);
        }
        if (data)
            XFree(data);
        if (!out.empty())
            return out;
        const auto children = [&](Window parent) {
            std::vector<Window> kids;
            Window r, p, *list = nullptr;
            unsigned int n = 0;
            if (XQueryTree(m_dpy, parent, &r, &p, &list, &n) && list)
                kids.assign(list, list + n);
            if (list)
                XFree(list);
            return kids;
        };
        for (Window top : children(m_root)) {
            out.push_back(top);
            for (Window inner : children(top))
                if (hasProperty(inner, m_wmState))
                    out.push_back(inner);
        }
        return out;
    }

    bool hasProperty(Window w, Atom property)
    {
        Atom type = None;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        XGetWindowProperty(m_dpy, w, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return type != None;
    }

    bool viewable(Window w)
    {
        XWindowAttributes a;
        return XGetWindowAttributes(m_dpy, w, &a) && a.map_state == IsViewable && !a.override_redirect;
    }

    bool listsPing(Window w)
    {
        Atom *list = nullptr;
        int n = 0;
        bool found = false;
        if (XGetWMProtocols(m_dpy, w, &list, &n) && list) {
            found = std::find(list, list + n, m_ping) != list + n;
            XFree(list);
        }
        return found;
    }

    bool belongs(Window w)
    {
        if (m_pid > 0) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char *data = nullptr;
            long pid = -1;
            if (XGetWindowProperty(m_dpy, w, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                    == Success
                && data && count == 1)
                pid = long(*reinterpret_cast<const unsigned long *>(data));
            if (data)
                XFree(data);
            return pid == m_pid;
        }
        return title(w).find(m_name) != std::string::npos;
    }

    std::string title(Window w)
    {
        std::string out;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_dpy, w, m_netName, 0, 1024, False, m_utf8, &type, &format, &count, &after, &data)
                == Success
            && data && format == 8)
            out.assign(reinterpret_cast<const char *>(data), count);
        if (data)
            XFree(data);
        if (out.empty()) {
            char *name = nullptr;
            if (XFetchName(m_dpy, w, &name) && name) {
                out = name;
                XFree(name);
            }
        }
        return out;
    }

    Display *m_dpy;
    long m_pid;
    std::string m_name;
    Window m_root;
    Atom m_protocols, m_ping, m_pidAtom, m_clientList, m_netName, m_utf8, m_wmState;
    double m_boundMs = 10000;
    long m_sequence = 0;
    std::map<Window, Target> m_targets;
    std::vector<Window> m_order;
    std::map<long, Pending> m_pending;
};

int usage()
{
    std::fprintf(stderr, "usage: bench_xping (--pid PID | --name TEXT) [--seconds S] [--period-ms MS] [--bound-ms MS] "
                         "[--display NAME]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long pid = 0;
    std::string name;
    const char *display = nullptr;
    double seconds = 30, periodMs = 50, boundMs = 10000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char *v = argv[++i];
        if (a == "--pid")
            pid = std::atol(v);
        else if (a == "--name")
            name = v;
        else if (a == "--seconds")
            seconds = std::atof(v);
        else if (a == "--period-ms")
            periodMs = std::atof(v);
        else if (a == "--bound-ms")
            boundMs = std::atof(v);
        else if (a == "--display")
            display = v;
        else
            return usage();
    }
    if ((pid <= 0 && name.empty()) || periodMs <= 0 || boundMs <= 0 || seconds <= 0)
        return usage();
    Display *dpy = XOpenDisplay(display);
    if (!dpy) {
        std::fprintf(stderr, "bench_xping: cannot open display %s\n", display ? display : "(DISPLAY)");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    Probe probe(dpy, pid, name);
    probe.setBound(boundMs);

    const auto period = std::chrono::microseconds(long(periodMs * 1000));
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::microseconds(long(seconds * 1e6));
    Clock::time_point nextScan = start, nextPing = start;
    while (Clock::now() < end) {
        if (Clock::now() >= nextScan) {
            probe.scan();
            nextScan += std::chrono::seconds(1);
        }
        probe.ping();
        nextPing += period;
        probe.pump(std::min(nextPing, end));
    }
    // The last pings get their bound to answer.
    const Clock::time_point last = Clock::now() + std::chrono::microseconds(long(boundMs * 1000) + 1000);
    while (probe.outstanding() && Clock::now() < last)
        probe.pump(std::min(last, Clock::now() + std::chrono::milliseconds(100)));
    if (!probe.any())
        std::printf("no window of %s lists _NET_WM_PING\n", pid > 0 ? ("process " + std::to_string(pid)).c_str()
                                                                    : ("title \"" + name + "\"").c_str());
    probe.report();
    std::fflush(stdout);
    XCloseDisplay(dpy);
    return probe.any() ? 0 : 1;
}
