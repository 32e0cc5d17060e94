#pragma once

#include "devsetup/DeviceNetSearch.h"

#include <QDialog>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QWidget;

// Finds the dual-port and third-generation controllers on the local network by one
// broadcast, lists them, and talks to the one chosen, addressed by its MAC address:
// it makes the device signal itself, or reads its communication setup, opens the
// device's setup window on its Ethernet page and writes the result back.
class TfmGIIIDeviceEthCfg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MsgStartSearch = 1124;

    explicit TfmGIIIDeviceEthCfg(QWidget *owner);

    TDeviceNetAccess &Access() { return m_access; }

    void btSearchClick();
    void sgDevSelectCell(int row);
    void PopupMenu1Popup();
    void acBuzzerDeviceExecute();
    void acViewSetupExecute();
    // 0 or a status code; `reply` receives the reply's data.
    int DeviceCommand(int command, const QByteArray &data, int expected, QByteArray &reply, int timeoutMs);
    void AddDeviceRow(int index, const DeviceNetSearch::FoundDevice &device);
    void StepProgress(int step);

    QTabWidget *pcSearch;
    QWidget *tbSearch;
    QTableWidget *sgDev;
    QStatusBar *StatusBar1;
    QLabel *panels[5];
    QProgressBar *pBar;
    QPushButton *btSearch, *btOk;
    QMenu *PopupMenu1;
    QAction *acBuzzerDevice, *acViewSetup;

protected:
    bool event(QEvent *e) override;

private:
    bool selectedMac(std::array<uint8_t, 6> &mac) const;
    void setSearching(bool on);

    TDeviceNetAccess m_access;
    int m_selectedRow = -1;
};
