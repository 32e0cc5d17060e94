/*
 * Builds a dialog around one variable log tab and finds out how far each operand type reaches in
 * the controller. FormCreate starts a chain in which ProbeNext posts one probe and its answer
 * starts the next. Results gather in m_highest and go to the log once, at the end of the chain,
 * with a flag telling whether every probe succeeded.
 */
#include "korvel/online/ui/TfmPlcDataLog.h"

#include "comm/TMplComPort.h"
#include "korvel/online/ui/TfrVariableLog.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using OperandValues::Kind;

TfmPlcDataLog::TfmPlcDataLog(QWidget *mainWindow, int station, TMplComPort *port)
    : QDialog(mainWindow), m_station(station), m_port(port)
{
    setObjectName(QStringLiteral("fmPlcDataLog"));
    setProperty("helpContext", HelpContext);
    setWindowTitle(LoadText(19717));
    PgVar = new QTabWidget(this);
    PgVar->setObjectName(QStringLiteral("PgVar"));
    TsLogVar = new TfrVariableLog(nullptr, VariableLog::Form::LogWindow, port, station);
    TsLogVar->setObjectName(QStringLiteral("TsLogVar"));
    // The log was created without a parent; adding it as a page hands its ownership to the tab
    // widget.
    PgVar->addTab(TsLogVar, LoadText(60076));
    BtCpOk = new QPushButton(LoadText(60064), this);
    BtCpOk->setObjectName(QStringLiteral("BtCpOk"));
    connect(BtCpOk, &QPushButton::clicked, this, [this] { done(1); });
    auto *v = new QVBoxLayout(this);
    v->addWidget(PgVar);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(BtCpOk);
    v->addLayout(h);
    const int rc = TranslateComponentTree(this);
    if (rc != 0)
        ShowMessageId(rc);
    // Needs TsLogVar in place, since without a port it calls SetHighest straight away.
    FormCreate();
    resize(640, 420);
}

void TfmPlcDataLog::FormCreate()
{
    // Highest indexes of R, M, L and D, each type's probe once the one before has ended;
    // a failure ends the probing without a message and the types not probed stay
    // unavailable.
    if (!m_port) {
        TsLogVar->SetHighest(m_highest, false);
        return;
    }
    ProbeNext(0);
}

void TfmPlcDataLog::ProbeNext(int step)
{
    static const Kind order[] = {Kind::R, Kind::M, Kind::L, Kind::D};
    if (step >= 4) {
        m_probing = false;
        TsLogVar->SetHighest(m_highest, true);
        return;
    }
    m_probing = true;
    const Kind k = order[step];
    QPointer<TfmPlcDataLog> self(this);
    OperandValues::ProbeHighestAsync(
        m_port, m_station, k, 8000,
        [self, step, k](const OperandValues::ProbeResult &p) {
            if (!self)
                return;
            // Indexed by kind, not by step, and stored before the status is checked. If L fails at
            // step 2, R and M keep their results, D is never probed and the log gets false.
            self->m_highest[size_t(k)] = p.highest;
            if (p.status != 0) {
                self->m_probing = false;
                self->TsLogVar->SetHighest(self->m_highest, false);
                return;
            }
            self->ProbeNext(step + 1);
        });
}
