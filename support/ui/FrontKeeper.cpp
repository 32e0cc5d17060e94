/*
 * Watches the window's Show and Hide events to follow focus changes while it is shown, and raises
 * it again when an unrelated window becomes active. The check is put off to the event loop, and
 * m_pending folds a burst of changes into one check.
 */
#include "support/ui/FrontKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

FrontKeeper::FrontKeeper(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool FrontKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::Show) {
        m_window->raise();
        m_window->activateWindow();
        // A repeated Show must not connect twice.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &FrontKeeper::activeWindowChanged,
                Qt::UniqueConnection);
    } else if (event->type() == QEvent::Hide) {
        disconnect(qApp, &QGuiApplication::focusWindowChanged, this, &FrontKeeper::activeWindowChanged);
    }
    return false;
}

void FrontKeeper::activeWindowChanged()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        QWidget *active = QApplication::activeWindow();
        if (!active || active == m_window || !m_window->isVisible() || QApplication::activeModalWidget() != m_window)
            return;
        // Windows opened from the kept one have it among their parents and may stay in front.
        for (QWidget *up = active->parentWidget(); up; up = up->parentWidget())
            if (up == m_window)
                return;
        m_window->raise();
        m_window->activateWindow();
    });
}
