#pragma once

#include "korvel/project/MmiConfigStruct.h"

#include <QDialog>

#include <array>

class QComboBox;
class QTableWidget;

// The terminal's options: numeric precision and the operator and supervisor password
// levels with their operand ranges. Edits copies and writes them to the block on OK.
// Passwords are shown masked.
class TFmIHM1 : public QDialog
{
    Q_OBJECT
public:
    TFmIHM1(QWidget *owner, MmiConfigStruct *block);

    // Grid rows 1 (operator) and 2 (supervisor); columns 1 password, 2..7 the bounds.
    void SetCell(int row, int column, const QString &text);
    QString Cell(int row, int column) const;
    void RefreshGrid();
    void accept() override;

    QTableWidget *SgPw;
    QComboBox *CbId;
    QComboBox *CbMsg;

private:
    void setEditText(int row, int column, const QString &text);

    MmiConfigStruct *m_block;
    std::array<QString, 2> m_passwords;
    std::array<std::array<int32_t, 6>, 2> m_bounds{};
    bool m_refreshing = false;
};
