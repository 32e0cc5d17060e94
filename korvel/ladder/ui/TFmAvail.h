#pragma once

#include <QDialog>

class QTableWidget;
class TAppProgram;
class TCtrlAccess;
class TLdProgAcs;

// The modal table of the next free operand number of each class of operand, counted
// from a start number the user may change.
class TFmAvail : public QDialog
{
    Q_OBJECT
public:
    TFmAvail(QWidget *owner, const TLdProgAcs *program, const TAppProgram *project, const TCtrlAccess *hardware);
    QTableWidget *Grid() const { return m_grid; }
    void Recompute();

private:
    const TLdProgAcs *m_program;
    const TAppProgram *m_project;
    const TCtrlAccess *m_hardware;
    QTableWidget *m_grid = nullptr;
};
