/*
 * Runs a communication test from one window: the user builds a list of stations, and SbIniciaClick
 * repeats RunPass over it until the button is released or a limit of passes or errors is reached.
 * Requests go through Await, which keeps events running, so the user can click while a pass is
 * under way. The checked state of SbInicia is itself the running flag, read by the loop, the
 * caption and reject. Results go into m_counts and the last statuses, which showStatistics turns
 * into figures and log lines. The port is borrowed and may be null.
 */
#include "devsetup/ui/TFmComTest.h"

#include "comm/TMplComPort.h"
#include "devsetup/ComTestFrames.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

using namespace SetupForm;

namespace {

constexpr int TxInvalidId = 16043;
constexpr int TxNoStation = 16901;
constexpr int TxItem = 16903;
constexpr int TxCancel = 16905;
constexpr int TxStart = 16906;
constexpr int TxStatusLine = 16907;
constexpr int TxConnected = 16998;
constexpr int TxRestored = 16908; // a status back to 0 after a failure
constexpr int kUnknownCommand = 6;

// Fills a loaded pattern that has a %d for the station and perhaps a %s for a text. The %s is
// swapped for the character U+0001 before asprintf runs and replaced by `text` afterwards, so
// asprintf never looks for a C string argument and percent signs inside `text` are left alone.
QString format(int id, int station, const QString &text = {})
{
    QString pattern = LoadText(id);
    pattern.replace(QStringLiteral("%s"), QString(QChar(1)));
    QString out = QString::asprintf(pattern.toUtf8().constData(), station);
    return out.replace(QChar(1), text);
}

QLabel *figure(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(70);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// `tag` is the id of the caption in the text table.
QCheckBox *check(QWidget *parent, const char *name, int tag, bool on)
{
    auto *c = new QCheckBox(LoadText(tag), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    return c;
}

} // namespace

TFmComTest::TFmComTest(QWidget *owner, int station, TMplComPort *port)
    : QDialog(owner)
    , m_port(port)
{
    setObjectName(QStringLiteral("FmComTest"));
    setWindowTitle(Lang("Teste de Comunicação||Communication test"));
    setProperty("helpContext", 16100);
    build();
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    // Starts the log and counters empty and shows no figures yet; showStatistics fills those after
    // the first exchange.
    sbResStatClick();
    // A negative station opens the window with an empty list. Otherwise the number takes the same
    // path as a typed one, so its checks apply here too: 1000 has four digits and is refused with
    // a message.
    if (station >= 0) {
        CbStation->setEditText(QString::number(station));
        BtAddClick();
        CbStation->setCurrentIndex(0);
    }
    // build leaves SbInicia without a text, so its first caption is set here.
    setStartCaption();
}

void TFmComTest::build()
{
    auto *top = new QGridLayout(this);
    auto *stations = new QGroupBox(LoadText(16376), this);
    CbStation = Combo(stations, "CbStation", {});
    CbStation->setEditable(true);
    // Return in the box must not add the raw digits as an item: StationOfItem needs the full text
    // that BtAddClick makes.
    CbStation->setInsertPolicy(QComboBox::NoInsert);
    BtAdd = new QPushButton(LoadText(16378), stations);
    BtAdd->setObjectName(QStringLiteral("BtAdd"));
    BtDel = new QPushButton(LoadText(16379), stations);
    BtDel->setObjectName(QStringLiteral("BtDel"));
    SbConnect = new QPushButton(LoadText(16377), stations);
    SbConnect->setObjectName(QStringLiteral("SbConnect"));
    SbInicia = new QPushButton(stations);
    SbInicia->setObjectName(QStringLiteral("SbInicia"));
    // A click toggles the button before `clicked` is emitted, so SbIniciaClick already sees the
    // new state: checked means start, unchecked means cancel.
    SbInicia->setCheckable(true);
    {
        auto *g = new QGridLayout(stations);
        g->addWidget(CbStation, 0, 0, 1, 2);
        g->addWidget(BtAdd, 1, 0);
        g->addWidget(BtDel, 1, 1);
        g->addWidget(SbConnect, 2, 0);
        g->addWidget(SbInicia, 2, 1);
    }
    auto *frames = new QGroupBox(Lang("Frames||Frames"), this);
    CbWrite = check(frames, "CbWrite", 16384, true);
    CbRead = check(frames, "CbRead", 16385, true);
    cxRandom = check(frames, "cxRandom", 16393, false);
    cbDelay = check(frames, "cbDelay", 16388, false);
    cxErrStop = check(frames, "cxErrStop", 16396, false);
    EdWLen = Edit(frames, "EdWLen", 3);
    edWInc = Edit(frames, "edWInc", 3);
    EdRLen = Edit(frames, "EdRLen", 3);
    edRInc = Edit(frames, "edRInc", 3);
    edTime = Edit(frames, "edTime", 5);
    edInter = Edit(frames, "edInter", 6);
    edErros = Edit(frames, "edErros", 4);
    EdWLen->setText(QStringLiteral("50"));
    edWInc->setText(QStringLiteral("0"));
    EdRLen->setText(QStringLiteral("50"));
    edRInc->setText(QStringLiteral("0"));
    edTime->setText(QStringLiteral("200"));
    edInter->setText(QStringLiteral("0"));
    edErros->setText(QStringLiteral("1"));
    {
        auto *g = new QGridLayout(frames);
        g->addWidget(new QLabel(Lang("Tamanho||Length"), frames), 0, 1);
        g->addWidget(new QLabel(Lang("Incremento||Step"), frames), 0, 2);
        g->addWidget(CbWrite, 1, 0);
        g->addWidget(EdWLen, 1, 1);
        g->addWidget(edWInc, 1, 2);
        g->addWidget(CbRead, 2, 0);
        g->addWidget(EdRLen, 2, 1);
        g->addWidget(edRInc, 2, 2);
        g->addWidget(cxRandom, 3, 0, 1, 3);
        g->addWidget(cbDelay, 4, 0);
        g->addWidget(edTime, 4, 1);
        g->addWidget(new QLabel(QStringLiteral("ms"), frames), 4, 2);
        g->addWidget(new QLabel(Lang("Interações:||Iterations:"), frames), 5, 0);
        g->addWidget(edInter, 5, 1);
        g->addWidget(cxErrStop, 6, 0);
        g->addWidget(edErros, 6, 1);
        g->addWidget(new QLabel(Lang("erro(s)||error(s)"), frames), 6, 2);
    }
    auto *stats = new QGroupBox(Lang("Estatísticas||Statistics"), this);
    StFEnv = figure(stats, "StFEnv");
    StFRec = figure(stats, "StFRec");
    StEEnv = figure(stats, "StEEnv");
    StERec = figure(stats, "StERec");
    StPEnv = figure(stats, "StPEnv");
    StPRec = figure(stats, "StPRec");
    stCurId = figure(stats, "stCurId");
    sbResStat = new QPushButton(LoadText(16389), stats);
    sbResStat->setObjectName(QStringLiteral("sbResStat"));
    {
        auto *g = new QGridLayout(stats);
        g->addWidget(new QLabel(Lang("Enviados||Sent"), stats), 0, 1);
        g->addWidget(new QLabel(Lang("Recebidos||Received"), stats), 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Frames"), stats), 1, 0);
        g->addWidget(StFEnv, 1, 1);
        g->addWidget(StFRec, 1, 2);
        g->addWidget(new QLabel(Lang("Erros||Errors"), stats), 2, 0);
        g->addWidget(StEEnv, 2, 1);
        g->addWidget(StERec, 2, 2);
        g->addWidget(new QLabel(QStringLiteral("(%)"), stats), 3, 0);
        g->addWidget(StPEnv, 3, 1);
        g->addWidget(StPRec, 3, 2);
        g->addWidget(stCurId, 4, 0);
        g->addWidget(sbResStat, 4, 1, 1, 2);
    }
    MeLog = new QPlainTextEdit(this);
    MeLog->setObjectName(QStringLiteral("MeLog"));
    MeLog->setReadOnly(true);
    MeLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *buttons = new QDialogButtonBox(this);
    BtClose = buttons->addButton(LoadText(16390), QDialogButtonBox::RejectRole);
    BtClose->setObjectName(QStringLiteral("BtClose"));
    top->addWidget(stations, 0, 0);
    top->addWidget(frames, 0, 1, 2, 1);
    top->addWidget(stats, 1, 0);
    top->addWidget(MeLog, 2, 0, 1, 2);
    top->addWidget(buttons, 3, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BtAdd, &QPushButton::clicked, this, [this] { BtAddClick(); });
    connect(BtDel, &QPushButton::clicked, this, [this] { BtDelClick(); });
    connect(SbConnect, &QPushButton::clicked, this, [this] { SbConnectClick(); });
    connect(SbInicia, &QPushButton::clicked, this, [this] { SbIniciaClick(); });
    connect(sbResStat, &QPushButton::clicked, this, [this] { sbResStatClick(); });
    connect(cbDelay, &QCheckBox::toggled, this, [this] { cbDelayClick(); });
    // Nothing has toggled cbDelay yet, so edTime is brought in line with its unchecked state by
    // hand.
    cbDelayClick();
}

bool TFmComTest::Running() const
{
    return SbInicia->isChecked();
}

int TFmComTest::StationOfItem(const QString &text)
{
    // An item such as "Endereço 007" gives 7. A text with no space, or with something other than a
    // number after the first one, gives -1, so the translated pattern must keep exactly one word
    // before the number.
    const int space = text.indexOf(QLatin1Char(' '));
    return space < 0 ? -1 : IntOf(text.mid(space + 1), -1);
}

void TFmComTest::setStartCaption()
{
    SbInicia->setText(LoadText(Running() ? TxCancel : TxStart));
}

void TFmComTest::BtAddClick()
{
    // At most three digits are typed; the items themselves are longer texts.
    const QString typed = CbStation->currentText().trimmed();
    // The length test also turns away the text of an item already chosen, which would otherwise be
    // added again by a second click. A typed "-5" parses but is refused below as negative.
    const int station = typed.size() <= 3 ? IntOf(typed, -1) : -1;
    if (station < 0) {
        ShowMessageId(TxInvalidId);
        // Puts back the text of the current item, or clears the box when the list is empty, so the
        // refused entry does not linger.
        CbStation->setEditText(CbStation->currentIndex() >= 0 ? CbStation->itemText(CbStation->currentIndex()) : QString());
        return;
    }
    const QString item = format(TxItem, station);
    // Duplicates are accepted: a station listed twice gets its frames twice in a pass.
    CbStation->addItem(item);
    CbStation->setCurrentIndex(CbStation->count() - 1);
}

void TFmComTest::BtDelClick()
{
    const int index = CbStation->currentIndex();
    if (index < 0)
        return;
    CbStation->removeItem(index);
    // The item after the removed one moves up to the same index and becomes current. With items A,
    // B, C, deleting B selects C; deleting the last one empties the edit text.
    if (index < CbStation->count())
        CbStation->setCurrentIndex(index);
    else
        CbStation->setEditText(QString());
}

void TFmComTest::SbConnectClick()
{
    // The current list item counts, not the text being edited: digits typed but not yet added are
    // ignored.
    const int index = CbStation->currentIndex();
    if (index < 0) {
        log(LoadText(TxNoStation), false);
        return;
    }
    if (BeforeExchange && !BeforeExchange())
        return;
    const int station = StationOfItem(CbStation->itemText(index));
    // The check waits for the controller without holding the window.
    SbConnect->setEnabled(false);
    // CheckStationAsync reports a status alone, while AsyncDone takes a second argument, so the
    // callback is wrapped to pass an empty one. The button is disabled around the wait because a
    // second click would start another check inside this one.
    int rc = Await([station](TMplComPort *port, TMplComPort::AsyncDone done) {
        return port->CheckStationAsync(station, [done = std::move(done)](int r) { done(r, {}); });
    });
    SbConnect->setEnabled(true);
    // This status is counted as a success, as it is for the write frames in RunPass.
    if (rc == kUnknownCommand)
        rc = 0;
    // A check counts as one frame sent, but leaves m_testErrors and the last statuses alone, so it
    // does not bring a test nearer its error limit.
    ++m_counts.sent;
    if (rc != 0) {
        ++m_counts.sendErrors;
        QString text;
        LoadTextTo(rc, text);
        log(text);
    } else {
        log(format(TxConnected, station));
    }
    showStatistics(station);
}

int TFmComTest::frameLength(QLineEdit *length, QLineEdit *step)
{
    // bounded gives 0 to MaxRandom - 1. A length that is not a number is taken as 1, and such a
    // step as 0.
    const int l = ComTestFrames::NextLength(IntOf(length, 1), IntOf(step, 0), cxRandom->isChecked(),
                                            [] { return int(QRandomGenerator::global()->bounded(ComTestFrames::MaxRandom)); });
    // The field is also the memory of the sequence: the next call starts from the length written
    // here. The length therefore steps on from station to station and pass to pass, not once per
    // pass.
    length->setText(QString::number(l));
    return l;
}

void TFmComTest::RunPass()
{
    // The list is copied first because the waits below let the user add or delete stations; such
    // changes count from the next pass.
    std::vector<int> stations;
    for (int i = 0; i < CbStation->count(); ++i)
        stations.push_back(StationOfItem(CbStation->itemText(i)));
    const auto pause = [this] {
        if (!cbDelay->isChecked())
            return;
        const int ms = IntOf(edTime, 0);
        // An installed Wait replaces the pause completely and is called even for 0 ms. Without it
        // a local loop runs for the given time, which keeps Cancel usable.
        if (Wait) {
            Wait(ms);
        } else if (ms > 0) {
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        }
    };
    // Counts the errors of this test in both directions. It is looked at before a read here, and
    // by SbIniciaClick after the whole pass.
    const auto limitReached = [this] { return cxErrStop->isChecked() && m_testErrors >= IntOf(edErros, 1); };
    for (const int station : stations) {
        stCurId->setText(QString::number(station));
        if (CbWrite->isChecked()) {
            const int length = frameLength(EdWLen, edWInc);
            // The packet's bytes after its count byte.
            const QByteArray request = ComTestFrames::WritePacket(length).mid(1);
            int rc = Await([station, request](TMplComPort *port, TMplComPort::AsyncDone done) {
                return port->ServiceRequestAsync(station, 0, request, 0, std::move(done));
            });
            if (rc == kUnknownCommand)
                rc = 0;
            // The status is kept after the mapping above, so a controller that answers
            // kUnknownCommand is neither counted nor logged as failing.
            m_lastWrite = rc;
            pause();
            ++m_counts.sent;
            if (rc != 0) {
                ++m_counts.sendErrors;
                ++m_testErrors;
            }
        }
        if (CbRead->isChecked() && !limitReached()) {
            const int length = frameLength(EdRLen, edRInc);
            // No mapping of kUnknownCommand here: for a read it is an error like any other nonzero
            // status.
            const int rc = Await([station, length](TMplComPort *port, TMplComPort::AsyncDone done) {
                return port->ReadMemoryAsync(station, 0, length, std::move(done));
            });
            m_lastRead = rc;
            pause();
            ++m_counts.received;
            if (rc != 0) {
                ++m_counts.receiveErrors;
                ++m_testErrors;
            }
        }
        // Both directions are shown together, once per station. If one of them is switched off,
        // its last status stays as it was and causes no new log line.
        showStatistics(station);
    }
}

void TFmComTest::SbIniciaClick()
{
    // Asked once when a test starts, not when it is cancelled. setChecked emits `toggled` but not
    // `clicked`, so releasing the button from code does not enter this method again.
    if (Running() && BeforeExchange && !BeforeExchange())
        SbInicia->setChecked(false);
    if (Running()) {
        setStartCaption();
        BtClose->setEnabled(false);
        // The error limit counts from the start of the test, while m_counts runs on over several
        // tests until sbResStatClick.
        m_testErrors = 0;
        // A cancel takes effect at the end of the pass, since RunPass does not test Running
        // between stations.
        while (Running()) {
            RunPass();
            ++m_passes;
            // Zero, an empty field or a text that is no number means no limit. With 3, the button
            // is released after the third pass.
            const int limit = IntOf(edInter, 0);
            if (limit > 0 && m_passes >= limit)
                SbInicia->setChecked(false);
            if (cxErrStop->isChecked() && m_testErrors >= IntOf(edErros, 1))
                SbInicia->setChecked(false);
        }
    }
    setStartCaption();
    BtClose->setEnabled(true);
    m_passes = 0;
}

void TFmComTest::showStatistics(int station)
{
    StFEnv->setText(QString::number(m_counts.sent));
    StFRec->setText(QString::number(m_counts.received));
    StEEnv->setText(QString::number(m_counts.sendErrors));
    StERec->setText(QString::number(m_counts.receiveErrors));
    // With 3 errors in 40 frames this shows 7.50. Before the first frame it stays empty, which
    // also avoids dividing by zero.
    StPEnv->setText(m_counts.sent ? QString::number(100.0 * m_counts.sendErrors / m_counts.sent, 'f', 2) : QString());
    StPRec->setText(m_counts.received ? QString::number(100.0 * m_counts.receiveErrors / m_counts.received, 'f', 2)
                                      : QString());
    // Logs a status only when it differs from the one last logged: the sequence 0, 5, 5, 0 gives
    // two lines, the failure and the recovery. The memory is per direction, not per station, so a
    // failing station next to a good one logs both changes in each pass.
    const auto note = [this, station](int status, int &logged) {
        if (status == logged)
            return;
        logged = status;
        QString text;
        if (status == 0)
            text = LoadText(TxRestored);
        else
            LoadTextTo(status, text);
        log(format(TxStatusLine, station, text));
    };
    note(m_lastWrite, m_loggedWrite);
    note(m_lastRead, m_loggedRead);
    // Lets the figures paint and a click on Cancel arrive even when the exchanges and pauses
    // return at once.
    QCoreApplication::processEvents();
}

void TFmComTest::log(const QString &text, bool stamped)
{
    MeLog->appendPlainText(
        stamped ? QStringLiteral("%1: %2").arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), text)
                : text);
}

void TFmComTest::sbResStatClick()
{
    MeLog->clear();
    // m_passes and m_testErrors are left alone, so clearing the figures during a test does not put
    // off its limits.
    m_counts = Counters();
    // The log starts again: a failure that goes on is logged again.
    m_loggedWrite = m_loggedRead = 0;
}

void TFmComTest::cbDelayClick()
{
    edTime->setEnabled(cbDelay->isChecked());
}

void TFmComTest::reject()
{
    // Escape and the title bar also end up here, so disabling BtClose is not enough to keep the
    // window open. m_waiting covers the connection check, during which Running is false.
    if (Running() || m_waiting)
        return;
    QDialog::reject();
}

int TFmComTest::Await(const std::function<int(TMplComPort *, TMplComPort::AsyncDone)> &post)
{
    // Callers treat -1 like any failed status, so without a port each frame is counted as an
    // error.
    if (!m_port)
        return -1;
    m_waiting = true;
    TMplComPort *port = m_port;
    const int r = port->Await([&](TMplComPort::AsyncDone done) { return post(port, std::move(done)); });
    m_waiting = false;
    return r;
}
