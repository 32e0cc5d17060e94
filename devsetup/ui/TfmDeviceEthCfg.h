#pragma once

#include "devsetup/TVQ642Access.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QWidget;

// Finds the Ethernet modules on the network, shows them, and reads, edits and writes
// the setup of the one selected. The modal result is Accepted when a setup was written.
class TfmDeviceEthCfg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MsgStartSearch = 1124;

    explicit TfmDeviceEthCfg(QWidget *owner);

    TVQ642Access &Access() { return m_access; }
    bool Written() const { return m_written; }
    const Vq642Setup &Working() const { return m_work; }

    void BtSearchClick();
    void SgDevSelectCell(int row);
    void BtViewClick();
    void BtSaveClick();
    void BtDefaultClick();
    void BtOkClick();
    // False keeps the window open.
    bool FormCloseQuery();
    void EdOwnerChange();
    void EdOwnerExit();
    void CbTransportProtocolChange();
    void CbAppProtocolChange();
    void CbOperationModeChange();

    QTabWidget *pcDevSetup;
    QWidget *tbSearch;
    QWidget *tsEther;
    QTableWidget *sgDev;
    QStatusBar *StatusBar1;
    QLabel *panels[5];
    QProgressBar *progress;
    QPushButton *btSearch, *btView, *btSave, *btDefault, *btOk;
    QLineEdit *edOwner, *edDevice, *edIPAddress, *edGateway, *edMask, *edPortNumber, *edConnectionTimeout,
        *edTargetAddress, *edTargetPortNumber, *edTargetGateway, *edTargetMask;
    QLabel *stCtrlId;
    QComboBox *cbAppProtocol, *cbOperationMode, *cbTransportProtocol, *cbAcceptB, *cbConnectionMode;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void FillControls();
    // Takes every entry into the working copy; false when one is invalid.
    bool TakeEntries();
    bool Changed() const;
    void ReadSelected();
    QString SelectedMac() const;
    void StartProgress(int maximum);
    void setBusy(bool busy);
    void setTargetState(QWidget *edit, bool enabled);

    TVQ642Access m_access;
    Vq642Setup m_work;
    Vq642Setup m_read;
    bool m_filling = false;
    bool m_written = false;
    bool m_valid = true;
    int m_selectedRow = -1;
};
