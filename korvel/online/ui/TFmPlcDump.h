#pragma once

#include "korvel/online/DumpSettings.h"
#include "korvel/online/OperandValues.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QTimer;
class ControllerSession;
class TfrVariableLog;
class TGIIPlcAccess;
class TMplComPort;
class ToolLinkWatch;

// "Supervisão e coleta de dados": live R, M, D (L on the third generation) and X
// values of the connected controller in columns that scroll over the valid range, one
// value edited in place at a time, and the data log tab. Works over the session's port and
// its access to the later generations (the texts). Modeless; closing it asks the main
// window (49216) to free it.
class TFmPlcDump : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MsgFreeDump = 49216;
    static constexpr int HelpContext = 16000;

    TFmPlcDump(QWidget *mainWindow, DumpSettings *settings, int station, const ControllerSession &session);
    ~TFmPlcDump() override;

    // One column of a type.
    struct Column {
        OperandValues::Kind kind = OperandValues::R;
        int rows = 20;
        int highest = -1; // not available until probed
        QPlainTextEdit *memo = nullptr;
        QScrollBar *sb = nullptr;
        QComboBox *cb = nullptr;
        QCheckBox *acquire = nullptr;
        QCheckBox *hex = nullptr;
        QLineEdit *edit = nullptr;
        QByteArray values;
        // The values shown are old (greyed): the last read failed or is late.
        bool stale = false;
    };
    Column &column(OperandValues::Kind kind) { return m_cols[size_t(kind)]; }

    int Generation() const { return m_generation; }
    void TimerVarRMDTimer();
    void SbRChange(OperandValues::Kind kind);
    void CbKeyPress(OperandValues::Kind kind);
    // Opens the edit box over a row of a column (the memo's double-click).
    void EditRow(OperandValues::Kind kind, int row);
    void EdMKeyPress(OperandValues::Kind kind);
    void EdMExit(OperandValues::Kind kind);
    void CxBClick(OperandValues::Kind kind);
    // A read of the window's own is outstanding (values or the range probe).
    bool ReadPending() const { return m_reading; }
    // The ranges of the types are known (or their probe failed).
    bool Probed() const { return m_probed; }

    QTabWidget *PgVar = nullptr;
    QWidget *TsDumpVar = nullptr;
    QWidget *ts_L = nullptr;
    QWidget *TsLogVar = nullptr;
    QWidget *Panel1 = nullptr;
    QComboBox *CbPrec = nullptr;
    QPushButton *BtCpOk = nullptr;
    QTimer *TimerVarRMD = nullptr;
    // The station that does not answer and its port, shown while it does not.
    QLabel *LbLine = nullptr;
    TfrVariableLog *LogFrame = nullptr;
    // Keeps the link supervised while the window is open (the main window's poll stands
    // aside, and the window may send nothing on its own).
    ToolLinkWatch *Watch = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape closes the window as "Fecha" does (an open value edit takes it first).
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void GenerationRead(int generation, TGIIPlcAccess *gii);
    void FormCreate();
    void BuildColumn(OperandValues::Kind kind, QWidget *parent, const QString &caption);
    // What a column's read was posted for: its answer is shown only while the column
    // still shows it.
    struct ReadKey {
        int first = 0;
        int count = 0;
        bool hex = false;
        bool operator==(const ReadKey &) const = default;
    };
    ReadKey KeyOf(const Column &c) const;
    void ProbeNext(int step);
    void ProbeEnded(bool failed);
    // Reads the acquired columns among `kinds` one request after the other.
    void StartRefresh(const QList<OperandValues::Kind> &kinds);
    void RefreshStep(const QList<OperandValues::Kind> &kinds, int at);
    void ValuesRead(const QList<OperandValues::Kind> &kinds, int at, const ReadKey &key, int status,
                    const QByteArray &values);
    void TextRead(const QList<OperandValues::Kind> &kinds, int at, const ReadKey &key, int row, int status,
                  const QByteArray &record);
    void RefreshEnded(bool failed, const QList<OperandValues::Kind> &kinds, int at);
    void SetStale(Column &c, bool stale);
    void ShowSilent(bool silent);
    void CommandStarted();
    // False when the window went meanwhile.
    bool CommandEnded(const QPointer<TFmPlcDump> &self);
    void SetLine(QPlainTextEdit *memo, int line, const QString &text);
    QString LineText(const Column &c, int row) const;
    void PgVarChange();

    QWidget *m_main;
    DumpSettings *m_settings;
    int m_station;
    TMplComPort *m_port;
    int m_generation = 0;
    // The session's access, on a later-generation controller only.
    TGIIPlcAccess *m_gii = nullptr;
    std::array<Column, 5> m_cols;
    bool m_editing = false;
    bool m_shownOnce = false;
    bool m_reading = false;
    bool m_probed = false;
    bool m_command = false;
    bool m_closeAsked = false;
};
