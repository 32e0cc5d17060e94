#include "korvel/online/ui/TProfilePanel.h"

#include "platform/MessageEvent.h"
#include "support/ui/FormTranslation.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>

TProfilePanel::TProfilePanel(QWidget *owner, const Form &form, ProfileConfigStruct &profile, int32_t &left,
                             int32_t &top, int station, TMplComPort *port)
    : QWidget(owner, form.flags)
    , m_profile(profile)
    , m_station(station)
    , m_port(port)
    , m_closeMessage(form.closeMessage)
    , m_left(left)
    , m_top(top)
{
    setObjectName(QString::fromLatin1(form.name));
    setComponentTag(this, form.tag);
    QFont font(QString::fromLatin1(form.fontFamily));
    font.setPixelSize(13);
    setFont(font);
}

void TProfilePanel::FormDeactivate()
{
    if (m_creating)
        return;
    const QPoint at = pos();
    if (at.x() != m_left || at.y() != m_top) {
        m_left = at.x();
        m_top = at.y();
        m_profile.Modified = 1;
    }
}

bool TProfilePanel::closeWhenEmpty(int used)
{
    if (used != 0)
        return false;
    platform::postMessage(parentWidget(), m_closeMessage);
    m_creating = false;
    return true;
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
