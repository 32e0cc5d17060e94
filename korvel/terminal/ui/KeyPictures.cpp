/*
 * Paints the keyboard's key icons in code and keeps each one after its first use. Picture brings
 * the code into range and fills a static array of icons on demand; draw paints the face and then
 * an arrow, a cross, a text or a small ring, with label supplying the text. Pixmaps are painted
 * here, so calls belong on the GUI thread.
 */
#include "korvel/terminal/ui/KeyPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace KeyPictures {

namespace {

// An empty result makes draw fall back to the ring. Codes 44 to 48 are empty here too, but draw
// has returned with their shapes before it asks for a text.
QString label(int code)
{
    if (code >= 1 && code <= 20)
        return QStringLiteral("F%1").arg(code);
    if (code >= 33 && code <= 42)
        return QString::number(code - 33);
    switch (code) {
    case 43: return QStringLiteral("\u21B5");
    case 49: return QStringLiteral(".");
    case 50: return QStringLiteral("\u00B1");
    default: return QString();
    }
}

QPixmap draw(int code, qreal dpr)
{
    // The pixmap has 20 by 20 device pixels times dpr; with the ratio set, all coordinates below
    // stay in a 20 by 20 square at either scale.
    QPixmap pix(QSize(20, 20) * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const bool function = code >= 1 && code <= 20;
    const QColor face = function ? QColor(0x1f, 0x4e, 0x8c) : code == 44 ? QColor(0xb7, 0x1c, 0x1c)
                      : code == 43 ? QColor(0x2e, 0x7d, 0x32) : QColor(0x42, 0x42, 0x42);
    p.setPen(QPen(face.darker(130), 1));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 3, 3);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    if (code >= 45 && code <= 48) {
        // Arrow: a triangle pointing left, right, up or down.
        QPainterPath arrow;
        arrow.moveTo(5, 10);
        arrow.lineTo(14, 5);
        arrow.lineTo(14, 15);
        arrow.closeSubpath();
        // The path points left and QPainter turns clockwise, so 90 degrees points it up (47) and
        // 270 down (48).
        const qreal angle = code == 45 ? 0 : code == 46 ? 180 : code == 47 ? 90 : 270;
        // Moves the origin to the centre and back, so that the arrow turns in place and not around
        // the corner.
        p.translate(10, 10);
        p.rotate(angle);
        p.translate(-10, -10);
        p.drawPath(arrow);
        return pix;
    }
    if (code == 44) {
        p.drawLine(QPointF(6, 6), QPointF(14, 14));
        p.drawLine(QPointF(14, 6), QPointF(6, 14));
        return pix;
    }
    const QString text = label(code);
    if (text.isEmpty()) {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(10, 10), 3, 3);
        return pix;
    }
    QFont font = p.font();
    font.setBold(true);
    // Smaller type for longer texts: "7" gets 13 pixels, "F5" 10 and "F12" 8.
    font.setPixelSize(text.size() > 2 ? 8 : text.size() > 1 ? 10 : 13);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, text);
    return pix;
}

} // namespace

QIcon Picture(int keyCode)
{
    const int code = keyCode >= 0 && keyCode < Count ? keyCode : 0;
    static QIcon icons[Count];
    QIcon &icon = icons[code];
    if (icon.isNull()) {
        icon.addPixmap(draw(code, 1.0));
        icon.addPixmap(draw(code, 2.0));
    }
    return icon;
}

} // namespace KeyPictures
