/*
 * Searches the network for Ethernet modules, lists them in a grid and edits the setup of the
 * selected one. The constructor posts a message that starts the first search, and answers come
 * back as events that fill grid rows and move the progress bar. Viewing a row reads its setup into
 * m_work, the copy being edited, and m_read, the baseline. An edit goes through TakeEntries into
 * m_work, and FillControls shows m_work again with the dependent fields switched on or off. Saving
 * and restoring defaults address the module by the selected row's MAC and then read it again, so a
 * row has to be selected first.
 */
#include "devsetup/ui/EventLoopWaiter.h"
#include "devsetup/ui/TfmDeviceEthCfg.h"

#include "comm/DeviceModelCatalogue.h"
#include "devsetup/NetworkSearchSettings.h"
#include "devsetup/ProtocolTable.h"
#include "devsetup/ui/DeviceSearchForm.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "platform/MessageEvent.h"
#include "support/AddressText.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kTxtIp = 16280, kTxtPort = 16281, kTxtMac = 16282, kTxtFirmware = 16279, kTxtModel = 16283;
constexpr int kTxtNo = 16023, kTxtYes = 16024, kTxtNoId = 16992, kTxtTimeout = 17058;
constexpr int kTxtServer = 16438, kTxtClient = 16439, kTxtUdp = 16437, kTxtTcp = 16436;
constexpr int kTxtConn0 = 16291, kTxtNotFound = 16285, kTxtErrors = 16440, kTxtUnchanged = 16255;
constexpr int kTxtContinue = 16256, kTxtAbandon = 16526, kTxtAfterReset = 16528;

// The column order is relied on elsewhere: SelectedMac and SgDevSelectCell expect the MAC in
// column 2, the MsgFound handler supplies its texts in this order, and the status panels copy the
// columns by index.
constexpr SetupForm::GridColumn kColumns[5] = {
    {kTxtIp, 115}, {kTxtPort, 55}, {kTxtMac, 140}, {kTxtFirmware, 80}, {kTxtModel, 160}};
constexpr int kPanelWidths[5] = {130, 60, 150, 80, 50};

// Writes the port only on success, so a refused text leaves the caller's value as it was. "502"
// gives 502 and 0 is accepted; "70000", "-1" and an empty text return false.
bool portOf(const QLineEdit *edit, uint16_t &port)
{
    bool ok = false;
    const uint value = edit->text().trimmed().toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

// Both conversions report success as 0. The text is brought to its normal form first, and the
// conversion to a number is not tried when that fails.
bool ipOf(const QLineEdit *edit, uint32_t &address)
{
    QString normal;
    return NormalizeIpText(edit->text(), normal) == 0 && TextToIp(normal, address) == 0;
}

// Gives null when the widget is not itself a field of a form row, for instance when it sits in a
// nested layout as the timeout edit does, so the caller has to test the result.
QLabel *labelFor(QFormLayout *form, QWidget *field)
{
    return qobject_cast<QLabel *>(form->labelForField(field));
}

} // namespace

TfmDeviceEthCfg::TfmDeviceEthCfg(QWidget *owner)
    : QDialog(owner)
    , m_access(this)
{
    setObjectName(QStringLiteral("fmDeviceEthCfg"));
    setWindowTitle(SetupForm::Lang("Configuração Ethernet do controlador||Controller Ethernet setup"));
    setProperty("helpContext", 16120);
    const NetworkSearchSettings &net = CurrentNetworkSearchSettings();
    m_access.SetTarget(net.broadcast, net.modulePort);
    // The waiter is built on the replyArrived signal of m_access, and it has to be in place before
    // the posted message starts the first search.
    m_access.SetWaiter(EventLoopWaiter(&m_access, &TVQ642Access::replyArrived));

    // Has to run before the button row is added at the bottom, because that step uses layout() and
    // nothing else in this constructor gives the dialog a layout.
    const SetupForm::SearchPages search = SetupForm::AddSearchPages(this, "pcDevSetup", kColumns, 560);
    pcDevSetup = search.pages;
    tbSearch = search.search;
    sgDev = search.grid;
    connect(sgDev, &QTableWidget::cellClicked, this, [this](int row, int) { SgDevSelectCell(row); });
    auto *searchButtons = new QHBoxLayout;
    btSearch = new QPushButton(QStringLiteral("&Procura Dispositivos"));
    btSearch->setObjectName(QStringLiteral("btSearch"));
    btView = new QPushButton(QStringLiteral("&Visualiza Base"));
    btView->setObjectName(QStringLiteral("btView"));
    btView->setEnabled(false);
    searchButtons->addWidget(btSearch);
    searchButtons->addWidget(btView);
    searchButtons->addStretch();
    search.searchLayout->addLayout(searchButtons);
    pcDevSetup->addTab(tbSearch, QStringLiteral("Painel de Pesquisa"));

    tsEther = new QWidget;
    tsEther->setObjectName(QStringLiteral("tsEther"));
    auto *form = new QFormLayout(tsEther);
    edOwner = SetupForm::Edit(tsEther, "edOwner", 32);
    edDevice = SetupForm::Edit(tsEther, "edDevice", 32);
    stCtrlId = new QLabel(tsEther);
    stCtrlId->setObjectName(QStringLiteral("stCtrlId"));
    edIPAddress = SetupForm::Edit(tsEther, "edIPAddress");
    edGateway = SetupForm::Edit(tsEther, "edGateway");
    edMask = SetupForm::Edit(tsEther, "edMask");
    edPortNumber = SetupForm::Edit(tsEther, "edPortNumber");
    // The position in the list carries the meaning: index 0 is protocol 4 and index 1 is protocol
    // 9. FillControls and TakeEntries both convert on that basis, so the order here cannot change
    // alone.
    cbAppProtocol = SetupForm::Combo(tsEther, "cbAppProtocol", {ProtocolText(4), ProtocolText(9)});
    cbOperationMode = SetupForm::Combo(tsEther, "cbOperationMode", {LoadText(kTxtServer), LoadText(kTxtClient)});
    cbTransportProtocol = SetupForm::Combo(tsEther, "cbTransportProtocol", {LoadText(kTxtUdp), LoadText(kTxtTcp)});
    cbAcceptB = SetupForm::Combo(tsEther, "cbAcceptB", {LoadText(kTxtNo), LoadText(kTxtYes)});
    QStringList modes;
    // The four connection mode texts have consecutive ids, 16291 to 16294, and the list index is
    // the value stored in connectionMode.
    for (int i = 0; i < 4; ++i)
        modes << LoadText(kTxtConn0 + i);
    cbConnectionMode = SetupForm::Combo(tsEther, "cbConnectionMode", modes);
    edConnectionTimeout = SetupForm::Edit(tsEther, "edConnectionTimeout", 5);
    edTargetAddress = SetupForm::Edit(tsEther, "edTargetAddress");
    edTargetPortNumber = SetupForm::Edit(tsEther, "edTargetPortNumber");
    edTargetGateway = SetupForm::Edit(tsEther, "edTargetGateway");
    edTargetMask = SetupForm::Edit(tsEther, "edTargetMask");
    auto *timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(edConnectionTimeout);
    timeoutRow->addWidget(new QLabel(QStringLiteral("seg.")));
    form->addRow(QStringLiteral("Nome do proprietário"), edOwner);
    form->addRow(QStringLiteral("Nome do dispositivo"), edDevice);
    form->addRow(QStringLiteral("ID de comunicação"), stCtrlId);
    form->addRow(QStringLiteral("Endereço IP"), edIPAddress);
    form->addRow(QStringLiteral("Gateway"), edGateway);
    form->addRow(QStringLiteral("Máscara"), edMask);
    form->addRow(QStringLiteral("Porta"), edPortNumber);
    form->addRow(QStringLiteral("Protocolo de aplicação"), cbAppProtocol);
    form->addRow(QStringLiteral("Modo de operação"), cbOperationMode);
    form->addRow(QStringLiteral("Prot. de transporte"), cbTransportProtocol);
    form->addRow(SetupForm::Lang("Aceita difusão||Accept broadcast"), cbAcceptB);
    form->addRow(QStringLiteral("Modo de conexão"), cbConnectionMode);
    form->addRow(LoadText(kTxtTimeout), timeoutRow);
    form->addRow(QStringLiteral("End. IP destino"), edTargetAddress);
    form->addRow(QStringLiteral("Porta destino"), edTargetPortNumber);
    form->addRow(QStringLiteral("Gateway destino"), edTargetGateway);
    form->addRow(QStringLiteral("Máscara destino"), edTargetMask);
    // These two rows stay hidden, yet their edits are still filled and parsed, so the stored
    // gateway and mask make the round trip through the text.
    form->setRowVisible(edTargetGateway, false);
    form->setRowVisible(edTargetMask, false);
    pcDevSetup->addTab(tsEther, QStringLiteral("Base de Setup Ethernet"));
    // The setup page is tab 1 because it is added second. Its visibility also serves as state:
    // while it is shown, a setup has been read for the selected row, which setBusy, EdOwnerExit
    // and FormCloseQuery test.
    pcDevSetup->setTabVisible(1, false);
    connect(pcDevSetup, &QTabWidget::currentChanged, this, [this](int) {
        if (pcDevSetup->currentWidget() == tsEther)
            tsEther->setFocus();
    });

    // textEdited reports typing only, not setText, so FillControls does not set off EdOwnerChange.
    // The event filter adds the focus-out step, which shows the accepted values again.
    for (QLineEdit *e : tsEther->findChildren<QLineEdit *>()) {
        connect(e, &QLineEdit::textEdited, this, &TfmDeviceEthCfg::EdOwnerChange);
        e->installEventFilter(this);
    }
    // activated fires for a choice made by the user and not for setCurrentIndex, which lets
    // FillControls set the combo boxes without running these handlers.
    connect(cbTransportProtocol, &QComboBox::activated, this, &TfmDeviceEthCfg::CbTransportProtocolChange);
    connect(cbAcceptB, &QComboBox::activated, this, &TfmDeviceEthCfg::CbTransportProtocolChange);
    connect(cbConnectionMode, &QComboBox::activated, this, &TfmDeviceEthCfg::CbTransportProtocolChange);
    connect(cbAppProtocol, &QComboBox::activated, this, &TfmDeviceEthCfg::CbAppProtocolChange);
    connect(cbOperationMode, &QComboBox::activated, this, &TfmDeviceEthCfg::CbOperationModeChange);

    auto *buttons = new QDialogButtonBox(this);
    btSave = buttons->addButton(QStringLiteral("&Atualiza base"), QDialogButtonBox::ApplyRole);
    btSave->setObjectName(QStringLiteral("btSave"));
    btSave->setEnabled(false);
    btDefault = buttons->addButton(QStringLiteral("Parametros &default"), QDialogButtonBox::ResetRole);
    btDefault->setObjectName(QStringLiteral("btDefault"));
    btDefault->setEnabled(false);
    btOk = buttons->addButton(QStringLiteral("&Fecha"), QDialogButtonBox::AcceptRole);
    btOk->setObjectName(QStringLiteral("btOk"));
    layout()->addWidget(buttons);
    connect(btSearch, &QPushButton::clicked, this, &TfmDeviceEthCfg::BtSearchClick);
    connect(btView, &QPushButton::clicked, this, &TfmDeviceEthCfg::BtViewClick);
    connect(btSave, &QPushButton::clicked, this, &TfmDeviceEthCfg::BtSaveClick);
    connect(btDefault, &QPushButton::clicked, this, &TfmDeviceEthCfg::BtDefaultClick);
    connect(btOk, &QPushButton::clicked, this, &TfmDeviceEthCfg::BtOkClick);
    // Push buttons in a dialog are auto-default unless told otherwise, which would let Enter in an
    // edit press one of them by that route.
    for (QPushButton *b : {btSearch, btView, btSave, btDefault, btOk})
        b->setAutoDefault(false);

    const SetupForm::SearchStatus status = SetupForm::AddSearchStatus(this, panels, kPanelWidths, "progress");
    StatusBar1 = status.bar;
    progress = status.progress;

    if (const int rc = TranslateComponentTree(this); rc != 0)
        ShowMessageId(rc);
    // Posted rather than called, so that the constructor finishes first and the search runs from
    // the event loop.
    platform::postMessage(this, MsgStartSearch);
}

bool TfmDeviceEthCfg::event(QEvent *e)
{
    switch (int(e->type())) {
    case MsgStartSearch:
        BtSearchClick();
        return true;
    case TVQ642Access::MsgFound: {
        const int n = int(static_cast<platform::MessageEvent *>(e)->wParam());
        // An index outside the result table is swallowed, since SetCurrentEntry below is to
        // receive valid entries only.
        if (n < 0 || n >= TVQ642Access::MaxEntries)
            return true;
        // The Found getters below read the current entry, so it has to be chosen first. Entry n
        // goes to grid row n.
        m_access.SetCurrentEntry(n);
        SetupForm::SetDeviceRow(sgDev, n,
                                {m_access.FoundIpText(), QString::number(m_access.FoundPort()),
                                 m_access.FoundMacText(), FormatFirmwareVersionText(m_access.FoundFirmwareVersion()),
                                 m_access.FoundModelName()});
        return true;
    }
    case TVQ642Access::MsgSearchTick:
    case TVQ642Access::MsgReply:
        SetupForm::StepProgress(progress, int(static_cast<platform::MessageEvent *>(e)->wParam()));
        return true;
    default:
        return QDialog::event(e);
    }
}

bool TfmDeviceEthCfg::eventFilter(QObject *watched, QEvent *e)
{
    // The filter only watches: after the handler, the event still goes on to the base class and
    // the edit gets its normal focus handling.
    if (e->type() == QEvent::FocusOut && qobject_cast<QLineEdit *>(watched))
        EdOwnerExit();
    return QDialog::eventFilter(watched, e);
}

// View and save end up disabled for either argument: view comes back when a row is selected, save
// when an edit leaves a valid, changed setup. With busy false, search, close and the grid come
// back at once.
void TfmDeviceEthCfg::setBusy(bool busy)
{
    for (QPushButton *b : {btSearch, btOk, btView, btDefault, btSave})
        b->setEnabled(!busy && b != btView && b != btSave);
    sgDev->setEnabled(!busy);
    if (busy)
        return;
    // The loop above has just enabled this button; it may stay so only while a setup is on show.
    btDefault->setEnabled(pcDevSetup->isTabVisible(1));
}

void TfmDeviceEthCfg::StartProgress(int maximum)
{
    progress->setRange(0, maximum);
    progress->setValue(0);
    progress->show();
}

// Drops everything tied to the previous selection before searching: the setup page, the status
// panels, the rows and m_selectedRow. Rows arrive through MsgFound events, not from the return
// value, which only says whether something was found.
void TfmDeviceEthCfg::BtSearchClick()
{
    setBusy(true);
    pcDevSetup->setTabVisible(1, false);
    pcDevSetup->setCurrentWidget(tbSearch);
    for (QLabel *p : panels)
        p->clear();
    StartProgress(120);
    sgDev->clearContents();
    sgDev->setRowCount(1);
    m_selectedRow = -1;
    if (!m_access.Search())
        ShowMessageId(kTxtNotFound);
    progress->hide();
    setBusy(false);
    btDefault->setEnabled(false);
}

// A row that SelectDeviceRow turns down leaves the earlier selection as it was. An accepted one
// hides the setup page, because the values there were read from the module selected before, and
// View has to be used to read the new one.
void TfmDeviceEthCfg::SgDevSelectCell(int row)
{
    if (!SetupForm::SelectDeviceRow(sgDev, row, 2))
        return;
    m_selectedRow = row;
    for (int c = 0; c < 5; ++c)
        panels[c]->setText(sgDev->item(row, c) ? sgDev->item(row, c)->text() : QString());
    btView->setEnabled(true);
    pcDevSetup->setTabVisible(1, false);
    btDefault->setEnabled(false);
    btSave->setEnabled(false);
}

// Takes the address from the grid text at the moment of the call. Without a selection, or with no
// item in the cell, the result is an empty string.
QString TfmDeviceEthCfg::SelectedMac() const
{
    const QTableWidgetItem *item = m_selectedRow >= 0 ? sgDev->item(m_selectedRow, 2) : nullptr;
    return item ? item->text() : QString();
}

void TfmDeviceEthCfg::ReadSelected()
{
    StartProgress(150);
    Vq642Setup setup;
    const int rc = m_access.ReadSetup(SelectedMac(), setup);
    if (rc == 0) {
        // Both copies start equal apart from the defaulted flag. It is kept in m_work and cleared
        // in m_read, so Changed reports a difference even when the user alters nothing. On a
        // failed read neither copy is touched.
        m_work = setup;
        m_read = setup;
        m_read.defaulted = false;
        FillControls();
        pcDevSetup->setTabVisible(1, true);
        pcDevSetup->setCurrentWidget(tsEther);
        btSave->setEnabled(false);
    } else {
        ShowMessageId(rc);
    }
    progress->hide();
}

void TfmDeviceEthCfg::BtViewClick()
{
    setBusy(true);
    ReadSelected();
    setBusy(false);
}

void TfmDeviceEthCfg::setTargetState(QWidget *edit, bool enabled)
{
    edit->setEnabled(enabled);
    if (auto *form = qobject_cast<QFormLayout *>(tsEther->layout())) {
        if (QLabel *label = labelFor(form, edit))
            label->setEnabled(enabled);
    }
}

// Shows m_work, including the rules between fields: accepting broadcast applies to UDP only, and
// the connection mode can be chosen only on a server. m_filling is held meanwhile so that the
// change handlers return at once.
void TfmDeviceEthCfg::FillControls()
{
    SetupForm::BusyScope scope(m_filling);
    const Vq642Channel &ch = m_work.channels[0];
    edOwner->setText(m_work.owner);
    edDevice->setText(m_work.device);
    stCtrlId->setText(m_work.commId == 0 ? LoadText(kTxtNoId) : QString::number(m_work.commId));
    edIPAddress->setText(IpToText(m_work.ip));
    edGateway->setText(IpToText(m_work.gateway));
    edMask->setText(IpToText(m_work.mask));
    edPortNumber->setText(QString::number(ch.localPort));
    cbAppProtocol->setCurrentIndex(m_work.protocol == 9 ? 1 : 0);
    const bool client = (ch.operationMode & 1) != 0;
    cbOperationMode->setCurrentIndex(client ? 1 : 0);
    // The low four bits hold the transport, 0 for UDP and 1 for TCP, and bit 0x10 accepts
    // broadcast. So 0x10 shows UDP with broadcast and 0x01 shows TCP. A higher transport value
    // leaves the box empty, which TakeEntries counts as invalid until one is chosen.
    const int transport = ch.transport & 0x0F;
    cbTransportProtocol->setCurrentIndex(transport <= 1 ? transport : -1);
    const bool udp = transport == 0;
    cbAcceptB->setCurrentIndex(udp && (ch.transport & 0x10) ? 1 : 0);
    setTargetState(cbAcceptB, udp);
    // A client shows index 0 whatever mode is stored. On a server, a stored mode above 3 leaves
    // the box empty.
    cbConnectionMode->setCurrentIndex(client ? 0 : (ch.connectionMode <= 3 ? ch.connectionMode : -1));
    setTargetState(cbConnectionMode, !client);
    edConnectionTimeout->setText(QString::number(ch.timeout));
    edTargetAddress->setText(IpToText(ch.targetIp));
    edTargetPortNumber->setText(QString::number(ch.targetPort));
    edTargetGateway->setText(IpToText(ch.targetGateway));
    edTargetMask->setText(IpToText(ch.targetMask));
    // A server needs a target address in modes 1 and 2 but a target port in mode 1 only; a client
    // needs both.
    setTargetState(edTargetAddress, client || ch.connectionMode == 1 || ch.connectionMode == 2);
    setTargetState(edTargetPortNumber, client || ch.connectionMode == 1);
    edTargetGateway->setEnabled(client);
    edTargetMask->setEnabled(client);
}

bool TfmDeviceEthCfg::TakeEntries()
{
    // Works on a copy that starts from m_work, so the parts of the record with no control here,
    // such as commId and the other channels, are carried over.
    Vq642Setup s = m_work;
    Vq642Channel &ch = s.channels[0];
    bool ok = true;
    s.owner = edOwner->text().trimmed();
    s.device = edDevice->text().trimmed();
    // The call stands before "&& ok" on purpose: written the other way round, the first invalid
    // field would stop the later ones from being parsed and taken.
    ok = ipOf(edIPAddress, s.ip) && ok;
    ok = ipOf(edGateway, s.gateway) && ok;
    ok = ipOf(edMask, s.mask) && ok;
    ok = portOf(edPortNumber, ch.localPort) && ok;
    ok = cbAppProtocol->currentIndex() >= 0 && ok;
    s.protocol = cbAppProtocol->currentIndex() == 1 ? 9 : 4;
    ok = cbOperationMode->currentIndex() >= 0 && cbTransportProtocol->currentIndex() >= 0
         && cbAcceptB->currentIndex() >= 0 && cbConnectionMode->currentIndex() >= 0 && ok;
    ch.operationMode = uint8_t(qMax(0, cbOperationMode->currentIndex()));
    const int transport = qMax(0, cbTransportProtocol->currentIndex());
    const bool broadcast = transport == 0 && cbAcceptB->currentIndex() == 1;
    // The upper three bits have no control and are kept. With 0x31 stored and UDP with broadcast
    // chosen, 0x31 & 0xE0 gives 0x20, and adding 0x10 gives 0x30. Under TCP the broadcast bit is
    // cleared whatever the box shows.
    ch.transport = uint8_t((ch.transport & 0xE0) | transport | (broadcast ? 0x10 : 0));
    if (cbConnectionMode->currentIndex() >= 0)
        ch.connectionMode = uint8_t(cbConnectionMode->currentIndex());
    bool numberOk = false;
    const int timeout = edConnectionTimeout->text().trimmed().toInt(&numberOk);
    // The limits are inclusive: 0 and 32766 are taken, 32767 is refused and the earlier timeout
    // stays.
    if (numberOk && timeout >= 0 && timeout <= 32766)
        ch.timeout = timeout;
    else
        ok = false;
    ok = ipOf(edTargetAddress, ch.targetIp) && ok;
    ok = portOf(edTargetPortNumber, ch.targetPort) && ok;
    ok = ipOf(edTargetGateway, ch.targetGateway) && ok;
    ok = ipOf(edTargetMask, ch.targetMask) && ok;
    // Invalid texts leave their fields as they were; the valid ones are taken.
    m_work = s;
    m_valid = ok;
    return ok;
}

bool TfmDeviceEthCfg::Changed() const
{
    Vq642Setup work = m_work;
    Vq642Setup read = m_read;
    // A read that had to default the protocol counts as a change.
    return work.defaulted || !(work == read);
}

void TfmDeviceEthCfg::EdOwnerChange()
{
    if (m_filling)
        return;
    const bool ok = TakeEntries();
    btSave->setEnabled(ok && Changed());
}

// Runs when an edit loses the focus and writes m_work back into the controls. A text that was
// refused is thereby replaced by the last accepted value, and an accepted one appears in its
// normal form.
void TfmDeviceEthCfg::EdOwnerExit()
{
    if (m_filling || !pcDevSetup->isTabVisible(1))
        return;
    FillControls();
}

void TfmDeviceEthCfg::CbTransportProtocolChange()
{
    if (m_filling)
        return;
    // Taking comes before filling, since filling first would overwrite the new choice. Going from
    // UDP with broadcast to TCP, for example, clears the bit in m_work, and FillControls then
    // shows "no" and disables the box.
    EdOwnerChange();
    FillControls();
}

void TfmDeviceEthCfg::CbAppProtocolChange()
{
    if (m_filling)
        return;
    CbTransportProtocolChange();
    if (m_work.protocol != m_read.protocol)
        ShowMessageId(kTxtAfterReset);
}

void TfmDeviceEthCfg::CbOperationModeChange()
{
    if (m_filling)
        return;
    {
        // A server is given connection mode 3 and a client mode 0. The scope has to end before the
        // call below, because CbTransportProtocolChange returns at once while m_filling is set.
        SetupForm::BusyScope scope(m_filling);
        cbConnectionMode->setCurrentIndex(cbOperationMode->currentIndex() == 0 ? 3 : 0);
    }
    CbTransportProtocolChange();
    // The comparison is with the setup last read, so switching back to the module's own mode shows
    // no message.
    if (m_work.channels[0].operationMode != m_read.channels[0].operationMode)
        ShowMessageId(kTxtAfterReset);
}

void TfmDeviceEthCfg::BtSaveClick()
{
    for (QPushButton *b : {btSearch, btOk, btDefault, btSave})
        b->setEnabled(false);
    int rc = 0;
    if (!TakeEntries()) {
        rc = kTxtErrors;
    } else if (!Changed()) {
        rc = kTxtUnchanged;
    } else {
        StartProgress(65);
        Vq642Setup out = m_work;
        // The flag is cleared in the outgoing copy only; m_work gets its new state from the read
        // that follows.
        out.defaulted = false;
        const Vq642Channel &c0 = out.channels[0];
        // The form edits channel 0 alone. Channels 1 and 2 receive its settings but keep their own
        // target ports, so a new local port is written to three channels while a new target port
        // reaches only the first.
        for (int n = 1; n < 3; ++n) {
            Vq642Channel &c = out.channels[size_t(n)];
            const uint16_t ownTargetPort = c.targetPort;
            c = c0;
            c.targetPort = ownTargetPort;
        }
        rc = m_access.WriteSetup(SelectedMac(), out);
        if (rc == 0)
            m_written = true;
    }
    if (rc != 0)
        ShowMessageId(rc);
    // Follows every outcome, so the form shows what the module now holds and m_read becomes the
    // baseline for further edits. After a refused or failed save, a successful read replaces the
    // entries.
    ReadSelected();
    setBusy(false);
}

void TfmDeviceEthCfg::BtDefaultClick()
{
    // Also covers a direct call of this public method while no setup is on show.
    if (!btDefault->isEnabled())
        return;
    if (ShowMessageId(kTxtContinue) != MrOk)
        return;
    for (QPushButton *b : {btSearch, btOk, btDefault})
        b->setEnabled(false);
    StartProgress(8);
    const int rc = m_access.RestoreDefaults(SelectedMac());
    if (rc != 0)
        ShowMessageId(rc);
    ReadSelected();
    setBusy(false);
}

void TfmDeviceEthCfg::reject()
{
    // Esc and the title bar's close button close the window as Fecha does; the factory
    // defaults stay on their own button.
    BtOkClick();
}

void TfmDeviceEthCfg::BtOkClick()
{
    if (FormCloseQuery())
        done(m_written ? QDialog::Accepted : QDialog::Rejected);
}

bool TfmDeviceEthCfg::FormCloseQuery()
{
    // The close button is disabled while a search, read, write or restore is running, so this test
    // keeps the window open until that operation has returned.
    if (!btOk->isEnabled())
        return false;
    // The order matters: TakeEntries brings m_work up to date with the controls, and Changed then
    // compares it with m_read.
    if (pcDevSetup->isTabVisible(1) && TakeEntries() && Changed())
        return ShowMessageId(kTxtAbandon) == MrOk;
    return true;
}

void TfmDeviceEthCfg::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    // Not QDialog's own handler: it would ask again through reject.
    done(m_written ? QDialog::Accepted : QDialog::Rejected);
    e->accept();
}
