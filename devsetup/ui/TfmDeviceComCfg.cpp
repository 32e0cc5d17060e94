#include "devsetup/ui/TfmDeviceComCfg.h"

#include "comm/DeviceModelCatalogue.h"
#include "comm/DeviceRecords.h"
#include "devsetup/ProtocolAvailability.h"
#include "devsetup/ProtocolTable.h"
#include "devsetup/SerialPortTiming.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TTrafficLight.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace SetupForm;
namespace G = GIISetup;

namespace {

constexpr int TxCaption = 17000;
constexpr int TxErrors = 16440;
constexpr int TxInvalidBase = 16531;
constexpr int TxPortCaption = 16442; // 16442..16444
constexpr int kRates = 6;            // this generation's ports run 1200 .. 38400 baud
constexpr int kLoader = 250;

int u16(const QByteArray &b, int at)
{
    return LeReader(b).u16At(at);
}

uint8_t byteAt(const QByteArray &b, int at)
{
    return uint8_t(b.at(at));
}



} // namespace

TfmDeviceComCfg::TfmDeviceComCfg(QWidget *owner, bool developer, QByteArray &record)
    : QDialog(owner)
    , m_record(record)
    , m_work(record)
    , m_developer(developer)
{
    setObjectName(QStringLiteral("fmDeviceComCfg"));
    setProperty("helpContext", HelpContext);
    if (m_work.size() != G::RecordSize)
        m_work.resize(G::RecordSize, '\0');
    build();
    setWindowTitle(LoadText(TxCaption));
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    cbPort->setCurrentIndex(0);
    m_port = 0;
    {
        BusyScope busy(m_busy);
        ShowBase();
    }
    UpdateView();
    lbLoaderWarn->setVisible(int16_t(u16(m_work, G::FirmwareType)) == kLoader);
    Pages->setCurrentWidget(tsCom);
    Pages->setTabVisible(Pages->indexOf(tsComX), false);
    if (byteAt(m_work, G::Flags) & 0x01) {
        for (QWidget *w : {static_cast<QWidget *>(cbClusterEna), static_cast<QWidget *>(edId),
                           static_cast<QWidget *>(edCId), tsComX})
            w->setEnabled(false);
        ShowMessageId(TxInvalidBase);
    }
    platform::postMessage(this, MsgPortChange);
}

bool TfmDeviceComCfg::event(QEvent *e)
{
    if (platform::MessageEvent::isMessage(e) && static_cast<platform::MessageEvent *>(e)->message() == MsgPortChange) {
        cbPortChange();
        return true;
    }
    return QDialog::event(e);
}

void TfmDeviceComCfg::build()
{
    auto *top = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    top->addWidget(Pages);

    tsCom = new QWidget(Pages);
    tsCom->setObjectName(QStringLiteral("tsCom"));
    Pages->addTab(tsCom, QStringLiteral("Global"));
    edId = Edit(tsCom, "edId", 3);
    stPtVer = new QLabel(tsCom);
    stPtVer->setObjectName(QStringLiteral("stPtVer"));
    cbCOM1 = new QCheckBox(QStringLiteral("COM1"), tsCom);
    cbCOM2 = new QCheckBox(QStringLiteral("COM2"), tsCom);
    cbCOM3 = new QCheckBox(QStringLiteral("COM3"), tsCom);
    int i = 1;
    for (QCheckBox *c : {cbCOM1, cbCOM2, cbCOM3}) {
        c->setObjectName(QStringLiteral("cbCOM%1").arg(i++));
        c->setEnabled(false);
    }
    cbClusterEna = new QCheckBox(Lang("Redirecionamento de pacotes||Packet redirection"), tsCom);
    cbClusterEna->setObjectName(QStringLiteral("cbClusterEna"));
    cbppe = ClusterCombo(tsCom);
    edCId = Edit(tsCom, "edCId", 3);
    lbCluster = new QLabel(tsCom);
    lbCluster->setObjectName(QStringLiteral("lbCluster"));
    lbClusters = new QLabel(Lang("Configuração:||Configuration:"), tsCom);
    lbClusters->setObjectName(QStringLiteral("lbClusters"));
    lbClusterId = new QLabel(Lang("Cluster:||Cluster:"), tsCom);
    lbClusterId->setObjectName(QStringLiteral("lbClusterId"));
    cbPort = Combo(tsCom, "cbPort", {QStringLiteral("COM 1"), QStringLiteral("COM 2"), QStringLiteral("COM 3")});
    lbLoaderWarn = new QLabel(Lang("Equipamento no modo Loader||Device in loader mode"), tsCom);
    lbLoaderWarn->setObjectName(QStringLiteral("lbLoaderWarn"));
    lbLoaderWarn->setStyleSheet(QStringLiteral("color: white; background: #c0392b; padding: 2px"));
    lbLoaderWarn->hide();
    lbEtherMsg = new QLabel(Lang("Utilize a opção \"Setup Ethernet do controladores\" para este canal||Use the option "
                                 "\"Controller Ethernet setup\" for this channel"),
                            tsCom);
    lbEtherMsg->setObjectName(QStringLiteral("lbEtherMsg"));
    lbEtherMsg->setStyleSheet(QStringLiteral("color: black; background: #f4d03f; padding: 2px"));
    lbEtherMsg->setWordWrap(true);
    lbEtherMsg->hide();
    {
        auto *g = new QGridLayout(tsCom);
        auto *f = new QFormLayout;
        f->addRow(Lang("Id. do controlador:||Controller id:"), edId);
        f->addRow(Lang("Versão do protocolo:||Protocol version:"), stPtVer);
        g->addLayout(f, 0, 0);
        auto *ports = new QHBoxLayout;
        ports->addWidget(cbCOM1);
        ports->addWidget(cbCOM2);
        ports->addWidget(cbCOM3);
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

    tsComX = new QWidget(Pages);
    tsComX->setObjectName(QStringLiteral("tsComX"));
    Pages->addTab(tsComX, QStringLiteral("COM1"));
    cbBaud = Combo(tsComX, "cbBaud",
                   {QStringLiteral("1200 Bauds"), QStringLiteral("2400 Bauds"), QStringLiteral("4800 Bauds"),
                    QStringLiteral("9600 Bauds"), QStringLiteral("19200 Bauds"), QStringLiteral("38400 Bauds")});
    cbProt = Combo(tsComX, "cbProt", {});
    TRadioGroup *selectors[5];
    PortSelectors(tsComX, selectors);
    rgData = selectors[0];
    rgParity = selectors[1];
    rgStop = selectors[2];
    rgFlux = selectors[3];
    rgMode = selectors[4];
    edDlyToSend = Edit(tsComX, "edDlyToSend", 6);
    edDlyToEnd = Edit(tsComX, "edDlyToEnd", 6);
    lbDlyToSend = new QLabel(Lang("Atraso para transmissão (ms):||Delay to send (ms):"), tsComX);
    lbDlyToEnd = new QLabel(Lang("Atraso para liberar portadora (ms):||Delay to release carrier (ms):"), tsComX);
    lbASCII = new QLabel(Lang("Delimitadores ASCII||ASCII delimiters"), tsComX);
    lbASCII->setObjectName(QStringLiteral("lbASCII"));
    edSOF = Edit(tsComX, "edSOF", 2);
    edEOF = Edit(tsComX, "edEOF", 2);
    lbSOF = new QLabel(QStringLiteral("SOF:"), tsComX);
    lbEOF = new QLabel(QStringLiteral("EOF:"), tsComX);
    {
        auto *g = new QGridLayout(tsComX);
        auto *f = new QFormLayout;
        f->addRow(Lang("Velocidade:||Baud rate:"), cbBaud);
        f->addRow(Lang("Protocolo:||Protocol:"), cbProt);
        g->addLayout(f, 0, 0, 1, 2);
        g->addWidget(rgData, 1, 0);
        g->addWidget(rgParity, 1, 1);
        g->addWidget(rgStop, 2, 0);
        g->addWidget(rgMode, 2, 1);
        g->addWidget(rgFlux, 1, 2, 2, 1);
        auto *d = new QFormLayout;
        d->addRow(lbDlyToSend, edDlyToSend);
        d->addRow(lbDlyToEnd, edDlyToEnd);
        d->addRow(lbASCII);
        d->addRow(lbSOF, edSOF);
        d->addRow(lbEOF, edEOF);
        g->addLayout(d, 3, 0, 1, 3);
        g->setRowStretch(4, 1);
    }

    const SetupForm::DeviceSetupFoot foot = SetupForm::AddDeviceSetupFoot(this);
    InvalidLight = foot.invalid;
    ModifiedLight = foot.modified;
    BtOk = foot.ok;
    BtCancel = foot.cancel;
    btDefault = foot.defaults;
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

int TfmDeviceComCfg::blockOffset(int port) const
{
    return int(G::PortBlocks) + 8 * port;
}

int TfmDeviceComCfg::version() const
{
    return u16(m_work, G::Version);
}

void TfmDeviceComCfg::setLights()
{
    InvalidLight->SetTrafficLight(m_invalid ? 2 : 0);
    ModifiedLight->SetTrafficLight(m_modified ? 3 : 0);
}

void TfmDeviceComCfg::cbPortChange()
{
    m_port = -1;
    lbEtherMsg->hide();
    const int chosen = cbPort->currentIndex();
    const int tab = Pages->indexOf(tsComX);
    if (chosen >= 0 && chosen <= 2) {
        m_port = chosen;
        Pages->setTabText(tab, LoadText(TxPortCaption + chosen));
        bool visible = true;
        if (chosen == 0 && (byteAt(m_work, G::Flags) & 0x08)) {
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

void TfmDeviceComCfg::ShowBase()
{
    QCheckBox *const boxes[] = {cbCOM1, cbCOM2, cbCOM3};
    for (int p = 0; p < 3; ++p)
        boxes[p]->setChecked(int8_t(byteAt(m_work, blockOffset(p))) >= 0);
    stPtVer->setText(QStringLiteral("V ") + FormatFirmwareVersionText(u16(m_work, G::ProtocolVersion)));
    if (const int station = u16(m_work, G::Station))
        edId->setText(QString::number(station));

    // Packet redirection.
    const int mask = byteAt(m_work, G::ClusterMask);
    const bool on = mask != 0xFF;
    cbClusterEna->setChecked(on);
    if (!on) {
        cbppe->setCurrentIndex(-1);
        m_work[G::ClusterId] = 0;
        edCId->clear();
        lbCluster->clear();
    } else {
        const int item = DeviceCluster::ItemOfMask(mask);
        cbppe->setCurrentIndex(item);
        if (item >= 0) {
            const int size = DeviceCluster::Size(item);
            const int first = byteAt(m_work, G::ClusterId) / size * size;
            edCId->setText(QString::number(byteAt(m_work, G::ClusterId) / size));
            lbCluster->setText(QStringLiteral("Eqps: [%1 .. %2]").arg(first).arg(first + size - 1));
        }
    }
    const bool clusterUsable = on && !(byteAt(m_work, G::Flags) & 0x01);
    for (QWidget *w : {static_cast<QWidget *>(lbClusterId), static_cast<QWidget *>(lbClusters),
                       static_cast<QWidget *>(lbCluster), static_cast<QWidget *>(edCId), static_cast<QWidget *>(cbppe)})
        w->setEnabled(clusterUsable);

    if (m_port < 0) {
        tsComX->setEnabled(false);
        for (QComboBox *c : {cbBaud, cbProt})
            c->setCurrentIndex(-1);
        for (TRadioGroup *g : {rgMode, rgFlux, rgStop, rgParity, rgData})
            ClearChoice(g);
        edDlyToSend->clear();
        edDlyToEnd->clear();
        return;
    }
    const int at = blockOffset(m_port);
    cbProt->clear();
    cbProt->addItems(ProtocolListTexts(ProtocolSource::GIISetup, m_work, m_port));
    const uint8_t format = byteAt(m_work, at + G::PortFormat);
    const uint8_t mode = byteAt(m_work, at + G::PortMode);
    const int code = mode >> 4;
    cbProt->setCurrentIndex(ListPositionOfProtocol(ProtocolSource::GIISetup, code, m_work, m_port));
    const bool ascii = code >= 0 && code <= 3;
    if (ascii || code == 4 || code == 8 || code == 9) {
        cbBaud->setCurrentIndex((format & 0x0F) < kRates ? (format & 0x0F) : -1);
        rgMode->setItemIndex((mode >> 3) & 1);
        rgFlux->setItemIndex(mode & 3);
        rgStop->setItemIndex((format >> 7) & 1);
        SetChoice(rgParity, (format >> 5) & 3);
        rgData->setItemIndex((format >> 4) & 1);
        for (QWidget *w : {static_cast<QWidget *>(lbASCII), static_cast<QWidget *>(lbSOF), static_cast<QWidget *>(lbEOF),
                           static_cast<QWidget *>(edSOF), static_cast<QWidget *>(edEOF)})
            w->setVisible(ascii);
        rgMode->setVisible(!ascii);
        edSOF->setEnabled(code == 1 || code == 3);
        edEOF->setEnabled(code == 2 || code == 3);
    }
    const int flux = mode & 3;
    edDlyToSend->setEnabled(flux != 3);
    edDlyToEnd->setEnabled(flux == 1);
    lbDlyToSend->setEnabled(edDlyToSend->isEnabled());
    lbDlyToEnd->setEnabled(edDlyToEnd->isEnabled());
    lbSOF->setEnabled(edSOF->isEnabled());
    lbEOF->setEnabled(edEOF->isEnabled());
    ShowDelays();
    edSOF->setText(QStringLiteral("%1").arg(byteAt(m_work, at + G::PortSof), 2, 16, QLatin1Char('0')).toUpper());
    edEOF->setText(QStringLiteral("%1").arg(byteAt(m_work, at + G::PortEof), 2, 16, QLatin1Char('0')).toUpper());
    tsComX->setEnabled(!(byteAt(m_work, G::Flags) & 0x01));
}

void TfmDeviceComCfg::ShowDelays()
{
    if (m_port < 0)
        return;
    const int at = blockOffset(m_port);
    const double t = SerialPortTiming::CharacterTime(byteAt(m_work, at + G::PortFormat), kRates);
    if (t <= 0) {
        // A baud index without a rate: no delay can be shown.
        edDlyToSend->clear();
        edDlyToEnd->clear();
        return;
    }
    int send = 0, end = 0;
    if (version() >= G::NewLayoutVersion) {
        send = byteAt(m_work, at + G::PortDelay1);
        end = byteAt(m_work, at + G::PortDelay2);
    } else {
        const uint8_t old = byteAt(m_work, at + G::PortOldDelays);
        send = 4 * (old & 0x0F);
        end = 4 * (old >> 4);
    }
    edDlyToSend->setText(QString::number(SerialPortTiming::MillisecondsOf(send, t)));
    edDlyToEnd->setText(QString::number(SerialPortTiming::MillisecondsOf(end, t)));
}

void TfmDeviceComCfg::TakePort()
{
    if (m_port < 0)
        return;
    bool &invalid = m_portInvalid[size_t(m_port)];
    invalid = false;
    const int at = blockOffset(m_port);
    const int f = at + G::PortFormat;
    const int m = at + G::PortMode;
    if (cbBaud->currentIndex() >= 0)
        SetBits(m_work, f, 0x0F, uint8_t(cbBaud->currentIndex()));
    if (rgData->itemIndex() >= 0)
        SetBits(m_work, f, 0x10, uint8_t(rgData->itemIndex() << 4));
    if (rgStop->itemIndex() >= 0) {
        SetBits(m_work, f, 0x80, uint8_t(rgStop->itemIndex() << 7));
        invalid = invalid || rgStop->itemIndex() == 1;
    }
    if (rgParity->itemIndex() >= 0)
        SetBits(m_work, f, 0x60, uint8_t(rgParity->itemIndex() << 5));
    if (cbProt->currentIndex() >= 0)
        SetBits(m_work, m, 0xF0,
                uint8_t(ProtocolAtListPosition(ProtocolSource::GIISetup, cbProt->currentIndex(), m_work, m_port) << 4));
    if (rgMode->itemIndex() >= 0)
        SetBits(m_work, m, 0x08, uint8_t(rgMode->itemIndex() << 3));
    if (rgFlux->itemIndex() >= 0) {
        SetBits(m_work, m, 0x03, uint8_t(rgFlux->itemIndex()));
        invalid = invalid || rgFlux->itemIndex() == 3;
    }

    const double t = SerialPortTiming::CharacterTime(byteAt(m_work, f), kRates);
    if (t <= 0) {
        // Delays of a port without a rate cannot be computed: the port stays invalid.
        invalid = true;
        return;
    }
    const int sendMs = IntOf(edDlyToSend, -1);
    const int endMs = IntOf(edDlyToEnd, -1);
    if (version() >= G::NewLayoutVersion) {
        for (const auto &[ms, offset] : {std::pair {sendMs, G::PortDelay1}, std::pair {endMs, G::PortDelay2}}) {
            int chars = SerialPortTiming::CharactersOf(ms, t);
            if (chars < 0 || chars > 254) {
                chars = std::clamp(chars, 0, 254);
                invalid = true;
            }
            m_work[at + offset] = char(chars);
        }
        for (const auto &[edit, offset] : {std::pair {edSOF, G::PortSof}, std::pair {edEOF, G::PortEof}}) {
            bool ok = false;
            const uint value = edit->text().trimmed().toUInt(&ok, 16);
            if (!ok || value > 255)
                invalid = true;
            else
                m_work[at + offset] = char(value);
        }
    } else {
        int units[2] = {0, 0};
        int k = 0;
        for (const int ms : {sendMs, endMs}) {
            int u = int(std::floor((ms / 1000.0 / t + 0.5) * 0.25));
            if (u < 0 || u > 15) {
                u = 15;
                invalid = true;
            }
            units[k++] = u;
        }
        m_work[at + G::PortOldDelays] = char(units[1] * 16 + units[0]);
    }
}

void TfmDeviceComCfg::TakeBase()
{
    m_work[G::Flags] = char(byteAt(m_work, G::Flags) & ~0x20);
    bool invalid = false;
    const int station = IntOf(edId, 0);
    if (station >= 1 && station <= 255) {
        m_work[G::Station] = char(station);
        m_work[G::Station + 1] = 0;
    } else {
        m_work[G::Station] = 0;
        m_work[G::Station + 1] = 0;
        invalid = true;
    }
    if (cbClusterEna->isChecked()) {
        const int item = cbppe->currentIndex();
        const int size = DeviceCluster::Size(item);
        m_work[G::ClusterMask] = char((256 - size) & 0xFF);
        int first = 0;
        if (!DeviceCluster::Check(item, IntOf(edCId, -1), station, first))
            invalid = true;
        else
            m_work[G::ClusterId] = char(first & 0xFF);
    } else {
        m_work[G::ClusterMask] = char(0xFF);
        m_work[G::ClusterId] = 0;
    }
    TakePort();
    m_invalid = invalid || m_portInvalid[0] || m_portInvalid[1] || m_portInvalid[2];
    InvalidLight->SetTrafficLight(m_invalid ? 2 : 0);
}

bool TfmDeviceComCfg::CheckModified()
{
    bool modified = m_work.mid(G::Station, 2) != m_record.mid(G::Station, 2)
        || m_work.at(G::ClusterMask) != m_record.at(G::ClusterMask)
        || m_work.at(G::ClusterId) != m_record.at(G::ClusterId)
        || m_work.mid(G::PortBlocks, 24) != m_record.mid(G::PortBlocks, 24);
    m_modified = modified;
    ModifiedLight->SetTrafficLight(m_modified ? 3 : 0);
    return m_modified;
}

void TfmDeviceComCfg::UpdateView()
{
    BusyScope busy(m_busy);
    TakeBase();
    ShowBase();
    CheckModified();
}

void TfmDeviceComCfg::cbBaudChange()
{
    if (m_busy)
        return;
    UpdateView();
}

void TfmDeviceComCfg::edDlyToEndChange()
{
    if (m_busy)
        return;
    BusyScope busy(m_busy);
    TakeBase();
    CheckModified();
}

void TfmDeviceComCfg::edDlyToSendExit()
{
    if (m_busy)
        return;
    UpdateView();
}

void TfmDeviceComCfg::edCIdChange()
{
    if (m_busy)
        return;
    BusyScope busy(m_busy);
    TakeBase();
    CheckModified();
    if (edCId->text().isEmpty())
        lbCluster->clear();
    else
        ShowBase();
}

void TfmDeviceComCfg::cbClusterEnaClick()
{
    if (m_busy)
        return;
    {
        BusyScope busy(m_busy);
        cbppe->setCurrentIndex(0);
        edCId->setText(QStringLiteral("0"));
    }
    UpdateView();
}

void TfmDeviceComCfg::btDefaultClick()
{
    m_work[G::Station] = 1;
    m_work[G::Station + 1] = 0;
    m_work[G::ClusterMask] = char(0xFF);
    m_work[G::ClusterId] = 0;
    const uint8_t defaults[7] = {19, 64, 2, 10, 0, 0, 0};
    for (int p = 0; p < 3; ++p) {
        const int at = blockOffset(p);
        if (int8_t(byteAt(m_work, at)) < 0)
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

bool TfmDeviceComCfg::FormCloseQuery()
{
    {
        BusyScope busy(m_busy);
        TakeBase();
        CheckModified();
    }
    if (m_modified && m_invalid) {
        ShowMessageId(TxErrors);
        return false;
    }
    if (m_modified) {
        m_record = m_work;
        QDialog::accept();
    } else {
        QDialog::reject();
    }
    return true;
}

void TfmDeviceComCfg::accept()
{
    FormCloseQuery();
}
