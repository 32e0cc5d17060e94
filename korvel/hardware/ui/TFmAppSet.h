#pragma once

#include "korvel/project/AppConfigStruct.h"
#include "korvel/hardware/AppSetupRules.h"
#include "korvel/hardware/FifoArea.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TAppProgram;
class TFifoCfg;

// The program setup: timer resolution, analog scan, PID scan time, the NVRAM and Flash
// allocation, the text count and the FIFOs (register models on the third generation),
// edited on a copy of the project descriptor; what may be edited depends on the
// controller generation. OK validates, asks and checks the Flash budget, then copies the
// descriptor back and posts 51262 / 8; OK without a change closes as Cancel.
class TFmAppSet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 41220;
    static constexpr int ErrValue = 30016;
    static constexpr int ErrFifoText = 30029;

    TFmAppSet(QWidget *mainWindow, TAppProgram *program);

    // True when the edit is disabled or holds a whole number 0..maximum (then stored).
    bool ConvertValue(QLineEdit *edit, uint16_t &field, int maximum);
    // Reads the controls into the copy: 0, ErrValue or ErrFifoText.
    int ConsistData();
    void edStringsChange();
    void cbFifosNoChange(int index);
    void cbDataCoClick();
    void PageControl1Change(int index);
    int Generation() const { return m_generation; }
    const AppConfigStruct &Copy() const { return m_copy; }
    const FifoArea &Fifos() const { return m_fifo; }

    QTabWidget *PageControl1;
    QWidget *tsGeral, *tsNvram, *tsFlash, *tsString, *tsFifos;
    QComboBox *CbTmr, *CbAqu;
    QLabel *LbAnalog;
    QLineEdit *edPidScan;
    QLineEdit *EdNvR, *EdNvM, *EdNvD, *edNvX, *EdNvL;
    QLineEdit *EdOfR, *EdOfM, *EdOfD, *edOfX, *EdOfL;
    QLineEdit *EdBdR, *EdBdM, *EdBdD, *EdBdL;
    QLineEdit *edStrings;
    QLabel *stLastM, *lbFifosNo;
    QComboBox *cbFifosNo;
    QCheckBox *cbDataCo;
    std::array<TFifoCfg *, FifoArea::Records> Frames{};
    QPushButton *BtOk, *BtCancel, *BtHelp;

protected:
    void done(int result) override;

private:
    // The pages in tab order; the constructor runs them.
    void buildGeneralPage();
    void buildNvramPage();
    void buildFlashPage();
    void buildStringPage();
    void buildFifoPage();
    void fill();
    void enableByGeneration();
    // 0: the dialog may close with the copy stored; 1: close as cancelled; -1: stay open.
    int FormClose();
    QLineEdit *numberEdit(const char *name);

    QWidget *m_main;
    TAppProgram *m_program;
    AppConfigStruct m_copy;
    FifoArea m_fifo;
    int m_generation = 0;
    AppSetupRules::FlashLimits m_limits;
    bool m_changed = false;
    int m_firstFifoPage = -1;
};
