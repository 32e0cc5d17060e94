/*
 * Edits two passwords and a permission mask on copies held in the dialog, and puts them into the
 * program's descriptor on OK. The constructor decodes the stored values, the handlers track what
 * is typed, and btApplyClick checks the entries and moves them to m_ladder, m_device and m_mask.
 * OK reaches done, which calls FormClose; that runs the same checks before it writes the scrambled
 * forms. Apply alone leaves the descriptor untouched, and a refused check keeps the dialog open.
 */
#include "korvel/hardware/ui/TfmSecurity.h"

#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/TAppProgram.h"
#include "platform/MessageEvent.h"
#include "support/PasswordText.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/PasswordDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int MsgProjectChanged = 51262;
constexpr qint64 PartDescriptor = 8;

// For other models the device group is hidden and cbDevice stays unticked, so an OK then clears
// the device password and sets the mask to 0xFFFF.
bool hasDeviceProtection(int32_t model)
{
    return model == 700 || model == 720 || model == 900 || model == 902 || model == 910 || model == 950;
}

QByteArray decode(const std::array<char, AppConfigStruct::PasswordSize> &stored)
{
    // strnlen bounds the scan, as the field need not contain a zero byte.
    const QByteArray raw(stored.data(), qsizetype(strnlen(stored.data(), stored.size())));
    QByteArray clear;
    UnscramblePassword(raw, clear);
    return clear;
}

// The scrambled form in 12 zeroed bytes.
std::array<char, AppConfigStruct::PasswordSize> encode(const QByteArray &clear)
{
    // The cut to 10 characters leaves the last two of the 12 bytes zero, so decode finds an end.
    // FormClose compares whole arrays, which works because the unused bytes are zero.
    QByteArray scrambled;
    ScramblePassword(clear.left(TfmSecurity::PasswordLength), scrambled);
    std::array<char, AppConfigStruct::PasswordSize> out{};
    std::copy_n(scrambled.constData(), std::min<qsizetype>(scrambled.size(), TfmSecurity::PasswordLength), out.begin());
    return out;
}

QCheckBox *check(const char *name, int caption)
{
    auto *c = new QCheckBox(LoadText(caption));
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QByteArray latin(const QLineEdit *e)
{
    return e->text().toLatin1();
}

} // namespace

// Pairs each box with its bit in the permission mask, where a ticked box stands for a cleared bit.
// The order also sets the layout: the first five fill the left column, the rest the right one.
const TfmSecurity::Box TfmSecurity::kBoxes[10] = {
    {&TfmSecurity::cbReset, 1},     {&TfmSecurity::cbFirmware, 2}, {&TfmSecurity::cbLoader, 4},
    {&TfmSecurity::cbSetup, 8},     {&TfmSecurity::cbWrite, 16},   {&TfmSecurity::cbRead, 32},
    {&TfmSecurity::cbHardw, 64},    {&TfmSecurity::cbDelete, 256}, {&TfmSecurity::cbProgram, 512},
    {&TfmSecurity::cbPause, 1024},
};

// projectLocked and permissionMask are kept as references and written in FormClose, so the
// caller's variables must outlive the dialog.
TfmSecurity::TfmSecurity(QWidget *mainWindow, TAppProgram *program, uint8_t &projectLocked, uint32_t &permissionMask)
    : QDialog(mainWindow)
    , m_main(mainWindow)
    , m_program(program)
    , m_projectLocked(projectLocked)
    , m_permissionMask(permissionMask)
{
    setObjectName(QStringLiteral("fmSecurity"));
    setWindowTitle(LoadText(60470));
    setProperty("helpContext", HelpContext);

    auto *ladderGroup = new QGroupBox(LoadText(60471));
    ladderGroup->setObjectName(QStringLiteral("gbLadder"));
    cbLadder = check("cbLadder", 60472);
    edLadder = MaskedPasswordEdit(nullptr, "edLadder", PasswordLength);
    edCfLadder = MaskedPasswordEdit(nullptr, "edCfLadder", PasswordLength);
    lbLadder = new QLabel(LoadText(60473));
    lbCfLadder = new QLabel(LoadText(60474));
    {
        auto *form = new QFormLayout(ladderGroup);
        form->addRow(cbLadder);
        form->addRow(lbLadder, edLadder);
        form->addRow(lbCfLadder, edCfLadder);
    }

    gbDevice = new QGroupBox(LoadText(60475));
    gbDevice->setObjectName(QStringLiteral("gbDevice"));
    cbDevice = check("cbDevice", 60476);
    edDevice = MaskedPasswordEdit(nullptr, "edDevice", PasswordLength);
    edCfDevice = MaskedPasswordEdit(nullptr, "edCfDevice", PasswordLength);
    lbDevice = new QLabel(LoadText(60473));
    lbCfDevice = new QLabel(LoadText(60474));
    gbDisable = new QGroupBox(LoadText(60477));
    gbDisable->setObjectName(QStringLiteral("gbDisable"));
    cbReset = check("cbReset", 60478);
    cbFirmware = check("cbFirmware", 60479);
    cbLoader = check("cbLoader", 60480);
    cbSetup = check("cbSetup", 60481);
    cbWrite = check("cbWrite", 60482);
    cbRead = check("cbRead", 60483);
    cbHardw = check("cbHardw", 60484);
    cbDelete = check("cbDelete", 60485);
    cbProgram = check("cbProgram", 60486);
    cbPause = check("cbPause", 60487);
    btView = new QPushButton(LoadText(60488));
    btView->setObjectName(QStringLiteral("btView"));
    stView = new QLabel;
    stView->setObjectName(QStringLiteral("stView"));
    stView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    {
        auto *grid = new QGridLayout(gbDisable);
        for (int i = 0; i < 10; ++i)
            grid->addWidget(this->*kBoxes[i].box, i % 5, i / 5);
        auto *form = new QFormLayout;
        form->addRow(cbDevice);
        form->addRow(lbDevice, edDevice);
        form->addRow(lbCfDevice, edCfDevice);
        auto *view = new QHBoxLayout;
        view->addWidget(btView);
        view->addWidget(stView, 1);
        auto *v = new QVBoxLayout(gbDevice);
        v->addLayout(form);
        v->addWidget(gbDisable);
        v->addLayout(view);
    }

    auto *buttons = new QDialogButtonBox;
    BtConf = buttons->addButton(QDialogButtonBox::Ok);
    BtConf->setObjectName(QStringLiteral("BtConf"));
    BtCancel = buttons->addButton(QDialogButtonBox::Cancel);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    btApply = buttons->addButton(QDialogButtonBox::Apply);
    btApply->setObjectName(QStringLiteral("btApply"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btApply, &QPushButton::clicked, this, &TfmSecurity::btApplyClick);

    auto *main = new QVBoxLayout(this);
    main->addWidget(ladderGroup);
    main->addWidget(gbDevice);
    main->addStretch();
    main->addWidget(buttons);

    if (const int status = TranslateComponentTree(this))
        ShowMessageId(status);

    const AppConfigStruct &d = program->Descriptor();
    // The edits stay empty and the loaded passwords wait in the ToStore members, so an OK without
    // typing keeps them while their switches are ticked.
    m_ladder = m_ladderToStore = decode(d.projectPassword);
    m_device = m_deviceToStore = decode(d.appPassword);
    // A stored 0 is read as 0xFFFF, the mask with no box ticked.
    m_mask = d.permissionMask == 0 ? 0xFFFF : uint32_t(d.permissionMask);
    cbLadder->setChecked(!m_ladder.isEmpty());
    if (hasDeviceProtection(d.ctrl.modelCode)) {
        cbDevice->setChecked(!m_device.isEmpty());
    } else {
        gbDevice->hide();
    }
    btApply->setEnabled(false);
    UpdateControls();
    adjustSize();

    // clicked is sent for user clicks and not for setChecked, so UpdateControls and linkedBoxClick
    // can set boxes without running these handlers.
    connect(cbLadder, &QCheckBox::clicked, this, &TfmSecurity::cbLadderClick);
    connect(cbDevice, &QCheckBox::clicked, this, &TfmSecurity::cbDeviceClick);
    connect(edLadder, &QLineEdit::textChanged, this, &TfmSecurity::edLadderChange);
    connect(edDevice, &QLineEdit::textChanged, this, &TfmSecurity::edDeviceChange);
    connect(btView, &QPushButton::clicked, this, &TfmSecurity::btViewClick);
    for (QCheckBox *linked : {cbFirmware, cbDelete, cbProgram})
        connect(linked, &QCheckBox::clicked, this, [this, linked] { linkedBoxClick(linked); });
    for (QCheckBox *other : {cbReset, cbLoader, cbSetup, cbWrite, cbRead, cbHardw, cbPause})
        connect(other, &QCheckBox::clicked, this, [this] {
            stView->clear();
            btApply->setEnabled(true);
        });
    for (QLineEdit *confirm : {edCfLadder, edCfDevice})
        connect(confirm, &QLineEdit::textEdited, stView, &QLabel::clear);
}

TfmSecurity::~TfmSecurity()
{
    stView->clear();
}

// Rebuilds the enabled states and the ten boxes from the two switches and m_mask. With device
// protection off the boxes are unticked whatever the mask holds.
void TfmSecurity::UpdateControls()
{
    m_updating = true;
    edLadder->setEnabled(cbLadder->isChecked());
    lbLadder->setEnabled(cbLadder->isChecked());
    lbCfLadder->setEnabled(false);
    const bool device = cbDevice->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{edDevice, lbDevice, gbDisable, btView})
        w->setEnabled(device);
    for (const Box &b : kBoxes)
        (this->*b.box)->setChecked(device && (m_mask & b.bit) == 0);
    m_updating = false;
}

void TfmSecurity::cbLadderClick()
{
    stView->clear();
    UpdateControls();
    btApply->setEnabled(true);
}

void TfmSecurity::cbDeviceClick()
{
    stView->clear();
    // A mask of 0xFFFF would leave every box unticked, so turning protection on starts from
    // DefaultProtection. 0xF8B0 has the bits 0x074F clear, which ticks all the boxes but cbWrite
    // (16) and cbRead (32).
    if (cbDevice->isChecked() && m_mask == 0xFFFF)
        m_mask = DefaultProtection;
    UpdateControls();
    btApply->setEnabled(true);
}

// A change of the password voids the confirmation typed before, so it must be entered again. The
// clear() in applyOne also arrives here when the edit held text.
void TfmSecurity::edLadderChange()
{
    m_ladderToStore = latin(edLadder);
    edCfLadder->setEnabled(true);
    lbCfLadder->setEnabled(true);
    edCfLadder->clear();
    stView->clear();
    btApply->setEnabled(true);
}

void TfmSecurity::edDeviceChange()
{
    m_deviceToStore = latin(edDevice);
    edCfDevice->setEnabled(true);
    lbCfDevice->setEnabled(true);
    edCfDevice->clear();
    stView->clear();
    btApply->setEnabled(true);
}

void TfmSecurity::linkedBoxClick(QCheckBox *clicked)
{
    for (QCheckBox *b : {cbFirmware, cbDelete, cbProgram})
        b->setChecked(clicked->isChecked());
    stView->clear();
    btApply->setEnabled(true);
}

// Shows the password last loaded or applied, not one still being typed.
void TfmSecurity::btViewClick()
{
    stView->setText(QString::fromLatin1(m_device));
}

// An unticked switch empties the password and passes. Otherwise toStore must hold something and
// the two edits must agree; untouched edits are both empty and so equal, which lets a loaded
// password pass unchanged.
bool TfmSecurity::applyOne(QCheckBox *enabled, QLineEdit *edit, QLineEdit *confirm, QByteArray &toStore,
                           int emptyText, int mismatchText)
{
    if (!enabled->isChecked()) {
        edit->clear();
        confirm->clear();
        toStore.clear();
        return true;
    }
    if (toStore.isEmpty()) {
        ShowMessageId(emptyText);
        confirm->clear();
        edit->setFocus();
        return false;
    }
    if (edit->text() != confirm->text()) {
        ShowMessageId(mismatchText);
        confirm->clear();
        confirm->setFocus();
        return false;
    }
    return true;
}

// Takes the ladder password over before testing the device one, so a refusal there leaves m_ladder
// already updated; the descriptor still waits for FormClose.
bool TfmSecurity::btApplyClick()
{
    m_applied = false;
    stView->clear();
    if (!applyOne(cbLadder, edLadder, edCfLadder, m_ladderToStore, 30089, 30090))
        return false;
    // Comes after applyOne, whose clear() can run edLadderChange and enable this field again.
    edCfLadder->setEnabled(false);
    // The password typed (or kept) is the one the project gets.
    m_ladder = m_ladderToStore;
    if (!applyOne(cbDevice, edDevice, edCfDevice, m_deviceToStore, 30091, 30092))
        return false;
    if (cbDevice->isChecked()) {
        // With cbReset (1) and cbSetup (8) ticked, set is 9 and the mask 0xFFF6. Bits that have no
        // box end up set.
        uint32_t set = 0;
        for (const Box &b : kBoxes)
            if ((this->*b.box)->isChecked())
                set |= b.bit;
        m_mask = set ^ 0xFFFF;
    } else {
        m_mask = 0xFFFF;
    }
    edCfDevice->setEnabled(false);
    m_device = m_deviceToStore;
    m_applied = true;
    // Has to follow both applyOne calls, because the change handlers they can trigger enable the
    // button.
    btApply->setEnabled(false);
    return true;
}

bool TfmSecurity::FormClose()
{
    if (!btApplyClick())
        return false;
    AppConfigStruct &d = m_program->Descriptor();
    bool stored = false;
    // The message goes out only if at least one of the three values differs from the descriptor. A
    // stored mask of 0 was loaded as 0xFFFF, so it counts as different even when no box was
    // touched.
    const auto ladder = encode(m_ladder), device = encode(m_device);
    if (ladder != d.projectPassword) {
        d.projectPassword = ladder;
        stored = true;
    }
    if (device != d.appPassword) {
        d.appPassword = device;
        stored = true;
    }
    if (uint32_t(d.permissionMask) != m_mask) {
        d.permissionMask = int32_t(m_mask);
        stored = true;
    }
    if (stored && m_main)
        platform::postMessage(m_main, MsgProjectChanged, PartDescriptor);
    // The caller's flag and mask are refreshed even if nothing changed. A nonzero first byte marks
    // a project with a password.
    m_projectLocked = d.projectPassword[0] != 0 ? 1 : 0;
    m_permissionMask = uint32_t(d.permissionMask);
    return true;
}

// accept() and reject() both end here. Returning without QDialog::done keeps the dialog open when
// FormClose refuses; otherwise the label is cleared, since it may show a password.
void TfmSecurity::done(int result)
{
    if (result == QDialog::Accepted && !FormClose())
        return;
    stView->clear();
    QDialog::done(result);
}
