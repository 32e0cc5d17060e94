/*
 * Edits the communication channels of a controller. The constructor reads the setup into m_base,
 * showPort decodes one of its two ports into the controls, and takePort encodes the controls back;
 * accept runs FormCloseQuery, which checks the changed ports and writes m_base. The controls hold
 * one port at a time, the one in m_shown, so it must be taken before another is shown. Station and
 * cluster values are shared by both ports. m_filling is set while code fills the controls, to keep
 * their change handlers quiet.
 */
#include "devsetup/ui/TFmCtrlComCfg.h"

#include "comm/PortFailureText.h"
#include "comm/TControllerAccess.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <climits>

using namespace SetupForm;
using GIChannelSetup::Channel;

namespace {
constexpr int TxBothChannels = 19062;
constexpr int TxAfterReset = 19268;
constexpr int TxAskDefaults = 19939;
} // namespace

TFmCtrlComCfg::TFmCtrlComCfg(QWidget *owner, int station, TControllerAccess *access)
    : QDialog(owner)
    , m_station(station)
    , m_access(access)
{
    setObjectName(QStringLiteral("FmCtrlComCfg"));
    setWindowTitle(Lang("Canais de comunicação do controlador||Controller communication channels"));
    setProperty("helpContext", 16110);
    build();
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    const int rc = m_access ? m_access->ReadSetupBase(m_station, m_base) : -1;
    // A corrupted setup still opens for editing, so it can be shown and written anew; any other
    // failure leaves the window with the general page and the no-link label.
    m_available = rc == 0 || rc == TControllerAccess::CorruptedSetup;
    if (!m_available) {
        for (QWidget *page : {TsFormato, TsProtocolo, TsCluster})
            Pages->setTabVisible(Pages->indexOf(page), false);
        LbNoLink->show();
        BtOrig->setEnabled(false);
        BtOk->setEnabled(false);
        EdEstacao->setEnabled(false);
    } else {
        CbCanal->setCurrentIndex(0);
        // Index 0 is usually current already, in which case the combo box emits no change, so the
        // port is shown by a direct call.
        showPort(0);
    }
    Pages->setCurrentWidget(TsGeral);
}

void TFmCtrlComCfg::build()
{
    auto *top = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    top->addWidget(Pages);
    // Adds an empty named page; its controls and layout are set by the code that follows each
    // call.
    const auto page = [this](const char *name, const QString &caption) {
        auto *w = new QWidget(Pages);
        w->setObjectName(QString::fromLatin1(name));
        Pages->addTab(w, caption);
        return w;
    };
    TsGeral = page("TsGeral", Lang("Geral||General"));
    CbCanal = Combo(TsGeral, "CbCanal", {Lang("COM1 do Controlador||Controller COM1"), Lang("COM2 do Controlador||Controller COM2")});
    EdEstacao = Edit(TsGeral, "EdEstacao", 3);
    LbNoLink = new QLabel(Lang("Sem conexão com o controlador||No connection with the controller"), TsGeral);
    LbNoLink->setObjectName(QStringLiteral("LbNoLink"));
    LbNoLink->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    LbNoLink->hide();
    {
        auto *f = new QFormLayout(TsGeral);
        f->addRow(Lang("Canal:||Channel:"), CbCanal);
        f->addRow(Lang("Estação:||Station:"), EdEstacao);
        f->addRow(LbNoLink);
    }
    TsFormato = page("TsFormato", Lang("Formato||Format"));
    RgBaud = Radio(TsFormato, "RgBaud", Lang("Baud rate||Baud rate"),
                   {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")});
    RgParidade = Radio(TsFormato, "RgParidade", Lang("Paridade||Parity"), {Lang("Nenhuma||None"), Lang("Par||Even"), Lang("Ímpar||Odd")});
    RgStop = Radio(TsFormato, "RgStop", Lang("Bits de parada||Stop bits"), {QStringLiteral("1 Stop"), QStringLiteral("2 Stop")});
    RgTamanho = Radio(TsFormato, "RgTamanho", Lang("Tamanho||Length"), {QStringLiteral("7 Bits"), QStringLiteral("8 Bits")});
    {
        auto *g = new QGridLayout(TsFormato);
        g->addWidget(RgBaud, 0, 0, 2, 1);
        g->addWidget(RgParidade, 0, 1);
        g->addWidget(RgStop, 1, 1);
        g->addWidget(RgTamanho, 0, 2);
    }
    TsProtocolo = page("TsProtocolo", Lang("Protocolo||Protocol"));
    RgModo = Radio(TsProtocolo, "RgModo", Lang("Modo||Mode"), {Lang("Escravo||Slave"), Lang("Mestre||Master")});
    RgTopologia = Radio(TsProtocolo, "RgTopologia", Lang("Topologia||Topology"),
                        {Lang("Ponto a ponto||Point to point"), Lang("P.P. Estendido||Extended P.P."), QStringLiteral("Multidrop (RS485)")});
    RgProtocolo = Radio(TsProtocolo, "RgProtocolo", Lang("Protocolo||Protocol"), {QStringLiteral("SCP - VELM"), QStringLiteral("MODBUS")});
    CbRTS = new QCheckBox(Lang("Controle via RTS||RTS control"), TsProtocolo);
    CbRTS->setObjectName(QStringLiteral("CbRTS"));
    {
        auto *g = new QGridLayout(TsProtocolo);
        g->addWidget(RgProtocolo, 0, 0);
        g->addWidget(RgModo, 1, 0);
        g->addWidget(RgTopologia, 0, 1);
        g->addWidget(CbRTS, 1, 1, Qt::AlignTop);
    }
    TsCluster = page("TsCluster", QStringLiteral("Cluster"));
    QStringList rows;
    // The item index is the row number that ClusterMask, ClusterFilter and ClusterNumber take, so
    // the items must stay in row order.
    for (int i = 0; i < GIChannelSetup::ClusterRows; ++i) {
        const int n = GIChannelSetup::ClusterDevices(i);
        rows << (n == 1 ? LoadText(58714) : LoadText(58715).arg(n));
    }
    RgCluster = Radio(TsCluster, "RgCluster", QStringLiteral("Cluster"), rows);
    EdMask = Edit(TsCluster, "EdMask");
    EdFilter = Edit(TsCluster, "EdFilter");
    // Mask and filter are worked out by RgClusterClick from the row and the station. They are not
    // typed, but takePort reads their texts back, so the fields carry the values.
    EdMask->setReadOnly(true);
    EdFilter->setReadOnly(true);
    StNroClu = new QLabel(TsCluster);
    StNroClu->setObjectName(QStringLiteral("StNroClu"));
    {
        auto *g = new QGridLayout(TsCluster);
        g->addWidget(RgCluster, 0, 0);
        auto *f = new QFormLayout;
        f->addRow(Lang("Máscara:||Mask:"), EdMask);
        f->addRow(Lang("Filtro:||Filter:"), EdFilter);
        f->addRow(Lang("Cluster nº:||Cluster no.:"), StNroClu);
        g->addLayout(f, 0, 1, Qt::AlignTop);
    }

    auto *buttons = new QDialogButtonBox(this);
    BtOrig = buttons->addButton(Lang("&Desfaz||&Defaults"), QDialogButtonBox::ResetRole);
    BtOrig->setObjectName(QStringLiteral("BtOrig"));
    BtOk = buttons->addButton(Lang("Con&firma||&OK"), QDialogButtonBox::AcceptRole);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    BtCancel = buttons->addButton(Lang("&Cancela||&Cancel"), QDialogButtonBox::RejectRole);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BtOrig, &QPushButton::clicked, this, [this] { BtOrigClick(); });
    // The guard matters when code moves the combo box, as when a refused switch is undone:
    // CbCanalClick would otherwise run again inside itself.
    connect(CbCanal, &QComboBox::currentIndexChanged, this, [this] { if (!m_filling) CbCanalClick(); });
    // RgModo is left out because no other control depends on it; its choice is read when the port
    // is taken.
    for (TRadioGroup *g : {RgBaud, RgParidade, RgStop, RgTamanho, RgTopologia, RgProtocolo})
        connect(g, &TRadioGroup::itemIndexChanged, this, [this] { if (!m_filling) RgProtocoloClick(); });
    connect(CbRTS, &QCheckBox::toggled, this, [this] { if (!m_filling) RgProtocoloClick(); });
    // textEdited comes from typing alone, not from setText, so this one needs no m_filling guard.
    // The filter and cluster number depend on the station and follow it digit by digit.
    connect(EdEstacao, &QLineEdit::textEdited, this, [this] { RgProtocoloClick(); RgClusterClick(); });
    connect(RgCluster, &TRadioGroup::itemIndexChanged, this, [this] { if (!m_filling) RgClusterClick(); });
}

int TFmCtrlComCfg::stationTyped(bool &isNumber) const
{
    // INT_MIN marks "not a number". The field holds three characters, so no typed number can be
    // mistaken for it, and a typed 0 stays distinct from an empty field although both return 0.
    const int v = IntOf(EdEstacao, INT_MIN);
    isNumber = v != INT_MIN;
    return isNumber ? v : 0;
}

bool TFmCtrlComCfg::isExtended(int port) const
{
    Channel c;
    // Reads the stored mode byte, not the controls: changes to the shown port count only after
    // takePort. A MODBUS port is not extended whatever its topology bits say.
    GIChannelSetup::DecodeMode(m_base.ports[size_t(2 * port + 1)], c);
    return !c.modbus && c.topology == GIChannelSetup::Extended;
}

void TFmCtrlComCfg::showPort(int port)
{
    // Without the flag, choosing the cluster row below would run RgClusterClick and put calculated
    // values over the stored mask and filter.
    m_filling = true;
    m_shown = port;
    Channel c;
    // Port p has its format in byte 2p and its mode in byte 2p + 1, so port 1 uses bytes 2 and 3.
    GIChannelSetup::DecodeFormat(m_base.ports[size_t(2 * port)], c);
    GIChannelSetup::DecodeMode(m_base.ports[size_t(2 * port + 1)], c);
    // Three digits, padded with zeros: station 7 reads 007.
    EdEstacao->setText(QStringLiteral("%1").arg(m_base.station, 3, 10, QLatin1Char('0')));
    SetChoice(RgBaud, c.baud);
    SetChoice(RgParidade, c.parity);
    SetChoice(RgStop, c.stopBits);
    SetChoice(RgTamanho, c.dataBits);
    SetChoice(RgProtocolo, c.modbus ? 1 : 0);
    SetChoice(RgTopologia, c.topology);
    SetChoice(RgModo, c.master ? 1 : 0);
    CbRTS->setChecked(c.rts);
    // The row is looked up from the stored mask. A mask that fits no row gives a negative one,
    // which leaves the group open and shows cluster number -1, while the mask itself stays
    // visible.
    const int row = GIChannelSetup::ClusterRowOfMask(m_base.cluster1);
    SetChoice(RgCluster, row);
    EdMask->setText(QStringLiteral("%1").arg(m_base.cluster1, 4, 16, QLatin1Char('0')).toUpper());
    EdFilter->setText(QStringLiteral("%1").arg(m_base.cluster2, 4, 16, QLatin1Char('0')).toUpper());
    StNroClu->setText(QString::number(row < 0 ? -1 : GIChannelSetup::ClusterNumber(row, m_base.station)));
    m_filling = false;
    // The handlers were quiet during the filling, so the cluster page is shown or hidden now for
    // the topology just set.
    RgProtocoloClick();
}

Channel TFmCtrlComCfg::shownChannel() const
{
    Channel c;
    // A group with no choice gives -1 here, which takePort and CheckChannel have to deal with. For
    // protocol and mode an open group reads as false: not MODBUS, not master.
    c.baud = RgBaud->itemIndex();
    c.parity = RgParidade->itemIndex();
    c.stopBits = RgStop->itemIndex();
    c.dataBits = RgTamanho->itemIndex();
    c.modbus = RgProtocolo->itemIndex() == 1;
    c.topology = RgTopologia->itemIndex();
    c.master = RgModo->itemIndex() == 1;
    c.rts = CbRTS->isChecked();
    c.cluster = RgCluster->itemIndex();
    return c;
}

void TFmCtrlComCfg::takePort()
{
    if (m_shown < 0)
        return;
    bool isNumber = false;
    // The mask keeps one byte, so 300 would be stored as 44. CbCanalClick tests the range before
    // it calls this.
    m_base.station = uint8_t(stationTyped(isNumber) & 0xFF);
    const Channel c = shownChannel();
    // A choice left open keeps the stored bits.
    Channel format = c;
    // Baud rate is in the low three bits and parity in bits 4 and 5: a stored 0x23 gives back baud
    // index 3 and parity 2.
    if (format.baud < 0)
        format.baud = m_base.ports[size_t(2 * m_shown)] & 7;
    if (format.parity < 0)
        format.parity = (m_base.ports[size_t(2 * m_shown)] >> 4) & 3;
    m_base.ports[size_t(2 * m_shown)] = GIChannelSetup::EncodeFormat(format);
    m_base.ports[size_t(2 * m_shown + 1)] = GIChannelSetup::EncodeMode(c);
    m_base.cluster1 = uint8_t(EdMask->text().toUInt(nullptr, 16));
    m_base.cluster2 = uint8_t(EdFilter->text().toUInt(nullptr, 16));
    // Must follow the encoding of the mode byte above, because isExtended reads it from m_base.
    // The cluster values serve both ports, so they are cleared only when neither is extended.
    if (!isExtended(0) && !isExtended(1)) {
        m_base.cluster1 = 0;
        m_base.cluster2 = 0;
    }
}

bool TFmCtrlComCfg::portChanged() const
{
    if (m_shown < 0)
        return false;
    TFmCtrlComCfg *self = const_cast<TFmCtrlComCfg *>(this);
    // A trial run: the controls are encoded into m_base, compared with the copy and the copy is
    // put back. Comparing encoded bytes means that a choice changed and then changed back does not
    // count as a change.
    const SetupBaseGI before = m_base;
    self->takePort();
    const bool changed = !(m_base == before);
    self->m_base = before;
    return changed;
}

int TFmCtrlComCfg::checkShown() const
{
    bool isNumber = false;
    const int station = stationTyped(isNumber);
    // Zero means the shown port is acceptable; any other result is the id of the message to show.
    return GIChannelSetup::CheckChannel(m_shown, shownChannel(), station, isNumber);
}

void TFmCtrlComCfg::CbCanalClick()
{
    const int chosen = CbCanal->currentIndex();
    // At this point the combo box already names the new port, while m_shown and the controls still
    // belong to the old one. Its changes must be stored now, since showPort overwrites the
    // controls.
    if (m_shown >= 0 && chosen != m_shown && portChanged()) {
        bool isNumber = false;
        const int station = stationTyped(isNumber);
        // The base keeps one byte: a station outside it is refused before the switch.
        if (!isNumber || station < 1 || station > 255) {
            ShowMessageId(19043);
            // The combo box goes back to the port still on show, silently, and the typed values
            // stay for correction.
            m_filling = true;
            CbCanal->setCurrentIndex(m_shown);
            m_filling = false;
            return;
        }
        // Marks the port for the full check in FormCloseQuery; the switch itself tests just the
        // station.
        m_modified[size_t(m_shown)] = true;
        takePort();
    }
    showPort(chosen);
}

void TFmCtrlComCfg::RgProtocoloClick()
{
    // The page is hidden, not removed, so its controls keep their values. Without a setup from the
    // controller it stays hidden whatever the topology.
    Pages->setTabVisible(Pages->indexOf(TsCluster),
                         m_available && RgTopologia->itemIndex() == GIChannelSetup::Extended);
}

void TFmCtrlComCfg::RgClusterClick()
{
    const int row = RgCluster->itemIndex();
    bool isNumber = false;
    const int station = stationTyped(isNumber);
    // Four upper-case hex digits, the form showPort uses and takePort parses. A station that is
    // not a number is calculated as 0.
    EdMask->setText(QStringLiteral("%1").arg(GIChannelSetup::ClusterMask(row), 4, 16, QLatin1Char('0')).toUpper());
    EdFilter->setText(
        QStringLiteral("%1").arg(GIChannelSetup::ClusterFilter(row, station), 4, 16, QLatin1Char('0')).toUpper());
    StNroClu->setText(QString::number(row < 0 ? -1 : GIChannelSetup::ClusterNumber(row, station)));
}

void TFmCtrlComCfg::BtOrigClick()
{
    // Any answer other than No goes on.
    if (ShowMessageId(TxAskDefaults) == MrNo)
        return;
    // The changes are made silently and the two handlers run once at the end, on a complete set of
    // values. Index 3 is 9600 baud and length index 1 is 8 bits; the rest are first items. The
    // station is kept, and m_base is untouched until the port is taken.
    m_filling = true;
    RgProtocolo->setItemIndex(0);
    RgTopologia->setItemIndex(0);
    RgModo->setItemIndex(0);
    CbRTS->setChecked(false);
    RgBaud->setItemIndex(3);
    RgTamanho->setItemIndex(1);
    RgParidade->setItemIndex(0);
    RgStop->setItemIndex(0);
    RgCluster->setItemIndex(0);
    m_filling = false;
    RgClusterClick();
    RgProtocoloClick();
}

bool TFmCtrlComCfg::FormCloseQuery()
{
    // The shown port is checked even when nothing was changed, so an unacceptable setup cannot be
    // confirmed as it is.
    if (const int rc = checkShown()) {
        ShowMessageId(rc);
        return false;
    }
    if (portChanged()) {
        m_modified[size_t(m_shown)] = true;
        takePort();
    }
    // With no port changed the window closes without writing to the controller.
    if (!m_modified[0] && !m_modified[1])
        return true;
    for (int port = 0; port < 2; ++port) {
        if (!m_modified[size_t(port)])
            continue;
        // The shown port was stored above, so bringing up the other one loses nothing. The check
        // works on the controls, which is why a port has to be shown first; if it fails, the
        // window stays on the port the message is about.
        if (m_shown != port) {
            m_filling = true;
            CbCanal->setCurrentIndex(port);
            m_filling = false;
            showPort(port);
        }
        if (const int rc = checkShown()) {
            ShowMessageId(rc);
            return false;
        }
        takePort();
    }
    // One extended channel beside one that is not gets a message, but the write goes ahead.
    if (isExtended(0) != isExtended(1))
        ShowMessageId(TxBothChannels);
    // A failed write is reported and the window still closes; the result stays in m_writeStatus.
    m_writeStatus = m_access ? m_access->WriteSetupBase(m_station, m_base) : -1;
    if (m_writeStatus == 0)
        ShowMessageId(TxAfterReset);
    else
        PortFailureText::showStatus(m_access ? m_access->Port() : nullptr, m_station, m_writeStatus);
    return true;
}

void TFmCtrlComCfg::accept()
{
    // The OK button reaches this override through the dialog's virtual accept. When the query
    // returns false the window stays open with its values.
    if (FormCloseQuery())
        QDialog::accept();
}
