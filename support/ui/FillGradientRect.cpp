/*
 * Fills a rectangle with a two-colour linear gradient, running left to right for direction 0 and
 * top to bottom otherwise.
 */
#include "support/ui/FillGradientRect.h"

#include <QLinearGradient>
#include <QPainter>

void FillGradientRect(QPainter &painter, const QColor &colourA, const QColor &colourB, int direction, int left,
                      int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    // Right and bottom are exclusive: left 0 and right 10 cover pixels 0 to 9.
    const QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    QLinearGradient g(rect.topLeft(), direction == 0 ? QPointF(right, top) : QPointF(left, bottom));
    // The gradient starts at the left or top with colourB, not colourA.
    g.setColorAt(0, colourB);
    g.setColorAt(1, colourA);
    painter.fillRect(rect, g);
}
