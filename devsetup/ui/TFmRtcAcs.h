#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QCalendarWidget;
class QPushButton;
class QTimeEdit;
class TController;
class TMplComPort;

// Reads and sets the real-time clock of the controller at a station: the later
// generations through the access object, the first through the service command. The
// calendar and the time picker hold the date and time shown.
class TFmRtcAcs : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 16070;

    TFmRtcAcs(QWidget *owner, int station, TMplComPort *port);
    ~TFmRtcAcs() override;

    void BtReadPcClkClick();
    void BtGetRTCClick();
    void BtSetRTCClick();
    // True when the station answered the presence check as a later generation.
    bool LaterGeneration() const { return bool(m_controller); }
    QDateTime Shown() const;
    void Show(const QDateTime &when);

    // The PC clock (tests fix it).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    QCalendarWidget *MCal;
    QTimeEdit *TimePick;
    QPushButton *BtReadPcClk, *BtGetRTC, *BtSetRTC, *BtClose;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What a request to the controller holds while it waits.
    QList<QWidget *> commandControls() const;
    int readFirstGen(QDateTime &out);
    int setFirstGen(const QDateTime &when);

    int m_station;
    TMplComPort *m_port;
    std::unique_ptr<TController> m_controller;
    bool m_shown = false;
};
