/*
 * Shows how much memory the compiled program takes and, for controllers of generations 2 to 4,
 * live figures polled from the station. The table is filled once from the statistics, and its
 * selected rows decide what the pie adds up. The live side is a chain of asynchronous reads: the
 * timer calls ReadLiveStatus, which posts a status read, preceded by an identification read where
 * the link lacks the base directory, and the answer ends in ShowLiveStatus or ShowUnknown.
 * m_reading marks that chain as outstanding and keeps a second one from starting. The answers hold
 * the window through a QPointer, since it may be closed before they arrive.
 */
#include "korvel/online/ui/TFmStat.h"

#include "comm/ControllerSession.h"
#include "comm/PortFailureText.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/project/ProjectEnv.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// ReadStatusAsync's refusal when the link has no base directory with a status base.
constexpr int NoDirectory = -1;
// Why the live fields are unknown.
constexpr int TextAnswerLate = 60110, TextNoStatusBase = 60111, TextReadFailed = 60112, TextReadFailedBecause = 60113;
// The station does not answer (the main window took the link as lost).
constexpr int TextStationSilent = 64402;

} // namespace

void TPieGauge::setMaxValue(qint64 total)
{
    m_total = total;
    update();
}

void TPieGauge::setProgress(qint64 used)
{
    m_used = used;
    update();
}

void TPieGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The largest centred square that leaves a small margin: a 120 by 120 widget gives a circle
    // 116 across.
    const int side = std::min(width(), height()) - 4;
    const QRect r((width() - side) / 2, (height() - side) / 2, side, side);
    p.setPen(Qt::black);
    p.setBrush(QColor(0, 128, 0));
    p.drawEllipse(r);
    // A total of 0 gives an empty pie instead of a division by zero, and use beyond the total
    // stops at a full one.
    const double share = m_total > 0 ? std::clamp(double(m_used) / double(m_total), 0.0, 1.0) : 0.0;
    p.setBrush(QColor(0, 255, 0));
    // Qt counts pie angles in sixteenths of a degree, counterclockwise from three o'clock. The pie
    // thus starts at twelve, and the negative span runs clockwise: a share of 0.25 spans -1440, a
    // quarter turn.
    p.drawPie(r, 90 * 16, -int(share * 360 * 16));
    // The percentage is cut, not rounded, so a share of 0.999 reads 99% and 100% appears just for
    // a full pie.
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1%").arg(int(share * 100)));
}

// The three pointers are kept as given and must outlive the window. Statistics and session may be
// null, which gives zeros and no live status; env is used unconditionally and must not be.
TFmStat::TFmStat(QWidget *owner, const CompileStatistics *statistics, ProjectEnv *env,
                 const ControllerSession *session)
    : QDialog(owner), m_statistics(statistics), m_env(env), m_session(session)
{
    setProperty("helpContext", HelpContext);
    setComponentTag(this, 46800);
    auto *grid = new QGridLayout(this);
    SgStatics = new QTableWidget(7, 2, this);
    SgStatics->horizontalHeader()->hide();
    SgStatics->verticalHeader()->hide();
    SgStatics->verticalHeader()->setDefaultSectionSize(24);
    SgStatics->setSelectionBehavior(QAbstractItemView::SelectRows);
    SgStatics->setSelectionMode(QAbstractItemView::ContiguousSelection);
    SgStatics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SgStatics->setFixedSize(420, 7 * 24 + 4);
    connect(SgStatics, &QTableWidget::itemSelectionChanged, this, &TFmStat::SgStaticsClick);
    grid->addWidget(SgStatics, 0, 0, 1, 4);
    CGauge1 = new TPieGauge(this);
    CGauge1->setFixedSize(120, 120);
    grid->addWidget(CGauge1, 0, 4, 3, 1);

    // Tag 0 makes a label without a caption to translate, for the figures that the code fills in.
    auto label = [this](int tag) {
        auto *l = new QLabel(this);
        if (tag)
            setComponentTag(l, tag);
        return l;
    };
    grid->addWidget(label(46801), 1, 0);
    LbUsed = label(0);
    grid->addWidget(LbUsed, 1, 1);
    grid->addWidget(label(46802), 1, 2);
    LbDisp = label(0);
    grid->addWidget(LbDisp, 1, 3);
    LbScanTitle = label(46803);
    grid->addWidget(LbScanTitle, 2, 0);
    lbScan = label(0);
    grid->addWidget(lbScan, 2, 1);
    LbCounterWdt = label(46804);
    grid->addWidget(LbCounterWdt, 3, 0);
    stWdt = label(0);
    grid->addWidget(stWdt, 3, 1);
    LbCounterRst = label(46805);
    grid->addWidget(LbCounterRst, 3, 2);
    stRst = label(0);
    grid->addWidget(stRst, 3, 3);
    // The live fields stay greyed until the first status arrives and ShowLiveStatus enables them.
    for (QWidget *w : {static_cast<QWidget *>(LbScanTitle), static_cast<QWidget *>(lbScan),
                       static_cast<QWidget *>(LbCounterWdt), static_cast<QWidget *>(stWdt),
                       static_cast<QWidget *>(LbCounterRst), static_cast<QWidget *>(stRst)})
        w->setEnabled(false);
    lbLiveCause = new QLabel(this);
    lbLiveCause->setObjectName(QStringLiteral("lbLiveCause"));
    lbLiveCause->setWordWrap(true);
    lbLiveCause->hide();
    grid->addWidget(lbLiveCause, 4, 0, 1, 4);
    auto *ok = new QPushButton(this);
    setComponentTag(ok, 45597);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    grid->addWidget(ok, 4, 4);
    Timer1 = new QTimer(this);
    Timer1->setInterval(TimerMs);
    connect(Timer1, &QTimer::timeout, this, &TFmStat::Timer1Timer);

    // Needs the tags set above, and comes before FormCreate, which fills the table and may already
    // post a read.
    const int translated = TranslateComponentTree(this);
    if (translated != 0)
        ShowMessageId(translated);
    FormCreate();
}

// Asked of the environment on each call, because it can change while the window is open; a lost
// link sets it to 0.
int TFmStat::generation() const
{
    return m_env->Generation;
}

int TFmStat::station() const
{
    // The linked station (the supervisor's), which may differ from the settings' one.
    return m_session ? m_session->Station(m_env->Station) : m_env->Station;
}

// Numbers the figures from 1: 1 to 6 are bytes used, 7 to 10 the sizes they are measured against.
// A number outside that range, or missing statistics, gives 0.
int32_t TFmStat::value(int n) const
{
    if (!m_statistics)
        return 0;
    const int32_t values[10] = {m_statistics->nvramOperandBytes, m_statistics->ramOperandBytes,
                                m_statistics->codeBytes,         m_statistics->tableBytes,
                                m_statistics->flashBytes,        m_statistics->terminalBytes,
                                m_statistics->nvramSize,         m_statistics->ramSize,
                                m_statistics->codeAreaSize,      m_statistics->fixedSize};
    return n >= 1 && n <= 10 ? values[n - 1] : 0;
}

void TFmStat::FormCreate()
{
    SgStatics->setColumnWidth(0, 188);
    SgStatics->setColumnWidth(1, SgStatics->width() - 188 - 6);
    // Generation 0, with no controller identified, is laid out like the first.
    const bool first = generation() <= 1;
    const struct {
        int label;
        int value; // the record's value, 0 for none
        bool firstOnly;
    } rows[7] = {{40263, 0, false}, {40265, 3, false}, {40266, 4, true}, {40267, 6, false},
                 {40268, 1, false}, {40269, 2, true},  {40270, 5, false}};
    // The first generation's data in the code area and its RAM carry their figures;
    // later generations have neither row.
    for (int r = 0; r < 7; ++r) {
        const bool shown = !rows[r].firstOnly || first;
        // Rows are hidden, not left out, because UpdateGauge tells the areas apart by row number.
        SgStatics->setRowHidden(r, !shown);
        SgStatics->setItem(r, 0, new QTableWidgetItem(shown ? LoadText(rows[r].label) : QString()));
        QString v;
        if (r == 0)
            v = LoadText(40264);
        else if (rows[r].value && shown)
            v = QString::number(value(rows[r].value));
        SgStatics->setItem(r, 1, new QTableWidgetItem(v));
    }
    // Starts the pie on the code row, before the user has selected anything.
    UpdateGauge(1, 1);
    ReadLiveStatus();
    // Decided once, at opening: a window opened at generation 0 or 1 does not poll.
    if (generation() > 1)
        Timer1->start();
}

void TFmStat::SgStaticsClick()
{
    const QList<QTableWidgetSelectionRange> ranges = SgStatics->selectedRanges();
    // Clearing the selection leaves the pie and both figures as they were.
    if (ranges.isEmpty())
        return;
    UpdateGauge(ranges.front().topRow(), ranges.front().rowCount());
}

void TFmStat::UpdateGauge(int firstRow, int rowCount)
{
    // Row 2 with a count of 3 covers rows 2 to 4.
    const int last = firstRow + rowCount - 1;
    auto selected = [&](int row) { return row >= firstRow && row <= last; };
    const bool first = generation() <= 1;
    qint64 used = 0, total = 0;
    // Code, tables and, in the first generation, terminal texts share one code area, whose size
    // may enter the total once. With 3000, 500 and 200 bytes in an area of 8000, rows 1 to 3 give
    // 3700 of 8000, not of 24000.
    bool codeTaken = false;
    if (firstRow == 1) {
        used = value(3);
        total = value(9);
        codeTaken = true;
    }
    // The test on the generation keeps a hidden row from adding to the sums when a range spans it.
    if (first && selected(2)) {
        used += value(4);
        if (!codeTaken)
            total += value(9);
        codeTaken = true;
    }
    if (selected(3)) {
        used += value(6);
        // Later generations keep these texts in an area of their own, so its size is added whether
        // or not the code area was counted.
        if (!first)
            total += LaterTextArea;
        else if (!codeTaken)
            total += value(9);
    }
    if (selected(4)) {
        used += value(1);
        total += value(7);
    }
    if (first && selected(5)) {
        used += value(2);
        total += value(8);
    }
    if (selected(6)) {
        used += value(5);
        total += value(10);
    }
    const QString unit = LoadText(46809);
    LbUsed->setText(QStringLiteral("%1 %2").arg(used).arg(unit));
    LbDisp->setText(QStringLiteral("%1 %2").arg(total).arg(unit));
    CGauge1->setProgress(0);
    CGauge1->setMaxValue(total);
    CGauge1->setProgress(used);
}

void TFmStat::ReadLiveStatus()
{
    const int g = generation();
    TGIIPlcAccess *access = m_session ? m_session->GIIPlcAccess() : nullptr;
    // Remembered so that a later loss of the link can be told from a window that never had live
    // data; the latter keeps its greyed fields.
    if (g >= 2 && g <= 4 && access)
        m_liveGeneration = g;
    // A link taken as lost forgets the controller's generation: the fields shown from it
    // are no longer the controller's, and the window says so until it is back.
    if (m_liveGeneration > 1 && (g == 0 || !access || !stationAnswers())) {
        // While a read is still out, its answer or failure will settle the fields.
        if (!m_reading)
            ShowSilent();
        return;
    }
    // Other generations have no live status here, and without access there is nothing to ask.
    if (g < 2 || g > 4 || !access)
        return;
    // One read of the window's own at a time; one still unanswered a period later shows
    // the fields as unknown until it answers.
    if (m_reading) {
        ShowUnknown();
        return;
    }
    int r = PostStatusRead();
    if (r == NoDirectory) {
        // Nobody has read the controller's base directory on this link yet (the link's
        // identification of the earlier generations does not): it is read first.
        QPointer<TFmStat> self(this);
        // m_reading covers both reads of this chain. If the identification succeeds and the status
        // read is posted, the flag stays set until that second answer clears it; a failure at
        // either step clears it here.
        r = access->ReadIdentificationAsync(station(), [self](int r) {
            if (!self)
                return;
            if (r == 0)
                r = self->PostStatusRead();
            if (r != 0) {
                self->m_reading = false;
                self->ShowUnknown(r);
            }
        });
    }
    // Nothing was posted, so m_reading stays false and the next timer tick tries again.
    if (r != 0) {
        ShowUnknown(r);
        return;
    }
    m_reading = true;
}

// Also runs from the identification's answer, by which time the link may have changed, so access
// and generation are fetched anew.
int TFmStat::PostStatusRead()
{
    TGIIPlcAccess *access = m_session ? m_session->GIIPlcAccess() : nullptr;
    if (!access)
        return NoDirectory;
    const int g = generation();
    QPointer<TFmStat> self(this);
    // The generation is captured with the request, so the answer is decoded by the layout it was
    // asked for even if the environment has moved on.
    return access->ReadStatusAsync(LaterFamily(g), station(), [self, g](int r, const QByteArray &status) {
        if (!self)
            return;
        self->m_reading = false;
        if (r != 0)
            self->ShowUnknown(r);
        else
            self->ShowLiveStatus(g, status);
    });
}

bool TFmStat::stationAnswers() const
{
    const TMplComPort *port = m_session ? m_session->Port() : nullptr;
    return port && port->PortState() == TMplComPort::PortReady;
}

void TFmStat::ShowSilent()
{
    for (QLabel *l : {lbScan, stWdt, stRst})
        l->setText(QStringLiteral("?"));
    lbLiveCause->setText(PortFailureText::silentStation(m_session ? m_session->Port() : nullptr, station(),
                                                        TextStationSilent));
    lbLiveCause->show();
}

// Takes 0 for a late answer, NoDirectory for a missing status base, and otherwise a read status,
// which is also looked up as a string id.
void TFmStat::ShowUnknown(int cause)
{
    for (QLabel *l : {lbScan, stWdt, stRst})
        l->setText(QStringLiteral("?"));
    QString why = LoadText(cause == 0 ? TextAnswerLate : cause == NoDirectory ? TextNoStatusBase : cause);
    StripMessageKind(why);
    // A status without a text of its own is shown by number. For one that has a text, the string
    // loaded above serves just as this test, and causeOnPort words the message.
    if (why.isEmpty())
        why = LoadText(TextReadFailed).arg(cause);
    else if (cause != 0 && cause != NoDirectory)
        // After the colon, as a clause; a line that went away names the port.
        why = LoadText(TextReadFailedBecause)
                  .arg(PortFailureText::causeOnPort(m_session ? m_session->Port() : nullptr, cause, station()));
    lbLiveCause->setText(why);
    lbLiveCause->show();
}

// Generation 4 has a layout of its own: scan time at byte 8, watchdog count at 10 and reset count
// at 4, against 12, 14 and 6 for generations 2 and 3.
void TFmStat::ShowLiveStatus(int generation, const QByteArray &status)
{
    const bool third = generation == 4;
    lbLiveCause->hide();
    lbLiveCause->clear();
    // Scaled by a thousandth and shown with two decimals: a raw 1234 reads "1.23".
    lbScan->setText(QString::asprintf("%.2f", LeReader(status).u16At(third ? 8 : 12) * 0.001));
    // Five places hold the largest 16-bit count, 65535, and pad smaller ones: 42 reads "00042".
    stWdt->setText(QString::asprintf("%05d", LeReader(status).u16At(third ? 10 : 14)));
    stRst->setText(QString::asprintf("%05d", LeReader(status).u16At(third ? 4 : 6)));
    for (QWidget *w : {static_cast<QWidget *>(LbScanTitle), static_cast<QWidget *>(lbScan),
                       static_cast<QWidget *>(LbCounterWdt), static_cast<QWidget *>(stWdt),
                       static_cast<QWidget *>(LbCounterRst), static_cast<QWidget *>(stRst)})
        w->setEnabled(true);
}
