/*
 * Disables a set of controls and optionally blocks closing for the lifetime of a CommandHold
 * object. The constructor records each control's state and raises a counter kept as a property on
 * the window; the destructor undoes both, and Holding reads the counter. Nested holds sharing a
 * control must end in reverse order, since each restores what it found.
 */
#include "support/ui/CommandHold.h"

#include <QEvent>

namespace {

constexpr const char *kHolds = "commandHolds";

// Ignores the close requests of the window it filters (the window manager's, a close()).
class CloseRefusal : public QObject
{
public:
    explicit CloseRefusal(QObject *window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

} // namespace

CommandHold::CommandHold(QWidget *window, const QList<QWidget *> &controls, bool refuseClose) : m_window(window)
{
    for (QWidget *w : controls)
        if (w) {
            // The attribute tells a control disabled by itself from one grey only through its
            // parent, which isEnabled() would mix up.
            m_was.append({w, w->testAttribute(Qt::WA_ForceDisabled)});
            w->setEnabled(false);
        }
    if (m_window) {
        if (refuseClose)
            m_closeRefusal = new CloseRefusal(m_window);
        m_window->setProperty(kHolds, m_window->property(kHolds).toInt() + 1);
    }
}

CommandHold::~CommandHold()
{
    for (const auto &[w, disabled] : m_was)
        if (w)
            w->setEnabled(!disabled);
    // Already null if the window was destroyed first, as the filter is its child.
    delete m_closeRefusal.data();
    if (m_window)
        m_window->setProperty(kHolds, m_window->property(kHolds).toInt() - 1);
}

bool CommandHold::Holding(const QWidget *window)
{
    return window && window->property(kHolds).toInt() > 0;
}
