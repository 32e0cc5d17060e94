/*
 * Asks a single connected controller for its station address and shows it in the window. A search
 * runs in one pass: the user confirms, the BeforeSearch hook may stop it, then Identify goes out
 * to the global address. The answer sets both the label and m_station, which the caller reads
 * through Station().
 */
#include "devsetup/ui/TFmFindS.h"

#include "comm/PortFailureText.h"
#include "comm/TController.h"
#include "comm/TControllerAccess.h"
#include "comm/TMplComPort.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "support/Texts.h"
#include "support/ui/CommandHold.h"
#include "support/ui/FormTranslation.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SetupForm;

namespace {
constexpr int TxSingleController = 19954;
// Sent when the controller's own address is still unknown, which is why the user must first
// confirm that only one is connected.
constexpr int kGlobalStation = 255;
} // namespace

TFmFindS::TFmFindS(QWidget *owner, TController *access)
    : QDialog(owner)
    , m_access(access)
{
    setObjectName(QStringLiteral("FmFindS"));
    setWindowTitle(Lang("Procura endereço||Find address"));
    setProperty("helpContext", HelpContext);
    auto *top = new QVBoxLayout(this);
    StIdSta = new QLabel(QStringLiteral("?"), this);
    StIdSta->setObjectName(QStringLiteral("StIdSta"));
    StIdSta->setFrameShape(QFrame::StyledPanel);
    StIdSta->setMinimumWidth(80);
    StIdSta->setAlignment(Qt::AlignCenter);
    auto *form = new QFormLayout;
    form->addRow(Lang("Endereço do controlador:||Controller address:"), StIdSta);
    top->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    SbIdentifica = buttons->addButton(Lang("&Procura||&Search"), QDialogButtonBox::ActionRole);
    SbIdentifica->setObjectName(QStringLiteral("SbIdentifica"));
    SbIdentifica->setDefault(true);
    BtClose = buttons->addButton(Lang("&Fecha||&Close"), QDialogButtonBox::RejectRole);
    BtClose->setObjectName(QStringLiteral("BtClose"));
    top->addWidget(buttons);
    connect(SbIdentifica, &QPushButton::clicked, this, [this] { SbIdentificaClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
}

void TFmFindS::SbIdentificaClick()
{
    // Cleared before the question, so a refused or failed search leaves no old address on display.
    StIdSta->clear();
    if (ShowMessageId(TxSingleController) != MrYes)
        return;
    if (!m_access) {
        m_station = -1;
        return;
    }
    // The hook has already given its reason when it returns false, so no message follows here.
    if (BeforeSearch && !BeforeSearch())
        return;
    PlcIdentStruct ident;
    int rc = 0;
    {
        // The identification waits for its answer with the window thread free, the
        // window's buttons held meanwhile.
        CommandHold hold(this, {SbIdentifica, BtClose});
        TMplComPort::AwaitScope awaited(m_access->Port());
        rc = m_access->Identify(kGlobalStation, ident);
    }
    // CorruptedSetup still counts as an answer: the address comes from ident, not from the setup
    // base. By now the inner block has ended, so the buttons are released before a failure is
    // shown.
    if (rc != 0 && rc != TControllerAccess::CorruptedSetup) {
        PortFailureText::showStatus(m_access->Port(), kGlobalStation, rc);
        return;
    }
    m_station = ident.station;
    StIdSta->setText(QString::number(m_station));
}
