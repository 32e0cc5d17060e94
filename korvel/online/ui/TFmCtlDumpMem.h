#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTimer;
class TMplComPort;
class ToolLinkWatch;

// "Dump de Memória": 256 bytes of the controller's address space as a hexadecimal and
// character dump, stepped, refreshed on request or every two seconds, and a run of bytes
// written. A maintenance window: its texts are fixed.
class TFmCtlDumpMem : public QDialog
{
    Q_OBJECT
public:
    TFmCtlDumpMem(QWidget *mainWindow, int station, TMplComPort *port);

    uint16_t StartAddress() const { return m_start; }
    // Reads the page from StartAddress() without waiting for it; the dump shows the answer.
    void Dump();
    // The window's read is outstanding.
    bool ReadPending() const { return m_reading; }
    void SelectAddMem();
    void CbKeyPress();
    void CbEnaRefClick();
    void TimerDumpMemTimer();
    // Scroll-bar actions (QAbstractSlider::SliderAction).
    void ScrollBar1Scroll(int action);
    void btChangeClick();

    QLabel *StaticText2 = nullptr;
    QPlainTextEdit *MemoM = nullptr;
    QScrollBar *ScrollBar1 = nullptr;
    QComboBox *CbM = nullptr;
    QCheckBox *CbEnaRef = nullptr;
    QPushButton *btChange = nullptr;
    QPushButton *BtCpOk = nullptr;
    QPlainTextEdit *meChange = nullptr;
    QTimer *TimerDumpMem = nullptr;
    // Why the dump shown is old (a failed read, a controller that does not answer).
    QLabel *LbStatus = nullptr;
    ToolLinkWatch *Watch = nullptr;
    // The dump shown is not the controller's memory now.
    bool Stale() const { return m_stale; }
    // The address the open change writes from: the dump's start when "Altera" opened it.
    uint16_t ChangeStart() const { return m_changeStart; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TakeAddress();
    void showOffline();
    void markStale(const QString &why);
    void PageRead(uint16_t start, int status, const QByteArray &bytes);
    void say(const QString &text, bool failure);
    void checkWritten(uint16_t start, const QByteArray &page);

    int m_station;
    TMplComPort *m_port;
    uint16_t m_start = 0;
    bool m_autoRefresh = false;
    bool m_reading = false;
    // A read was asked while one was outstanding: the outstanding answer is old.
    bool m_again = false;
    bool m_stale = false;
    uint16_t m_changeStart = 0;
    // Bytes just written from m_written.start: the next page read from there checks them.
    struct Written
    {
        uint16_t start = 0;
        QByteArray values;
    } m_written;
};
