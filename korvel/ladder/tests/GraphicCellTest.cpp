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
