/*
 * Edits one set of communication driver settings in a tabbed dialog and stores it when the user
 * confirms and the checks pass. Most values live in the controls between Fill, which loads them,
 * and Collect, which reads them back; channels and station links are edited straight into the
 * working copy m_work, with m_listsChanged noting it. RgModeClick shows the tabs that fit the
 * chosen link. m_suppress is held while code fills controls, so that their handlers do not take it
 * for typing. accept() runs the port check, collection, range check and validation in that order,
 * then writes the device paths and the record.
 */
#include "devsetup/ui/TFmScpCfg.h"

#include "comm/TAscModemDrv.h"
#include "devsetup/ScpChannelTable.h"
#include "devsetup/SerialPortDirectory.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "support/AddressText.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <climits>

using namespace SetupForm;

namespace {

// The retry counts refused: the connection's (the validation's own text) and the commands'.
constexpr int TxBadRetry = 19024;
constexpr int TxBadCommandRetry = 64304;

// CbBaud is filled from this array in this order, so a combo index is also an index here. A rate
// added in the middle needs no other change.
constexpr int kRates[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kRateCount = int(std::size(kRates));
constexpr int TxInvalidIp = 19408;
constexpr int TxLinkStation = 19410;
constexpr int TxLinkChannel = 19411;
constexpr int kLinkRows = ScpCommSettings::Stations - 1; // stations 1..1023

// Finds the combo index of a rate: 9600 gives 4. An unlisted rate gives -1, which leaves the combo
// without a choice, and Collect then keeps the stored rate.
int rateIndex(int rate)
{
    for (int i = 0; i < kRateCount; ++i)
        if (kRates[i] == rate)
            return i;
    return -1;
}

// Takes `text` into `field` and notes a difference.
template <class T>
void take(T &field, const T &value, bool &changed)
{
    // `changed` is raised here and never lowered, so one flag can be passed through a whole run of
    // fields and tells at the end whether one of them differed.
    if (!(field == value)) {
        field = value;
        changed = true;
    }
}

// The highest TCP or UDP port.
constexpr uint kHighestPort = 65535;
constexpr int TxPortOutOfRange = 64410;
constexpr int TxFieldOutOfRange = 65330;

// A TCP or UDP port field takes digits only. A value past 65535 stays as typed, so that
// the user sees it, and is refused with the range when the window is confirmed: it is
// never kept as its low 16 bits, silently another port.
class PortValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &text, int &) const override
    {
        const QString t = text.trimmed();
        // An emptied box must stay possible while the user retypes the number, so it is unfinished
        // rather than invalid.
        if (t.isEmpty())
            return Intermediate;
        // isDigit() also accepts the digits of other scripts; the comparison with '9' leaves just
        // 0 to 9. Invalid makes the line edit refuse the keystroke, so "80a" cannot be typed.
        for (const QChar c : t)
            if (!c.isDigit() || c.unicode() > '9')
                return Invalid;
        // 8080 is acceptable. 70000 is Intermediate, which keeps the text in the box, and
        // portsInRange() later refuses it by that number.
        return t.toUInt() <= kHighestPort ? Acceptable : Intermediate;
    }
};

// The port typed in `edit` when it is past the highest port (0: none or in range).
uint portPastRange(const QLineEdit *edit)
{
    // An empty box converts to 0 and so counts as no port typed. 65535 gives 0 and 70000 gives
    // 70000, the number shown in the message.
    const uint value = edit->text().trimmed().toUInt();
    return value > kHighestPort ? value : 0;
}

// Adds an empty page at the end of the tabs, so the order of the build calls is the order of the
// tabs. The object name is separate from the translated caption.
QWidget *page(QTabWidget *tabs, const char *name, const QString &caption)
{
    auto *w = new QWidget(tabs);
    w->setObjectName(QString::fromLatin1(name));
    tabs->addTab(w, caption);
    return w;
}

} // namespace

// Works on a copy: m_work takes the edits and m_record is assigned in accept() alone, so
// cancelling leaves the record as it was. Validate starts as the driver's own check and can be
// replaced or emptied by the owner.
TFmScpCfg::TFmScpCfg(QWidget *owner, ScpCommSettings &record, SerialPortDirectory *ports)
    : QDialog(owner)
    , Validate(&TAscModemDrv::ValidateSettings)
    , m_record(record)
    , m_work(record)
    , m_ports(ports)
{
    setObjectName(QStringLiteral("FmScpCfg"));
    setWindowTitle(Lang("Configuração do driver de comunicação||Communication driver settings"));
    setProperty("helpContext", HelpContext);
    build();
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    sgLinks->setHorizontalHeaderLabels({LoadText(TxLinkStation), LoadText(TxLinkChannel)});
    // Fill holds back the handlers, so the tabs still have to be matched to the loaded choice by
    // the RgModeClick() call below. The controls must exist by now, which is why build() comes
    // first.
    Fill(m_work);
    // Selects the first channel, or none (-1) when the record has no channels; the channel boxes
    // then stay unfilled.
    rebuildChannelLists(m_work.channelCount > 0 ? 0 : -1);
    refreshLinkCells();
    // The web server choice is not offered.
    RgModeClick();
    PageControl->setCurrentWidget(TsCtrl);
}

// Every page is built whatever the link in use, because Fill and Collect touch the controls of all
// of them. Pages that do not apply are hidden by RgModeClick, not left out.
void TFmScpCfg::build()
{
    auto *top = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    top->addWidget(PageControl);
    buildControllerPage();
    buildSerialPage();
    buildModemPages();
    buildRadioPages();
    buildEthernetPage();
    buildLinksPage();
    buildServerPage();
    buildGlobalPage();
    buildButtons(top);
}

// The kind of link.
void TFmScpCfg::buildControllerPage()
{
    TsCtrl = page(PageControl, "TsCtrl", Lang("Controlador||Controller"));
    // The item positions are the values the rest of the code tests: 0 is serial, 1 is Ethernet.
    rgCat = Radio(TsCtrl, "rgCat", Lang("Canal||Channel"), {Lang("Porta Serial||Serial port"), QStringLiteral("Ethernet")});
    // Positions matter here too: 0 direct cable, 1 telephone modem, 2 radio, 3 RS-485. Fill,
    // Collect and RgModeClick all rely on this order.
    rgSer = Radio(TsCtrl, "rgSer", Lang("Porta serial||Serial port"),
                  {Lang("Conexão direta com cabo||Direct cable connection"),
                   Lang("Con. via linha telefônica||Telephone line"), Lang("Con. via Rádio/modem||Radio modem"),
                   Lang("Conexão RS 485||RS-485 connection")});
    // Position 0 is the direct TCP/UDP link and 1 the SCP server. A stored web-server choice has
    // no item, so it is shown as no choice (-1).
    rgEth = Radio(TsCtrl, "rgEth", QStringLiteral("Ethernet"), {QStringLiteral("TCP-IP / UDP"), QStringLiteral("SCP Server")});
    {
        auto *g = new QGridLayout(TsCtrl);
        g->addWidget(rgCat, 0, 0, 2, 1, Qt::AlignTop);
        g->addWidget(rgSer, 0, 1);
        g->addWidget(rgEth, 1, 1);
        g->setRowStretch(2, 1);
    }
    // The m_suppress tests keep Fill and BtDefaultClick, which set several groups in a row, from
    // switching tabs on half-loaded choices.
    connect(rgCat, &TRadioGroup::itemIndexChanged, this, [this] { if (!m_suppress) rgCatClick(); });
    connect(rgSer, &TRadioGroup::itemIndexChanged, this, [this] { if (!m_suppress) RgModeClick(); });
    connect(rgEth, &TRadioGroup::itemIndexChanged, this, [this] { if (!m_suppress) RgModeClick(); });
}

void TFmScpCfg::buildSerialPage()
{
    TsSerial = page(PageControl, "TsSerial", QStringLiteral("Serial"));
    CbPort = Combo(TsSerial, "CbPort", {});
    CbDevice = Combo(TsSerial, "CbDevice", {});
    // The box accepts a typed path, but NoInsert keeps Qt from adding it to the list: ChooseDevice
    // decides which port number the path belongs to.
    CbDevice->setEditable(true);
    CbDevice->setInsertPolicy(QComboBox::NoInsert);
    CbDevice->setToolTip(Lang("Dispositivo aberto por este número de porta (uma porta da máquina ou um caminho "
                              "digitado)||Device this port number opens (a machine port or a typed path)"));
    QStringList rates;
    for (int r : kRates)
        rates << QString::number(r);
    // No "invalid" entry: choosing it would only store a rate the read-back refuses.
    CbBaud = Combo(TsSerial, "CbBaud", rates);
    RgParity = Radio(TsSerial, "RgParity", Lang("Paridade||Parity"), {Lang("Nenhuma||None"), Lang("Ímpar||Odd"), Lang("Par||Even")});
    RgStop = Radio(TsSerial, "RgStop", Lang("Bits de parada||Stop bits"), {QStringLiteral("1"), QStringLiteral("2")});
    RgData = Radio(TsSerial, "RgData", Lang("Dados||Data"), {QStringLiteral("5 Bits"), QStringLiteral("6 Bits"), QStringLiteral("7 Bits"), QStringLiteral("8 Bits")});
    {
        auto *g = new QGridLayout(TsSerial);
        auto *form = new QFormLayout;
        form->addRow(Lang("Porta:||Port:"), CbPort);
        form->addRow(Lang("Dispositivo:||Device:"), CbDevice);
        form->addRow(Lang("Velocidade:||Baud rate:"), CbBaud);
        g->addLayout(form, 0, 0, 1, 3);
        g->addWidget(RgParity, 1, 0);
        g->addWidget(RgStop, 1, 1);
        g->addWidget(RgData, 1, 2);
        g->setRowStretch(2, 1);
    }
    // Needs both CbPort and CbDevice to exist, since it fills the two together.
    fillPortItems();
    // Picking a port shows the device it opens, a choice not yet stored included. Port numbers
    // start at 1 and combo indexes at 0, hence index + 1.
    connect(CbPort, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_suppress) {
            m_suppress = true;
            CbDevice->setEditText(DeviceOf(index + 1));
            m_suppress = false;
        }
    });
    connect(CbDevice, &QComboBox::textActivated, this, [this](const QString &path) { if (!m_suppress) ChooseDevice(path); });
    // editingFinished also comes when the box merely loses focus, so the text counts as a new
    // device only if it differs from the current port's. This also makes a second call harmless:
    // after ChooseDevice has taken a path, box and port agree.
    const auto deviceTyped = [this] {
        if (!m_suppress && CbDevice->currentText() != DeviceOf(CbPort->currentIndex() + 1))
            ChooseDevice(CbDevice->currentText());
    };
    connect(CbDevice->lineEdit(), &QLineEdit::editingFinished, this, deviceTyped);
    ReturnEndsEntry(CbDevice, deviceTyped);
}

void TFmScpCfg::buildModemPages()
{
    TsModem = page(PageControl, "TsModem", QStringLiteral("Modem"));
    QStringList modemPorts;
    // Eight entries, matching the 1 to 8 that Fill accepts for the stored modem port.
    for (int i = 1; i <= 8; ++i)
        modemPorts << QStringLiteral("COM%1").arg(i);
    CbMPort = Combo(TsModem, "CbMPort", modemPorts);
    EdFone = Edit(TsModem, "EdFone", 20);
    CbAutoCon = new QCheckBox(Lang("Conexão automática||Automatic connection"), TsModem);
    CbAutoCon->setObjectName(QStringLiteral("CbAutoCon"));
    {
        auto *f = new QFormLayout(TsModem);
        f->addRow(Lang("Porta do modem:||Modem port:"), CbMPort);
        f->addRow(Lang("Telefone:||Telephone:"), EdFone);
        f->addRow(CbAutoCon);
    }
    TsModem2 = page(PageControl, "TsModem2", QStringLiteral("Modem II"));
    {
        auto *f = new QFormLayout(TsModem2);
        // Holds the addresses of the members so that the loop can create each edit and assign it
        // in place.
        const std::pair<QLineEdit **, const char *> edits[] = {
            {&EdT, "EdT"}, {&EdR, "EdR"}, {&EdI, "EdI"}, {&EdD, "EdD"}, {&EdP, "EdP"}, {&EdH, "EdH"}, {&EdA, "EdA"}};
        // Must stay in step with the table of edits above, as one counter runs through both.
        // Position 2 is EdI, the initialisation string, which gets the wider limit. The limits are
        // one less than the field widths, the same lengths Collect cuts to.
        const char *labels[] = {"Teste:||Test:", "Reset:||Reset:", "Inicialização:||Initialisation:", "Discagem:||Dial:",
                                "Fim de conexão:||End of connection:", "Desligar:||Hang up:", "Atender:||Answer:"};
        int i = 0;
        for (const auto &[edit, name] : edits) {
            *edit = Edit(TsModem2, name, i == 2 ? ScpCommSettings::ModemInitWidth - 1 : ScpCommSettings::ModemStringWidth - 1);
            f->addRow(Lang(labels[i++]), *edit);
        }
    }
}

void TFmScpCfg::buildRadioPages()
{
    TsRadio = page(PageControl, "TsRadio", Lang("Rádio||Radio"));
    EdNbytes = Edit(TsRadio, "EdNbytes");
    EdTPortOn = Edit(TsRadio, "EdTPortOn");
    EdTPortOff = Edit(TsRadio, "EdTPortOff");
    {
        auto *f = new QFormLayout(TsRadio);
        f->addRow(Lang("Bytes extras:||Extra bytes:"), EdNbytes);
        f->addRow(Lang("Extensão do RTS (ms):||RTS extension (ms):"), EdTPortOn);
        f->addRow(Lang("Queda da portadora remota (ms):||Remote carrier off (ms):"), EdTPortOff);
    }
    TsRs485 = page(PageControl, "TsRs485", QStringLiteral("RS-485"));
    EdNullB = Edit(TsRs485, "EdNullB");
    EdTRNet = Edit(TsRs485, "EdTRNet");
    EdTRemNet = Edit(TsRs485, "EdTRemNet");
    {
        auto *f = new QFormLayout(TsRs485);
        f->addRow(Lang("Bytes extras:||Extra bytes:"), EdNullB);
        f->addRow(Lang("Extensão do RTS (ms):||RTS extension (ms):"), EdTRNet);
        f->addRow(Lang("Queda do RTS remoto (ms):||Remote RTS off (ms):"), EdTRemNet);
    }
}

// The Ethernet channels.
void TFmScpCfg::buildEthernetPage()
{
    TsEthernet = page(PageControl, "TsEthernet", QStringLiteral("Ethernet"));
    lbChannel = new QListWidget(TsEthernet);
    lbChannel->setObjectName(QStringLiteral("lbChannel"));
    bbAdd = new QPushButton(Lang("Adiciona||Add"), TsEthernet);
    bbAdd->setObjectName(QStringLiteral("bbAdd"));
    bbDel = new QPushButton(Lang("Elimina||Delete"), TsEthernet);
    bbDel->setObjectName(QStringLiteral("bbDel"));
    // Position 1 means UDP; showChannel, edtFailsChange and cbTransportChange depend on it.
    cbTransport = Combo(TsEthernet, "cbTransport", {QStringLiteral("TCP/IP"), QStringLiteral("UDP")});
    cbBroadcast = new QCheckBox(Lang("Difusão:||Broadcast:"), TsEthernet);
    cbBroadcast->setObjectName(QStringLiteral("cbBroadcast"));
    edtIP = Edit(TsEthernet, "edtIP", 32);
    // Five characters are enough for 65535 but also admit 65536 to 99999, which is why the range
    // still has to be checked on confirming.
    edtPort = Edit(TsEthernet, "edtPort", 5);
    edtPort->setValidator(new PortValidator(edtPort));
    edtFails = Edit(TsEthernet, "edtFails");
    edtRespTmo = Edit(TsEthernet, "edtRespTmo");
    edtConTmo = Edit(TsEthernet, "edtConTmo");
    edtTraTmo = Edit(TsEthernet, "edtTraTmo");
    {
        auto *g = new QGridLayout(TsEthernet);
        g->addWidget(lbChannel, 0, 0, 1, 2);
        g->addWidget(bbAdd, 1, 0);
        g->addWidget(bbDel, 1, 1);
        auto *f = new QFormLayout;
        f->addRow(Lang("Transporte:||Transport:"), cbTransport);
        f->addRow(cbBroadcast);
        f->addRow(Lang("Endereço IP:||IP address:"), edtIP);
        f->addRow(Lang("Porta:||Port:"), edtPort);
        f->addRow(Lang("Falhas para reset do driver:||Failures before driver reset:"), edtFails);
        f->addRow(Lang("Timeout de resposta:||Response timeout:"), edtRespTmo);
        f->addRow(Lang("Timeout de conexão:||Connection timeout:"), edtConTmo);
        f->addRow(Lang("Timeout de transmissão:||Transmission timeout:"), edtTraTmo);
        g->addLayout(f, 0, 2, 2, 1);
        g->setColumnStretch(2, 1);
    }
    connect(lbChannel, &QListWidget::currentRowChanged, this, [this] { lbChannelClick(); });
    connect(bbAdd, &QPushButton::clicked, this, [this] { bbAddClick(); });
    connect(bbDel, &QPushButton::clicked, this, [this] { bbDelClick(); });
    connect(cbTransport, &QComboBox::currentIndexChanged, this, [this] { cbTransportChange(); });
    // toggled is emitted for setChecked() from code as well, so edtFailsChange itself must test
    // m_suppress while showChannel loads a channel.
    connect(cbBroadcast, &QCheckBox::toggled, this, [this] { edtFailsChange(); });
    // textEdited comes from typing and not from setText(), so loading a channel into these boxes
    // does not write it back.
    for (QLineEdit *e : {edtPort, edtFails, edtRespTmo, edtConTmo, edtTraTmo})
        connect(e, &QLineEdit::textEdited, this, [this] { edtFailsChange(); });
    // The address is taken when the entry ends, not at each key: a half-typed address would not
    // parse and would bring up the error message.
    connect(edtIP, &QLineEdit::editingFinished, this, [this] { edtIPExit(); });
    // Return ends the typed field only; the window is confirmed by its button.
    ReturnEndsEntry(edtIP, [this] { edtIPExit(); });
    for (QLineEdit *e : {edtPort, edtFails, edtRespTmo, edtConTmo, edtTraTmo})
        ReturnEndsEntry(e, [this] { edtFailsChange(); });
}

// The links of stations to channels.
void TFmScpCfg::buildLinksPage()
{
    TsLinks = page(PageControl, "TsLinks", Lang("Associações||Links"));
    // Row 0 is station 1, so a row number is one less than its station. Entry 0 of the stations
    // array has no row.
    sgLinks = new QTableWidget(kLinkRows, 2, TsLinks);
    sgLinks->setObjectName(QStringLiteral("sgLinks"));
    sgLinks->setColumnWidth(0, 70);
    sgLinks->setColumnWidth(1, 95);
    sgLinks->verticalHeader()->hide();
    sgLinks->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgLinks->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not typed into; a link changes through the Create and Remove buttons, which keep
    // m_work and the grid together.
    sgLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both cells of each row are created now because refreshLinkCells uses the item pointers
    // without testing them.
    for (int row = 0; row < kLinkRows; ++row) {
        sgLinks->setItem(row, 0, new QTableWidgetItem(ScpChannelTable::StationRowName(row + 1)));
        sgLinks->setItem(row, 1, new QTableWidgetItem);
    }
    lbChan = new QListWidget(TsLinks);
    lbChan->setObjectName(QStringLiteral("lbChan"));
    btAsso = new QPushButton(Lang("Cria||Create"), TsLinks);
    btAsso->setObjectName(QStringLiteral("btAsso"));
    btClear = new QPushButton(Lang("Remove ||Remove "), TsLinks);
    btClear->setObjectName(QStringLiteral("btClear"));
    {
        auto *g = new QGridLayout(TsLinks);
        g->addWidget(sgLinks, 0, 0, 3, 1);
        g->addWidget(lbChan, 0, 1);
        g->addWidget(btAsso, 1, 1);
        g->addWidget(btClear, 2, 1);
    }
    // Connected last, as these handlers end in updateLinkButtons, which needs the grid, the
    // channel list and both buttons.
    connect(sgLinks, &QTableWidget::currentCellChanged, this, [this] { sgLinksClick(); });
    connect(lbChan, &QListWidget::currentRowChanged, this, [this] { lbChanClick(); });
    connect(btAsso, &QPushButton::clicked, this, [this] { btAssoClick(); });
    connect(btClear, &QPushButton::clicked, this, [this] { btClearClick(); });
}

// The communication server.
void TFmScpCfg::buildServerPage()
{
    TsServer = page(PageControl, "TsServer", QStringLiteral("SCP Server"));
    EdClass = Edit(TsServer, "EdClass");
    EdName = Edit(TsServer, "EdName");
    EdFile = Edit(TsServer, "EdFile");
    // Shown for information: their text comes from Fill or BtDefaultClick, not from the user.
    for (QLineEdit *e : {EdClass, EdName, EdFile})
        e->setReadOnly(true);
    EdHostName = Edit(TsServer, "EdHostName", ScpCommSettings::ServerHostWidth - 1);
    EdIP = Edit(TsServer, "EdIP", ScpCommSettings::ServerIpWidth - 1);
    EdPort = Edit(TsServer, "EdPort");
    EdPort->setValidator(new PortValidator(EdPort));
    EdSokTmo = Edit(TsServer, "EdSokTmo");
    {
        auto *f = new QFormLayout(TsServer);
        f->addRow(Lang("Classe:||Class:"), EdClass);
        f->addRow(Lang("Nome:||Name:"), EdName);
        f->addRow(Lang("Arquivo:||File:"), EdFile);
        f->addRow(Lang("Servidor:||Host:"), EdHostName);
        f->addRow(Lang("Endereço IP:||IP address:"), EdIP);
        f->addRow(Lang("Porta:||Port:"), EdPort);
        f->addRow(Lang("Timeout do socket:||Socket timeout:"), EdSokTmo);
    }
}

// The global timing.
void TFmScpCfg::buildGlobalPage()
{
    TsGlobal = page(PageControl, "TsGlobal", QStringLiteral("Global"));
    {
        auto *f = new QFormLayout(TsGlobal);
        const std::tuple<QLineEdit **, const char *, const char *> edits[] = {
            {&edMaxPack, "edMaxPack", "Tamanho máximo do pacote de dados||Maximum data packet size"},
            {&edConRetry, "edConRetry", "Tentativas de conexão||Connection retries"},
            {&edFrameRetry, "edFrameRetry", "Tentativas de envio de comando||Command retries"},
            {&edThreadTmo, "edThreadTmo", "Timeout de acesso ao servidor||Server access timeout"},
            {&edDlyStartTx, "edDlyStartTx", "Atraso no início da transmissão||Transmission start delay"},
            {&edConTmo, "edConTmo", "Timeout de conexão||Connection timeout"},
            {&edFrameTmo, "edFrameTmo", "Timeout de resposta de comando||Command response timeout"},
            {&edIntCharTmo, "edIntCharTmo", "Timeout entre caracteres na recepção||Inter-character timeout"},
        };
        // Heading for the last three rows. It is created before the loop and inserted when the row
        // in front of them has been added.
        auto *serialLabel = new QLabel(QStringLiteral(" Serial "), TsGlobal);
        for (const auto &[edit, name, label] : edits) {
            *edit = Edit(TsGlobal, name);
            auto *l = new QLabel(Lang(label), TsGlobal);
            f->addRow(l, *edit);
            // These three timings apply to a serial link. Label and box are collected together so
            // that RgModeClick can grey both out under Ethernet.
            if (*edit == edConTmo || *edit == edFrameTmo || *edit == edIntCharTmo)
                GlobalSerialOnly << l << *edit;
            // The heading goes in right after the transmission start delay, so moving that row in
            // the table moves the heading with it.
            if (*edit == edDlyStartTx)
                f->addRow(serialLabel);
        }
        GlobalSerialOnly << serialLabel;
    }
}

void TFmScpCfg::buildButtons(QVBoxLayout *top)
{
    // The reset role does not close the dialog, so the defaults button needs its own connection
    // further down.
    Buttons = new QDialogButtonBox(this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    BtDefault = Buttons->addButton(Lang("&Refaz||&Defaults"), QDialogButtonBox::ResetRole);
    BtDefault->setObjectName(QStringLiteral("BtDefault"));
    QPushButton *ok = Buttons->addButton(Lang("Con&firma||&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtOk"));
    ok->setDefault(true);
    QPushButton *cancel = Buttons->addButton(Lang("&Cancela||&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtCancel"));
    top->addWidget(Buttons);
    // accept() is virtual, so this connection to QDialog's member runs the override in this class,
    // with its checks.
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BtDefault, &QPushButton::clicked, this, [this] { BtDefaultClick(); });
    resize(620, 440);
}

// Gives the device a port number opens as the user should see it: a path chosen in this window
// first, then the directory's. The result is empty when there is no directory.
QString TFmScpCfg::DeviceOf(int port) const
{
    if (const auto it = m_pendingDevices.constFind(port); it != m_pendingDevices.constEnd())
        return *it;
    return m_ports ? m_ports->DevicePath(port) : QString();
}

void TFmScpCfg::fillPortItems()
{
    // Saves the flag instead of clearing it at the end, so this can be called with handlers
    // already held back.
    const bool suppress = m_suppress;
    m_suppress = true;
    // Remembered because adding the first item to an empty combo selects it; putting the index
    // back also restores "no port" (-1).
    const int current = CbPort->currentIndex();
    // The items are created once. Later calls just rewrite the texts, so the number of entries
    // stays at PortCount.
    if (CbPort->count() != PortCount) {
        CbPort->clear();
        for (int n = 1; n <= PortCount; ++n)
            CbPort->addItem(QString());
    }
    for (int n = 1; n <= PortCount; ++n) {
        const QString device = DeviceOf(n);
        CbPort->setItemText(n - 1, device.isEmpty() ? QStringLiteral("COM%1").arg(n)
                                                    : QStringLiteral("COM%1  —  %2").arg(n).arg(device));
    }
    CbPort->setCurrentIndex(current);
    // clear() and addItems() both alter the text in the box. It is saved here for the case where
    // no port is chosen; otherwise the port's own device is shown again.
    const QString edit = CbDevice->currentText();
    CbDevice->clear();
    if (m_ports)
        CbDevice->addItems(m_ports->MachinePorts());
    CbDevice->setEditText(current >= 0 ? DeviceOf(current + 1) : edit);
    m_suppress = suppress;
}

// Ties a path to a port number. If a port already opens that path, the lowest such port is
// selected and nothing is changed. Otherwise the path is assigned to the current port: with COM3
// chosen and a path no port opens, entry 3 is set in m_pendingDevices. The directory itself is not
// touched until accept().
void TFmScpCfg::ChooseDevice(const QString &typed)
{
    const QString path = typed.trimmed();
    // An empty box or a missing directory means nothing to assign, so m_pendingDevices stays empty
    // when m_ports is null.
    if (path.isEmpty() || !m_ports)
        return;
    int port = -1;
    for (int n = 1; n <= PortCount && port < 0; ++n)
        if (DeviceOf(n) == path)
            port = n;
    if (port < 0) {
        // With no port chosen the index is -1 and this gives 0, so the path goes to port 1.
        port = CbPort->currentIndex() + 1;
        if (port < 1)
            port = 1;
        m_pendingDevices.insert(port, path);
    }
    CbPort->setCurrentIndex(port - 1);
    // Comes after the selection because it keeps the current index, and it brings the new path
    // into the port's item text.
    fillPortItems();
}

// Loads a record into the controls. Values that fit no item are shown as no choice, which Collect
// reads as "leave the stored value". The flag is cleared outright at the end, so do not call this
// from a section that must stay suppressed.
int TFmScpCfg::Fill(const ScpCommSettings &r)
{
    m_suppress = true;
    rgCat->setItemIndex(r.pcpsTCP || r.M_USE_SCP_SERVER || r.M_USE_WEB_SERVER ? 1 : 0);
    // The direct TCP link wins if several flags are set. A record with just the web-server flag
    // marks Ethernet above but no kind of Ethernet link.
    SetChoice(rgEth, r.pcpsTCP ? 0 : r.M_USE_SCP_SERVER ? 1 : -1);
    // Later tests overwrite earlier ones, so modem wins over radio, radio over RS-485, and no flag
    // means direct cable. With both the RS-485 and modem flags set, ser ends as 1.
    int ser = 0;
    if (r.pcpsRS485Suport)
        ser = 3;
    if (r.pcpsDataRadioSuport)
        ser = 2;
    if (r.pcpsModemSuport)
        ser = 1;
    rgSer->setItemIndex(ser);
    // A stored port outside 1..PortCount selects nothing rather than a wrong port.
    CbPort->setCurrentIndex(r.pcpsPort >= 1 && r.pcpsPort <= PortCount ? r.pcpsPort - 1 : -1);
    CbDevice->setEditText(r.pcpsPort >= 1 ? DeviceOf(r.pcpsPort) : QString());
    CbBaud->setCurrentIndex(rateIndex(r.pcpsBaud));
    SetChoice(RgParity, r.pcpsParity);
    SetChoice(RgStop, r.pcpsStopBits - 1);
    // The items run from 5 to 8 bits, so 8 data bits is item 3; Collect adds the 5 back. Stop bits
    // are shifted by one in the same way.
    SetChoice(RgData, r.pcpsDataBits - 5);
    CbMPort->setCurrentIndex(r.pcpsModemPort >= 1 && r.pcpsModemPort <= 8 ? r.pcpsModemPort - 1 : -1);
    EdFone->setText(r.pcpsPhone);
    CbAutoCon->setChecked(r.pcpsAutoConnect);
    EdT->setText(r.pcpsModemCheckString);
    EdR->setText(r.pcpsModemResetString);
    EdI->setText(r.pcpsModemInitString);
    EdD->setText(r.pcpsModemDialString);
    EdP->setText(r.pcpsModemExitString);
    EdH->setText(r.pcpsModemHangupString);
    EdA->setText(r.pcpsModemAnswerString);
    const auto num = [](QLineEdit *e, int v) { e->setText(QString::number(v)); };
    num(EdNbytes, r.pcpsRadioExtraBytes);
    num(EdTPortOn, r.pcpsRadioRTSExtTime);
    num(EdTPortOff, r.pcpsRadioRemCarrierOffTime);
    num(EdNullB, r.pcpsRS485ExtraBytes);
    num(EdTRNet, r.pcpsRS485RTSExtTime);
    num(EdTRemNet, r.pcpsRS485RemRtsOffTime);
    EdClass->setText(r.M_SCP_SERVER_CLASS);
    EdName->setText(r.M_SCP_SERVER_NAME);
    EdFile->setText(r.M_SCP_SERVER_FILE);
    EdHostName->setText(r.M_SERVER_HOST_NAME);
    EdIP->setText(r.M_SERVER_IPADD);
    num(EdPort, r.M_SERVER_PORT);
    num(EdSokTmo, r.M_SERVER_TMO);
    num(edMaxPack, r.MAX_DATA_FRAME_LEN);
    num(edConRetry, r.pcpsScpConnectionRetry);
    num(edFrameRetry, r.pcpsScpComRetry);
    num(edThreadTmo, r.pcpsRespThreadTmo);
    num(edDlyStartTx, r.pcpsDlyStartTransmition);
    num(edConTmo, r.pcpsScpConexTmo);
    num(edFrameTmo, r.pcpsScpRespTmo);
    num(edIntCharTmo, r.pcpsScpInterCharTmo);
    m_suppress = false;
    return 0;
}

// Reads the controls into `r` and reports whether a field differed. `r` must come in holding the
// current settings, since a control without a choice leaves its field alone.
int TFmScpCfg::Collect(ScpCommSettings &r, bool &changed)
{
    changed = false;
    const bool ethernet = rgCat->itemIndex() == 1;
    const int eth = rgEth->itemIndex();
    // A stored web-server choice has no item: it stays as it was until another is chosen.
    if (!ethernet || eth >= 0) {
        // At most one of the three flags ends up true, and a serial link clears them all. No item
        // has position 2, so picking either Ethernet item drops a stored web-server choice.
        take(r.pcpsTCP, ethernet && eth == 0, changed);
        take(r.M_USE_SCP_SERVER, ethernet && eth == 1, changed);
        take(r.M_USE_WEB_SERVER, ethernet && eth == 2, changed);
    }
    // The three flags are rewritten from one choice, so a record that had several of them set
    // comes out with one at most, and counts as changed.
    const int ser = rgSer->itemIndex();
    take(r.pcpsModemSuport, ser == 1, changed);
    take(r.pcpsDataRadioSuport, int32_t(ser == 2 ? 1 : 0), changed);
    take(r.pcpsRS485Suport, ser == 3, changed);
    if (CbPort->currentIndex() >= 0)
        take(r.pcpsPort, int32_t(CbPort->currentIndex() + 1), changed);
    const int baud = CbBaud->currentIndex();
    if (baud >= 0)
        take(r.pcpsBaud, int32_t(kRates[std::min(baud, kRateCount - 1)]), changed);
    if (RgParity->itemIndex() >= 0)
        take(r.pcpsParity, int32_t(RgParity->itemIndex()), changed);
    if (RgStop->itemIndex() >= 0)
        take(r.pcpsStopBits, int32_t(RgStop->itemIndex() + 1), changed);
    if (RgData->itemIndex() >= 0)
        take(r.pcpsDataBits, int32_t(RgData->itemIndex() + 5), changed);
    if (CbMPort->currentIndex() >= 0)
        take(r.pcpsModemPort, int32_t(CbMPort->currentIndex() + 1), changed);
    take(r.pcpsPhone, EdFone->text(), changed);
    take(r.pcpsAutoConnect, CbAutoCon->isChecked(), changed);
    // The cut is repeated here so that the field width holds for text set from code too, not just
    // for typed text.
    const auto modem = [&changed](QString &field, const QLineEdit *e, int width) {
        take(field, e->text().left(width), changed);
    };
    modem(r.pcpsModemCheckString, EdT, ScpCommSettings::ModemStringWidth - 1);
    modem(r.pcpsModemResetString, EdR, ScpCommSettings::ModemStringWidth - 1);
    modem(r.pcpsModemInitString, EdI, ScpCommSettings::ModemInitWidth - 1);
    modem(r.pcpsModemDialString, EdD, ScpCommSettings::ModemStringWidth - 1);
    modem(r.pcpsModemExitString, EdP, ScpCommSettings::ModemStringWidth - 1);
    modem(r.pcpsModemHangupString, EdH, ScpCommSettings::ModemStringWidth - 1);
    modem(r.pcpsModemAnswerString, EdA, ScpCommSettings::ModemStringWidth - 1);
    // -1 is what IntOf is given to return for a box without a number.
    const auto num = [&changed](int32_t &field, const QLineEdit *e) { take(field, int32_t(IntOf(e, -1)), changed); };
    num(r.pcpsRadioExtraBytes, EdNbytes);
    num(r.pcpsRadioRTSExtTime, EdTPortOn);
    num(r.pcpsRadioRemCarrierOffTime, EdTPortOff);
    num(r.pcpsRS485ExtraBytes, EdNullB);
    num(r.pcpsRS485RTSExtTime, EdTRNet);
    num(r.pcpsRS485RemRtsOffTime, EdTRemNet);
    take(r.M_SCP_SERVER_CLASS, EdClass->text(), changed);
    take(r.M_SCP_SERVER_NAME, EdName->text(), changed);
    if (EdFile->text() != r.M_SCP_SERVER_FILE)
        changed = true;
    take(r.M_SERVER_HOST_NAME, EdHostName->text(), changed);
    QString ip;
    // Zero means the address was understood. Its normal form is both stored and put back in the
    // box; otherwise the record keeps the address it had.
    if (NormalizeIpText(EdIP->text(), ip) == 0) {
        take(r.M_SERVER_IPADD, ip, changed);
        EdIP->setText(ip);
    }
    num(r.M_SERVER_PORT, EdPort);
    num(r.M_SERVER_TMO, EdSokTmo);
    num(r.MAX_DATA_FRAME_LEN, edMaxPack);
    num(r.pcpsScpConnectionRetry, edConRetry);
    num(r.pcpsScpComRetry, edFrameRetry);
    num(r.pcpsRespThreadTmo, edThreadTmo);
    num(r.pcpsDlyStartTransmition, edDlyStartTx);
    num(r.pcpsScpConexTmo, edConTmo);
    num(r.pcpsScpRespTmo, edFrameTmo);
    num(r.pcpsScpInterCharTmo, edIntCharTmo);
    // Derived from the choice above rather than read from a control, so it does not count as a
    // change by itself.
    r.transport = r.pcpsTCP ? ScpCommSettings::TransportEthernet : ScpCommSettings::TransportSerial;
    // Channel and link edits are already in `r`, as it was copied from m_work, so just the flag
    // has to be merged. Editing a channel value and typing the old one back still counts as a
    // change.
    changed = changed || m_listsChanged;
    return 0;
}

// Matches the tabs to the three radio groups. Serial with radio, for example, shows the serial and
// radio tabs and hides the modem, RS-485, Ethernet, links and server ones. The controller and
// global tabs are not touched. Hidden pages keep their values and Collect still reads them.
void TFmScpCfg::RgModeClick()
{
    const bool serial = rgCat->itemIndex() == 0;
    const int ser = rgSer->itemIndex();
    const int eth = rgEth->itemIndex();
    const auto show = [this](QWidget *page, bool on) { PageControl->setTabVisible(PageControl->indexOf(page), on); };
    show(TsSerial, serial);
    show(TsModem, serial && ser == 1);
    show(TsModem2, serial && ser == 1);
    show(TsRadio, serial && ser == 2);
    show(TsRs485, serial && ser == 3);
    show(TsEthernet, !serial && eth == 0);
    show(TsLinks, !serial && eth == 0);
    show(TsServer, !serial && eth == 1);
    for (QWidget *w : GlobalSerialOnly)
        w->setEnabled(serial);
    rgSer->setEnabled(serial);
    rgEth->setEnabled(!serial);
}

void TFmScpCfg::rgCatClick()
{
    // Ethernet is always at hand here: no system refuses it. Chosen from a serial record,
    // no kind of Ethernet link is marked yet, and one taken back unmarked would leave the
    // serial port in use with nothing said: the direct TCP/UDP link is marked, as shown.
    if (rgCat->itemIndex() == 1 && rgEth->itemIndex() < 0)
        rgEth->setItemIndex(0);
    // Called even when an Ethernet kind was already marked, because then no change of rgEth would
    // update the tabs.
    RgModeClick();
}

// Puts defaults into the controls; nothing is stored until the window is confirmed. The
// Serial/Ethernet choice, the Ethernet channels, the station links, and the radio, RS-485 and
// global values stay as they are.
void TFmScpCfg::BtDefaultClick()
{
    m_suppress = true;
    CbPort->setCurrentIndex(0);
    // Set by hand because the port combo's handler, which normally does it, is held back here.
    CbDevice->setEditText(DeviceOf(1));
    CbBaud->setCurrentIndex(rateIndex(9600));
    RgParity->setItemIndex(0);
    RgStop->setItemIndex(0);
    // Item 3 is 8 data bits.
    RgData->setItemIndex(3);
    rgSer->setItemIndex(0);
    CbMPort->setCurrentIndex(0);
    CbAutoCon->setChecked(false);
    EdFone->clear();
    EdClass->setText(QStringLiteral("TScpServer"));
    for (QLineEdit *e : {EdName, EdFile, EdHostName, EdIP})
        e->clear();
    EdPort->setText(QStringLiteral("2000"));
    EdSokTmo->setText(QStringLiteral("5000"));
    EdT->setText(QStringLiteral("AT"));
    EdR->setText(QStringLiteral("ATZ"));
    EdI->setText(QStringLiteral("ATV0 E0 F1 H0r"));
    EdD->setText(QStringLiteral("ATD"));
    EdP->setText(QStringLiteral("+++"));
    EdH->setText(QStringLiteral("ATH0"));
    EdA->setText(QStringLiteral("ATA"));
    m_suppress = false;
    // rgSer was reset with its handler held back, so the modem, radio or RS-485 tabs must be
    // brought up to date here.
    RgModeClick();
}

// Gives -1 for no selection and also for a row past the channel count, so a result of 0 or more is
// a valid index into m_work.channels.
int TFmScpCfg::selectedChannel() const
{
    const int row = lbChannel->currentRow();
    return row >= 0 && row < m_work.channelCount ? row : -1;
}

// Gives a station number from 1, or -1 for no row; station 0 is never returned.
int TFmScpCfg::selectedStation() const
{
    const int row = sgLinks->currentRow();
    return row >= 0 ? row + 1 : -1;
}

// Loads one channel into the boxes; with -1 they keep what they show. It ends by clearing
// m_suppress, so a caller must be done with its own suppressed section first, as
// rebuildChannelLists is.
void TFmScpCfg::showChannel(int index)
{
    m_suppress = true;
    if (index >= 0) {
        const ScpChannelSettings &c = m_work.channels[size_t(index)];
        cbTransport->setCurrentIndex(c.udp ? 1 : 0);
        // Broadcast exists for UDP alone here: a TCP channel shows it unticked and disabled even
        // if the stored flag is set.
        cbBroadcast->setChecked(c.udp && c.broadcast);
        cbBroadcast->setEnabled(c.udp);
        edtIP->setText(c.ip);
        edtPort->setText(QString::number(c.port));
        edtFails->setText(QString::number(c.failFramesToReset));
        edtRespTmo->setText(QString::number(c.respTmo));
        edtConTmo->setText(QString::number(c.conexTmo));
        edtTraTmo->setText(QString::number(c.transmitTmo));
    }
    m_suppress = false;
}

void TFmScpCfg::lbChannelClick()
{
    if (m_suppress)
        return;
    showChannel(selectedChannel());
}

// Refills both channel lists, the one on the Ethernet page and the one on the links page, from
// m_work and selects `select` in the first. Call it after each change in the number of channels.
void TFmScpCfg::rebuildChannelLists(int select)
{
    m_suppress = true;
    lbChannel->clear();
    lbChan->clear();
    for (int i = 0; i < m_work.channelCount; ++i) {
        lbChannel->addItem(ScpChannelTable::ChannelName(i));
        lbChan->addItem(ScpChannelTable::ChannelName(i));
    }
    lbChannel->setCurrentRow(select);
    m_suppress = false;
    bbDel->setEnabled(m_work.channelCount > 0);
    // The selection above was made with lbChannelClick held back, so the channel has to be shown
    // explicitly.
    showChannel(selectedChannel());
}

// Rewrites the channel column from m_work. A link to a channel that does not exist is shown blank,
// while the cell's user data keeps the raw number.
void TFmScpCfg::refreshLinkCells()
{
    for (int station = 1; station <= kLinkRows; ++station) {
        const int link = m_work.stations[size_t(station)];
        QTableWidgetItem *cell = sgLinks->item(station - 1, 1);
        cell->setText(link >= 0 && link < m_work.channelCount ? ScpChannelTable::ChannelName(link) : QString());
        cell->setData(Qt::UserRole, link);
    }
    updateLinkButtons();
}

void TFmScpCfg::bbAddClick()
{
    if (!ScpChannelTable::AddChannel(m_work))
        return;
    m_listsChanged = true;
    // The new channel is the last one; selecting it puts its values in the boxes ready for
    // editing.
    rebuildChannelLists(m_work.channelCount - 1);
}

void TFmScpCfg::bbDelClick()
{
    const int index = selectedChannel();
    if (!ScpChannelTable::DeleteChannel(m_work, index))
        return;
    m_listsChanged = true;
    // Keeps the selection near the deleted row. Deleting index 2 of three channels leaves two, and
    // min(2, 1) selects row 1; deleting the sole channel gives min(0, -1), no selection.
    rebuildChannelLists(std::min(index, m_work.channelCount - 1));
    // Follows the deletion because the links hold channel indexes, which can name another channel
    // or none once the table is shorter.
    refreshLinkCells();
}

// Writes all the boxes of the selected channel into m_work, whichever one was edited. The IP
// address is left out, as edtIPExit takes that when its entry ends.
void TFmScpCfg::edtFailsChange()
{
    const int index = selectedChannel();
    if (m_suppress || index < 0)
        return;
    ScpChannelSettings &c = m_work.channels[size_t(index)];
    c.udp = cbTransport->currentIndex() == 1;
    c.broadcast = cbBroadcast->isChecked();
    // A port past the range is refused on confirming; the channel keeps its port meanwhile.
    if (portPastRange(edtPort) == 0)
        c.port = int32_t(IntOf(edtPort, ScpChannelTable::DefaultPort));
    // A box without a number stores the default while the box itself stays as typed, so a field
    // can be emptied during editing.
    c.failFramesToReset = IntOf(edtFails, ScpChannelTable::DefaultFails);
    c.respTmo = IntOf(edtRespTmo, ScpChannelTable::DefaultRespTmo);
    c.conexTmo = IntOf(edtConTmo, ScpChannelTable::DefaultConexTmo);
    c.transmitTmo = IntOf(edtTraTmo, ScpChannelTable::DefaultTransmitTmo);
    m_listsChanged = true;
}

void TFmScpCfg::cbTransportChange()
{
    if (m_suppress)
        return;
    const bool udp = cbTransport->currentIndex() == 1;
    if (!udp) {
        // The tick is removed silently, so that edtFailsChange runs once, from the end of this
        // method, with both transport and broadcast settled.
        const QSignalBlocker block(cbBroadcast);
        cbBroadcast->setChecked(false);
    }
    cbBroadcast->setEnabled(udp);
    edtFailsChange();
}

// Takes the typed address into the selected channel. It runs on leaving the box, on Return and
// from accept(), so it must tolerate having no channel selected.
void TFmScpCfg::edtIPExit()
{
    const int index = selectedChannel();
    if (m_suppress || index < 0)
        return;
    ScpChannelSettings &c = m_work.channels[size_t(index)];
    uint32_t address = 0;
    if (TextToIp(edtIP->text(), address) != 0) {
        ShowMessageId(TxInvalidIp);
        // The stored address goes back into the box, so the refused text does not come up again at
        // the next exit.
        edtIP->setText(c.ip);
        return;
    }
    const QString text = IpToText(address);
    // Compared in normal form, so passing through the box, or typing the same address in another
    // spelling, does not mark the settings as changed.
    if (text != c.ip) {
        c.ip = text;
        m_listsChanged = true;
    }
    edtIP->setText(text);
}

void TFmScpCfg::updateLinkButtons()
{
    const int station = selectedStation();
    // Any index from 0 counts as a link, even one whose cell is blank because the channel is
    // missing. Remove is then enabled and Create is not, so an existing link has to be removed
    // before a new one is made.
    const bool linked = station > 0 && m_work.stations[size_t(station)] >= 0;
    btAsso->setEnabled(lbChan->currentRow() >= 0 && station > 0 && !linked);
    btClear->setEnabled(linked);
}

void TFmScpCfg::sgLinksClick()
{
    updateLinkButtons();
}

void TFmScpCfg::lbChanClick()
{
    updateLinkButtons();
}

void TFmScpCfg::btAssoClick()
{
    const int station = selectedStation();
    const int channel = lbChan->currentRow();
    // Repeats the conditions behind the button's state, since these values are used as array
    // indexes just below.
    if (station <= 0 || channel < 0 || channel >= m_work.channelCount)
        return;
    m_work.stations[size_t(station)] = channel;
    m_listsChanged = true;
    refreshLinkCells();
    lbChan->setCurrentRow(lbChan->count() - 1);
}

void TFmScpCfg::btClearClick()
{
    const int station = selectedStation();
    if (station <= 0)
        return;
    // -1 is the mark for a station without a channel.
    m_work.stations[size_t(station)] = -1;
    m_listsChanged = true;
    refreshLinkCells();
}

// Checks the channel port and the server port whichever link is in use. accept() calls this first
// because edtFailsChange does not store a port past the range: without the check the old port
// would be kept unannounced.
bool TFmScpCfg::portsInRange()
{
    for (const auto &[edit, tab] : {std::pair {edtPort, TsEthernet}, std::pair {EdPort, TsServer}}) {
        const uint typed = portPastRange(edit);
        if (typed == 0)
            continue;
        ShowMessageString(LoadText(TxPortOutOfRange).arg(typed).arg(PageControl->tabText(PageControl->indexOf(tab))));
        // A hidden tab cannot be brought to the front; the message names it by its caption in
        // either case.
        if (PageControl->isTabVisible(PageControl->indexOf(tab)))
            PageControl->setCurrentWidget(tab);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    return true;
}

// Checks the numeric boxes against their limits and stops at the first bad one, selecting its text
// for retyping. A packet size of 250 is refused, 249 passes.
bool TFmScpCfg::fieldsInRange()
{
    struct Bound {
        QLineEdit *edit;
        int lowest, highest;
    };
    // The driver's own limits (its settings check), in the order of the pages.
    const Bound bounds[] = {
        {EdNbytes, 0, 10}, {EdTPortOn, 0, 200}, {EdTPortOff, 0, 200},
        {EdNullB, 0, 10},  {EdTRNet, 0, 200},   {EdTRemNet, 0, 200},
        {edMaxPack, 49, 249}, {edConRetry, 1, 5}, {edFrameRetry, 1, 5}, {edThreadTmo, 1, 60000},
        {edDlyStartTx, 0, 60000}, {edConTmo, 1, 60000}, {edFrameTmo, 1, 60000},
    };
    for (const Bound &b : bounds) {
        // INT_MIN lies below every limit in the table, so it can mark a box without a number and
        // not be mistaken for a typed value that is allowed.
        const int value = IntOf(b.edit, INT_MIN);
        if (value != INT_MIN && value >= b.lowest && value <= b.highest)
            continue;
        // OutOfRangeText reports the page of the box through this variable, which then decides the
        // tab to open.
        int tab = 0;
        ShowMessageBox(OutOfRangeText(PageControl, b.edit, b.lowest, b.highest, &tab), MkErw, MbFlags::DefButton1);
        // Set here because accept() returns before Validate would fill it in.
        m_ownError = TxFieldOutOfRange;
        if (PageControl->isTabVisible(tab))
            PageControl->setCurrentIndex(tab);
        b.edit->setFocus();
        b.edit->selectAll();
        return false;
    }
    return true;
}

void TFmScpCfg::accept()
{
    if (!portsInRange())
        return;
    // The channel IP being typed is taken as on leaving its box.
    edtIPExit();
    // Copied after the address was taken, so that it is included. Collecting into a copy keeps
    // m_work free of values that the checks below may refuse.
    ScpCommSettings collected = m_work;
    bool changed = false;
    Collect(collected, changed);
    // Device paths are kept outside the record, so Collect cannot notice them.
    const bool devicesChanged = !m_pendingDevices.isEmpty();
    // Nothing to store: the window closes with the rejected result, and m_confirmedUnchanged tells
    // this apart from Cancel. As this comes before the range check, a record that already held
    // values outside the limits closes without complaint if left alone.
    if (!changed && !devicesChanged) {
        m_ownError = 0;
        m_confirmedUnchanged = true;
        QDialog::reject();
        return;
    }
    if (!fieldsInRange())
        return;
    // An empty Validate counts as passed. It gets the collected copy, so a refusal leaves the
    // window open and the record untouched.
    m_ownError = Validate ? Validate(collected) : 0;
    // The retry check speaks of the connection retries; a bad command retry count is
    // named as such, and its field is shown.
    if (m_ownError == TxBadRetry && collected.pcpsScpConnectionRetry >= 1 && collected.pcpsScpConnectionRetry <= 5) {
        m_ownError = TxBadCommandRetry;
        PageControl->setCurrentWidget(TsGlobal);
        edFrameRetry->setFocus();
        edFrameRetry->selectAll();
    }
    if (m_ownError != 0) {
        ShowMessageId(m_ownError);
        return;
    }
    // Reached once every check has passed, so a refused or cancelled window leaves the port
    // directory as it was.
    if (m_ports)
        for (auto it = m_pendingDevices.constBegin(); it != m_pendingDevices.constEnd(); ++it)
            m_ports->SetDevicePath(it.key(), it.value());
    m_record = collected;
    QDialog::accept();
}
