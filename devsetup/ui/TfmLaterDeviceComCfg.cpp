/*
 * Builds and runs the setup window for two controller families, Duo and third generation, over one
 * setup record. Construction lays out the pages from the device description. ShowBase then copies
 * the working record m_work into the fields, and TakeBase collects the fields back into it,
 * marking whatever is out of range. The two directions must mirror each other bit for bit, with
 * the Layout tables supplying the offsets where the families differ. The chosen port and socket
 * (m_port, m_socket) decide which eight-byte block is shown and written, so a block has to be
 * collected before its index moves on. CheckModified compares the result with the record first
 * received.
 */
#include "devsetup/ui/TfmLaterDeviceComCfg.h"

#include "comm/DeviceModelCatalogue.h"
#include "comm/DeviceRecords.h"
#include "devsetup/BaudRateTable.h"
#include "devsetup/ProtocolTable.h"
#include "devsetup/SerialPortTiming.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "platform/Cp1252.h"
#include "support/AddressText.h"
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
#include <QLocale>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using namespace SetupForm;

// The initialisers are positional, so their order must follow the members of Layout. The last
// value is the flag bit that declares the base invalid.
const TfmLaterDeviceComCfg::Layout TfmLaterDeviceComCfg::DuoLayout = {
    false, 23, 47, 64, 68, 72, 76, 78, 79, 81, 85, 89, 93, 95, 6, 0x02};
// The -1 stands for the record-wide inactivity time-out, which this family keeps per socket
// instead, so that offset may be used only after testing thirdGeneration. The final 0 means that
// the invalid-base test never succeeds here.
const TfmLaterDeviceComCfg::Layout TfmLaterDeviceComCfg::GIIILayout = {
    true, 25, 49, 65, 69, 73, 77, 79, -1, 80, 84, 88, 92, 100, 8, 0};

namespace {

// Caption of the first port. The other ports' captions follow it by number, so port 2 loads text
// 16444.
constexpr int TxPortCaption = 16442;
// Bytes reserved for the device name, including its terminating zero, which is why the edit field
// accepts 15 characters.
constexpr int kNameWidth = 16;
constexpr int kLoaderRateByte = 129;
constexpr int kAssociations = 23;

// The cast matters where char is signed: without it a byte such as 0xC8 would widen to a negative
// number and spoil the shifts and range tests.
uint8_t byteOf(const QByteArray &b, int at) { return uint8_t(b.at(at)); }
int le16(const QByteArray &b, int at) { return LeReader(b).u16At(at); }
// The record mixes byte orders. IP addresses, TCP port numbers and the connection time-out are
// stored high byte first, while the station, cluster and inactivity words are low byte first, so
// the matching pair of helpers must be used for each field.
int be16(const QByteArray &b, int at) { return (byteOf(b, at) << 8) | byteOf(b, at + 1); }
uint32_t be32(const QByteArray &b, int at) { return (uint32_t(be16(b, at)) << 16) | uint32_t(be16(b, at + 2)); }
void putLe16(QByteArray &b, int at, int v) { LeWriter(b).setU16(at, uint16_t(v)); }
void putBe16(QByteArray &b, int at, int v)
{
    b[at] = char((v >> 8) & 0xFF);
    b[at + 1] = char(v & 0xFF);
}
// Splits the value into two big-endian halves: 0xFFFFFF00 is written as FF FF and then FF 00.
void putBe32(QByteArray &b, int at, uint32_t v)
{
    putBe16(b, at, int(v >> 16));
    putBe16(b, at + 2, int(v & 0xFFFF));
}


// The position is the channel code used by m_redirect, and also the bit number in the loader's
// channel byte, so the order must not change.
const char *const kChannelNames[] = {"Ethernet", "COM1", "COM2", "COM3", "CBUS"};

// The base's shape: word-wide redirection fields and port blocks of format, mode, two
// delays and the delimiters; the ports' protocols are those the description declares.
TDeviceComForm::RecordShape shapeOf(const TfmLaterDeviceComCfg::Layout &layout)
{
    return {SetupBase::Size, int(SetupBase::Station), int(SetupBase::ClusterMode), int(SetupBase::ClusterId), true,
            0, 1, 2, 3, 4, 5, layout.rateCount, ProtocolSource::Description};
}

// Reads an address text: normalised, then parsed; false when it is no address.
bool addressOf(const QLineEdit *edit, uint32_t &address)
{
    // Parsing works on the normalised text, and both calls must return 0. When either fails, the
    // caller has to ignore `address`.
    QString normal;
    return NormalizeIpText(edit->text(), normal) == 0 && TextToIp(normal, address) == 0;
}

} // namespace

// The description is padded with zeros or cut to exactly DeviceDesc::Size, so a short one reads as
// having no such channels instead of running past its end.
TfmLaterDeviceComCfg::TfmLaterDeviceComCfg(QWidget *owner, const Layout &layout, int tab,
                                           const QByteArray &description, QByteArray &setup)
    : TDeviceComForm(owner, shapeOf(layout), setup)
    , m_layout(layout)
    , m_description(description.leftJustified(DeviceDesc::Size, '\0', true))
{
    setObjectName(m_layout.thirdGeneration ? QStringLiteral("fmGIIIDeviceComCfg") : QStringLiteral("fmDuoDeviceComCfg"));
    setProperty("helpContext", 16050);
    // The channels that can redirect packets, in list order.
    if (m_layout.thirdGeneration) {
        // Each pair is a channel code and the description byte that holds its abilities; bit 0x40
        // says that the channel can redirect packets. If only Ethernet and COM2 have it,
        // m_redirect becomes {0, 2}, and list position 1 means COM2.
        const std::pair<int, int> sources[] = {{0, 29}, {1, 22}, {2, 24}, {3, 26}, {4, 32}};
        for (const auto &[code, at] : sources)
            if (byteOf(m_description, at) & 0x40)
                m_redirect << code;
    }
    // The order counts: the widgets must exist before cbPortChange picks the first listed port and
    // fills them, and the invalid-base lock comes last because ShowBase sets the enabled state of
    // many fields itself.
    build(tab);
    finishBuild();
    {
        BusyScope busy(m_busy);
        cbPortChange();
    }
    UpdateView();
    const bool invalidBase = m_layout.invalidBaseBit && (byteAt(SetupBase::Flags) & m_layout.invalidBaseBit);
    if (invalidBase)
        disableForInvalidBase();
}

void TfmLaterDeviceComCfg::build(int tab)
{
    addPageHolder();
    buildGlobalPage();
    buildPortPage();
    buildEthernetPage();
    buildLoaderPage();
    addFoot();
    // Tab 1 opens the serial port page, 2 the Ethernet page, and any other value the global page.
    Pages->setCurrentWidget(tab == 1 ? tsComX : tab == 2 ? tsEther : tsCom);
    // Signals are connected once the widgets are filled. Adding the first socket tab, for
    // instance, already emits currentChanged, which would collect fields that have not been loaded
    // yet.
    connectFields();
}

void TfmLaterDeviceComCfg::buildGlobalPage()
{
    const bool g3 = m_layout.thirdGeneration;
    tsCom = addPage("tsCom", QStringLiteral("Global"));
    edId = Edit(tsCom, "edId", 4);
    stPtVer = new QLabel(tsCom);
    stPtVer->setObjectName(QStringLiteral("stPtVer"));
    addPresenceBoxes(tsCom);
    cbEther = Box(tsCom, "cbEther", QStringLiteral("ETHERNET"));
    cbCBUS = Box(tsCom, "cbCBUS", QStringLiteral("CBUS"));
    for (int p = 0; p < 3; ++p)
        (p == 0 ? cbCOM1 : p == 1 ? cbCOM2 : cbCOM3)->setChecked(descriptor(p) != 0);
    cbEther->setChecked(be32(m_description, 28) != 0);
    cbCBUS->setChecked(le16(m_description, 32) != 0);
    // These boxes report what the description declares and are not settings, so the user cannot
    // change them.
    for (QCheckBox *c : {cbEther, cbCBUS})
        c->setEnabled(false);
    cbCOM3->setVisible(g3);
    cbCBUS->setVisible(g3);
    addClusterFields(tsCom, Lang("Habilita ||Enable "));
    // The Duo turns redirection on with this box. The third generation has no such switch: there,
    // a complete pair of linked channels turns it on.
    cbClusterEna->setVisible(!g3);
    QStringList channels;
    for (int code : m_redirect)
        channels << QString::fromLatin1(kChannelNames[code]);
    // This extra last entry means "no channel". cbPPE2AChange relies on its being last, and
    // TakeBase relies on its position lying just past the end of m_redirect.
    channels << QStringLiteral("-------");
    cbPPE1A = Combo(tsCom, "cbPPE1A", channels);
    cbPPE1B = Combo(tsCom, "cbPPE1B", channels);
    cbPPE2A = Combo(tsCom, "cbPPE2A", channels);
    cbPPE2B = Combo(tsCom, "cbPPE2B", channels);
    cbPort = Combo(tsCom, "cbPort", {});
    // The Duo lists both of its ports even when one is not described; the third generation lists
    // just the described ones. m_portItems maps a list position to a port: with COM1 and COM3
    // present it holds {0, 2}, so position 1 is port 2.
    for (int p = 0; p < (g3 ? 3 : 2); ++p)
        if (!g3 || descriptor(p) != 0) {
            cbPort->addItem(QStringLiteral("COM%1").arg(p + 1));
            m_portItems << p;
        }
    addLoaderWarning(tsCom);
    lbLoaderWarn->setVisible(int16_t(le16(m_description, DeviceDesc::FirmwareType)) == 250);
    // A controller whose description names no serial channel leaves the channel list empty
    // and its page grey: the window says so instead of leaving the user to guess.
    lbNoChannel = new QLabel(Lang("O controlador não descreve nenhum canal serial: não há canal a configurar nesta "
                                  "janela.||The controller describes no serial channel: there is no channel to set "
                                  "up in this window."),
                             tsCom);
    lbNoChannel->setObjectName(QStringLiteral("lbNoChannel"));
    lbNoChannel->setWordWrap(true);
    lbNoChannel->setStyleSheet(QStringLiteral("color: red"));
    // This can show for the third generation alone, since the Duo's list holds two entries
    // whatever its description says.
    lbNoChannel->setVisible(m_portItems.isEmpty());
    {
        auto *g = new QGridLayout(tsCom);
        auto *f = new QFormLayout;
        f->addRow(Lang("Id. do equipamento:||Device id:"), edId);
        f->addRow(Lang("Versão do protocolo:||Protocol version:"), stPtVer);
        f->addRow(Lang("Canal:||Channel:"), cbPort);
        g->addLayout(f, 0, 0);
        auto *present = new QHBoxLayout;
        for (QCheckBox *c : {cbCOM1, cbCOM2, cbCOM3, cbEther, cbCBUS})
            present->addWidget(c);
        g->addLayout(present, 1, 0);
        auto *cl = new QFormLayout;
        cl->addRow(cbClusterEna);
        cl->addRow(Lang("Configuração:||Configuration:"), cbppe);
        cl->addRow(Lang("Cluster:||Cluster:"), edCId);
        cl->addRow(QString(), lbCluster);
        if (g3) {
            auto *pairs = new QGridLayout;
            pairs->addWidget(new QLabel(Lang(" Associações || Links "), tsCom), 0, 0, 1, 2);
            pairs->addWidget(cbPPE1A, 1, 0);
            pairs->addWidget(cbPPE1B, 1, 1);
            pairs->addWidget(cbPPE2A, 2, 0);
            pairs->addWidget(cbPPE2B, 2, 1);
            cl->addRow(pairs);
        } else {
            for (QComboBox *c : {cbPPE1A, cbPPE1B, cbPPE2A, cbPPE2B})
                c->hide();
        }
        g->addLayout(cl, 2, 0);
        g->addWidget(lbLoaderWarn, 3, 0);
        g->addWidget(lbNoChannel, 4, 0);
        g->setRowStretch(5, 1);
    }
}

void TfmLaterDeviceComCfg::buildPortPage()
{
    tsComX = addPage("tsComX", QStringLiteral("COM1"));
    addPortFields(8);
    edSOF = Edit(tsComX, "edSOF", 2);
    edEOF = Edit(tsComX, "edEOF", 2);
    lbUnaChan = new QLabel(Lang("Canal de comunicação não disponível no equipamento||Channel not available on the device"), tsComX);
    lbUnaChan->setObjectName(QStringLiteral("lbUnaChan"));
    lbUnaChan->setStyleSheet(QStringLiteral("color: red"));
    cbPpeSupport = Box(tsComX, "cbPpeSupport", Lang("Suporta PPE||Supports PPE"));
    cbBridge = Box(tsComX, "cbBridge", Lang("Suporta Bridge Modbus RTU/TCP||Supports a Modbus RTU/TCP bridge"));
    // Both boxes mirror descriptor bits of the chosen port, set in ShowBase, and are read-only.
    cbPpeSupport->setEnabled(false);
    cbBridge->setEnabled(false);
    {
        QGridLayout *g = layPortFields();
        g->addWidget(lbUnaChan, 0, 2);
        auto *d = new QFormLayout;
        d->addRow(Lang("Atraso para transmissão (ms):||Delay to send (ms):"), edDlyToSend);
        d->addRow(Lang("Atraso para liberar portadora (ms):||Delay to release carrier (ms):"), edDlyToEnd);
        d->addRow(QStringLiteral("SOF:"), edSOF);
        d->addRow(QStringLiteral("EOF:"), edEOF);
        g->addLayout(d, 3, 0, 1, 2);
        g->addWidget(cbPpeSupport, 3, 2, Qt::AlignTop);
        g->addWidget(cbBridge, 4, 2, Qt::AlignTop);
        g->setRowStretch(5, 1);
    }
}

void TfmLaterDeviceComCfg::buildEthernetPage()
{
    const bool g3 = m_layout.thirdGeneration;
    tsEther = addPage("tsEther", QStringLiteral("Ethernet"));
    edDevice = Edit(tsEther, "edDevice", kNameWidth - 1);
    edIPAddress = Edit(tsEther, "edIPAddress", 15);
    edGateway = Edit(tsEther, "edGateway", 15);
    edMask = Edit(tsEther, "edMask", 15);
    edConnectionTimeout = Edit(tsEther, "edConnectionTimeout", 5);
    edRetry = Edit(tsEther, "edRetry", 2);
    edTargetAddress = Edit(tsEther, "edTargetAddress", 15);
    edTargetGateway = Edit(tsEther, "edTargetGateway", 15);
    edTargetMask = Edit(tsEther, "edTargetMask", 15);
    edTargetPortNumber = Edit(tsEther, "edTargetPortNumber", 5);
    edPortNumber = Edit(tsEther, "edPortNumber", 5);
    edInactiveTimeout = Edit(tsEther, "edInactiveTimeout", 5);
    cbAppProtocol = Combo(tsEther, "cbAppProtocol", {ProtocolText(4), ProtocolText(9)});
    // The entry's position is the value stored in bits 3 and 4 of the socket's first byte: 0 for
    // server, 1 for client.
    cbOperationMode = Combo(tsEther, "cbOperationMode", {Lang("Servidor||Server"), Lang("Cliente||Client")});
    cbTransportProtocol = Combo(tsEther, "cbTransportProtocol", {QStringLiteral("TCP/IP"), QStringLiteral("UDP")});
    cbAcceptB = Combo(tsEther, "cbAcceptB", {Lang("Não||No"), Lang("Sim||Yes")});
    cxAcceptB = Box(tsEther, "cxAcceptB", Lang("Difusão||Broadcast"));
    // The position in this list is the stored connection mode, 0 to 3, so entries cannot be
    // reordered or inserted without changing the record's meaning.
    cbConnectionMode = Combo(tsEther, "cbConnectionMode",
                             {Lang("Qualquer IP e Porta||Any IP and port"), Lang("IP definido||Given IP"),
                              Lang("IP e Porta definidos||Given IP and port"), Lang("Conexão desabilitada||Connection disabled")});
    lbTimeout = new QLabel(tsEther);
    lbTimeout->setObjectName(QStringLiteral("lbTimeout"));
    ttSockets = new QTabBar(tsEther);
    ttSockets->setObjectName(QStringLiteral("ttSockets"));
    for (int s = 1; s <= 3; ++s)
        ttSockets->addTab(QStringLiteral("Socket %1").arg(s));
    ttSockets->setVisible(g3);
    // Both broadcast controls exist in either family, so showEthernet can fill them without a
    // test; the generation decides which one is visible and which one takeEthernet reads.
    cbAcceptB->setVisible(!g3);
    cxAcceptB->setVisible(g3);
    {
        auto *g = new QGridLayout(tsEther);
        auto *left = new QFormLayout;
        left->addRow(Lang("Nome:||Name:"), edDevice);
        left->addRow(Lang("Endereço IP:||IP address:"), edIPAddress);
        left->addRow(Lang("Gateway:||Gateway:"), edGateway);
        left->addRow(Lang("Máscara:||Mask:"), edMask);
        left->addRow(Lang("Timeout de conexão (x10 ms):||Connection timeout (x10 ms):"), edConnectionTimeout);
        left->addRow(Lang("Tentativas:||Retries:"), edRetry);
        left->addRow(Lang("Protocolo:||Protocol:"), cbAppProtocol);
        g->addLayout(left, 0, 0, 2, 1);
        g->addWidget(ttSockets, 0, 1);
        auto *right = new QFormLayout;
        right->addRow(Lang("Modo de operação:||Operation mode:"), cbOperationMode);
        right->addRow(Lang("Transporte:||Transport:"), cbTransportProtocol);
        right->addRow(Lang("Difusão:||Broadcast:"), g3 ? static_cast<QWidget *>(cxAcceptB) : cbAcceptB);
        right->addRow(Lang("Modo de conexão:||Connection mode:"), cbConnectionMode);
        right->addRow(Lang("Porta local:||Local port:"), edPortNumber);
        right->addRow(lbTimeout, edInactiveTimeout);
        right->addRow(Lang("IP destino:||Target IP:"), edTargetAddress);
        right->addRow(Lang("Porta destino:||Target port:"), edTargetPortNumber);
        right->addRow(Lang("Gateway destino:||Target gateway:"), edTargetGateway);
        right->addRow(Lang("Máscara destino:||Target mask:"), edTargetMask);
        g->addLayout(right, 1, 1);
        g->setRowStretch(2, 1);
    }
    // A zero Ethernet descriptor hides the tab, but the page's widgets still exist and are still
    // filled and collected.
    Pages->setTabVisible(Pages->indexOf(tsEther), be32(m_description, 28) != 0);
}

void TfmLaterDeviceComCfg::buildLoaderPage()
{
    tsLoader = addPage("tsLoader", QStringLiteral("Loader"));
    // "Default" takes position 0, so the position equals the stored byte: 0 is the default, and 1
    // to 8 stand for rates 0 to 7 of the table.
    QStringList loaderRates {QStringLiteral("Default")};
    for (int i = 0; i < 8; ++i)
        loaderRates << QStringLiteral("%1 Bauds").arg(BaudRateTable::Rate(i));
    cbLdBaud = Combo(tsLoader, "cbLdBaud", loaderRates);
    // The default rate is the low four bits of description byte 62, the default protocol the high
    // four bits of byte 63.
    stLdBaud = new QLabel(BaudRateText(byteOf(m_description, 62) & 0x0F), tsLoader);
    stLdBaud->setObjectName(QStringLiteral("stLdBaud"));
    stLdProtocol = new QLabel(ProtocolText(byteOf(m_description, 63) >> 4), tsLoader);
    stLdProtocol->setObjectName(QStringLiteral("stLdProtocol"));
    {
        auto *f = new QFormLayout(tsLoader);
        f->addRow(Lang("Velocidade do loader:||Loader baud rate:"), cbLdBaud);
        f->addRow(Lang("Velocidade padrão:||Default rate:"), stLdBaud);
        f->addRow(Lang("Protocolo padrão:||Default protocol:"), stLdProtocol);
        const char *names[] = {"cbLdEth", "cbLdCom1", "cbLdCom2", "cbLdCom3", "cbLdCBus"};
        auto *row = new QHBoxLayout;
        for (int i = 0; i < 5; ++i) {
            QCheckBox *c = Box(tsLoader, names[i], QString::fromLatin1(kChannelNames[i]));
            // Bits 0 to 4 follow the order of kChannelNames, so a byte of 0x05 ticks Ethernet and
            // COM2.
            c->setChecked(byteOf(m_description, 61) & (1 << i));
            c->setEnabled(false);
            row->addWidget(c);
        }
        f->addRow(row);
    }
    Pages->setTabVisible(Pages->indexOf(tsLoader), m_layout.thirdGeneration);
}

void TfmLaterDeviceComCfg::connectFields()
{
    // The combo boxes use activated and the check boxes clicked, which fire on user action and not
    // when ShowBase sets a value from code.
    connect(btDefault, &QPushButton::clicked, this, [this] { btDefaultClick(); });
    connect(cbPort, &QComboBox::activated, this, [this] { cbPortChange(); });
    connect(cbClusterEna, &QCheckBox::clicked, this, [this] { cbClusterEnaClick(); });
    for (QComboBox *c : {cbppe, cbProt, cbBaud, cbAppProtocol, cbOperationMode, cbTransportProtocol, cbAcceptB,
                         cbConnectionMode, cbLdBaud})
        connect(c, &QComboBox::activated, this, [this] { cbBaudChange(); });
    for (QComboBox *c : {cbPPE1A, cbPPE1B, cbPPE2A, cbPPE2B})
        connect(c, &QComboBox::activated, this, [this] { cbPPE2AChange(); });
    connect(cxAcceptB, &QCheckBox::clicked, this, [this] { cbBaudChange(); });
    for (TRadioGroup *g : {rgMode, rgFlux, rgParity, rgStop, rgData})
        connect(g, &TRadioGroup::itemIndexChanged, this, [this] { cbBaudChange(); });
    // editingFinished fires on Enter or on loss of focus, so a half-typed number or address is not
    // judged at every key.
    for (QLineEdit *e : {edId, edCId, edSOF, edEOF, edDevice, edIPAddress, edGateway, edMask, edConnectionTimeout,
                         edRetry, edTargetAddress, edTargetGateway, edTargetMask, edTargetPortNumber, edPortNumber,
                         edInactiveTimeout, edDlyToSend, edDlyToEnd})
        connect(e, &QLineEdit::editingFinished, this, [this] { edDlyToSendExit(); });
    // When this signal arrives the tab bar already shows the new socket, but m_socket still names
    // the old one. TakeBase must run before the assignment, or the old socket's values would be
    // written into the new socket's block.
    connect(ttSockets, &QTabBar::currentChanged, this, [this](int index) {
        if (m_busy)
            return;
        {
            BusyScope busy(m_busy);
            TakeBase(); // collects the socket being left
            CheckModified();
        }
        // From here on, socketAt(m_socket) addresses the new block, which ShowBase loads into the
        // same fields.
        m_socket = index;
        BusyScope busy(m_busy);
        ShowBase();
    });
}

// Returns 0, the same as for an undescribed channel, when the port is out of range, so callers may
// pass m_port while it is -1.
int TfmLaterDeviceComCfg::descriptor(int port) const
{
    return port >= 0 && port <= 2 ? le16(m_description, DeviceDesc::Channels + 2 * port) : 0;
}

// Needs a chosen port: with m_port at -1 the result would point eight bytes before the first
// block. Both ShowBase and takePort test for that first.
int TfmLaterDeviceComCfg::portBlock() const
{
    return m_layout.ports + 8 * m_port;
}

int TfmLaterDeviceComCfg::socketAt(int index) const
{
    return m_layout.sockets + 8 * index;
}

// Delays are stored as a number of characters and shown in milliseconds, with `t` the seconds one
// character takes. Ten bits at 9600 baud take about 0.00104 s, so a stored 4 shows as 4.17 for the
// third generation. The locale used here must stay the one takePort parses with.
QString TfmLaterDeviceComCfg::delayText(int characters, double t) const
{
    if (m_layout.thirdGeneration)
        return QLocale().toString(characters * t * 1000, 'g', 3);
    return QString::number(SerialPortTiming::MillisecondsOf(characters, t));
}

// An empty list has index -1, which leaves m_port at -1; ShowBase then disables the port page and
// skips its fields.
void TfmLaterDeviceComCfg::cbPortChange()
{
    const int item = cbPort->currentIndex();
    m_port = item >= 0 && item < m_portItems.size() ? m_portItems.at(item) : -1;
    if (m_port >= 0)
        Pages->setTabText(Pages->indexOf(tsComX), LoadText(TxPortCaption + m_port));
    // Only the Duo can get here with a descriptor of 0, because the third generation does not list
    // such ports.
    lbUnaChan->setVisible(m_port >= 0 && descriptor(m_port) == 0);
    {
        BusyScope busy(m_busy);
        ShowBase();
    }
    CheckModified();
}

void TfmLaterDeviceComCfg::ShowBase()
{
    const bool g3 = m_layout.thirdGeneration;
    // A version the controller does not give (0) is said so, not shown as "V 0.0.00".
    const int protocol = le16(m_description, DeviceDesc::ProtocolVersion);
    stPtVer->setText(protocol != 0 ? QStringLiteral("V ") + FormatFirmwareVersionText(protocol)
                                   : Lang("não informada pelo controlador||not given by the controller"));
    // A stored station of 0 leaves the field's text as it is.
    if (const int station = wordAt(SetupBase::Station))
        edId->setText(QString::number(station));

    // Packet redirection.
    const int mask = wordAt(SetupBase::ClusterMode);
    const bool invalidBase = m_layout.invalidBaseBit && (byteAt(SetupBase::Flags) & m_layout.invalidBaseBit);
    const bool off = DeviceCluster::IsOff(mask);
    bool on = !off && !invalidBase;
    if (g3) {
        // Four links are packed four bits apart, with three bits read from each: 0 for none,
        // otherwise the channel code plus one. A word of 0x0031 gives 1 and 3, that is Ethernet
        // linked with COM2, and nothing in the second pair.
        const int word = wordAt(kAssociations);
        const int count = int(m_redirect.size());
        const QComboBox *lists[] = {cbPPE1A, cbPPE1B, cbPPE2A, cbPPE2B};
        for (int i = 0; i < 4; ++i) {
            const int field = (word >> (4 * i)) & 7;
            // A stored channel that this device cannot redirect is missing from m_redirect, so
            // indexOf yields -1 and the list shows blank.
            const int position = field > 0 ? int(m_redirect.indexOf(field - 1)) : -1;
            auto *list = const_cast<QComboBox *>(lists[i]);
            list->setCurrentIndex(position);
            // A channel may be used in one link only, so the first pair needs at least two
            // redirecting channels and the second pair at least four.
            list->setEnabled(count > (i < 2 ? 1 : 3));
        }
        on = word != 0;
    } else {
        cbClusterEna->setChecked(on);
    }
    showCluster(off);
    for (QWidget *w : {static_cast<QWidget *>(edCId), static_cast<QWidget *>(cbppe), static_cast<QWidget *>(lbCluster)})
        w->setEnabled(on && !invalidBase);

    // The chosen serial port.
    tsComX->setEnabled(m_port >= 0 && !invalidBase);
    if (m_port >= 0) {
        const int at = portBlock();
        const int desc = descriptor(m_port);
        const uint8_t format = byteAt(at);
        const uint8_t mode = byteAt(at + 1);
        // Protocol codes 0 to 3 are treated as ASCII and hide the mode group. Codes 1 and 3 use a
        // start delimiter, 2 and 3 an end delimiter.
        const int code = showProtocols(at);
        const bool ascii = code >= 0 && code <= 3;
        showPortFormat(at);
        rgMode->setVisible(!ascii);
        edSOF->setEnabled(code == 1 || code == 3);
        edEOF->setEnabled(code == 2 || code == 3);
        // The descriptor's low bits say what the port lets the user choose: 0x01 data bits, 0x02
        // stop bits, 0x04 parity, and any of 0x38 some kind of flow control.
        rgData->setEnabled(desc & 0x01);
        rgStop->setEnabled(desc & 0x02);
        rgParity->setEnabled(desc & 0x04);
        rgFlux->setEnabled(desc & 0x38);
        cbPpeSupport->setChecked(desc & 0x40);
        cbBridge->setChecked(desc & 0x80);
        // The low two bits of the mode byte are the flow control. Value 1 allows both delays, 3
        // allows neither, and the others allow just the delay before sending.
        const int flux = mode & 3;
        edDlyToSend->setEnabled(flux != 3);
        edDlyToEnd->setEnabled(flux == 1);
        // A character time of 0 or less means the format gives no usable rate, so the delays are
        // left blank instead of showing a false figure.
        const double t = SerialPortTiming::CharacterTime(format, m_layout.rateCount);
        edDlyToSend->setText(t > 0 ? delayText(byteAt(at + 2), t) : QString());
        edDlyToEnd->setText(t > 0 ? delayText(byteAt(at + 3), t) : QString());
        showDelimiters(at);
    }
    showEthernet();
    // Stored values above 8 have no entry and show blank; TakeBase then reports the field as
    // invalid until a rate is picked.
    if (g3)
        cbLdBaud->setCurrentIndex(byteAt(kLoaderRateByte) <= 8 ? byteAt(kLoaderRateByte) : -1);
    // Comes last, because the setText calls above would overwrite any text put back earlier.
    restoreHeldTexts();
}

// The scope tells apart texts typed into one edit field that serves several blocks. Socket 2 gives
// 102, so a text held for it is not mistaken for that of another socket.
int TfmLaterDeviceComCfg::heldScope(const QLineEdit *edit) const
{
    // The third generation keeps a local port and an inactivity time-out per socket.
    if (m_layout.thirdGeneration && (edit == edPortNumber || edit == edInactiveTimeout))
        return 100 + m_socket;
    return TDeviceComForm::heldScope(edit);
}

// Must name the control that switches the scope returned by heldScope; the two methods therefore
// test for the same fields.
QWidget *TfmLaterDeviceComCfg::scopeChooser(const QLineEdit *edit) const
{
    if (m_layout.thirdGeneration && (edit == edPortNumber || edit == edInactiveTimeout))
        return ttSockets;
    return TDeviceComForm::scopeChooser(edit);
}

void TfmLaterDeviceComCfg::showEthernet()
{
    const bool g3 = m_layout.thirdGeneration;
    const int s = socketAt(g3 ? m_socket : 0);
    // The first byte packs three values: transport in bits 0 to 2, operation mode in bits 3 and 4,
    // and, for the third generation, the application protocol above them. For example, 46 is 32 +
    // 8 + 6: the second protocol, client, UDP with broadcast.
    const uint8_t b0 = byteAt(s);
    const bool client = ((b0 >> 3) & 3) == 1;
    const bool udp = (b0 & 7) != 0;
    // The Duo reads its application protocol from record byte 63. In either case values below 32
    // select the first entry, 32 to 63 the second, and higher ones leave the list blank.
    const int app = g3 ? b0 : byteAt(63);
    cbAppProtocol->setCurrentIndex(app < 32 ? 0 : app < 64 ? 1 : -1);
    cbOperationMode->setCurrentIndex(client ? 1 : 0);
    // In the third generation only the first socket may change its operation mode.
    cbOperationMode->setEnabled(!g3 || m_socket == 0);
    cbTransportProtocol->setCurrentIndex(udp ? 1 : 0);
    // The Duo marks UDP broadcast with 7, the third generation with anything above 4. Over TCP the
    // Duo's list goes blank, since broadcast does not apply.
    cbAcceptB->setCurrentIndex(udp ? ((b0 & 7) == 7 ? 1 : 0) : -1);
    cbAcceptB->setEnabled(udp);
    cxAcceptB->setChecked(udp && (b0 & 7) > 4);
    cxAcceptB->setEnabled(udp);
    const int connection = byteAt(s + 1) & 0x0F;
    // A Duo client has no connection mode, so the list is blanked, which in turn makes
    // takeEthernet leave the stored byte alone.
    cbConnectionMode->setCurrentIndex(!g3 && client ? -1 : (connection <= 3 ? connection : -1));
    cbConnectionMode->setEnabled(!g3 && !client);
    edIPAddress->setText(IpToText(be32(m_work, m_layout.ip)));
    edGateway->setText(IpToText(be32(m_work, m_layout.gateway)));
    edMask->setText(IpToText(be32(m_work, m_layout.mask)));
    edTargetAddress->setText(IpToText(be32(m_work, m_layout.targetIp)));
    edTargetGateway->setText(IpToText(be32(m_work, m_layout.targetGateway)));
    edTargetMask->setText(IpToText(be32(m_work, m_layout.targetMask)));
    edTargetPortNumber->setText(QString::number(be16(m_work, m_layout.targetPort)));
    edPortNumber->setText(QString::number(be16(m_work, s + 2)));
    // The field counts in units of ten, so a stored 2000 shows as 200; takeEthernet multiplies by
    // ten again.
    edConnectionTimeout->setText(QString::number(be16(m_work, m_layout.connTimeout) / 10));
    edRetry->setText(QString::number(byteAt(m_layout.retries)));
    edInactiveTimeout->setText(QString::number(g3 ? wordAt(s + 6) : wordAt(m_layout.inactivity)));
    // Cuts the fixed-width field at its first zero byte, so padding does not reach the edit field.
    // A name that fills the field is taken whole.
    edDevice->setText(platform::Cp1252::decode(m_work.mid(m_layout.name, kNameWidth).split('\0').first()));
    lbTimeout->setText(g3 && client ? LoadText(17187) : LoadText(17058));
    const int mode = cbConnectionMode->currentIndex();
    // A client needs the whole target. A server needs the target IP when it accepts a given IP
    // (modes 1 and 2), and the target port as well in mode 2.
    edTargetAddress->setEnabled(client || mode == 1 || mode == 2);
    edTargetPortNumber->setEnabled(client || mode == 2);
    edTargetGateway->setEnabled(client);
    edTargetMask->setEnabled(client);
}

// Returns false when the character time cannot be computed; the format has been written by then,
// but delays and delimiters are left as stored. With no port chosen there is nothing to take, and
// that counts as success.
bool TfmLaterDeviceComCfg::takePort(bool &invalid)
{
    if (m_port < 0)
        return true;
    const int at = portBlock();
    const int desc = descriptor(m_port);
    // Must come before CharacterTime, which reads the format byte that this call has just written;
    // otherwise the delays would be converted at the previous baud rate.
    takePortFormat(at);
    // A flow choice has to be backed by the descriptor: 1 needs bit 0x08 and 2 needs bit 0x20,
    // while 3 is refused on any port.
    if (const int flux = rgFlux->itemIndex(); flux >= 0) {
        // Flow control the port cannot do.
        if ((flux == 1 && !(desc & 0x08)) || (flux == 2 && !(desc & 0x20)) || flux == 3)
            markInvalid(rgFlux, invalid);
    }
    const double t = SerialPortTiming::CharacterTime(byteAt(at), m_layout.rateCount);
    if (t <= 0) {
        markInvalid(cbBaud, invalid); // no rate, no delay can be computed
        return false;
    }
    const std::pair<QLineEdit *, int> delays[] = {{edDlyToSend, m_shape.delaySend}, {edDlyToEnd, m_shape.delayEnd}};
    for (const auto &[edit, offset] : delays) {
        // The third generation reads a decimal fraction in the user's locale; a text
        // that is none counts as out of range.
        bool ok = !m_layout.thirdGeneration;
        const double ms = ok ? double(IntOf(edit, -1)) : QLocale().toDouble(edit->text().trimmed(), &ok);
        // A text that does not parse is passed on as -1 characters, which lets storeDelay handle
        // bad syntax and bad range in one place.
        storeDelay(at + offset, ok ? SerialPortTiming::CharactersOf(ms, t) : -1, t, edit, invalid);
    }
    takeDelimiters(at, invalid);
    return true;
}

// Each field is checked on its own: a bad one is marked and its old bytes stay in m_work, while
// the rest are still taken. The user thus sees every faulty field at once.
void TfmLaterDeviceComCfg::takeEthernet(bool &invalid)
{
    const bool g3 = m_layout.thirdGeneration;
    const int s = socketAt(g3 ? m_socket : 0);
    // Name: trimmed, at most 15 characters and a terminating zero.
    QByteArray name = platform::Cp1252::encode(edDevice->text().trimmed()).left(kNameWidth - 1);
    name = name.leftJustified(kNameWidth, '\0');
    m_work.replace(m_layout.name, kNameWidth, name);
    const std::pair<QLineEdit *, int> addresses[] = {{edIPAddress, m_layout.ip},
                                                     {edGateway, m_layout.gateway},
                                                     {edMask, m_layout.mask},
                                                     {edTargetAddress, m_layout.targetIp},
                                                     {edTargetGateway, m_layout.targetGateway},
                                                     {edTargetMask, m_layout.targetMask}};
    for (const auto &[edit, at] : addresses) {
        uint32_t address = 0;
        if (addressOf(edit, address))
            putBe32(m_work, at, address);
        else
            markInvalid(edit, invalid);
    }
    // The limit applies after the multiplication, so the field accepts 1 to 6553: 6553 becomes
    // 65530 and fits, 6554 becomes 65540 and is refused. A fallback of -1 turns into -10 and fails
    // too.
    const int timeout = IntOf(edConnectionTimeout, -1) * 10;
    if (timeout >= 1 && timeout <= 65534)
        putBe16(m_work, m_layout.connTimeout, timeout);
    else
        markInvalid(edConnectionTimeout, invalid);
    const int retries = IntOf(edRetry, -1);
    if (retries >= 1 && retries <= 63)
        m_work[m_layout.retries] = char(retries);
    else
        markInvalid(edRetry, invalid);
    const int targetPort = IntOf(edTargetPortNumber, -1);
    if (targetPort >= 0 && targetPort <= 65535)
        putBe16(m_work, m_layout.targetPort, targetPort);
    else
        markInvalid(edTargetPortNumber, invalid);
    const bool modbus = cbAppProtocol->currentIndex() == 1;
    if (!g3)
        m_work[63] = char((byteAt(63) & 0x1F) | (modbus ? 0x20 : 0));
    const int local = IntOf(edPortNumber, -1);
    if (local >= 0 && local <= 65535)
        putBe16(m_work, s + 2, local);
    else
        markInvalid(edPortNumber, invalid);
    const int operation = cbOperationMode->currentIndex();
    const int transport = cbTransportProtocol->currentIndex();
    if (operation < 0 || transport < 0) {
        markInvalid(operation < 0 ? cbOperationMode : cbTransportProtocol, invalid);
    } else {
        // Builds the byte that showEthernet takes apart. A third-generation Modbus client on UDP
        // with broadcast gives 32 + 8 + 6 = 46, and a server with the same choices 32 + 0 + 5 =
        // 37. TCP adds nothing, which is why nonzero low bits mean UDP.
        int b0 = (g3 && modbus ? 32 : 0) + 8 * operation;
        if (transport == 1) {
            if (g3)
                b0 += cxAcceptB->isChecked() ? (operation == 1 ? 6 : 5) : 4;
            else
                b0 += cbAcceptB->currentIndex() == 1 ? 7 : 4;
        }
        m_work[s] = char(b0);
    }
    // A blank list keeps the stored byte, as happens for a Duo client.
    if (cbConnectionMode->currentIndex() >= 0)
        m_work[s + 1] = char(cbConnectionMode->currentIndex());
    const int inactivity = IntOf(edInactiveTimeout, -1);
    // Zero is accepted. The Duo writes the value to its record-wide field as well as to the socket
    // block; the third generation writes it to the block alone.
    if (inactivity >= 0 && inactivity <= 54000) {
        if (!g3)
            putLe16(m_work, m_layout.inactivity, inactivity);
        putLe16(m_work, s + 6, inactivity);
    } else {
        markInvalid(edInactiveTimeout, invalid);
    }
    if (!g3) {
        for (int copy = 1; copy <= 2; ++copy)
            m_work.replace(socketAt(copy), 8, m_work.mid(socketAt(0), 8));
        // The checks below compare sockets that are edited separately, which the Duo does not
        // offer.
        return;
    }
    // Sockets sharing a port: the same port with different protocols, or a client's.
    const auto port = [this](int i) { return be16(m_work, socketAt(i) + 2); };
    // The top three bits hold the application protocol, so 46 gives 1 and 8 gives 0. Reading from
    // m_work covers the shown socket, just collected, together with the two that are not on
    // screen.
    const auto protocol = [this](int i) { return byteAt(socketAt(i)) >> 5; };
    // The shown socket's port when it is one of the pair, else the sockets' tabs.
    const auto clash = [&](int a, int b) {
        markInvalid(m_socket == a || m_socket == b ? static_cast<QWidget *>(edPortNumber) : ttSockets, invalid);
    };
    if (port(1) == port(2) && protocol(1) != protocol(2))
        clash(1, 2);
    // When the first socket is a client it may not share its port at all. As a server it may share
    // with a socket of the same protocol, so the defaults, three servers on port 2016, do not
    // clash.
    const bool firstClient = ((byteAt(socketAt(0)) >> 3) & 3) != 0;
    for (int other = 1; other <= 2; ++other)
        if (port(0) == port(other) && (firstClient || protocol(0) != protocol(other)))
            clash(0, other);
}

// Runs through all the pages even after a failure, gathering the result in `invalid`, so m_work
// holds every acceptable value and the light reflects the whole window.
void TfmLaterDeviceComCfg::TakeBase()
{
    const bool g3 = m_layout.thirdGeneration;
    bool invalid = false;
    beginTake();
    m_work[SetupBase::Flags] = char(byteAt(SetupBase::Flags) & ~0x20);
    // The station may go up to 1023 only on a third-generation device whose chosen port has
    // descriptor bit 0x01 or 0x08; otherwise the limit is 255.
    const int station = takeStation(g3 && m_port >= 0 && (descriptor(m_port) & 0x09) ? 1023 : 255, invalid);
    bool redirect = cbClusterEna->isChecked();
    int word = 0;
    if (g3) {
        const QComboBox *lists[] = {cbPPE1A, cbPPE1B, cbPPE2A, cbPPE2B};
        int fields[4] = {};
        for (int i = 0; i < 4; ++i) {
            const int position = lists[i]->currentIndex();
            // One is added so that 0 can mean "none". With m_redirect at {0, 2}, position 1 is
            // stored as 3, while the dashed entry's position 2 is out of range and gives 0.
            fields[i] = position >= 0 && position < m_redirect.size() ? m_redirect.at(position) + 1 : 0;
            word |= fields[i] << (4 * i);
        }
        // One complete pair is enough to turn redirection on; half a pair is not, and the test
        // below reports it.
        redirect = (fields[0] && fields[1]) || (fields[2] && fields[3]);
        const int a1 = fields[0], b1 = fields[1], a2 = fields[2], b2 = fields[3];
        // Both ends of a pair must be set or both empty, and no channel may appear twice across
        // the four lists. Fields 1, 2, 1, 3 fail because the first channel is used in both pairs.
        // The second pair is examined only when the first passes, so one list is marked at a time.
        if ((a1 && (!b1 || a1 == b1 || a1 == a2 || a1 == b2)) || (b1 && (!a1 || b1 == a2 || b1 == b2)))
            markInvalid(cbPPE1A, invalid);
        else if ((a2 && (!b2 || a2 == b2)) || (b2 && !a2))
            markInvalid(cbPPE2A, invalid);
        // Stored even when the pairs are invalid, so ShowBase can show the user's own choices
        // again.
        putLe16(m_work, kAssociations, word);
        // Redirection needs a configuration, so a blank list falls back to its first entry before
        // takeCluster runs.
        if (redirect && cbppe->currentIndex() < 0)
            cbppe->setCurrentIndex(0);
    }
    takeCluster(redirect, station, invalid);
    // The result is not needed here, as a failure is already recorded in `invalid` and the
    // Ethernet page must be collected in any case.
    takePort(invalid);
    takeEthernet(invalid);
    if (g3) {
        // A rate the user picked is taken, and mends a stored rate outside the list; a
        // stored one outside it with no pick keeps the copy invalid.
        if (cbLdBaud->currentIndex() >= 0)
            m_work[kLoaderRateByte] = char(cbLdBaud->currentIndex());
        else if (byteAt(kLoaderRateByte) > 8)
            markInvalid(cbLdBaud, invalid);
    }
    endTake(invalid);
    m_invalid = invalid;
    InvalidLight->SetTrafficLight(m_invalid ? 2 : 0);
}

bool TfmLaterDeviceComCfg::CheckModified()
{
    // Brings the original to the full size first, so a short record is compared as if its missing
    // tail were zeros.
    const QByteArray original = m_record.leftJustified(SetupBase::Size, '\0', true);
    // The first two bytes are left out, as they are from the sum in sealRecord, so a difference
    // there alone does not count as a change.
    m_modified = m_work.mid(2) != original.mid(2);
    ModifiedLight->SetTrafficLight(m_modified ? 3 : 0);
    return m_modified;
}

// Picking the dashed entry clears the list to blank. Since that entry is always present, count()
// is at least 1 and a list already at -1 never matches. Setting the index from code does not emit
// activated, so this method is not called again.
void TfmLaterDeviceComCfg::cbPPE2AChange()
{
    if (m_busy)
        return;
    for (QComboBox *c : {cbPPE1A, cbPPE1B, cbPPE2A, cbPPE2B})
        if (c->currentIndex() == c->count() - 1)
            c->setCurrentIndex(-1);
    UpdateView();
}

void TfmLaterDeviceComCfg::btDefaultClick()
{
    // Has to precede ShowBase, whose last step would otherwise put rejected texts back over the
    // defaults.
    forgetHeldTexts();
    const bool g3 = m_layout.thirdGeneration;
    putLe16(m_work, SetupBase::Station, 1);
    putLe16(m_work, SetupBase::ClusterMode, 255);
    putLe16(m_work, SetupBase::ClusterId, 0);
    edId->setText(QStringLiteral("1"));
    // One default block serves all three ports, not just the shown one. In the Duo the byte at
    // offset 6 is skipped by the loop, so each port keeps its own.
    const uint8_t block[8] = {uint8_t(g3 ? 21 : 19), 64, uint8_t(g3 ? 0 : 2), 0, 0, 0, uint8_t(g3 ? 2 : byteAt(m_layout.ports + 6)), 0};
    for (int p = 0; p < 3; ++p) {
        const int at = m_layout.ports + 8 * p;
        for (int b = 0; b < 8; ++b)
            if (g3 || b != 6)
                m_work[at + b] = char(block[b]);
    }
    // Without an Ethernet descriptor, the network part of the record stays as it was.
    if (be32(m_description, 28) != 0) {
        for (int s = 0; s < 3; ++s) {
            const int at = socketAt(s);
            m_work.replace(at, 8, QByteArray(8, '\0'));
            // Mind the byte orders within one block: the port is written high byte first, the
            // time-out low byte first, as takeEthernet does.
            putBe16(m_work, at + 2, 2016);
            putLe16(m_work, at + 6, 300);
        }
        // The serial number is padded to five digits, so 123 gives the model name followed by
        // ":00123". A long model name can push digits past the 15-byte limit, where they are cut.
        const QString name = QStringLiteral("%1:%2")
                                 .arg(DeviceModelName(byteOf(m_description, DeviceDesc::ModelCode)))
                                 .arg(wordAt(SetupBase::SerialNumber), 5, 10, QLatin1Char('0'));
        m_work.replace(m_layout.name, kNameWidth,
                       platform::Cp1252::encode(name).left(kNameWidth - 1).leftJustified(kNameWidth, '\0'));
        if (!g3)
            m_work[63] = 0;
        putBe32(m_work, m_layout.ip, 0xC0A800C8);
        putBe32(m_work, m_layout.gateway, 0xC0A80001);
        putBe32(m_work, m_layout.mask, 0xFFFFFF00);
        putBe16(m_work, m_layout.connTimeout, 2000);
        m_work[m_layout.retries] = 8;
        if (!g3)
            putLe16(m_work, m_layout.inactivity, 300);
        putBe32(m_work, m_layout.targetIp, 0xC0A800FE);
        putBe16(m_work, m_layout.targetPort, 10000);
        putBe32(m_work, m_layout.targetGateway, 0x00000001);
        putBe32(m_work, m_layout.targetMask, 0xFFFFFF00);
    }
    // Selects the "Default" entry of the loader's rate list.
    if (g3)
        m_work[kLoaderRateByte] = 0;
    {
        BusyScope busy(m_busy);
        // The fields must show the new values before UpdateView runs, since TakeBase reads the
        // widgets and would bring the old entries back into m_work.
        ShowBase();
    }
    UpdateView();
}

// The sum covers everything from byte 2 to the end and must be the last change to m_work, as any
// later write would make it stale. The Duo's record gets no sum here.
void TfmLaterDeviceComCfg::sealRecord()
{
    if (m_layout.thirdGeneration)
        putLe16(m_work, SetupBase::Checksum, SetupBaseChecksum(m_work, 2, SetupBase::Size - 2));
}
