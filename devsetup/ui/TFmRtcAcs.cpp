#include "devsetup/ui/TFmRtcAcs.h"

#include "comm/PortFailureText.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "comm/UnconfirmedWrite.h"
#include "devsetup/ControllerClockData.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "support/Texts.h"
#include "support/ui/CommandHold.h"
#include "support/ui/FormTranslation.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A wrapped line whose minimum height is that of its text at its width: the window grows
// to hold it rather than squeeze the controls above it.
class WrappedLine : public QLabel
{
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override
    {
        QSize s = QLabel::minimumSizeHint();
        if (m_sizedWidth > 0)
            s.setHeight(std::max(s.height(), heightForWidth(m_sizedWidth)));
        return s;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        if (width() != m_sizedWidth) {
            m_sizedWidth = width();
            updateGeometry();
        }
    }

private:
    int m_sizedWidth = 0;
};

} // namespace

using namespace SetupForm;

namespace {
constexpr int TxClockSet = 19825, TxTimeNotValid = 62330, TxNoDate = 62331, TxClockNotSet = 62332;
// A setting sent with its answer lost, and the clock read once the controller answered.
constexpr int TxClockUnconfirmed = 65207, TxClockNow = 65208;
constexpr int kReplyRoom = 10;
// The later generations' clock read: command 153 with "Q", seven bytes back.
constexpr int kClockCommand = 153, kLaterClockSize = 7;
constexpr char kReadClock = 'Q';
} // namespace

TFmRtcAcs::TFmRtcAcs(QWidget *owner, int station, TMplComPort *port)
    : QDialog(owner)
    , m_station(station)
    , m_port(port)
{
    setObjectName(QStringLiteral("FmRtcAcs"));
    setWindowTitle(Lang("Relógio/Calendário do controlador||Controller clock/calendar"));
    setProperty("helpContext", HelpContext);
    auto *grid = new QGridLayout(this);
    MCal = new QCalendarWidget(this);
    MCal->setObjectName(QStringLiteral("MCal"));
    // The date is chosen on the calendar's page: its type-in editor would show a date it
    // has not taken yet (it takes it only after a pause, and reads some digits as no date).
    MCal->setDateEditEnabled(false);
    // The page shown and the date chosen go together: another month or year takes the
    // same day there (the last of a shorter month), so the page shows the date that is sent.
    connect(MCal, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        const QDate chosen = MCal->selectedDate();
        if (chosen.isValid() && chosen.year() == year && chosen.month() == month)
            return;
        const QDate first(year, month, 1);
        if (first.isValid())
            MCal->setSelectedDate(QDate(year, month, std::min(chosen.isValid() ? chosen.day() : 1, first.daysInMonth())));
    });
    TimePick = new QTimeEdit(this);
    TimePick->setObjectName(QStringLiteral("TimePick"));
    TimePick->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto *pc = new QGroupBox(Lang(" Computador || Computer "), this);
    BtReadPcClk = new QPushButton(Lang("Lê Relógio||Read clock"), pc);
    BtReadPcClk->setObjectName(QStringLiteral("BtReadPcClk"));
    (new QVBoxLayout(pc))->addWidget(BtReadPcClk);
    auto *ctrl = new QGroupBox(Lang(" Controlador || Controller "), this);
    BtGetRTC = new QPushButton(Lang("Lê Relógio||Read clock"), ctrl);
    BtGetRTC->setObjectName(QStringLiteral("BtGetRTC"));
    BtSetRTC = new QPushButton(Lang("Programa Relógio||Set clock"), ctrl);
    BtSetRTC->setObjectName(QStringLiteral("BtSetRTC"));
    auto *cl = new QVBoxLayout(ctrl);
    cl->addWidget(BtGetRTC);
    cl->addWidget(BtSetRTC);
    auto *buttons = new QDialogButtonBox(this);
    BtClose = buttons->addButton(Lang("&Fecha||&Close"), QDialogButtonBox::RejectRole);
    BtClose->setObjectName(QStringLiteral("BtClose"));
    grid->addWidget(MCal, 0, 0, 3, 1);
    grid->addWidget(TimePick, 3, 0);
    // Across the window under the time: a cause it names may be long.
    LbShown = new WrappedLine(this);
    LbShown->setObjectName(QStringLiteral("LbShown"));
    LbShown->setWordWrap(true);
    grid->addWidget(LbShown, 4, 0, 1, 2);
    grid->addWidget(pc, 0, 1);
    grid->addWidget(ctrl, 1, 1);
    grid->setRowStretch(2, 1);
    grid->addWidget(buttons, 5, 0, 1, 2);
    connect(BtReadPcClk, &QPushButton::clicked, this, [this] { BtReadPcClkClick(); });
    connect(BtGetRTC, &QPushButton::clicked, this, [this] { BtGetRTCClick(); });
    connect(BtSetRTC, &QPushButton::clicked, this, [this] { BtSetRTCClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A date or time changed by hand is no longer either clock.
    const auto changedByHand = [this] {
        if (!m_showing)
            LbShown->setText(Lang("Data e hora a programar (mudadas à mão)||Date and time to set (changed by hand)"));
    };
    connect(MCal, &QCalendarWidget::selectionChanged, this, changedByHand);
    connect(TimePick, &QTimeEdit::timeChanged, this, changedByHand);
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    // A later generation answers the presence check; the first does not know it. The
    // check runs before the window shows and waits with the window thread free.
    // The window opens on the controller's clock, read here too: a station that did not
    // answer the check is not asked again.
    TMplComPort::AwaitScope awaited(m_port);
    const int ping = m_port ? m_port->PingStation(m_station) : -1;
    if (ping == 0)
        m_controller = std::make_unique<TController>(m_port);
    // A status byte (1..255) is an answer: the first generation's to an unknown command.
    if (ping >= 0 && ping <= 255)
        m_openingStatus = readController(m_openingClock);
}

TFmRtcAcs::~TFmRtcAcs() = default;

void TFmRtcAcs::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        if (m_openingStatus == 0) {
            showFrom(m_openingClock, Lang("Mostra o relógio do controlador (estação %1), lido ao abrir||Shows the "
                                          "controller's clock (station %1), read when the window opened")
                                         .arg(m_station));
            return;
        }
        const QString cause = m_openingStatus == -2
                                  ? Lang("a estação %1 não respondeu||station %1 did not answer").arg(m_station)
                                  : PortFailureText::causeOnPort(m_port, m_openingStatus, m_station);
        showFrom(Now(), Lang("Mostra o relógio do computador: o do controlador não foi lido (%1)||Shows the "
                             "computer's clock: the controller's was not read (%1)")
                            .arg(cause));
    }
}

void TFmRtcAcs::keyPressEvent(QKeyEvent *event)
{
    // Return in the calendar (its year field among them) or in the time field ends the
    // entry there, which the field has taken: it presses no button (the first one would
    // put the computer's clock over what was typed).
    const int key = event->key();
    QWidget *focus = focusWidget();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && focus
        && (focus == MCal || MCal->isAncestorOf(focus) || focus == TimePick || TimePick->isAncestorOf(focus))) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFmRtcAcs::showClock(const QDateTime &when)
{
    m_showing = true;
    Show(when);
    m_showing = false;
}

void TFmRtcAcs::showFrom(const QDateTime &when, const QString &source)
{
    showClock(when);
    LbShown->setText(source);
}

QDateTime TFmRtcAcs::Shown() const
{
    const QTime t = TimePick->time();
    return QDateTime(MCal->selectedDate(), QTime(t.hour(), t.minute(), t.second()));
}

void TFmRtcAcs::Show(const QDateTime &when)
{
    MCal->setSelectedDate(when.date());
    TimePick->setTime(QTime(when.time().hour(), when.time().minute(), when.time().second()));
}

void TFmRtcAcs::BtReadPcClkClick()
{
    showFrom(Now(), Lang("Mostra o relógio do computador||Shows the computer's clock"));
}

int TFmRtcAcs::readController(QDateTime &out)
{
    if (!m_controller)
        return readFirstGen(out);
    PlcClock clock;
    const int rc = m_controller->ReadClock(m_station, clock);
    return rc != 0 ? rc : ControllerClockData::FromLaterGenClock(clock, out);
}

int TFmRtcAcs::readFirstGen(QDateTime &out)
{
    if (!m_port)
        return -1;
    uint8_t reply[256] = {};
    int length = kReplyRoom;
    const uint8_t packet[1] = {0};
    const int rc = m_port->SendServiceCommand(m_station, ControllerClockData::ReadSubFunction, false, length, reply,
                                              packet);
    if (rc != 0)
        return rc;
    return ControllerClockData::FirstGenFromReply(
        QByteArray(reinterpret_cast<const char *>(reply), std::clamp(length, 0, kReplyRoom)), out);
}

int TFmRtcAcs::setFirstGen(const QDateTime &when)
{
    if (!m_port)
        return -1;
    const QByteArray packet = ControllerClockData::FirstGenSetPacket(when);
    uint8_t reply[256] = {};
    int length = 0;
    return m_port->SendServiceCommand(m_station, ControllerClockData::SetSubFunction, false, length, reply,
                                      reinterpret_cast<const uint8_t *>(packet.constData()));
}

QList<QWidget *> TFmRtcAcs::commandControls() const
{
    return {MCal, TimePick, BtReadPcClk, BtGetRTC, BtSetRTC, BtClose};
}

void TFmRtcAcs::BtGetRTCClick()
{
    QDateTime when;
    int rc = 0;
    {
        // The request waits for its answer with the window thread free, the window's
        // commands held meanwhile.
        CommandHold hold(this, commandControls());
        TMplComPort::AwaitScope awaited(m_port);
        rc = readController(when);
    }
    if (rc != 0) {
        PortFailureText::showStatus(m_port, m_station, rc);
        return;
    }
    showFrom(when, Lang("Mostra o relógio do controlador (estação %1)||Shows the controller's clock (station %1)")
                       .arg(m_station));
}

void TFmRtcAcs::BtSetRTCClick()
{
    // A time still being typed is taken when it reads, else refused: nothing is sent
    // that the window does not show.
    const QString typed = TimePick->text();
    TimePick->interpretText();
    if (TimePick->text() != typed) {
        TimePick->setFocus();
        ShowMessageBox(LoadText(TxTimeNotValid).arg(typed), MkErw, MbFlags::DefButton1);
        return;
    }
    if (!MCal->selectedDate().isValid()) {
        ShowMessageId(TxNoDate);
        return;
    }
    const QDateTime when = Shown();
    // The calendar's page shows the date sent.
    showClock(when);
    int rc = 0;
    {
        CommandHold hold(this, commandControls());
        TMplComPort::AwaitScope awaited(m_port);
        rc = m_controller ? m_controller->SetClock(m_station, ControllerClockData::LaterGenClock(when))
                          : setFirstGen(when);
    }
    // A controller that refused the setting, or a request refused before it left, set
    // nothing: that is said with the cause. A line that failed under the request is said
    // as the line's failure (the controller may have taken the setting unseen).
    if (rc != 0 && !PortFailureText::isLinkFailure(rc)) {
        QString text = LoadText(TxClockNotSet);
        StripMessageKind(text);
        ShowMessageBox(text.arg(QString::number(m_station), PortFailureText::causeOnPortEnded(m_port, rc, m_station)),
                       MkErw, MbFlags::DefButton1);
        return;
    }
    // Sent with its answer lost: the controller may still set its clock when it answers
    // again, and the clock is read again then.
    if (rc != 0 && UnconfirmedWrite::MayStillApply(rc)) {
        sayUnconfirmed(rc, when);
        return;
    }
    if (rc != 0) {
        PortFailureText::showStatus(m_port, m_station, rc);
        return;
    }
    LbShown->setText(Lang("Data e hora programadas no controlador (estação %1)||Date and time set in the controller "
                          "(station %1)")
                         .arg(m_station));
    ShowMessageId(TxClockSet);
}

void TFmRtcAcs::sayUnconfirmed(int status, const QDateTime &sent)
{
    const QString at = sent.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    LbShown->setText(Lang("Data e hora enviadas ao controlador (estação %1), sem confirmação||Date and time sent to "
                          "the controller (station %1), not confirmed")
                         .arg(m_station));
    QString text = LoadText(TxClockUnconfirmed);
    StripMessageKind(text);
    QPointer<TFmRtcAcs> self(this);
    ShowMessageBox(text.arg(QString::number(m_station), at, PortFailureText::causeOnPortEnded(m_port, status, m_station)),
                   MkErw, MbFlags::DefButton1);
    if (!self)
        return;
    TMplComPort *port = m_port;
    const int station = m_station;
    const bool later = bool(m_controller);
    UnconfirmedWrite::WatchThen(
        this, port, station, QString(),
        [port, station, later](TMplComPort::AsyncDone done) {
            return later ? port->RequestAsync(station, kClockCommand, QByteArray(1, kReadClock), kLaterClockSize,
                                              std::move(done))
                         : port->ServiceRequestAsync(station, ControllerClockData::ReadSubFunction, QByteArray(),
                                                     kReplyRoom, std::move(done));
        },
        [self, station, later](const QByteArray &reply, const std::function<void(const QString &)> &show) {
            QDateTime now;
            const int read = later ? ControllerClockData::FromLaterGenClock(PlcClock::fromReply(reply), now)
                                   : ControllerClockData::FirstGenFromReply(reply, now);
            if (read == 0 && self)
                self->showFrom(now, Lang("Mostra o relógio do controlador (estação %1), lido quando ele respondeu de "
                                         "novo||Shows the controller's clock (station %1), read when it answered again")
                                        .arg(station));
            QString said = LoadText(TxClockNow);
            StripMessageKind(said);
            show(said.arg(QString::number(station),
                          read == 0 ? now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : LoadText(read)));
        },
        true);
}
