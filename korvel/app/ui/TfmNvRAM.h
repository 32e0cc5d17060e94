#pragma once

#include "korvel/app/NvramClearPlan.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class TGIIPlcAccess;
class TMplComPort;
class TPlcAccess;

// "Initialize NVRAM": writes zeros over the NVRAM areas of the connected controller's
// application, or over the whole areas when it has none, with a progress bar.
class TfmNvRAM : public QDialog
{
    Q_OBJECT
public:
    struct Link {
        TMplComPort *port = nullptr;
        TPlcAccess *plc = nullptr;
        TGIIPlcAccess *gii = nullptr;
        int station = 0;
        int generation = 0;
    };

    TfmNvRAM(QWidget *owner, const Link &link);

    // The status of the opening read (0 when the controller answered).
    int OpenStatus() const { return m_openStatus; }
    bool HasProgram() const { return m_hasProgram; }
    // Clears by generation; 0 or the status shown.
    int BtStartClick();
    // The areas the last clearing wrote.
    const QList<NvramClearPlan::Span> &Areas() const { return m_areas; }

    QLabel *LbMsg;
    QProgressBar *PBar;
    QPushButton *BtStart;
    QPushButton *BtCancel;

private:
    int computeAreas();
    int clear();
    // Says in the window what the clearing did: finished, nothing to clear, or where it stopped.
    void sayDone(int rc);
    // Reads back the block a stop left in doubt once the controller answers, and says it.
    void watchUnconfirmed();

    Link m_link;
    int m_openStatus = 0;
    bool m_hasProgram = false;
    QList<NvramClearPlan::Span> m_areas;
    // Bytes written so far, and the block that failed (length 0 when none did).
    int m_cleared = 0;
    NvramClearPlan::Span m_failed;
    bool m_started = false;
};
