/*
 * Shows controller operands on one tab page per kind, with their descriptions beside them, and
 * writes single values back. GenerationRead sets up the pages, Probe finds how far a page reaches,
 * and from then on tmScan has the visible lines read once a second for ShowScan to display.
 * m_reading admits one of these requests at a time, and ReadEnded starts a probe that had to wait.
 * Answers arrive later, so the callbacks hold a QPointer to the frame, and a scan carries the
 * ScanKey it was asked for and is dropped if the view has moved on.
 */
#include "korvel/online/ui/TfrControllerDump.h"

#include "comm/UnconfirmedWrite.h"
#include "korvel/online/OperandWatch.h"

#include "comm/ControllerSession.h"
#include "comm/DeviceRecords.h"
#include "comm/PortFailureText.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/ladder/TOperandDescription.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <QTimer>
#include <QVBoxLayout>

using OperandValues::Kind;

namespace {

// The line under the page while the controller does not answer.
constexpr int TxStationSilent = 64400;

// Lines are found by block number, so wrapping is off to keep one operand on one line. The memo's
// own vertical bar is hidden because sbDump scrolls through the operands instead.
QPlainTextEdit *memo(QWidget *parent, const char *name)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(13);
    m->setFont(f);
    m->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #fff8dc; color: black; }"
                                    "QPlainTextEdit:disabled { color: #8a8a8a; }"));
    return m;
}

} // namespace

TfrControllerDump::TfrControllerDump(QWidget *parent, const QString &descriptionPath, const ControllerSession &session,
                                     int station)
    : QFrame(parent), m_port(session.Port()), m_station(station)
{
    setObjectName(QStringLiteral("frControllerDump"));
    pnDump = new QWidget(this);
    pnDump->setObjectName(QStringLiteral("pnDump"));
    auto *dumpBox = new QHBoxLayout(pnDump);
    dumpBox->setContentsMargins(0, 0, 0, 0);
    dumpBox->setSpacing(0);
    meDump = memo(pnDump, "meDump");
    // Mouse events of a text edit arrive at its viewport, not at the widget itself.
    meDump->viewport()->installEventFilter(this);
    // One line break makes two lines, the least that Layout needs to measure their distance.
    meDump->setPlainText(QStringLiteral("\n"));
    sbDump = new QScrollBar(Qt::Vertical, pnDump);
    sbDump->setObjectName(QStringLiteral("sbDump"));
    sbDump->setPageStep(20);
    dumpBox->addWidget(meDump);
    dumpBox->addWidget(sbDump);
    meDesc = memo(this, "meDesc");
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(pnDump);
    Splitter1->addWidget(meDesc);
    Splitter1->setStretchFactor(1, 1);
    edBox = new QLineEdit(meDump);
    edBox->setObjectName(QStringLiteral("edBox"));
    edBox->setFrame(false);
    edBox->setFont(meDump->font());
    edBox->setStyleSheet(QStringLiteral("background: yellow; color: black;"));
    edBox->setMaxLength(TfrControllerDump::MaxLines + 20);
    edBox->installEventFilter(this);
    edBox->hide();

    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setShape(QTabBar::RoundedSouth);
    TabControl1->setExpanding(false);
    cbList = new QComboBox(this);
    cbList->setObjectName(QStringLiteral("cbList"));
    cbList->setEditable(true);
    cbList->setInsertPolicy(QComboBox::NoInsert);
    cbList->setMinimumWidth(70);
    cbList->lineEdit()->installEventFilter(this);
    CbPrec = new QComboBox(this);
    CbPrec->setObjectName(QStringLiteral("CbPrec"));
    // An entry's index is its number of decimals: index 3 reads 0.000. The blank entry added
    // behind them, index 7, is the one ShowPage picks for a page without decimals.
    for (int i = 0; i <= 6; ++i)
        CbPrec->addItem(i == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(i, QLatin1Char('0')));
    CbPrec->addItem(QString());
    cbHexa = new QCheckBox(LoadText(19727), this);
    cbHexa->setObjectName(QStringLiteral("cbHexa"));
    btClose = new QPushButton(LoadText(60068), this);
    btClose->setObjectName(QStringLiteral("btClose"));

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(new QLabel(LoadText(60066), this));
    bottom->addWidget(cbList);
    bottom->addWidget(new QLabel(LoadText(60067), this));
    bottom->addWidget(CbPrec);
    bottom->addWidget(cbHexa);
    bottom->addWidget(btClose);
    // Says, while the controller does not answer, which station and port, and that the
    // values are old.
    lbLine = new QLabel(this);
    lbLine->setObjectName(QStringLiteral("lbLine"));
    lbLine->setWordWrap(true);
    lbLine->setStyleSheet(QStringLiteral("color: #c00000;"));
    lbLine->hide();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->addWidget(Splitter1, 1);
    v->addWidget(TabControl1);
    v->addWidget(lbLine);
    v->addLayout(bottom);

    tmScan = new QTimer(this);
    tmScan->setInterval(1000);

    // 1. Translation.
    const int rc = TranslateComponentTree(this);
    if (rc != 0)
        ShowMessageId(rc);
    // 4. Descriptions.
    if (!descriptionPath.isEmpty()) {
        m_desc = std::make_unique<TOperandDescription>();
        if (m_desc->Load(descriptionPath) != 0)
            m_desc.reset();
    }
    // 6. Panel widths.
    pnDump->setMinimumWidth(120);
    m_normalWidth = 185;
    m_textWidth = m_normalWidth + 380;

    connect(TabControl1, &QTabBar::currentChanged, this, &TfrControllerDump::TabChanged);
    // The first operand and the descriptions change at once; the values follow with the next scan.
    // A scan still under way for the old position no longer matches CurrentKey and is dropped.
    connect(sbDump, &QScrollBar::valueChanged, this, [this](int v) {
        page().first = v;
        cbList->setEditText(QString::number(v));
        WriteDescriptions();
    });
    connect(cbHexa, &QCheckBox::toggled, this, [this](bool on) { page().hexOn = on; });
    // Index 7 and pages with precision -1 are passed over, so that showing a page without decimals
    // does not change its setting.
    connect(CbPrec, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (page().precision >= 0 && i >= 0 && i <= 6)
            page().precision = i;
    });
    // The dragged width is kept for the text page or for the other pages together, and TabChanged
    // applies it again.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        HideEdit();
        (page().kind == Kind::X ? m_textWidth : m_normalWidth) = pnDump->width();
    });
    connect(btClose, &QPushButton::clicked, this, [this] {
        if (OnClose)
            OnClose();
    });
    connect(tmScan, &QTimer::timeout, this, &TfrControllerDump::tmScanTimer);
    tmScan->start();
    // The event filter was installed on some widgets before the others existed; until this is set
    // it passes events on without touching them.
    m_ready = true;
    // The pages of the controller's generation, once it has answered; the frame goes on
    // meanwhile.
    m_reading = true;
    // The answer can arrive after the frame has been destroyed, so the callback tests this pointer
    // first.
    QPointer<TfrControllerDump> self(this);
    TGIIPlcAccess *gii = session.GIIPlcAccess();
    const int r = !m_port ? -1
                          : m_port->ReadDeviceGenerationAsync(m_station, [self, gii](int st, int generation) {
                                if (self)
                                    self->GenerationRead(st == 0 ? generation : 0, gii);
                            });
    // A request that could not be started goes on as an answer without a generation, so the pages
    // are set up even without a port.
    if (r != 0)
        GenerationRead(0, gii);
}

// A generation outside 1 to 4 leaves m_generation as it was. Generation 4 gets the pages R, M, L,
// D and X, generations 2 and 3 get R, M, D and X, and generation 1 gets R, M and D.
void TfrControllerDump::GenerationRead(int generation, TGIIPlcAccess *gii)
{
    m_reading = false;
    if (generation >= 1 && generation <= 4)
        m_generation = generation;
    {
        // The pages appear without a page change each.
        const QSignalBlocker blocker(TabControl1);
        QList<Kind> kinds {Kind::R, Kind::M};
        if (m_generation == 4)
            kinds << Kind::L;
        kinds << Kind::D;
        if (m_generation >= 2)
            kinds << Kind::X;
        // Indexed by the value of the kind, not by the position of the tab, which shifts when L is
        // present.
        const int tabText[5] = {22090, 22091, 22093, 22092, 22094};
        for (int i = 0; i < kinds.size(); ++i) {
            // A page's place in m_pages is its tab index; the tab handlers rely on the two staying
            // equal.
            Page &p = m_pages[size_t(i)];
            const Kind k = kinds.at(i);
            p.kind = k;
            p.letter = OperandValues::Letter(k);
            p.size = OperandValues::ValueSize(k);
            p.hexAllowed = k != Kind::R;
            // -1 marks a page that has no decimals to choose.
            p.precision = k == Kind::D ? 3 : -1;
            TabControl1->addTab(LoadText(tabText[int(k)]));
        }
        // The M page first.
        m_tab = 1;
        // With the signals blocked TabChanged does not run, which is why m_tab is set by hand as
        // well.
        TabControl1->setCurrentIndex(1);
    }
    // Text access.
    if (m_generation != 1 && m_port)
        m_gii = gii;
    // A frame that is still hidden is laid out when its window is shown.
    if (isVisible())
        Layout();
}

TfrControllerDump::~TfrControllerDump() = default;

// False for a kind this generation lacks, and also as long as GenerationRead has not added the
// tabs.
bool TfrControllerDump::SelectKind(Kind kind)
{
    for (int i = 0; i < TabControl1->count(); ++i)
        if (m_pages[size_t(i)].kind == int(kind)) {
            TabControl1->setCurrentIndex(i);
            return true;
        }
    return false;
}

// Finds a page's highest index. For texts it is known at once, so ShowPage can go straight on with
// the range; for the other kinds ProbeDone receives it later. If another read is outstanding
// nothing starts, and ReadEnded or the timer has to call again.
void TfrControllerDump::Probe(int tab)
{
    Page &p = m_pages[size_t(tab)];
    if (p.kind == Kind::X) {
        // The texts are counted, not read.
        p.highest = OperandValues::TextCount - 1;
        p.probed = true;
        return;
    }
    // One read of the frame's own at a time: the probe follows the outstanding one.
    if (m_reading)
        return;
    m_reading = true;
    QPointer<TfrControllerDump> self(this);
    // A probe step reads a single operand and passes on its status alone; the value is dropped.
    OperandValues::ProbeHighestAsync(
        [port = m_port, station = m_station, kind = Kind(p.kind)](int index, std::function<void(int)> done) {
            return OperandValues::ReadOperandsAsync(port, station, kind, index, 1,
                                                    [done](int st, const QByteArray &) { done(st); });
        },
        8000,
        [self, tab](const OperandValues::ProbeResult &r) {
            if (self)
                self->ProbeDone(tab, r);
        });
}

void TfrControllerDump::ProbeDone(int tab, const OperandValues::ProbeResult &r)
{
    m_reading = false;
    Page &p = m_pages[size_t(tab)];
    // A controller that did not answer has told nothing of the page: the window says so on
    // its line, and the scan timer probes the page again until it answers.
    if (r.status != 0 && PortFailureText::isLinkFailure(r.status)) {
        // The tab may have changed since the probe began, and the line speaks for the page on
        // view.
        if (tab == m_tab)
            ShowLine(r.status);
        return;
    }
    // A failure that is not one of the link still settles the page: it counts as probed, and the
    // timer does not ask again.
    p.highest = r.highest;
    p.probed = true;
    QPointer<TfrControllerDump> self(this);
    if (r.status != 0)
        ControllerFailure::Show(m_port, m_station, r.status);
    // The frame may have been destroyed while the failure was being shown.
    if (!self)
        return;
    if (tab == m_tab)
        ShowPage();
    ReadEnded();
}

// Probe turns a page away while a read is outstanding, so a tab chosen in that time gets its probe
// from here. Callers must have cleared m_reading first, or nothing starts.
void TfrControllerDump::ReadEnded()
{
    const Page &p = page();
    if (p.kind >= 0 && !p.probed && !m_reading)
        Probe(m_tab);
}

void TfrControllerDump::Layout()
{
    HideEdit();
    // The height of one line as the memo lays it out: the distance of its first two lines.
    const QTextDocument *doc = meDump->document();
    // The font's spacing serves as a fallback when the memo holds fewer than two lines.
    int line = QFontMetrics(meDump->font()).lineSpacing();
    if (doc->blockCount() >= 2)
        line = std::max(1, meDump->cursorRect(QTextCursor(doc->findBlockByNumber(1))).top()
                               - meDump->cursorRect(QTextCursor(doc->firstBlock())).top());
    const int usable = meDump->viewport()->height() - 2 * int(meDump->document()->documentMargin());
    // With 292 usable pixels and a line height of 16, 18 whole lines fit. The result is held
    // between 1 and MaxLines, so later code can count on at least one line.
    m_lines = std::clamp(usable / std::max(1, line), 1, MaxLines);
    if (m_ready && isVisible())
        ShowPage();
}

void TfrControllerDump::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Layout();
}

// Brings the controls in line with the current page and blanks both memos; the values come with
// the next scan. While the range is unknown the scroll bar is disabled, and ProbeDone calls this
// again once the range has been found.
void TfrControllerDump::ShowPage()
{
    Page &p = page();
    if (p.kind < 0)
        return;
    if (!p.probed)
        Probe(m_tab);
    cbHexa->blockSignals(true);
    cbHexa->setChecked(p.hexOn);
    cbHexa->blockSignals(false);
    cbHexa->setEnabled(p.hexAllowed);
    CbPrec->setEnabled(p.precision >= 0);
    CbPrec->setCurrentIndex(p.precision >= 0 ? p.precision : 7);
    const int n = m_lines;
    if (p.highest >= 0) {
        const int h = p.highest;
        // setRange can clamp the value left by the previous page and emit valueChanged, whose
        // handler would store that position as the first operand of this page.
        sbDump->blockSignals(true);
        sbDump->setPageStep(std::max(1, std::min(n, h)));
        // Never past the highest index: the last page ends at it.
        sbDump->setRange(0, std::max(0, h + 1 - n));
        // With highest 99 and 20 lines the bar ends at 80, so a remembered first of 90 becomes 80
        // and the page shows 80 to 99.
        p.first = std::clamp(p.first, 0, sbDump->maximum());
        sbDump->setValue(p.first);
        sbDump->blockSignals(false);
        sbDump->setEnabled(true);
        cbList->setEditText(QString::number(p.first));
    } else {
        sbDump->setRange(0, 0);
        sbDump->setEnabled(false);
        cbList->setEditText(QString());
    }
    // n - 1 line breaks make n empty lines, which also keeps the line distance measurable for
    // Layout when n is at least 2.
    const QString empty(n - 1, QLatin1Char('\n'));
    meDump->setPlainText(empty);
    meDesc->setPlainText(empty);
    if (p.highest >= 0)
        WriteDescriptions();
    // With the focus on the bar, the arrow and page keys move through the operands.
    sbDump->setFocus();
}

void TfrControllerDump::WriteDescriptions()
{
    const Page &p = m_pages[size_t(m_tab)];
    // Without loaded descriptions or a known range the memo keeps the blank lines ShowPage gave
    // it.
    if (!m_desc || p.kind < 0 || p.highest < 0)
        return;
    QStringList lines;
    for (int i = 0; i < m_lines; ++i)
        lines << m_desc->DescriptionText(OperandValues::DescriptionType(Kind(p.kind)), p.first + i);
    meDesc->setPlainText(lines.join(QLatin1Char('\n')));
}

QString TfrControllerDump::ValueLine(const Page &p, int line, bool failed) const
{
    OperandValues::TextStyle style;
    style.hex = p.hexOn;
    // Pages without decimals hold -1, which is raised to 0 for the formatter.
    style.precision = std::max(0, p.precision);
    style.invalid = LoadText(60070);
    style.longHex8 = false;
    QString value;
    // Only a value read for this operand: a failed read of another range shows none.
    if (p.bufferFirst == p.first && (line + 1) * p.size <= p.buffer.size())
        value = OperandValues::ValueText(Kind(p.kind), reinterpret_cast<const uint8_t *>(p.buffer.constData()) + line * p.size,
                                         style);
    return (failed ? QStringLiteral("?") : QString()) + p.letter
        + QStringLiteral("%1\t").arg(p.first + line, 4, 10, QLatin1Char('0')) + value;
}

// The tab, first operand and number of operands the view needs now. It is worked out again when an
// answer arrives, and a difference shows that the user has scrolled or switched meanwhile. With 20
// lines, first 0 and highest 5 the count of a value page is 6; a page without a known range gives
// 0, for which nothing is read.
TfrControllerDump::ScanKey TfrControllerDump::CurrentKey() const
{
    const Page &p = m_pages[size_t(m_tab)];
    ScanKey key {m_tab, p.first, 0};
    if (p.kind < 0 || p.highest < 0)
        return key;
    // Never past the highest index found; the texts leave a line, and one text in
    // hexadecimal fills the page.
    if (p.kind == Kind::X)
        key.count = std::min(p.hexOn ? 1 : m_lines - 1, p.highest - p.first + 1);
    else
        key.count = std::min(m_lines, p.highest - p.first + 1);
    return key;
}

void TfrControllerDump::tmScanTimer()
{
    // A refresh would replace the text under an open edit box, so scanning rests while one is
    // open, during a write and while the frame is hidden.
    if (m_editing || m_command || !isVisible())
        return;
    const Page &p = page();
    if (p.kind < 0 || !m_port)
        return;
    // A page whose probe the line failed is probed again.
    if (!p.probed && !m_reading) {
        Probe(m_tab);
        return;
    }
    if (p.highest < 0)
        return;
    // The page's last read has not answered within a period: what it shows is old.
    if (m_reading) {
        // The memo stays grey until ShowScan gets an answer without a failure.
        m_stale = true;
        meDump->setEnabled(false);
        // A port that went away answers nothing: said at once, not after the time-out.
        if (m_port->PortState() != TMplComPort::PortReady)
            ShowLine(UnspecifiedFailure);
        return;
    }
    StartScan();
}

void TfrControllerDump::ShowLine(int status)
{
    // A failure that is not one of the link, on a port that is ready, means the controller did
    // answer; it hides the line just as status 0 does.
    const bool silent = status != 0
        && (PortFailureText::isLinkFailure(status) || !m_port || m_port->PortState() != TMplComPort::PortReady);
    if (silent)
        lbLine->setText(PortFailureText::silentStation(m_port, m_station, TxStationSilent));
    lbLine->setVisible(silent);
}

void TfrControllerDump::StartScan()
{
    Page &p = page();
    const ScanKey key = CurrentKey();
    if (key.count <= 0)
        return;
    m_reading = true;
    QPointer<TfrControllerDump> self(this);
    if (p.kind == Kind::X) {
        // Texts of another range are not shown for these while they are being read.
        if (p.bufferFirst != p.first) {
            p.buffer.clear();
            p.bufferFirst = p.first;
        }
        // ScanTextDone replaces records in place at row * size, so the buffer has to cover the
        // whole range before the first text arrives. The part added is filled with zero bytes.
        if (p.buffer.size() < qsizetype(key.count) * p.size)
            p.buffer.append(QByteArray(key.count * p.size - p.buffer.size(), '\0'));
        ScanTextDone(key, -1, 0, {}, {}, false);
        return;
    }
    const int r = OperandValues::ReadOperandsAsync(m_port, m_station, Kind(p.kind), key.first, key.count,
                                                   [self, key](int st, const QByteArray &values) {
                                                       if (self)
                                                           self->ScanValuesDone(key, st, values);
                                                   });
    // A read that could not be started is handled as a failed answer, which also clears m_reading
    // so that the timer can try again.
    if (r != 0)
        ScanValuesDone(key, r, {});
}

void TfrControllerDump::ScanValuesDone(const ScanKey &key, int status, const QByteArray &values)
{
    // Cleared before ReadEnded runs, which would start no probe otherwise.
    m_reading = false;
    // Another page or first index was chosen meanwhile: its own read follows.
    if (!(key == CurrentKey())) {
        ReadEnded();
        return;
    }
    Page &p = page();
    // The length must fit as well as the status: 20 operands of 2 bytes have to bring 40 bytes, or
    // the answer counts as failed and the old buffer stays.
    const bool ok = status == 0 && values.size() == qsizetype(key.count) * p.size;
    if (ok) {
        p.buffer = values;
        p.bufferFirst = key.first;
    }
    QStringList lines;
    // After a failure the lines are built from the old buffer and marked, so the last known values
    // remain readable.
    for (int i = 0; i < key.count; ++i)
        lines << ValueLine(p, i, !ok);
    ShowScan(lines, ok ? 0 : status != 0 ? status : UnspecifiedFailure);
    ReadEnded();
}

// The texts are read one after the other, each asked once the one before has answered;
// `row` -1 starts the chain. A text the controller did not give ends it, the rest keeping
// their old bytes marked "?", so that a silent controller costs one time-out per refresh.
void TfrControllerDump::ScanTextDone(const ScanKey &key, int row, int status, const QByteArray &record,
                                     QStringList lines, bool stopped)
{
    // Tested on entry for each text, so a change of view ends the chain as soon as the text under
    // way has been answered.
    if (!(key == CurrentKey())) {
        m_reading = false;
        ReadEnded();
        return;
    }
    Page &p = page();
    const auto shownLine = [&](int i, bool ok) {
        return OperandValues::TextLine(p.first + i, p.buffer.mid(i * p.size, p.size), ok ? QLatin1Char('.') : QLatin1Char('?'));
    };
    if (row >= 0) {
        const bool ok = status == 0;
        // A short record is padded and a long one cut to p.size, so that the records behind it
        // keep their offsets.
        if (ok)
            p.buffer.replace(row * p.size, p.size, record.leftJustified(p.size, '\0', true));
        lines << shownLine(row, ok);
        // IllegalValue concerns this one text: its line is marked and the chain goes on. With 5
        // rows, a different failure at row 2 marks rows 2 to 4 and ends the chain.
        stopped = status != 0 && status != TGIIPlcAccess::IllegalValue;
        if (stopped)
            for (int i = row + 1; i < key.count; ++i)
                lines << shownLine(i, false);
        if (p.hexOn) {
            lines << QString();
            lines << OperandValues::TextHexRows(p.buffer.mid(row * p.size, p.size));
        }
        if (stopped || row + 1 >= key.count) {
            m_reading = false;
            ShowScan(lines, stopped ? status : 0);
            ReadEnded();
            return;
        }
    }
    const int next = row + 1;
    QPointer<TfrControllerDump> self(this);
    // The lines collected so far travel by value in the callback. m_reading stays set from one
    // text to the next, so no probe or new scan gets in between.
    const int r = !m_gii ? -1
                         : m_gii->ReadTextOperandAsync(m_station, p.first + next, OperandValues::TextRecordSize,
                                                       [self, key, next, lines](int st, const QByteArray &text) {
                                                           if (self)
                                                               self->ScanTextDone(key, next, st, text, lines, false);
                                                       });
    if (r != 0)
        ScanTextDone(key, next, r, {}, lines, true);
}

void TfrControllerDump::ShowScan(const QStringList &lines, int status)
{
    const bool ok = status == 0;
    m_stale = !ok;
    meDump->setEnabled(ok);
    ShowLine(status);
    const QString text = lines.join(QLatin1Char('\n'));
    // Setting the text resets the cursor and the selection, so a refresh that brought nothing new
    // leaves the memo alone.
    if (meDump->toPlainText() != text)
        meDump->setPlainText(text);
}

void TfrControllerDump::EditLine(int line)
{
    Page &p = page();
    // The text page shows one line fewer, in step with CurrentKey. A double-click on a blank line
    // below the last operand is ignored by the check that follows.
    const int shown = p.kind == Kind::X ? m_lines - 1 : m_lines;
    if (p.kind < 0 || p.highest < 0 || line < 0 || line >= shown || p.first + line > p.highest)
        return;
    QString text;
    if ((line + 1) * p.size <= p.buffer.size()) {
        const auto *v = reinterpret_cast<const uint8_t *>(p.buffer.constData()) + line * p.size;
        text = p.kind == Kind::X ? OperandValues::RecordText(p.buffer.mid(line * p.size, p.size))
                                 : OperandValues::EditText(Kind(p.kind), v, p.precision, false);
    }
    m_editLine = line;
    edBox->setText(text);
    const QRect r = meDump->cursorRect(QTextCursor(meDump->document()->findBlockByNumber(line)));
    const int left = meDump->fontMetrics().horizontalAdvance(QStringLiteral("R0000  "));
    // edBox is a child of the memo while cursorRect counts from the viewport, hence the viewport's
    // offset. The left edge leaves the operand's name visible.
    edBox->setGeometry(left, r.top() + meDump->viewport()->y(), std::max(40, meDump->width() - left - 2), r.height() + 2);
    // From here on the timer skips its scans until HideEdit.
    m_editing = true;
    edBox->show();
    edBox->setFocus();
    edBox->selectAll();
}

// Closes the edit without writing it, so a caller that needs the typed text has to read it first,
// as EdBoxEnter does.
void TfrControllerDump::HideEdit()
{
    if (edBox)
        edBox->hide();
    m_editing = false;
}

void TfrControllerDump::EdBoxEnter()
{
    if (!m_editing)
        return;
    Page &p = page();
    // Index and text are taken before the edit closes, as the write and the failure message both
    // need them.
    const int index = p.first + m_editLine;
    const QString typed = edBox->text();
    HideEdit();
    QByteArray value;
    // An entry that does not parse is refused before anything is sent; as no command has run,
    // OnCommandEnd is not called either.
    if (!OperandValues::Parse(Kind(p.kind), typed, value)) {
        ShowMessageString(OperandValues::RefusedText(Kind(p.kind), index, typed));
        return;
    }
    // The write is waited for without holding the window: the frame takes no input meanwhile.
    const Kind kind = Kind(p.kind);
    int st = -1;
    if (m_port) {
        // Events are handled while Await waits, so the frame can be gone when it returns; no
        // member may be touched before self has been tested.
        QPointer<TfrControllerDump> self(this);
        m_command = true;
        SetCommandControls(false);
        st = m_port->Await([&](TMplComPort::AsyncDone done) {
            if (kind == Kind::X)
                return m_gii ? m_gii->WriteTextOperandAsync(m_station, index, OperandValues::TextRecordSize, value,
                                                            std::move(done))
                             : -1;
            return OperandValues::WriteOperandAsync(m_port, m_station, kind, index, value, std::move(done));
        });
        if (!self)
            return;
        // Reset before OnCommandEnd, where a window waiting to close tries again and would be put
        // off once more if the command still counted as running.
        m_command = false;
        SetCommandControls(true);
    }
    if (st != 0) {
        QPointer<TfrControllerDump> self(this);
        // The value, the operand and the station, then why; a line that went away names the
        // port from the settings it holds (nothing waits for the line).
        const bool late = UnconfirmedWrite::MayStillApply(st);
        QString text = OperandValues::NotWrittenText(kind, index, typed, m_station, st, m_port);
        if (late)
            text += QLatin1Char('\n') + UnconfirmedWrite::MayStillApplyText();
        ShowMessageBox(text, MkErw, MbFlags::DefButton1);
        if (!self)
            return;
        // A write reported as failed may yet take effect, so the operand is watched once the
        // message has been closed.
        if (late)
            OperandWatch::Watch(this, m_port, m_gii, m_station, kind, index);
    }
    // Reached after success and failure alike, but behind the message box, so a window waiting to
    // close does so once the box is gone.
    if (OnCommandEnd)
        OnCommandEnd();
}

void TfrControllerDump::SetCommandControls(bool enabled)
{
    // Controls disabled one by one (a page without range) stay so when the frame is
    // enabled again.
    setEnabled(enabled);
}

void TfrControllerDump::CbListEnter()
{
    Page &p = page();
    const QString text = cbList->currentText().trimmed();
    bool ok = false;
    int v = text.toInt(&ok);
    // A text that is no number, a negative number or a page without a range puts the first operand
    // shown back into the field.
    if (!ok || v < 0 || p.highest < 0) {
        cbList->setEditText(QString::number(p.first));
        return;
    }
    v = std::min(v, p.highest);
    sbDump->setValue(v);
    cbList->setEditText(QString::number(sbDump->value()));
    // The list keeps the number as typed, not the position the bar was held to.
    if (cbList->findText(text) < 0) {
        cbList->addItem(text);
        cbList->model()->sort(0);
    }
    // Adding to an empty combo box selects the new entry and changes the edit text, so the
    // position is written again.
    cbList->setEditText(QString::number(sbDump->value()));
}

void TfrControllerDump::TabChanged(int tab)
{
    // EdBoxEnter writes to the current page, so an edit left open would go to the same line of the
    // new one.
    HideEdit();
    if (tab < 0 || tab >= int(m_pages.size()))
        return;
    m_tab = tab;
    const bool text = page().kind == Kind::X;
    const int width = text ? m_textWidth : m_normalWidth;
    Splitter1->setSizes({width, std::max(50, Splitter1->width() - width)});
    Layout();
    // Layout already shows the page when the frame is visible; this covers the hidden frame
    // without showing it twice.
    if (!isVisible())
        ShowPage();
}

bool TfrControllerDump::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_ready)
        return QFrame::eventFilter(watched, event);
    if (watched == meDump->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *me = static_cast<QMouseEvent *>(event);
        // EditLine checks the line found. Consuming the event keeps the memo from selecting a word
        // as well.
        EditLine(meDump->cursorForPosition(me->position().toPoint()).blockNumber());
        return true;
    }
    if (watched == edBox) {
        if (event->type() == QEvent::KeyPress) {
            const auto *ke = static_cast<QKeyEvent *>(event);
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                EdBoxEnter();
                return true;
            }
            // Consumed here, so that Escape ends the edit and does not reach the window, which
            // closes on that key.
            if (ke->key() == Qt::Key_Escape) {
                HideEdit();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && edBox->isVisible()) {
            // Leaving the box by mouse or Tab drops the entry unwritten; Return and Enter are the
            // keys that write it.
            HideEdit();
        }
    }
    if (watched == cbList->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(event);
        // Consumed after the jump, so the combo box's own handling of the key does not run on the
        // typed text.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            CbListEnter();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
