/*
 * Lays out a ladder listing on a report canvas and draws it. A rectangle in device pixels fixes
 * the cell size, the cell font and the number of rows; LayoutRows then walks the ladder lines from
 * the first line on and records the row of each shown line, below the rows its documentation
 * takes. CellRect turns that record into pixels for the cell and documentation drawing, so a line
 * off the page gives an empty rectangle and is not drawn. Documentation has to be in place before
 * the layout, and the layout before the drawing. The geometry step leaves the cell font on the
 * canvas, and drawing that changes the font puts it back.
 */
#include "korvel/print/TLdViewer.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/print/ReportCanvas.h"
#include "korvel/project/AppPreferences.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds half up by adding 0.5 and cutting the fraction: 4.5 gives 5, 4.4 gives 4. Meant for
// values of zero or more, because the cut goes towards zero.
int roundHalf(double v)
{
    return int(std::trunc(v + 0.5));
}

constexpr quint32 Black = 0;
constexpr quint32 White = 16777215;
constexpr quint32 Silver = 12632256;

// The symbol steps on a report canvas: lines in the line colour, dots in the fill
// colour, labels in the label colour.
class StepCanvas : public LadderSymbols::Canvas
{
public:
    // Keeps references to the canvas and the colours, so it must not outlive them; RunSymbol
    // creates one for each run.
    StepCanvas(ReportCanvas &canvas, const TLdViewerData &colours) : m_canvas(canvas), m_colours(colours) {}

    void moveTo(int x, int y) override { m_x = x, m_y = y; }
    // Draws from the remembered position and then moves it to the end point, so successive calls
    // form a connected line.
    void lineTo(int x, int y) override
    {
        m_canvas.setPenColour(ColorFromWindowColor(m_colours.LineColor));
        m_canvas.drawLine(m_x, m_y, x, y);
        m_x = x, m_y = y;
    }
    void fillEllipse(int cx, int cy, int rx, int ry) override
    {
        m_canvas.fillEllipse(cx, cy, rx, ry, ColorFromWindowColor(m_colours.FillColor));
    }
    int textWidth(const QString &text) override { return m_canvas.textWidth(text); }
    // A box's caption stands on its top line: the line stops at the caption's cell of
    // text instead of striking through it.
    void drawText(int x, int y, const QString &text) override
    {
        if (text.isEmpty())
            return;
        // Clears one pixel more than the text on either side: a 30-pixel caption at x = 50 clears
        // columns 49 to 80.
        m_canvas.fillRect(QRect(x - 1, y, m_canvas.textWidth(text) + 2, m_canvas.textHeight(text)),
                          ColorFromWindowColor(m_colours.BackColor));
        const QColor before = m_canvas.fontColour();
        m_canvas.setFont(m_canvas.font(), ColorFromWindowColor(m_colours.LabelColor));
        m_canvas.drawText(x, y, text);
        m_canvas.setFont(m_canvas.font(), before);
    }

private:
    ReportCanvas &m_canvas;
    const TLdViewerData &m_colours;
    int m_x = 0, m_y = 0;
};

} // namespace

// ---- geometry ----

TLdViewerData::TLdViewerData(ReportCanvas *canvas) : m_canvas(canvas)
{
    // The colour fields have no initialisers of their own; the zeroed array gives them defined
    // values before anything is drawn.
    SetColours({});
}

// Replaces all nine colours, so a call after SetBlackAndWhite undoes it, and the other way round.
void TLdViewerData::SetColours(const std::array<uint32_t, PreferenceColourCount> &c)
{
    FillColor = c[PcAcLine];
    CursorColor = c[PcCsColor];
    LineColor = c[PcEdLine];
    LabelColor = c[PcTxColor];
    OperandColor = c[PcOpColor];
    BackColor = c[PcEdBack];
    DocColor = c[PcDcColor];
    SelBackColor = c[PcEdSelBack];
    DocBackColor = c[PcDcBack];
}

// Goes through the virtual SetCanvasRect, so a class that overrides that one method also catches
// calls made here.
void TLdViewerData::SetRect(int left, int top, int right, int bottom)
{
    SetCanvasRect(m_canvas, left, top, right, bottom);
}

// Computes everything that depends on the rectangle, and ends with the row layout. The edges are
// inclusive: 0 to 199 is 200 pixels wide, which gives cells of (199 - 13) / 10 = 18 pixels. The 13
// pixels taken off leave room for the rails beside the grid.
void TLdViewerData::SetCanvasRect(ReportCanvas *canvas, int left, int top, int right, int bottom)
{
    m_canvas = canvas;
    m_left = left, m_top = top, m_right = right, m_bottom = bottom;
    m_width = right - left + 1;
    m_height = bottom - top + 1;
    // At least one pixel, because the cell size is a divisor in the row count below.
    m_cellWidth = std::max((right - left - 13) / Columns, 1);
    m_cellHeight = m_cellWidth;
    if (m_canvas) {
        // The cell font's character height, ascent and descent together, is a quarter of
        // the cell, so that an operand written in the quarter-cell box it is clipped to
        // shows whole. A font's pixel size is its em, less than that height.
        const int charHeight = std::max(std::min(roundHalf(m_cellHeight * 0.25), m_cellHeight / 4), 1);
        QFont font = m_canvas->font();
        const QColor colour = m_canvas->fontColour();
        int size = charHeight;
        font.setPixelSize(size);
        m_canvas->setFont(font, colour);
        int measured = m_canvas->textHeight(QStringLiteral("W"));
        // Scales the size by the ratio of wanted to measured height: 20 wanted and 24 measured
        // gives 400 / 24 = 16. Font metrics do not scale exactly, so the loop below takes off
        // single pixels until the text fits or the size is 1.
        if (measured > charHeight) {
            size = std::max(1, charHeight * charHeight / measured);
            font.setPixelSize(size);
            m_canvas->setFont(font, colour);
            measured = m_canvas->textHeight(QStringLiteral("W"));
        }
        while (measured > charHeight && size > 1) {
            font.setPixelSize(--size);
            m_canvas->setFont(font, colour);
            measured = m_canvas->textHeight(QStringLiteral("W"));
        }
    }
    // Pixels left over by the cell division go to the left of the grid, so the right rail stays
    // two pixels inside the right edge. For 0 to 199 the grid starts at 200 - 180 - 7 = 13 and
    // ends at 193.
    m_x0 = left + m_width - Columns * m_cellWidth - 7;
    m_y0 = top;
    // Rounded up, so the last row may be cut by the bottom edge: 200 pixels of 18-pixel cells give
    // 12 rows, though 12 whole rows would need 216.
    m_rows = std::clamp((m_height + m_cellHeight - 1) / m_cellHeight, 0, MaxRows);
    LayoutRows();
}

int TLdViewerData::documentationRows(int line) const
{
    if (!ShowDocumentation)
        return 0;
    const LadderDocEntry *doc = FindDocumentation(line);
    // An entry with a height below 1 still takes one row.
    return doc ? std::clamp(doc->Height, 1, LadderDocEntry::MaxHeight) : 0;
}

// Gives each line the row of its cells, counted from the top of the page, after skipping the rows
// of its documentation. Reads ShowDocumentation and the entries as they are at the call, so a
// later change to either needs a new layout. Only the first m_linesOnPage entries of m_rowOfLine
// count; the one after them may belong to a line that did not fit.
void TLdViewerData::LayoutRows()
{
    m_rowOfLine.fill(0);
    int s = 0;
    int scanned = 0;
    bool over = false;
    // The loop ends once the rows are used up, so only the last line scanned can reach past the
    // page. With 5 rows, a first line with 2 documentation rows stands in row 2; a second with 3
    // would stand in row 6 and is dropped.
    for (int i = 0; i < MaxRows && s < m_rows && m_firstLine + i < Lines; ++i) {
        s += documentationRows(m_firstLine + i);
        m_rowOfLine[size_t(i)] = s;
        ++s;
        ++scanned;
        over = s > m_rows;
    }
    m_linesOnPage = over ? scanned - 1 : scanned;
    // A first line whose documentation is taller than the page would leave the page
    // empty and the listing would never get past it: the line is shown in the last row,
    // its documentation cut above it.
    if (m_linesOnPage == 0 && scanned > 0 && m_rows > 0) {
        m_linesOnPage = 1;
        m_rowOfLine[0] = m_rows - 1;
    }
}

// The cursor is moved even when -1 is returned: it then stands at the nearest valid cell.
int TLdViewerData::SetCursor(int line, int column)
{
    m_cursorLine = std::clamp(line, 0, Lines - 1);
    m_cursorColumn = std::clamp(column, 0, Columns - 1);
    return m_cursorLine != line || m_cursorColumn != column ? -1 : 0;
}

// A new first line changes which documentation falls on the page, so the rows are laid out again.
void TLdViewerData::SetFirstLine(int line)
{
    m_firstLine = std::clamp(line, 0, Lines - 1);
    LayoutRows();
}

void TLdViewerData::SetBlackAndWhite()
{
    FillColor = CursorColor = LineColor = LabelColor = OperandColor = DocColor = Black;
    BackColor = DocBackColor = White;
    SelBackColor = Silver;
}

// Both corners are inclusive, so the rectangle is one pixel wider and higher than the cell and
// shares its right and bottom edges with the neighbours.
QRect TLdViewerData::CellRect(int line, int column) const
{
    const int index = line - m_firstLine;
    if (index < 0 || index >= m_linesOnPage || column < 0 || column >= Columns)
        return {};
    const int left = m_x0 + column * m_cellWidth;
    const int top = m_y0 + m_rowOfLine[size_t(index)] * m_cellHeight;
    return QRect(QPoint(left, top), QPoint(left + m_cellWidth, top + m_cellHeight));
}

QRect TLdViewerData::LineRect(int line) const
{
    const QRect first = CellRect(line, 0);
    if (first.isNull())
        return {};
    return QRect(first.topLeft(), QPoint(m_x0 + Columns * m_cellWidth, first.bottom()));
}

int TLdViewerData::DocumentationRect(int line, QRect &rect) const
{
    const int rows = documentationRows(line);
    const QRect cell = CellRect(line, 0);
    if (rows == 0 || cell.isNull())
        return -1;
    // Held at the top of the page for a first line whose documentation is taller than the page;
    // the block is then lower than its rows ask for.
    const int top = std::max(cell.top() - rows * m_cellHeight, m_y0);
    rect = QRect(QPoint(m_x0, top), QPoint(m_x0 + Columns * m_cellWidth, cell.top()));
    return 0;
}

// ---- one cell ----

void TLdCellDraw::RunSymbol(int line, int column, const SymbolStep *steps)
{
    const QRect r = CellRect(line, column);
    if (r.isNull() || !m_canvas || !steps)
        return;
    LadderSymbols::CellPen pen{r.left(), r.top(), m_cellWidth, m_cellHeight, m_penX, m_penY};
    StepCanvas canvas(*m_canvas, *this);
    LadderSymbols::Run(steps, pen, m_label, canvas);
    m_penX = pen.penX;
    m_penY = pen.penY;
}

// Draws in layers: background, symbol, links, input stub, then operand text on top. A null
// operandText means the cell's own text, while an empty string writes none.
int TLdCellDraw::DrawCell(int line, int column, const QString *operandText)
{
    const LadderCell *cell = CellAt(line, column);
    const QRect r = CellRect(line, column);
    if (!cell || r.isNull() || !m_canvas)
        return LadderStatus::InvalidCell;
    // Fills exactly one cell size, one pixel less than CellRect each way, so the shared right and
    // bottom edges are left to the neighbours.
    if (EraseCells)
        m_canvas->fillRect(QRect(r.left(), r.top(), m_cellWidth, m_cellHeight), ColorFromWindowColor(BackColor));

    const int code = ElementCode(*cell);
    const LadderSymbolRow *row = code < LadderSymbols::EndState ? LadderSymbols::Find(code) : nullptr;
    if (!row) {
        // Cleared so that the caption of the cell drawn before does not appear here. Links and
        // operand text are not drawn for such a cell.
        m_label.clear();
        RunSymbol(line, column, LadderSymbols::CrossedRung);
        return LadderStatus::InvalidSymbol;
    }
    m_label = QString::fromLatin1(row->text);

    double factor = 0.05;
    const int height = ElementHeight(*cell);
    const int rowInElement = ElementRow(*cell);
    if (height <= 1) {
        RunSymbol(line, column, row->steps);
    } else {
        // An element of several rows is put together from a top, a middle and a bottom part: with
        // height 4 its rows use parts 3, 4, 4 and 5.
        const int part = rowInElement == 0 ? 3 : (rowInElement == height - 1 ? 5 : 4);
        RunSymbol(line, column, LadderSymbols::Parts[part]);
        factor = 0.5;
    }
    if (HasLinkDown(*cell))
        RunSymbol(line, column, LadderSymbols::LinkDown);
    if (HasLinkUp(*cell))
        RunSymbol(line, column, LadderSymbols::LinkUp);
    if (rowInElement != 0 && HasInput(*cell))
        RunSymbol(line, column, LadderSymbols::InputStub);

    // Declared outside the block because operandText may point to it until the text is drawn.
    QString own;
    if (!operandText) {
        TBaseLadElement::OperandText(*cell, own);
        operandText = &own;
    }
    if (!operandText->isEmpty()) {
        // Inside a box the operand keeps clear of the box's side lines by a margin that
        // grows with the cell, so that no resolution lets its first glyph touch the left one.
        const int margin = height > 1 ? std::max(2, roundHalf(m_cellWidth * 0.04)) : 1;
        // The text starts a tenth of the cell in, plus the margin, and the margin is taken off the
        // clip on both sides. In a 100-pixel box cell the margin is 4, the text starts at 14 and
        // the clip is 80 - 8 = 72 wide.
        const int x = int(std::trunc(m_cellWidth * 0.1 + 0.5 + r.left())) + margin;
        const int y = int(std::trunc(m_cellHeight * factor + r.top() + 0.5));
        const QRect clip(x, y, std::max(roundHalf(m_cellWidth * 0.8) - 2 * margin, 1), std::max(m_cellHeight / 4, 1));
        const QColor before = m_canvas->fontColour();
        m_canvas->setFont(m_canvas->font(), ColorFromWindowColor(OperandColor));
        m_canvas->drawTextClipped(clip, x, y, *operandText);
        m_canvas->setFont(m_canvas->font(), before);
    }
    return 0;
}

// ---- page ----

TLdViewer::TLdViewer(ReportCanvas *canvas) : TLdCellDraw(canvas)
{
    // With a canvas given, this already sets the cell font on it, so creating a viewer changes the
    // canvas.
    SetRect(0, 0, 199, 199);
}

// Does no layout of its own, so SetRect or SetFirstLine has to follow a load for the rows to
// reflect the loaded documentation.
int TLdViewer::LoadFromFile(const QString &path, const std::optional<QByteArray> &expectedPassword,
                            int expectedProjectId)
{
    return TLdCellDraw::LoadFromFile(path, expectedPassword, expectedProjectId);
}

void TLdViewer::DrawPage()
{
    DrawFrame();
    DrawCells();
}

// Fills only the strips beside the grid, since DrawCell erases the cells themselves. Puts the pen
// colour back at the end.
void TLdViewer::DrawFrame()
{
    if (!m_canvas)
        return;
    const QColor pen = m_canvas->penColour();
    const QColor back = ColorFromWindowColor(BackColor);
    const int gridRight = m_x0 + Columns * m_cellWidth;
    m_canvas->fillRect(QRect(QPoint(m_left, m_top), QPoint(m_x0 - 1, m_bottom)), back);
    m_canvas->fillRect(QRect(QPoint(gridRight + 1, m_top), QPoint(m_right, m_bottom)), back);
    m_canvas->setPenColour(ColorFromWindowColor(LineColor));
    const int leftRail = m_x0 - 7;
    const int rightRail = gridRight + 4;
    m_canvas->drawLine(leftRail, m_y0, leftRail, m_bottom);
    m_canvas->drawLine(rightRail, m_y0, rightRail, m_bottom);
    for (int r = 0; r < m_rows; ++r) {
        // Short lines at 0.65 of the row's height join the rails to the grid, in documentation
        // rows as well.
        const int y = int(std::trunc(m_cellHeight * 0.65 + 0.5 + r * m_cellHeight + m_y0));
        m_canvas->drawLine(leftRail, y, m_x0, y);
        m_canvas->drawLine(gridRight, y, rightRail, y);
    }
    m_canvas->setPenColour(pen);
}

// Leaves the documentation font set on the canvas so that the caller can draw with it; the caller
// has to save the font before and restore it after.
QStringList TLdViewer::documentationLines(int line, QRect &rect, int &lineHeight, int *printed)
{
    if (!m_canvas || DocumentationRect(line, rect) != 0)
        return {};
    const LadderDocEntry *doc = FindDocumentation(line);
    if (!doc)
        return {};
    const QFont before = m_canvas->font();
    // Measured before the font changes, so the line spacing is that of the cell font.
    lineHeight = std::max(m_canvas->textHeight(QStringLiteral("W")), 1);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    // pixelSize is -1 for a font set in points; a quarter of the cell is used then.
    courier.setPixelSize(before.pixelSize() > 0 ? before.pixelSize() : std::max(roundHalf(m_cellHeight * 0.25), 1));
    m_canvas->setFont(courier, ColorFromWindowColor(DocColor));

    // Two rows of 100-pixel cells with 25-pixel lines have a height of 201 and could hold 8 lines,
    // so the limit of 6 decides. In a block cut at the top of the page the height may decide
    // instead.
    const int maxLines = 3 * documentationRows(line);
    QString text = doc->Text;
    text.remove(QLatin1Char('\r'));
    // As many text lines as the block's height holds, at most three per row.
    const int room = std::min(maxLines, std::max(1, rect.height() / lineHeight));
    return WrapDocumentationLines(text.split(QLatin1Char('\n')), rect.width(), room,
                                  [this](const QString &t) { return m_canvas->textWidth(t); }, printed);
}

void TLdViewer::DrawDocumentation(int line)
{
    if (!m_canvas)
        return;
    const QFont before = m_canvas->font();
    const QColor colour = m_canvas->fontColour();
    QRect rect;
    int lineHeight = 1;
    const QStringList lines = documentationLines(line, rect, lineHeight, nullptr);
    if (lines.isEmpty()) {
        // The font may already have been changed although no line came back.
        m_canvas->setFont(before, colour);
        return;
    }
    int y = rect.top();
    // The bottom of the block is the first pixel row of the cells below, so drawing stops short of
    // it and the last line is cut if need be.
    for (int i = 0; i < lines.size() && y < rect.bottom(); ++i, y += lineHeight) {
        // Each text line is still kept to the block, whatever the printer's font measures.
        const QRect clip(rect.left(), y, rect.width(), std::min(lineHeight, rect.bottom() - y));
        m_canvas->drawTextClipped(clip, rect.left(), y, lines[i]);
    }
    m_canvas->setFont(before, colour);
}

int TLdViewer::PrintedDocumentationCharacters(ReportCanvas &canvas, int cell, const QString &text, int rows)
{
    const int height = std::clamp(rows, 1, LadderDocEntry::MaxHeight);
    // Saved before the viewer exists, because its constructor already changes the canvas font.
    const QFont before = canvas.font();
    const QColor colour = canvas.fontColour();
    // One documented line at the top of a listing as wide as `cell` makes its cells.
    TLdViewer viewer(&canvas);
    viewer.ShowDocumentation = true;
    // Comes before SetRect, whose layout reads the height of the entry.
    viewer.NewDocumentation(0, height, text);
    const int side = std::max(cell, 1);
    // Chosen so that the geometry gives back the wanted cell: side 40 makes the right edge 413,
    // and (413 - 13) / 10 = 40. The two extra rows leave room for the ladder line below its
    // documentation.
    viewer.SetRect(0, 0, Columns * side + 13, (height + 2) * side - 1);
    QRect rect;
    int lineHeight = 1, printed = 0;
    viewer.documentationLines(0, rect, lineHeight, &printed);
    canvas.setFont(before, colour);
    return printed;
}

// Documentation goes first, so that the cells draw over the pixel row they share with its block.
void TLdViewer::DrawCells()
{
    for (int i = 0; i < m_linesOnPage; ++i) {
        const int line = m_firstLine + i;
        if (ShowDocumentation)
            DrawDocumentation(line);
        for (int column = 0; column < Columns; ++column) {
            const LadderCell *cell = CellAt(line, column);
            if (!cell)
                continue;
            QString text;
            TBaseLadElement::OperandText(*cell, text);
            if (OnOperandText)
                OnOperandText(line, column, text);
            // The text goes by pointer even when the hook has emptied it, so DrawCell does not
            // fall back to the cell's own text.
            DrawCell(line, column, &text);
        }
    }
}
