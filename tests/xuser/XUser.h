#pragma once

// The user at an X server, as an X client of its own: pointer moves, clicks and keys given
// through XTest, as a user's mouse and keyboard give them, and what the server shows read
// back from it: the windows on the screen with their titles and places, the screen's
// pixels, and the screen's changes (XDamage on the root window). The X libraries are
// loaded at run time, so that what links this builds without their development files
// and runs only where an X server is wanted.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class XUser
{
public:
    XUser();
    ~XUser();
    XUser(const XUser &) = delete;
    XUser &operator=(const XUser &) = delete;

    // Connects to `display` (DISPLAY when empty); with `damage` the screen's changes are
    // watched too. Empty on success, else why not.
    std::string open(const char *display = nullptr, bool damage = false);
    bool isOpen() const;

    // Pointer and buttons (1 left, 3 right); a click is a press and a release.
    void move(QPoint to);
    void button(unsigned button, bool down);
    void click(unsigned button = 1);
    // A chord of key symbols (X keysym values): pressed in order, released in reverse.
    void keys(std::initializer_list<unsigned long> chord);
    void keys(const std::vector<unsigned long> &chord);
    // Types plain text (letters, digits, punctuation; capitals with Shift).
    void type(const QString &text);
    // The keysym of a name ("F1", "Return", "a"); 0 when unknown.
    unsigned long keysym(const char *name) const;
    // Sends what is queued; with `wait`, until the server has handled it.
    void flush(bool wait = false);

    // A window on the screen: a client window of the window manager's frames or a popup
    // (menu, tip), with its title and its place in screen coordinates.
    struct Window {
        unsigned long id = 0;
        QString title;
        QRect rect;
        bool popup = false; // override-redirect: menus, tips
        QRect frame;        // the window manager's frame around it (the rect for a popup)
    };
    // The windows that are shown, from the bottom of the stack to the top.
    std::vector<Window> windows();
    // The window the window manager made active (the one keys go to), 0 when none.
    unsigned long activeWindow();
    // The topmost shown window whose title `match` accepts.
    bool find(const std::function<bool(const QString &)> &match, Window &found);
    // The screen's pixels in `rect` (screen coordinates).
    QImage grab(const QRect &rect);

    // Damage (when opened with it): reads what the server sent within `timeoutMs`; true
    // when a change of the screen was reported.
    bool pumpDamage(int timeoutMs);
    // A small window of the client's own, refilled with a new colour on each call: the
    // server's own answer time, seen as damage.
    void fillOwnWindow();

private:
    struct Lib;
    std::unique_ptr<Lib> x;
    void *dpy = nullptr;
    unsigned long root = 0;
    unsigned long own = 0;
    void *gc = nullptr;
    int damageEvent = -1;
};
