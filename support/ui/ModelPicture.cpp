/*
 * Paints controller pictures, a splash card, a logo and the program icon in code, from proportions
 * of the requested size. Each picture starts from a transparent canvas whose pixel ratio is
 * already set, so all drawing uses logical coordinates. Controller lays out the front from top to
 * bottom by moving the top edge of one inner rectangle past each finished block, so the order of
 * its blocks is the order on the picture. Product is Controller with fixed facts, and the icon is
 * built from Logo.
 */
#include "support/ui/ModelPicture.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ModelPicture {
namespace {

const QColor kCase(0x3b, 0x46, 0x52);
const QColor kCaseLight(0x5d, 0x6b, 0x7a);
const QColor kAccent(0x1f, 0x8a, 0xd8);
const QColor kDisplay(0x9c, 0xc4, 0x6a);
const QColor kDisplayText(0x23, 0x33, 0x17);

// The pixmap holds size * dpr real pixels but is painted in logical ones: 100 x 50 at a ratio of 2
// gives 200 x 100 pixels, addressed as 100 x 50. Without the fill its contents would be undefined.
QPixmap canvas(const QSize &size, qreal dpr)
{
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

void drawCase(QPainter &p, const QRectF &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kCaseLight);
    g.setColorAt(1, kCase);
    p.setPen(QPen(kCase.darker(160), 1));
    p.setBrush(g);
    // Both radii come from the width, so the corners stay circular on tall, narrow slots too.
    p.drawRoundedRect(r, r.width() * 0.04, r.width() * 0.04);
}

// The logo mark: a rung between two rails with one contact and one coil.
void drawMark(QPainter &p, const QRectF &r, const QColor &ink)
{
    const qreal w = r.width(), h = r.height();
    // The line thins with the mark but stays at least 1 wide: a mark 28 wide gets 2, one 10 wide
    // gets 1.
    QPen pen(ink, std::max<qreal>(1.0, w / 14), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal y = r.top() + h / 2;
    p.drawLine(QPointF(r.left() + w * 0.1, r.top() + h * 0.15), QPointF(r.left() + w * 0.1, r.bottom() - h * 0.15));
    p.drawLine(QPointF(r.right() - w * 0.1, r.top() + h * 0.15), QPointF(r.right() - w * 0.1, r.bottom() - h * 0.15));
    p.drawLine(QPointF(r.left() + w * 0.1, y), QPointF(r.left() + w * 0.3, y));
    p.drawLine(QPointF(r.left() + w * 0.3, y - h * 0.15), QPointF(r.left() + w * 0.3, y + h * 0.15));
    p.drawLine(QPointF(r.left() + w * 0.42, y - h * 0.15), QPointF(r.left() + w * 0.42, y + h * 0.15));
    p.drawLine(QPointF(r.left() + w * 0.42, y), QPointF(r.left() + w * 0.56, y));
    // The coil is two bows of one ellipse. Qt counts arcs in sixteenths of a degree,
    // counter-clockwise from three o'clock: this one covers 110 to 250 degrees, the left side, and
    // the next one -70 to 70, the right side.
    p.drawArc(QRectF(r.left() + w * 0.56, y - h * 0.15, w * 0.16, h * 0.3), 110 * 16, 140 * 16);
    p.drawArc(QRectF(r.left() + w * 0.56, y - h * 0.15, w * 0.16, h * 0.3), -70 * 16, 140 * 16);
    p.drawLine(QPointF(r.left() + w * 0.72, y), QPointF(r.right() - w * 0.1, y));
}

// The size is cut to whole pixels and kept at 6 or more, since setPixelSize takes an integer above
// zero.
QFont fixedFont(qreal pixelSize)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(std::max(6, int(pixelSize)));
    return f;
}

QFont sansFont(qreal pixelSize, bool bold = false)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(std::max(6, int(pixelSize)));
    f.setBold(bold);
    return f;
}

} // namespace

// Starts at the wanted size and goes down a pixel at a time until the name fits the width or 6
// pixels are reached. At 6 the name may still be too wide, so a caller has to shorten it, as
// Controller does.
QFont NameFont(const QString &name, qreal pixelSize, qreal width)
{
    QFont f = sansFont(pixelSize, true);
    while (f.pixelSize() > 6 && QFontMetricsF(f).horizontalAdvance(name) > width)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

QPixmap Controller(const ModelFacts &facts, const QSize &size, qreal dpr)
{
    QPixmap pm = canvas(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset keeps the outline, 1 wide and centred on the edge, inside the pixmap.
    const QRectF all(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const int slotCount = std::clamp(facts.slotCount, 0, 16);
    // The rack takes the right part when the model has expansion slotCount.
    const qreal rackShare = slotCount > 0 ? std::min(0.55, 0.08 * slotCount) : 0.0;
    const QRectF cpu(all.left(), all.top(), all.width() * (1 - rackShare), all.height());
    drawCase(p, cpu);

    const qreal pad = cpu.width() * 0.07;
    QRectF inner = cpu.adjusted(pad, pad, -pad, -pad);

    // Name strip.
    const qreal nameH = std::max<qreal>(8, inner.height() * 0.12);
    qreal numberW = 0;
    if (facts.modelNumber > 0) {
        p.setFont(sansFont(nameH * 0.55));
        p.setPen(QColor(220, 226, 232));
        const QString number = QString::number(facts.modelNumber);
        // The extra part is the gap that keeps the name off the number.
        numberW = p.fontMetrics().horizontalAdvance(number) + nameH * 0.4;
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), nameH), Qt::AlignRight | Qt::AlignVCenter, number);
    }
    // The name takes the strip left of the number whole: a long one is written smaller.
    const QRectF nameRect(inner.left(), inner.top(), std::max<qreal>(0, inner.width() - numberW), nameH);
    p.setPen(Qt::white);
    p.setFont(NameFont(facts.name, nameH * 0.8, nameRect.width()));
    // Elided with the font set just above, for a name that is too wide even at the smallest size.
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(facts.name, Qt::ElideRight, int(nameRect.width())));
    inner.setTop(inner.top() + nameH * 1.3);

    // Integrated display.
    if (facts.displayColumns > 0 && facts.displayRows > 0) {
        // The display gives up height when keys have to fit below it.
        const qreal dispH = inner.height() * (facts.keys > 0 ? 0.38 : 0.55);
        const QRectF disp(inner.left(), inner.top(), inner.width(), dispH);
        p.setPen(QPen(kCase.darker(200), 1.5));
        p.setBrush(kDisplay);
        p.drawRoundedRect(disp, 3, 3);
        // One line more than there are rows leaves half a line free above and below: 2 rows in a
        // height of 60 get 20 each, from 10 to 50.
        const qreal lineH = disp.height() / (facts.displayRows + 1);
        // The smaller of two limits: 80% of the line height, and the size at which all columns fit
        // when a character is taken as 0.62 of the font size wide. With 16 columns in 160, the
        // second limit is about 16.
        p.setFont(fixedFont(std::min(lineH * 0.8, disp.width() / (facts.displayColumns * 0.62))));
        p.setPen(kDisplayText);
        for (int row = 0; row < facts.displayRows; ++row) {
            // The first row shows the name, cut to the number of columns; the other rows hold
            // blanks.
            const QString text = row == 0 ? facts.name.left(facts.displayColumns)
                                          : QString(std::min(facts.displayColumns, 40), QLatin1Char(' '));
            p.drawText(QRectF(disp.left() + 4, disp.top() + lineH * (row + 0.5), disp.width() - 8, lineH),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        inner.setTop(disp.bottom() + pad * 0.6);
    }

    // Front keys, in rows of up to eight.
    const int keys = std::clamp(facts.keys, 0, 64);
    if (keys > 0) {
        // With 10 keys there are 8 in a row and 2 rows; with 5, one row of 5 that fills the width.
        const int perRow = std::min(keys, 8);
        const int rows = (keys + perRow - 1) / perRow;
        // Keys are at most as high as wide, and all rows together stay within 60% of the height
        // left.
        const qreal kw = inner.width() / perRow, kh = std::min(kw, inner.height() * 0.6 / rows);
        p.setPen(QPen(kCase.darker(180), 1));
        for (int k = 0; k < keys; ++k) {
            const QRectF key(inner.left() + (k % perRow) * kw + kw * 0.12, inner.top() + (k / perRow) * kh + kh * 0.12,
                             kw * 0.76, kh * 0.76);
            // The accent marks the last column, so a last row that is not full has none.
            p.setBrush(k % perRow == perRow - 1 ? kAccent : QColor(0xdd, 0xe2, 0xe7));
            p.drawRoundedRect(key, 2, 2);
        }
        inner.setTop(inner.top() + rows * kh + pad * 0.5);
    }

    // Status LEDs along the bottom.
    const qreal led = std::max<qreal>(3, cpu.width() * 0.035);
    const QColor leds[] = {QColor(0x30, 0xd0, 0x40), QColor(0xf0, 0xc0, 0x20), QColor(0xe0, 0x30, 0x30)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(leds[i]);
        // `led` is the radius and the centres lie three radii apart, which leaves a gap of one
        // radius: on a case 200 wide, radius 7, centres 21 apart, gap 7.
        p.drawEllipse(QPointF(cpu.left() + pad + i * led * 3, cpu.bottom() - pad), led, led);
    }

    // Expansion rack.
    if (slotCount > 0) {
        const QRectF rack(cpu.right() + 2, all.top() + all.height() * 0.06, all.right() - cpu.right() - 2,
                          all.height() * 0.88);
        const qreal sw = rack.width() / slotCount;
        for (int s = 0; s < slotCount; ++s) {
            // One unit is taken off each side, so neighbouring slots stand 2 apart.
            const QRectF slot(rack.left() + s * sw + 1, rack.top(), sw - 2, rack.height());
            drawCase(p, slot);
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawRect(QRectF(slot.left() + slot.width() * 0.2, slot.top() + slot.height() * 0.06, slot.width() * 0.6,
                              std::max<qreal>(2, slot.height() * 0.03)));
        }
    }
    return pm;
}

QPixmap Product(const QString &caption, const QSize &size, qreal dpr)
{
    ModelFacts facts;
    facts.name = caption;
    facts.slotCount = 4;
    facts.displayColumns = 16;
    facts.displayRows = 2;
    facts.keys = 8;
    return Controller(facts, size, dpr);
}

QPixmap SplashCard(const QString &program, const QString &version, const QSize &size, qreal dpr)
{
    QPixmap pm = canvas(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, size.width(), size.height());
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x1c, 0x2b, 0x3a));
    g.setColorAt(1, QColor(0x2f, 0x55, 0x7a));
    p.fillRect(r, g);
    // The mark is a square sized from the height, and the text starts after it. On a 400 x 200
    // card the mark is 84 wide and starts at 24, and the text runs from 124 to 376, which is 94%
    // of the width.
    const qreal markSize = r.height() * 0.42;
    drawMark(p, QRectF(r.width() * 0.06, r.height() * 0.14, markSize, markSize), QColor(0x9f, 0xd3, 0xff));
    p.setPen(Qt::white);
    p.setFont(sansFont(r.height() * 0.16, true));
    const QRectF text(r.width() * 0.1 + markSize, r.height() * 0.14, r.width() * 0.84 - markSize, markSize * 0.6);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, program);
    p.setFont(sansFont(r.height() * 0.06));
    p.setPen(QColor(0xc8, 0xdc, 0xef));
    // The same rectangle moved down by slightly less than its own height, so the version starts
    // close below the name.
    p.drawText(text.translated(0, markSize * 0.55), Qt::AlignLeft | Qt::AlignTop, version);
    return pm;
}

QPixmap Logo(const QSize &size, qreal dpr)
{
    QPixmap pm = canvas(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size.width() - 2.0, size.height() - 2.0);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x2f, 0x55, 0x7a));
    g.setColorAt(1, QColor(0x1c, 0x2b, 0x3a));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The corner radius follows the size, so the tile keeps its shape from 16 to 256 pixels.
    p.drawRoundedRect(r, r.width() * 0.18, r.width() * 0.18);
    drawMark(p, r.adjusted(r.width() * 0.12, r.height() * 0.12, -r.width() * 0.12, -r.height() * 0.12), Qt::white);
    return pm;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is drawn afresh instead of scaled, so the mark's minimum line width holds at 16
    // pixels too.
    for (int s : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(Logo(QSize(s, s)));
    return icon;
}

} // namespace ModelPicture
