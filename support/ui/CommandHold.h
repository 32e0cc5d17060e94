#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

// A window's user command whose steps wait for answers while the window thread runs on:
// while a hold lives, the controls it was given are disabled (each then gets back its own
// state) and the window refuses to close (unless `refuseClose` is false: a window whose
// steps check for their own closing), so that every step finds the window as the command
// left it. Holds nest.
class CommandHold
{
public:
    CommandHold(QWidget *window, const QList<QWidget *> &controls, bool refuseClose = true);
    ~CommandHold();
    CommandHold(const CommandHold &) = delete;
    CommandHold &operator=(const CommandHold &) = delete;

    // Whether a command holds `window`.
    static bool Holding(const QWidget *window);

private:
    QPointer<QWidget> m_window;
    QPointer<QObject> m_closeRefusal;
    QList<QPair<QPointer<QWidget>, bool>> m_was; // a control and whether it was disabled itself
};
