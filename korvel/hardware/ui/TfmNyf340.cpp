#include "korvel/hardware/ui/TfmNyf340.h"

#include "comm/TMplComPort.h"
#include "korvel/hardware/AnalogConversions.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace AnalogConversions;
using namespace AnalogModuleForm;

namespace {

constexpr int kValuesReg = 14;
constexpr int kSamplesReg = 38, kSlopeReg = 39;

int inputOffsetReg(int i) { return 40 + 4 * i; }
int outputOffsetReg(int k) { return 72 + 4 * k; }

QLineEdit *edit(const QString &name, const QString &text = {}) { return Edit(name, text); }

} // namespace

TfmNyf340::TfmNyf340(QWidget *owner, int slot, int station, TMplComPort *port, std::function<void(int)> sleep)
    : TAnalogModuleWindow(owner, slot, station, port, std::move(sleep), Layout {ImageSize, ParamFirst, ParamSize, false})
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

    const OutputPage out = BuildOutputPage({QStringLiteral("tsAout"), QStringLiteral("edAoMin"),
                                            QStringLiteral("edAoMax"), QStringLiteral("gbAoPanel"),
                                            QStringLiteral("edA0Value"), QStringLiteral("edA1Value"),
                                            QStringLiteral("SpeedButton1"), QStringLiteral("SpeedButton2")});
    tsAout = out.page;
    edAoMin = out.scaleMin;
    edAoMax = out.scaleMax;
    gbAoPanel = out.group;
    edA0Value = out.value0;
    edA1Value = out.value1;
    edAOGain = out.gain0;
    edA1Gain = out.gain1;
    edAOOfs = out.offset0;
    edA1Ofs = out.offset1;
    SpeedButton1 = out.update0;
    SpeedButton2 = out.update1;
    PageControl1->addTab(tsAinp, QStringLiteral("Entradas analógicas"));
    PageControl1->addTab(tsAout, QStringLiteral("Saídas analógicas"));

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { sbUpdateAOClick(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { sbUpdateA1Click(); });
    connect(edAiMin, &QLineEdit::textChanged, this, &TfmNyf340::edUEMinChange);
    connect(edAiMax, &QLineEdit::textChanged, this, &TfmNyf340::edUEMinChange);

    BuildFrame(PageControl1);

    tmAtualiza = new QTimer(this);
    tmAtualiza->setObjectName(QStringLiteral("tmAtualiza"));
    tmAtualiza->setInterval(500);
    connect(tmAtualiza, &QTimer::timeout, this, &TfmNyf340::tmAtualizaTimer);

    if (const int r = TranslateComponentTree(this))
        ShowMessageId(r);
    PageControl1->setCurrentWidget(tsAinp);

    ReadModule({208, 210});
    if (m_status == 0) {
        ReadGeneration();
        ReadControllerRecords();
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
    ShowFilter(m_image, kSamplesReg, kSlopeReg, edSamples, edFilter);
    const auto show = [this](int reg, QLineEdit *offset, QLineEdit *gain) { ShowOffsetGain(m_image, reg, offset, gain); };
    for (int i = 0; i < 8; ++i)
        show(inputOffsetReg(i), edOffset[size_t(i)], edGain[size_t(i)]);
    show(outputOffsetReg(0), edAOOfs, edAOGain);
    show(outputOffsetReg(1), edA1Ofs, edA1Gain);
}

int TfmNyf340::Collect()
{
    if (m_status != 0)
        return 0;
    if (const int r = CollectSlope(m_image, kSlopeReg, edFilter))
        return r;
    if (const int r = CollectSamples(m_image, kSamplesReg, edSamples, 10))
        return r;
    for (int i = 0; i < 8; ++i)
        if (!CollectOffsetGain(m_image, inputOffsetReg(i), edOffset[size_t(i)], edGain[size_t(i)], -20, 100, 0.001, 5))
            return TIOModuleAccess::ErrInvalidParams;
    for (int k = 0; k < 2; ++k)
        if (!CollectOffsetGain(m_image, outputOffsetReg(k), k ? edA1Ofs : edAOOfs, k ? edA1Gain : edAOGain, -5, 50, 0.5, 1))
            return TIOModuleAccess::ErrInvalidParams;
    return 0;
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

int TfmNyf340::sbUpdateAOClick()
{
    return OutputTest(0, edA0Value, edAoMin, edAoMax);
}

int TfmNyf340::sbUpdateA1Click()
{
    return OutputTest(1, edA1Value, edAoMin, edAoMax);
}
