#include "support/ui/HelpKey.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {
// The filter installed last: the one that answers showContext and the help buttons.
QPointer<HelpKey> g_current;
} // namespace

HelpKey::HelpKey(QObject *owner, Show show) : QObject(owner), m_show(std::move(show)) {}

HelpKey *HelpKey::install(QObject *owner, Show show)
{
    auto *filter = new HelpKey(owner, std::move(show));
    if (qApp)
        qApp->installEventFilter(filter);
    g_current = filter;
    return filter;
}

bool HelpKey::showContext(int context)
{
    if (context <= 0 || !g_current)
        return false;
    g_current->m_show(context);
    return true;
}

void HelpKey::connectButton(QAbstractButton *button)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [button] { showContext(contextOf(button)); });
}

int HelpKey::contextOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        bool ok = false;
        const int context = w->property("helpContext").toInt(&ok);
        if (ok && context > 0)
            return context;
        if (w->isWindow())
            break;
    }
    return 0;
}

int HelpKey::contextOfWindow(const QWidget *window)
{
    if (!window)
        return 0;
    const QWidget *focus = QApplication::focusWidget();
    int context = focus && focus->window() == window ? contextOf(focus) : 0;
    if (context <= 0)
        context = contextOf(window);
    // A box or prompt without a page of its own (a question, a password) gives the
    // page of the window that opened it.
    for (const QWidget *owner = window->parentWidget(); context <= 0 && owner; owner = owner->window()->parentWidget())
        context = contextOf(owner->window());
    return context;
}

bool HelpKey::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if ((!press && event->type() != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (!press) {
        // A tool window shares the window shortcuts of the window it belongs to, so the
        // main window's F1 command would answer for it (or, where the tool window has an
        // F1 command of its own, the two would cancel out and nothing would open). F1 in
        // a tool window is a plain key press of that window, answered below.
        const QWidget *window = static_cast<QWidget *>(watched)->window();
        if (window->windowType() != Qt::Tool || !window->parentWidget() || window->property("ownsHelpKey").toBool())
            return false;
        event->accept();
        return true;
    }
    // A key press travels from the focused control up to its window as long as nobody
    // takes it; only its arrival at the window means nobody did. The controls of a file
    // window take every key, F1 included, so there the focused control's press counts.
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow() && qobject_cast<QFileDialog *>(window->window()) && window == QApplication::focusWidget())
        window = window->window();
    else if (!window->isWindow())
        return false;
    if (window->property("ownsHelpKey").toBool())
        return false;

    int context = 0;
    if (auto *menu = qobject_cast<QMenu *>(window)) {
        if (const QAction *action = menu->activeAction())
            context = action->property("helpContext").toInt();
        if (context <= 0) {
            // The menu's own window: the one it was opened from.
            for (QWidget *w = menu->parentWidget(); w && context <= 0; w = w->parentWidget())
                context = contextOf(w);
        }
    } else {
        context = contextOfWindow(window);
    }
    if (context <= 0)
        return false;
    m_show(context);
    return true;
}
