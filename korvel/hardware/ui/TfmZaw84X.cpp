/*
 * Displays the status record of a CPU module and keeps it current by polling; nothing here can be
 * edited. Once the window is shown, Open identifies the module, which fixes the record layout, and
 * reads the first record while waiting for the answer. If that succeeds, Timer1 starts and further
 * records are requested asynchronously, using the directory kept from the first read. Both ways
 * end in Show, while a late or failed poll ends in ShowUnknown until a good record arrives. If
 * Open fails, the window reports it and closes, and Create returns the status.
 */
#include "korvel/hardware/ui/TfmZaw84X.h"

#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/hardware/ModuleCatalogues.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// 148 and 150 share one record layout; 144 has a different one with fewer flags.
constexpr int kIdGII = 144, kIdGIII = 148, kIdGIIIRedundant = 150;

// Where a check box takes its bit: record byte, bit, and whether the second-generation
// record has it at all.
struct Flag {
    // Both the index into the CheckBox array and the number in the object name, so it must be
    // unique and within the array.
    int box;
    int caption; // text id
    int byte, bit;
    bool inGII;
};
// The rows are in display order, not box order. A row with inGII false is hidden for the
// second-generation module.
constexpr Flag kOperation[] = {
    {3, 60380, 0, 0, true},
    {6, 60381, 0, 1, true},
    {5, 60382, 0, 2, true},
    {4, 60383, 0, 7, true},
    {2, 60384, 1, 0, true},
    {17, 60385, 1, 1, false},
    {1, 60386, 1, 7, true},
};
// The failure bits are in bytes 2 and 3. Box 15, byte 3 bit 6, is also the bit that makes Show
// mark the third-generation counters as doubtful.
constexpr Flag kFailure[] = {
    {8, 60387, 2, 0, true},
    {9, 60388, 2, 1, true},
    {10, 60389, 2, 2, true},
    {12, 60390, 2, 5, true},
    {13, 60391, 2, 6, true},
    {14, 60392, 2, 7, true},
    {16, 60393, 3, 5, false},
    {15, 60394, 3, 6, true},
    {7, 60395, 3, 7, true},
};

// Counter offsets in the third- and second-generation records.
struct Counters {
    // Byte offsets of 16-bit little-endian words.
    int powerup, hardFail, scan, wdt;
};
constexpr Counters kCountersGIII {4, 6, 8, 10};
constexpr Counters kCountersGII {6, 10, 12, 14};

bool isGIII(int id)
{
    return id == kIdGIII || id == kIdGIIIRedundant;
}

QLabel *valueLabel(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(80);
    return l;
}

} // namespace

TfmZaw84X::TfmZaw84X(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii)
    : QDialog(owner)
    , m_port(port)
    , m_gii(gii)
    , m_station(station)
    , m_slot(slot)
{
    setObjectName(QStringLiteral("TfmZaw84X"));
    setComponentTag(this, 17169);
    setWindowTitle(LoadText(17169));
    setProperty("helpContext", 41510);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto addFlags = [this](QVBoxLayout *box, const auto &flags) {
        for (const Flag &f : flags) {
            auto *c = new QCheckBox(LoadText(f.caption));
            c->setObjectName(QStringLiteral("CheckBox%1").arg(f.box));
            // The clicked signal is not sent by setChecked, so neither a refresh nor the undo in
            // CheckBox1Click calls the handler again.
            connect(c, &QCheckBox::clicked, this, [this, c](bool on) { CheckBox1Click(c, on); });
            CheckBox[size_t(f.box)] = c;
            box->addWidget(c);
        }
    };
    tsOper = new QWidget;
    tsOper->setObjectName(QStringLiteral("tsOper"));
    auto *operLayout = new QVBoxLayout(tsOper);
    auto *counters = new QFormLayout;
    stScan = valueLabel("stScan");
    stPowerup = valueLabel("stPowerup");
    stWdt = valueLabel("stWdt");
    stHardFail = valueLabel("stHardFail");
    auto *scanRow = new QHBoxLayout;
    scanRow->addWidget(stScan);
    scanRow->addWidget(new QLabel(QStringLiteral("uS")));
    scanRow->addStretch();
    counters->addRow(LoadText(60396), scanRow);
    counters->addRow(LoadText(60397), stPowerup);
    counters->addRow(LoadText(60398), stWdt);
    counters->addRow(LoadText(60399), stHardFail);
    operLayout->addLayout(counters);
    addFlags(operLayout, kOperation);
    operLayout->addStretch();
    tsFail = new QWidget;
    tsFail->setObjectName(QStringLiteral("tsFail"));
    auto *failLayout = new QVBoxLayout(tsFail);
    addFlags(failLayout, kFailure);
    failLayout->addStretch();
    PageControl1->addTab(tsOper, LoadText(17200));
    PageControl1->addTab(tsFail, LoadText(17201));
    setComponentTag(tsOper, 17200);
    setComponentTag(tsFail, 17201);

    auto *bar = new QStatusBar;
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // One width for each status panel; m_panels must not have more entries than this. The middle
    // panel takes the spare width.
    const int widths[] = {100, 160, 50};
    for (size_t i = 0; i < m_panels.size(); ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        bar->addWidget(m_panels[i], i == 1 ? 1 : 0);
    }
    auto *buttons = new QDialogButtonBox;
    BtCpOk = buttons->addButton(LoadText(60001), QDialogButtonBox::AcceptRole);
    BtCpOk->setObjectName(QStringLiteral("BtCpOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *v = new QVBoxLayout(this);
    v->addWidget(PageControl1, 1);
    v->addWidget(buttons);
    v->addWidget(bar);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(RefreshMs);
    connect(Timer1, &QTimer::timeout, this, &TfmZaw84X::Timer1Timer);

    // Runs after the widgets are in the window's tree, so that the translation can reach them.
    if (const int r = TranslateComponentTree(this))
        ShowMessageId(r);
    PageControl1->setCurrentWidget(tsOper);

    // Must exist before the deferred read below, since Open uses it.
    m_access = std::make_unique<TIOModuleAccess>(port, station);
    // The window comes up at once; its module is read from its own event loop. One it
    // cannot read says so and closes.
    ModuleWait::ReadWhenShown(this, [this] {
        {
            // The inner block ends the busy state before the failure message and the reject, so it
            // spans only the read.
            ModuleWait::Busy busy({BtCpOk});
            Open();
        }
        if (m_status == 0) {
            // Started only after a good first read, so m_id and m_directory are valid for the
            // polls.
            Timer1->start();
            return;
        }
        ShowMessageId(TextAccessFailed);
        reject();
    });
}

// Each failing step leaves its code in m_status and returns; the caller in the constructor decides
// from that whether to start polling or close.
void TfmZaw84X::Open()
{
    int st = 0, hw = 0, fw = 0;
    m_status = m_access->ReadModuleInfo(0, m_id, st, hw, fw);
    if (m_status != 0)
        return;
    if (isGIII(m_id)) {
        m_panels[0]->setText(QString::fromUtf8(R4NG3ModuleName(m_id)));
    } else if (m_id == kIdGII) {
        m_panels[0]->setText(QString::fromUtf8(R4NModuleName(m_id)));
    } else {
        // An answering module of another type is an error too, since no record layout is known for
        // it.
        m_status = ErrInvalidModule;
        m_panels[2]->setText(LoadText(TextIncompatible));
        return;
    }
    QByteArray record;
    m_status = ReadStatus(record);
    if (m_status != 0)
        return;
    Show(record);
}

TfmZaw84X::~TfmZaw84X() = default;

int TfmZaw84X::Create(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii)
{
    TfmZaw84X w(owner, slot, station, port, gii);
    // Blocks until the window closes, after which the status is still readable because the window
    // is a local object.
    w.exec();
    return w.Status();
}

QString TfmZaw84X::PanelText(int panel) const
{
    return panel >= 0 && panel < int(m_panels.size()) ? m_panels[size_t(panel)]->text() : QString();
}

// Reads one record while waiting and refreshes the station's directory. The directory is copied
// out while the identification is still being kept, so it is the one belonging to this station.
int TfmZaw84X::ReadStatus(QByteArray &record)
{
    const ControllerFamily *family = Family();
    if (!family)
        return ErrInvalidModule;
    if (!m_gii)
        return -1;
    // The station may be another CPU's: the session's users keep the device they identified.
    TGIIPlcAccess::KeptIdentification keep(m_gii);
    TMplComPort::AwaitScope awaited(m_gii->Port());
    const int r = m_gii->ReadStatus(*family, m_station, record, TGIIPlcAccess::RefreshDirectory);
    // The polls read the record where this station's directory puts it.
    m_directory = m_gii->Directory;
    return r;
}

// Null for an unknown module id, which callers must test before using the result.
const ControllerFamily *TfmZaw84X::Family() const
{
    // Both third-generation CPU modules carry the third-generation record.
    return isGIII(m_id) ? &ControllerFamilies::Third : m_id == kIdGII ? &ControllerFamilies::Second : nullptr;
}

// Keeps at most one request under way: a tick that finds the last one unanswered sends nothing.
void TfmZaw84X::Timer1Timer()
{
    const ControllerFamily *family = Family();
    if (m_status != 0 || !family || !m_gii)
        return;
    if (m_pollPending) {
        // The last answer is late: what the window shows is not current any more.
        ShowUnknown();
        return;
    }
    // The answer may arrive after the window is destroyed; the guarded pointer is then null and
    // the callback returns without touching it.
    QPointer<TfmZaw84X> self(this);
    int r = 0;
    {
        TGIIPlcAccess::KeptIdentification keep(m_gii);
        // Other users of the session may have left another station's directory there, so this
        // window's own is put in before the request.
        m_gii->Directory = m_directory;
        r = m_gii->ReadStatusAsync(*family, m_station, [self](int status, const QByteArray &record) {
            if (!self)
                return;
            self->m_pollPending = false;
            if (status == 0)
                self->Show(record);
            else
                self->ShowUnknown();
        });
    }
    // The request did not start, so the pending flag stays down and the next tick tries again.
    if (r != 0) {
        ShowUnknown();
        return;
    }
    // Raised only once the request is accepted, which relies on the answer coming after
    // ReadStatusAsync has returned.
    m_pollPending = true;
}

void TfmZaw84X::ShowUnknown()
{
    for (QLabel *l : {stPowerup, stHardFail, stWdt, stScan})
        l->setText(QStringLiteral("?"));
    // Greys the check boxes, which keep their last state; Show enables both pages again.
    tsOper->setEnabled(false);
    tsFail->setEnabled(false);
}

void TfmZaw84X::Show(const QByteArray &record)
{
    const bool third = isGIII(m_id);
    // The second-generation need is the end of its last counter: 14 + 2 = 16 bytes. A shorter
    // record is ignored and the window keeps what it shows.
    const int need = third ? int(ControllerFamilies::Third.statusSize) : kCountersGII.wdt + 2;
    if (record.size() < need)
        return;
    const LeReader r(record);
    tsOper->setEnabled(true);
    tsFail->setEnabled(true);
    m_refreshing = true;
    const auto showFlags = [&](const auto &flags) {
        for (const Flag &f : flags) {
            QCheckBox *c = CheckBox[size_t(f.box)];
            c->setVisible(third || f.inGII);
            // For example, a first byte of 0x82 has bits 1 and 7 set and checks boxes 6 and 4.
            c->setChecked((r.u8At(f.byte) >> f.bit) & 1);
        }
    };
    showFlags(kOperation);
    showFlags(kFailure);
    const Counters at = third ? kCountersGIII : kCountersGII;
    // When this bit is set, the three event counters get a question mark in front, so 12 shows as
    // "? 12"; the scan time is not affected.
    const bool unsure = third && (r.u8At(3) & 0x40);
    const QString counter = unsure ? QStringLiteral("? %1") : QStringLiteral("%1");
    stPowerup->setText(counter.arg(r.u16At(at.powerup)));
    stHardFail->setText(counter.arg(r.u16At(at.hardFail)));
    stWdt->setText(counter.arg(r.u16At(at.wdt)));
    stScan->setText(QString::number(r.u16At(at.scan)));
    // Only the third-generation record has the clock here; in the other layout bytes 12 to 15 are
    // counters. The year byte counts from 1900, so 105 gives 2005.
    if (third)
        m_panels[1]->setText(QString::asprintf("%02d/%02d/%04d  %02d:%02d:%02d", r.u8At(15), r.u8At(16),
                                               r.u8At(17) + 1900, r.u8At(14), r.u8At(13), r.u8At(12)));
    m_refreshing = false;
}

// By the time of this call the box has already toggled, so the opposite of the reported state is
// what the record said.
void TfmZaw84X::CheckBox1Click(QCheckBox *box, bool checked)
{
    if (m_refreshing)
        return;
    // The boxes show the record only: a user's click is undone.
    box->setChecked(!checked);
}
