/*
 * Carries the progress of a long operation from the code that runs it to one registered receiver,
 * and keeps the state that receiver shows. The posting functions look up the target at each call
 * and send plain numbers or texts as messages, so the caller touches no widget. The step class
 * holds rows, position and mode, and changes them from the same kinds of values.
 */
#include "korvel/online/InfoProgress.h"

#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QPointer>

namespace InfoProgress {
namespace {

// The QPointer turns null by itself when the object is destroyed, so a post after the frame has
// gone finds no target instead of a dangling pointer.
QPointer<QObject> &target()
{
    static QPointer<QObject> current;
    return current;
}

QString textOf(int id)
{
    return id == 0 ? QString() : LoadText(id);
}

} // namespace

void SetTarget(QObject *t)
{
    target() = t;
}

QObject *Target()
{
    return target().data();
}

void ResetSteps(int statusTextId, int headingTextId)
{
    if (QObject *t = Target())
        platform::postMessage(t, MsgReset, 0, 0,
                              QStringList{textOf(statusTextId).left(127), textOf(headingTextId).left(30), QString()});
}

void SetProgressRange(int maximum, int mode)
{
    if (QObject *t = Target())
        platform::postMessage(t, MsgRange, maximum, mode);
}

void PostProgress(int value, int stepCode)
{
    if (QObject *t = Target())
        platform::postMessage(t, MsgProgress, value, stepCode);
}

void PostStepText(int textId, int row)
{
    if (QObject *t = Target())
        platform::postMessage(t, MsgStepText, textId, row);
}

} // namespace InfoProgress

InfoProgressSteps::InfoProgressSteps()
{
    m_steps.resize(1);
}

void InfoProgressSteps::Reset(const QString &statusText, const QString &heading, const QString &unit)
{
    // One blank step always remains, which StepText relies on when it takes the last row.
    // Position, maximum and mode carry over from before.
    m_steps = QVector<Step>(1);
    m_current = 0;
    m_status = statusText;
    if (!heading.isEmpty())
        m_heading = heading;
    m_unit = unit;
}

void InfoProgressSteps::Range(int maximum, int mode)
{
    m_position = 0;
    m_maximum = maximum;
    if (mode != 0)
        m_mode = mode;
}

void InfoProgressSteps::Progress(int value, int stepCode)
{
    // Zero rewinds the bar in either mode. While no mode has been set, other values leave the
    // position alone.
    if (value == 0)
        m_position = 0;
    else if (m_mode == InfoProgress::Incremental)
        m_position += value;
    else if (m_mode == InfoProgress::Absolute)
        m_position = value;
    if (!m_unit.isEmpty())
        m_positionText = QStringLiteral("%1 %2").arg(m_position).arg(m_unit);
    if (stepCode == InfoProgress::NoMark)
        return;
    if (stepCode == InfoProgress::Unsettled) {
        ++m_current;
        return;
    }
    int index = stepCode;
    // Done and Failed mark the current step and then advance: with m_current at 0, Done puts "v"
    // on step 0 and leaves m_current at 1.
    if (stepCode == InfoProgress::Done || stepCode == InfoProgress::Failed)
        index = m_current++;
    else
        m_current = stepCode;
    // Advancing adds no rows, so the current step can lie beyond the last one; such a step gets no
    // mark.
    if (index < 0 || index >= m_steps.size())
        return;
    m_steps[index].mark = stepCode == InfoProgress::Done ? QStringLiteral("v") : QStringLiteral("x");
}

void InfoProgressSteps::StepText(const QString &text, int row)
{
    // Rows count the heading as 0, as the grid does: row r is step r - 1.
    if (row < 0 || row >= m_steps.size()) {
        // A blank last row is filled before a new one is added, so the first text after a reset
        // lands in the step that Reset left.
        if (!m_steps.last().text.isEmpty())
            m_steps.append(Step());
        m_steps.last().text = text;
        return;
    }
    // Row r of the grid; the heading row (0) is not a step.
    if (row == 0)
        m_heading = text;
    else
        m_steps[row - 1].text = text;
}
