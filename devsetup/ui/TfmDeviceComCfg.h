#pragma once

#include <QByteArray>
#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TRadioGroup;
class TTrafficLight;

// The serial communication part of a second-generation controller's setup record:
// station, packet redirection between clusters of stations, and format, protocol,
// mode, flow control, delays and ASCII delimiters of COM1..COM3. It edits a working
// copy; every change collects the controls, checks the copy and shows it again; the
// invalid and modified lights tell the state, and OK with errors is refused.
class TfmDeviceComCfg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 16050;
    static constexpr int MsgPortChange = 1025;

    TfmDeviceComCfg(QWidget *owner, bool developer, QByteArray &record);

    void cbPortChange();
    void btDefaultClick();
    void cbClusterEnaClick();
    void cbBaudChange();
    void edDlyToEndChange();
    void edDlyToSendExit();
    void edCIdChange();
    bool FormCloseQuery();

    void ShowBase();
    void TakeBase();
    void TakePort();
    void ShowDelays();
    bool CheckModified();
    void UpdateView();

    bool Invalid() const { return m_invalid; }
    bool Modified() const { return m_modified; }
    const QByteArray &WorkingCopy() const { return m_work; }

    QTabWidget *Pages;
    QWidget *tsCom, *tsComX;
    QLineEdit *edId, *edCId, *edDlyToSend, *edDlyToEnd, *edSOF, *edEOF;
    QCheckBox *cbClusterEna, *cbCOM1, *cbCOM2, *cbCOM3;
    QComboBox *cbppe, *cbPort, *cbBaud, *cbProt;
    QLabel *lbCluster, *lbClusterId, *lbClusters, *stPtVer, *lbLoaderWarn, *lbEtherMsg, *lbASCII, *lbSOF, *lbEOF;
    QLabel *lbDlyToSend, *lbDlyToEnd;
    TRadioGroup *rgData, *rgParity, *rgStop, *rgFlux, *rgMode;
    TTrafficLight *InvalidLight, *ModifiedLight;
    QPushButton *BtOk, *BtCancel, *btDefault;

public slots:
    void accept() override;

protected:
    bool event(QEvent *event) override;

private:
    void build();
    int blockOffset(int port) const;
    int version() const;
    void setLights();

    QByteArray &m_record;
    QByteArray m_work;
    bool m_developer;
    bool m_busy = false;
    int m_port = -1; // selected port, -1 none
    std::array<bool, 3> m_portInvalid {};
    bool m_invalid = false;
    bool m_modified = false;
};
