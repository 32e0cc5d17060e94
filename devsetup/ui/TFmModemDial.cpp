/*
 * Drives a modem through the worker layer and lets the state the layer reports decide which
 * buttons are usable. Each command button makes one layer request, shows a message if it fails,
 * and then calls ShowState to refresh the label and the buttons. The connected flag follows the
 * results of dialling and hanging up here, not the reported state. The telephone number is handed
 * back only when the window closes through accept.
 */
#include "devsetup/ui/TFmModemDial.h"

#include "comm/TScpThreadLayer.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

using namespace SetupForm;

namespace {
constexpr int TxFirstState = 19979;
constexpr int kConnected = 4;
constexpr int kLastState = 7;
} // namespace

// The station argument is unnamed because nothing here uses it; the requests go to the layer
// alone.
TFmModemDial::TFmModemDial(QWidget *owner, const QString &phone, int, TScpThreadLayer *layer)
    : QDialog(owner)
    , m_layer(layer)
    , m_phone(phone)
{
    setObjectName(QStringLiteral("FmModemDial"));
    setWindowTitle(Lang("Conexão via Modem||Modem connection"));
    setProperty("helpContext", HelpContext);
    auto *top = new QVBoxLayout(this);
    Edit = SetupForm::Edit(this, "Edit", MaxPhone);
    // Only what a dial string may hold: digits, the tone keys, pauses and separators.
    Edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9*#+,;PpTtWw ()\\-]*")), Edit));
    Edit->setText(phone);
    StSts = new QLabel(this);
    StSts->setObjectName(QStringLiteral("StSts"));
    StSts->setFrameShape(QFrame::StyledPanel);
    auto *form = new QFormLayout;
    form->addRow(Lang("Telefone||Telephone"), Edit);
    form->addRow(Lang("Status do modem||Modem status"), StSts);
    top->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    SbConnect = buttons->addButton(Lang("Conecta||Connect"), QDialogButtonBox::ActionRole);
    SbConnect->setObjectName(QStringLiteral("SbConnect"));
    SbDisc = buttons->addButton(Lang("Fecha conexão||Hang up"), QDialogButtonBox::ActionRole);
    SbDisc->setObjectName(QStringLiteral("SbDisc"));
    SbTest = buttons->addButton(Lang("Testa Modem||Test modem"), QDialogButtonBox::ActionRole);
    SbTest->setObjectName(QStringLiteral("SbTest"));
    BtOk = buttons->addButton(Lang("&Fecha||&Close"), QDialogButtonBox::AcceptRole);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    top->addWidget(buttons);
    connect(SbConnect, &QPushButton::clicked, this, [this] { SbConnectClick(); });
    connect(SbDisc, &QPushButton::clicked, this, [this] { SbDiscClick(); });
    connect(SbTest, &QPushButton::clicked, this, [this] { SbTestClick(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    ShowState();
}

QString TFmModemDial::StateText(int state)
{
    // States index consecutive texts, and the clamp keeps the index within them: state 4 loads
    // text 19983, while 9 is treated as 7 and loads 19986.
    return LoadText(TxFirstState + std::clamp(state, 0, kLastState));
}

void TFmModemDial::ShowState()
{
    // Without a layer the window shows state 0, which leaves connecting and testing enabled.
    ShowModemState(m_layer ? m_layer->LinkState() : 0);
}

void TFmModemDial::ShowModemState(int state)
{
    StSts->setText(StateText(state));
    // Only state 4 counts as connected. Intermediate states still offer connecting and testing,
    // and keep hanging up disabled.
    const bool connected = state == kConnected;
    SbConnect->setEnabled(!connected);
    SbTest->setEnabled(!connected);
    SbDisc->setEnabled(connected);
}

void TFmModemDial::SbTestClick()
{
    const int rc = m_layer ? m_layer->CheckModem(false) : -1;
    if (rc != 0)
        ShowMessageId(rc);
    ShowState();
}

void TFmModemDial::SbConnectClick()
{
    if (Edit->text().isEmpty())
        return;
    const int rc = m_layer ? m_layer->DialModem(Edit->text(), false) : -1;
    if (rc != 0) {
        // A failed dial resets the modem before the message is shown, and m_connected keeps its
        // earlier value.
        if (m_layer)
            m_layer->ResetModem(false);
        ShowMessageId(rc);
    } else {
        m_connected = true;
    }
    ShowState();
    // This must follow ShowState, which would enable the test button again if the layer's state
    // were not yet 4.
    if (rc == 0)
        SbTest->setEnabled(false);
}

void TFmModemDial::SbDiscClick()
{
    const int rc = m_layer ? m_layer->HangUpModem(false) : -1;
    if (rc != 0) {
        if (m_layer)
            m_layer->ResetModem(false);
        ShowMessageId(rc);
    } else {
        m_connected = false;
    }
    ShowState();
    // After a successful hang-up the test is offered even if the layer still reports state 4.
    if (rc == 0)
        SbTest->setEnabled(true);
}

void TFmModemDial::accept()
{
    // Compared with the number the window was opened with, so retyping the same one does not count
    // as a change. Closing by reject skips this and leaves Phone() as it was.
    if (Edit->text() != m_phone) {
        m_phone = Edit->text();
        m_changed = true;
    }
    QDialog::accept();
}
