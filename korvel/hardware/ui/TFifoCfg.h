#pragma once

#include <QFrame>

class FifoArea;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;
class QTableWidget;

// One FIFO record of the program setup's FIFO area, edited in place: its size in the
// Data Flash (not in register mode), the text index of its parameter string (with the
// data collector) and up to five fields of a data type and a quantity. The area is not
// owned. Grid rows 0..4 are the fields 00..04.
class TFifoCfg : public QFrame
{
    Q_OBJECT
public:
    TFifoCfg(QWidget *parent, bool registerMode, int index, FifoArea *area);

    void Refresh();
    void TrackBar1Change(int value);
    // Selecting a cell of a field row: column 1 puts the type list over it.
    void StringGrid1SelectCell(int row, int column);
    void cbTypeChange(int index);
    void cbFieldsChange(int index);
    // A quantity typed in column 2: a whole number 0..65535 is taken, anything else refused.
    void StringGrid1SetEditText(int row, const QString &text);
    void edFNInxChange(const QString &text);
    int Index() const { return m_index; }

    QSlider *TrackBar1;
    QLabel *stSize, *lbSize, *lbUsed;
    QProgressBar *ProgressBar;
    QLabel *lbText;
    QLineEdit *edFNInx;
    QComboBox *cbFields;
    QTableWidget *StringGrid1;
    QComboBox *cbType;

private:
    bool m_registerMode;
    int m_index;
    FifoArea *m_area;
    int m_row = -1;
    bool m_refreshing = false;
};
