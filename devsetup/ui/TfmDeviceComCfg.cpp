/*
 * Edits the station number, packet redirection and three serial port blocks of one controller
 * record, on top of the fields and checks that TDeviceComForm supplies. cbPortChange selects a
 * port in m_port, and ShowBase fills the widgets from the record. Edits travel the other way:
 * TakeBase stores the widgets in m_work and judges them, then CheckModified compares m_work with
 * m_record. Code that fills widgets holds m_busy through a BusyScope, and the edit handlers here
 * return at once while it is set, so a refresh is not taken for typing. Validity is kept per port
 * in m_portInvalid, because one port is shown at a time.
 */
#include "devsetup/ui/TfmDeviceComCfg.h"

#include "comm/DeviceModelCatalogue.h"
#include "comm/DeviceRecords.h"
#include "devsetup/ProtocolTable.h"
#include "devsetup/SerialPortTiming.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/TTrafficLight.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

using namespace SetupForm;
namespace G = GIISetup;

namespace {

constexpr int TxPortCaption = 16442; // 16442..16444
// Value of the FirmwareType word that makes the constructor show the loader warning.
constexpr int kLoader = 250;

// This generation's record: byte-wide redirection fields, ports of 1200 .. 38400 baud
// whose blocks start with a presence byte.
const TDeviceComForm::RecordShape kShape = {
    G::RecordSize, int(G::Station), int(G::ClusterMask), int(G::ClusterId), false,
    G::PortFormat, G::PortMode, G::PortDelay1, G::PortDelay2, G::PortSof, G::PortEof,
    6, ProtocolSource::GIISetup};

} // namespace

// Widgets must exist before anything is shown, so build and finishBuild come first. The first
// ShowBase runs with port 0 already selected, since m_port decides which block it reads.
TfmDeviceComCfg::TfmDeviceComCfg(QWidget *owner, bool developer, QByteArray &record)
    : TDeviceComForm(owner, kShape, record)
    , m_developer(developer)
{
    setObjectName(QStringLiteral("fmDeviceComCfg"));
    setProperty("helpContext", HelpContext);
    build();
    finishBuild();
    cbPort->setCurrentIndex(0);
    m_port = 0;
    {
        BusyScope busy(m_busy);
        ShowBase();
    }
    UpdateView();
    lbLoaderWarn->setVisible(int16_t(wordAt(G::FirmwareType)) == kLoader);
    Pages->setCurrentWidget(tsCom);
    // The port page stays hidden until cbPortChange has decided whether this port may be shown.
    Pages->setTabVisible(Pages->indexOf(tsComX), false);
    if (byteAt(G::Flags) & 0x01)
        disableForInvalidBase();
    // setCurrentIndex does not emit QComboBox::activated, so the choice of COM 1 made above has
    // not run cbPortChange. The posted message runs it when the event is delivered, which also
    // reveals the port page.
    platform::postMessage(this, MsgPortChange);
}

// Turns the message posted by the constructor into a cbPortChange call. isMessage is tested before
// the cast, so other event types are never read as a MessageEvent.
bool TfmDeviceComCfg::event(QEvent *e)
{
    if (platform::MessageEvent::isMessage(e) && static_cast<platform::MessageEvent *>(e)->message() == MsgPortChange) {
        cbPortChange();
        return true;
    }
    return QDialog::event(e);
}

// The order matters: the pages need the holder, and connectFields comes last because it uses the
// widget pointers the earlier steps fill in.
void TfmDeviceComCfg::build()
{
    addPageHolder();
    buildGlobalPage();
    buildPortPage();
    addFoot();
    connectFields();
}

void TfmDeviceComCfg::buildGlobalPage()
{
    tsCom = addPage("tsCom", QStringLiteral("Global"));
    edId = Edit(tsCom, "edId", 3);
    stPtVer = new QLabel(tsCom);
    stPtVer->setObjectName(QStringLiteral("stPtVer"));
    addPresenceBoxes(tsCom);
    addClusterFields(tsCom, Lang("Redirecionamento de pacotes||Packet redirection"));
    lbClusters = new QLabel(Lang("Configuração:||Configuration:"), tsCom);
    lbClusters->setObjectName(QStringLiteral("lbClusters"));
    lbClusterId = new QLabel(Lang("Cluster:||Cluster:"), tsCom);
    lbClusterId->setObjectName(QStringLiteral("lbClusterId"));
    // The item order is the port number: cbPortChange uses the index 0..2 directly as m_port, and
    // blockOffset turns it into a place in the record.
    cbPort = Combo(tsCom, "cbPort", {QStringLiteral("COM 1"), QStringLiteral("COM 2"), QStringLiteral("COM 3")});
    addLoaderWarning(tsCom);
    lbLoaderWarn->hide();
    lbEtherMsg = new QLabel(Lang("Utilize a opção \"Setup Ethernet do controladores\" para este canal||Use the option "
                                 "\"Controller Ethernet setup\" for this channel"),
                            tsCom);
    lbEtherMsg->setObjectName(QStringLiteral("lbEtherMsg"));
    lbEtherMsg->setStyleSheet(QStringLiteral("color: black; background: #f4d03f; padding: 2px"));
    lbEtherMsg->setWordWrap(true);
    lbEtherMsg->hide();

    auto *g = new QGridLayout(tsCom);
    auto *f = new QFormLayout;
    f->addRow(Lang("Id. do controlador:||Controller id:"), edId);
    f->addRow(Lang("Versão do protocolo:||Protocol version:"), stPtVer);
    g->addLayout(f, 0, 0);
    auto *ports = new QHBoxLayout;
    for (QCheckBox *c : {cbCOM1, cbCOM2, cbCOM3})
        ports->addWidget(c);
    g->addLayout(ports, 1, 0);
    auto *cluster = new QGridLayout;
    cluster->addWidget(cbClusterEna, 0, 0, 1, 2);
    cluster->addWidget(lbClusters, 1, 0);
    cluster->addWidget(cbppe, 1, 1);
    cluster->addWidget(lbClusterId, 2, 0);
    cluster->addWidget(edCId, 2, 1);
    cluster->addWidget(lbCluster, 3, 1);
    g->addLayout(cluster, 2, 0);
    auto *portRow = new QFormLayout;
    portRow->addRow(Lang("Canal:||Channel:"), cbPort);
    g->addLayout(portRow, 3, 0);
    g->addWidget(lbEtherMsg, 4, 0);
    g->addWidget(lbLoaderWarn, 5, 0);
    g->setRowStretch(6, 1);
}

void TfmDeviceComCfg::buildPortPage()
{
    tsComX = addPage("tsComX", QStringLiteral("COM1"));
    addPortFields(6);
    lbDlyToSend = new QLabel(Lang("Atraso para transmissão (ms):||Delay to send (ms):"), tsComX);
    lbDlyToEnd = new QLabel(Lang("Atraso para liberar portadora (ms):||Delay to release carrier (ms):"), tsComX);
    lbASCII = new QLabel(Lang("Delimitadores ASCII||ASCII delimiters"), tsComX);
    lbASCII->setObjectName(QStringLiteral("lbASCII"));
    edSOF = Edit(tsComX, "edSOF", 2);
    edEOF = Edit(tsComX, "edEOF", 2);
    lbSOF = new QLabel(QStringLiteral("SOF:"), tsComX);
    lbEOF = new QLabel(QStringLiteral("EOF:"), tsComX);

    // A port whose protocol cannot be shown is said so: the record is not written with it.
    lbNoProtocol = new QLabel(tsComX);
    lbNoProtocol->setObjectName(QStringLiteral("lbNoProtocol"));
    lbNoProtocol->setStyleSheet(QStringLiteral("color: red"));
    lbNoProtocol->setWordWrap(true);
    lbNoProtocol->hide();

    QGridLayout *g = layPortFields();
    g->addWidget(lbNoProtocol, 0, 2);
    auto *d = new QFormLayout;
    d->addRow(lbDlyToSend, edDlyToSend);
    d->addRow(lbDlyToEnd, edDlyToEnd);
    d->addRow(lbASCII);
    d->addRow(lbSOF, edSOF);
    d->addRow(lbEOF, edEOF);
    g->addLayout(d, 3, 0, 1, 3);
    g->setRowStretch(4, 1);
}

// activated, clicked and textEdited are Qt signals of user action; setCurrentIndex, setChecked and
// setText do not raise them. The delay and delimiter edits have two handlers, one for each
// keystroke and one for when editing ends.
void TfmDeviceComCfg::connectFields()
{
    connect(btDefault, &QPushButton::clicked, this, [this] { btDefaultClick(); });
    connect(cbPort, &QComboBox::activated, this, [this] { cbPortChange(); });
    connect(cbClusterEna, &QCheckBox::clicked, this, [this] { cbClusterEnaClick(); });
    connect(edId, &QLineEdit::textEdited, this, [this] { cbBaudChange(); });
    for (QComboBox *c : {cbppe, cbProt, cbBaud})
        connect(c, &QComboBox::activated, this, [this] { cbBaudChange(); });
    for (TRadioGroup *g : {rgMode, rgFlux, rgParity, rgStop, rgData})
        connect(g, &TRadioGroup::itemIndexChanged, this, [this] { cbBaudChange(); });
    for (QLineEdit *e : {edDlyToSend, edDlyToEnd, edSOF, edEOF}) {
        connect(e, &QLineEdit::textEdited, this, [this] { edDlyToEndChange(); });
        connect(e, &QLineEdit::editingFinished, this, [this] { edDlyToSendExit(); });
    }
    connect(edCId, &QLineEdit::textEdited, this, [this] { edCIdChange(); });
}

// Port blocks are 8 bytes long and contiguous, so port 2 starts 16 bytes after PortBlocks. With
// m_port at -1 the result would point before the first block, so callers test m_port first.
int TfmDeviceComCfg::blockOffset(int port) const
{
    return int(G::PortBlocks) + 8 * port;
}

// Selects the delay layout against NewLayoutVersion. It is a different word from ProtocolVersion,
// which ShowBase prints.
int TfmDeviceComCfg::version() const
{
    return wordAt(G::Version);
}

// Shows another port without storing anything: TakeBase is not called, so edits must already be in
// m_work. For COM 2 the index is 1, the caption text is 16443 and the block starts at PortBlocks +
// 8.
void TfmDeviceComCfg::cbPortChange()
{
    // An index outside 0..2 leaves m_port at -1, which makes ShowBase clear and disable the port
    // page.
    m_port = -1;
    lbEtherMsg->hide();
    const int chosen = cbPort->currentIndex();
    const int tab = Pages->indexOf(tsComX);
    if (chosen >= 0 && chosen <= 2) {
        m_port = chosen;
        Pages->setTabText(tab, LoadText(TxPortCaption + chosen));
        bool visible = true;
        // With this flag bit set, the first port gets the Ethernet notice, and its page is visible
        // to developers alone. m_port is still 0, so the port remains selected and is filled as
        // usual.
        if (chosen == 0 && (byteAt(G::Flags) & 0x08)) {
            lbEtherMsg->show();
            visible = m_developer;
        }
        Pages->setTabVisible(tab, visible);
    }
    {
        BusyScope busy(m_busy);
        ShowBase();
    }
    CheckModified();
    setLights();
}

// Fills both pages from the record. Callers here hold m_busy around it, so changes it makes to the
// widgets do not come back as edits.
void TfmDeviceComCfg::ShowBase()
{
    QCheckBox *const boxes[] = {cbCOM1, cbCOM2, cbCOM3};
    // The first byte of a block tells presence by its sign: 0x00..0x7F means the port is there,
    // 0x80..0xFF that it is absent.
    for (int p = 0; p < 3; ++p)
        boxes[p]->setChecked(int8_t(byteAt(blockOffset(p))) >= 0);
    stPtVer->setText(QStringLiteral("V ") + FormatFirmwareVersionText(wordAt(G::ProtocolVersion)));
    // A station of 0 is not printed; the field keeps the text it had.
    if (const int station = wordAt(G::Station))
        edId->setText(QString::number(station));

    // Packet redirection.
    const bool on = byteAt(G::ClusterMask) != 0xFF;
    cbClusterEna->setChecked(on);
    showCluster(!on);
    const bool clusterUsable = on && !(byteAt(G::Flags) & 0x01);
    for (QWidget *w : {static_cast<QWidget *>(lbClusterId), static_cast<QWidget *>(lbClusters),
                       static_cast<QWidget *>(lbCluster), static_cast<QWidget *>(edCId), static_cast<QWidget *>(cbppe)})
        w->setEnabled(clusterUsable);

    // No port selected: return before a block offset is computed from -1. Held texts are restored
    // on this exit too.
    if (m_port < 0) {
        tsComX->setEnabled(false);
        for (QComboBox *c : {cbBaud, cbProt})
            c->setCurrentIndex(-1);
        for (TRadioGroup *g : {rgMode, rgFlux, rgStop, rgParity, rgData})
            ClearChoice(g);
        edDlyToSend->clear();
        edDlyToEnd->clear();
        restoreHeldTexts();
        return;
    }
    const int at = blockOffset(m_port);
    const int flux = byteAt(at + G::PortMode) & 3;
    // Must precede the lbNoProtocol text and visibility below, which depend on the items and
    // selection of cbProt.
    const int code = showProtocols(at);
    // Codes 0..3 are the ones with delimiters: 0 uses neither, 1 SOF, 2 EOF and 3 both. Codes 4, 8
    // and 9 show rgMode in place of the delimiter fields.
    const bool ascii = code >= 0 && code <= 3;
    lbNoProtocol->setText(cbProt->count() == 0
                              ? Lang("Nenhum protocolo disponível neste canal do controlador: o canal não pode ser "
                                     "configurado.||No protocol is available on this channel of the controller: the "
                                     "channel cannot be set up.")
                              : Lang("O protocolo gravado neste canal não está disponível no controlador: escolha um "
                                     "protocolo.||The protocol stored for this channel is not available on the "
                                     "controller: choose a protocol."));
    lbNoProtocol->setVisible(cbProt->currentIndex() < 0);
    if (ascii || code == 4 || code == 8 || code == 9) {
        showPortFormat(at);
        for (QWidget *w : {static_cast<QWidget *>(lbASCII), static_cast<QWidget *>(lbSOF), static_cast<QWidget *>(lbEOF),
                           static_cast<QWidget *>(edSOF), static_cast<QWidget *>(edEOF)})
            w->setVisible(ascii);
        rgMode->setVisible(!ascii);
        edSOF->setEnabled(code == 1 || code == 3);
        edEOF->setEnabled(code == 2 || code == 3);
    }
    // The low two bits of the mode byte decide which delays apply: 0 and 2 allow the send delay
    // alone, 1 allows both, 3 neither.
    edDlyToSend->setEnabled(flux != 3);
    edDlyToEnd->setEnabled(flux == 1);
    lbDlyToSend->setEnabled(edDlyToSend->isEnabled());
    lbDlyToEnd->setEnabled(edDlyToEnd->isEnabled());
    lbSOF->setEnabled(edSOF->isEnabled());
    lbEOF->setEnabled(edEOF->isEnabled());
    ShowDelays();
    showDelimiters(at);
    tsComX->setEnabled(!(byteAt(G::Flags) & 0x01));
    restoreHeldTexts();
}

// Delays are stored as counts of character times, so the same stored byte shows different
// milliseconds at another baud rate or format.
void TfmDeviceComCfg::ShowDelays()
{
    if (m_port < 0)
        return;
    const int at = blockOffset(m_port);
    const double t = SerialPortTiming::CharacterTime(byteAt(at + G::PortFormat), m_shape.rateCount);
    if (t <= 0) {
        // A baud index without a rate: no delay can be shown.
        edDlyToSend->clear();
        edDlyToEnd->clear();
        return;
    }
    int send = 0, end = 0;
    if (version() >= G::NewLayoutVersion) {
        send = byteAt(at + G::PortDelay1);
        end = byteAt(at + G::PortDelay2);
    } else {
        // The old layout packs both delays into one byte, in units of four characters: send in the
        // low nibble, release in the high one. 0x21 gives a send delay of 4 characters and a
        // release delay of 8.
        const uint8_t old = byteAt(at + G::PortOldDelays);
        send = 4 * (old & 0x0F);
        end = 4 * (old >> 4);
    }
    edDlyToSend->setText(QString::number(SerialPortTiming::MillisecondsOf(send, t)));
    edDlyToEnd->setText(QString::number(SerialPortTiming::MillisecondsOf(end, t)));
}

// Stores the shown port and judges it afresh. The verdict goes straight into that port's
// m_portInvalid slot, where it remains after another port is selected.
void TfmDeviceComCfg::TakePort()
{
    if (m_port < 0)
        return;
    bool &invalid = m_portInvalid[size_t(m_port)];
    invalid = false;
    const int at = blockOffset(m_port);
    // The format is taken before the delays because the character time below is computed from the
    // format byte in the record.
    takePortFormat(at);
    // A port with no protocol chosen (none available, or the stored one is not) is invalid.
    if (cbProt->currentIndex() < 0)
        markInvalid(cbProt, invalid);
    if (rgStop->itemIndex() == 1)
        markInvalid(rgStop, invalid);
    if (rgFlux->itemIndex() == 3)
        markInvalid(rgFlux, invalid);
    const double t = SerialPortTiming::CharacterTime(byteAt(at + G::PortFormat), m_shape.rateCount);
    if (t <= 0) {
        // Delays of a port without a rate cannot be computed: the port stays invalid.
        markInvalid(cbBaud, invalid);
        return;
    }
    // takeDelays stands on the left of the || on purpose: the other way round, a port already
    // found invalid would skip it and its delays would not be stored.
    invalid = takeDelays(at, t) || invalid;
}

// Stores the delays and, in the new layout, the delimiters of the port block at `at`;
// true when one of them is out of range.
bool TfmDeviceComCfg::takeDelays(int at, double t)
{
    bool invalid = false;
    const int sendMs = IntOf(edDlyToSend, -1);
    const int endMs = IntOf(edDlyToEnd, -1);
    // The new layout gives each delay its own byte and also stores the delimiters; it returns
    // without touching the old packed byte.
    if (version() >= G::NewLayoutVersion) {
        storeDelay(at + G::PortDelay1, SerialPortTiming::CharactersOf(sendMs, t), t, edDlyToSend, invalid);
        storeDelay(at + G::PortDelay2, SerialPortTiming::CharactersOf(endMs, t), t, edDlyToEnd, invalid);
        takeDelimiters(at, invalid);
        return invalid;
    }
    int units[2] = {0, 0};
    const std::pair<int, QWidget *> delays[] = {{sendMs, edDlyToSend}, {endMs, edDlyToEnd}};
    int k = 0;
    for (const auto &[ms, edit] : delays) {
        // Converts milliseconds to characters, t being in seconds, then to whole units of four,
        // rounding down with half a character of slack. At t = 0.001, 20 ms gives 20.5 * 0.25 =
        // 5.125, so 5 units; 19 ms gives 4. The limit there is 63 ms, as 64 ms gives 16.
        int u = int(std::floor((ms / 1000.0 / t + 0.5) * 0.25));
        if (u < 0 || u > 15) {
            // Kept within a nibble even when refused, so that packing cannot spill one delay into
            // the other.
            u = 15;
            markInvalid(edit, invalid);
        }
        units[k++] = u;
    }
    // Same packing as ShowDelays reads: 5 send units and 2 release units give 2 * 16 + 5 = 0x25.
    m_work[at + G::PortOldDelays] = char(units[1] * 16 + units[0]);
    return invalid;
}

// Moves the widgets into m_work and collects the verdict for the whole form. The station is taken
// first because takeCluster needs it. TakePort judges just the shown port; the others count with
// the verdict they last received.
void TfmDeviceComCfg::TakeBase()
{
    m_work[G::Flags] = char(byteAt(G::Flags) & ~0x20);
    beginTake();
    bool invalid = false;
    const int station = takeStation(255, invalid);
    takeCluster(cbClusterEna->isChecked(), station, invalid);
    TakePort();
    // A port left invalid while another is shown: its choice is where to go.
    for (int p = 0; p < 3; ++p)
        if (m_portInvalid[size_t(p)] && p != m_port && !m_firstInvalid)
            m_firstInvalid = cbPort;
    endTake(invalid);
    m_invalid = invalid || m_portInvalid[0] || m_portInvalid[1] || m_portInvalid[2];
    InvalidLight->SetTrafficLight(m_invalid ? 2 : 0);
}

// Compares just the parts this form edits: two station bytes, mask, cluster id and 24 bytes for
// three 8-byte blocks. The flag bit cleared by TakeBase therefore does not count as a change, and
// typing the old values back clears the mark.
bool TfmDeviceComCfg::CheckModified()
{
    m_modified = m_work.mid(G::Station, 2) != m_record.mid(G::Station, 2)
        || m_work.at(G::ClusterMask) != m_record.at(G::ClusterMask)
        || m_work.at(G::ClusterId) != m_record.at(G::ClusterId)
        || m_work.mid(G::PortBlocks, 24) != m_record.mid(G::PortBlocks, 24);
    ModifiedLight->SetTrafficLight(m_modified ? 3 : 0);
    return m_modified;
}

// Stores each keystroke without calling ShowBase. Delays pass through whole character counts, so a
// refresh here could replace the number being typed with a rounded one.
void TfmDeviceComCfg::edDlyToEndChange()
{
    if (m_busy)
        return;
    BusyScope busy(m_busy);
    TakeBase();
    CheckModified();
}

void TfmDeviceComCfg::edCIdChange()
{
    if (m_busy)
        return;
    BusyScope busy(m_busy);
    TakeBase();
    CheckModified();
    // An emptied id just clears the cluster text; with an id present, the whole view is refreshed
    // to show its effect.
    if (edCId->text().isEmpty())
        lbCluster->clear();
    else
        ShowBase();
}

void TfmDeviceComCfg::btDefaultClick()
{
    // Dropped first, otherwise the restoreHeldTexts call in ShowBase could put earlier typing back
    // over the defaults.
    forgetHeldTexts();
    LeWriter(m_work).setU16(G::Station, 1);
    m_work[G::ClusterMask] = char(0xFF);
    m_work[G::ClusterId] = 0;
    // These fill bytes 1..7 of a block. Byte 0, the presence byte, is left alone, and absent ports
    // are skipped entirely.
    const uint8_t defaults[7] = {19, 64, 2, 10, 0, 0, 0};
    for (int p = 0; p < 3; ++p) {
        const int at = blockOffset(p);
        if (int8_t(byteAt(at)) < 0)
            continue;
        for (int b = 0; b < 7; ++b)
            m_work[at + 1 + b] = char(defaults[b]);
    }
    edId->setText(QStringLiteral("1"));
    {
        BusyScope busy(m_busy);
        ShowBase();
    }
    UpdateView();
}
