/*
 * Cuts a frame to the screen's size, then shifts it inside; shrinking first keeps each clamp's
 * lower bound from exceeding its upper one.
 */
#include "support/ScreenFit.h"

#include <algorithm>

QRect FitOnScreen(const QRect &frame, const QRect &screen)
{
    if (screen.isEmpty())
        return frame;
    QRect r = frame;
    r.setWidth(std::min(r.width(), screen.width()));
    r.setHeight(std::min(r.height(), screen.height()));
    r.moveLeft(std::clamp(r.left(), screen.left(), screen.left() + screen.width() - r.width()));
    r.moveTop(std::clamp(r.top(), screen.top(), screen.top() + screen.height() - r.height()));
    return r;
}
