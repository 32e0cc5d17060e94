/*
 * Paints the icons from vector code instead of loading images. ItemType and Action pick a drawing
 * function and a colour, and glyph wraps the two in an engine owned by the returned QIcon. When
 * the icon is shown, the engine calls the function with the rectangle wanted at that moment. The
 * drawing functions place their points as fractions of that rectangle, so shapes scale with it,
 * while some pen widths, corner radii and insets are fixed or have a lower limit.
 */
#include "ombrel/ui/OmbrelIcons.h"
#include "support/ui/PaintedIconEngine.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Draws one glyph at whatever size the icon is asked for.
class GlyphEngine : public PaintedIconEngine
{
public:
    using Draw = void (*)(QPainter &, const QRectF &, const QColor &);
    GlyphEngine(Draw draw, QColor colour) : m_draw(draw), m_colour(colour) {}
    void paint(QPainter *p, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The painter belongs to the caller, so the pen, brush and hints set by a drawing function
        // must not outlast this call.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QColor c = m_colour;
        // Disabled icons swap only the colour handed over; parts drawn in a fixed colour, such as
        // white paper, stay the same.
        if (mode == QIcon::Disabled)
            c = QColor(160, 160, 160);
        // The margin of one unit leaves room for outlines, which straddle the edge of a shape. A
        // 16 by 16 icon leaves the glyph a 14 by 14 area starting at 1, 1.
        m_draw(*p, QRectF(rect).adjusted(1, 1, -1, -1), c);
        p->restore();
    }
    // QIcon clones its engine when a shared icon is about to be changed. State added to the engine
    // must be copied here as well.
    QIconEngine *clone() const override { return new GlyphEngine(m_draw, m_colour); }

private:
    Draw m_draw;
    QColor m_colour;
};

QIcon glyph(GlyphEngine::Draw draw, QColor colour)
{
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new GlyphEngine(draw, colour));
}

// The outline starts at the tab, 20% down on the left, and slopes to the lower top edge at 32% on
// the right. The darker pen sets it off from its own fill.
void folder(QPainter &p, const QRectF &r, const QColor &c)
{
    QPainterPath path;
    const qreal w = r.width(), h = r.height();
    path.moveTo(r.left(), r.top() + h * 0.2);
    path.lineTo(r.left() + w * 0.4, r.top() + h * 0.2);
    path.lineTo(r.left() + w * 0.5, r.top() + h * 0.32);
    path.lineTo(r.right(), r.top() + h * 0.32);
    path.lineTo(r.right(), r.bottom() - h * 0.08);
    path.lineTo(r.left(), r.bottom() - h * 0.08);
    path.closeSubpath();
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawPath(path);
}

void sheet(QPainter &p, const QRectF &r, const QColor &c)
{
    const QRectF s = r.adjusted(r.width() * 0.15, 0, -r.width() * 0.15, 0);
    p.setPen(QPen(c.darker(160), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(s, 1.5, 1.5);
    p.setPen(QPen(c, std::max<qreal>(1.0, r.height() / 10)));
    for (int i = 1; i <= 3; ++i) {
        // Dividing by 4.5 leaves more space below the lines than above: a sheet 18 high has them
        // at 4, 8 and 12.
        const qreal y = s.top() + s.height() * i / 4.5;
        p.drawLine(QPointF(s.left() + s.width() * 0.2, y), QPointF(s.right() - s.width() * 0.2, y));
    }
}

void gear(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    const QPointF o = r.center();
    // The radius comes from the width alone, so a rectangle taller than wide still gets a round
    // gear.
    const qreal R = r.width() * 0.45;
    QPainterPath path;
    for (int i = 0; i < 16; ++i) {
        const qreal a = i * M_PI / 8;
        // Sixteen points lie 22.5 degrees apart and alternate between the full radius and 78% of
        // it, which makes eight teeth. A width of 100 gives radii of 45 and 35.1.
        const qreal rr = (i % 2) ? R * 0.78 : R;
        const QPointF pt(o.x() + rr * std::cos(a), o.y() + rr * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    path.addEllipse(o, R * 0.3, R * 0.3);
    // With odd-even filling the inner circle counts as outside, so the background shows through
    // the hub.
    path.setFillRule(Qt::OddEvenFill);
    p.drawPath(path);
}

void screen(QPainter &p, const QRectF &r, const QColor &c)
{
    // Cutting 15% off the top and bottom makes a wide case: an area 20 high leaves 14.
    const QRectF s = r.adjusted(0, r.height() * 0.15, 0, -r.height() * 0.15);
    p.setPen(QPen(c.darker(170), 1));
    p.setBrush(c.darker(140));
    p.drawRoundedRect(s, 2, 2);
    p.setBrush(QColor(190, 230, 150));
    p.drawRect(s.adjusted(s.width() * 0.12, s.height() * 0.18, -s.width() * 0.12, -s.height() * 0.18));
}

void field(QPainter &p, const QRectF &r, const QColor &c)
{
    // Only the middle 40% of the height is used, so an area 20 high gives a box 8 high.
    const QRectF s = r.adjusted(0, r.height() * 0.3, 0, -r.height() * 0.3);
    p.setPen(QPen(c.darker(150), 1, Qt::DashLine));
    p.setBrush(c.lighter(150));
    p.drawRect(s);
}

void tag(QPainter &p, const QRectF &r, const QColor &c)
{
    QPainterPath path;
    const qreal w = r.width(), h = r.height();
    path.moveTo(r.left() + w * 0.35, r.top() + h * 0.2);
    path.lineTo(r.right(), r.top() + h * 0.2);
    path.lineTo(r.right(), r.bottom() - h * 0.2);
    path.lineTo(r.left() + w * 0.35, r.bottom() - h * 0.2);
    // This point at half height forms the tip on the left; the body begins at 35% of the width.
    path.lineTo(r.left(), r.center().y());
    path.closeSubpath();
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawPath(path);
    // The hole is painted white over the filled body, so it has to come after drawPath.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(r.left() + w * 0.3, r.center().y()), w * 0.07, w * 0.07);
}

void keys(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(QPen(c.darker(160), 1));
    p.setBrush(c);
    // Two caps and the gap of one unit share the width: 22 gives caps of 10 at offsets 0 and 11,
    // ending at 21. The height is not consulted.
    const qreal k = r.width() / 2.2;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            p.drawRoundedRect(QRectF(r.left() + i * (k + 1), r.top() + j * (k + 1), k, k), 1.5, 1.5);
}

void bolt(QPainter &p, const QRectF &r, const QColor &c)
{
    QPainterPath path;
    const qreal w = r.width(), h = r.height();
    // The points run down the left side to the tip at the bottom, then back up the right. The
    // steps at 58% and 40% of the height make the zigzag.
    path.moveTo(r.left() + w * 0.6, r.top());
    path.lineTo(r.left() + w * 0.15, r.top() + h * 0.58);
    path.lineTo(r.left() + w * 0.48, r.top() + h * 0.58);
    path.lineTo(r.left() + w * 0.35, r.bottom());
    path.lineTo(r.right() - w * 0.1, r.top() + h * 0.4);
    path.lineTo(r.left() + w * 0.55, r.top() + h * 0.4);
    path.closeSubpath();
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawPath(path);
}

void list(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(QPen(c, std::max<qreal>(1.5, r.height() / 8), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + r.height() * (0.2 + 0.3 * i);
        // With a round cap a single point becomes a dot as wide as the pen, which serves as the
        // bullet. The rows lie at 20%, 50% and 80% of the height.
        p.drawPoint(QPointF(r.left() + r.width() * 0.1, y));
        p.drawLine(QPointF(r.left() + r.width() * 0.3, y), QPointF(r.right(), y));
    }
}

void disk(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(Qt::white);
    // The white label covers the top 35% and must be drawn over the body.
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6, r.height() * 0.35));
}

void cross(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(QPen(c, std::max<qreal>(2.0, r.width() / 6), Qt::SolidLine, Qt::RoundCap));
    // The inset is a fixed 3 units: in a 14 by 14 area the strokes run from 3 to 11, with a pen of
    // about 2.3.
    p.drawLine(r.topLeft() + QPointF(3, 3), r.bottomRight() - QPointF(3, 3));
    p.drawLine(r.topRight() + QPointF(-3, 3), r.bottomLeft() + QPointF(3, -3));
}

void check(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(QPen(c, std::max<qreal>(2.0, r.width() / 6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.1, r.center().y());
    path.lineTo(r.left() + r.width() * 0.4, r.bottom() - r.height() * 0.15);
    path.lineTo(r.right() - r.width() * 0.05, r.top() + r.height() * 0.15);
    // Without this, drawPath would fill the open tick as if its ends were joined.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void lock(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(QPen(c.darker(150), std::max<qreal>(1.5, r.width() / 10)));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree from three o'clock, counter-clockwise, so 180
    // * 16 draws the upper half.
    p.drawArc(QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.5, r.height() * 0.7), 0, 180 * 16);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.4, r.width() * 0.7,
                             r.height() * 0.55), 1.5, 1.5);
}

void plug(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(QPen(c.darker(150), std::max<qreal>(1.5, r.width() / 10), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + r.width() * 0.35, r.top()), QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.3));
    p.drawLine(QPointF(r.right() - r.width() * 0.35, r.top()), QPointF(r.right() - r.width() * 0.35, r.top() + r.height() * 0.3));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.3, r.width() * 0.7, r.height() * 0.4), 2, 2);
    // The cord leaves the body at 70% of the height, where the body's 30% start and 40% height
    // end.
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.7), QPointF(r.center().x(), r.bottom()));
}

void door(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6, r.height()));
    p.setBrush(Qt::white);
    // The knob has a fixed radius of 1.2, whatever the icon's size.
    p.drawEllipse(QPointF(r.left() + r.width() * 0.65, r.center().y()), 1.2, 1.2);
}

} // namespace

namespace OmbrelIcons {

QIcon ItemType(int type)
{
    // Several types share a drawing and differ only in colour. An unlisted type gets a null icon,
    // which a node simply shows without a picture.
    switch (type) {
    case 0: case 2: return glyph(gear, QColor(110, 120, 140));
    case 1: return glyph(folder, QColor(230, 180, 60));
    case 3: return glyph(screen, QColor(80, 90, 110));
    case 4: case 7: case 11: case 13: case 14: case 16: case 18: case 19: case 21:
        return glyph(folder, QColor(240, 200, 90));
    case 5: return glyph(tag, QColor(90, 150, 210));
    case 6: case 20: return glyph(tag, QColor(120, 190, 110));
    case 8: return glyph(screen, QColor(70, 110, 170));
    case 9: return glyph(field, QColor(200, 120, 60));
    case 10: return glyph(keys, QColor(120, 120, 130));
    case 12: case 22: return glyph(list, QColor(70, 110, 170));
    case 15: return glyph(list, QColor(160, 90, 170));
    case 17: return glyph(bolt, QColor(220, 160, 40));
    default: return {};
    }
}

QIcon Action(const QString &name)
{
    // Built on the first call and kept from then on. Keys match by exact case: acConnect is found,
    // AcConnect gives a null icon.
    static const QHash<QString, QIcon> icons = {
        {QStringLiteral("AcNew"), glyph(sheet, QColor(70, 110, 170))},
        {QStringLiteral("AcOpen"), glyph(folder, QColor(230, 180, 60))},
        {QStringLiteral("AcSave"), glyph(disk, QColor(70, 110, 170))},
        {QStringLiteral("acClose"), glyph(cross, QColor(170, 60, 60))},
        {QStringLiteral("acSintaxCheck"), glyph(check, QColor(60, 150, 70))},
        {QStringLiteral("acCompileAndLoad"), glyph(bolt, QColor(220, 160, 40))},
        {QStringLiteral("acPassword"), glyph(lock, QColor(200, 160, 60))},
        {QStringLiteral("acDelProg"), glyph(cross, QColor(200, 90, 40))},
        {QStringLiteral("acReinitProgram"), glyph(gear, QColor(90, 140, 90))},
        {QStringLiteral("acConnect"), glyph(plug, QColor(80, 120, 170))},
        {QStringLiteral("acComTest"), glyph(list, QColor(80, 120, 170))},
        {QStringLiteral("acCfgPc"), glyph(gear, QColor(110, 120, 140))},
        {QStringLiteral("acCfgCtrl"), glyph(gear, QColor(150, 110, 90))},
        {QStringLiteral("AcEnd"), glyph(door, QColor(150, 100, 60))},
    };
    return icons.value(name);
}

} // namespace OmbrelIcons
