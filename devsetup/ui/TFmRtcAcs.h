#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QCalendarWidget;
class QLabel;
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
    // Whose clock the calendar and the picker show: the controller's as read, the
    // computer's, or a date and time changed by hand.
    QLabel *LbShown;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What a request to the controller holds while it waits.
    QList<QWidget *> commandControls() const;
    int readFirstGen(QDateTime &out);
    int setFirstGen(const QDateTime &when);
    // Reads the controller's clock; 0 or the communication status.
    int readController(QDateTime &out);
    // Shows `when` in the calendar and the picker, which then say nothing of a change by hand.
    void showClock(const QDateTime &when);
    void showFrom(const QDateTime &when, const QString &source);
    // A setting that went out and was not answered: says so, and reads the clock again
    // (and shows it) once the controller answers.
    void sayUnconfirmed(int status, const QDateTime &sent);

    int m_station;
    TMplComPort *m_port;
    std::unique_ptr<TController> m_controller;
    bool m_shown = false;
    bool m_showing = false;
    // The controller's clock read when the window was made, or the status of that read
    // (-2: the station did not answer the presence check, so no read was tried).
    QDateTime m_openingClock;
    int m_openingStatus = -2;
};
