/*
 * Shows one load in a frame and lets the user cancel, pause or answer questions while it runs.
 * LoadFirmware and LoadApplication each create a local code loader, have prepare install the hooks
 * on it, and run it through awaited. The loader then calls back: RetryHook writes the log and
 * decides whether to go on, ProgressHook moves the bar and the counts, and UserActionHook shows
 * the firmware load's messages. Cancel and Pause are checkable buttons whose checked state is what
 * the hooks read. Finish closes the log and is a separate call, since neither load function makes
 * it.
 */
#include "comm/ui/TfrLoadFirmware.h"

#include "comm/AwaitedPauses.h"
#include "comm/PortFailureText.h"
#include "comm/TMplComPort.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kFileNotFound = 20012; // "Selected file not found"
constexpr int kAskAgain = 59051;     // the question once a retry the user asked for failed as well
constexpr int kPercentPanelWidth = 80;
// Width of the frame kept free beside the progress panel. 80 of the 166 pixels go to the
// percentage panel, which leaves 86 for the byte count and the gaps.
constexpr int kFooterReserve = 166;

// The log text of a step of the retry protocol; 0 for a step without one.
int stepText(int step)
{
    // A step without a text gets no log line of its own in RetryHook, and FailureText shows its
    // number instead.
    switch (step) {
    case TController::StepClearPage: return 22062;
    case TController::StepLoadPage: return 22063;
    case TController::StepProgramPage: return 22064;
    case TController::StepPortStatus: return 22065;
    case TController::StepEnterLoader: return 22066;
    case TController::StepEnterApplication: return 22067;
    case TController::StepGeneration: return 22069;
    case TController::StepSetup: return 22070;
    case TController::StepNotifyLoad: return 22068;
    case TController::StepPing: return 22071;
    case TController::StepRewriteFromStart: return 59740;
    case TController::StepCheckWritten: return 59749;
    case TController::StepCheckFile: return 64305;
    default: return 0;
    }
}

// The bar owns the button. It starts disabled and stays so until startButtons, so nothing can be
// pressed before a load has been prepared. A checkable button stays down after the click, which
// lets a later hook still see the request.
QToolButton *toolButton(QToolBar *bar, int tag, bool checkable)
{
    auto *b = new QToolButton(bar);
    setComponentTag(b, tag);
    b->setCheckable(checkable);
    b->setEnabled(false);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
}

} // namespace

// Empty unless set, in which case prepare calls it for each loader.
std::function<void(TCodeLoader &, TfrLoadFirmware &)> TfrLoadFirmware::PrepareLoader;

TfrLoadFirmware::TfrLoadFirmware(QWidget *parent) : QFrame(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    tbCancel = toolButton(ToolBar1, 22072, true);
    tbPause = toolButton(ToolBar1, 22073, true);
    tbClose = toolButton(ToolBar1, 22074, false);
    connect(tbClose, &QToolButton::clicked, this, &TfrLoadFirmware::closeClicked);
    layout->addWidget(ToolBar1);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1, 1);

    sbFooter = new TStatusBar(this);
    sbFooter->setSizeGripEnabled(false);
    sbFooter->setPanelCount(3);
    sbFooter->panel(1)->setFixedWidth(kPercentPanelWidth);
    sbFooter->panel(1)->setAlignment(Qt::AlignCenter);
    sbFooter->panel(2)->setAlignment(Qt::AlignCenter);
    ProgressBar = new QProgressBar(sbFooter->panel(0));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    layout->addWidget(sbFooter);
    // Sizes the footer once before any resize event. It has to follow the creation of both the
    // status bar and the progress bar, since it uses both.
    layoutFooter();
}

void TfrLoadFirmware::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutFooter();
}

// The progress bar is placed by hand because it is a plain child of the first panel, not part of a
// layout. With a frame 800 wide the panel gets 634 and the bar 632. The lower limit of 0 keeps a
// frame narrower than the reserve from giving negative sizes.
void TfrLoadFirmware::layoutFooter()
{
    QLabel *panel = sbFooter->panel(0);
    panel->setFixedWidth(std::max(0, width() - kFooterReserve));
    const int height = std::max(sbFooter->sizeHint().height(), panel->sizeHint().height());
    ProgressBar->setGeometry(2, 2, std::max(0, panel->width() - 2), std::max(0, height - 2 - 2));
}

// ---- log --------------------------------------------------------------------------------

bool TfrLoadFirmware::hasLines() const
{
    // A document holding a single empty line counts as empty, so a fresh log has no lines here
    // although LogLines returns one empty string for it.
    return !Memo1->document()->isEmpty();
}

void TfrLoadFirmware::addLine(const QString &text)
{
    Memo1->appendPlainText(text);
    // Scrolls to the end so that the newest step stays in view, even if the user had scrolled up.
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TfrLoadFirmware::appendToLastLine(const QString &text)
{
    if (!hasLines()) {
        addLine(text);
        return;
    }
    // A cursor of its own writes at the end of the text, so the user's selection and caret in the
    // view are not used as the insert position.
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

QStringList TfrLoadFirmware::LogLines() const
{
    return Memo1->toPlainText().split(QLatin1Char('\n'));
}

// ---- loads ------------------------------------------------------------------------------

void TfrLoadFirmware::prepare(TCodeLoader &loader, bool userActions)
{
    // Both values belong to one load: without the reset the percentage would go on from the
    // earlier load's bytes, and the first failure question would use the wording for a repeated
    // one.
    ByteCount = 0;
    m_retryAsked = false;
    loader.AskOnModelMismatch = Mismatch;
    loader.SkipLoadAddressCheck = true;
    // The hooks capture this frame, so it must outlive the loader; the loaders here are locals of
    // the load functions, which keeps to that.
    loader.OnRetry = [this](int step, int &counter, bool &cancel, int status) {
        RetryHook(step, counter, cancel, status);
    };
    loader.OnProgress = [this](int station, int bytes, int total) { return ProgressHook(station, bytes, total); };
    // The window stays current while a mode switch waits for the device.
    loader.OnIdle = [] { QCoreApplication::processEvents(); };
    // Only the firmware load passes true; during an application load UserActionHook is not
    // connected.
    if (userActions)
        loader.OnUserAction = [this](int code, bool &flag) { UserActionHook(code, flag); };
    // Runs after the hooks are set, so it can replace them as well as the loader's other settings.
    if (PrepareLoader)
        PrepareLoader(loader, *this);
    startButtons();
}

void TfrLoadFirmware::startButtons()
{
    tbCancel->setEnabled(true);
    tbPause->setEnabled(true);
    // Close stays live: during the load it cancels it and closes the window.
    tbClose->setEnabled(true);
}

int TfrLoadFirmware::LoadFirmware(const QString &path, bool confirm)
{
    // Checked before prepare, so a missing file leaves the log, the counts and the buttons as they
    // were.
    if (!QFileInfo::exists(path))
        return kFileNotFound;
    TCodeLoader loader(Port, 0);
    prepare(loader, true);
    return awaited(loader, [&] { return loader.LoadCodeFile(Station, path, confirm); });
}

int TfrLoadFirmware::LoadApplication(const QString &path, int expectedEnvironment,
                                     const TCodeLoader::AddressList &addresses)
{
    TCodeLoader loader(Port, 0);
    prepare(loader, false);
    return awaited(loader, [&] { return loader.LoadBlocks(Station, path, expectedEnvironment, &addresses); });
}

int TfrLoadFirmware::awaited(TCodeLoader &loader, const std::function<int()> &load)
{
    // Each request of the load, and each pause of the loader, waits in the port
    // component's event loop: the windows repaint and answer the window manager while
    // the controller takes its time or does not answer. The window's buttons stay live
    // meanwhile: Cancel ends the wait under way at once (the load then stops with
    // Aborted), Pause is heard at the loader's hooks, between the requests.
    TMplComPort::AwaitScope awaitedRequests(Port);
    // Lives for this one load and is what the Cancel button acts on while a request waits.
    TMplComPort::CancelScope cancel(Port);
    const QMetaObject::Connection canceled = connect(tbCancel, &QToolButton::toggled, this, [&cancel](bool on) {
        if (on)
            cancel.Cancel();
    });
    const AwaitedPauses pauses(Port, {&loader.Sleep});
    const int r = load();
    // The connected function refers to the local cancel scope, while the connection itself would
    // last as long as the frame. It must be cut before this function returns, or a later click
    // would reach a destroyed object.
    disconnect(canceled);
    return r;
}

void TfrLoadFirmware::Finish(int status)
{
    // The result goes on the line of the step that ran last, which has had no "ok" yet because
    // RetryHook writes that only when the next step begins.
    appendToLastLine(status == 0 ? QStringLiteral("ok") : QStringLiteral("nok"));
    addLine(QString());
    addLine(LoadText(status == 0 ? TextSuccess : TextFailure));
    tbClose->setEnabled(true);
    tbCancel->setEnabled(false);
    tbPause->setEnabled(false);
}

// ---- hooks ------------------------------------------------------------------------------

void TfrLoadFirmware::waitWhilePaused()
{
    // Cancel outranks Pause: with both down the load is not held, and RetryHook goes on to report
    // the cancel.
    const auto paused = [this] { return tbPause->isChecked() && !tbCancel->isChecked(); };
    if (!paused())
        return;
    // Set before the signal, so a slot that asks Paused() already gets true. The signal comes once
    // per halt, however often the loop below turns.
    m_paused = true;
    emit pauseStarted();
    // A nested event loop keeps the window working until one of the buttons changes.
    while (paused()) {
        QEventLoop loop;
        connect(tbPause, &QToolButton::toggled, &loop, &QEventLoop::quit);
        connect(tbCancel, &QToolButton::toggled, &loop, &QEventLoop::quit);
        // Looks again once the connections stand, so that a change made before them cannot leave
        // the loop waiting for a signal that has already passed.
        if (!paused())
            break;
        loop.exec();
    }
    m_paused = false;
}

QString TfrLoadFirmware::FailureText(int step, int status, bool again) const
{
    // The step, the station and its port, and the line's or the controller's own cause.
    const int id = stepText(step);
    // The log texts may end in a colon, which would read wrongly inside a sentence, so it is cut
    // after trimming.
    QString stepName = id ? LoadText(id).trimmed() : QString::number(step);
    if (stepName.endsWith(QLatin1Char(':')))
        stepName.chop(1);
    QString where = Port ? PortFailureText::portDescription(*Port, Station) : QString();
    if (where.isEmpty())
        where = QStringLiteral("-");
    // A link failure is first turned into the port's more exact cause; any other status is looked
    // up as it is.
    const int causeId = PortFailureText::isLinkFailure(status) ? PortFailureText::linkCause(Port, status) : status;
    QString cause = PortFailureText::cause(causeId);
    if (cause.isEmpty())
        cause = QStringLiteral("-");
    QString text = LoadText(again ? kAskAgain : FailureQuestion);
    StripMessageKind(text);
    // All four values go in with one call, so a percent sign inside a port description or a cause
    // is not taken for a placeholder.
    return text.arg(stepName, QString::number(Station), where, cause);
}

// Called with counter 0 when a step begins and with a higher value when it is tried again. The
// counter and the cancel flag are references, so what is set here goes back to the loader.
void TfrLoadFirmware::RetryHook(int step, int &counter, bool &cancel, int status)
{
    // Clicks on the buttons since the last hook count from here.
    QCoreApplication::processEvents();
    waitWhilePaused();
    if (tbCancel->isChecked()) {
        cancel = true;
        return;
    }
    if (counter > 0) {
        // Counts 1 to 9 just add a dot; 10 is the first to ask. Yes sets the counter back to 0 and
        // makes the next question use the other wording, while No, the default button, cancels the
        // load.
        if (counter > 9) {
            if (ShowMessageBox(FailureText(step, status, m_retryAsked), MkYn2, MbFlags::DefButton2) == MrYes) {
                counter = 0;
                m_retryAsked = true;
            } else {
                cancel = true;
            }
        }
        appendToLastLine(QStringLiteral("."));
        return;
    }
    // The start of a step means the one before it succeeded, so its line is completed first. An
    // empty log has no such step.
    if (hasLines())
        appendToLastLine(QStringLiteral("ok"));
    if (const int id = stepText(step))
        addLine(LoadText(id));
}

bool TfrLoadFirmware::ProgressHook(int, int bytes, int total)
{
    // The loader passes the bytes of this call, not a running sum, so they are added up here. With
    // 512 of 2048 bytes done the result is 25. The division drops fractions: 1 of 3 gives 33 and
    // is shown as 33.0%.
    ByteCount += bytes;
    // A total of 0 shows nothing done rather than dividing by it.
    const int percent = total > 0 ? int(std::clamp<qint64>(ByteCount * 100 / total, 0, 100)) : 0;
    ProgressBar->setValue(percent);
    sbFooter->setPanelText(1, QString::asprintf("%.1f%%", double(percent)));
    sbFooter->setPanelText(2, QString::asprintf("%6d bytes", int(ByteCount)));
    if (OnPercent)
        OnPercent(percent);
    // Lets the bar repaint and takes clicks on Cancel and Pause, which the next RetryHook call
    // then finds in the buttons' state.
    QCoreApplication::processEvents();
    return false;
}

// Code -1 is a question, and anything but Yes clears the flag. Codes 0 and 1 only show a message
// and leave the flag alone. Codes 10 to 19 are agreed to without asking, and other codes change
// nothing.
void TfrLoadFirmware::UserActionHook(int code, bool &flag)
{
    switch (code) {
    case -1:
        flag = ShowMessageId(AskSwitchPort) == MrYes;
        break;
    case 0:
        ShowMessageId(TellChangeCable);
        break;
    case 1:
        ShowMessageId(TellRestoreCable);
        break;
    default:
        if (code >= 10 && code <= 19)
            flag = true;
        break;
    }
}
