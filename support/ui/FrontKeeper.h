#pragma once

#include <QObject>

class QWidget;

// Keeps a modal window in front of the program's other windows while it is shown: one
// of them that comes forward meanwhile (a click on it, an editor the window manager
// activates late or one restored) gives the front back once the activation has settled.
// The windows the kept one opens over itself (its questions, its progress windows) stand
// over it, and a question open over another window keeps the front until answered. The
// keeper is a child of the window it keeps.
class FrontKeeper : public QObject
{
public:
    explicit FrontKeeper(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activeWindowChanged();

    QWidget *m_window;
    // A return to the front is on its way (one for any number of windows coming forward).
    bool m_pending = false;
};
