#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Steps of a long operation shown as rows (a mark and a text) above a progress bar. The
// code that runs the operation reports through the four posting functions, which address
// the one step frame registered as target; every post carries its own values, and a post
// without a target does nothing.
namespace InfoProgress {

enum Message {
    MsgReset = 51347,     // data: {status text, column heading, unit text}
    MsgRange = 51349,     // wParam maximum, lParam mode (0 keeps the mode)
    MsgProgress = 51350,  // wParam value, lParam step code
    MsgStepText = 51351,  // wParam text id, lParam row
};

// Step codes of PostProgress. Unsettled ends the current step with no mark: its outcome
// is not known yet (a request that went out unanswered).
constexpr int NoMark = -1, Done = -2, Failed = -3, Unsettled = -4;
// Progress modes.
constexpr int Absolute = 1, Incremental = 2;

// The receiver of the posts (the step frame registers itself; null clears). A target
// that is destroyed is forgotten.
void SetTarget(QObject *target);
QObject *Target();

// Clears the steps; the ids give the status-bar text and the heading of the description
// column (0: none, the heading stays).
void ResetSteps(int statusTextId = 0, int headingTextId = 0);
void SetProgressRange(int maximum, int mode);
void PostProgress(int value, int stepCode);
void PostStepText(int textId, int row);

} // namespace InfoProgress

// The state of the step frame: what its grid, bar and status bar show.
class InfoProgressSteps
{
public:
    struct Step {
        QString mark; // "", "v" or "x"
        QString text;
    };

    InfoProgressSteps();

    void Reset(const QString &statusText, const QString &heading, const QString &unit);
    void Range(int maximum, int mode);
    void Progress(int value, int stepCode);
    // `row` below 0 or past the steps: the last row, a new one when the last holds text.
    void StepText(const QString &text, int row);

    const QVector<Step> &Steps() const { return m_steps; }
    int CurrentStep() const { return m_current; }
    int Position() const { return m_position; }
    int Maximum() const { return m_maximum; }
    int Mode() const { return m_mode; }
    QString Heading() const { return m_heading; }
    QString StatusText() const { return m_status; }
    bool StatusVisible() const { return !m_status.isEmpty(); }
    // Status panel 0: the position with the unit, when there is a unit.
    QString PositionText() const { return m_positionText; }

private:
    QVector<Step> m_steps; // grid rows 1 and later
    int m_current = 0;
    int m_position = 0;
    int m_maximum = 100;
    int m_mode = 0;
    QString m_heading;
    QString m_status;
    QString m_unit;
    QString m_positionText;
};
