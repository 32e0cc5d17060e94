#include "korvel/ladder/ui/TGraphicCell.h"
#include "tests/GuiTestApp.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

// The columns of `image` that hold the operand colour (magenta, smoothed or not).
static std::pair<int, int> operandColumns(const QImage &image)
{
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.red() > 150 && c.blue() > 150 && c.green() < 120) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// An operand text wider than its place in the cell (a long live value) is drawn whole
// in a smaller font, not cut at the edge of its place; a short one keeps the font.
TEST(GraphicCell, AWideOperandTextIsDrawnSmallerNotCut)
{
    EnsureTestApplication("ladder_tests");
    LadderCell cell;
    cell.word[0] = 2;
    TGraphicCell g(0, 0);
    g.SetSize(60);
    g.Cell = &cell;
    g.OperandColour = QColor(255, 0, 255);
    const int placeLeft = int(g.Width * 0.1 + 2);
    const int placeRight = placeLeft + int(g.Width * 0.8 - 2);

    for (const QString &text : {QStringLiteral("12"), QStringLiteral("-1234567890")}) {
        SCOPED_TRACE(text.toStdString());
        QImage image(g.Width, g.Height, QImage::Format_RGB32);
        QPainter painter(&image);
        QFont font = painter.font();
        font.setPixelSize(16);
        painter.setFont(font);
        ASSERT_EQ(g.Draw(painter, &text, 2, Qt::white), 0);
        const bool wide = QFontMetrics(font).horizontalAdvance(text) > placeRight - placeLeft;
        painter.end();
        const auto [first, last] = operandColumns(image);
        ASSERT_GE(last, first);
        EXPECT_GE(first, placeLeft);
        // Cut text runs into the last column of its place; fitted text ends before it.
        EXPECT_LT(last, placeRight - 1);
        EXPECT_EQ(wide, text.size() > 2);
    }
}

// Tall fills and vertical lines are painted in bands: the pixels must be those of one
// fill or one line, for every pen the viewer uses, both directions and any length.
TEST(GraphicCell, BandedFillsAndLinesPaintTheSamePixels)
{
    const auto paint = [](bool banded) {
        QImage image(160, 420, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        const auto fill = [&](int x, int y, int w, int h, const QColor &c) {
            if (banded)
                TGraphicCell::FillBanded(p, x, y, w, h, c);
            else
                p.fillRect(x, y, w, h, c);
        };
        const auto line = [&](QPoint a, QPoint b) {
            if (banded)
                TGraphicCell::DrawLineBanded(p, a, b);
            else
                p.drawLine(a, b);
        };
        fill(3, 2, 50, 400, QColor(200, 220, 255));
        fill(60, 5, 30, 129, QColor(0, 0, 255, 90)); // translucent: bands must not overlap
        fill(95, 7, 10, 1, Qt::black);
        int x = 100;
        for (const QPen &pen : {QPen(Qt::black), QPen(QColor(255, 0, 0, 120)), QPen(Qt::blue, 3),
                                QPen(Qt::darkGreen, 1, Qt::SolidLine, Qt::FlatCap), QPen(Qt::black, 1, Qt::DotLine)}) {
            p.setPen(pen);
            line(QPoint(x, 4), QPoint(x, 4 + 64));
            line(QPoint(x + 2, 4), QPoint(x + 2, 411));
            line(QPoint(x + 4, 405), QPoint(x + 4, 10));
            line(QPoint(x + 6, 20), QPoint(x + 7, 300)); // not vertical
            x += 10;
        }
        return image;
    };
    EXPECT_EQ(paint(true), paint(false));
}
