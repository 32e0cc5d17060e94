#pragma once

#include <QTableWidget>

// The grid of the operand-description table: a table whose in-place editor stays
// open on the current cell and whose tag column takes upper-case tags only.
class TDescGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TDescGrid(QWidget *parent);
    // The text the in-place editor holds, or the cell's text when no editor is open.
    QString EditorText(int row, int column) const;
    // Closes an open editor, writing its text into the cell.
    void CloseEditor();
};
