/*
 * Shows and edits one KIQ161 module in a modal window. Once the window is shown, Load identifies
 * the module, finds where its outputs lie in controller memory and reads its configuration block;
 * a failure there leaves m_status non-zero, which stops the polling and keeps Save disabled. The
 * block lives in two copies: m_module as the module holds it and m_work as edited. Show carries
 * m_work to the widgets and Collect carries the widgets back, so an edit runs Collect before Show.
 * Separately, a timer polls inputs and then outputs asynchronously, with m_pollPending marking a
 * round still unanswered.
 */
#include "korvel/hardware/ui/TfmKiq161.h"

#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/hardware/Kiq161Block.h"
#include "korvel/hardware/ModuleCatalogues.h"
#include "korvel/hardware/ModuleLine.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TTrafficLight.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

namespace B = Kiq161Block;

constexpr int kLightOn = 1, kLightOff = 2, kLightUnknown = 0;
constexpr int kOutputs = 8;

// Returns its argument, so a widget can be created, named and assigned to its field in one
// expression.
template<class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A test value: an integer 0..65535.
bool testValue(const QString &text, uint16_t &value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // The range is checked on the int, before the narrowing: 65536 would otherwise wrap to 0 and
    // pass as a value. Empty or non-numeric text fails through ok.
    if (!ok || v < 0 || v > 0xFFFF)
        return false;
    value = uint16_t(v);
    return true;
}

} // namespace

TfmKiq161::TfmKiq161(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii)
    : QDialog(owner)
    , m_port(port)
    , m_gii(gii)
    , m_station(station)
    , m_slot(slot)
{
    setObjectName(QStringLiteral("TfmKiq161"));
    setComponentTag(this, 17169);
    setWindowTitle(LoadText(59980));
    setProperty("helpContext", 41490);

    PageControl1 = named(new QTabWidget, "PageControl1");
    tsIODig = named(new QWidget, "tsIODig");
    gbDI = named(new QGroupBox(LoadText(17067)), "gbDI");
    gbDO = named(new QGroupBox(LoadText(17068)), "gbDO");
    setComponentTag(gbDI, 17067);
    setComponentTag(gbDO, 17068);
    auto *diGrid = new QGridLayout(gbDI);
    auto *doGrid = new QGridLayout(gbDO);
    // One loop fills both groups: indexes 0..7 are inputs and 8..15 outputs. For i = 10, ch is 2,
    // the light is named tlOut2, sits in m_lights[10], and a double click on it calls
    // ToggleOutput(2). ShowInputs and ShowOutputs rely on this layout.
    for (int i = 0; i < 16; ++i) {
        const bool output = i >= kOutputs;
        const int ch = i % kOutputs;
        auto *light = new TTrafficLight;
        light->setObjectName(QStringLiteral("%1%2").arg(output ? QStringLiteral("tlOut") : QStringLiteral("tlIn")).arg(ch));
        light->setToolTip(LoadText(output ? 16926 : 16925));
        m_lights[size_t(i)] = light;
        QGridLayout *grid = output ? doGrid : diGrid;
        grid->addWidget(new QLabel(QStringLiteral("%1%2").arg(output ? 'O' : 'I').arg(ch)), 0, ch, Qt::AlignCenter);
        grid->addWidget(light, 1, ch, Qt::AlignCenter);
        if (output)
            connect(light, &TTrafficLight::doubleClicked, this, [this, ch] { ToggleOutput(ch); });
    }
    auto *ioLayout = new QVBoxLayout(tsIODig);
    ioLayout->addWidget(gbDI);
    ioLayout->addWidget(gbDO);
    ioLayout->addStretch();

    tsFQG = named(new QWidget, "tsFQG");
    GroupBox1 = named(new QGroupBox(LoadText(17069)), "GroupBox1");
    setComponentTag(GroupBox1, 17069);
    cbEnaFQG = named(new QCheckBox(LoadText(60350)), "cbEnaFQG");
    rgModeBox = named(new QGroupBox(LoadText(60351)), "rgMode");
    rgMode = new QButtonGroup(this);
    auto *modeLayout = new QHBoxLayout(rgModeBox);
    const QString modes[] = {LoadText(60352), LoadText(60353)};
    for (int i = 0; i < 2; ++i) {
        auto *b = new QRadioButton(modes[i]);
        b->setObjectName(QStringLiteral("rgMode%1").arg(i));
        // The button ids carry meaning: Collect passes on whether id 1 is checked, and Show checks
        // button 1 for B::ModeMonostable.
        rgMode->addButton(b, i);
        modeLayout->addWidget(b);
    }
    cbFQG_O6 = named(new QCheckBox(LoadText(60354)), "cbFQG_O6");
    lbFQG_I7 = named(new QLabel(LoadText(60355)), "lbFQG_I7");
    cbFQG_I7 = named(new QComboBox, "cbFQG_I7");
    cbFQG_I7->addItems({LoadText(60356), LoadText(60357), LoadText(60358), LoadText(60359)});
    lbTest = named(new QLabel(LoadText(60002)), "lbTest");
    lbFreq = named(new QLabel, "lbFreq");
    edFreq = named(new QLineEdit(QStringLiteral("0")), "edFreq");
    lbFqUnit = named(new QLabel, "lbFqUnit");
    lbDutty = named(new QLabel, "lbDutty");
    edDutty = named(new QLineEdit(QStringLiteral("0")), "edDutty");
    lbPerUnit = named(new QLabel, "lbPerUnit");
    btUpdate = named(new QPushButton(LoadText(60360)), "btUpdate");
    sbStopFQG = named(new QPushButton(LoadText(60361)), "sbStopFQG");
    // Push buttons in a QDialog are auto-default, so Enter in a line edit could press one of these
    // and send a command to the module.
    for (QPushButton *b : {btUpdate, sbStopFQG})
        b->setAutoDefault(false);
    auto *fqg = new QGridLayout(GroupBox1);
    fqg->addWidget(cbEnaFQG, 0, 0, 1, 3);
    fqg->addWidget(rgModeBox, 1, 0, 1, 3);
    fqg->addWidget(cbFQG_O6, 2, 0, 1, 3);
    fqg->addWidget(lbFQG_I7, 3, 0);
    fqg->addWidget(cbFQG_I7, 3, 1, 1, 2);
    fqg->addWidget(lbTest, 4, 0);
    fqg->addWidget(lbFreq, 5, 0);
    fqg->addWidget(edFreq, 5, 1);
    fqg->addWidget(lbFqUnit, 5, 2);
    fqg->addWidget(lbDutty, 6, 0);
    fqg->addWidget(edDutty, 6, 1);
    fqg->addWidget(lbPerUnit, 6, 2);
    auto *testButtons = new QHBoxLayout;
    testButtons->addWidget(btUpdate);
    testButtons->addWidget(sbStopFQG);
    fqg->addLayout(testButtons, 7, 0, 1, 3);
    auto *fqgLayout = new QVBoxLayout(tsFQG);
    fqgLayout->addWidget(GroupBox1);
    fqgLayout->addStretch();
    PageControl1->addTab(tsIODig, LoadText(60362));
    PageControl1->addTab(tsFQG, LoadText(60363));

    auto *buttons = new QDialogButtonBox;
    BitSave = buttons->addButton(LoadText(60000), QDialogButtonBox::ActionRole);
    BitDefault = buttons->addButton(LoadText(60005), QDialogButtonBox::ResetRole);
    BtCpOk = buttons->addButton(LoadText(60001), QDialogButtonBox::AcceptRole);
    BtCancel = buttons->addButton(LoadText(60004), QDialogButtonBox::RejectRole);
    named(BitSave, "BitSave");
    named(BitDefault, "BitDefault");
    named(BtCpOk, "BtCpOk");
    named(BtCancel, "BtCancel");
    BitSave->setEnabled(false);
    connect(BitSave, &QPushButton::clicked, this, [this] { BitSaveClick(); });
    // The link may drop or return while the window is open, with no edit to trigger Collect. The
    // signal covers the stations of the port, hence the filter on m_station.
    if (m_port)
        connect(m_port, &TMplComPort::OnStationState, this, [this](TMplComPort *, int station, int) {
            if (station == m_station)
                UpdateSaveButton();
        });
    connect(BitDefault, &QPushButton::clicked, this, &TfmKiq161::BitDefaultClick);
    connect(BtCpOk, &QPushButton::clicked, this, &TfmKiq161::BtCpOkClick);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);

    // m_panels is handed over here to be filled; the opening callback and PanelText dereference
    // its labels, so the layout has to come first.
    LayOutModuleWindow(*this, PageControl1, buttons, m_panels);

    tmAtualiza = new QTimer(this);
    tmAtualiza->setObjectName(QStringLiteral("tmAtualiza"));
    tmAtualiza->setInterval(RefreshMs);
    connect(tmAtualiza, &QTimer::timeout, this, &TfmKiq161::tmAtualizaTimer);

    // These connections follow the filling of the combo box, because adding the first item already
    // changes its index and would run Collect before any block was loaded.
    connect(cbEnaFQG, &QCheckBox::clicked, this, &TfmKiq161::cbEnaFQGClick);
    connect(cbFQG_O6, &QCheckBox::clicked, this, &TfmKiq161::cbEnaFQGClick);
    connect(cbFQG_I7, &QComboBox::currentIndexChanged, this, &TfmKiq161::cbEnaFQGClick);
    connect(rgMode, &QButtonGroup::idClicked, this, &TfmKiq161::cbEnaFQGClick);
    connect(btUpdate, &QPushButton::clicked, this, &TfmKiq161::btUpdateClick);
    connect(sbStopFQG, &QPushButton::clicked, this, &TfmKiq161::sbStopFQGClick);

    if (const int r = TranslateComponentTree(this))
        ShowMessageId(r);
    PageControl1->setCurrentWidget(tsIODig);

    // The reads wait until the window is shown, so until then m_status is -1 and Modified is
    // false.
    ModuleWait::ReadWhenShown(this, [this] {
        {
            // The inner scope ends the Busy guard before the panels are filled, the first poll
            // starts and Show sets which widgets are enabled.
            ModuleWait::Busy busy(CommandButtons());
            Load();
        }
        if (m_status == 0) {
            m_panels[0]->setText(QString::fromUtf8(R4NG3ModuleName(m_id)));
            // The loaded text is itself the printf format, so a translation has to keep one
            // conversion that takes an int. The same holds for the firmware text.
            m_panels[1]->setText(QString::asprintf(LoadText(16995).toUtf8().constData(), m_hardware));
            m_panels[2]->setText(QString::asprintf(LoadText(16996).toUtf8().constData(), m_firmware));
            m_panels[3]->setText((m_moduleStatus & 0x20) ? QStringLiteral("?") : QString());
            tmAtualizaTimer();
            tmAtualiza->start();
        } else {
            m_panels[3]->setText(LoadText(16994));
            setWindowTitle(LoadText(16997));
        }
        // Runs after a failed load too: Show then fills a short m_work with defaults, and Collect
        // leaves Save disabled because Modified is false for a non-zero status.
        Show();
        Collect();
    });
}

// Defined here rather than in the header, where TKIQ161Protocol and TIOModuleConfig are only
// forward declared: the unique_ptr members need the complete types to delete them.
TfmKiq161::~TfmKiq161() = default;

// Blocks in exec until the window closes. The result is 0 whatever happened inside, so callers
// can't learn from it whether anything was saved.
int TfmKiq161::Create(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii)
{
    TfmKiq161 w(owner, slot, station, port, gii);
    w.exec();
    return 0;
}

// Runs as a chain in which each step needs m_status still 0. m_kiq is created before anything can
// fail, while m_config appears only once the identity and address reads have succeeded;
// BitSaveClick tests m_config for that reason.
void TfmKiq161::Load()
{
    m_kiq = std::make_unique<TKIQ161Protocol>(m_port, m_station);
    m_status = m_kiq->ReadModuleInfo(m_slot, m_id, m_moduleStatus, m_hardware, m_firmware);
    // A different module in the slot stops the load here, before its configuration could be read
    // as a KIQ161 block.
    if (m_status == 0 && m_id != B::Id)
        m_status = 16993;
    QByteArray ioMap, spec;
    if (m_status == 0 && !m_gii)
        m_status = -1;
    if (m_status == 0) {
        // Both guards must span the two reads, so they share this block. The second read asks for
        // PreviousDirectory and therefore has to follow the one that refreshes the directory.
        TGIIPlcAccess::KeptIdentification keep(m_gii);
        TMplComPort::AwaitScope awaited(m_gii->Port());
        m_status = m_gii->ReadIoMap(ControllerFamilies::Third, m_station, ioMap, TGIIPlcAccess::RefreshDirectory);
        if (m_status == 0)
            m_status =
                m_gii->ReadSpecBase(ControllerFamilies::Third, m_station, spec, TGIIPlcAccess::PreviousDirectory);
    }
    if (m_status == 0) {
        m_outputAddress = B::OutputAddress(ioMap, spec, m_slot);
        // An address of 0 means none was found. That isn't a failure: m_status stays 0 and the
        // configuration can be edited, but outputs are neither polled nor toggled.
        if (m_outputAddress) {
            m_outputs = QByteArray(kOutputs, '\0');
            ModuleLine::ReadMemory(m_port, m_station, uint16_t(m_outputAddress), kOutputs,
                               reinterpret_cast<uint8_t *>(m_outputs.data()));
        }
    }
    if (m_status != 0)
        return;
    m_config = std::make_unique<TIOModuleConfig>(m_port, m_station);
    TIOModuleConfig::InitConfig(B::Id, B::Version, m_module, B::Size);
    const int r = m_config->ReadConfig(m_slot, B::Size, m_module);
    if (r == 0 && B::IsOwn(m_module)) {
        // Equal copies make the window start unmodified.
        m_work = m_module;
    } else if (r == 0 || r == TIOModuleConfig::ErrBadChecksum) {
        // A missing, damaged or foreign block: start from the defaults with an unset
        // checksum, so the window counts as modified and closing offers to save it.
        m_work = QByteArray(B::Size, '\0');
        B::SetDefault(m_work);
    } else {
        // With any other read error the status becomes non-zero, so the timer isn't started and no
        // save is offered.
        m_status = r;
        m_work = m_module;
    }
}

// Compares just the first B::Size bytes, so extra bytes in either array don't count as an edit. A
// window whose load failed is never modified.
bool TfmKiq161::Modified() const
{
    return m_status == 0 && m_work.left(B::Size) != m_module.left(B::Size);
}

QString TfmKiq161::PanelText(int panel) const
{
    return panel >= 0 && panel < int(m_panels.size()) ? m_panels[size_t(panel)]->text() : QString();
}

void TfmKiq161::Show()
{
    // The at() calls below need a full block, and m_work is still empty when the load stopped
    // early.
    if (m_work.size() < B::Size)
        B::SetDefault(m_work);
    // setCurrentIndex emits currentIndexChanged for a programmatic change as well, which would
    // enter cbEnaFQGClick and collect half-filled widgets over m_work. The check boxes and radio
    // buttons are connected through click signals, which setChecked doesn't emit.
    m_filling = true;
    const int mode = uint8_t(m_work.at(B::OutputO7));
    const bool enabled = mode != 0;
    for (QWidget *w : std::initializer_list<QWidget *> {cbFQG_O6, lbFQG_I7, cbFQG_I7, lbTest, lbFreq, lbDutty, edFreq,
                                                        edDutty, sbStopFQG, btUpdate, rgModeBox, lbPerUnit, lbFqUnit})
        w->setEnabled(enabled);
    cbEnaFQG->setChecked(enabled);
    cbFQG_O6->setChecked(m_work.at(B::OutputO6) != 0);
    cbFQG_I7->setCurrentIndex(uint8_t(m_work.at(B::InputI7)));
    // Mode 0 also selects button 0, so a block that is switched off shows the first mode, greyed
    // out, and takes it when enabled.
    rgMode->button(mode == B::ModeMonostable ? 1 : 0)->setChecked(true);
    const bool generator = mode == B::ModeGenerator;
    lbFreq->setText(LoadText(generator ? 60364 : 60365));
    lbFqUnit->setText(LoadText(generator ? 60366 : 60367));
    lbDutty->setText(LoadText(generator ? 60368 : 60369));
    lbPerUnit->setText(LoadText(generator ? 60370 : 60371));
    m_filling = false;
}

// Writes the widgets into m_work, the reverse of Show. Calling it with widgets that don't yet
// reflect m_work would overwrite the block with stale settings.
void TfmKiq161::Collect()
{
    if (m_work.size() < B::Size)
        B::SetDefault(m_work);
    B::Collect(m_work, cbEnaFQG->isChecked(), rgMode->checkedId() == 1, cbFQG_O6->isChecked(),
               cbFQG_I7->currentIndex());
    UpdateSaveButton();
}

void TfmKiq161::UpdateSaveButton()
{
    // A save could only fail while the link is down: the button follows it.
    BitSave->setEnabled(Modified() && m_port && m_port->GetStationState(m_station) == TMplComPort::StationOk);
}

void TfmKiq161::cbEnaFQGClick()
{
    if (m_filling)
        return;
    // Collect has to come first, since Show refills the widgets from m_work and would undo the
    // click. Show then adapts the enabled state and the captions to the new mode.
    Collect();
    Show();
}

// Sends the two test values straight to the module. They aren't part of m_work, so a test neither
// marks the window modified nor gets saved.
void TfmKiq161::btUpdateClick()
{
    uint16_t freq = 0, duty = 0;
    // Both fields are checked before anything is sent, so one bad value means no command at all.
    if (!testValue(edFreq->text(), freq) || !testValue(edDutty->text(), duty)) {
        ShowMessageId(TIOModuleAccess::ErrInvalidParams);
        return;
    }
    if (!m_kiq)
        return;
    ModuleWait::Busy busy(CommandButtons());
    if (const int r = m_kiq->StartGenerator(m_slot, freq, duty))
        ControllerFailure::Show(m_port, m_station, r);
}

void TfmKiq161::sbStopFQGClick()
{
    // The fields return to 0 even when there is no protocol object or the stop command fails.
    edFreq->setText(QStringLiteral("0"));
    edDutty->setText(QStringLiteral("0"));
    if (!m_kiq)
        return;
    {
        ModuleWait::Busy busy(CommandButtons());
        if (const int r = m_kiq->StopGenerator(m_slot))
            ControllerFailure::Show(m_port, m_station, r);
    }
    Show();
}

// Saving takes two steps, writing the block and then having the module apply it. m_kiq needs no
// test of its own, because Load creates it before m_config.
int TfmKiq161::BitSaveClick()
{
    if (!m_config)
        return -1;
    int r = 0;
    {
        ModuleWait::Busy busy(CommandButtons());
        r = m_config->WriteConfig(m_slot, B::Size, m_work);
        if (r == 0) {
            // Updated as soon as the write succeeds, even if the apply command then fails: the
            // module already holds the block. The error is still returned, but the window no
            // longer counts as modified.
            m_module = m_work;
            r = m_kiq->ApplyConfig(m_slot);
        }
    }
    // Brings the Save button in line with the new m_module, or leaves it available after a failed
    // write.
    Collect();
    if (r != 0)
        ControllerFailure::Show(m_port, m_station, r);
    return r;
}

QList<QWidget *> TfmKiq161::CommandButtons() const
{
    // gbDO is included because a double click on an output light is a command too; disabling the
    // group disables the lights in it.
    return ModuleWait::CommandBoxes(this) << gbDO;
}

void TfmKiq161::BitDefaultClick()
{
    // The first five bytes of the block keep their contents and everything after them becomes
    // zero. The module itself is untouched until a save.
    m_work.replace(5, B::Size - 5, QByteArray(B::Size - 5, '\0'));
    Show();
    Collect();
}

// The tests run left to right: an unmodified window closes without a question, and an answer other
// than Yes closes it and drops the edits.
void TfmKiq161::BtCpOkClick()
{
    // A save that fails keeps the window open with its edits.
    if (Modified() && ShowMessageId(TextModified) == MrYes && BitSaveClick() != 0)
        return;
    accept();
}

void TfmKiq161::tmAtualizaTimer()
{
    if (m_status != 0 || ModuleWait::CommandRunning(this))
        return;
    // With a tick each 500 ms, an answer that takes 700 ms finds the lights turned to unknown at
    // the second tick; its callback then sets them again. No second request is queued meanwhile.
    if (m_pollPending) {
        // The last answer is late: the lights are not current any more.
        ShowInputs(-1, {});
        ShowOutputs(-1, {});
        return;
    }
    // The answer may arrive after the window has been destroyed. The callback therefore holds a
    // QPointer, which turns null, instead of this.
    QPointer<TfmKiq161> self(this);
    // Set before the request, so that a callback clearing the flag can't be overruled by a later
    // assignment.
    m_pollPending = true;
    const int r = m_kiq->ReadRegistersAsync(m_slot, TKIQ161Protocol::InputRegister, 1, [self](int s, const QByteArray &b) {
        if (!self)
            return;
        self->ShowInputs(s, b);
        self->PollOutputs();
    });
    if (r != 0) {
        // A request that was refused is treated as having no answer to come. If the flag stayed
        // set, later ticks would keep reporting a late answer and never ask again.
        m_pollPending = false;
        ShowInputs(r, {});
        ShowOutputs(r, {});
    }
}

// Second half of a poll round, started by the input answer whatever its status. It clears the flag
// first, so a module without an output address is ready for the next tick.
void TfmKiq161::PollOutputs()
{
    m_pollPending = false;
    if (!m_outputAddress)
        return;
    QPointer<TfmKiq161> self(this);
    m_pollPending = true;
    const int r = m_port->ReadMemoryAsync(m_station, uint16_t(m_outputAddress), kOutputs,
                                          [self](int s, const QByteArray &out) {
                                              if (!self)
                                                  return;
                                              self->m_pollPending = false;
                                              self->ShowOutputs(s, out);
                                          });
    if (r != 0) {
        m_pollPending = false;
        ShowOutputs(r, {});
    }
}

void TfmKiq161::ShowInputs(int r, const QByteArray &b)
{
    // The uint8_t cast matters because -1 stands for unknown: with a signed char, input byte 0x80
    // would become negative and blank the lights. A byte of 0x05 lights inputs 0 and 2.
    const int bits = r == 0 && b.size() == 1 ? uint8_t(b.at(0)) : -1;
    for (int i = 0; i < kOutputs; ++i)
        m_lights[size_t(i)]->SetTrafficLight(bits < 0 ? kLightUnknown : (bits >> i) & 1 ? kLightOn : kLightOff);
}

void TfmKiq161::ShowOutputs(int w, const QByteArray &out)
{
    if (!m_outputAddress)
        return;
    // A short answer counts as a failure, since out.at(j) below needs all eight bytes. With a
    // non-zero status the array isn't read.
    if (w == 0 && out.size() != kOutputs)
        w = -1;
    if (w == 0)
        m_outputs = out;
    for (int j = 0; j < kOutputs; ++j)
        m_lights[size_t(kOutputs + j)]->SetTrafficLight(w != 0 ? kLightUnknown : out.at(j) ? kLightOn : kLightOff);
    // Outputs the block drives, as the module holds its configuration.
    if (m_module.size() >= B::Size && m_module.at(B::OutputO7) != 0) {
        // Indexes 15 and 14 are outputs 7 and 6, after the eight inputs. They are overridden after
        // the loop, which has just set them from memory. Edits not yet saved have no effect here,
        // as m_module is consulted.
        m_lights[15]->SetTrafficLight(kLightUnknown);
        if (uint8_t(m_module.at(B::OutputO6)) == B::Complementary)
            m_lights[14]->SetTrafficLight(kLightUnknown);
    }
}

void TfmKiq161::ToggleOutput(int j)
{
    if (!m_outputAddress) {
        ShowMessageId(16997);
        return;
    }
    ModuleWait::Busy busy(CommandButtons());
    // Reads the outputs afresh instead of using the last poll, which may be out of date by now.
    QByteArray out(kOutputs, '\0');
    if (const int r = ModuleLine::ReadMemory(m_port, m_station, uint16_t(m_outputAddress), kOutputs,
                                         reinterpret_cast<uint8_t *>(out.data()))) {
        ControllerFailure::Show(m_port, m_station, r);
        return;
    }
    // Inverts all bits of the byte, so 0x00 is written as 0xFF and 0xFF as 0x00. Just the byte of
    // output j is written, leaving its neighbours alone.
    const uint8_t inverted = uint8_t(~uint8_t(out.at(j)));
    if (const int r = ModuleLine::WriteMemory(m_port, m_station, uint16_t(m_outputAddress + j), 1, &inverted)) {
        ControllerFailure::Show(m_port, m_station, r);
        return;
    }
    tmAtualizaTimer();
}
