/*
 * Builds the calibration window for a module with eight analog inputs and two outputs on top of
 * TAnalogModuleWindow, which supplies the reading, writing and page building. The module's
 * registers are held in m_image, and the constants here are byte positions in it. ShowParams turns
 * the parameter bytes into text and Collect turns edited text back, while a timer refreshes the
 * live values in the same image. The input scale is cached in m_min and m_max, so edUEMinChange
 * has to run before the first refresh.
 */
#include "korvel/hardware/ui/TfmNyf340.h"

#include "comm/TMplComPort.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace AnalogModuleForm;

namespace {

constexpr int kValuesReg = 14;
constexpr int kSamplesReg = 38, kSlopeReg = 39;

// Each input takes four bytes: input 0 starts at 40 and input 7 at 68, ending right before the
// outputs at 72.
int inputOffsetReg(int i) { return 40 + 4 * i; }
constexpr int kOutputsReg = 72;

} // namespace

TfmNyf340::TfmNyf340(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii,
                     std::function<void(int)> sleep)
    : TAnalogModuleWindow(owner, slot, station, port, gii, std::move(sleep),
                          Layout {ImageSize, ParamFirst, ParamSize, false})
{
    setObjectName(QStringLiteral("TfmNyf340"));
    setComponentTag(this, 17169);
    setWindowTitle(QStringLiteral("Configuração do módulo"));

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    BuildInputPage({{tsAinp, QStringLiteral("tsAinp")}, 0, 8, stValue.data(), edGain.data(), edOffset.data(), edAiMin,
                    edAiMax, lbRange, QStringLiteral("Amostras [1..10]"), {edSamples, QStringLiteral("edSamples")}, 2,
                    {edFilter, QStringLiteral("edFilter")}});
    BuildOutputPage({{tsAout, QStringLiteral("tsAout")}, {edAoMin, QStringLiteral("edAoMin")},
                     {edAoMax, QStringLiteral("edAoMax")}, {gbAoPanel, QStringLiteral("gbAoPanel")},
                     {edA0Value, QStringLiteral("edA0Value")}, {edA1Value, QStringLiteral("edA1Value")},
                     {SpeedButton1, QStringLiteral("SpeedButton1")}, {SpeedButton2, QStringLiteral("SpeedButton2")},
                     edAOGain, edA1Gain, edAOOfs, edA1Ofs});
    PageControl1->addTab(tsAinp, LoadText(17161));
    PageControl1->addTab(tsAout, LoadText(17162));

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { sbUpdateAOClick(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { sbUpdateA1Click(); });
    // Both limits share one handler, because the range text and the scale depend on the pair.
    connect(edAiMin, &QLineEdit::textChanged, this, &TfmNyf340::edUEMinChange);
    connect(edAiMax, &QLineEdit::textChanged, this, &TfmNyf340::edUEMinChange);

    BuildFrame(PageControl1);

    tmAtualiza = RefreshTimer([this] { tmAtualizaTimer(); });

    if (const int r = TranslateComponentTree(this))
        ShowMessageId(r);
    PageControl1->setCurrentWidget(tsAinp);

    ModuleWait::ReadWhenShown(this, [this] {
        {
            ModuleWait::Busy busy(CommandButtons());
            // The module comes first here; the generation and the controller records are read only
            // when it answered.
            ReadModule({208, 210});
            if (m_status == 0) {
                ReadGeneration();
                ReadControllerRecords();
            }
        }
        // The edits are filled after the Busy scope has ended. edUEMinChange then sets the scale
        // that the first refresh uses to convert the values.
        ShowParams();
        ShowReadState({gbAoPanel, BitDefault, btUpdate, edAOOfs, edAOGain}, tmAtualiza);
        edUEMinChange();
        tmAtualizaTimer();
    });
}

TfmNyf340::~TfmNyf340() = default;

int TfmNyf340::Create(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii)
{
    return Open<TfmNyf340>(owner, slot, station, port, gii);
}

void TfmNyf340::ShowParams()
{
    QList<QLineEdit *> all {edSamples, edFilter, edAOOfs, edAOGain, edA1Ofs, edA1Gain};
    for (size_t i = 0; i < 8; ++i)
        all << edGain[i] << edOffset[i];
    // Clears the edits after a failed read, so that no number can be mistaken for one held by the
    // module.
    if (m_status != 0) {
        for (QLineEdit *e : all)
            e->clear();
        return;
    }
    ShowFilter(m_image, kSamplesReg, kSlopeReg, edSamples, edFilter);
    for (int i = 0; i < 8; ++i)
        ShowOffsetGain(m_image, inputOffsetReg(i), edOffset[size_t(i)], edGain[size_t(i)]);
    ShowOutputCalibration(kOutputsReg);
}

// Returns 0 or the first error met; the fields after a rejected one aren't looked at. After a
// failed read there is nothing to collect, which also gives 0.
int TfmNyf340::Collect()
{
    if (m_status != 0)
        return 0;
    if (const int r = CollectSlope(m_image, kSlopeReg, edFilter))
        return r;
    if (const int r = CollectSamples(m_image, kSamplesReg, edSamples, 10))
        return r;
    // The limits are -20 to 100 for the offset and 0.001 to 5 for the gain, the same for the eight
    // inputs.
    for (int i = 0; i < 8; ++i)
        if (!CollectOffsetGain(m_image, inputOffsetReg(i), edOffset[size_t(i)], edGain[size_t(i)], -20, 100, 0.001, 5))
            return TIOModuleAccess::ErrInvalidParams;
    if (!CollectOutputCalibration(kOutputsReg))
        return TIOModuleAccess::ErrInvalidParams;
    return 0;
}

// Keeps the scale for later ticks, so the timer doesn't parse the two edits again. A new limit
// shows in the live values from the next refresh on.
void TfmNyf340::edUEMinChange()
{
    ScaleOf(edAiMin, edAiMax, m_min, m_max);
    ShowRange(edAiMin, edAiMax, lbRange);
}

void TfmNyf340::tmAtualizaTimer()
{
    if (m_status != 0)
        return;
    // Sixteen bytes are eight inputs of two bytes each, the last at 14 + 14 = 28. The reader is
    // created inside the callback, so it sees the image after the refresh.
    RefreshValues(kValuesReg, 16, [this](int r) {
        const LeReader img(m_image);
        for (int i = 0; i < 8; ++i)
            stValue[size_t(i)]->setText(InputValueText(r == 0, img.i16At(kValuesReg + 2 * i), m_min, m_max));
    });
}

// Both output tests share the limits edAoMin and edAoMax; the first argument picks the output.
int TfmNyf340::sbUpdateAOClick()
{
    return OutputTest(0, edA0Value, edAoMin, edAoMax);
}

int TfmNyf340::sbUpdateA1Click()
{
    return OutputTest(1, edA1Value, edAoMin, edAoMax);
}
