#pragma once

#include "korvel/online/OperandValues.h"

#include <QByteArray>
#include <QFrame>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSplitter;
class QTabBar;
class QTimer;
class QWidget;
class ControllerSession;
class TGIIPlcAccess;
class TMplComPort;
class TOperandDescription;

// The variable dump frame: one tab per operand type of the controller's generation, a
// page of consecutive values refreshed once a second beside their descriptions, one
// value edited in place and written, over the session's port and its access to the later
// generations (the texts).
class TfrControllerDump : public QFrame
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 60;
    static constexpr int UnspecifiedFailure = -1;

    struct Page {
        int kind = -1; // OperandValues::Kind, -1 no page
        QChar letter;
        bool probed = false;
        int first = 0;
        int highest = -1;
        int size = 0;
        int precision = -1;
        bool hexAllowed = false;
        bool hexOn = false;
        QByteArray buffer;
        // The first index the buffer holds values of (-1: none read).
        int bufferFirst = -1;
    };

    TfrControllerDump(QWidget *parent, const QString &descriptionPath, const ControllerSession &session, int station);
    ~TfrControllerDump() override;

    int Generation() const { return m_generation; }
    const Page &CurrentPage() const { return m_pages[size_t(m_tab)]; }
    int Lines() const { return m_lines; }
    // Selects the tab whose page holds `kind`; false when there is none.
    bool SelectKind(OperandValues::Kind kind);
    void ShowPage();
    void tmScanTimer();
    // Opens the in-place edit over a value line (the memo's double-click).
    void EditLine(int line);
    void EdBoxEnter();
    void CbListEnter();
    void Layout();
    // A read of the frame's own is outstanding (the page's values or its range probe).
    bool ReadPending() const { return m_reading; }
    // The values shown are old: the last read failed, or it is late.
    bool Stale() const { return m_stale; }
    // A user command (a value written) is waiting for the controller.
    bool CommandRunning() const { return m_command; }

    std::function<void()> OnClose;
    // Called when a user command has ended.
    std::function<void()> OnCommandEnd;

    QWidget *pnDump = nullptr;
    QPlainTextEdit *meDump = nullptr;
    QScrollBar *sbDump = nullptr;
    QSplitter *Splitter1 = nullptr;
    QPlainTextEdit *meDesc = nullptr;
    QLineEdit *edBox = nullptr;
    QTabBar *TabControl1 = nullptr;
    QComboBox *cbList = nullptr;
    QComboBox *CbPrec = nullptr;
    QCheckBox *cbHexa = nullptr;
    QPushButton *btClose = nullptr;
    QTimer *tmScan = nullptr;
    // The station that does not answer and its port, shown while it does not.
    QLabel *lbLine = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a read was posted for: its answer is shown only while the page still shows it.
    struct ScanKey {
        int tab = -1;
        int first = 0;
        int count = 0;
        bool operator==(const ScanKey &) const = default;
    };
    void GenerationRead(int generation, TGIIPlcAccess *gii);
    void Probe(int tab);
    void ProbeDone(int tab, const OperandValues::ProbeResult &r);
    ScanKey CurrentKey() const;
    void StartScan();
    void ScanValuesDone(const ScanKey &key, int status, const QByteArray &values);
    void ScanTextDone(const ScanKey &key, int row, int status, const QByteArray &record, QStringList lines,
                      bool stopped);
    // After an answer: the current page's range when it has none yet.
    void ReadEnded();
    // Shows a page's lines; `status` the read's (0: read now, the lines current).
    void ShowScan(const QStringList &lines, int status);
    // The line under the page for a read's status: shown for a station that does not answer.
    void ShowLine(int status);
    void SetCommandControls(bool enabled);
    void WriteDescriptions();
    void HideEdit();
    void TabChanged(int tab);
    QString ValueLine(const Page &p, int line, bool failed) const;
    Page &page() { return m_pages[size_t(m_tab)]; }

    TMplComPort *m_port;
    int m_station;
    int m_generation = 4;
    std::array<Page, 5> m_pages;
    int m_tab = 1;
    int m_lines = 1;
    int m_editLine = -1;
    bool m_editing = false;
    bool m_reading = false;
    bool m_stale = false;
    bool m_command = false;
    bool m_ready = false;
    int m_normalWidth = 185;
    int m_textWidth = 185 + 380;
    std::unique_ptr<TOperandDescription> m_desc;
    TGIIPlcAccess *m_gii = nullptr; // the session's, but for the first generation
};
