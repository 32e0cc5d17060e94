/*
 * Turns the configuration block of a digital input module with encoder, counters and generator
 * into a form and back. ReadModuleBlock loads the block into m_block, or puts a default there when
 * the stored one fails its checks. The combo handlers write mode bytes straight into m_block
 * through Edit, and FillFields repaints the inputs from those bytes, so the block and not the
 * widgets holds the state. WriteModuleBlock sends the block and then a separate apply command.
 * Live counter values and the reset buttons bypass the block entirely.
 */
#include "korvel/hardware/ui/TfmWiq19X.h"

#include "korvel/app/ControllerFailure.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Byte offsets in the block: one mode byte for each input, then the generator's on/off byte.
constexpr int kI0 = 5, kI1 = 6, kI2 = 7, kI3 = 8, kGenerator = 13;
// kLength goes into byte 2 before a write, kVersion is what byte 4 must hold after a read, and
// kDefaultId stands in for a module id of 0.
constexpr int kLength = 16, kVersion = 0, kDefaultId = 19;

const TXioModuleWindow::Spec kSpec = [] {
    TXioModuleWindow::Spec s;
    s.objectName = "TFMWIQ19X";
    s.caption = 59981;
    s.buses = TXioModuleWindow::Buses::KYV19XOnly;
    s.greyGeneratorOutput = false;
    s.hasUpdate = false;
    s.diTitle = 59995;
    s.doTitle = 59996;
    s.generatorTitle = 59983;
    s.generatorCheck = 59990;
    s.frequencyLabel = 59987;
    s.dutyLabel = 59984;
    return s;
}();

} // namespace

TfmWiq19X::TfmWiq19X(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii)
    : TXioModuleWindow(owner, slot, station, port, gii, kSpec)
{
    GroupBox1->setTitle(LoadText(22139));
    gbDiPanel = new QGroupBox(LoadText(60040));
    gbDiPanel->setObjectName(QStringLiteral("gbDiPanel"));
    auto *g = new QGridLayout(gbDiPanel);
    // The order of the texts is a contract: the change handlers and FillFields work with the item
    // index, so a text moved here would select another mode.
    auto combo = [](const char *name, std::initializer_list<int> texts) {
        auto *c = new QComboBox;
        c->setObjectName(QLatin1String(name));
        for (int t : texts)
            c->addItem(LoadText(t));
        return c;
    };
    cbI0 = combo("cbI0", {26355, 26361});
    cbI2 = combo("cbI2", {26355, 26361, 26360});
    cbI3 = combo("cbI3", {26355, 26360});
    // I1 gets no combo because its mode follows the choices made on I0 and I2.
    QComboBox *combos[4] = {cbI0, nullptr, cbI2, cbI3};
    for (int i = 0; i < 4; ++i)
        AddInputMeaningRow(g, i, 0, combos[i], shI[size_t(i)], lbI[size_t(i)]);
    CounterTestLabels(lbEncTest, lbCurValue);
    lbEncoder = new QLabel(LoadText(22136));
    lbEncoder->setObjectName(QStringLiteral("lbEncoder"));
    lbCounter0 = new QLabel(LoadText(22137));
    lbCounter0->setObjectName(QStringLiteral("lbCounter0"));
    lbCounter1 = new QLabel(LoadText(22138));
    lbCounter1->setObjectName(QStringLiteral("lbCounter1"));
    stEncValue = ValueField(QStringLiteral("stEncValue"), 90);
    stCt0Value = ValueField(QStringLiteral("stCt0Value"), 90);
    stCt1Value = ValueField(QStringLiteral("stCt1Value"), 90);
    QPushButton **buttons[3] = {&btResetEnc, &btResetCt0, &btResetCt1};
    const char *names[3] = {"btResetEnc", "btResetCt0", "btResetCt1"};
    QLabel *labels[3] = {lbEncoder, lbCounter0, lbCounter1};
    QLabel *values[3] = {stEncValue, stCt0Value, stCt1Value};
    g->addWidget(lbEncTest, 4, 0);
    g->addWidget(lbCurValue, 4, 1);
    for (int i = 0; i < 3; ++i) {
        *buttons[i] = new QPushButton(QStringLiteral("Reset "));
        (*buttons[i])->setObjectName(QLatin1String(names[i]));
        (*buttons[i])->setProperty("tag", i);
        (*buttons[i])->setAutoDefault(false);
        g->addWidget(labels[i], 5 + i, 0);
        g->addWidget(values[i], 5 + i, 1, 1, 2);
        g->addWidget(*buttons[i], 5 + i, 3);
        // The index is captured by value, as the loop variable is gone by the time of a click; it
        // is also the counter number sent to the module.
        connect(*buttons[i], &QPushButton::clicked, this, [this, i] { btResetEncClick(i); });
    }
    Body()->addWidget(gbDiPanel);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so FillFields
    // can set the combos without calling these handlers.
    connect(cbI0, &QComboBox::activated, this, &TfmWiq19X::cbI0Change);
    connect(cbI2, &QComboBox::activated, this, &TfmWiq19X::cbI2Change);
    connect(cbI3, &QComboBox::activated, this, &TfmWiq19X::cbI3Change);
}

// Defined here because the header only forward-declares TIOModuleConfig, and unique_ptr needs the
// complete type to delete it.
TfmWiq19X::~TfmWiq19X() = default;

int TfmWiq19X::Create(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii)
{
    return Open<TfmWiq19X>(owner, slot, station, port, gii);
}

QByteArray TfmWiq19X::DefaultBlock() const
{
    // The default block takes the module's own id.
    QByteArray b;
    TIOModuleConfig::InitConfig(m_ident.id != 0 ? m_ident.id : kDefaultId, kVersion, b, Size);
    return b;
}

// Must run before WriteModuleBlock, which uses the m_config created here. Errors other than a
// failed check are returned and leave m_block as it was.
int TfmWiq19X::ReadModuleBlock()
{
    m_config = std::make_unique<TIOModuleConfig>(m_port, m_station);
    QByteArray block = DefaultBlock();
    int r = m_config->ReadConfig(m_position, Size, block);
    // A block with a foreign id or version counts as a bad checksum, so it too is replaced by the
    // default. The casts keep a byte such as 200 from comparing as -56 where char is signed.
    if (r == 0 && (uint8_t(block.at(3)) != m_ident.id || uint8_t(block.at(4)) != kVersion))
        r = TIOModuleConfig::ErrBadChecksum;
    if (r == TIOModuleConfig::ErrBadChecksum) {
        // The default is placed in memory only and the read reports success, so the window can
        // open; the module keeps its old block until a write.
        m_block = DefaultBlock();
        return 0;
    }
    if (r == 0)
        m_block = block.left(Size);
    return r;
}

bool TfmWiq19X::GeneratorEnabled() const
{
    return m_block.at(kGenerator) == 1;
}

void TfmWiq19X::SetGeneratorFlag(bool on)
{
    m_block[kGenerator] = char(on ? 1 : 0);
}

// The mode bytes are read even when the window is not live, so m_block must hold at least nine
// bytes by now.
void TfmWiq19X::FillFields()
{
    gbDiPanel->setEnabled(Live());
    const QColor teal(Qt::darkCyan), maroon(0x80, 0, 0), yellow(Qt::yellow);
    bool counter = false;
    auto show = [&](int i, const QColor &c, int text) {
        PaintShape(shI[size_t(i)], c);
        lbI[size_t(i)]->setText(LoadText(text));
    };
    const int i0 = uint8_t(m_block.at(kI0)), i1 = uint8_t(m_block.at(kI1)), i2 = uint8_t(m_block.at(kI2)),
              i3 = uint8_t(m_block.at(kI3));
    // An unknown mode blanks the combo with -1 and leaves the lamp and label as they were.
    if (i0 == 0) {
        show(0, teal, 22130);
        cbI0->setCurrentIndex(0);
    } else if (i0 == 2) {
        show(0, yellow, 22131);
        cbI0->setCurrentIndex(1);
        counter = true;
    } else {
        cbI0->setCurrentIndex(-1);
    }
    if (i1 == 0)
        show(1, teal, 22130);
    else if (i1 == 3) {
        show(1, yellow, 22132);
        counter = true;
    }
    // The mode value is not the combo index here: 4 is shown as item 1 and 1 as item 2. cbI2Change
    // holds the reverse mapping, and the two must agree.
    if (i2 == 0) {
        show(2, teal, 22130);
        cbI2->setCurrentIndex(0);
    } else if (i2 == 4) {
        show(2, yellow, 22133);
        cbI2->setCurrentIndex(1);
        counter = true;
    } else if (i2 == 1) {
        show(2, maroon, 22134);
        cbI2->setCurrentIndex(2);
        counter = true;
    } else {
        cbI2->setCurrentIndex(-1);
    }
    if (i3 == 0) {
        show(3, teal, 22130);
        cbI3->setCurrentIndex(0);
    } else if (i3 == 1) {
        show(3, maroon, 22135);
        cbI3->setCurrentIndex(1);
        counter = true;
    } else {
        cbI3->setCurrentIndex(-1);
    }
    // One input in a counting mode is enough to enable these test controls as a group.
    const bool test = Live() && counter;
    for (QWidget *w : std::initializer_list<QWidget *> {lbEncTest, lbCurValue, lbCounter0, lbCounter1, stEncValue,
                                                        stCt0Value, stCt1Value, btResetEnc, btResetCt0, btResetCt1})
        w->setEnabled(test);
}

// The refill after the change matters because one choice can alter several inputs. The Filling
// test stops a refill from being taken for an edit.
void TfmWiq19X::Edit(const std::function<void()> &change)
{
    if (Filling() || !Live())
        return;
    change();
    Fill();
    SetModified();
}

// I0 and I1 switch together as the two encoder channels. Leaving the encoder also clears I2 if it
// was part of it: modes 2, 3, 4 become 0, 0, 0, while 2, 3, 1 become 0, 0, 1 because the counter
// on I2 is independent.
void TfmWiq19X::cbI0Change(int item)
{
    Edit([&] {
        if (item == 0) {
            m_block[kI0] = 0;
            m_block[kI1] = 0;
            if (m_block.at(kI2) == 4)
                m_block[kI2] = 0;
        } else if (item == 1) {
            m_block[kI0] = 2;
            m_block[kI1] = 3;
        }
    });
}

void TfmWiq19X::cbI2Change(int item)
{
    Edit([&] {
        if (item == 0) {
            m_block[kI2] = 0;
        } else if (item == 1) {
            // Mode 4 on I2 has a meaning only with the encoder running, so I0 and I1 are forced
            // into it as well.
            m_block[kI0] = 2;
            m_block[kI1] = 3;
            m_block[kI2] = 4;
        } else if (item == 2) {
            // I0 and I1 stay untouched, so an encoder can run beside the counter on I2: 2, 3, 4
            // becomes 2, 3, 1.
            m_block[kI2] = 1;
        }
    });
}

void TfmWiq19X::cbI3Change(int item)
{
    Edit([&] { m_block[kI3] = char(item == 1 ? 1 : 0); });
}

void TfmWiq19X::SetDefaults()
{
    m_block = DefaultBlock();
    Fill();
}

// Three signed 32-bit little-endian values start at byte 2, and the last ends at byte 14, which is
// IoSize. Bytes FF FF FF FF show as -1. A failed read leaves the previous values on screen.
void TfmWiq19X::ShowIoData(const QByteArray &data, bool ok)
{
    if (!ok)
        return;
    const LeReader in(data);
    stEncValue->setText(QString::number(int32_t(in.u32At(2))));
    stCt0Value->setText(QString::number(int32_t(in.u32At(6))));
    stCt1Value->setText(QString::number(int32_t(in.u32At(10))));
}

int TfmWiq19X::WriteModuleBlock()
{
    m_block[2] = char(kLength);
    if (const int r = m_config->WriteConfig(m_position, Size, m_block))
        return r;
    // The block is in the module; a failed apply command is reported afterwards.
    if (const int r = m_link->SendCommand(CmdApply, nullptr, 0)) {
        // Since the new block was accepted, the window is marked saved even though the caller
        // still gets the apply error.
        Fill();
        SetSaved();
        return r;
    }
    return 0;
}

int TfmWiq19X::StoreModuleBlock()
{
    // The combo handlers have already put their choices into m_block, so it goes out as it stands.
    return WriteModuleBlock();
}

int TfmWiq19X::btResetEncClick(int counter)
{
    const uint8_t p = uint8_t(counter);
    // Lives until the return, so it also spans the failure message.
    ModuleWait::Busy busy(CommandControls());
    const int r = m_link->SendCommand(CmdResetCounter, &p, 1);
    if (r != 0)
        ControllerFailure::Show(m_port, m_station, r);
    return r;
}
