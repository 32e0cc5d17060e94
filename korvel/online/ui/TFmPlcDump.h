#pragma once

#include "korvel/online/DumpSettings.h"
#include "korvel/online/OperandValues.h"

#include <QByteArray>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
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

    QTabWidget *PgVar = nullptr;
    QWidget *TsDumpVar = nullptr;
    QWidget *ts_L = nullptr;
    QWidget *TsLogVar = nullptr;
    QWidget *Panel1 = nullptr;
    QComboBox *CbPrec = nullptr;
    QPushButton *BtCpOk = nullptr;
    QTimer *TimerVarRMD = nullptr;
    TfrVariableLog *LogFrame = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void BuildColumn(OperandValues::Kind kind, QWidget *parent, const QString &caption);
    int ReadValues(OperandValues::Kind kind, int first, int count, QByteArray &out);
    void RefreshColumn(Column &c);
    void RefreshTexts(Column &c);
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
};
