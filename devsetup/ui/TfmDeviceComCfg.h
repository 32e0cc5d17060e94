#pragma once

#include "devsetup/ui/DeviceComForm.h"

#include <array>

// The serial communication part of a second-generation controller's setup record:
// station, packet redirection between clusters of stations, and format, protocol,
// mode, flow control, delays and ASCII delimiters of COM1..COM3. It edits a working
// copy; every change collects the controls, checks the copy and shows it again; the
// invalid and modified lights tell the state, and OK with errors is refused.
class TfmDeviceComCfg : public TDeviceComForm
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 16050;
    static constexpr int MsgPortChange = 1025;

    TfmDeviceComCfg(QWidget *owner, bool developer, QByteArray &record);

    void cbPortChange();
    void btDefaultClick();
    void edDlyToEndChange();
    void edCIdChange();

    void ShowBase() override;
    void TakeBase() override;
    void TakePort();
    void ShowDelays();
    bool CheckModified() override;

    QLabel *lbClusterId, *lbClusters, *lbEtherMsg, *lbASCII, *lbSOF, *lbEOF;
    QLabel *lbDlyToSend, *lbDlyToEnd;
    // Says why the shown port has no protocol.
    QLabel *lbNoProtocol;

protected:
    bool event(QEvent *event) override;
    const QByteArray &protocolRecord() const override { return m_work; }

private:
    void build();
    void buildGlobalPage();
    void buildPortPage();
    void connectFields();
    int blockOffset(int port) const;
    int version() const;
    bool takeDelays(int at, double characterTime);

    bool m_developer;
    std::array<bool, 3> m_portInvalid {};
};
