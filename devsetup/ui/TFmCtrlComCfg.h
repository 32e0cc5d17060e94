#pragma once

#include "comm/DeviceRecords.h"
#include "devsetup/GIChannelSetup.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TControllerAccess;
class TRadioGroup;

// The serial channels COM1 and COM2 of a first-generation controller: station, format,
// protocol, topology and cluster, read from its setup base when the window opens and
// written back on OK. The station is checked before it is cut to the base's byte, also
// when the user switches channels.
class TFmCtrlComCfg : public QDialog
{
    Q_OBJECT
public:
    TFmCtrlComCfg(QWidget *owner, int station, TControllerAccess *access);

    void CbCanalClick();
    void RgProtocoloClick();
    void RgClusterClick();
    void BtOrigClick();
    bool FormCloseQuery();
    bool BaseAvailable() const { return m_available; }
    const SetupBaseGI &Base() const { return m_base; }
    // The status of the write on OK (-1 before one ran).
    int WriteStatus() const { return m_writeStatus; }

    QTabWidget *Pages;
    QWidget *TsGeral, *TsFormato, *TsProtocolo, *TsCluster;
    QComboBox *CbCanal;
    QLineEdit *EdEstacao, *EdMask, *EdFilter;
    QLabel *StNroClu, *LbNoLink;
    TRadioGroup *RgBaud, *RgParidade, *RgStop, *RgTamanho, *RgModo, *RgTopologia, *RgProtocolo, *RgCluster;
    QCheckBox *CbRTS;
    QPushButton *BtOrig, *BtCancel, *BtOk;

public slots:
    void accept() override;

private:
    void build();
    void showPort(int port);
    GIChannelSetup::Channel shownChannel() const;
    int stationTyped(bool &isNumber) const;
    bool portChanged() const;
    void takePort();
    int checkShown() const;
    bool isExtended(int port) const;

    int m_station;
    TControllerAccess *m_access;
    SetupBaseGI m_base;
    bool m_available = false;
    int m_shown = -1;
    std::array<bool, 2> m_modified {};
    bool m_filling = false;
    int m_writeStatus = -1;
};
