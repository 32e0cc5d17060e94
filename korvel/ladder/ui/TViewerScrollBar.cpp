#include "korvel/ladder/ui/TViewerScrollBar.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionSlider>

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

QRect TViewerScrollBar::handleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void TViewerScrollBar::sliderChange(SliderChange change)
{
    if (change != SliderValueChange || isSliderDown()) {
        QScrollBar::sliderChange(change);
        m_handle = handleRect();
        return;
    }
    // The base class repaints the whole bar here; only the handle's places change.
    const QRect now = handleRect();
    if (now != m_handle) {
        update(QRegion(m_handle) + QRegion(now));
        m_handle = now;
    }
}

void TViewerScrollBar::paintEvent(QPaintEvent *event)
{
    m_handle = handleRect();
    QScrollBar::paintEvent(event);
}

void TViewerScrollBar::focusInEvent(QFocusEvent *)
{
    update(handleRect());
}

void TViewerScrollBar::focusOutEvent(QFocusEvent *)
{
    update(handleRect());
}
