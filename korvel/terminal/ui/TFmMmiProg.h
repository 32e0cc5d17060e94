#pragma once

#include "korvel/project/MmiConfigStruct.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QGroupBox;
class TMmiApi;

// "Tela %d, Var: %d": one display field of an entry: data type, format, operand and
// its place and length on the display. Written back into the block on OK.
class TFmMmiProg : public QDialog
{
    Q_OBJECT
public:
    TFmMmiProg(QWidget *owner, int fieldIndex, int entryIndex, int list, TMmiApi *api);

    void CbTypeChange();
    void CbFormatChange();
    void accept() override;

    QComboBox *CbType;
    QComboBox *CbFormat;
    QLineEdit *EdId;
    QLineEdit *EdLine;
    QLineEdit *EdCol;
    QLineEdit *EdLen;
    QCheckBox *CbRefresh;
    QGroupBox *RgMode;
    QRadioButton *RbSupervision;
    QRadioButton *RbProgramming;

private:
    TMmiApi *m_api;
    int m_list;
    int m_index;
    int m_field;
    MmiFieldRecord m_copy;
    std::vector<int> m_typeIds;
    std::vector<int> m_formatIds;
};
