/*
 * Adds an input panel to the base module window and edits the function of the four inputs, held in
 * the low four bits of the flags word at the start of m_block. A click on the function controls
 * changes the block at once through SetFlags, and the panel is then redrawn from it, so the block
 * and not the controls holds the choice. m_saved keeps the flags last read from or written to the
 * module and decides whether the counter test is enabled.
 */
#include "korvel/hardware/ui/TfmWiq170.h"

#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Values of the low four bits of the flags word; the generator switch is bit 7 of the same word.
constexpr int kStandard = 0, kEncoder = 8, kEncoderSync = 9, kCounter = 12;
constexpr int kGeneratorBit = 0x80;

const TXioModuleWindow::Spec kSpec = [] {
    TXioModuleWindow::Spec s;
    s.objectName = "TFMWIQ170";
    s.caption = 59981;
    s.buses = TXioModuleWindow::Buses::KYV170Only;
    s.requiredId = 19;
    s.greyGeneratorOutput = false;
    s.diTitle = 59995;
    s.doTitle = 59996;
    s.generatorTitle = 59982;
    s.generatorCheck = 59990;
    s.frequencyLabel = 59987;
    s.dutyLabel = 59984;
    return s;
}();

} // namespace

TfmWiq170::TfmWiq170(QWidget *owner, int position, int station, TMplComPort *port, TGIIPlcAccess *gii)
    : TXioModuleWindow(owner, position, station, port, gii, kSpec)
{
    gbDiPanel = new QGroupBox(LoadText(60040));
    gbDiPanel->setObjectName(QStringLiteral("gbDiPanel"));
    auto *grid = new QGridLayout(gbDiPanel);
    auto *rgBox = new QGroupBox(LoadText(60041));
    rgBox->setObjectName(QStringLiteral("rgInputs"));
    auto *rgLayout = new QVBoxLayout(rgBox);
    rgInputs = new QButtonGroup(this);
    const QString items[] = {LoadText(60042), LoadText(60043), LoadText(60044)};
    // The button ids 0 to 2 are the item numbers used in rgInputsClick and in the rows of
    // FillFields.
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(items[i]);
        b->setObjectName(QStringLiteral("rgInputs%1").arg(i));
        rgInputs->addButton(b, i);
        rgLayout->addWidget(b);
    }
    cbExtSync = new QCheckBox(LoadText(60045));
    cbExtSync->setObjectName(QStringLiteral("cbExtSync"));
    rgLayout->addWidget(cbExtSync);
    grid->addWidget(rgBox, 0, 0, 4, 1);
    for (int i = 0; i < 4; ++i)
        AddInputMeaningRow(grid, i, 1, nullptr, shI[size_t(i)], lbI[size_t(i)]);
    CounterTestLabels(lbEncTest, lbCurValue);
    stValue = ValueField(QStringLiteral("stValue"), 80);
    btReset = new QPushButton(QStringLiteral("Reset "));
    btReset->setObjectName(QStringLiteral("btReset"));
    btReset->setAutoDefault(false);
    grid->addWidget(lbEncTest, 4, 0);
    grid->addWidget(lbCurValue, 5, 0);
    grid->addWidget(stValue, 5, 1, 1, 2);
    grid->addWidget(btReset, 5, 3);
    grid->setColumnStretch(3, 1);
    for (QLabel *l : lbI)
        l->setMinimumWidth(110);
    Body()->addWidget(gbDiPanel);

    connect(rgInputs, &QButtonGroup::idClicked, this, &TfmWiq170::rgInputsClick);
    connect(cbExtSync, &QCheckBox::clicked, this, &TfmWiq170::rgInputsClick);
    connect(btReset, &QPushButton::clicked, this, [this] { btResetClick(); });
}

TfmWiq170::~TfmWiq170() = default;

int TfmWiq170::Create(QWidget *owner, int position, int station, TMplComPort *port, TGIIPlcAccess *gii)
{
    return Open<TfmWiq170>(owner, position, station, port, gii);
}

int TfmWiq170::Flags() const
{
    return LeReader(m_block).u16At(0);
}

// Low byte first, the order in which Flags reads the word back.
void TfmWiq170::SetFlags(int flags)
{
    m_block[0] = char(flags & 0xFF);
    m_block[1] = char((flags >> 8) & 0xFF);
}

int TfmWiq170::ReadModuleBlock()
{
    const int r = TXioModuleWindow::ReadModuleBlock();
    // After a failed read m_saved keeps the flags known before.
    if (r == 0)
        m_saved = Flags();
    return r;
}

bool TfmWiq170::GeneratorEnabled() const
{
    return (uint8_t(m_block.at(0)) & kGeneratorBit) != 0;
}

void TfmWiq170::SetGeneratorFlag(bool on)
{
    SetFlags(on ? Flags() | kGeneratorBit : Flags() & ~kGeneratorBit);
}

void TfmWiq170::rgInputsClick()
{
    if (Filling() || !Live())
        return;
    int function = kStandard;
    switch (rgInputs->checkedId()) {
    case 1: function = cbExtSync->isChecked() ? kEncoderSync : kEncoder; break;
    case 2: function = kCounter; break;
    default: break;
    }
    // Replaces the low four bits and keeps the rest: 0x0080 with the encoder item and sync ticked
    // becomes 0x0089. With another item the sync box has no effect, and FillFields unticks it.
    SetFlags((Flags() & ~0x0F) | function);
    Fill();
    SetModified();
}

void TfmWiq170::FillFields()
{
    gbDiPanel->setEnabled(Live());
    const int function = Flags() & 0x0F;
    const QColor teal(Qt::darkCyan), maroon(0x80, 0, 0), yellow(Qt::yellow);
    struct Row {
        QColor colour[4];
        int text[4];
        int item;
        bool sync;
    };
    // A function outside the four leaves row null: no button is checked, the sync box is off, and
    // the shapes and texts keep their last state.
    const Row *row = nullptr;
    static const Row standard = {{teal, teal, teal, teal}, {16990, 16990, 16990, 16990}, 0, false};
    static const Row encoder = {{maroon, maroon, teal, teal}, {16939, 16940, 16990, 16990}, 1, false};
    static const Row encoderSync = {{maroon, maroon, yellow, teal}, {16939, 16940, 16941, 16990}, 1, true};
    static const Row counter = {{teal, teal, teal, maroon}, {16990, 16990, 16990, 16942}, 2, false};
    switch (function) {
    case kStandard: row = &standard; break;
    case kEncoder: row = &encoder; break;
    case kEncoderSync: row = &encoderSync; break;
    case kCounter: row = &counter; break;
    default: break;
    }
    if (row) {
        rgInputs->button(row->item)->setChecked(true);
    } else {
        // No item for a function the window does not know.
        rgInputs->setExclusive(false);
        // An exclusive group does not let its checked button be unticked, so exclusivity is lifted
        // for this loop.
        for (QAbstractButton *b : rgInputs->buttons())
            b->setChecked(false);
        rgInputs->setExclusive(true);
    }
    cbExtSync->setChecked(row && row->sync);
    cbExtSync->setEnabled(Live() && row && row->item == 1);
    if (row)
        for (size_t i = 0; i < 4; ++i) {
            PaintShape(shI[i], row->colour[i]);
            lbI[i]->setText(LoadText(row->text[i]));
        }
    // Goes by m_saved, not by the block: a function just picked does not count here until
    // WriteModuleBlock has written it and restarted the module.
    const bool test = Live() && (m_saved & 0x0F) != 0;
    for (QWidget *w : std::initializer_list<QWidget *> {lbEncTest, lbCurValue, stValue, btReset})
        w->setEnabled(test);
}

void TfmWiq170::SetDefaults()
{
    // Clears the function and the generator bit and keeps the others: 0x0189 becomes 0x0100.
    SetFlags(Flags() & 0xFF70);
    Fill();
}

void TfmWiq170::ShowIoData(const QByteArray &data, bool ok)
{
    // A signed word at byte 2, so a raw 0xFFFF reads -1. After a failed read the last value stays
    // on display.
    if (ok)
        stValue->setText(QString::number(LeReader(data).i16At(2)));
}

// m_saved follows once both the write and the restart have succeeded. If either fails, its code is
// returned and the test controls keep going by the earlier flags.
int TfmWiq170::WriteModuleBlock()
{
    if (const int r = TXioModuleWindow::WriteModuleBlock())
        return r;
    if (const int r = m_link->RestartModule())
        return r;
    m_saved = Flags();
    return 0;
}
