#include "korvel/hardware/ui/TfmNyf340.h"

#include "comm/DeviceRecords.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "korvel/hardware/AnalogConversions.h"
#include "korvel/hardware/ImagePosition.h"
#include "korvel/hardware/ModuleCatalogues.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace AnalogConversions;

namespace {

constexpr int kInvalid = TIOModuleAccess::ErrInvalidParams;
constexpr int kCommandReg = 12, kArgsReg = 4, kValuesReg = 14;
constexpr int kCmdFactory = 64, kCmdStore = 65;
constexpr int kSamplesReg = 38, kSlopeReg = 39;
constexpr int kModuleListOffset = 45;
constexpr int kAnalogOutWord = 24;

int inputOffsetReg(int i) { return 40 + 4 * i; }
int outputOffsetReg(int k) { return 72 + 4 * k; }

QLineEdit *edit(const QString &name, const QString &text = {})
{
    auto *e = new QLineEdit(text);
    e->setObjectName(name);
    e->setMaximumWidth(90);
    return e;
}

// A typed number inside [low, high]; false for anything else.
bool number(const QLineEdit *e, double low, double high, double &value)
{
    bool ok = false;
    value = e->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && value >= low && value <= high;
}

} // namespace

TfmNyf340::TfmNyf340(QWidget *owner, int slot, int station, TMplComPort *port, std::function<void(int)> sleep)
    : QDialog(owner)
    , m_port(port)
    , m_station(station)
    , m_slot(slot)
    , m_sleep(std::move(sleep))
{
    setObjectName(QStringLiteral("TfmNyf340"));
    setComponentTag(this, 17169);
    setWindowTitle(QStringLiteral("Configuração do módulo"));

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsAinp = new QWidget;
    tsAinp->setObjectName(QStringLiteral("tsAinp"));
    auto *in = new QGridLayout(tsAinp);
    in->addWidget(new QLabel(QStringLiteral("Valor")), 0, 1);
    in->addWidget(new QLabel(QStringLiteral("Ganho 0.001..5")), 0, 2);
    in->addWidget(new QLabel(QStringLiteral("Offset -20..50%")), 0, 3);
    for (int i = 0; i < 8; ++i) {
        auto *l = new QLabel(QStringLiteral("E%1:").arg(i, 4, 10, QLatin1Char('0')));
        l->setObjectName(QStringLiteral("lbE%1").arg(i));
        stValue[size_t(i)] = new QLabel;
        stValue[size_t(i)]->setObjectName(QStringLiteral("stValue%1").arg(i));
        stValue[size_t(i)]->setMinimumWidth(90);
        edGain[size_t(i)] = edit(QStringLiteral("edGain%1").arg(i));
        edOffset[size_t(i)] = edit(QStringLiteral("edOffset%1").arg(i));
        in->addWidget(l, i + 1, 0);
        in->addWidget(stValue[size_t(i)], i + 1, 1);
        in->addWidget(edGain[size_t(i)], i + 1, 2);
        in->addWidget(edOffset[size_t(i)], i + 1, 3);
    }
    edAiMin = edit(QStringLiteral("edAiMin"), QStringLiteral("4"));
    edAiMax = edit(QStringLiteral("edAiMax"), QStringLiteral("20"));
    lbRange = new QLabel(QStringLiteral(".."));
    lbRange->setObjectName(QStringLiteral("lbRange"));
    edSamples = edit(QStringLiteral("edSamples"));
    edSamples->setMaxLength(2);
    edFilter = edit(QStringLiteral("edFilter"));
    auto *scale = new QHBoxLayout;
    scale->addWidget(new QLabel(QStringLiteral("Escala:")));
    scale->addWidget(edAiMin);
    scale->addWidget(lbRange);
    scale->addWidget(edAiMax);
    scale->addStretch();
    in->addLayout(scale, 9, 0, 1, 4);
    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Amostras [1..10]")));
    filter->addWidget(edSamples);
    filter->addWidget(new QLabel(QStringLiteral("Filtro %/ms [0.05-10]")));
    filter->addWidget(edFilter);
    filter->addStretch();
    in->addLayout(filter, 10, 0, 1, 4);

    tsAout = new QWidget;
    tsAout->setObjectName(QStringLiteral("tsAout"));
    edAoMin = edit(QStringLiteral("edAoMin"), QStringLiteral("4"));
    edAoMax = edit(QStringLiteral("edAoMax"), QStringLiteral("20"));
    gbAoPanel = new QGroupBox(QStringLiteral(" Canais "));
    gbAoPanel->setObjectName(QStringLiteral("gbAoPanel"));
    edA0Value = edit(QStringLiteral("edA0Value"), QStringLiteral("4"));
    edA1Value = edit(QStringLiteral("edA1Value"), QStringLiteral("4"));
    edAOGain = edit(QStringLiteral("edAOGain"));
    edA1Gain = edit(QStringLiteral("edA1Gain"));
    edAOOfs = edit(QStringLiteral("edAOOfs"));
    edA1Ofs = edit(QStringLiteral("edA1Ofs"));
    SpeedButton1 = new QPushButton(QStringLiteral("Atualiza"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2 = new QPushButton(QStringLiteral("Atualiza"));
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    auto *ao = new QGridLayout(gbAoPanel);
    ao->addWidget(new QLabel(QStringLiteral("Valor")), 0, 1);
    ao->addWidget(new QLabel(QStringLiteral("Ganho 0.5 .. 1")), 0, 3);
    ao->addWidget(new QLabel(QStringLiteral("Offset -5 ..50%")), 0, 4);
    const std::array<std::array<QWidget *, 5>, 2> rows {{{new QLabel(QStringLiteral("S0")), edA0Value, SpeedButton1, edAOGain, edAOOfs},
                                                         {new QLabel(QStringLiteral("S1")), edA1Value, SpeedButton2, edA1Gain, edA1Ofs}}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c)
            ao->addWidget(rows[size_t(r)][size_t(c)], r + 1, c);
    auto *outLayout = new QVBoxLayout(tsAout);
    auto *outScale = new QHBoxLayout;
    outScale->addWidget(new QLabel(QStringLiteral("Escala:")));
    outScale->addWidget(edAoMin);
    outScale->addWidget(new QLabel(QStringLiteral("..")));
    outScale->addWidget(edAoMax);
    outScale->addStretch();
    outLayout->addLayout(outScale);
    outLayout->addWidget(gbAoPanel);
    outLayout->addStretch();
    PageControl1->addTab(tsAinp, QStringLiteral("Entradas analógicas"));
    PageControl1->addTab(tsAout, QStringLiteral("Saídas analógicas"));

    auto *buttons = new QDialogButtonBox;
    BitSave = buttons->addButton(QStringLiteral("&Salva Parâmetros"), QDialogButtonBox::ActionRole);
    BitDefault = buttons->addButton(QStringLiteral("Parâmetros &Default"), QDialogButtonBox::ResetRole);
    btUpdate = buttons->addButton(QStringLiteral("&Atualiza Parâmetros"), QDialogButtonBox::ApplyRole);
    BtCpOk = buttons->addButton(QStringLiteral("&Fecha"), QDialogButtonBox::AcceptRole);
    BtCancel = buttons->addButton(QStringLiteral("&Cancela"), QDialogButtonBox::RejectRole);
    BitSave->setObjectName(QStringLiteral("BitSave"));
    BitDefault->setObjectName(QStringLiteral("BitDefault"));
    btUpdate->setObjectName(QStringLiteral("btUpdate"));
    BtCpOk->setObjectName(QStringLiteral("BtCpOk"));
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    btUpdate->setDefault(true);
    BitSave->setEnabled(false);
    connect(btUpdate, &QPushButton::clicked, this, [this] { btUpdateClick(); });
    connect(BitSave, &QPushButton::clicked, this, [this] { BitSaveClick(); });
    connect(BitDefault, &QPushButton::clicked, this, [this] { BitDefaultClick(); });
    connect(BtCpOk, &QPushButton::clicked, this, &TfmNyf340::BtCpOkClick);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { sbUpdateAOClick(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { sbUpdateA1Click(); });
    connect(edAiMin, &QLineEdit::textChanged, this, &TfmNyf340::edUEMinChange);
    connect(edAiMax, &QLineEdit::textChanged, this, &TfmNyf340::edUEMinChange);

    LayOutModuleWindow(*this, PageControl1, buttons, m_panels);

    tmAtualiza = new QTimer(this);
    tmAtualiza->setObjectName(QStringLiteral("tmAtualiza"));
    tmAtualiza->setInterval(500);
    connect(tmAtualiza, &QTimer::timeout, this, &TfmNyf340::tmAtualizaTimer);

    if (const int r = TranslateComponentTree(this))
        ShowMessageId(r);
    PageControl1->setCurrentWidget(tsAinp);

    m_image = QByteArray(ImageSize, '\0');
    m_access = std::make_unique<TIOModuleAccess>(port, station);
    int st = 0, hw = 0, fw = 0;
    m_status = m_access->ReadModuleInfo(slot, m_id, st, hw, fw);
    if (m_status == 0) {
        m_status = 16993;
        m_panels[0]->setText(QString::fromUtf8(R4NModuleName(m_id)));
        if (m_id == 208 || m_id == 210) {
            QByteArray image;
            m_status = m_access->ReadConfigRegisters(slot, 0, image, ImageSize);
            if (m_status == 0)
                m_image = image;
        }
    }
    if (m_status != 0) {
        m_panels[3]->setText(LoadText(16994));
    } else {
        m_stored = m_image.mid(ParamFirst, ParamSize);
        m_image[80] = m_image[81] = 0;
        m_panels[1]->setText(QString::asprintf(LoadText(16996).toUtf8().constData(), uint8_t(m_image.at(0)) & 0x0F));
        m_panels[2]->setText((m_image.at(2) & 1) ? LoadText(16985) : QString());
        PlcIdentStruct ident;
        m_status = port->ReadDeviceGeneration(station, ident);
        m_generation = ident.generation;
        if (m_status == 0 && (m_generation == TMplComPort::GenerationDuo || m_generation == TMplComPort::GenerationGIII)) {
            TGIIPlcAccess plc(port, TVelmScpPort::EnvironmentVersion);
            const bool third = m_generation == TMplComPort::GenerationGIII;
            m_status = third ? plc.ReadIoMapGIII(station, m_ioMap, TGIIPlcAccess::RefreshDirectory)
                             : plc.ReadIoMapGII(station, m_ioMap, TGIIPlcAccess::RefreshDirectory);
            if (m_status == 0)
                m_status = third ? plc.ReadSpecBaseGIII(station, m_spec, TGIIPlcAccess::PreviousDirectory)
                                 : plc.ReadSpecBaseGII(station, m_spec, TGIIPlcAccess::PreviousDirectory);
        }
    }
    ShowParams();
    for (QWidget *w : std::initializer_list<QWidget *> {gbAoPanel, BitDefault, btUpdate, edAOOfs, edAOGain})
        w->setEnabled(m_status == 0);
    if (m_status != 0)
        setWindowTitle(LoadText(16997));
    else
        tmAtualiza->start();
    edUEMinChange();
    tmAtualizaTimer();
}

TfmNyf340::~TfmNyf340() = default;

int TfmNyf340::Create(QWidget *owner, int slot, int station, TMplComPort *port)
{
    TfmNyf340 w(owner, slot, station, port);
    w.exec();
    return 0;
}

QString TfmNyf340::PanelText(int panel) const
{
    return panel >= 0 && panel < int(m_panels.size()) ? m_panels[size_t(panel)]->text() : QString();
}

bool TfmNyf340::Modified() const
{
    return m_status == 0 && m_image.mid(ParamFirst, ParamSize) != m_stored;
}

void TfmNyf340::UpdateButtons()
{
    BitSave->setEnabled(Modified());
}

void TfmNyf340::ShowParams()
{
    QList<QLineEdit *> all {edSamples, edFilter, edAOOfs, edAOGain, edA1Ofs, edA1Gain};
    for (size_t i = 0; i < 8; ++i)
        all << edGain[i] << edOffset[i];
    if (m_status != 0) {
        for (QLineEdit *e : all)
            e->clear();
        return;
    }
    const LeReader r(m_image);
    edSamples->setText(QString::number(r.u8At(kSamplesReg) + 1));
    uint8_t slope = r.u8At(kSlopeReg);
    double v = 0;
    ConvertSlope(SlopeToValue, slope, v);
    edFilter->setText(QString::number(v + 0.000005, 'f', 5));
    const auto show = [&](int reg, QLineEdit *offset, QLineEdit *gain) {
        int16_t o = int16_t(r.u16At(reg));
        double percent = 0;
        ConvertOffset(OffsetToPercent, percent, o);
        offset->setText(QString::number(percent, 'f', 3));
        uint8_t num = r.u8At(reg + 2), den = r.u8At(reg + 3);
        double g = 0;
        ConvertGainRatio(RatioToGain, den, num, g);
        gain->setText(QString::number(g, 'f', 3));
    };
    for (int i = 0; i < 8; ++i)
        show(inputOffsetReg(i), edOffset[size_t(i)], edGain[size_t(i)]);
    show(outputOffsetReg(0), edAOOfs, edAOGain);
    show(outputOffsetReg(1), edA1Ofs, edA1Gain);
}

int TfmNyf340::Collect()
{
    if (m_status != 0)
        return 0;
    LeWriter w(m_image);
    double v = 0;
    if (!number(edFilter, 0.048, 10, v))
        return kInvalid;
    uint8_t slope = 0;
    ConvertSlope(ValueToSlope, slope, v);
    w.setU8(kSlopeReg, slope);
    if (!number(edSamples, 1, 10, v))
        return kInvalid;
    w.setU8(kSamplesReg, uint8_t(int(v) - 1));
    const auto collect = [&](int reg, QLineEdit *offset, QLineEdit *gain, double oLow, double oHigh, double gLow,
                             double gHigh) {
        double p = 0;
        if (!number(offset, oLow, oHigh, p))
            return false;
        int16_t o = 0;
        ConvertOffset(PercentToOffset, p, o);
        w.setU16(reg, uint16_t(o));
        double g = 0;
        if (!number(gain, gLow, gHigh, g))
            return false;
        uint8_t num = 0, den = 0;
        ConvertGainRatio(GainToRatio, den, num, g);
        w.setU8(reg + 2, num);
        w.setU8(reg + 3, den);
        return true;
    };
    for (int i = 0; i < 8; ++i)
        if (!collect(inputOffsetReg(i), edOffset[size_t(i)], edGain[size_t(i)], -20, 100, 0.001, 5))
            return kInvalid;
    if (!collect(outputOffsetReg(0), edAOOfs, edAOGain, -5, 50, 0.5, 1)
        || !collect(outputOffsetReg(1), edA1Ofs, edA1Gain, -5, 50, 0.5, 1))
        return kInvalid;
    return 0;
}

int TfmNyf340::WriteParams()
{
    return m_access->WriteConfigRegisters(m_slot, ParamFirst, m_image.mid(ParamFirst, ParamSize) + QByteArray(2, '\0'));
}

int TfmNyf340::ReadParams()
{
    QByteArray p;
    const int r = m_access->ReadConfigRegisters(m_slot, ParamFirst, p, ParamSize);
    if (r == 0)
        m_image.replace(ParamFirst, ParamSize, p);
    return r;
}

int TfmNyf340::Command(const QByteArray &words, int reg)
{
    int r = m_access->WriteConfigRegisters(m_slot, reg, words);
    if (r != 0)
        return r;
    // The module needs time to carry the command out.
    if (m_sleep)
        m_sleep(CommandWaitMs);
    else if (Waiter)
        Waiter(CommandWaitMs);
    else
        QThread::msleep(CommandWaitMs);
    QByteArray result;
    r = m_access->ReadConfigRegisters(m_slot, kCommandReg, result, 2);
    if (r != 0)
        return r;
    return uint8_t(result.at(1));
}

int TfmNyf340::Run(const std::function<int()> &action)
{
    if (m_status != 0)
        return m_status;
    const QList<QPushButton *> buttons {BitSave, BitDefault, btUpdate, BtCpOk, BtCancel, SpeedButton1, SpeedButton2};
    QList<bool> was;
    for (QPushButton *b : buttons) {
        was << b->isEnabled();
        b->setEnabled(false);
    }
    const int r = action();
    for (qsizetype i = 0; i < buttons.size(); ++i)
        buttons[i]->setEnabled(was[i]);
    UpdateButtons();
    if (r != 0)
        ShowMessageId(r);
    return r;
}

int TfmNyf340::btUpdateClick()
{
    return Run([this] {
        int r = Collect();
        if (r == 0)
            r = WriteParams();
        if (r == 0)
            ShowParams();
        return r;
    });
}

int TfmNyf340::BitSaveClick()
{
    return Run([this] {
        int r = Collect();
        if (r == 0)
            r = WriteParams();
        if (r == 0)
            r = Command(QByteArray(1, char(kCmdStore)) + '\0', kCommandReg);
        if (r == 0) {
            m_stored = m_image.mid(ParamFirst, ParamSize);
            ShowParams();
            m_panels[2]->clear();
        }
        return r;
    });
}

int TfmNyf340::BitDefaultClick()
{
    return Run([this] {
        QByteArray words(10, '\0');
        words[0] = char(0xA5);
        words[1] = char(0x5A);
        words[8] = char(kCmdFactory);
        int r = Command(words, kArgsReg);
        if (r == 0)
            r = ReadParams();
        if (r == 0)
            ShowParams();
        return r;
    });
}

void TfmNyf340::BtCpOkClick()
{
    // A save that fails keeps the window open with its edits.
    if (Modified() && ShowMessageId(TextModified) == MrYes && BitSaveClick() != 0)
        return;
    accept();
}

void TfmNyf340::edUEMinChange()
{
    bool okMin = false, okMax = false;
    m_min = edAiMin->text().toDouble(&okMin);
    m_max = edAiMax->text().toDouble(&okMax);
    if (!okMin || !okMax) {
        m_min = m_max = 0;
        lbRange->setText(QStringLiteral(".?."));
    } else {
        lbRange->setText(edAiMin->text() + QStringLiteral("..") + edAiMax->text());
    }
}

void TfmNyf340::tmAtualizaTimer()
{
    if (m_status != 0)
        return;
    QByteArray values;
    const int r = m_access->ReadConfigRegisters(m_slot, kValuesReg, values, 16);
    if (r == 0)
        m_image.replace(kValuesReg, 16, values);
    const LeReader img(m_image);
    for (int i = 0; i < 8; ++i) {
        const int raw = img.i16At(kValuesReg + 2 * i);
        QString text;
        if (r != 0 || m_min == m_max)
            text = QStringLiteral("?");
        else if (raw == -1)
            text = LoadText(16927);
        else
            text = QString::number(AnalogRawToValue(raw, m_min, m_max), 'f', 2);
        stValue[size_t(i)]->setText(text);
    }
}

int TfmNyf340::OutputTest(int channel)
{
    return Run([this, channel] {
        bool ok1 = false, ok2 = false, ok3 = false;
        const double value = (channel ? edA1Value : edA0Value)->text().toDouble(&ok1);
        const double low = edAoMin->text().toDouble(&ok2), high = edAoMax->text().toDouble(&ok3);
        if (!ok1 || !ok2 || !ok3)
            return kInvalid;
        // Values outside the scale would wrap in the 12-bit output.
        const int raw = std::clamp(AnalogValueToRaw(value, low, high), 0, 4095);
        if (m_generation != TMplComPort::GenerationGIII || m_ioMap.size() < kAnalogOutWord + 2)
            return -1;
        const QByteArray list = m_spec.mid(kModuleListOffset);
        const int first = R4NG3FirstOperandOfSlot(list, m_slot, OperandClass::AnalogOutput);
        if (first < 0)
            return -1;
        const int offset = R4NG3OperandOffset(list, int(OperandClass::AnalogOutput), first);
        if (offset < 0)
            return -1;
        const int address = LeReader(m_ioMap).u16At(kAnalogOutWord) + 2 * offset + 2 * channel;
        const uint8_t bytes[] = {uint8_t(raw & 0xFF), uint8_t(raw >> 8)};
        return m_port->WriteMemory(m_station, uint16_t(address), false, 2, bytes);
    });
}

int TfmNyf340::sbUpdateAOClick()
{
    return OutputTest(0);
}

int TfmNyf340::sbUpdateA1Click()
{
    return OutputTest(1);
}
