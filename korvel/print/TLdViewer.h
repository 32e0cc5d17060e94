#pragma once

#include "korvel/ladder/LadderSymbols.h"
#include "korvel/ladder/TLadDocAcs.h"
#include "korvel/project/AppPreferences.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class ReportCanvas;

// The page geometry of a printed ladder listing: ten square cells per ladder line
// between two power rails, and which ladder lines (with their documentation above them)
// fit on the page. Draws in the device pixels of the canvas it is given.
class TLdViewerData : public TLadDocAcs
{
public:
    static constexpr int MaxRows = 30;
    static constexpr int Columns = 10;

    explicit TLdViewerData(ReportCanvas *canvas = nullptr);

    // The rectangle in pixels on the canvas held; computes the geometry and the rows.
    virtual void SetRect(int left, int top, int right, int bottom);
    virtual void SetCanvasRect(ReportCanvas *canvas, int left, int top, int right, int bottom);
    // Decides which ladder lines, counted from the first line, fit on the page.
    virtual void LayoutRows();
    // Clamps to lines 0..2999 and columns 0..9: -1 when it had to clamp, else 0.
    virtual int SetCursor(int line, int column);

    void SetFirstLine(int line);
    // The ladder colours of the preferences (all black until set).
    void SetColours(const std::array<uint32_t, PreferenceColourCount> &colours);
    // Black drawing on white, the selection silver.
    void SetBlackAndWhite();

    // Pixel rectangles of a cell and of a whole ladder line shown on the page (ladder
    // line numbers); empty for a line the page does not show.
    QRect CellRect(int line, int column) const;
    QRect LineRect(int line) const;
    // The rows of documentation directly above a line shown on the page: 0, or -1 when
    // the line has none (or documentation is not shown).
    int DocumentationRect(int line, QRect &rect) const;

    int FirstLine() const { return m_firstLine; }
    int LinesOnPage() const { return m_linesOnPage; }
    int Rows() const { return m_rows; }
    int RowOfLine(int index) const { return m_rowOfLine[size_t(index)]; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    int X0() const { return m_x0; }
    int Y0() const { return m_y0; }
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Right() const { return m_right; }
    int Bottom() const { return m_bottom; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int CursorLine() const { return m_cursorLine; }
    int CursorColumn() const { return m_cursorColumn; }
    ReportCanvas *Canvas() const { return m_canvas; }

    bool ShowDocumentation = true;
    // Colours as the settings store them (0x00BBGGRR), from the ladder preferences.
    quint32 FillColor, CursorColor, LineColor, LabelColor, OperandColor, BackColor, DocColor, SelBackColor,
        DocBackColor;

protected:
    // The documentation rows of a line when documentation is shown, else 0.
    int documentationRows(int line) const;

    ReportCanvas *m_canvas;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    int m_firstLine = 0;
    int m_width = 0, m_height = 0;
    int m_x0 = 0, m_y0 = 0;
    int m_rows = 0;
    int m_linesOnPage = 0;
    int m_cellWidth = 0, m_cellHeight = 0;
    int m_cursorLine = 0, m_cursorColumn = 0;
    std::array<int, MaxRows> m_rowOfLine{};
};

// Draws one cell: the element's symbol through the ladder symbol steps, its links and
// its operand text.
class TLdCellDraw : public TLdViewerData
{
public:
    using TLdViewerData::TLdViewerData;

    // 30600 when the cell does not exist (or is not on the page), 30619 for an element
    // code without symbol (drawn as the undefined element), else 0. Without `operandText`
    // the cell's own operand text is written.
    int DrawCell(int line, int column, const QString *operandText = nullptr);
    // Runs a step list in the cell's rectangle.
    void RunSymbol(int line, int column, const SymbolStep *steps);

    // Each cell is filled with the background before its symbol is drawn.
    bool EraseCells = true;

protected:
    int m_penX = 0, m_penY = 0;
    QString m_label;
};

// Draws the rails and every cell of a page, with the rung documentation above its lines.
class TLdViewer : public TLdCellDraw
{
public:
    // May replace the operand text of a cell (line, column, text).
    using OperandTextHook = std::function<void(int line, int column, QString &text)>;

    // A provisional rectangle of 200 x 200 pixels.
    explicit TLdViewer(ReportCanvas *canvas);

    int LoadFromFile(const QString &path, const std::optional<QByteArray> &expectedPassword = std::nullopt,
                     int expectedProjectId = 0) override;

    void DrawPage();
    void DrawFrame();
    void DrawCells();
    // The documentation block of a line shown on the page (nothing when it has none).
    void DrawDocumentation(int line);
    // How many characters of a documentation text a block of `rows` rows prints (counted
    // as DocumentationCharacters counts them), laid out as a listing on `canvas` lays it
    // out with cells `cell` pixels wide: the measure the editor's hint gives.
    static int PrintedDocumentationCharacters(ReportCanvas &canvas, int cell, const QString &text, int rows);

    OperandTextHook OnOperandText;

private:
    // The printed lines of a line's documentation block in `rect`, in the font set on
    // the canvas for them; `printed` as WrapDocumentationLines gives it. Empty when the
    // line shows no block.
    QStringList documentationLines(int line, QRect &rect, int &lineHeight, int *printed);
};
