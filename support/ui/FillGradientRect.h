#pragma once

#include <QColor>

class QPainter;

// Fills the rectangle from (left, top) up to, not including, (right, bottom) with a
// gradient from colour B at the top-left to colour A at the bottom-right:
// horizontal for direction 0, vertical for direction 1.
void FillGradientRect(QPainter &painter, const QColor &colourA, const QColor &colourB, int direction, int left,
                      int top, int right, int bottom);
