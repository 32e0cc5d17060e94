#pragma once

#include "korvel/online/VariableLog.h"

#include <QDialog>

class QPushButton;
class QTabWidget;
class TfrVariableLog;
class TMplComPort;

// "Log de Variáveis": a snapshot of chosen R, M, D and L ranges of the connected
// third-generation controller written to a CSV file. Modal.
class TfmPlcDataLog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 16000;

    TfmPlcDataLog(QWidget *mainWindow, int station, TMplComPort *port);

    QTabWidget *PgVar = nullptr;
    TfrVariableLog *TsLogVar = nullptr;
    QPushButton *BtCpOk = nullptr;
    // The ranges of the types are being probed.
    bool Probing() const { return m_probing; }

private:
    void FormCreate();
    void ProbeNext(int step);

    int m_station;
    TMplComPort *m_port;
    VariableLog::Highest m_highest {-1, -1, -1, -1};
    bool m_probing = false;
};
