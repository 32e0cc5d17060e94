/*
 * Builds and runs the common part of an expansion-module dialog, leaving the block layout and the
 * extra fields to virtual hooks. The constructor only creates widgets; Initialise then identifies
 * the module, reads its configuration block and shows the first values before polling goes on by
 * timer. m_status stays non-zero until that sequence succeeds, and polling and the block commands
 * do nothing until then. m_block is the shared working copy: it is read from the module, shown by
 * Fill, updated by CollectFields and written back by the update and save commands. The calibration
 * helpers at the end convert analog channel settings between raw block bytes and edit fields.
 */
#include "korvel/hardware/ui/TXioModuleWindow.h"

#include "comm/DeviceRecords.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/hardware/AnalogConversions.h"
#include "korvel/hardware/ModuleCatalogues.h"
#include "korvel/hardware/ModuleLine.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QLineEdit>

#include <cmath>
#include "support/ui/TTrafficLight.h"

#include <QCheckBox>
#include <QColor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The unknown colour covers failed or late reads as well as an output taken over by the generator,
// so it must stay distinct from the off colour.
constexpr int kLightUnknown = st1Cinza, kLightOn = st1Verde, kLightOff = st1Vermelho;
constexpr int kPanels = 5;

template<class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A test value: an integer, -1 when the text is none; taken as a signed 16-bit value.
int testValue(const QLineEdit *edit)
{
    // The cast wraps before the callers check the range: 40000 becomes -25536 and is refused as
    // negative, just as the -1 for unreadable text is.
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    return ok ? int(int16_t(v)) : -1;
}

} // namespace

// The sizes of the block and the I/O data come from pure virtual methods, which cannot be called
// while the base class is being constructed. Everything that needs them waits for Initialise,
// which Open runs on the complete object.
TXioModuleWindow::TXioModuleWindow(QWidget *owner, int position, int station, TMplComPort *port, TGIIPlcAccess *gii,
                                   const Spec &spec)
    : QDialog(owner)
    , m_port(port)
    , m_gii(gii)
    , m_station(station)
    , m_position(position)
    , m_spec(spec)
{
    setObjectName(QLatin1String(spec.objectName));
    setWindowTitle(LoadText(spec.caption));
    setProperty("helpContext", 41490);

    auto *pages = new QWidget;
    auto *column = new QVBoxLayout(pages);
    column->setContentsMargins(0, 0, 0, 0);
    // Stays empty here; a derived window adds its own controls through Body(), and they appear
    // above the light groups because this layout is added first.
    m_body = new QVBoxLayout;
    column->addLayout(m_body);

    gbDI = named(new QGroupBox(LoadText(spec.diTitle)), "gbDI");
    gbDO = named(new QGroupBox(LoadText(spec.doTitle)), "gbDO");
    auto *diGrid = new QGridLayout(gbDI);
    auto *doGrid = new QGridLayout(gbDO);
    for (int i = 0; i < spec.points; ++i) {
        // The label carries the point number while the light's name, tag and vector position use
        // the zero-based index. With firstPoint 8 and twoDigits set, index 0 is labelled I08 but
        // its light is tlIn0.
        const int number = spec.firstPoint + i;
        const QString n = spec.twoDigits ? QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')) : QString::number(number);
        for (const bool output : {false, true}) {
            auto *light = new TTrafficLight;
            light->setObjectName(QStringLiteral("%1%2").arg(output ? QStringLiteral("tlOut") : QStringLiteral("tlIn")).arg(i));
            light->setToolTip(LoadText(output ? 16926 : 16925));
            light->setProperty("tag", i);
            QGridLayout *grid = output ? doGrid : diGrid;
            grid->addWidget(new QLabel(QStringLiteral("%1%2").arg(output ? 'O' : 'I').arg(n)), 0, i, Qt::AlignCenter);
            grid->addWidget(light, 1, i, Qt::AlignCenter);
            if (output) {
                m_outLights.push_back(light);
                // The index is captured by value, since the loop variable is gone by the time the
                // light is double-clicked.
                connect(light, &TTrafficLight::doubleClicked, this, [this, i] { ToggleOutput(i); });
            } else {
                m_inLights.push_back(light);
            }
        }
    }
    column->addWidget(gbDI);
    column->addWidget(gbDO);

    GroupBox1 = named(new QGroupBox(LoadText(spec.generatorTitle)), "GroupBox1");
    cbFQG = new QCheckBox(LoadText(spec.generatorCheck));
    // The object name holds the visible output number, not the index: firstPoint 8 with
    // generatorOutput 1 gives cbFQG_O9.
    cbFQG->setObjectName(QStringLiteral("cbFQG_O%1").arg(spec.firstPoint + spec.generatorOutput));
    lbFreq = named(new QLabel(LoadText(spec.frequencyLabel)), "lbFreq");
    edFreq = named(new QLineEdit, "edFreq");
    sbUpdateFQG1 = named(new QPushButton(LoadText(TextUpdate)), "sbUpdateFQG1");
    // In a QDialog, Enter in an edit field would press an auto-default button, so a typed value
    // could trigger a controller write. The bottom buttons get the same setting below.
    sbUpdateFQG1->setAutoDefault(false);
    auto *fqg = new QGridLayout(GroupBox1);
    fqg->addWidget(cbFQG, 0, 0, 1, 3);
    fqg->addWidget(lbFreq, 1, 0);
    fqg->addWidget(edFreq, 1, 1);
    // Without a duty field, edDutty and lbDutty stay null; later uses test for that, and the
    // generator command then sends a duty of 50.
    if (spec.hasDuty) {
        lbDutty = named(new QLabel(LoadText(spec.dutyLabel)), "lbDutty");
        edDutty = named(new QLineEdit, "edDutty");
        fqg->addWidget(lbDutty, 2, 0);
        fqg->addWidget(edDutty, 2, 1);
    }
    fqg->addWidget(sbUpdateFQG1, 1, 2, spec.hasDuty ? 2 : 1, 1);
    column->addWidget(GroupBox1);
    column->addStretch();

    auto *buttons = new QDialogButtonBox;
    BitDefault = named(buttons->addButton(LoadText(TextDefaults), QDialogButtonBox::ResetRole), "BitDefault");
    // btUpdate stays null when the window has no update command. BitDefaultClick uses that to
    // choose between a plain write and a write with a store.
    if (spec.hasUpdate)
        btUpdate = named(buttons->addButton(LoadText(TextUpdateParams), QDialogButtonBox::ApplyRole),
                         "btUpdate");
    BitSave = named(buttons->addButton(LoadText(TextSaveParams), QDialogButtonBox::ActionRole), "BitSave");
    BtCpOk = named(buttons->addButton(LoadText(TextClose), QDialogButtonBox::AcceptRole), "BtCpOk");
    for (QPushButton *b : buttons->findChildren<QPushButton *>())
        b->setAutoDefault(false);
    BitSave->setEnabled(false);
    connect(BitDefault, &QPushButton::clicked, this, &TXioModuleWindow::BitDefaultClick);
    if (btUpdate)
        connect(btUpdate, &QPushButton::clicked, this, [this] { btUpdateClick(); });
    connect(BitSave, &QPushButton::clicked, this, [this] { BitSaveClick(); });
    connect(BtCpOk, &QPushButton::clicked, this, &TXioModuleWindow::BtCpOkClick);
    // The clicked signal comes from user action and not from setChecked, so Fill can set the box
    // without running the handler.
    connect(cbFQG, &QCheckBox::clicked, this, &TXioModuleWindow::cbFQGClick);
    connect(sbUpdateFQG1, &QPushButton::clicked, this, [this] { sbUpdateFQG1Click(); });

    m_panels.resize(kPanels);
    LayOutModuleWindow(*this, pages, buttons, m_panels);

    tmAtualiza = new QTimer(this);
    tmAtualiza->setObjectName(QStringLiteral("tmAtualiza"));
    tmAtualiza->setInterval(RefreshMs);
    connect(tmAtualiza, &QTimer::timeout, this, &TXioModuleWindow::tmAtualizaTimer);
    // "Salva Parâmetros" follows the link: a save could only fail while it is down.
    if (m_port)
        connect(m_port, &TMplComPort::OnStationState, this, [this](TMplComPort *, int station, int) {
            if (station == m_station)
                UpdateSaveButton();
        });
}

TXioModuleWindow::~TXioModuleWindow() = default;

QLineEdit *TXioModuleWindow::FieldEdit(const QString &name, const QString &text, int maxWidth)
{
    auto *e = new QLineEdit(text);
    e->setObjectName(name);
    if (maxWidth > 0)
        e->setMaximumWidth(maxWidth);
    // textEdited is emitted for typing but not for setText, so filling the fields from the block
    // does not mark the window modified.
    connect(e, &QLineEdit::textEdited, this, [this] { SetModified(); });
    return e;
}

QLabel *TXioModuleWindow::ValueField(const QString &name, int minWidth)
{
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(minWidth);
    return l;
}

// Hands the two labels back through the reference parameters so that the caller can update them
// later. The row number doubles as the input index in the names and the caption.
void TXioModuleWindow::AddInputMeaningRow(QGridLayout *grid, int i, int nameColumn, QWidget *extra, QLabel *&shape,
                                          QLabel *&meaning)
{
    shape = new QLabel;
    shape->setObjectName(QStringLiteral("shI%1").arg(i));
    shape->setFixedSize(14, 14);
    meaning = new QLabel;
    meaning->setObjectName(QStringLiteral("lbI%1").arg(i));
    grid->addWidget(new QLabel(QStringLiteral("I%1").arg(i)), i, nameColumn);
    if (extra)
        grid->addWidget(extra, i, 1);
    grid->addWidget(shape, i, 2);
    grid->addWidget(meaning, i, 3);
}

void TXioModuleWindow::PaintShape(QLabel *shape, const QColor &colour)
{
    shape->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #404040;").arg(colour.name()));
    shape->setProperty("colour", colour.name());
}

void TXioModuleWindow::CounterTestLabels(QLabel *&test, QLabel *&current)
{
    test = new QLabel(LoadText(60002));
    test->setObjectName(QStringLiteral("lbEncTest"));
    current = new QLabel(LoadText(60003));
    current->setObjectName(QStringLiteral("lbCurValue"));
}

bool TXioModuleWindow::BlockFlag(int at, int bit) const
{
    // The cast to unsigned keeps the byte in 0 to 255 before masking, because char may be signed.
    return (uint8_t(m_block.at(at)) & bit) != 0;
}

// The mask leaves the other bits of the byte as they were: setting 0x04 in 0x81 gives 0x85, and
// clearing it again gives 0x81. Only m_block changes; the module sees it at the next block write.
void TXioModuleWindow::SetBlockFlag(int at, int bit, bool on)
{
    m_block[at] = char(on ? uint8_t(m_block.at(at)) | bit : uint8_t(m_block.at(at)) & ~bit);
}

// Blocks the command for at least 24 pauses of 20 ms, 480 ms, plus the reads. On failure average
// is left untouched and the partial sum is dropped.
int TXioModuleWindow::AverageInputWord(int at, int &average)
{
    constexpr int kReads = 25, kPauseMs = 20;
    ModuleWait::Busy busy(CommandControls());
    const int size = IoDataSize();
    // 25 signed words reach at most 25 * 32768 = 819200 in magnitude, well within an int. The
    // division below truncates towards zero.
    int sum = 0;
    for (int i = 0; i < kReads; ++i) {
        if (i > 0)
            Wait(kPauseMs);
        QByteArray io(size, '\0');
        if (const int r = m_link->ReadIoData(0, reinterpret_cast<uint8_t *>(io.data()), size)) {
            ControllerFailure::Show(m_port, m_station, r);
            return r;
        }
        sum += LeReader(io).i16At(at);
    }
    average = sum / kReads;
    return 0;
}

void TXioModuleWindow::Wait(int ms)
{
    ModuleWait::Wait(ms, CommandControls());
}

// The output lights are not buttons, so their group is added explicitly; otherwise a double-click
// during a wait could start a second command.
QList<QWidget *> TXioModuleWindow::CommandControls() const
{
    return ModuleWait::CommandBoxes(this) << gbDO;
}

QString TXioModuleWindow::PanelText(int panel) const
{
    return panel >= 0 && panel < int(m_panels.size()) ? m_panels[size_t(panel)]->text() : QString();
}

int TXioModuleWindow::ReadModuleBlock()
{
    // The buffer is sized before the read because the link fills it in place with exactly
    // BlockSize() bytes.
    m_block = QByteArray(BlockSize(), '\0');
    return m_link->ReadBlock(BlockSize(), reinterpret_cast<uint8_t *>(m_block.data()));
}

int TXioModuleWindow::WriteModuleBlock()
{
    return m_link->WriteBlock(BlockSize(), reinterpret_cast<const uint8_t *>(m_block.constData()));
}

int TXioModuleWindow::StoreModuleBlock()
{
    // No store follows a failed write, so no half-written block is stored.
    if (const int r = WriteModuleBlock())
        return r;
    return m_link->SaveConfig();
}

bool TXioModuleWindow::GeneratorTestEnabled() const
{
    return cbFQG->isChecked();
}

// Returns 0 only when every opening read succeeded; Initialise keeps the result as m_status. The
// steps depend on each other: the generation selects the bus and address, the link identifies the
// module, and the I/O map and spec base give the memory addresses needed for the outputs.
int TXioModuleWindow::Create()
{
    int generation = 0;
    switch (m_spec.buses) {
    case Buses::KYV170Only: generation = ExpansionLink::KYV170; break;
    case Buses::KYV19XOnly: generation = ExpansionLink::KYV19X; break;
    case Buses::Both: {
        PlcIdentStruct ident;
        if (!m_port)
            return -1;
        if (const int r = ModuleLine::ReadDeviceGeneration(m_port, m_station, ident))
            return r;
        // The dual-port generation's compact controllers carry the KYV170 bus.
        generation = ident.generation == TMplComPort::GenerationDuo ? int(ExpansionLink::KYV170) : ident.generation;
        if (generation != ExpansionLink::KYV170 && generation != ExpansionLink::KYV19X)
            return -1;
        break;
    }
    }
    const bool kyv19x = generation == ExpansionLink::KYV19X;
    // The required id serves as bus address only on the KYV170 bus and only when the spec asks for
    // it; otherwise the module is addressed by its position.
    const int address = !kyv19x && m_spec.addressedById ? m_spec.requiredId : m_position;
    m_link = std::make_unique<ExpansionLink>(m_port, m_station, generation, address);
    // The link's pauses go through Wait, so the commands are held during them too. Capturing this
    // is sound because the window owns the link.
    m_link->SetSleep([this](int ms) { Wait(ms); });
    if (const int r = m_link->ReadIdent(m_ident))
        return r;
    if (!kyv19x && m_spec.requiredId != 0 && m_ident.id != m_spec.requiredId)
        return ErrWrongModule;
    if (!m_gii)
        return -1;
    QByteArray ioMap, spec;
    const ControllerFamily &family = kyv19x ? ControllerFamilies::Third : ControllerFamilies::Second;
    int r = 0;
    {
        // Both guards end with this block, before the module block is read.
        TGIIPlcAccess::KeptIdentification keep(m_gii);
        TMplComPort::AwaitScope awaited(m_gii->Port());
        // The order matters: this read requests a refreshed directory, and the spec base read then
        // asks for the previous one.
        r = m_gii->ReadIoMap(family, m_station, ioMap, TGIIPlcAccess::RefreshDirectory);
        if (r == 0)
            r = m_gii->ReadSpecBase(family, m_station, spec, TGIIPlcAccess::PreviousDirectory);
    }
    if (r != 0)
        return r;
    m_addresses = ExpansionAddresses::Compute(kyv19x, ioMap, spec, m_position);
    if (const int b = ReadModuleBlock())
        return b;
    // One byte per output, in contrast to the inputs, which arrive as bits of one word. A negative
    // output address means there is none to read, and the zeros stay.
    m_outputs = QByteArray(m_spec.points, '\0');
    if (m_addresses.output >= 0)
        return ModuleLine::ReadMemory(m_port, m_station, uint16_t(m_addresses.output), m_spec.points,
                                  reinterpret_cast<uint8_t *>(m_outputs.data()));
    return 0;
}

// A failed creation still ends in a usable dialog: the fields are filled through the same path,
// the controls are disabled and the last panel shows the failure text.
void TXioModuleWindow::Initialise()
{
    if (const int r = TranslateComponentTree(this))
        ShowMessageId(r);
    // Both buffers get their full size before anything can fail, so hooks that index m_block
    // during Fill find valid bytes even when no module answered.
    m_outputs = QByteArray(m_spec.points, '\0');
    m_block = QByteArray(BlockSize(), '\0');
    {
        ModuleWait::Busy busy(CommandControls());
        m_status = Create();
    }
    if (m_status == 0) {
        const bool kyv19x = m_link->IsKYV19X();
        m_panels[0]->setText(kyv19x ? QString::fromLatin1(KYV19XModuleName(m_ident.id)) : ExpansionModuleText(m_ident.id));
        // The loaded text is itself the printf format, so its translations must keep conversions
        // that match the argument.
        m_panels[1]->setText(QString::asprintf(LoadText(16995).toUtf8().constData(), m_ident.hardware));
        m_panels[2]->setText(QString::asprintf(LoadText(16996).toUtf8().constData(), m_ident.firmware));
        m_panels[3]->setText(m_ident.flag ? QStringLiteral("?") : QStringLiteral(" "));
    } else {
        m_panels[4]->setText(LoadText(TextIncompatible));
        setWindowTitle(LoadText(TextNoModuleInfo));
    }
    // Runs after the module is identified but before Fill, so a derived window can adapt its
    // controls to the result first.
    AfterCreation();
    Fill();
    if (btUpdate)
        btUpdate->setEnabled(Live());
    BitDefault->setEnabled(Live());
    // Filling is no edit, so the window starts unmodified with the save button disabled.
    SetSaved();
    gbDI->setEnabled(Live());
    gbDO->setEnabled(Live());
    GroupBox1->setEnabled(Live());
    tmAtualiza->start();
    if (Live())
        PollNow();
}

// Brings the controls in line with m_block. m_filling makes SetModified and cbFQGClick ignore
// whatever the hooks trigger meanwhile.
void TXioModuleWindow::Fill()
{
    m_filling = true;
    FillFields();
    if (Live()) {
        cbFQG->setChecked(GeneratorEnabled());
        // Shows the generator's output as unknown at once instead of at the next poll.
        // generatorOutput must be below points, since it indexes the light vector.
        if (GeneratorEnabled())
            m_outLights[size_t(m_spec.generatorOutput)]->SetTrafficLight(kLightUnknown);
    }
    ShowGeneratorFields();
    m_filling = false;
}

void TXioModuleWindow::ShowGeneratorFields()
{
    if (cbFQG->isChecked()) {
        // Only empty fields get the starting values, so a frequency already typed survives another
        // call while the box is checked. Unchecking clears both.
        if (edFreq->text().isEmpty())
            edFreq->setText(QStringLiteral("1000"));
        if (edDutty && edDutty->text().isEmpty())
            edDutty->setText(QStringLiteral("50"));
    } else {
        edFreq->clear();
        if (edDutty)
            edDutty->clear();
    }
    // Enabling follows the virtual test rather than the box alone, so a derived window can tie the
    // test to other state.
    const bool test = Live() && GeneratorTestEnabled();
    for (QWidget *w : std::initializer_list<QWidget *> {edFreq, lbFreq, edDutty, lbDutty, sbUpdateFQG1})
        if (w)
            w->setEnabled(test);
}

void TXioModuleWindow::SetModified()
{
    if (m_filling || !Live())
        return;
    m_modified = true;
    UpdateSaveButton();
}

void TXioModuleWindow::SetSaved()
{
    m_modified = false;
    UpdateSaveButton();
}

bool TXioModuleWindow::LinkUp() const
{
    return m_port && m_port->GetStationState(m_station) == TMplComPort::StationOk;
}

void TXioModuleWindow::UpdateSaveButton()
{
    // Losing the link only disables the button; m_modified survives, so the save is offered again
    // when the station returns.
    BitSave->setEnabled(m_modified && Live() && LinkUp());
}

void TXioModuleWindow::PollNow()
{
    QByteArray data(IoDataSize(), '\0');
    // The read runs while the arguments are evaluated, and data is passed by reference, so
    // ShowInputs sees the filled buffer.
    ShowInputs(m_link->ReadIoData(0, reinterpret_cast<uint8_t *>(data.data()), IoDataSize()), data);
    if (m_addresses.output < 0)
        return;
    QByteArray out(m_spec.points, '\0');
    ShowOutputs(ModuleLine::ReadMemory(m_port, m_station, uint16_t(m_addresses.output), m_spec.points,
                                   reinterpret_cast<uint8_t *>(out.data())),
                out);
}

// Starts a two-step poll: the input answer starts the output read, whose answer ends the poll.
// m_pollPending covers both steps, so at most one poll is under way and ticks do not pile up
// requests on a slow link.
void TXioModuleWindow::tmAtualizaTimer()
{
    if (!Live() || ModuleWait::CommandRunning(this))
        return;
    if (m_pollPending) {
        // The last answer is late: what the window shows is not current any more.
        ShowInputs(-1, {});
        ShowOutputs(-1, {});
        return;
    }
    // The answer may arrive after the dialog is gone; the QPointer is then null and the callback
    // returns without touching the window.
    QPointer<TXioModuleWindow> self(this);
    const int r = m_link->ReadIoDataAsync(0, IoDataSize(), [self](int status, const QByteArray &data) {
        if (!self)
            return;
        self->ShowInputs(status, data);
        self->PollOutputs();
    });
    if (r != 0) {
        ShowInputs(r, {});
        ShowOutputs(r, {});
        return;
    }
    m_pollPending = true;
}

void TXioModuleWindow::PollOutputs()
{
    // The input step is over. The flag is set again only if an output read starts, so a window
    // without an output address, or a read refused at once, leaves the next tick free to poll.
    m_pollPending = false;
    if (m_addresses.output < 0)
        return;
    QPointer<TXioModuleWindow> self(this);
    const int r = m_port->ReadMemoryAsync(m_station, uint16_t(m_addresses.output), m_spec.points,
                                          [self](int status, const QByteArray &outputs) {
                                              if (!self)
                                                  return;
                                              self->m_pollPending = false;
                                              self->ShowOutputs(status, outputs);
                                          });
    if (r != 0)
        ShowOutputs(r, {});
    else
        m_pollPending = true;
}

void TXioModuleWindow::ShowInputs(int r, const QByteArray &read)
{
    // A failed read shows every value unknown; the hooks get a block of the full size.
    const QByteArray data = r == 0 && read.size() == IoDataSize() ? read : QByteArray(IoDataSize(), '\0');
    // An answer of the wrong length counts as a failure, so short data is never taken for values.
    if (r == 0 && read.size() != IoDataSize())
        r = -1;
    // Bit i is input i: 0x0005 lights inputs 0 and 2. The word limits the lights to 16 points and
    // needs at least 2 bytes of I/O data.
    const int inputs = r == 0 ? LeReader(data).u16At(0) : 0;
    for (int i = 0; i < m_spec.points; ++i)
        m_inLights[size_t(i)]->SetTrafficLight(r != 0 ? kLightUnknown : (inputs >> i) & 1 ? kLightOn : kLightOff);
    ShowIoData(data, r == 0);
}

void TXioModuleWindow::ShowOutputs(int w, const QByteArray &out)
{
    if (m_addresses.output < 0)
        return;
    if (w == 0 && out.size() != m_spec.points)
        w = -1;
    // Only a good read replaces the kept bytes, which ToggleOutput uses as the state to invert.
    if (w == 0)
        m_outputs = out;
    for (int j = 0; j < m_spec.points; ++j) {
        // The generator drives this output, so its memory byte does not decide the light, which
        // turns unknown or stays as it was according to the spec.
        if (j == m_spec.generatorOutput && GeneratorEnabled()) {
            if (m_spec.greyGeneratorOutput)
                m_outLights[size_t(j)]->SetTrafficLight(kLightUnknown);
            continue;
        }
        m_outLights[size_t(j)]->SetTrafficLight(w != 0 ? kLightUnknown : out.at(j) ? kLightOn : kLightOff);
    }
}

void TXioModuleWindow::ToggleOutput(int index)
{
    if (!Live() || index < 0 || index >= m_spec.points)
        return;
    // While the generator holds this output, a double-click on it is ignored.
    if (index == m_spec.generatorOutput && GeneratorEnabled())
        return;
    if (m_addresses.output < 0) {
        ShowMessageId(TextNoModuleInfo);
        return;
    }
    ModuleWait::Busy busy(CommandControls());
    // Inverts all eight bits, so 0x00 becomes 0xFF and 0xFF becomes 0x00. The write below sends
    // this one byte and leaves the neighbouring outputs alone.
    m_outputs[index] = char(~uint8_t(m_outputs.at(index)));
    const uint8_t value = uint8_t(m_outputs.at(index));
    if (const int r = ModuleLine::WriteMemory(m_port, m_station, uint16_t(m_addresses.output + index), 1, &value)) {
        ControllerFailure::Show(m_port, m_station, r);
        return;
    }
    tmAtualizaTimer();
}

// Writes the test values straight to controller memory; neither m_block nor the modified state
// changes.
int TXioModuleWindow::sbUpdateFQG1Click()
{
    const int frequency = testValue(edFreq);
    const int duty = edDutty ? testValue(edDutty) : 50;
    if (frequency < 0 || frequency > m_spec.frequencyLimit || duty < 0 || duty > m_spec.dutyLimit) {
        ModuleWait::ShowFieldsRefused(this);
        return ErrInvalidParams;
    }
    ModuleWait::Busy busy(CommandControls());
    // Stays in force when there is no generator address, so the command reports a failure instead
    // of writing nowhere.
    int r = ErrInvalidParams;
    if (m_addresses.generator >= 0) {
        // Two little-endian words: 1000 Hz with a duty of 50 is sent as E8 03 32 00.
        const uint8_t data[4] = {uint8_t(frequency), uint8_t(frequency >> 8), uint8_t(duty), uint8_t(duty >> 8)};
        r = ModuleLine::WriteMemory(m_port, m_station, uint16_t(m_addresses.generator), 4, data);
    }
    if (r != 0)
        ControllerFailure::Show(m_port, m_station, r);
    return r;
}

void TXioModuleWindow::cbFQGClick()
{
    if (m_filling || !Live())
        return;
    // The flag goes into m_block before the fields are refreshed, so a GeneratorTestEnabled that
    // looks at the block sees the new state. Nothing is sent to the module yet.
    SetGeneratorFlag(cbFQG->isChecked());
    ShowGeneratorFields();
    m_modified = true;
    UpdateSaveButton();
}

void TXioModuleWindow::BitDefaultClick()
{
    if (!Live() || ShowMessageId(AskDefaults) != MrYes)
        return;
    // The defaults then take the same route as user edits. With an update button they are written
    // and still await saving; without one they are written and stored at once.
    SetDefaults();
    if (btUpdate)
        btUpdateClick();
    else
        BitSaveClick();
}

// Writes the block without storing the configuration, so success leaves the window modified and
// the save button on offer while the link is up. A non-zero result means that nothing was
// confirmed as written.
int TXioModuleWindow::btUpdateClick()
{
    if (!Live())
        return m_status;
    int r = CollectFields();
    if (r != 0) {
        ModuleWait::ShowFieldsRefused(this);
        return r;
    }
    {
        // The inner scope frees the commands before a failure message or the refill.
        ModuleWait::Busy busy(CommandControls());
        r = WriteModuleBlock();
    }
    if (r != 0) {
        ControllerFailure::Show(m_port, m_station, r);
        return r;
    }
    // Shows the fields again from the block just written, so the user sees the values as encoded,
    // including any rounding.
    Fill();
    m_modified = true;
    UpdateSaveButton();
    return 0;
}

int TXioModuleWindow::BitSaveClick()
{
    if (!Live())
        return m_status;
    int r = CollectFields();
    if (r != 0) {
        ModuleWait::ShowFieldsRefused(this);
        return r;
    }
    {
        ModuleWait::Busy busy(CommandControls());
        r = StoreModuleBlock();
    }
    if (r != 0) {
        ControllerFailure::Show(m_port, m_station, r);
        return r;
    }
    Fill();
    // Reached only after both the write and the store succeeded; a failure keeps the changes
    // marked as unsaved.
    SetSaved();
    return 0;
}

void TXioModuleWindow::BtCpOkClick()
{
    // Asks only when a save is possible, so with the link down the dialog closes without a
    // question. A confirmed save that fails keeps it open; any answer other than yes closes it and
    // drops the changes.
    if (BitSave->isEnabled() && ShowMessageId(AskModified) == MrYes && BitSaveClick() != 0)
        return;
    accept();
}

bool TXioModuleWindow::NumberOf(const QLineEdit *edit, double &value)
{
    bool ok = false;
    value = edit->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

namespace ExpansionCalibration {

namespace A = AnalogConversions;

void ShowOffsetGain(const QByteArray &block, int at, QLineEdit *offset, QLineEdit *gain)
{
    const LeReader in(block);
    double percent = 0, g = 0;
    int16_t o = int16_t(in.u16At(at));
    // The first argument selects the direction, and with it which of the reference arguments is
    // filled in; StoreOffsetGain makes the same calls the other way round.
    A::ConvertOffset(A::OffsetToPercent, percent, o);
    uint8_t den = in.u8At(at + 3), num = in.u8At(at + 2);
    A::ConvertGainRatio(A::RatioToGain, den, num, g);
    offset->setText(QString::number(percent, 'f', 3));
    gain->setText(QString::number(g, 'f', 3));
}

// Changes four bytes of the block, from at to at + 3, and sends nothing. The numerator must go
// before the denominator to match ShowOffsetGain.
void StoreOffsetGain(QByteArray &block, int at, double offset, double gain)
{
    int16_t reg = 0;
    A::ConvertOffset(A::PercentToOffset, offset, reg);
    LeWriter out(block);
    out.setU16(at, uint16_t(reg));
    uint8_t den = 0, num = 0;
    A::ConvertGainRatio(A::GainToRatio, den, num, gain);
    out.setU8(at + 2, num);
    out.setU8(at + 3, den);
}

void ShowPt100(const QByteArray &block, int at, QLineEdit *offset, QLineEdit *gain)
{
    const LeReader in(block);
    offset->setText(QString::number(int16_t(in.u16At(at))));
    gain->setText(QString::number(int16_t(in.u16At(at + 2)) / 10));
}

void StorePt100(QByteArray &block, int at, double offset, double gain)
{
    LeWriter out(block);
    out.setU16(at, uint16_t(int16_t(std::trunc(offset))));
    // Truncates instead of rounding: a gain of 1.25 becomes 12.5 and is stored as 12. The caller
    // must keep both values within a signed 16-bit word.
    out.setU16(at + 2, uint16_t(int16_t(std::trunc(gain * 10))));
}

void StoreFilter(QByteArray &block, double slope, double samples)
{
    uint8_t s = 0;
    A::ConvertSlope(A::ValueToSlope, s, slope);
    LeWriter out(block);
    out.setU8(5, s);
    // The byte holds one less than the sample count, so 16 samples are stored as 15; the count
    // must lie in 1 to 256 to fit.
    out.setU8(4, uint8_t(int(std::trunc(samples - 1))));
}

} // namespace ExpansionCalibration
