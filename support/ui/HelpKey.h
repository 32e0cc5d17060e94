#pragma once

#include <QObject>

#include <functional>

class QAbstractButton;
class QWidget;

// F1 in any window of the program: the help context of the focused control, else of the
// nearest parent that has one, else of the window, else of the window that opened it, is
// handed to the help. A control or
// window carries its context in the integer property "helpContext". A highlighted menu
// entry gives its action's context first.
//
// Windows that take F1 themselves (a key table, a shortcut) keep it: the filter acts only
// on a key press that reached the window unhandled, and never on a window whose property
// "ownsHelpKey" is true. In a tool window F1 is always that window's key, never a shortcut
// of the window it belongs to.
class HelpKey : public QObject
{
    Q_OBJECT
public:
    using Show = std::function<void(int context)>;

    // Installs the filter on the application; it lives as long as `owner`.
    static HelpKey *install(QObject *owner, Show show);

    // The context `widget` asks for: its own or its nearest parent's "helpContext"; 0 for none.
    static int contextOf(const QWidget *widget);
    // The context F1 gives in `window`: its focused control's, else its own, else that of
    // the window that opened it (and so on up); 0 for none.
    static int contextOfWindow(const QWidget *window);

    // Opens the help at `context` through the filter installed last (the program's help);
    // false when there is none or the context is 0.
    static bool showContext(int context);
    // Makes `button` (a window's "Ajuda" button) open the help of its window: the
    // context of the button or of its nearest parent, as F1 would from the button.
    static void connectButton(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HelpKey(QObject *owner, Show show);

    Show m_show;
};
