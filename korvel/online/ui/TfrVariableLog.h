#pragma once

#include "korvel/online/VariableLog.h"

#include <QFrame>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMplComPort;

// The data log controls: per type a check box, start and quantity edits and the valid
// range, the hexadecimal and precision choices, the separators, the file and the
// generation of one snapshot. The supervision window carries it as its "Log de Dados"
// tab (R, M, D), the variable log window as its only page (R, M, D, L and a list
// separator).
class TfrVariableLog : public QFrame
{
    Q_OBJECT
public:
    TfrVariableLog(QWidget *parent, VariableLog::Form form, TMplComPort *port, int station);

    // The highest index of each type (R, M, D, L; -1 not available), with `probed`
    // false when the probe failed: the labels keep their form text then.
    void SetHighest(const VariableLog::Highest &highest, bool probed);
    const VariableLog::Highest &Highest() const { return m_highest; }

    // Starts the viewer of a log file with the file as its only argument; true when
    // it started. Default: the desktop's opener.
    std::function<bool(const QString &program, const QStringList &arguments)> StartViewer;

    void CxBClick(int kind);
    void StFileLogClick();
    void BbOPenLogFileClick();
    void BbGenLogVarClick();
    QString LogFile() const { return m_file; }
    // The log's reads are waiting for the controller.
    bool CommandRunning() const { return m_command; }
    // Called when the log's generation has ended.
    std::function<void()> OnCommandEnd;

    std::array<QCheckBox *, 4> CxB {};
    std::array<QLineEdit *, 4> EdAdd {};
    std::array<QLineEdit *, 4> EdTot {};
    std::array<QLabel *, 4> LbRng {};
    std::array<QCheckBox *, 4> CbHexa {}; // M, D, L; null for R
    QComboBox *CbPrec2 = nullptr;
    QLineEdit *EdSepLog = nullptr;
    QLineEdit *edListSeparator = nullptr; // the log window only
    QPushButton *StFileLog = nullptr;
    QRadioButton *RgOpcNew = nullptr;
    QRadioButton *RgOpcAppend = nullptr;
    QPushButton *BbOPenLogFile = nullptr;
    QPushButton *BbGenLogVar = nullptr;
    QLabel *StMsgProcLog = nullptr;

    // The dialog filter of a stored "text|pattern|text|pattern" filter.
    static QString DialogFilter(const QString &stored);

private:
    int Generate();
    bool hasType(int kind) const;

    VariableLog::Form m_form;
    TMplComPort *m_port;
    int m_station;
    VariableLog::Highest m_highest {-1, -1, -1, -1};
    QString m_file;
    bool m_command = false;
};
