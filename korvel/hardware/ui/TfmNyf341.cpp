/*
 * Builds the calibration window for a module with two PT100 inputs, four analog inputs and two
 * outputs, on top of TAnalogModuleWindow. Parameters and live values share the register image
 * m_image: ShowParams and Collect convert the parameter bytes to and from the edits, and the timer
 * refreshes the value bytes. Widgets are indexed by input number, so the PT100 inputs use cells 0
 * and 1 and the analog inputs cells 2 to 5. A zero adjustment averages several fresh readings,
 * changes one register in the image and writes the parameters to the module.
 */
#include "korvel/hardware/ui/TfmNyf341.h"

#include "korvel/hardware/AnalogConversions.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cmath>

using namespace AnalogConversions;
using namespace AnalogModuleForm;

namespace {

constexpr int kInvalid = TIOModuleAccess::ErrInvalidParams;
// Six values of two bytes: the PT100 inputs at 14 and 16, the analog inputs at 18 to 24.
constexpr int kValuesReg = 14, kValuesSize = 12;
constexpr int kPtSamplesReg = 34, kPtSlopeReg = 35;
constexpr int kItSamplesReg = 44, kItSlopeReg = 45;

// A PT100 channel takes four bytes, its zero adjustment followed by its maximum temperature: 36
// and 38 for channel 0, 40 and 42 for channel 1.
int zeroReg(int c) { return 36 + 4 * c; }
int maxTempReg(int c) { return 38 + 4 * c; }
// Analog input E2+e.
int inputOffsetReg(int e) { return 46 + 4 * e; }
constexpr int kOutputsReg = 62;

} // namespace

TfmNyf341::TfmNyf341(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii,
                     std::function<void(int)> sleep)
    : TAnalogModuleWindow(owner, slot, station, port, gii, std::move(sleep),
                          Layout {ImageSize, ParamFirst, ParamSize, true})
{
    setObjectName(QStringLiteral("TfmNyf341"));
    setComponentTag(this, 17169);
    setWindowTitle(LoadText(59980));

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // PT100 inputs E0000, E0001.
    tsAnlPTInp = new QWidget;
    tsAnlPTInp->setObjectName(QStringLiteral("tsAnlPTInp"));
    auto *pt = new QGridLayout(tsAnlPTInp);
    pt->addWidget(new QLabel(LoadText(60374)), 0, 1);
    pt->addWidget(new QLabel(LoadText(60375)), 0, 2);
    for (int c = 0; c < 2; ++c) {
        stValue[size_t(c)] = ValueLabel(c);
        edMaxTp[size_t(c)] = Edit(QStringLiteral("edMaxTp%1").arg(c));
        btZeroE[size_t(c)] = new QPushButton;
        btZeroE[size_t(c)]->setObjectName(QStringLiteral("btZeroE%1").arg(c));
        btZeroE[size_t(c)]->setText(LoadText(16983));
        // Stays disabled until ShowValues has seen a valid temperature on the channel, as there is
        // nothing to adjust against before that.
        btZeroE[size_t(c)]->setEnabled(false);
        btZeroE[size_t(c)]->setProperty("tag", c);
        connect(btZeroE[size_t(c)], &QPushButton::clicked, this, [this, c] { btZeroE0Click(c); });
        pt->addWidget(RowLabel(c), c + 1, 0);
        pt->addWidget(stValue[size_t(c)], c + 1, 1);
        pt->addWidget(edMaxTp[size_t(c)], c + 1, 2);
        pt->addWidget(btZeroE[size_t(c)], c + 1, 3);
    }
    edPtSamples = Edit(QStringLiteral("edPtSamples"));
    edPtSamples->setMaxLength(2);
    edPtFilter = Edit(QStringLiteral("edPtFilter"));
    pt->addLayout(FilterRow(LoadText(60373), edPtSamples, edPtFilter), 3, 0, 1, 4);
    pt->setRowStretch(4, 1);

    // Analog inputs E0002..E0005.
    BuildInputPage({{tsAnlITInp, QStringLiteral("tsAnlITInp")}, 2, 4, stValue.data(), edGain.data(), edOffset.data(),
                    edAiMin, edAiMax, lbRange, LoadText(60372),
                    {edItSamples, QStringLiteral("edItSamples")}, 0, {edItFilter, QStringLiteral("edItFilter")}});

    // Analog outputs S0, S1.
    BuildOutputPage({{tsAnlOut, QStringLiteral("tsAnlOut")}, {edUEMin, QStringLiteral("edUEMin")},
                     {edUEMax, QStringLiteral("edUEMax")}, {GroupBox2, QStringLiteral("GroupBox2")},
                     {edAOValue, QStringLiteral("edAOValue")}, {edA1Value, QStringLiteral("edA1Value")},
                     {sbUpdateAO, QStringLiteral("sbUpdateAO")}, {sbUpdateA1, QStringLiteral("sbUpdateA1")},
                     edAOGain, edA1Gain, edAOOfs, edA1Ofs});

    PageControl1->addTab(tsAnlPTInp, LoadText(17160));
    PageControl1->addTab(tsAnlITInp, LoadText(17161));
    PageControl1->addTab(tsAnlOut, LoadText(17162));
    setComponentTag(tsAnlPTInp, 17160);
    setComponentTag(tsAnlITInp, 17161);
    setComponentTag(tsAnlOut, 17162);

    connect(sbUpdateAO, &QPushButton::clicked, this, [this] { sbUpdateAOClick(); });
    connect(sbUpdateA1, &QPushButton::clicked, this, [this] { sbUpdateA1Click(); });
    connect(edAiMin, &QLineEdit::textChanged, this, &TfmNyf341::edAiMinChange);
    connect(edAiMax, &QLineEdit::textChanged, this, &TfmNyf341::edAiMinChange);

    BuildFrame(PageControl1);

    tmAtualiza = RefreshTimer([this] { tmAtualizaTimer(); });

    if (const int r = TranslateComponentTree(this))
        ShowMessageId(r);
    PageControl1->setCurrentWidget(tsAnlPTInp);

    ModuleWait::ReadWhenShown(this, [this] {
        {
            ModuleWait::Busy busy(CommandButtons());
            // The generation first: when it cannot be read, the module is not asked.
            ReadGeneration();
            if (m_status == 0)
                ReadModule({212, 214});
            ReadControllerRecords();
        }
        // Filled after the Busy scope. The range text is set next, and the first refresh doesn't
        // wait for the timer's interval.
        ShowParams();
        ShowReadState({tsAnlPTInp, tsAnlITInp, tsAnlOut, BitDefault, btUpdate, edAOOfs, edAOGain}, tmAtualiza);
        edAiMinChange();
        tmAtualizaTimer();
    });
}

TfmNyf341::~TfmNyf341() = default;

int TfmNyf341::Create(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii)
{
    return Open<TfmNyf341>(owner, slot, station, port, gii);
}

QList<QPushButton *> TfmNyf341::ActionButtons() const
{
    return {sbUpdateAO, sbUpdateA1, btZeroE[0], btZeroE[1]};
}

void TfmNyf341::ShowParams()
{
    // A window that failed keeps the texts its edits had.
    if (m_status != 0)
        return;
    const LeReader r(m_image);
    ShowFilter(m_image, kPtSamplesReg, kPtSlopeReg, edPtSamples, edPtFilter);
    // The register counts tenths of a degree: 2500 is shown as 250.0.
    for (int c = 0; c < 2; ++c)
        edMaxTp[size_t(c)]->setText(QString::number(r.u16At(maxTempReg(c)) * 0.1, 'f', 1));
    ShowFilter(m_image, kItSamplesReg, kItSlopeReg, edItSamples, edItFilter);
    // e counts the analog inputs from 0 in the registers, while the edits are indexed by input
    // number, hence the shift by two.
    for (int e = 0; e < 4; ++e)
        ShowOffsetGain(m_image, inputOffsetReg(e), edOffset[size_t(e + 2)], edGain[size_t(e + 2)]);
    ShowOutputCalibration(kOutputsReg);
}

// Stops at the first field that is rejected and returns its error. Values accepted before that are
// already in m_image, so an error doesn't mean the image is unchanged.
int TfmNyf341::Collect()
{
    if (m_status != 0)
        return 0;
    if (const int r = CollectSlope(m_image, kPtSlopeReg, edPtFilter))
        return r;
    if (const int r = CollectSamples(m_image, kPtSamplesReg, edPtSamples, 20))
        return r;
    for (int c = 0; c < 2; ++c) {
        double t = 0;
        if (!Number(edMaxTp[size_t(c)], 120, 400, t))
            return kInvalid;
        // Digits beyond the first decimal are cut, not rounded: 250.37 is stored as 2503 and shown
        // again as 250.3. The limits of 120 to 400 keep the result within 1200 to 4000.
        LeWriter(m_image).setU16(maxTempReg(c), uint16_t(std::trunc(t * 10)));
    }
    if (const int r = CollectSlope(m_image, kItSlopeReg, edItFilter))
        return r;
    if (const int r = CollectSamples(m_image, kItSamplesReg, edItSamples, 10))
        return r;
    // Offsets may run from -20 to 500 and gains from 0.001 to 10.
    for (int e = 0; e < 4; ++e)
        if (!CollectOffsetGain(m_image, inputOffsetReg(e), edOffset[size_t(e + 2)], edGain[size_t(e + 2)], -20, 500, 0.001, 10))
            return kInvalid;
    if (!CollectOutputCalibration(kOutputsReg))
        return kInvalid;
    return 0;
}

void TfmNyf341::edAiMinChange()
{
    ShowRange(edAiMin, edAiMax, lbRange);
}

void TfmNyf341::tmAtualizaTimer()
{
    if (m_status != 0)
        return;
    RefreshValues(kValuesReg, kValuesSize, [this](int r) { ShowValues(r); });
}

// Runs when a refresh has finished, with its status. The temperatures are handled one by one,
// because each also decides whether its zero button can be used.
void TfmNyf341::ShowValues(int r)
{
    const LeReader img(m_image);
    for (int c = 0; c < 2; ++c) {
        const int t = img.i16At(kValuesReg + 2 * c);
        // The status is tested before the value, since after a failed read the image may hold old
        // bytes. The zero button then keeps the state it had.
        if (r != 0) {
            stValue[size_t(c)]->setText(QStringLiteral("?"));
        } else if (t == NoTemperature) {
            stValue[size_t(c)]->setText(LoadText(16927));
            btZeroE[size_t(c)]->setEnabled(false);
        } else {
            // The value is signed, so -15 reads as -1.5.
            stValue[size_t(c)]->setText(QString::number(t * 0.1, 'f', 1));
            btZeroE[size_t(c)]->setEnabled(true);
        }
    }
    // The test scale is read at every tick.
    double low = 0, high = 0;
    ScaleOf(edAiMin, edAiMax, low, high);
    // The analog values follow the two temperatures, which explains the 4: the last one lies at 14
    // + 4 + 6 = 24, the final two bytes of the block.
    for (int e = 0; e < 4; ++e)
        stValue[size_t(e + 2)]->setText(InputValueText(r == 0, img.i16At(kValuesReg + 4 + 2 * e), low, high));
}

int TfmNyf341::btZeroE0Click(int channel)
{
    // A channel outside 0 and 1 is ignored, giving 0 in a window that loaded well. After a failed
    // load the load's own status is returned.
    if (m_status != 0 || channel < 0 || channel > 1)
        return m_status;
    // Declining the question also returns 0, so 0 alone doesn't prove that an adjustment took
    // place.
    if (ShowMessageId(16984) != MrYes)
        return 0;
    // The lambda returns 0 or the first error. Until the averaging and the calculation have
    // succeeded, neither the image nor the module is changed.
    return Run([this, channel] {
        int sum = 0;
        for (int n = 0; n < ZeroReads; ++n) {
            QByteArray t;
            // Four bytes cover both PT100 values, so the wanted one is at offset 0 or 2. They go
            // into a separate buffer, leaving the values in m_image alone.
            if (const int r = m_access->ReadConfigRegisters(m_slot, kValuesReg, t, 4))
                return r;
            Sleep(ZeroWaitMs);
            sum += LeReader(t).i16At(2 * channel);
        }
        // Integer division drops the fraction of a tenth, toward zero. An average of 1234 is then
        // passed on as 123.4 degrees.
        const int average = sum / ZeroReads;
        const LeReader img(m_image);
        int adjusted = 0;
        // The calculation starts from the zero and maximum now in the image. Its error, like a
        // failed read, ends the adjustment before anything is written.
        if (const int r = ZeroAdjustValue(average * 0.1, img.i16At(zeroReg(channel)), img.u16At(maxTempReg(channel)), adjusted))
            return r;
        // A negative adjustment survives the cast: -5 is stored as 0xFFFB, and i16At reads it back
        // as -5 for the next adjustment.
        LeWriter(m_image).setU16(zeroReg(channel), uint16_t(adjusted));
        // The adjustment reaches the module's store only with "Salva Parâmetros".
        return WriteParams();
    });
}

// The two tests differ in output number and value edit; the limits edUEMin and edUEMax serve both.
int TfmNyf341::sbUpdateAOClick()
{
    return OutputTest(0, edAOValue, edUEMin, edUEMax);
}

int TfmNyf341::sbUpdateA1Click()
{
    return OutputTest(1, edA1Value, edUEMin, edUEMax);
}
