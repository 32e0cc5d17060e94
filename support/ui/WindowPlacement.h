#pragma once

#include <QObject>

class QScreen;
class QWidget;

// Every window of the program opens wholly on the screen of the window it belongs to:
// a stored place that no longer fits that screen, a window larger than it, a place taken
// on another screen are moved (and shrunk) inside, title bar included. It acts when a
// window is shown; where the window manager has not framed the window yet, the frame
// of the window it belongs to (or a usual title bar) stands for its own.
class WindowPlacement : public QObject
{
    Q_OBJECT
public:
    // Installs the placement on the application; it lives as long as `owner`.
    static WindowPlacement *install(QObject *owner);

    // Moves `window` (a top-level widget) wholly onto the screen it belongs to.
    static void keepOnScreen(QWidget *window);
    // Shows `window` in front and active, also out of a minimised state: a program asked to
    // answer from another start must be seen.
    static void bringToFront(QWidget *window);
    // The screen `window` belongs to: its parent window's, else the one under its
    // centre, else the primary screen.
    static QScreen *screenOf(const QWidget *window);
    // Windows of one kind (their object name, else their class) reopen where the
    // last of them was closed in this run of the program, kept on the screen; the first
    // opens where it would have.
    static void reopenWhereLeft(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowPlacement(QObject *owner);
};
