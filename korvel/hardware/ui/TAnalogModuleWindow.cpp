/*
 * Carries what the analog module windows share: builders for their pages, conversions between edit
 * fields and a register image, and the dialog that reads, edits, writes and stores that image.
 * BuildFrame has to run before ReadModule, which writes to the status panels and creates the
 * access object the later steps use. Edits go from the fields into m_image, from there to the
 * module's registers, and after a confirmed store m_stored becomes the new basis of comparison.
 * Commands pass through Run, which holds the buttons and shows failures. The output test takes
 * another way and writes the controller's memory at an address worked out from its records.
 */
#include "korvel/hardware/ui/TAnalogModuleWindow.h"

#include "comm/DeviceRecords.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/hardware/AnalogConversions.h"
#include "korvel/hardware/ImagePosition.h"
#include "korvel/hardware/ModuleCatalogues.h"
#include "korvel/hardware/ModuleLine.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "korvel/hardware/ui/TXioModuleWindow.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace AnalogConversions;

namespace {

constexpr int kInvalid = TIOModuleAccess::ErrInvalidParams;
constexpr int kCommandReg = 12, kArgsReg = 4;
constexpr int kCmdFactory = 64, kCmdStore = 65;
// Module lists in the device description bases of the second and third generation.
constexpr int kListGII = 39, kListGIII = 45;
// Byte offset in the I/O map of the 16-bit address at which the analog outputs begin.
constexpr int kAnalogOutWord = 24;

} // namespace

namespace AnalogModuleForm {

QLineEdit *Edit(const QString &name, const QString &text)
{
    auto *e = new QLineEdit(text);
    e->setObjectName(name);
    e->setMaximumWidth(90);
    return e;
}

void BuildOutputPage(const OutputPageFields &f)
{
    QWidget *page = f.page.widget = new QWidget;
    page->setObjectName(f.page.name);
    QLineEdit *scaleMin = f.scaleMin.widget = Edit(f.scaleMin.name, QStringLiteral("4"));
    QLineEdit *scaleMax = f.scaleMax.widget = Edit(f.scaleMax.name, QStringLiteral("20"));
    QGroupBox *group = f.group.widget = new QGroupBox(LoadText(60030));
    group->setObjectName(f.group.name);
    QLineEdit *value0 = f.value0.widget = Edit(f.value0.name, QStringLiteral("4"));
    QLineEdit *value1 = f.value1.widget = Edit(f.value1.name, QStringLiteral("4"));
    QLineEdit *gain0 = f.gain0 = Edit(QStringLiteral("edAOGain"));
    QLineEdit *gain1 = f.gain1 = Edit(QStringLiteral("edA1Gain"));
    QLineEdit *offset0 = f.offset0 = Edit(QStringLiteral("edAOOfs"));
    QLineEdit *offset1 = f.offset1 = Edit(QStringLiteral("edA1Ofs"));
    QPushButton *update0 = f.update0.widget = new QPushButton(LoadText(TXioModuleWindow::TextUpdate));
    update0->setObjectName(f.update0.name);
    QPushButton *update1 = f.update1.widget = new QPushButton(LoadText(TXioModuleWindow::TextUpdate));
    update1->setObjectName(f.update1.name);
    auto *ao = new QGridLayout(group);
    ao->addWidget(new QLabel(LoadText(60031)), 0, 1);
    ao->addWidget(new QLabel(LoadText(60032)), 0, 3);
    ao->addWidget(new QLabel(LoadText(60600)), 0, 4);
    // Column 2 holds the update buttons and has no heading, which is why the headings above sit in
    // columns 1, 3 and 4.
    const std::array<std::array<QWidget *, 5>, 2> rows {
        {{new QLabel(QStringLiteral("S0")), value0, update0, gain0, offset0},
         {new QLabel(QStringLiteral("S1")), value1, update1, gain1, offset1}}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c)
            ao->addWidget(rows[size_t(r)][size_t(c)], r + 1, c);
    auto *outLayout = new QVBoxLayout(page);
    outLayout->addLayout(ScaleRow(scaleMin, new QLabel(QStringLiteral("..")), scaleMax));
    outLayout->addWidget(group);
    outLayout->addStretch();
}

// Row 3 reads "E0003:" and its label is named "lbE3".
QLabel *RowLabel(int row)
{
    auto *l = new QLabel(QStringLiteral("E%1:").arg(row, 4, 10, QLatin1Char('0')));
    l->setObjectName(QStringLiteral("lbE%1").arg(row));
    return l;
}

QLabel *ValueLabel(int row)
{
    auto *l = new QLabel;
    l->setObjectName(QStringLiteral("stValue%1").arg(row));
    l->setMinimumWidth(90);
    return l;
}

QHBoxLayout *ScaleRow(QLineEdit *low, QLabel *range, QLineEdit *high)
{
    auto *h = new QHBoxLayout;
    h->addWidget(new QLabel(LoadText(60033)));
    h->addWidget(low);
    h->addWidget(range);
    h->addWidget(high);
    h->addStretch();
    return h;
}

QHBoxLayout *FilterRow(const QString &samplesLabel, QLineEdit *samples, QLineEdit *slope)
{
    auto *h = new QHBoxLayout;
    h->addWidget(new QLabel(samplesLabel));
    h->addWidget(samples);
    h->addWidget(new QLabel(LoadText(60034)));
    h->addWidget(slope);
    h->addStretch();
    return h;
}

void BuildInputPage(const InputPageFields &f)
{
    QWidget *page = f.page.widget = new QWidget;
    page->setObjectName(f.page.name);
    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(LoadText(60031)), 0, 1);
    grid->addWidget(new QLabel(LoadText(60035)), 0, 2);
    grid->addWidget(new QLabel(LoadText(60601)), 0, 3);
    // The arrays are indexed by channel, the grid by row: with first 4 and count 4, channel 4
    // stands in row 1 and the arrays must reach index 7. The scale and filter rows follow at count
    // + 1 and count + 2.
    for (int i = f.first; i < f.first + f.count; ++i) {
        const int row = i - f.first + 1;
        f.values[i] = ValueLabel(i);
        f.gains[i] = Edit(QStringLiteral("edGain%1").arg(i));
        f.offsets[i] = Edit(QStringLiteral("edOffset%1").arg(i));
        grid->addWidget(RowLabel(i), row, 0);
        grid->addWidget(f.values[i], row, 1);
        grid->addWidget(f.gains[i], row, 2);
        grid->addWidget(f.offsets[i], row, 3);
    }
    f.scaleMin = Edit(QStringLiteral("edAiMin"), QStringLiteral("4"));
    f.scaleMax = Edit(QStringLiteral("edAiMax"), QStringLiteral("20"));
    f.range = new QLabel(QStringLiteral(".."));
    f.range->setObjectName(QStringLiteral("lbRange"));
    QLineEdit *samples = f.samples.widget = Edit(f.samples.name);
    if (f.samplesMaxLength > 0)
        samples->setMaxLength(f.samplesMaxLength);
    QLineEdit *slope = f.slope.widget = Edit(f.slope.name);
    grid->addLayout(ScaleRow(f.scaleMin, f.range, f.scaleMax), f.count + 1, 0, 1, 4);
    grid->addLayout(FilterRow(f.samplesLabel, samples, slope), f.count + 2, 0, 1, 4);
}

// Gives both ends or neither: if one is not a number, both become 0, and InputValueText answers
// equal ends with "?".
bool ScaleOf(const QLineEdit *low, const QLineEdit *high, double &lowValue, double &highValue)
{
    bool okLow = false, okHigh = false;
    lowValue = low->text().toDouble(&okLow);
    highValue = high->text().toDouble(&okHigh);
    if (okLow && okHigh)
        return true;
    lowValue = highValue = 0;
    return false;
}

// Repeats the ends as typed, so 4 and 20 show as "4..20"; an unreadable end shows ".?.".
void ShowRange(const QLineEdit *low, const QLineEdit *high, QLabel *range)
{
    double l = 0, h = 0;
    range->setText(ScaleOf(low, high, l, h) ? low->text() + QStringLiteral("..") + high->text() : QStringLiteral(".?."));
}

// Equal ends leave no span to convert over, so they are answered like a value not read. A raw
// value of -1 is a marker and gets a text instead of a number.
QString InputValueText(bool read, int raw, double low, double high)
{
    if (!read || low == high)
        return QStringLiteral("?");
    if (raw == -1)
        return LoadText(16927);
    return QString::number(AnalogRawToValue(raw, low, high), 'f', 2);
}

// Takes a comma as decimal sign, so "0,5" is 0.5, while "1.000,5" becomes "1.000.5" and is
// refused. Both limits are allowed values. `value` is written even when the result is false, so
// callers must test the result first.
bool Number(const QLineEdit *e, double low, double high, double &value)
{
    bool ok = false;
    value = e->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && value >= low && value <= high;
}

// A channel's calibration takes four bytes from `reg`: a signed 16-bit offset, low byte first,
// then the numerator and the denominator of the gain. CollectOffsetGain writes the same layout, so
// the two must change together.
void ShowOffsetGain(const QByteArray &image, int reg, QLineEdit *offset, QLineEdit *gain)
{
    const LeReader r(image);
    int16_t o = r.i16At(reg);
    double percent = 0;
    ConvertOffset(OffsetToPercent, percent, o);
    offset->setText(QString::number(percent, 'f', 3));
    uint8_t num = r.u8At(reg + 2), den = r.u8At(reg + 3);
    double g = 0;
    ConvertGainRatio(RatioToGain, den, num, g);
    gain->setText(QString::number(g, 'f', 3));
}

// The limits are in the units of the fields, percent for the offset and a factor for the gain, not
// in register values.
bool CollectOffsetGain(QByteArray &image, int reg, const QLineEdit *offset, const QLineEdit *gain, double oLow,
                       double oHigh, double gLow, double gHigh)
{
    LeWriter w(image);
    double p = 0;
    if (!Number(offset, oLow, oHigh, p))
        return false;
    int16_t o = 0;
    ConvertOffset(PercentToOffset, p, o);
    w.setU16(reg, uint16_t(o));
    double g = 0;
    if (!Number(gain, gLow, gHigh, g))
        return false;
    uint8_t num = 0, den = 0;
    ConvertGainRatio(GainToRatio, den, num, g);
    w.setU8(reg + 2, num);
    w.setU8(reg + 3, den);
    return true;
}

void ShowFilter(const QByteArray &image, int samplesReg, int slopeReg, QLineEdit *samples, QLineEdit *slope)
{
    const LeReader r(image);
    // The register holds the number of samples less one: 0 shows as 1 and 255 as 256.
    // CollectSamples takes the one off again.
    samples->setText(QString::number(r.u8At(samplesReg) + 1));
    uint8_t s = r.u8At(slopeReg);
    double v = 0;
    ConvertSlope(SlopeToValue, s, v);
    // Half a unit of the fifth decimal is added so that the text rounds up: 0.123451 shows as
    // 0.12346, not 0.12345.
    slope->setText(QString::number(v + 0.000005, 'f', 5));
}

// A slope outside 0.048 to 10, or one that is no number, leaves the image as it was.
int CollectSlope(QByteArray &image, int slopeReg, const QLineEdit *slope)
{
    double v = 0;
    if (!Number(slope, 0.048, 10, v))
        return kInvalid;
    uint8_t s = 0;
    ConvertSlope(ValueToSlope, s, v);
    LeWriter(image).setU8(slopeReg, s);
    return 0;
}

int CollectSamples(QByteArray &image, int samplesReg, const QLineEdit *samples, int maxSamples)
{
    double v = 0;
    if (!Number(samples, 1, maxSamples, v))
        return kInvalid;
    // Fractions are cut before the one is taken off: 2.7 becomes 2 and is stored as 1. The result
    // fits its byte as long as maxSamples is at most 256.
    LeWriter(image).setU8(samplesReg, uint8_t(int(v) - 1));
    return 0;
}

} // namespace AnalogModuleForm

TAnalogModuleWindow::TAnalogModuleWindow(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii,
                                         std::function<void(int)> sleep, const Layout &layout)
    : QDialog(owner)
    , m_layout(layout)
    , m_port(port)
    , m_gii(gii)
    , m_station(station)
    , m_slot(slot)
    , m_sleep(std::move(sleep))
{
    // Filled with zeros at full size, so that register offsets into the image are valid before a
    // read has succeeded.
    m_image = QByteArray(layout.imageSize, '\0');
    setProperty("helpContext", 41500);
}

TAnalogModuleWindow::~TAnalogModuleWindow() = default;

void TAnalogModuleWindow::BuildFrame(QWidget *pages)
{
    auto *buttons = new QDialogButtonBox;
    BitSave = buttons->addButton(LoadText(TXioModuleWindow::TextSaveParams), QDialogButtonBox::ActionRole);
    BitDefault = buttons->addButton(LoadText(TXioModuleWindow::TextDefaultsKey), QDialogButtonBox::ResetRole);
    btUpdate = buttons->addButton(LoadText(TXioModuleWindow::TextUpdateParams), QDialogButtonBox::ApplyRole);
    BtCpOk = buttons->addButton(LoadText(TXioModuleWindow::TextClose), QDialogButtonBox::AcceptRole);
    BtCancel = buttons->addButton(LoadText(TXioModuleWindow::TextCancel), QDialogButtonBox::RejectRole);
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
    connect(BtCpOk, &QPushButton::clicked, this, &TAnalogModuleWindow::BtCpOkClick);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The port reports the state of its stations by number, and a change at another station does
    // not concern this window. With no port there is no state to follow.
    if (m_port)
        connect(m_port, &TMplComPort::OnStationState, this, [this](TMplComPort *, int station, int) {
            if (station == m_station)
                UpdateButtons();
        });
    LayOutModuleWindow(*this, pages, buttons, m_panels);
}

void TAnalogModuleWindow::ReadModule(std::initializer_list<int> ids)
{
    m_access = std::make_unique<TIOModuleAccess>(m_port, m_station);
    int st = 0, hw = 0, fw = 0;
    m_status = m_access->ReadModuleInfo(m_slot, m_id, st, hw, fw);
    if (m_status == 0) {
        // Stands for a module that is not among `ids`; if it is, the result of the register read
        // takes its place.
        m_status = 16993;
        m_panels[0]->setText(QString::fromUtf8(R4NModuleName(m_id)));
        if (std::find(ids.begin(), ids.end(), m_id) != ids.end()) {
            // Read into a local first, so that a failed read leaves m_image at its full size.
            QByteArray image;
            m_status = m_access->ReadConfigRegisters(m_slot, 0, image, m_layout.imageSize);
            if (m_status == 0)
                m_image = image;
        }
    }
    if (m_status != 0) {
        // Another module in the slot is incompatible; a read that failed says why.
        QString why = LoadText(m_status == 16993 ? 16994 : m_status);
        StripMessageKind(why);
        m_panels[3]->setText(why);
        m_panels[3]->setToolTip(why);
        // The version panels stay empty: the cause takes their room.
        for (int i : {1, 2})
            m_panels[i]->setVisible(!m_panels[i]->text().isEmpty());
        return;
    }
    m_panels[1]->setVisible(true);
    m_panels[2]->setVisible(true);
    // The two bytes after the parameters are cleared here, and WriteParams sends them as zeros
    // too. They lie outside the part Modified compares, so clearing them does not count as an
    // edit. The layout's imageSize must therefore reach at least two bytes past the parameters.
    const int end = m_layout.paramFirst + m_layout.paramSize;
    m_stored = m_image.mid(m_layout.paramFirst, m_layout.paramSize);
    m_image[end] = m_image[end + 1] = 0;
    // Text 16996 serves as a printf format and must hold exactly one integer placeholder, for the
    // low four bits of register 0.
    m_panels[1]->setText(QString::asprintf(LoadText(16996).toUtf8().constData(), uint8_t(m_image.at(0)) & 0x0F));
    // BitSaveClick empties this panel again after a store.
    m_panels[2]->setText((m_image.at(2) & 1) ? LoadText(16985) : QString());
}

// Replaces whatever m_status held. A failure here makes ReadControllerRecords return early and Run
// refuse its actions.
void TAnalogModuleWindow::ReadGeneration()
{
    PlcIdentStruct ident;
    m_status = ModuleLine::ReadDeviceGeneration(m_port, m_station, ident);
    m_generation = ident.generation;
}

// Fetches the I/O map and the specification base that OutputTest needs. For generations other than
// these two it reads nothing and leaves m_status alone; without an access object the status
// becomes -1.
void TAnalogModuleWindow::ReadControllerRecords()
{
    if (m_status != 0
        || (m_generation != TMplComPort::GenerationDuo && m_generation != TMplComPort::GenerationGIII))
        return;
    if (!m_gii) {
        m_status = -1;
        return;
    }
    const bool third = m_generation == TMplComPort::GenerationGIII;
    const ControllerFamily &family = third ? ControllerFamilies::Third : ControllerFamilies::Second;
    // Both objects live to the end of the function and so span the two reads.
    TGIIPlcAccess::KeptIdentification keep(m_gii);
    TMplComPort::AwaitScope awaited(m_gii->Port());
    // The first read asks for a refreshed directory and the second for the previous one, so their
    // order matters.
    m_status = m_gii->ReadIoMap(family, m_station, m_ioMap, TGIIPlcAccess::RefreshDirectory);
    if (m_status == 0)
        m_status = m_gii->ReadSpecBase(family, m_station, m_spec, TGIIPlcAccess::PreviousDirectory);
}

QString TAnalogModuleWindow::PanelText(int panel) const
{
    return panel >= 0 && panel < int(m_panels.size()) ? m_panels[size_t(panel)]->text() : QString();
}

// Compares the image, not the fields, and only its parameter block: live values refreshed
// elsewhere in the image are no edits. A window whose reads failed never counts as modified.
bool TAnalogModuleWindow::Modified() const
{
    return m_status == 0 && m_image.mid(m_layout.paramFirst, m_layout.paramSize) != m_stored;
}

void TAnalogModuleWindow::UpdateButtons()
{
    // A save could only fail while the link is down: the button follows it.
    BitSave->setEnabled(Modified() && m_port && m_port->GetStationState(m_station) == TMplComPort::StationOk);
}

int TAnalogModuleWindow::WriteParams()
{
    return m_access->WriteConfigRegisters(m_slot, m_layout.paramFirst,
                                          m_image.mid(m_layout.paramFirst, m_layout.paramSize) + QByteArray(2, '\0'));
}

// Refreshes only the parameters in the image. m_stored is left alone, so values that differ from
// the last stored ones count as modified.
int TAnalogModuleWindow::ReadParams()
{
    QByteArray p;
    const int r = m_access->ReadConfigRegisters(m_slot, m_layout.paramFirst, p, m_layout.paramSize);
    if (r == 0)
        m_image.replace(m_layout.paramFirst, m_layout.paramSize, p);
    return r;
}

// The first of three that is set does the waiting: the function given to the constructor, then
// Waiter, then ModuleWait::Wait, the only one that is handed the buttons to disable.
void TAnalogModuleWindow::Sleep(int ms)
{
    if (m_sleep)
        m_sleep(ms);
    else if (Waiter)
        Waiter(ms);
    else
        ModuleWait::Wait(ms, CommandButtons());
}

// The timer belongs to the window and comes back stopped; ShowReadState starts it once the module
// has been read.
QTimer *TAnalogModuleWindow::RefreshTimer(const std::function<void()> &tick)
{
    auto *t = new QTimer(this);
    t->setObjectName(QStringLiteral("tmAtualiza"));
    t->setInterval(500);
    connect(t, &QTimer::timeout, this, tick);
    return t;
}

// After a failed read the live controls stay disabled, the title says so and the timer is not
// started, so no poll goes out.
void TAnalogModuleWindow::ShowReadState(std::initializer_list<QWidget *> live, QTimer *timer)
{
    for (QWidget *w : live)
        w->setEnabled(m_status == 0);
    if (m_status != 0)
        setWindowTitle(LoadText(16997));
    else
        timer->start();
}

// Asks for a range of live registers without blocking. A tick during a command does nothing at
// all, and one that finds the last request unanswered reports -1 instead of queuing another.
// `show` gets 0 once the new values are in the image; on a failure the image keeps the old ones.
void TAnalogModuleWindow::RefreshValues(int reg, int size, const std::function<void(int)> &show)
{
    if (ModuleWait::CommandRunning(this))
        return;
    if (m_pollPending) {
        show(-1);
        return;
    }
    // The answer can arrive after the window is gone; the pointer is null then, and neither the
    // image nor `show` is touched.
    QPointer<TAnalogModuleWindow> self(this);
    // Set before the request goes out: set afterwards, it would stay true for good if the answer
    // came within the call.
    m_pollPending = true;
    const int r = m_access->ReadConfigRegistersAsync(m_slot, reg, size, [self, reg, size, show](int s, const QByteArray &values) {
        if (!self)
            return;
        self->m_pollPending = false;
        if (s == 0)
            self->m_image.replace(reg, size, values);
        show(s);
    });
    // A request refused at once releases the flag here, so that the next tick can ask again.
    if (r != 0) {
        m_pollPending = false;
        show(r);
    }
}

// Writes the command, gives the module time, then reads two bytes from the command register on:
// the second is the module's result, 0 for success. Callers pass words that reach the command
// register, 12, from whichever register they start at.
int TAnalogModuleWindow::Command(const QByteArray &words, int reg)
{
    int r = m_access->WriteConfigRegisters(m_slot, reg, words);
    if (r != 0)
        return r;
    // The module needs time to carry the command out.
    Sleep(CommandWaitMs);
    QByteArray result;
    r = m_access->ReadConfigRegisters(m_slot, kCommandReg, result, 2);
    if (r != 0)
        return r;
    // The cast keeps the result positive where char is signed: 0x80 is returned as 128, not -128.
    return uint8_t(result.at(1));
}

int TAnalogModuleWindow::Run(const std::function<int()> &action)
{
    // The opening failure already stands in the status panel, so it is returned without a message
    // and without running the action.
    if (m_status != 0)
        return m_status;
    int r = 0;
    // Cleared for each run, since an action sets it only when its fields were refused; otherwise
    // an earlier refusal would hide a controller failure.
    m_fieldsRefused = false;
    {
        // The block ends the hold before UpdateButtons runs. Busy gives each button back the state
        // it found, which would undo a new state of the save button set inside.
        ModuleWait::Busy busy(CommandButtons());
        r = action();
    }
    UpdateButtons();
    if (r != 0 && m_fieldsRefused)
        ModuleWait::ShowFieldsRefused(this);
    else if (r != 0)
        ControllerFailure::Show(m_port, m_station, r);
    return r;
}

// Close and cancel are included, so these buttons cannot end the window while a command waits. The
// window's own action buttons are added to the common five.
QList<QWidget *> TAnalogModuleWindow::CommandButtons() const
{
    QList<QWidget *> buttons {BitSave, BitDefault, btUpdate, BtCpOk, BtCancel};
    for (QPushButton *b : ActionButtons())
        buttons << b;
    return buttons;
}

// Writes the parameters to the module's registers without the store command. m_stored stays as it
// was, so changed values still count as modified. The fields are shown anew from the image and so
// carry the values as the registers can hold them.
int TAnalogModuleWindow::btUpdateClick()
{
    return Run([this] {
        int r = Collect();
        m_fieldsRefused = r != 0;
        if (r == 0)
            r = WriteParams();
        if (r == 0)
            ShowParams();
        return r;
    });
}

int TAnalogModuleWindow::BitSaveClick()
{
    return Run([this] {
        int r = Collect();
        m_fieldsRefused = r != 0;
        if (r == 0)
            r = WriteParams();
        // The bytes 65 and 0 go to registers 12 and 13; the zero clears the place from which
        // Command then reads the result.
        if (r == 0)
            r = Command(QByteArray(1, char(kCmdStore)) + '\0', kCommandReg);
        if (r == 0) {
            // Moved on only after the module has confirmed the store, so a failed save still
            // counts as modified.
            m_stored = m_image.mid(m_layout.paramFirst, m_layout.paramSize);
            ShowParams();
            m_panels[2]->clear();
        }
        return r;
    });
}

int TAnalogModuleWindow::BitDefaultClick()
{
    return Run([this] {
        // Ten bytes are written from register 4 on, so index 8 lands on register 12, the command
        // register, and index 9 clears the result in register 13.
        QByteArray words(10, '\0');
        words[0] = char(0xA5);
        words[1] = char(0x5A);
        words[8] = char(kCmdFactory);
        int r = Command(words, kArgsReg);
        // The parameters are read back because the module has changed them itself. Where they
        // differ from m_stored, the save button can be used to store them.
        if (r == 0)
            r = ReadParams();
        if (r == 0)
            ShowParams();
        return r;
    });
}

void TAnalogModuleWindow::BtCpOkClick()
{
    // A save that fails keeps the window open with its edits.
    if (Modified() && ShowMessageId(TextModified) == MrYes && BitSaveClick() != 0)
        return;
    // Reached when nothing was modified, when storing was declined or when it succeeded.
    accept();
}

void TAnalogModuleWindow::ShowOutputCalibration(int reg)
{
    AnalogModuleForm::ShowOffsetGain(m_image, reg, edAOOfs, edAOGain);
    // The second output's four bytes follow directly on the first's.
    AnalogModuleForm::ShowOffsetGain(m_image, reg + 4, edA1Ofs, edA1Gain);
}

// Takes offsets from -5 to 50 percent and gains from 0.5 to 1 for both outputs, stopping at the
// first refused one.
bool TAnalogModuleWindow::CollectOutputCalibration(int reg)
{
    for (int k = 0; k < 2; ++k)
        if (!AnalogModuleForm::CollectOffsetGain(m_image, reg + 4 * k, k ? edA1Ofs : edAOOfs, k ? edA1Gain : edAOGain,
                                                 -5, 50, 0.5, 1))
            return false;
    return true;
}

// Writes one test value straight to the controller's output memory. The typed value is scaled to
// 0..4095, the slot's first analog output is looked up in the module list, and its place is added
// to the base address from the I/O map. It needs what ReadGeneration and ReadControllerRecords
// have fetched.
int TAnalogModuleWindow::OutputTest(int channel, const QLineEdit *valueEdit, const QLineEdit *lowEdit,
                                    const QLineEdit *highEdit)
{
    return Run([=, this] {
        bool ok1 = false, ok2 = false, ok3 = false;
        const double value = valueEdit->text().toDouble(&ok1);
        const double low = lowEdit->text().toDouble(&ok2), high = highEdit->text().toDouble(&ok3);
        if (!ok1 || !ok2 || !ok3)
            return kInvalid;
        // Values outside the scale would wrap in the 12-bit output.
        const int raw = std::clamp(AnalogValueToRaw(value, low, high), 0, 4095);
        const bool third = m_generation == TMplComPort::GenerationGIII;
        const bool second = !third
            && (m_generation == TMplComPort::GenerationDuo || m_layout.secondGenerationOtherwise);
        // The map must hold both bytes of the base address, so an empty one ends the test with -1.
        if ((!third && !second) || m_ioMap.size() < kAnalogOutWord + 2)
            return -1;
        const QByteArray list = m_spec.mid(third ? kListGIII : kListGII);
        const int cls = int(OperandClass::AnalogOutput);
        // A negative result from this lookup or the next ends the test before an address is
        // formed.
        const int first = third ? R4NG3FirstOperandOfSlot(list, m_slot, OperandClass::AnalogOutput)
                                : R4NFirstOperandOfSlot(list, m_slot, OperandClass::AnalogOutput);
        if (first < 0)
            return -1;
        const int offset = third ? R4NG3OperandOffset(list, cls, first) : R4NOperandOffset(list, cls, first);
        if (offset < 0)
            return -1;
        // Each output takes two bytes: with offset 3 and channel 1 the address is the base plus 6
        // plus 2.
        const int address = LeReader(m_ioMap).u16At(kAnalogOutWord) + 2 * offset + 2 * channel;
        // Low byte first: 4095, which is 0x0FFF, goes out as FF 0F.
        const uint8_t bytes[] = {uint8_t(raw & 0xFF), uint8_t(raw >> 8)};
        return ModuleLine::WriteMemory(m_port, m_station, uint16_t(address), 2, bytes);
    });
}
