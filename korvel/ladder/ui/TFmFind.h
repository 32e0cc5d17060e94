#pragma once

#include "korvel/ladder/OperandReplace.h"
#include "korvel/ladder/ui/FindRequest.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;
class OperandRows;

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
    // Shows the request anew as a dialog made for it would, for a dialog kept between
    // opens (making one costs a window and thousands of grid rows' layout).
    void Reopen();

protected:
    void done(int result) override;

private:
    OperandReplace::Context context() const;
    // Takes the request's operand, type and rights into the fields and grids.
    void load();
    // Shows the operands of the combo's type in the grids; with `rows`, only those rows
    // change, of grids already showing the type.
    void FillGrids(const std::vector<int> *rows = nullptr);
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
    OperandRows *m_rows = nullptr; // both grids' rows
    QTableView *m_src = nullptr;
    QTableView *m_dst = nullptr;
    bool m_filling = false;
    QWidget *m_replaceLabel = nullptr;
    QWidget *m_quantityLabel = nullptr;
    QSize m_initialSize;
    int m_usedLines = 0;
};
