#pragma once

#include "korvel/project/LadderProjectQueries.h"
#include "korvel/ladder/ui/OperandDescParams.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTabBar;
class TAppProgram;
class TCtrlAccess;
class TDescGrid;

// The modal table of tags, descriptions and constant values of all operands of one
// type at a time: one tab per operand type, one row per operand number.
class TFmOpDesc : public QDialog
{
    Q_OBJECT
public:
    TFmOpDesc(QWidget *owner, OperandDescParams &params, const TCtrlAccess *hardware, const TAppProgram *project);

    TDescGrid *Grid() const { return m_grid; }
    QTabBar *Tabs() const { return m_tabs; }
    int CurrentType() const { return m_type; }
    // Commits the current cell's text: 0 or the refusal (shown).
    int CommitCurrent();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void ShowTab(int tab);
    void FillRow(int row);
    void ClearClicked();
    void CellChanged(int row, int column);
    bool IsMissing(int number) const;

    OperandDescParams &m_params;
    const TCtrlAccess *m_hardware;
    const TAppProgram *m_project;
    std::vector<int> m_tabTypes;
    QTabBar *m_tabs = nullptr;
    TDescGrid *m_grid = nullptr;
    QPushButton *m_clear = nullptr;
    int m_type = 0;
    int m_highest = -1;
    bool m_filling = false;
    std::vector<bool> m_used;
    LadderProjectQueries::Range m_retentive;
};
