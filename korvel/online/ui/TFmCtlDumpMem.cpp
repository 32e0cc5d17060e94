#include "korvel/online/ui/TFmCtlDumpMem.h"

#include "comm/UnconfirmedWrite.h"

#include <algorithm>
#include <utility>

#include "comm/PortFailureText.h"
#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "korvel/online/MemoryDump.h"
#include "korvel/online/ToolLinkWatch.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The window's line under the dump when it cannot read.
constexpr int TxReadFailed = 59153, TxNoAnswer = 64400, TxWriteFailed = 59620;
// A change refused before anything was written; bytes written and read back.
constexpr int TxLineRefused = 62300, TxWrittenChecked = 62301, TxWrittenDiffers = 62302;
constexpr int TxSendFailedNote = 60773, TxTooManyNote = 60069;
// A write that went out and was not confirmed: its line under the dump and its memo note.
constexpr int TxWriteUnconfirmed = 65205, TxUnconfirmedNote = 65206;

QString hexByte(char c)
{
    return QString::asprintf("%02Xh", unsigned(uint8_t(c)));
}

} // namespace

TFmCtlDumpMem::TFmCtlDumpMem(QWidget *mainWindow, int station, TMplComPort *port)
    : QDialog(mainWindow, Qt::Tool), m_station(station), m_port(port)
{
    setObjectName(QStringLiteral("FmCtlDumpMem"));
    setWindowTitle(LoadText(60060));
    setProperty("helpContext", 41460);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QString lime = QStringLiteral("background: black; color: lime;");

    StaticText2 = new QLabel(
        QStringLiteral("      [-------------------- HEXA ---------------------] [---- ASCII -----]"), this);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StaticText2->setFont(fixed);
    StaticText2->setStyleSheet(lime);
    MemoM = new QPlainTextEdit(this);
    MemoM->setObjectName(QStringLiteral("MemoM"));
    MemoM->setReadOnly(true);
    MemoM->setFrameShape(QFrame::NoFrame);
    MemoM->setFont(fixed);
    // An old dump (the controller did not answer) is greyed.
    MemoM->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: lime; }"
                                        " QPlainTextEdit:disabled { color: #3c783c; }"));
    MemoM->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoM->setPlainText(QStringLiteral("\n"));
    const QFontMetrics fm(fixed);
    MemoM->setMinimumSize(fm.horizontalAdvance(QString(76, QLatin1Char('0'))) + 16, 16 * fm.lineSpacing() + 12);
    StaticText2->setMinimumWidth(MemoM->minimumWidth());
    ScrollBar1 = new QScrollBar(Qt::Vertical, this);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1->setRange(0, 50);
    ScrollBar1->setPageStep(50);
    ScrollBar1->setValue(25);
    connect(ScrollBar1, &QScrollBar::actionTriggered, this, &TFmCtlDumpMem::ScrollBar1Scroll);

    CbM = new QComboBox(this);
    CbM->setObjectName(QStringLiteral("CbM"));
    CbM->setProperty("tag", 2);
    CbM->setEditable(true);
    CbM->setInsertPolicy(QComboBox::NoInsert);
    CbM->setEditText(QStringLiteral("0"));
    // Return in the address box dumps from the address: the box (the focus widget) and
    // its line edit both see the key first.
    CbM->installEventFilter(this);
    CbM->lineEdit()->installEventFilter(this);
    connect(CbM, &QComboBox::activated, this, &TFmCtlDumpMem::SelectAddMem);
    CbEnaRef = new QCheckBox(LoadText(60062), this);
    CbEnaRef->setObjectName(QStringLiteral("CbEnaRef"));
    connect(CbEnaRef, &QCheckBox::toggled, this, &TFmCtlDumpMem::CbEnaRefClick);
    btChange = new QPushButton(LoadText(60063), this);
    btChange->setObjectName(QStringLiteral("btChange"));
    // No button is the dialog's default: Return never starts or sends a change.
    btChange->setAutoDefault(false);
    connect(btChange, &QPushButton::clicked, this, &TFmCtlDumpMem::btChangeClick);
    BtCpOk = new QPushButton(LoadText(60064), this);
    BtCpOk->setObjectName(QStringLiteral("BtCpOk"));
    BtCpOk->setAutoDefault(false);
    connect(BtCpOk, &QPushButton::clicked, this, [this] { done(1); });
    meChange = new QPlainTextEdit(this);
    meChange->setObjectName(QStringLiteral("meChange"));
    meChange->setFont(fixed);
    meChange->setMaximumWidth(220);
    meChange->hide();

    auto *dump = new QGridLayout;
    dump->setSpacing(0);
    dump->addWidget(StaticText2, 0, 0);
    dump->addWidget(MemoM, 1, 0);
    dump->addWidget(ScrollBar1, 1, 1);
    auto *top = new QHBoxLayout;
    top->addLayout(dump);
    top->addWidget(meChange);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(LoadText(60061), this));
    bottom->addWidget(CbM);
    bottom->addWidget(CbEnaRef);
    bottom->addStretch();
    bottom->addWidget(btChange);
    bottom->addWidget(BtCpOk);
    LbStatus = new QLabel(this);
    LbStatus->setObjectName(QStringLiteral("LbStatus"));
    LbStatus->setWordWrap(true);
    LbStatus->setStyleSheet(QStringLiteral("color: #c00000;"));
    // Room for two lines kept, so that a failure said does not squeeze the dump.
    LbStatus->setMinimumHeight(2 * LbStatus->fontMetrics().lineSpacing() + 4);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(LbStatus);
    v->addLayout(bottom);

    // The main window's poll stands aside while this window is open: the window keeps
    // the link supervised, shows a lost controller and dumps again when it is back.
    Watch = new ToolLinkWatch(this, port, station, [this] { return m_reading; });
    connect(Watch, &ToolLinkWatch::LinkChanged, this, [this](bool linked) {
        if (!linked)
            showOffline();
        else if (m_stale && !m_reading)
            Dump();
    });

    TimerDumpMem = new QTimer(this);
    TimerDumpMem->setInterval(2000);
    connect(TimerDumpMem, &QTimer::timeout, this, &TFmCtlDumpMem::TimerDumpMemTimer);
    TimerDumpMem->start();

    const int rc = TranslateComponentTree(this);
    if (rc != 0)
        ShowMessageId(rc);
}

void TFmCtlDumpMem::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_start = 0;
    m_autoRefresh = false;
    // The window opens on the dump from address 0, read once it is on screen.
    QMetaObject::invokeMethod(this, &TFmCtlDumpMem::Dump, Qt::QueuedConnection);
}

void TFmCtlDumpMem::Dump()
{
    if (!m_port)
        return;
    // One read of the window's own at a time: one asked meanwhile (another address, bytes
    // written) follows once the outstanding one has answered.
    if (m_reading) {
        m_again = true;
        return;
    }
    // A controller known not to answer is not waited for: the window says so, and the
    // link watch dumps again once it answers.
    if (!Watch->Linked()) {
        showOffline();
        return;
    }
    const uint16_t start = m_start;
    QPointer<TFmCtlDumpMem> self(this);
    m_reading = true;
    m_again = false;
    // A page that runs past FFFFh is read in two pieces, the second from 0000h; the
    // window goes on while the port's worker waits for the controller.
    const int r = MemoryDump::ReadSplitAtWrap(
        start, MemoryDump::PageBytes,
        [port = m_port, station = m_station](uint16_t at, int n, MemoryDump::ReadDone done) {
            return port->ReadMemoryAsync(station, at, n, std::move(done));
        },
        [self, start](int status, const QByteArray &bytes) {
            if (self)
                self->PageRead(start, status, bytes);
        });
    if (r != 0)
        PageRead(start, r, {});
}

void TFmCtlDumpMem::PageRead(uint16_t start, int r, const QByteArray &bytes)
{
    m_reading = false;
    // Closed meanwhile: nothing to show.
    if (!isVisible())
        return;
    // Another page was asked, or bytes were written, while this answer was outstanding.
    if (m_again || start != m_start) {
        m_again = false;
        Dump();
        return;
    }
    if (r != 0) {
        // The last dump stays, greyed, and the window says why it is old.
        markStale(LoadText(TxReadFailed)
                      .arg(m_station)
                      .arg(QString::asprintf("%04X", unsigned(start)), PortFailureText::causeOnPort(m_port, r, m_station)));
        return;
    }
    m_stale = false;
    MemoM->setEnabled(true);
    LbStatus->clear();
    LbStatus->setToolTip(QString());
    MemoM->setPlainText(MemoryDump::Lines(start, bytes).join(QLatin1Char('\n')));
    if (!m_written.values.isEmpty())
        checkWritten(start, bytes);
}

void TFmCtlDumpMem::checkWritten(uint16_t start, const QByteArray &page)
{
    const Written written = std::exchange(m_written, {});
    // The dump was moved elsewhere before the bytes came back: nothing to compare.
    if (start != written.start)
        return;
    const QString from = QString::asprintf("%04X", unsigned(start));
    for (qsizetype i = 0; i < written.values.size() && i < page.size(); ++i) {
        if (page.at(i) != written.values.at(i)) {
            say(LoadText(TxWrittenDiffers)
                    .arg(written.values.size())
                    .arg(from, hexByte(page.at(i)), QString::asprintf("%04X", unsigned(uint16_t(start + i))),
                         hexByte(written.values.at(i))),
                true);
            return;
        }
    }
    say(LoadText(TxWrittenChecked).arg(written.values.size()).arg(from), false);
}

void TFmCtlDumpMem::say(const QString &text, bool failure)
{
    LbStatus->setStyleSheet(failure ? QStringLiteral("color: #c00000;") : QStringLiteral("color: #006000;"));
    LbStatus->setText(text);
    // The whole text also where the label's lines cut it.
    LbStatus->setToolTip(text);
    // A text of more lines than the room kept: the window grows to show it whole, below
    // the dump rather than over it.
    if (QLayout *l = layout(); l && isVisible()) {
        l->activate();
        const int needed = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
        if (needed > height())
            resize(width(), needed);
    }
}

void TFmCtlDumpMem::showOffline()
{
    // The station and the port it is reached on; a line that went away, its own cause.
    markStale(PortFailureText::silentStation(m_port, m_station, TxNoAnswer));
}

void TFmCtlDumpMem::markStale(const QString &why)
{
    m_stale = true;
    MemoM->setEnabled(false);
    say(why, true);
}

void TFmCtlDumpMem::TakeAddress()
{
    const QString text = CbM->currentText();
    m_start = MemoryDump::ParseAddress(text);
    if (CbM->findText(text, Qt::MatchFixedString) < 0)
        CbM->addItem(text);
    CbM->setEditText(text);
    Dump();
}

void TFmCtlDumpMem::SelectAddMem()
{
    if (sender() && sender()->property("tag").toInt() != 2)
        return;
    TakeAddress();
}

void TFmCtlDumpMem::CbKeyPress()
{
    TakeAddress();
}

void TFmCtlDumpMem::CbEnaRefClick()
{
    m_autoRefresh = CbEnaRef->isChecked();
}

void TFmCtlDumpMem::TimerDumpMemTimer()
{
    // A refresh still outstanding is not asked again.
    if (m_autoRefresh && !m_reading)
        Dump();
}

void TFmCtlDumpMem::ScrollBar1Scroll(int action)
{
    using Step = MemoryDump::Step;
    Step step;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: step = Step::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: step = Step::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: step = Step::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: step = Step::PageDown; break;
    case QAbstractSlider::SliderMove:
        ScrollBar1->setSliderPosition(25);
        return;
    default:
        return;
    }
    m_start = MemoryDump::Stepped(m_start, step);
    CbM->setEditText(QString::asprintf("%X", unsigned(m_start)));
    Dump();
    ScrollBar1->setSliderPosition(25);
}

void TFmCtlDumpMem::btChangeClick()
{
    if (!meChange->isVisible()) {
        // The change writes from the address its heading names, wherever the dump goes meanwhile.
        m_changeStart = m_start;
        meChange->setPlainText(MemoryDump::ChangeHeading(m_changeStart).join(QLatin1Char('\n')));
        meChange->show();
        meChange->setFocus();
        meChange->moveCursor(QTextCursor::End);
        btChange->setText(LoadText(60772));
        return;
    }
    // The notes a failed send left in the memo are not values.
    QStringList notes;
    for (const QString &text : {LoadText(TxSendFailedNote), LoadText(TxUnconfirmedNote),
                                LoadText(TxTooManyNote).arg(MemoryDump::MaxChangeValues)})
        for (const QString &note : text.split(QLatin1Char('\n')))
            if (!note.trimmed().isEmpty())
                notes << note.trimmed();
    const QStringList valueLines = MemoryDump::WithoutNotes(meChange->toPlainText().split(QLatin1Char('\n')), notes);
    const uint16_t start = m_changeStart;
    const MemoryDump::Change change = MemoryDump::ParseChange(valueLines, MemoryDump::ChangeHeading(start));
    if (change.invalid) {
        meChange->setPlainText(change.marked.join(QLatin1Char('\n')));
        // Said under the dump too: which line, as typed, and that nothing was written.
        say(LoadText(TxLineRefused).arg(change.firstInvalid + 1).arg(valueLines.value(change.firstInvalid).trimmed()),
            true);
        return;
    }
    if (change.tooMany) {
        meChange->appendPlainText(LoadText(TxTooManyNote).arg(MemoryDump::MaxChangeValues));
        return;
    }
    if (!change.sendable())
        return;
    int r = m_port ? 0 : -1;
    if (m_port) {
        // The write waits for the controller without holding the window; the button waits
        // with it.
        QPointer<TFmCtlDumpMem> self(this);
        TMplComPort *port = m_port;
        const int station = m_station;
        btChange->setEnabled(false);
        meChange->setReadOnly(true);
        r = MemoryDump::SplitAtWrap(start, int(change.values.size()), [&](uint16_t at, int n, int offset) {
            if (!self)
                return int(ScpStatus::ServerNotActive);
            return port->Await([&](TMplComPort::AsyncDone done) {
                return port->WriteMemoryAsync(station, at, change.values.mid(offset, n), std::move(done));
            });
        });
        if (!self)
            return;
        btChange->setEnabled(true);
        meChange->setReadOnly(false);
    }
    if (r != 0) {
        // Said under the dump as a failed read is, with the station, the address and why: a
        // write that went out unanswered as sent and unconfirmed, any other as not sent whole.
        const bool sent = UnconfirmedWrite::MayStillApply(r);
        meChange->appendPlainText(LoadText(sent ? TxUnconfirmedNote : TxSendFailedNote));
        const QString at = QString::asprintf("%04X", unsigned(start));
        QString said = LoadText(sent ? TxWriteUnconfirmed : TxWriteFailed)
                           .arg(m_station)
                           .arg(at, PortFailureText::causeOnPort(m_port, r, m_station));
        if (sent) {
            said += QLatin1Char(' ') + UnconfirmedWrite::MayStillApplyText();
            // The bytes up to the end of memory are read back (a change that wraps goes on at 0000h).
            const int size = std::min<int>(int(change.values.size()), 0x10000 - int(start));
            UnconfirmedWrite::WatchMemory(this, m_port, m_station, start, size);
        }
        say(said, true);
        return;
    }
    meChange->hide();
    btChange->setText(LoadText(60063));
    // The dump reads the page the bytes were written to and checks them against what was sent.
    m_written = {start, change.values};
    m_start = start;
    CbM->setEditText(QString::asprintf("%X", unsigned(start)));
    Dump();
}

bool TFmCtlDumpMem::eventFilter(QObject *watched, QEvent *event)
{
    if (CbM && (watched == CbM || watched == CbM->lineEdit()) && event->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            CbKeyPress();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
