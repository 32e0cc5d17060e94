#include "korvel/online/ui/TProfilePanel.h"

#include "platform/MessageEvent.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TTrafficLight.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QLabel>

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
}

int TProfilePanel::ReadAll()
{
    return m_table.ReadAll(m_port, m_station);
}

int TProfilePanel::entryOf(int slot) const
{
    return slot >= 0 && slot < int(m_entry.size()) ? m_entry[size_t(slot)] : -1;
}

void TProfilePanel::readAndShow()
{
    ReadAll();
    RefreshView();
}

void TProfilePanel::acquire()
{
    if (m_reading)
        return;
    m_reading = true;
    ReadAll();
    m_reading = false;
    RefreshView();
}

bool TProfilePanel::storePosition(const QPoint &at)
{
    const bool moved = store(m_left, at.x());
    return store(m_top, at.y()) || moved;
}

void TProfilePanel::FormDeactivate()
{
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
    FormDeactivate();
    platform::postMessage(parentWidget(), m_closeMessage);
    e->accept();
}
