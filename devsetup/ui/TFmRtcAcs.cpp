#include "devsetup/ui/TFmRtcAcs.h"

#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "devsetup/ControllerClockData.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "support/Texts.h"
#include "support/ui/CommandHold.h"
#include "support/ui/FormTranslation.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace SetupForm;

namespace {
constexpr int TxClockSet = 19825, TxTimeNotValid = 62330, TxNoDate = 62331;
constexpr int kReplyRoom = 10;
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
    grid->addWidget(pc, 0, 1);
    grid->addWidget(ctrl, 1, 1);
    grid->setRowStretch(2, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    connect(BtReadPcClk, &QPushButton::clicked, this, [this] { BtReadPcClkClick(); });
    connect(BtGetRTC, &QPushButton::clicked, this, [this] { BtGetRTCClick(); });
    connect(BtSetRTC, &QPushButton::clicked, this, [this] { BtSetRTCClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    // A later generation answers the presence check; the first does not know it. The
    // check runs before the window shows and waits with the window thread free.
    TMplComPort::AwaitScope awaited(m_port);
    if (m_port && m_port->PingStation(m_station) == 0)
        m_controller = std::make_unique<TController>(m_port);
}

TFmRtcAcs::~TFmRtcAcs() = default;

void TFmRtcAcs::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        BtReadPcClkClick();
    }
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
    Show(Now());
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
        if (m_controller) {
            PlcClock clock;
            rc = m_controller->ReadClock(m_station, clock);
            if (rc == 0)
                rc = ControllerClockData::FromLaterGenClock(clock, when);
        } else {
            rc = readFirstGen(when);
        }
    }
    if (rc != 0) {
        ShowMessageId(rc);
        return;
    }
    Show(when);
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
    Show(when);
    int rc = 0;
    {
        CommandHold hold(this, commandControls());
        TMplComPort::AwaitScope awaited(m_port);
        rc = m_controller ? m_controller->SetClock(m_station, ControllerClockData::LaterGenClock(when))
                          : setFirstGen(when);
    }
    ShowMessageId(rc == 0 ? TxClockSet : rc);
}
