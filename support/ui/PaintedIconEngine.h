#pragma once

#include <QIconEngine>

// An icon engine that paints at whatever size is asked for: a subclass paints, and its
// pixmaps are painted on a transparent pixmap of that size.
class PaintedIconEngine : public QIconEngine
{
public:
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
};
