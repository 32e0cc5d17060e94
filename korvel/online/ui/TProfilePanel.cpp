/*
 * Keeps a panel's read table in step with the controller and lets the derived view draw it. Both
 * readAndShow and acquire end in postRead, whose answer returns through tableRead into the table
 * and then to RefreshView. Three flags steer this: m_reading allows one posted read at a time,
 * m_again remembers a request made meanwhile, and m_lost remembers that a silent station made the
 * shown values void. User commands wait through awaitReadAll or awaitRequest instead and leave
 * these flags alone. The window position is written back into the caller's block on deactivation
 * and on close.
 */
#include "korvel/online/ui/TProfilePanel.h"

#include "comm/TMplComPort.h"
#include "platform/MessageEvent.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TTrafficLight.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <utility>

// The profile, left and top are kept as references, so their storage must outlive the panel. Each
// slot starts at -1, which means no table entry, until addChannels fills it.
TProfilePanel::TProfilePanel(QWidget *owner, const Form &form, ProfileConfigStruct &profile, int32_t &left,
                             int32_t &top, int station, TMplComPort *port)
    : QWidget(owner, form.flags)
    , m_profile(profile)
    , m_station(station)
    , m_port(port)
    , m_closeMessage(form.closeMessage)
    , m_table(form.channels)
    , m_left(left)
    , m_top(top)
    , m_entry(size_t(form.channels), -1)
{
    setObjectName(QString::fromLatin1(form.name));
    setComponentTag(this, form.tag);
    setProperty("helpContext", 41470);
    QFont font(QString::fromLatin1(form.fontFamily));
    font.setPixelSize(13);
    setFont(font);
    // A station that stopped answering (or a port no longer ready) leaves nothing shown as
    // its value (a read of the panel under way tells each channel itself); once it answers
    // again the panel reads what it shows anew, also a panel that reads only when asked.
    if (port)
        connect(port, &TMplComPort::OnStationState, this, [this](TMplComPort *, int at, int state) {
            if (at != m_station)
                return;
            if (state == TMplComPort::StationOk) {
                // The exchange clears the flag as it tests it, so repeated Ok reports after one
                // loss start one read, and an Ok without a loss starts none.
                if (std::exchange(m_lost, false) && !m_reading)
                    readAndShow();
                return;
            }
            if (m_reading)
                return;
            m_lost = true;
            m_table.MarkAll(-1);
            RefreshView();
        });
}

int TProfilePanel::entryOf(int slot) const
{
    return slot >= 0 && slot < int(m_entry.size()) ? m_entry[size_t(slot)] : -1;
}

void TProfilePanel::readAndShow()
{
    if (m_reading) {
        // However many requests arrive during a read, they collapse into one follow-up: three
        // calls here still give a single further read.
        m_again = true;
        return;
    }
    postRead();
}

void TProfilePanel::acquire()
{
    // Unlike readAndShow, a late tick does not set m_again, so ticks never queue up behind a slow
    // controller. The outstanding answer still replaces the -1 marks when it arrives.
    if (m_reading) {
        // The controller has not answered the tick before: what is shown is no longer
        // its value.
        m_table.MarkAll(-1);
        RefreshView();
        return;
    }
    postRead();
}

void TProfilePanel::postRead()
{
    m_reading = true;
    // Cleared before posting, because this read serves the requests made so far; only one arriving
    // later calls for another.
    m_again = false;
    QPointer<TProfilePanel> self(this);
    // The answer of a panel closed meanwhile is dropped.
    ProfileReadTable::ReadAllAsync(m_port, m_station, m_table.Entries(),
                                   [self](int status, const QList<ReadRequest> &entries) {
                                       if (self)
                                           self->tableRead(status, entries);
                                   });
}

// The overall status is not used: the entries go into the table whatever it is. m_reading drops
// first, so code run from RefreshView can post a read again.
void TProfilePanel::tableRead(int, const QList<ReadRequest> &entries)
{
    m_reading = false;
    // A read that met a station no longer answering is read again once it answers.
    if (m_port && m_port->GetStationState(m_station) != TMplComPort::StationOk)
        m_lost = true;
    m_table.Take(entries);
    RefreshView();
    if (m_again)
        postRead();
}

int TProfilePanel::awaitReadAll()
{
    if (!m_port) {
        m_table.MarkAll(-1);
        return -1;
    }
    // The wait runs an event loop in which the panel may be deleted, so the answer is kept in a
    // local and reaches the table only if the panel survived. Nothing is redrawn here; showing the
    // result is left to the caller.
    QPointer<TProfilePanel> self(this);
    QList<ReadRequest> read;
    const int r = m_port->Await([&](TMplComPort::AsyncDone done) {
        ProfileReadTable::ReadAllAsync(m_port, m_station, m_table.Entries(),
                                       [&read, done](int status, const QList<ReadRequest> &entries) {
                                           read = entries;
                                           done(status, {});
                                       });
        return 0;
    });
    if (self)
        m_table.Take(read);
    return r;
}

int TProfilePanel::awaitRequest(const std::function<int(ProfileReadTable::Done)> &post)
{
    // Without a port the post refuses at once and never calls its done.
    return m_port ? m_port->Await(post) : post({});
}

void TProfilePanel::holdCommands(bool hold)
{
    // The control that had the focus gets it back.
    if (hold)
        m_focus = isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    // The focus is remembered before this loop because Qt moves it away from a widget that gets
    // disabled.
    for (TTrafficLight *light : findChildren<TTrafficLight *>())
        light->setEnabled(!hold);
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setEnabled(!hold);
    // Must follow the enabling, since a disabled widget cannot take the focus. The guarded pointer
    // is null if the control was deleted meanwhile.
    if (!hold && m_focus)
        m_focus->setFocus();
}

bool TProfilePanel::storePosition(const QPoint &at)
{
    // Both coordinates must be stored: with the call to store first in the return expression, a
    // move from (100, 50) to (120, 80) saves 80 too, although x already counted as moved.
    const bool moved = store(m_left, at.x());
    return store(m_top, at.y()) || moved;
}

void TProfilePanel::FormDeactivate()
{
    // A deactivation during creation must not overwrite the block's position with a provisional
    // one.
    if (m_creating)
        return;
    if (storePosition(pos()))
        m_profile.Modified = 1;
}

bool TProfilePanel::closeWhenEmpty(int used)
{
    if (used != 0)
        return false;
    platform::postMessage(parentWidget(), m_closeMessage);
    m_creating = false;
    return true;
}

int TProfilePanel::placeRow(const RowForm &form, int r, QWidget *value, TTrafficLight *light, QWidget *desc) const
{
    const int height = fontMetrics().height() + form.pad;
    // With a font height of 15 and a pad of 6 a row is 21 high, so rows 0, 1 and 2 start at 5, 28
    // and 51, and row 2 returns 72.
    const int top = (height + 2) * r + 5;
    value->setGeometry(form.valueLeft, top, form.valueWidth, height);
    light->move(form.lightLeft, top + form.lightDrop);
    desc->setGeometry(form.descLeft, top + form.descInset, form.descWidth, height - 2 * form.descInset);
    return top + height;
}

TTrafficLight *TProfilePanel::rowLight(int tag, const QString &hint, bool clickable)
{
    auto *light = new TTrafficLight(this);
    light->SetTrafficLight(st1Cinza);
    light->setProperty("tag", tag);
    light->setToolTip(hint);
    if (clickable)
        light->setCursor(Qt::PointingHandCursor);
    return light;
}

QLabel *TProfilePanel::blackBox(const QString &text, Qt::Alignment align)
{
    auto *l = new QLabel(text, this);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without this a child label does not paint its palette's Window colour and the box would not
    // be black.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, QColor(0, 255, 0));
    l->setPalette(pal);
    return l;
}

bool TProfilePanel::event(QEvent *e)
{
    if (e->type() == QEvent::WindowDeactivate)
        FormDeactivate();
    return QWidget::event(e);
}

void TProfilePanel::closeEvent(QCloseEvent *e)
{
    // The position is stored before the message goes out, because the main window frees the panel
    // on receiving it.
    FormDeactivate();
    platform::postMessage(parentWidget(), m_closeMessage);
    e->accept();
}
