/*
 * Shows a 46-byte analog module block as text fields and rebuilds the block from them. FillFields
 * goes from m_block to the widgets; CollectFields checks the texts and goes back, replacing
 * m_block only if all of them pass. The acquisition mode decides how inputs E0 to E3 are shown,
 * checked and scaled, and it is read from cbAcqMode, so that combo must be set before the
 * mode-dependent steps. ShowIoData scales live words with the range typed by the user, and the
 * analog output is written straight to controller memory, outside the block. The generator test
 * follows the last saved state rather than the check box alone.
 */
#include "korvel/hardware/ui/TfmYub550.h"

#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/hardware/AnalogConversions.h"
#include "korvel/hardware/ModuleLine.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

constexpr int TextDutyFixed = 60006; // "Dutty Cycle:"

namespace A = AnalogConversions;

namespace C = ExpansionCalibration;

// The flags word at byte 2 has the acquisition mode in bits 0-3 and the generator in bit 7. Byte 4
// stores the sample count less one.
constexpr int kFlags = 2, kSamples = 4, kSlope = 5;
// Follows directly after the eight input records: 6 + 4 * 8 = 38.
constexpr int kAOOffset = 38;
constexpr int kGeneratorBit = 0x80;

// Each input has four bytes for its offset and gain: E0 starts at 6, E1 at 10 and E7 at 34.
int inputOffset(int i) { return 6 + 4 * i; }

const TXioModuleWindow::Spec kSpec = [] {
    TXioModuleWindow::Spec s;
    s.objectName = "TFMYUB550";
    s.caption = 59980;
    s.requiredId = TfmYub550::Id;
    s.addressedById = true;
    s.points = 4;
    s.firstPoint = 8;
    s.twoDigits = true;
    s.generatorOutput = 0;
    s.hasDuty = false;
    s.frequencyLimit = 2000;
    s.diTitle = 59991;
    s.doTitle = 59992;
    s.generatorTitle = 59982;
    s.generatorCheck = 59988;
    s.frequencyLabel = 59985;
    s.dutyLabel = 0;
    return s;
}();

} // namespace

TfmYub550::TfmYub550(QWidget *owner, int position, int, int station, TMplComPort *port, TGIIPlcAccess *gii)
    : TXioModuleWindow(owner, position, station, port, gii, kSpec)
{
    auto edit = [this](const QString &name) { return FieldEdit(name, {}, 80); };
    gbAiPanel = new QGroupBox(LoadText(60020));
    gbAiPanel->setObjectName(QStringLiteral("gbAiPanel"));
    auto *g = new QGridLayout(gbAiPanel);
    edSamples = edit(QStringLiteral("edSamples"));
    edSamples->setMaxLength(2);
    edFilter = edit(QStringLiteral("edFilter"));
    cbAcqMode = new QComboBox;
    cbAcqMode->setObjectName(QStringLiteral("cbAcqMode"));
    cbAcqMode->addItems({LoadText(16975), LoadText(16976)});
    // The mode is shown but cannot be chosen here: FillFields sets it from the block and
    // CollectFields writes the same index back.
    cbAcqMode->setEnabled(false);
    g->addWidget(new QLabel(LoadText(60016)), 0, 0);
    g->addWidget(edSamples, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("[1..10]")), 0, 2);
    g->addWidget(new QLabel(LoadText(60605)), 0, 3);
    g->addWidget(edFilter, 0, 4);
    g->addWidget(new QLabel(QStringLiteral("%/ms [0.05-10]")), 0, 5);
    g->addWidget(cbAcqMode, 1, 0, 1, 6);
    g->addWidget(new QLabel(QStringLiteral("-20..50%")), 2, 2);
    g->addWidget(new QLabel(QStringLiteral("0.001..250")), 2, 3);
    for (int i = 0; i < Inputs; ++i) {
        // Pads the number to four digits, so input 3 is labelled E0003.
        lbE[size_t(i)] = new QLabel(QStringLiteral("E%1:").arg(i, 4, 10, QLatin1Char('0')));
        lbE[size_t(i)]->setObjectName(QStringLiteral("lbE%1").arg(i));
        stValue[size_t(i)] = ValueField(QStringLiteral("stValue%1").arg(i), 80);
        edOffset[size_t(i)] = edit(QStringLiteral("edOffset%1").arg(i));
        edGain[size_t(i)] = edit(QStringLiteral("edGain%1").arg(i));
        g->addWidget(lbE[size_t(i)], 3 + i, 0);
        g->addWidget(stValue[size_t(i)], 3 + i, 1);
        g->addWidget(edOffset[size_t(i)], 3 + i, 2);
        g->addWidget(edGain[size_t(i)], 3 + i, 3);
    }
    btZeraE1 = new QPushButton(LoadText(60021));
    btZeraE1->setObjectName(QStringLiteral("btZeraE1"));
    btZeraE3 = new QPushButton(LoadText(60021));
    btZeraE3->setObjectName(QStringLiteral("btZeraE3"));
    // Input i sits in grid row 3 + i, so rows 4 and 6 put these buttons beside E1 and E3.
    g->addWidget(btZeraE1, 4, 4);
    g->addWidget(btZeraE3, 6, 4);
    // These initial texts are set before textChanged is connected, so AfterCreation has to call
    // edUEMinChange to bring them into m_min and m_max.
    edUEMin = new QLineEdit(QStringLiteral("4"));
    edUEMin->setObjectName(QStringLiteral("edUEMin"));
    edUEMax = new QLineEdit(QStringLiteral("20"));
    edUEMax->setObjectName(QStringLiteral("edUEMax"));
    lbRange = new QLabel;
    lbRange->setObjectName(QStringLiteral("lbRange"));
    g->addWidget(new QLabel(LoadText(60022)), 11, 0);
    g->addWidget(edUEMin, 11, 1);
    g->addWidget(new QLabel(LoadText(60023)), 11, 2);
    g->addWidget(edUEMax, 11, 3);
    g->addWidget(lbRange, 11, 4);
    Body()->addWidget(gbAiPanel);

    GroupBox2 = new QGroupBox(LoadText(60024));
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *ao = new QGridLayout(GroupBox2);
    edAOOfs = edit(QStringLiteral("edAOOfs"));
    edAOGain = edit(QStringLiteral("edAOGain"));
    edAOValue = new QLineEdit(QStringLiteral("0"));
    edAOValue->setObjectName(QStringLiteral("edAOValue"));
    sbUpdateAO = new QPushButton(LoadText(60025));
    sbUpdateAO->setObjectName(QStringLiteral("sbUpdateAO"));
    ao->addWidget(new QLabel(LoadText(60606)), 0, 0);
    ao->addWidget(edAOOfs, 0, 1);
    ao->addWidget(new QLabel(QStringLiteral("-5 ..50%")), 0, 2);
    ao->addWidget(new QLabel(LoadText(60026)), 1, 0);
    ao->addWidget(edAOGain, 1, 1);
    ao->addWidget(new QLabel(QStringLiteral("0.01 .. 2")), 1, 2);
    ao->addWidget(new QLabel(LoadText(60027)), 2, 0);
    ao->addWidget(edAOValue, 2, 1);
    ao->addWidget(sbUpdateAO, 2, 2);
    Body()->addWidget(GroupBox2);

    // The generator's duty cycle is fixed: shown under the frequency, with its name.
    lbDutty = new QLabel(LoadText(TextDutyFixed));
    lbDutty->setObjectName(QStringLiteral("lbDutty"));
    stDutty = new QLabel(QStringLiteral("50 %"));
    stDutty->setObjectName(QStringLiteral("stDutty"));
    if (auto *grid = qobject_cast<QGridLayout *>(GroupBox1->layout())) {
        grid->addWidget(lbDutty, 2, 0);
        grid->addWidget(stDutty, 2, 1);
    }
    edFreq->setText(QStringLiteral("0"));
    // Keeps Return pressed in a field from triggering one of these buttons in a dialog.
    for (QPushButton *b : {btZeraE1, btZeraE3, sbUpdateAO})
        b->setAutoDefault(false);

    connect(edUEMin, &QLineEdit::textChanged, this, &TfmYub550::edUEMinChange);
    connect(edUEMax, &QLineEdit::textChanged, this, &TfmYub550::edUEMinChange);
    connect(btZeraE1, &QPushButton::clicked, this, [this] { btZeraClick(1); });
    connect(btZeraE3, &QPushButton::clicked, this, [this] { btZeraClick(3); });
    connect(sbUpdateAO, &QPushButton::clicked, this, [this] { sbUpdateAOClick(); });
}

TfmYub550::~TfmYub550() = default;

int TfmYub550::Create(QWidget *owner, int position, int id, int station, TMplComPort *port, TGIIPlcAccess *gii)
{
    return Open<TfmYub550>(owner, position, id, station, port, gii);
}

void TfmYub550::AfterCreation()
{
    // A generator already enabled in the module can be tested at once, with no save first.
    m_generatorActive = Live() && GeneratorEnabled();
    edUEMinChange();
    // Hardware 0 with firmware below 2 draws a notice when the block is in mode 1.
    if (Live() && m_ident.hardware == 0 && m_ident.firmware < 2 && (uint8_t(m_block.at(kFlags)) & 0x0F) == 1)
        ShowMessageId(16986);
}

// True for the second input of each PT100 pair, where the hardware uses the integer form of offset
// and gain. It selects the matching show, check and store routines, which must agree on the layout
// of the four bytes. It relies on the combo being current.
bool TfmYub550::Pt100Integer(int input) const
{
    return (input == 1 || input == 3) && cbAcqMode->currentIndex() == 1 && m_ident.hardware >= 2;
}

bool TfmYub550::GeneratorEnabled() const
{
    return BlockFlag(kFlags, kGeneratorBit);
}

void TfmYub550::SetGeneratorFlag(bool on)
{
    SetBlockFlag(kFlags, kGeneratorBit, on);
    // Unchecking stops the test at once; checking enables it only after a save.
    if (!on)
        m_generatorActive = false;
}

void TfmYub550::FillFields()
{
    const bool live = Live();
    gbAiPanel->setEnabled(live);
    for (QWidget *w : std::initializer_list<QWidget *> {edAOOfs, edAOGain, edAOValue, sbUpdateAO})
        w->setEnabled(live);
    // Without a live module the fields are emptied and the method returns before it reads m_block.
    if (!live) {
        for (QLineEdit *e : {edSamples, edFilter, edAOOfs, edAOGain})
            e->clear();
        for (int i = 0; i < Inputs; ++i) {
            edOffset[size_t(i)]->clear();
            edGain[size_t(i)]->clear();
        }
        btZeraE1->hide();
        btZeraE3->hide();
        return;
    }
    // Modes 0 and 1 map to the combo items; 2 to 15 give -1, which disables or hides input fields
    // below and makes CollectFields refuse to save.
    const int mode = uint8_t(m_block.at(kFlags)) & 0x0F;
    cbAcqMode->setCurrentIndex(mode < 2 ? mode : -1);
    const bool zero = m_ident.hardware >= 2 && cbAcqMode->currentIndex() > 0;
    btZeraE1->setVisible(zero);
    btZeraE3->setVisible(zero);
    // Has to come after the combo is set, because Pt100Integer reads its index.
    for (int i = 0; i < Inputs; ++i) {
        if (Pt100Integer(i))
            C::ShowPt100(m_block, inputOffset(i), edOffset[size_t(i)], edGain[size_t(i)]);
        else
            C::ShowOffsetGain(m_block, inputOffset(i), edOffset[size_t(i)], edGain[size_t(i)]);
    }
    uint8_t slope = uint8_t(m_block.at(kSlope));
    double value = 0;
    A::ConvertSlope(A::SlopeToValue, slope, value);
    // The added 0.000005 is half a unit in the fifth decimal place.
    edFilter->setText(RealText(value + 0.000005, 5));
    // The byte holds the count less one: a stored 7 shows as 8.
    edSamples->setText(QString::number(uint8_t(m_block.at(kSamples)) + 1));
    C::ShowOffsetGain(m_block, kAOOffset, edAOOfs, edAOGain);

    const int item = cbAcqMode->currentIndex();
    // In mode 1, E0 and E2 serve only as parts of their pairs, so they show a fixed text and their
    // offset and gain are hidden. The hidden fields keep their texts, which CollectFields still
    // reads and checks.
    for (int i : {0, 2}) {
        stValue[size_t(i)]->setText(item == 1 ? LoadText(16992) : QString());
        stValue[size_t(i)]->setEnabled(item != 1);
        lbE[size_t(i)]->setEnabled(item != 1);
        edOffset[size_t(i)]->setVisible(item != 1);
        edGain[size_t(i)]->setVisible(item != 1);
    }
    const bool none = item < 0;
    // These four remain visible in an unknown mode but are disabled; E5 and E7 below have their
    // offset and gain hidden instead.
    for (int i : {1, 3, 4, 6}) {
        stValue[size_t(i)]->setEnabled(!none);
        edOffset[size_t(i)]->setEnabled(!none);
        edGain[size_t(i)]->setEnabled(!none);
    }
    for (int i : {5, 7}) {
        stValue[size_t(i)]->setEnabled(!none);
        edOffset[size_t(i)]->setVisible(!none);
        edGain[size_t(i)]->setVisible(!none);
    }
    stDutty->setEnabled(m_generatorActive);
}

// Works on a copy, so a refusal halfway leaves m_block exactly as it was.
int TfmYub550::CollectFields()
{
    QByteArray b = m_block;
    LeWriter out(b);
    // The mask clears the mode bits and the generator bit and keeps the rest for the module. Flags
    // 0x0181 become 0x0100, and with item 1 and the generator unchecked the result is 0x0101.
    int flags = LeReader(b).u16At(kFlags) & 0xFF70;
    const int item = cbAcqMode->currentIndex();
    // A mode the combo cannot show is refused rather than overwritten with a guess.
    if (item != 0 && item != 1)
        return ErrInvalidParams;
    flags |= item;
    if (cbFQG->isChecked())
        flags |= kGeneratorBit;
    out.setU16(kFlags, uint16_t(flags));
    for (int i = 0; i < Inputs; ++i) {
        const int at = inputOffset(i);
        double offset = 0, gain = 0;
        // A text that is no number is refused like a value out of range.
        if (!NumberOf(edOffset[size_t(i)], offset) || !NumberOf(edGain[size_t(i)], gain))
            return ErrInvalidParams;
        if (Pt100Integer(i)) {
            // The offset must be a whole number that fits 16 signed bits, which is the kind of
            // value btZeraClick enters; 248 passes and -0.195 is refused.
            if (offset != std::trunc(offset) || offset < -32768 || offset > 32767 || gain < 0 || gain > 500)
                return ErrInvalidParams;
            C::StorePt100(b, at, offset, gain);
        } else {
            // The documented range of the register (-20..500) is kept, not the label's.
            if (offset < -20 || offset > 500 || gain < 0.001 || gain > 250)
                return ErrInvalidParams;
            C::StoreOffsetGain(b, at, offset, gain);
        }
    }
    double slope = 0, samples = 0, aoOffset = 0, aoGain = 0;
    if (!NumberOf(edFilter, slope) || !NumberOf(edSamples, samples) || !NumberOf(edAOOfs, aoOffset)
        || !NumberOf(edAOGain, aoGain))
        return ErrInvalidParams;
    // The lower filter limit is 0.048, so a value slightly under the label's 0.05, such as 0.049,
    // still passes.
    if (slope < 0.048 || slope > 10 || samples < 1 || samples > 10 || aoOffset < -5 || aoOffset > 50
        || aoGain < 0.001 || aoGain > 250)
        return ErrInvalidParams;
    C::StoreFilter(b, slope, samples);
    C::StoreOffsetGain(b, kAOOffset, aoOffset, aoGain);
    // The one place where the edited values replace the block, reached after the last check.
    m_block = b;
    return 0;
}

// The test state follows the check box only after the base class reports a successful store; a
// failed one leaves it as it was.
int TfmYub550::StoreModuleBlock()
{
    if (const int r = TXioModuleWindow::StoreModuleBlock())
        return r;
    m_generatorActive = cbFQG->isChecked();
    return 0;
}

// Fills the fields and leaves the block alone except for the generator bit, so the defaults reach
// m_block only through CollectFields. The mode is kept, and it decides which defaults apply.
void TfmYub550::SetDefaults()
{
    const int mode = uint8_t(m_block.at(kFlags)) & 0x0F;
    for (int i = 4; i < Inputs; ++i) {
        edOffset[size_t(i)]->setText(QStringLiteral("19.341"));
        edGain[size_t(i)]->setText(QStringLiteral("1.275"));
    }
    edAOOfs->setText(QStringLiteral("18.6"));
    edAOGain->setText(QStringLiteral("0.77"));
    cbFQG->setChecked(false);
    // Besides clearing the bit in the block, this ends a running generator test.
    SetGeneratorFlag(false);
    auto inputs = [this](int i, const QString &offset, const QString &gain) {
        edOffset[size_t(i)]->setText(offset);
        edGain[size_t(i)]->setText(gain);
    };
    if (mode == 0) {
        edSamples->setText(QStringLiteral("8"));
        edFilter->setText(QStringLiteral("0.78202"));
        for (int i = 0; i < 4; ++i)
            inputs(i, QStringLiteral("19.341"), QStringLiteral("1.275"));
    } else if (mode == 1 && m_ident.hardware != 1) {
        // Mode 1 on hardware 1 does not reach this branch and keeps its current samples, filter
        // and E0 to E3 texts.
        edSamples->setText(QStringLiteral("10"));
        edFilter->setText(QStringLiteral("0.05"));
        inputs(0, QStringLiteral("0"), QStringLiteral("1"));
        inputs(2, QStringLiteral("0"), QStringLiteral("1"));
        // Must match the hardware test in Pt100Integer, or CollectFields would check E1 and E3
        // against the wrong form: hardware 2 and up takes whole-number offsets, hardware 0
        // decimals.
        const bool integer = m_ident.hardware > 1;
        for (int i : {1, 3})
            inputs(i, integer ? QStringLiteral("248") : QStringLiteral("-0.195"),
                   integer ? QStringLiteral("150") : QStringLiteral("1.06"));
    }
    cbAcqMode->setCurrentIndex(mode < 2 ? mode : -1);
}

void TfmYub550::edUEMinChange()
{
    double lo = 0, hi = 0;
    if (!NumberOf(edUEMin, lo) || !NumberOf(edUEMax, hi)) {
        // Equal limits mark the range as unusable, and ShowIoData then shows a question mark for
        // values it would have scaled.
        m_min = m_max = 0;
        lbRange->setText(QStringLiteral(".?."));
        return;
    }
    m_min = lo;
    m_max = hi;
    lbRange->setText(edUEMin->text() + QStringLiteral("..") + edUEMax->text());
}

// Input i is the word at 2 + 2 * i, so E7 is at byte 16 and ends at 18, the IoSize.
void TfmYub550::ShowIoData(const QByteArray &data, bool ok)
{
    const LeReader in(data);
    const int item = cbAcqMode->currentIndex();
    for (int i = 0; i < Inputs; ++i) {
        QLabel *field = stValue[size_t(i)];
        if (!ok) {
            field->setText(QStringLiteral("?"));
            continue;
        }
        // The order of the tests below matters. With the integer PT100 form the word is in tenths
        // of a degree, so 253 shows as 25.3 and -1 is a real -0.1; for the other inputs -1 selects
        // a special text instead of being scaled.
        const int value = int16_t(in.u16At(2 + 2 * i));
        // These two keep the text that FillFields gave them.
        if (item == 1 && (i == 0 || i == 2))
            continue;
        if (item == 1 && (i == 1 || i == 3) && m_ident.hardware >= 2)
            field->setText(RealText(value * 0.1, 1) + QStringLiteral(" °C"));
        else if (m_min == m_max)
            field->setText(QStringLiteral("?"));
        else if (value == -1)
            field->setText(LoadText(16927));
        else
            field->setText(RealText(A::AnalogRawToValue(value, m_min, m_max), 2));
    }
}

int TfmYub550::sbUpdateAOClick()
{
    // With no known address for the output there is nothing to write, and that is not reported as
    // an error.
    if (!Live() || m_addresses.analogOutput < 0)
        return 0;
    double value = 0;
    if (!NumberOf(edAOValue, value)) {
        ShowMessageId(ErrInvalidParams);
        return ErrInvalidParams;
    }
    const int raw = A::AnalogValueToRaw(value, m_min, m_max);
    // Low byte first: a raw value of 0x1234 is sent as 34 12.
    const uint8_t data[2] = {uint8_t(raw), uint8_t(raw >> 8)};
    ModuleWait::Busy busy(CommandControls());
    const int r = ModuleLine::WriteMemory(m_port, m_station, uint16_t(m_addresses.analogOutput), 2, data);
    if (r != 0)
        ControllerFailure::Show(m_port, m_station, r);
    return r;
}

// Averages the first input of the pair and enters the result as the offset of the second, then
// saves through btUpdateClick. A failed average leaves the field unchanged.
int TfmYub550::btZeraClick(int input)
{
    if (!Live())
        return m_status;
    const int source = input == 1 ? 0 : 2;
    int average = 0;
    // The same word offsets as in ShowIoData: E0 at byte 2 for input 1, E2 at byte 6 for input 3.
    if (const int r = AverageInputWord(2 + 2 * source, average))
        return r;
    edOffset[size_t(input)]->setText(QString::number(average));
    return btUpdateClick();
}
