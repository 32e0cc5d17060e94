#include "support/ui/WindowPlacement.h"

#include "support/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QResizeEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace {

// The frame a window manager usually adds: a title bar and thin borders.
constexpr QMargins kUsualFrame(4, 30, 4, 4);

QMargins frameOf(const QWidget *w)
{
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

bool placed(const QWidget *w)
{
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
        return false;
    default:
        return !w->testAttribute(Qt::WA_DontShowOnScreen) && !w->isFullScreen() && !w->isMaximized();
    }
}

} // namespace

WindowPlacement::WindowPlacement(QObject *owner) : QObject(owner) {}

WindowPlacement *WindowPlacement::install(QObject *owner)
{
    auto *placement = new WindowPlacement(owner);
    if (qApp)
        qApp->installEventFilter(placement);
    return placement;
}

QScreen *WindowPlacement::screenOf(const QWidget *window)
{
    if (const QWidget *parent = window->parentWidget())
        if (QScreen *s = parent->window()->screen())
            return s;
    if (QScreen *s = QGuiApplication::screenAt(window->geometry().center()))
        return s;
    return QGuiApplication::primaryScreen();
}

void WindowPlacement::keepOnScreen(QWidget *window)
{
    if (!window || !placed(window))
        return;
    QScreen *screen = screenOf(window);
    if (!screen)
        return;
    // The frame, where the window manager has framed the window; else the frame of the
    // window it belongs to, else a usual one (a frameless window has none).
    QMargins margins = frameOf(window);
    if (margins.isNull() && !(window->windowFlags() & Qt::FramelessWindowHint)) {
        const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        const QMargins parentFrame = parent && parent->isVisible() ? frameOf(parent) : QMargins();
        margins = parentFrame.isNull() ? kUsualFrame : parentFrame;
    }
    const QRect client = window->geometry();
    const QRect frame = client.marginsAdded(margins);
    const QRect fitted = FitOnScreen(frame, screen->availableGeometry());
    if (fitted == frame)
        return;
    window->setGeometry(fitted.marginsRemoved(margins));
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize && type != QEvent::WindowActivate)
        || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (!w->isWindow())
        return false;
    // From its showing until it is first activated a window may still be laid out,
    // framed and placed by the window manager: each of these steps is checked.
    static const char *const pending = "placementPending";
    static const char *const grown = "placementGrown";
    if (type == QEvent::Show) {
        if (w->testAttribute(Qt::WA_Moved))
            keepOnScreen(w);
        w->setProperty(pending, true);
    } else if (w->property(pending).toBool() && w->isVisible()) {
        if (type == QEvent::WindowActivate)
            w->setProperty(pending, QVariant());
        // A move or resize before the window manager has framed a window can carry a place
        // relative to the frame being made (0,0): only a framed window's place is its place
        // on the screen. A dialog's own centring over its owner is its place already.
        const bool dialogPlace = w->testAttribute(Qt::WA_Moved) && qobject_cast<QDialog *>(w);
        if (type == QEvent::WindowActivate || !frameOf(w).isNull() || dialogPlace)
            keepOnScreen(w);
    } else if (type == QEvent::Resize && w->isVisible()) {
        // A placed window that grows (its content laid out again, a size its program gives
        // it once shown) is kept on the screen; one that shrinks keeps its place.
        const auto *resize = static_cast<const QResizeEvent *>(event);
        if (resize->size().width() > resize->oldSize().width() || resize->size().height() > resize->oldSize().height()) {
            keepOnScreen(w);
            // The window manager may still place the window where its earlier size fitted
            // (centred over its owner, say), a move this program learns of only later: the
            // next move is checked too, once.
            w->setProperty(grown, true);
        }
    } else if (type == QEvent::Move && w->isVisible() && w->property(grown).toBool()) {
        w->setProperty(grown, QVariant());
        keepOnScreen(w);
    }
    return false;
}

namespace {

// Where the client area of the last window of each kind was when it closed. The frame
// is placed by the window manager around it: a window moved before it is framed puts
// its client area at the point, so the client area's place (not the frame's, which would
// move the window up by its title bar at every reopen) brings the frame back where it was.
QHash<QString, QPoint> &placesLeft()
{
    static QHash<QString, QPoint> places;
    return places;
}

class PlaceKeeper : public QObject
{
public:
    explicit PlaceKeeper(QWidget *window) : QObject(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(watched);
        const QString kind =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            // Before the window is mapped: it appears there, not where it was centred.
            const auto left = placesLeft().constFind(kind);
            if (left != placesLeft().constEnd()) {
                w->setGeometry(QRect(*left, w->size()));
                WindowPlacement::keepOnScreen(w);
            }
        } else if (event->type() == QEvent::Hide && m_shown) {
            placesLeft().insert(kind, w->geometry().topLeft());
        }
        return false;
    }

private:
    bool m_shown = false;
};

} // namespace

void WindowPlacement::reopenWhereLeft(QWidget *window)
{
    window->installEventFilter(new PlaceKeeper(window));
}

void WindowPlacement::bringToFront(QWidget *window)
{
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
