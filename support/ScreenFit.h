#pragma once

#include <QRect>

// A window's frame moved (and, where it is larger, shrunk) so that it lies wholly inside
// `screen`, the usable area of a screen. A frame that fits already is returned unchanged.
QRect FitOnScreen(const QRect &frame, const QRect &screen);
