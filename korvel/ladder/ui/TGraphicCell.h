#pragma once

#include "korvel/ladder/TBaseLadElement.h"

#include <QColor>
#include <QPoint>
#include <QString>

class QPainter;

// The drawing of one visible ladder cell: its rectangle in the viewer, its colours and
// the program cell it shows (not owned; null until the first row build).
class TGraphicCell : public TBaseLadElement
{
public:
    TGraphicCell(int row, int column);

    // Width max(size, 30), height size.
    void SetSize(int size);
    // Draws the cell with the painter's current brush as background. `operandText`
    // null: the cell's own operand text. `state` 128: by the element code. 0, 30600
    // (no program cell) or 30619 (no symbol: the crossed rung is drawn).
    int Draw(QPainter &painter, const QString *operandText, int state, const QColor &background);
    void DrawCursor(QPainter &painter, bool dotted) const;

    // Qt's raster engine hands a fill or a line of 96 scan lines or more to its thread
    // pool and waits for it, which on a busy machine costs whole frames: tall fills and
    // solid vertical lines are painted in bands of fewer lines, with the same pixels.
    static constexpr int PaintBand = 64;
    static void FillBanded(QPainter &painter, int left, int top, int width, int height, const QColor &colour);
    static void DrawLineBanded(QPainter &painter, QPoint from, QPoint to);
    // 0, 30600 or 30205 (element without symbol).
    int OperandTextOrigin(int &left, int &top) const;
    int TextHeight() const;

    int OriginX = 0, OriginY = 0;
    int Left = 0, Top = 0, Width = 30, Height = 0;
    const int Row;
    const int Column;
    int PenX = 0, PenY = 0;
    QColor FillColour;
    QColor CursorColour = QColor(255, 0, 0);
    QColor SymbolColour = QColor(0, 0, 0);
    QColor SymbolTextColour = QColor(128, 128, 128);
    QColor OperandColour = QColor(0, 0, 255);
    LadderCell *Cell = nullptr;
};
