/*
 * Paints one ladder cell: background, symbol, links to the neighbouring rows, then the operand
 * text over them. Draw picks the symbol steps from the state or element code and from the cell's
 * row within its element, and runs them through a canvas that turns steps into painter calls. One
 * pen record goes through all the runs of a cell, and its last position is kept in PenX and PenY.
 * Positions derive from Left, Top, Width and Height, so these must be set before drawing.
 */
#include "korvel/ladder/ui/TGraphicCell.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/LadderSymbols.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// From zero up this is the nearest integer with halves going up: 7.5 gives 8, 7.4 gives 7.
// Truncation goes toward zero, so -1.2 gives 0.
int roundHalf(double v) { return int(std::trunc(v + 0.5)); }

// The symbol steps on a painter: lines in the pen's colour, dots in the fill colour,
// texts in the symbol text colour.
class PainterCanvas : public LadderSymbols::Canvas
{
public:
    // The painter is held by reference and must outlive the canvas; the colours are copied.
    PainterCanvas(QPainter &p, const QColor &fill, const QColor &text) : m_p(p), m_fill(fill), m_text(text) {}
    void moveTo(int x, int y) override { m_at = QPoint(x, y); }
    // Draws from the last moveTo or lineTo point with the painter's current pen, which Draw sets
    // to the symbol colour before the first run.
    void lineTo(int x, int y) override
    {
        TGraphicCell::DrawLineBanded(m_p, m_at, QPoint(x, y));
        m_at = QPoint(x, y);
    }
    void fillEllipse(int cx, int cy, int rx, int ry) override
    {
        // The saved state gives the symbol pen back to the lines that follow the dot.
        m_p.save();
        m_p.setPen(m_fill);
        m_p.setBrush(m_fill);
        m_p.drawEllipse(QPoint(cx, cy), rx, ry);
        m_p.restore();
    }
    int textWidth(const QString &text) override { return m_p.fontMetrics().horizontalAdvance(text); }
    void drawText(int x, int y, const QString &text) override
    {
        m_p.save();
        m_p.setPen(m_text);
        // x and y are the top left corner of the text, not its baseline.
        m_p.drawText(QRect(x, y, textWidth(text) + 2, m_p.fontMetrics().height()), Qt::AlignLeft | Qt::AlignTop,
                     text);
        m_p.restore();
    }

private:
    QPainter &m_p;
    QColor m_fill;
    QColor m_text;
    QPoint m_at;
};

} // namespace

TGraphicCell::TGraphicCell(int row, int column) : Row(row), Column(column)
{
    SetSize(0);
}

void TGraphicCell::SetSize(int size)
{
    Width = std::max(size, 30);
    Height = size;
}

int TGraphicCell::TextHeight() const
{
    // A quarter of the cell: height 50 gives 12.5, rounded to 13.
    return roundHalf(Height * 0.25);
}

void TGraphicCell::FillBanded(QPainter &painter, int left, int top, int width, int height, const QColor &colour)
{
    for (int y = top; y < top + height; y += PaintBand)
        painter.fillRect(left, y, width, std::min(PaintBand, top + height - y), colour);
}

void TGraphicCell::DrawLineBanded(QPainter &painter, QPoint from, QPoint to)
{
    // Only a solid opaque vertical line: its segments meet on one pixel, painted twice
    // with the same colour (a dash pattern would restart at every segment).
    const QPen &pen = painter.pen();
    // With antialiasing or a translucent colour, the pixel shared by two segments would be blended
    // twice and show as a darker spot.
    if (from.x() != to.x() || std::abs(to.y() - from.y()) < PaintBand || pen.style() != Qt::SolidLine
        || pen.color().alpha() != 255 || painter.renderHints().testFlag(QPainter::Antialiasing)) {
        painter.drawLine(from, to);
        return;
    }
    const int step = to.y() > from.y() ? PaintBand : -PaintBand;
    QPoint at = from;
    // From y 0 to 150 this paints 0 to 64 and 64 to 128, and the last call paints 128 to 150.
    // Upward lines take the same path with a negative step.
    while (std::abs(to.y() - at.y()) > PaintBand) {
        const QPoint next(at.x(), at.y() + step);
        painter.drawLine(at, next);
        at = next;
    }
    painter.drawLine(at, to);
}

int TGraphicCell::Draw(QPainter &painter, const QString *operandText, int state, const QColor &background)
{
    if (!Cell)
        return LadderStatus::InvalidCell;
    FillBanded(painter, Left, Top, Width, Height, background);
    // Another state changes only the symbol; the row, the links and the default operand text still
    // come from the cell.
    if (state == LadderSymbols::EndState)
        state = ElementCode(*Cell);
    LadderSymbols::CellPen pen{Left, Top, Width, Height, 0, 0};
    PainterCanvas canvas(painter, FillColour, SymbolTextColour);
    painter.setPen(SymbolColour);
    const LadderSymbolRow *row = LadderSymbols::Find(state);
    if (!row) {
        LadderSymbols::Run(LadderSymbols::CrossedRung, pen, QString(), canvas);
        PenX = pen.penX;
        PenY = pen.penY;
        return LadderStatus::InvalidSymbol;
    }
    const QString symbolText = QString::fromLatin1(row->text);
    QString own;
    // A caller's empty string suppresses the text, while null asks for the cell's own. The local
    // string must live as long as the pointer to it.
    if (!operandText) {
        OperandText(*Cell, own);
        operandText = &own;
    }
    const int height = ElementHeight(*Cell);
    const int rowInElement = ElementRow(*Cell);
    int textTop;
    if (height <= 1) {
        LadderSymbols::Run(row->steps, pen, symbolText, canvas);
        textTop = roundHalf(Height * 0.05 + Top);
    } else {
        // A three-row element uses parts 3, 4 and 5 from top to bottom, a two-row element only 3
        // and 5.
        const int part = rowInElement == 0 ? 3 : (rowInElement == height - 1 ? 5 : 4);
        LadderSymbols::Run(LadderSymbols::Parts[part], pen, symbolText, canvas);
        textTop = roundHalf(Height * 0.5 + Top);
    }
    if (HasLinkDown(*Cell))
        LadderSymbols::Run(LadderSymbols::LinkDown, pen, QString(), canvas);
    if (HasLinkUp(*Cell))
        LadderSymbols::Run(LadderSymbols::LinkUp, pen, QString(), canvas);
    if (rowInElement != 0 && HasInput(*Cell))
        LadderSymbols::Run(LadderSymbols::InputStub, pen, QString(), canvas);
    PenX = pen.penX;
    PenY = pen.penY;
    if (!operandText->isEmpty()) {
        // With Left 0 and Width 60 the text runs from 8 to 54, leaving 46 pixels.
        const int left = int(std::trunc(Left + Width * 0.1 + 2));
        const int right = int(std::trunc(Width * 0.8 + left - 2));
        const QRect clip(left, textTop, std::max(right - left, 1), std::max(Height / 4, 1) + 2);
        painter.save();
        painter.setPen(OperandColour);
        painter.setClipRect(clip);
        // A text wider than its place (a live value in the debugger) is drawn smaller
        // instead of being cut, which would show another number.
        const int advance = painter.fontMetrics().horizontalAdvance(*operandText);
        if (advance > clip.width()) {
            QFont font = painter.font();
            const qreal ratio = qreal(clip.width()) / advance;
            // pixelSize is -1 for a font set in points, so such a font is scaled by its point
            // size.
            if (font.pixelSize() > 0)
                font.setPixelSize(std::max(1, int(font.pixelSize() * ratio)));
            else
                font.setPointSizeF(std::max(1.0, font.pointSizeF() * ratio));
            painter.setFont(font);
        }
        painter.drawText(clip, Qt::AlignLeft | Qt::AlignTop, *operandText);
        painter.restore();
    }
    return 0;
}

void TGraphicCell::DrawCursor(QPainter &painter, bool dotted) const
{
    if (!Cell)
        return;
    painter.save();
    QPen pen(CursorColour);
    pen.setStyle(dotted ? Qt::DotLine : Qt::SolidLine);
    painter.setPen(pen);
    const int L = Left, T = Top, W = Width, H = Height;
    // The sides are drawn on each row but the top only on the first and the bottom only on the
    // last, so the rows of a tall element share one frame.
    const int row = ElementRow(*Cell);
    if (row == 0)
        painter.drawLine(L, T, L + W - 1, T);
    if (row == ElementHeight(*Cell) - 1)
        painter.drawLine(L, T + H - 1, L + W - 1, T + H - 1);
    DrawLineBanded(painter, QPoint(L, T), QPoint(L, T + H));
    DrawLineBanded(painter, QPoint(L + W - 1, T), QPoint(L + W - 1, T + H));
    painter.restore();
}

int TGraphicCell::OperandTextOrigin(int &left, int &top) const
{
    if (!Cell)
        return LadderStatus::InvalidCell;
    left = Left + 1;
    if (!LadderSymbols::Find(ElementCode(*Cell)))
        return LadderStatus::SymbolNotFound;
    // Must match the text top in Draw. When no symbol is found, left has already been written and
    // top is unchanged.
    top = ElementHeight(*Cell) <= 1 ? roundHalf(Height * 0.05 + Top) : roundHalf(Height * 0.5 + Top);
    return 0;
}
