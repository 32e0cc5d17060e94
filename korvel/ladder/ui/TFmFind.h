#pragma once

#include "korvel/ladder/OperandReplace.h"
#include "korvel/ladder/ui/FindRequest.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

// The modal "find and replace operands" dialog: finds the first use of an operand and,
// where the viewer allows editing, renumbers runs of operands.
class TFmFind : public QDialog
{
    Q_OBJECT
public:
    TFmFind(QWidget *owner, FindRequest &request);

    QLineEdit *FindEdit() const { return m_find; }
    QLineEdit *ReplaceEdit() const { return m_replace; }
    QLineEdit *QuantityEdit() const { return m_quantity; }
    QCheckBox *AdvancedBox() const { return m_advanced; }

    void FindClicked();
    void ReplaceClicked();

protected:
    void done(int result) override;

private:
    OperandReplace::Context context() const;
    // Fills the grids with the operands of the combo's type; with `rows`, only those
    // rows of grids already filled for the type.
    void FillGrids(const std::vector<int> *rows = nullptr);
    void FillGrid(QTableWidget *grid, int highest, int top, const std::vector<int> *rows);
    void AdvancedChanged(bool on);
    int typeOfCombo() const;

    FindRequest &m_request;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QLineEdit *m_quantity = nullptr;
    QPushButton *m_btFind = nullptr;
    QPushButton *m_btReplace = nullptr;
    QCheckBox *m_advanced = nullptr;
    QWidget *m_panel = nullptr;
    QComboBox *m_oper = nullptr;
    QTableWidget *m_src = nullptr;
    QTableWidget *m_dst = nullptr;
    int m_usedLines = 0;
};
