/*
 * Takes a station address from a text field or the global check box and hands it back through
 * m_chosen. Typing updates m_chosen at once, but the range is tested only on confirmation, where a
 * ticked box takes precedence over the field. Once the constructor has connected the signals, text
 * set by the code goes through the same handler as typed text.
 */
#include "devsetup/ui/TFmPrgPcSta.h"

#include "devsetup/ui/SetupFormHelpers.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SetupForm;

namespace {
constexpr int TxGlobal = 19823;
constexpr int TxInvalidStation = 19824;
// A title bar's icon and buttons beside the title, and its margins.
constexpr int TitleBarButtonsRoom = 140;
} // namespace

TFmPrgPcSta::TFmPrgPcSta(QWidget *owner, int currentStation)
    : QDialog(owner)
    , m_current(currentStation)
{
    setObjectName(QStringLiteral("FmPrgPcSta"));
    setWindowTitle(Lang("Endereço do controlador||Controller address"));
    setProperty("helpContext", HelpContext);
    auto *top = new QVBoxLayout(this);
    EdStation = Edit(this, "EdStation", 8);
    CbGlob = new QCheckBox(Lang("Endereço Global||Global address"), this);
    CbGlob->setObjectName(QStringLiteral("CbGlob"));
    auto *form = new QFormLayout;
    form->addRow(Lang("Endereço:||Address:"), EdStation);
    form->addRow(CbGlob);
    top->addLayout(form);
    top->addWidget(new QLabel(Lang("Especifique um valor entre 1..254||Give a value in 1..254"), this));
    top->addWidget(new QLabel(Lang("(1 a 1023 para equipamentos G3)||(1 to 1023 for G3 devices)"), this));
    auto *buttons = new QDialogButtonBox(this);
    SbProg = buttons->addButton(Lang("Con&firma||&OK"), QDialogButtonBox::AcceptRole);
    SbProg->setObjectName(QStringLiteral("SbProg"));
    SbProg->setDefault(true);
    BitBtn1 = buttons->addButton(Lang("&Cancela||&Cancel"), QDialogButtonBox::RejectRole);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    top->addWidget(buttons);
    // Translation runs before the minimum width is computed, because the width is measured from
    // the title as it stands then.
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    // The window is narrow: it is kept wide enough for its title beside the window
    // manager's buttons, which would otherwise cut it.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + TitleBarButtonsRoom);

    // No signal is connected yet, so filling the field calls no handler. In the global case
    // m_chosen stays -1 until SbProgClick sets it; otherwise EdStationChange is called directly,
    // so a current station of 12 can be confirmed without typing.
    if (currentStation == GlobalStation) {
        CbGlob->setChecked(true);
        EdStation->setText(LoadText(TxGlobal));
        EdStation->setEnabled(false);
    } else {
        // No station chosen yet (-1) leaves the field empty for one to be typed.
        EdStation->setText(currentStation > 0 ? QString::number(currentStation) : QString());
        EdStationChange();
    }
    connect(EdStation, &QLineEdit::textChanged, this, [this] { EdStationChange(); });
    connect(CbGlob, &QCheckBox::clicked, this, [this] { CbGlobClick(); });
    connect(SbProg, &QPushButton::clicked, this, [this] { SbProgClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TFmPrgPcSta::EdStationChange()
{
    // The fallback of -1 lies below the accepted range, so SbProgClick refuses it.
    m_chosen = IntOf(EdStation, -1);
}

void TFmPrgPcSta::CbGlobClick()
{
    const bool global = CbGlob->isChecked();
    EdStation->setEnabled(!global);
    if (global) {
        EdStation->setText(LoadText(TxGlobal));
    } else {
        // Unticking brings back the station the window opened with, not a number typed since: 12
        // returns as 12, while 255 or -1 leaves the field empty. Setting the text also refreshes
        // m_chosen through textChanged.
        EdStation->setText(m_current == GlobalStation || m_current <= 0 ? QString() : QString::number(m_current));
        EdStation->setFocus();
    }
}

void TFmPrgPcSta::SbProgClick()
{
    // The box is tested first because the field then holds a caption instead of a number.
    // Otherwise 1 and 1023 pass, while 0 and 1024 show the message and keep the window open.
    if (CbGlob->isChecked()) {
        m_chosen = GlobalStation;
    } else if (m_chosen < 1 || m_chosen > 1023) {
        ShowMessageId(TxInvalidStation);
        return;
    }
    accept();
}

void TFmPrgPcSta::BitBtn1Click()
{
    // Cleared before closing, so that a number already typed is not returned by Station().
    m_chosen = -1;
    reject();
}
