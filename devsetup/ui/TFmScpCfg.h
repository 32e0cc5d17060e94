#pragma once

#include "comm/ScpCommSettings.h"

#include <QDialog>
#include <QHash>

#include <functional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class SerialPortDirectory;
class TRadioGroup;

// The PC communication driver settings: the channel the PC reaches its controllers by
// (serial port directly, by telephone or radio modem, RS-485, or Ethernet by TCP/UDP
// channels or the communication server), the SCP timing, the modem strings, the
// Ethernet channels and the links from stations to channels. It edits the caller's
// record in place; OK checks the whole record as the settings reader would and stays
// open on a refusal, so nothing invalid reaches the file. The COM number is shown with
// the device it opens; a machine port or a typed device path may be chosen for it.
class TFmScpCfg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 16040;
    static constexpr int PortCount = 256;

    // `ports` may be null: the COM numbers are then shown without devices.
    TFmScpCfg(QWidget *owner, ScpCommSettings &record, SerialPortDirectory *ports = nullptr);

    int Fill(const ScpCommSettings &record);
    int Collect(ScpCommSettings &record, bool &changed);
    // 0 after OK, or the code the check refused the settings with (the window stays open).
    int OwnError() const { return m_ownError; }
    // OK was pressed on settings left as they were (the window then closes as cancelled).
    bool ConfirmedUnchanged() const { return m_confirmedUnchanged; }

    void RgModeClick();
    void rgCatClick();
    void BtDefaultClick();
    void lbChannelClick();
    void bbAddClick();
    void bbDelClick();
    void btAssoClick();
    void btClearClick();
    void lbChanClick();
    void sgLinksClick();
    void edtFailsChange();
    void cbTransportChange();
    void edtIPExit();
    // Chooses the device for the COM number shown: the number that already opens it,
    // else the shown number now opens it.
    void ChooseDevice(const QString &path);
    // The device the COM number opens, with the changes not yet confirmed.
    QString DeviceOf(int port) const;

    // The check of the collected record (default: the settings reader's own check).
    std::function<int(const ScpCommSettings &)> Validate;

    QTabWidget *PageControl;
    QWidget *TsCtrl, *TsSerial, *TsModem, *TsModem2, *TsRadio, *TsRs485, *TsEthernet, *TsLinks, *TsServer, *TsGlobal;
    TRadioGroup *rgCat, *rgEth, *rgSer, *RgParity, *RgStop, *RgData;
    QComboBox *CbPort, *CbDevice, *CbBaud, *CbMPort, *cbTransport;
    QLineEdit *EdFone, *EdT, *EdR, *EdI, *EdD, *EdP, *EdH, *EdA;
    QCheckBox *CbAutoCon, *cbBroadcast;
    QLineEdit *EdNbytes, *EdTPortOn, *EdTPortOff, *EdNullB, *EdTRNet, *EdTRemNet;
    QLineEdit *EdClass, *EdName, *EdFile, *EdHostName, *EdIP, *EdPort, *EdSokTmo;
    QLineEdit *edMaxPack, *edConRetry, *edFrameRetry, *edThreadTmo, *edDlyStartTx, *edConTmo, *edFrameTmo,
        *edIntCharTmo;
    QListWidget *lbChannel, *lbChan;
    QPushButton *bbAdd, *bbDel, *btAsso, *btClear, *BtDefault;
    QLineEdit *edtIP, *edtPort, *edtFails, *edtRespTmo, *edtConTmo, *edtTraTmo;
    QTableWidget *sgLinks;
    QDialogButtonBox *Buttons;
    QList<QWidget *> GlobalSerialOnly;

public slots:
    void accept() override;

private:
    // False, the user told and the field focused, when a typed port is past 65535.
    bool portsInRange();
    // The numbers the driver bounds, each checked against its range: the first outside it
    // is named with its page and range, its page shown and its text selected.
    bool fieldsInRange();
    void build();
    // The pages in tab order and the buttons below them; `build` runs them.
    void buildControllerPage();
    void buildSerialPage();
    void buildModemPages();
    void buildRadioPages();
    void buildEthernetPage();
    void buildLinksPage();
    void buildServerPage();
    void buildGlobalPage();
    void buildButtons(QVBoxLayout *top);
    void fillPortItems();
    void showChannel(int index);
    void rebuildChannelLists(int select);
    void refreshLinkCells();
    void updateLinkButtons();
    int selectedChannel() const;
    int selectedStation() const;

    ScpCommSettings &m_record;
    ScpCommSettings m_work; // channels and links are edited here until OK
    SerialPortDirectory *m_ports;
    QHash<int, QString> m_pendingDevices;
    bool m_listsChanged = false;
    bool m_suppress = false;
    int m_ownError = 0;
    bool m_confirmedUnchanged = false;
};
