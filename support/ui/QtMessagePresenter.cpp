#include "support/ui/QtMessagePresenter.h"

#include "support/ScreenFit.h"
#include "support/ui/HelpKey.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QWindow>

#include <algorithm>

namespace {

// A box raised over a small dialog (a progress window with its lights) opens beside it,
// below or else above, so that the dialog's state stays visible; over anything else, or
// where neither fits, the box keeps its usual place.
void placeBesideDialog(QMessageBox &box, QWidget *window)
{
    // A small dialog: a window of a few lines, such as a progress window.
    constexpr int smallHeight = 300;
    auto *dialog = qobject_cast<QDialog *>(window);
    if (!dialog || !dialog->isVisible() || !dialog->screen() || dialog->height() > smallHeight)
        return;
    box.adjustSize();
    const QRect screen = dialog->screen()->availableGeometry();
    const QRect owner = dialog->frameGeometry();
    const QSize size = box.isVisible() ? box.frameGeometry().size() : box.sizeHint();
    const int x = owner.center().x() - size.width() / 2;
    constexpr int gap = 8;
    if (owner.bottom() + gap + size.height() <= screen.bottom())
        box.move(FitOnScreen(QRect(QPoint(x, owner.bottom() + gap), size), screen).topLeft());
    else if (owner.top() - gap - size.height() >= screen.top())
        box.move(FitOnScreen(QRect(QPoint(x, owner.top() - gap - size.height()), size), screen).topLeft());
}

// A window a box can open over: shown, not minimised, with its place on a screen. A
// window not yet shown or already hidden has no place of its own (Qt counts it at the
// screen's corner), and a box over it opens there.
QWidget *usableWindow(QWidget *widget)
{
    QWidget *window = widget ? widget->window() : nullptr;
    if (!window || !window->isVisible() || window->isMinimized() || !window->windowHandle() || !window->screen())
        return nullptr;
    return window;
}

// The window that last had the focus: between a window going and the window manager
// handing the focus on, the program has no active window.
QPointer<QWidget> &lastActiveWindow()
{
    static QPointer<QWidget> last;
    static const bool followed = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
            if (QWidget *window = usableWindow(now))
                last = window;
        });
        return true;
    }();
    (void)followed;
    return last;
}

// The window a box belongs to: the one the caller named, else the modal window in
// effect, the active one, the one that last had the focus, else a shown main window of
// the program. The box opens over it as its own (a window manager places a box without
// one where it likes, a corner of the screen).
QWidget *ownerWindow(QObject *named)
{
    if (QWidget *window = usableWindow(qobject_cast<QWidget *>(named)))
        return window;
    if (QWidget *window = usableWindow(QApplication::activeModalWidget()))
        return window;
    if (QWidget *window = usableWindow(QApplication::activeWindow()))
        return window;
    if (QWidget *window = usableWindow(QApplication::focusWidget()))
        return window;
    if (QWidget *window = usableWindow(lastActiveWindow()))
        return window;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(top) && usableWindow(top))
            return top;
    return nullptr;
}

// Puts the box over its window, centred and on that window's screen, as its transient.
void placeOver(QMessageBox &box, QWidget *owner)
{
    box.adjustSize();
    if (box.winId() && box.windowHandle() && owner->windowHandle())
        box.windowHandle()->setTransientParent(owner->windowHandle());
    const QRect screen = owner->screen()->availableGeometry();
    const QSize size = box.isVisible() ? box.frameGeometry().size() : box.sizeHint();
    QRect place(QPoint(), size);
    place.moveCenter(owner->frameGeometry().center());
    box.move(FitOnScreen(place, screen).topLeft());
}

// Places the box again once it has its final size: a box lays its text out as it shows
// (before it, its size is that of the text on one line, and a place reckoned from it
// puts a long message at the screen's left edge).
class BoxPlacer : public QObject
{
public:
    BoxPlacer(QMessageBox *box, QWidget *owner)
        : QObject(box)
        , m_owner(owner)
    {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (!box || !m_owner || m_placing)
            return false;
        if (event->type() == QEvent::Resize && box->isVisible()) {
            place(*box);
        } else if (event->type() == QEvent::WindowActivate && !m_activated) {
            // Once framed and shown: a box that a window manager put elsewhere (or that
            // was laid out after its last place was reckoned) is placed again.
            m_activated = true;
            if (!m_owner->frameGeometry().contains(box->frameGeometry().center()))
                place(*box);
        }
        return false;
    }

private:
    void place(QMessageBox &box)
    {
        m_placing = true;
        placeOver(box, m_owner);
        placeBesideDialog(box, m_owner);
        m_placing = false;
    }

    QPointer<QWidget> m_owner;
    bool m_placing = false;
    bool m_activated = false;
};

// A box with a short text is at least as wide as its title and the frame's buttons, so
// that the title (the program and its project) shows whole, up to the screen's width.
void keepTitleWhole(QMessageBox &box, const QString &caption)
{
    // Room for the frame's icon and buttons beside the title.
    constexpr int frameButtons = 96;
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid || caption.isEmpty())
        return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    int room = QFontMetrics(titleFont).horizontalAdvance(caption) + frameButtons;
    if (const QScreen *screen = box.screen())
        room = std::min(room, screen->availableGeometry().width() * 3 / 4);
    grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  std::max(grid->columnCount(), 1));
}

} // namespace

int QtMessagePresenter::present(const QString &caption, const QString &text, unsigned flags)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return MbAnswer::None;

    // A box opens over the window it belongs to: the one the caller named, else the modal
    // or active one; F1 in it gives that window's page. On the heap: that window may go
    // while the box is open, and takes the box with it.
    lastActiveWindow();
    QWidget *owner = ownerWindow(MessageBoxOwner::Current());
    const int helpContext = HelpKey::contextOfWindow(owner);
    QPointer<QMessageBox> box = new QMessageBox(owner);
    if (helpContext > 0)
        box->setProperty("helpContext", helpContext);
    box->setWindowTitle(caption);
    box->setText(text);
    box->setWindowModality(Qt::ApplicationModal);
    switch (flags & MbFlags::IconMask) {
    case MbFlags::IconError: box->setIcon(QMessageBox::Critical); break;
    case MbFlags::IconQuestion: box->setIcon(QMessageBox::Question); break;
    case MbFlags::IconWarning: box->setIcon(QMessageBox::Warning); break;
    default: box->setIcon(QMessageBox::Information); break;
    }

    QList<QMessageBox::StandardButton> buttons;
    switch (flags & MbFlags::ButtonMask) {
    case MbFlags::OkCancel: buttons = {QMessageBox::Ok, QMessageBox::Cancel}; break;
    case MbFlags::YesNoCancel: buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
    case MbFlags::YesNo: buttons = {QMessageBox::Yes, QMessageBox::No}; break;
    case MbFlags::RetryCancel: buttons = {QMessageBox::Retry, QMessageBox::Cancel}; break;
    default: buttons = {QMessageBox::Ok}; break;
    }
    QMessageBox::StandardButtons set;
    for (auto b : buttons)
        set |= b;
    box->setStandardButtons(set);
    int def = 0;
    if ((flags & MbFlags::DefButtonMask) == MbFlags::DefButton2)
        def = 1;
    else if ((flags & MbFlags::DefButtonMask) == MbFlags::DefButton3)
        def = 2;
    if (def < buttons.size())
        box->setDefaultButton(buttons.at(def));
    const QMessageBox::StandardButton escape =
        buttons.contains(QMessageBox::Cancel) ? QMessageBox::Cancel
        : buttons.contains(QMessageBox::No)   ? QMessageBox::No
                                              : QMessageBox::Ok;
    box->setEscapeButton(escape);
    // After the icon: setting it lays the box out anew.
    keepTitleWhole(*box, caption);

    if (owner) {
        placeOver(*box, owner);
        placeBesideDialog(*box, owner);
        new BoxPlacer(box, owner);
    }
    const int clicked = box->exec();
    delete box.data();
    switch (clicked) {
    case QMessageBox::Ok: return MbAnswer::Ok;
    case QMessageBox::Cancel: return MbAnswer::Cancel;
    case QMessageBox::Yes: return MbAnswer::Yes;
    case QMessageBox::No: return MbAnswer::No;
    case QMessageBox::Retry: return MbAnswer::Retry;
    default: return MbAnswer::None;
    }
}

void QtMessagePresenter::install()
{
    static QtMessagePresenter presenter;
    lastActiveWindow();
    SetMessagePresenter(&presenter);
}
