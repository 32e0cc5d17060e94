#include "korvel/online/ui/TfmPlcDataLog.h"

#include "comm/TMplComPort.h"
#include "korvel/online/ui/TfrVariableLog.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QHBoxLayout>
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
    PgVar->addTab(TsLogVar, QStringLiteral("Log de Dados"));
    BtCpOk = new QPushButton(QStringLiteral("&Fecha"), this);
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
    FormCreate();
    resize(640, 420);
}

void TfmPlcDataLog::FormCreate()
{
    // Highest indexes of R, M, L and D; a failure ends the probing without a message
    // and the types not probed stay unavailable.
    VariableLog::Highest highest {-1, -1, -1, -1};
    bool probed = m_port != nullptr;
    for (Kind k : {Kind::R, Kind::M, Kind::L, Kind::D}) {
        if (!probed)
            break;
        const OperandValues::ProbeResult p = OperandValues::ProbeHighest(
            [this, k](int index) {
                uint8_t one[4];
                return OperandValues::ReadOperands(m_port, m_station, k, index, 1, one);
            },
            8000);
        highest[size_t(k)] = p.highest;
        if (p.status != 0)
            probed = false;
    }
    TsLogVar->SetHighest(highest, probed);
}
