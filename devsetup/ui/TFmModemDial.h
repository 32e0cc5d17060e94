#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TScpThreadLayer;

// Tests the modem, dials a telephone number and hangs up, over the modem requests of
// the port's worker layer, showing the modem state the layer keeps. The number typed
// is given back to the caller, who remembers it while the program runs.
class TFmModemDial : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 16060;
    static constexpr int MaxPhone = 31;

    TFmModemDial(QWidget *owner, const QString &phone, int station, TScpThreadLayer *layer);

    void SbTestClick();
    void SbConnectClick();
    void SbDiscClick();
    void ShowState();
    // Shows a modem state the worker reported, as the layer's state is shown.
    void ShowModemState(int state);
    // The number after the window closed with "&Fecha"; `changed` when it differs.
    QString Phone() const { return m_phone; }
    bool PhoneChanged() const { return m_changed; }
    bool Connected() const { return m_connected; }
    static QString StateText(int state);

    QLineEdit *Edit;
    QLabel *StSts;
    QPushButton *SbConnect, *SbDisc, *SbTest, *BtOk;

public slots:
    void accept() override;

private:
    TScpThreadLayer *m_layer;
    QString m_phone;
    bool m_changed = false;
    bool m_connected = false;
};
