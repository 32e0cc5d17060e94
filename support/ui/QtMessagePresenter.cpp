#include "support/ui/QtMessagePresenter.h"

#include "support/ui/HelpKey.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace {

// A box raised over a small dialog (a progress window with its lights) opens beside it,
// below or else above, so that the dialog's state stays visible; over anything else, or
// where neither fits, the box keeps its usual place.
void placeBesideActiveDialog(QMessageBox &box)
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeWindow());
    if (!dialog || !dialog->isVisible() || !dialog->screen())
        return;
    box.adjustSize();
    const QRect screen = dialog->screen()->availableGeometry();
    const QRect owner = dialog->frameGeometry();
    const QSize size = box.sizeHint();
    const int x = std::clamp(owner.center().x() - size.width() / 2, screen.left(),
                             std::max(screen.left(), screen.right() - size.width()));
    constexpr int gap = 8;
    if (owner.bottom() + gap + size.height() <= screen.bottom())
        box.move(x, owner.bottom() + gap);
    else if (owner.top() - gap - size.height() >= screen.top())
        box.move(x, owner.top() - gap - size.height());
}

// The window a box belongs to: the modal window in effect, else the active one. The
// box opens over it as its own (a window manager places a box without one where it
// likes, a corner of the screen).
QWidget *ownerWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    if (QWidget *focus = QApplication::focusWidget())
        return focus->window();
    return nullptr;
}

} // namespace

int QtMessagePresenter::present(const QString &caption, const QString &text, unsigned flags)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return MbAnswer::None;

    // A box opens over the window it belongs to: the one the caller named, else the modal
    // or active one; F1 in it gives that window's page. On the heap: that window may go
    // while the box is open, and takes the box with it.
    auto *named = qobject_cast<QWidget *>(MessageBoxOwner::Current());
    QWidget *owner = named && named->isVisible() ? named->window() : ownerWindow();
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

    placeBesideActiveDialog(*box);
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
    SetMessagePresenter(&presenter);
}
