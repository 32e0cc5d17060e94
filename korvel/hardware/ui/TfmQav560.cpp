/*
 * Extends the base module window with a panel for one analog input and converts between its
 * controls and the block in m_block. FillFields decodes the block into the fields; CollectFields
 * checks the fields and packs them back. AfterCreation sets m_pt100 from the hardware number and
 * the mode in the block, which decides which calibration fields are visible and how they are
 * shown. The two test limits feed m_min and m_max, which scale raw readings in ShowIoData and are
 * not stored in the block.
 */
#include "korvel/hardware/ui/TfmQav560.h"

#include "korvel/hardware/AnalogConversions.h"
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

namespace A = AnalogConversions;

namespace C = ExpansionCalibration;

// Byte offsets into m_block. kFlags is a little-endian word with the acquisition mode in bits 0
// and 1 and the generator switch in bit 7.
constexpr int kFlags = 2, kSamples = 4, kSlope = 5, kOffset = 6;
constexpr int kGeneratorBit = 0x80;

const TXioModuleWindow::Spec kSpec = [] {
    TXioModuleWindow::Spec s;
    s.objectName = "TFMQAV560";
    s.caption = 59980;
    s.requiredId = TfmQav560::Id;
    s.addressedById = true;
    s.firstPoint = 8;
    s.twoDigits = true;
    s.generatorOutput = 1;
    s.diTitle = 59993;
    s.doTitle = 59994;
    s.generatorTitle = 59982;
    s.generatorCheck = 59989;
    s.frequencyLabel = 59986;
    s.dutyLabel = 59984;
    return s;
}();

} // namespace

// The id argument is ignored here, as the id the window requires is set in kSpec.
TfmQav560::TfmQav560(QWidget *owner, int position, int, int station, TMplComPort *port, TGIIPlcAccess *gii)
    : TXioModuleWindow(owner, position, station, port, gii, kSpec)
{
    gbAiPanel = new QGroupBox(LoadText(60010));
    gbAiPanel->setObjectName(QStringLiteral("gbAiPanel"));
    auto *g = new QGridLayout(gbAiPanel);
    auto edit = [this](const char *name) { return FieldEdit(QLatin1String(name)); };
    auto label = [](const char *name, const QString &text) {
        auto *l = new QLabel(text);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    edSamples = edit("edSamples");
    edSamples->setMaxLength(2);
    edFilter = edit("edFilter");
    edOffset = edit("edOffset");
    edGain = edit("edGain");
    cbAcqMode = new QComboBox;
    cbAcqMode->setObjectName(QStringLiteral("cbAcqMode"));
    cbAcqMode->addItems({LoadText(58718), LoadText(58719)});
    cbAcqMode->setEnabled(false);
    lbOffset = label("lbOffset", LoadText(60603));
    lbGain = label("lbGain", LoadText(60011));
    btZeraE0 = new QPushButton(LoadText(60012));
    btZeraE0->setObjectName(QStringLiteral("btZeraE0"));
    btZeraE0->setAutoDefault(false);
    btZeraE0->hide();
    edUEMin = new QLineEdit(QStringLiteral("4"));
    edUEMin->setObjectName(QStringLiteral("edUEMin"));
    edUEMax = new QLineEdit(QStringLiteral("20"));
    edUEMax->setObjectName(QStringLiteral("edUEMax"));
    lbUEMin = label("lbUEMin", LoadText(60013));
    lbUEMax = label("lbUEMax", LoadText(60014));
    lbTest = label("lbTest", LoadText(60015));
    stValue = ValueField(QStringLiteral("stValue"), 90);
    g->addWidget(label("lbSamples", LoadText(60016)), 0, 0);
    g->addWidget(edSamples, 0, 1);
    g->addWidget(label("lbSamplesRange", QStringLiteral("[1..32]")), 0, 2);
    g->addWidget(label("lbFilter", LoadText(60604)), 1, 0);
    g->addWidget(edFilter, 1, 1);
    g->addWidget(label("lbFilterUnit", QStringLiteral("%/ms")), 1, 2);
    g->addWidget(cbAcqMode, 2, 0, 1, 3);
    g->addWidget(lbOffset, 3, 0);
    g->addWidget(edOffset, 3, 1);
    // Shares the cell of edOffset, so one of the two has to be hidden: the button at first, the
    // edit in AfterCreation for the integer PT100 form.
    g->addWidget(btZeraE0, 3, 1);
    g->addWidget(lbGain, 4, 0);
    g->addWidget(edGain, 4, 1);
    g->addWidget(lbTest, 0, 3, 1, 2);
    g->addWidget(lbUEMin, 1, 3);
    g->addWidget(edUEMin, 1, 4);
    g->addWidget(lbUEMax, 2, 3);
    g->addWidget(edUEMax, 2, 4);
    g->addWidget(label("lbValue", LoadText(60017)), 3, 3);
    g->addWidget(stValue, 3, 4);
    Body()->addWidget(gbAiPanel);

    connect(edUEMin, &QLineEdit::textChanged, this, &TfmQav560::edUEMinChange);
    connect(edUEMax, &QLineEdit::textChanged, this, &TfmQav560::edUEMinChange);
    connect(btZeraE0, &QPushButton::clicked, this, [this] { btZeraE0Click(); });
}

TfmQav560::~TfmQav560() = default;

int TfmQav560::Create(QWidget *owner, int position, int id, int station, TMplComPort *port, TGIIPlcAccess *gii)
{
    return Open<TfmQav560>(owner, position, id, station, port, gii);
}

void TfmQav560::AfterCreation()
{
    // Mode 1 means the integer PT100 form from hardware 2 on; lower hardware in mode 1 keeps the
    // offset and gain fields and just gets other test limits.
    m_pt100 = Live() && m_ident.hardware > 1 && Mode() == 1;
    if (m_pt100) {
        btZeraE0->show();
        for (QWidget *w : std::initializer_list<QWidget *> {edOffset, lbOffset, edUEMin, edUEMax, lbUEMin, lbUEMax, lbTest})
            w->hide();
        lbGain->setText(LoadText(60018));
    } else if (Live() && Mode() == 1 && m_ident.hardware < 2) {
        edUEMin->setText(QStringLiteral("-120"));
        edUEMax->setText(QStringLiteral("360"));
    }
    // The constructor sets 4 and 20 before it connects textChanged, so without this call unchanged
    // limits would leave m_min and m_max at 0 and ShowIoData would give a question mark.
    edUEMinChange();
}

bool TfmQav560::GeneratorEnabled() const
{
    return BlockFlag(kFlags, kGeneratorBit);
}

void TfmQav560::SetGeneratorFlag(bool on)
{
    SetBlockFlag(kFlags, kGeneratorBit, on);
}

void TfmQav560::FillFields()
{
    gbAiPanel->setEnabled(Live());
    if (!Live()) {
        for (QLineEdit *e : {edSamples, edFilter, edOffset, edGain})
            e->clear();
        return;
    }
    // Modes 2 and 3 select no entry, and CollectFields then refuses the block.
    cbAcqMode->setCurrentIndex(Mode() < 2 ? Mode() : -1);
    if (m_pt100)
        C::ShowPt100(m_block, kOffset, edOffset, edGain);
    else
        C::ShowOffsetGain(m_block, kOffset, edOffset, edGain);
    uint8_t slope = uint8_t(m_block.at(kSlope));
    double value = 0;
    A::ConvertSlope(A::SlopeToValue, slope, value);
    edFilter->setText(RealText(value, 3));
    // The byte holds the count less one: 15 is shown as 16, and 31 as 32.
    edSamples->setText(QString::number(uint8_t(m_block.at(kSamples)) + 1));
}

int TfmQav560::CollectFields()
{
    // Works on a copy, so a refused field leaves m_block as it was.
    QByteArray b = m_block;
    LeWriter out(b);
    // Clears the mode bits and the generator bit and keeps the rest. A word of 0x0083 becomes 0,
    // then 0x0081 with mode 1 and the generator ticked.
    int flags = LeReader(b).u16At(kFlags) & 0xFF7C;
    const int item = cbAcqMode->currentIndex();
    if (item != 0 && item != 1)
        return ErrInvalidParams;
    if (item == 1)
        flags |= 1;
    if (cbFQG->isChecked())
        flags |= kGeneratorBit;
    out.setU16(kFlags, uint16_t(flags));
    // A text that is no number is refused like a value out of range.
    double offset = 0, gain = 0, slope = 0, samples = 0;
    if (!NumberOf(edOffset, offset) || !NumberOf(edGain, gain) || !NumberOf(edFilter, slope) || !NumberOf(edSamples, samples))
        return ErrInvalidParams;
    // Hardware below 2 stores offset and gain in either mode; hardware 2 and up switches to the
    // PT100 pair in mode 1, where the offset may span a signed 16-bit word.
    if (m_ident.hardware < 2 || item == 0) {
        if (offset < -20 || offset > 50 || gain < 0.001 || gain > 250)
            return ErrInvalidParams;
        C::StoreOffsetGain(b, kOffset, offset, gain);
    } else {
        if (offset == -100000 || offset < -32768 || offset > 32767 || gain < 0 || gain > 500)
            return ErrInvalidParams;
        C::StorePt100(b, kOffset, offset, gain);
    }
    if (slope < 0.048 || slope > 10 || samples < 1 || samples > 32)
        return ErrInvalidParams;
    C::StoreFilter(b, slope, samples);
    m_block = b;
    return 0;
}

// Changes the controls and not the block, which gets the values through CollectFields. The first
// row stands unless the module is in integer PT100 form or is lower hardware with a nonzero low
// nibble in variant.
void TfmQav560::SetDefaults()
{
    cbFQG->setChecked(false);
    struct Row {
        int samples;
        double slope, offset, gain;
        int mode;
    };
    Row row {16, 0.78202, 19.341, 1.275, 0};
    if (m_ident.hardware > 1 && m_pt100)
        row = {32, 0.05, 345, 150, 1};
    else if (m_ident.hardware <= 1 && (m_ident.variant & 0x0F) != 0)
        row = {32, 0.05, 4.78, 1, 1};
    edSamples->setText(QString::number(row.samples));
    edFilter->setText(QString::number(row.slope));
    edOffset->setText(QString::number(row.offset));
    edGain->setText(QString::number(row.gain));
    cbAcqMode->setCurrentIndex(row.mode);
}

// Serves both limit edits. If either text is no number, both limits become 0, and ShowIoData takes
// an equal pair as no usable scale.
void TfmQav560::edUEMinChange()
{
    double lo = 0, hi = 0;
    if (!NumberOf(edUEMin, lo) || !NumberOf(edUEMax, hi))
        lo = hi = 0;
    m_min = lo;
    m_max = hi;
}

void TfmQav560::ShowIoData(const QByteArray &data, bool ok)
{
    if (!ok) {
        stValue->setText(QStringLiteral("?"));
        return;
    }
    // A signed word at byte 2. In mode 1 on hardware 2 and up it counts tenths of a degree, so 235
    // gives 23.5 °C and the test limits play no part. Otherwise -1 gets a text of its own instead
    // of being scaled.
    const int value = int16_t(LeReader(data).u16At(2));
    if (m_ident.hardware >= 2 && cbAcqMode->currentIndex() == 1)
        stValue->setText(RealText(value * 0.1, 1) + QStringLiteral(" °C"));
    else if (m_min == m_max)
        stValue->setText(QStringLiteral("?"));
    else if (value == -1)
        stValue->setText(LoadText(16927));
    else
        stValue->setText(RealText(A::AnalogRawToValue(value, m_min, m_max), 3));
}

// The average goes through edOffset although that edit is hidden in the PT100 form, because
// CollectFields takes the offset from there. A failed read returns its code and leaves the field
// unchanged.
int TfmQav560::btZeraE0Click()
{
    if (!Live())
        return m_status;
    int average = 0;
    if (const int r = AverageInputWord(4, average))
        return r;
    edOffset->setText(QString::number(average));
    return btUpdateClick();
}
