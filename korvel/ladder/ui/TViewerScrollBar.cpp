#include "korvel/ladder/ui/TViewerScrollBar.h"

#include <QKeyEvent>

TViewerScrollBar::TViewerScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("ScrollBar"));
    setFocusPolicy(Qt::StrongFocus);
}

bool TViewerScrollBar::event(QEvent *event)
{
    // Tab and Backtab stay with the viewer's key handler rather than moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QScrollBar::event(event);
}

void TViewerScrollBar::keyPressEvent(QKeyEvent *event)
{
    if (m_handler) {
        event->setAccepted(false);
        m_handler(event);
        if (event->isAccepted())
            return;
    }
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        event->accept();
        return;
    }
    // The bar acts on nothing else: the viewer's handler moves the cursor.
    event->ignore();
}
