#pragma once

#include "comm/DeviceRecords.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class TControllerAccess;
class TMplComPort;

// Orders the maintenance work the controller's loader does at its next restart (serial
// channels to defaults, flash data base cleared, application deleted, non-volatile base
// cleared), kept as bits of the controller's setup base: shows the pending orders and
// writes new ones. The first generation keeps them in bytes 28 and 38 of its base, and
// they are written back in the layout they were read in.
class TFmLoaderFunc : public QDialog
{
    Q_OBJECT
public:
    // The modal result when the loader takes no commands.
    static constexpr int NoCommandSupport = 3;

    TFmLoaderFunc(QWidget *owner, int station, TMplComPort *port);
    ~TFmLoaderFunc() override;

    void BtCmdClick();
    int Generation() const { return m_generation; }
    const SetupBaseGI &BaseGI() const { return m_base; }
    // Waits before the result is shown (tests give one that does not).
    std::function<void(int ms)> Wait;

    QCheckBox *CbIniSetup, *CbIniCom, *CbClearDb, *CbDelApp, *CbClearNVR;
    QPushButton *BtCmd, *BtClose;
    QLabel *LbState;

private:
    void enableOrders(bool on);

    int m_station;
    TMplComPort *m_port;
    std::unique_ptr<TControllerAccess> m_access;
    int m_generation = 0;
    SetupBaseGI m_base;
    bool m_noSupport = false;
};
