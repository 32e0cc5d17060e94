#pragma once

#include "comm/TMplComPort.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Stresses the link to a list of stations: pass after pass a write test frame and a
// read test frame of fixed, stepped or random length to each station, with counts of
// frames and errors per direction, error percentages and a stamped log of every change
// of result; also a single connection check per station. Each frame waits for the
// controller in a local event loop that leaves the windows painting.
class TFmComTest : public QDialog
{
    Q_OBJECT
public:
    TFmComTest(QWidget *owner, int station, TMplComPort *port);

    void BtAddClick();
    void BtDelClick();
    void SbConnectClick();
    void SbIniciaClick();
    void sbResStatClick();
    void cbDelayClick();
    // One pass over the station list.
    void RunPass();

    struct Counters {
        int sent = 0, received = 0, sendErrors = 0, receiveErrors = 0;
    };
    const Counters &Statistics() const { return m_counts; }
    int Passes() const { return m_passes; }
    bool Running() const;
    // The station of a list item ("Endereço %03d": the number after the first space).
    static int StationOfItem(const QString &text);
    // Waits between frames (tests give one that does not wait).
    std::function<void(int ms)> Wait;
    // Called before connecting and before a test starts; false stops it (the caller has
    // said why). The link owner reopens a port that failed here.
    std::function<bool()> BeforeExchange;

    QComboBox *CbStation;
    QPushButton *BtAdd, *BtDel, *SbConnect, *SbInicia, *sbResStat, *BtClose;
    QCheckBox *CbWrite, *CbRead, *cxRandom, *cbDelay, *cxErrStop;
    QLineEdit *EdWLen, *edWInc, *EdRLen, *edRInc, *edTime, *edInter, *edErros;
    QLabel *StFEnv, *StFRec, *StEEnv, *StERec, *StPEnv, *StPRec, *stCurId;
    QPlainTextEdit *MeLog;

public slots:
    void reject() override;

private:
    void build();
    void showStatistics(int station);
    void log(const QString &text, bool stamped = true);
    void setStartCaption();
    int frameLength(QLineEdit *length, QLineEdit *step);
    // Waits for one request posted by `post` (-1 without a port); the window is not
    // closed meanwhile.
    int Await(const std::function<int(TMplComPort *, TMplComPort::AsyncDone)> &post);

    TMplComPort *m_port;
    Counters m_counts;
    int m_lastWrite = 0;
    int m_lastRead = 0;
    // The last statuses this window's log shows (0 before any): each failure counted is
    // logged at least once in the log the user sees.
    int m_loggedWrite = 0;
    int m_loggedRead = 0;
    int m_passes = 0;
    int m_testErrors = 0;
    bool m_waiting = false;
};
