#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// Chooses the station address the PC reaches its controller at: 1..1023, or the global
// address 255 by the check box.
class TFmPrgPcSta : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 16030;
    static constexpr int GlobalStation = 255;

    TFmPrgPcSta(QWidget *owner, int currentStation);

    // The station chosen; -1 until a number is typed, and after Cancel.
    int Station() const { return m_chosen; }

    void EdStationChange();
    void CbGlobClick();
    void SbProgClick();
    void BitBtn1Click();

    QLineEdit *EdStation;
    QCheckBox *CbGlob;
    QPushButton *SbProg;
    QPushButton *BitBtn1;

private:
    int m_current;
    int m_chosen = -1;
};
