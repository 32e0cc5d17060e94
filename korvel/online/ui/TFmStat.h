#pragma once

#include "korvel/project/CompileStatistics.h"

#include <QByteArray>
#include <QDialog>

class QLabel;
class QTableWidget;
class QTimer;
class ControllerSession;
class ProjectEnv;

// A pie of `used` out of `total`.
class TPieGauge : public QWidget
{
public:
    explicit TPieGauge(QWidget *parent = nullptr) : QWidget(parent) {}
    void setMaxValue(qint64 total);
    void setProgress(qint64 used);
    qint64 maxValue() const { return m_total; }
    qint64 progress() const { return m_used; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_total = 100;
    qint64 m_used = 0;
};

// The application statistics dialog: memory used by the compiled program per area, as
// a table and a pie of the selected rows, and for later-generation controllers the live
// scan time and watchdog and reset counters, read every two seconds without waiting (the
// answer fills them; "?" while it fails or is late, and a line under them says why).
// Where no base directory of the controller has been read yet, the first read asks for
// it (without waiting) before the status.
class TFmStat : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 41310;
    static constexpr int TimerMs = 2000;
    static constexpr int LaterTextArea = 16384;

    // Reads the live status through `session` (none: no live status) at the session's
    // station, for the generation of `env`.
    TFmStat(QWidget *owner, const CompileStatistics *statistics, ProjectEnv *env,
            const ControllerSession *session = nullptr);

    void FormCreate();
    void SgStaticsClick();
    void UpdateGauge(int firstRow, int rowCount);
    // Asks for the live status; the answer shows when it comes.
    void ReadLiveStatus();
    // The window's status read is unanswered.
    bool ReadPending() const { return m_reading; }
    void Timer1Timer() { ReadLiveStatus(); }
    // Shows the live fields from a status base of `generation` (2..4).
    void ShowLiveStatus(int generation, const QByteArray &status);

    QTableWidget *SgStatics;
    TPieGauge *CGauge1;
    QLabel *LbUsed;
    QLabel *LbDisp;
    QLabel *lbScan;
    QLabel *stWdt;
    QLabel *stRst;
    QLabel *LbScanTitle;
    QLabel *LbCounterWdt;
    QLabel *LbCounterRst;
    // Why the live fields show "?" (hidden while they show values).
    QLabel *lbLiveCause;
    QTimer *Timer1;

private:
    // The live fields unknown; `cause` is the failed read's status (0: the answer is late).
    void ShowUnknown(int cause = 0);
    // The live fields unknown because the station does not answer, said with its port.
    void ShowSilent();
    // The port is open (a lost line closes it).
    bool stationAnswers() const;
    // Posts the status read; 0 when posted.
    int PostStatusRead();
    int generation() const;
    int station() const;
    int32_t value(int n) const;

    const CompileStatistics *m_statistics;
    ProjectEnv *m_env;
    const ControllerSession *m_session;
    bool m_reading = false;
    // The generation whose live fields the window showed (0: none yet).
    int m_liveGeneration = 0;
};
