#pragma once

#include "devsetup/ui/DeviceComForm.h"

class QTabBar;

// The communication part of the 144-byte setup base of the dual-port and third
// generations, guided by the device's 64-byte identification: station, packet
// redirection, the serial ports the identification declares with what each can do, and
// the Ethernet interface. A working copy is collected, checked and shown again on every
// change; the invalid and modified lights tell the state and OK with errors is refused.
// The two generations differ in offsets and in a few rules, given by their Layout.
class TfmLaterDeviceComCfg : public TDeviceComForm
{
    Q_OBJECT
public:
    struct Layout {
        bool thirdGeneration;
        int ports, name, ip, gateway, mask, connTimeout, retries, inactivity, targetGateway, targetMask, targetIp,
            targetPort, sockets;
        int rateCount;
        uint8_t invalidBaseBit; // 0: no invalid-base condition
    };
    static const Layout DuoLayout;
    static const Layout GIIILayout;

    TfmLaterDeviceComCfg(QWidget *owner, const Layout &layout, int tab, const QByteArray &description,
                         QByteArray &setup);

    void cbPortChange();
    void btDefaultClick();
    void cbPPE2AChange();
    void ShowBase() override;
    void TakeBase() override;
    bool CheckModified() override;

    // The channels that can redirect packets, in list order (codes 0 Ethernet .. 4 CBUS).
    const QList<int> &RedirectChannels() const { return m_redirect; }

    QWidget *tsEther, *tsLoader;
    QCheckBox *cbEther, *cbCBUS, *cbPpeSupport, *cbBridge, *cxAcceptB;
    QComboBox *cbPPE1A, *cbPPE1B, *cbPPE2A, *cbPPE2B, *cbLdBaud;
    QLabel *lbUnaChan, *lbTimeout, *stLdBaud, *stLdProtocol;
    // Says why nothing of a channel can be set when the controller describes none.
    QLabel *lbNoChannel = nullptr;
    QLineEdit *edDevice, *edIPAddress, *edGateway, *edMask, *edConnectionTimeout, *edRetry, *edTargetAddress,
        *edTargetGateway, *edTargetMask, *edTargetPortNumber, *edPortNumber, *edInactiveTimeout;
    QComboBox *cbAppProtocol, *cbOperationMode, *cbTransportProtocol, *cbAcceptB, *cbConnectionMode;
    QTabBar *ttSockets;

protected:
    const QByteArray &protocolRecord() const override { return m_description; }
    // The third generation's record carries a checksum of the bytes after it.
    void sealRecord() override;
    int heldScope(const QLineEdit *edit) const override;
    QWidget *scopeChooser(const QLineEdit *edit) const override;

private:
    void build(int tab);
    // The pages in tab order, then the signal connections; `build` runs them.
    void buildGlobalPage();
    void buildPortPage();
    void buildEthernetPage();
    void buildLoaderPage();
    void connectFields();
    int portBlock() const;
    int descriptor(int port) const;
    int socketAt(int index) const;
    bool takePort(bool &invalid);
    void takeEthernet(bool &invalid);
    void showEthernet();
    QString delayText(int characters, double characterTime) const;

    const Layout m_layout;
    QByteArray m_description;
    int m_socket = 0;     // socket shown on the Ethernet tab
    QList<int> m_portItems; // serial port of each cbPort item
    QList<int> m_redirect;
};

// The dual-port generation's window: two serial ports and, on some devices, Ethernet.
class TfmDuoDeviceComCfg : public TfmLaterDeviceComCfg
{
    Q_OBJECT
public:
    TfmDuoDeviceComCfg(QWidget *owner, int tab, const QByteArray &description, QByteArray &setup)
        : TfmLaterDeviceComCfg(owner, DuoLayout, tab, description, setup)
    {
    }
};

// The third generation's window: up to three serial ports, Ethernet with three sockets,
// CBUS, redirection between channel pairs and the loader's serial rate.
class TfmGIIIDeviceComCfg : public TfmLaterDeviceComCfg
{
    Q_OBJECT
public:
    TfmGIIIDeviceComCfg(QWidget *owner, int tab, const QByteArray &description, QByteArray &setup)
        : TfmLaterDeviceComCfg(owner, GIIILayout, tab, description, setup)
    {
    }
};
