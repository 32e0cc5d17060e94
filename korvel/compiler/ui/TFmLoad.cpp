#include "korvel/compiler/ui/TFmLoad.h"

#include "comm/AwaitedPauses.h"
#include "comm/ControllerSession.h"
#include "comm/ScpStatus.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/ui/TfmLoadFirmware.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/compiler/TControllerAcs.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/FrontKeeper.h"
#include "support/ui/TTrafficLight.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>

TFmLoad::TFmLoad(QWidget *owner, int mode, AppContext *project, ProjectEnv &env, const ControllerSession *session)
    : QDialog(owner), m_mode(mode), m_env(&env), m_session(session), m_project(project)
{
    // A dialog of its owner (not a tool window, which window managers may leave below
    // the program's other windows): it stays in sight above the window it was opened from.
    setFixedSize(423, 142);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    setProperty("helpContext", HelpContext);

    // Four framed titles, the progress bar and the buttons.
    const int titleTags[4] = {46500, 46501, 46502, 46503};
    const int titleLeft[4] = {16, 140, 228, 352};
    QLabel **titles[4] = {&Label1, &Label5, &Label3, &Label4};
    for (int i = 0; i < 4; ++i) {
        auto *bevel = new QFrame(this);
        bevel->setFrameShape(QFrame::StyledPanel);
        bevel->setGeometry(8 + 104 * i, 4, 101, 37);
        QLabel *label = new QLabel(this);
        setComponentTag(label, titleTags[i]);
        label->move(titleLeft[i] - 8 * (i > 0), 6);
        *titles[i] = label;
    }
    PBar = new QProgressBar(this);
    PBar->setGeometry(16, 56, 345, 21);
    PBar->setRange(0, 100);
    PBar->setValue(0);
    // The share done stands beside the bar: drawn over it, a run stopped half way showed
    // it split by the edge of the filled part.
    PBar->setTextVisible(false);
    LbPercent = new QLabel(QStringLiteral("0%"), this);
    LbPercent->setObjectName(QStringLiteral("LbPercent"));
    LbPercent->setGeometry(365, 56, 40, 21);
    LbPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(PBar, &QProgressBar::valueChanged, LbPercent, [this](int value) {
        LbPercent->setText(QStringLiteral("%1%").arg(value));
    });
    BtEnd = new QPushButton(this);
    setComponentTag(BtEnd, 45597);
    BtEnd->setGeometry(224, 100, 90, 30);
    BtEnd->setEnabled(false);
    connect(BtEnd, &QPushButton::clicked, this, [this] { cancelOrClose(); });
    BtEdit = new QPushButton(this);
    setComponentTag(BtEdit, 46504);
    BtEdit->setGeometry(320, 100, 90, 30);
    BtEdit->setDefault(true);
    BtEdit->setEnabled(false);
    connect(BtEdit, &QPushButton::clicked, this, [this] {
        BtEditClick();
        done(ResultEdit);
    });
    for (int i = 0; i < 4; ++i) {
        auto *light = new TTrafficLight(this);
        light->SetTrafficLight(st1Cinza);
        light->move(48 + 104 * i, 24);
        m_lights[size_t(i)] = light;
    }
    const int translated = TranslateComponentTree(this);
    if (translated != 0)
        ShowMessageId(translated);
    // Titles are laid out after their texts are known.
    for (QLabel *label : {Label1, Label5, Label3, Label4})
        label->adjustSize();
    const QString name = project && project->Program ? project->Program->GetProjectName() : QString();
    setWindowTitle(LoadText(40168) + name);
    // Whatever window of this program the window manager brings forward while the load
    // runs (an editor it activates late, after a question asked over it closed, or one
    // restored meanwhile) would hide this window for the whole load: it comes back on top.
    new FrontKeeper(this);
}

TFmLoad::~TFmLoad()
{
    leavePoll(false);
}

void TFmLoad::leavePoll(bool free)
{
    MainWindowState *state = m_project ? m_project->State : nullptr;
    if (!state || free == m_pollFree)
        return;
    m_pollFree = free;
    state->PollFreeCount += free ? 1 : -1;
}

void TFmLoad::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The context reads the controller's generation: it is made by the work that needs
    // it, inside this window's event loop, never while the window is being shown.
    if (!(m_mode & (ModeIdle | ModeFromDisk)))
        platform::postMessage(this, MsgStart);
    if (m_mode & ModeFromDisk)
        platform::postMessage(this, MsgLoadFile);
}

void TFmLoad::ensureContext()
{
    if (m_context)
        return;
    m_context = std::make_unique<TControllerAcs>(m_project, this, -1, *m_env, m_session);
    if (PrepareContext)
        PrepareContext(*m_context);
    // The expansion-module check's pauses (the unit takes its time) wait as the requests
    // of a step do.
    if (!m_context->hooks.ModuleSleep)
        m_context->hooks.ModuleSleep = [port = QPointer<TMplComPort>(m_session ? m_session->Port() : nullptr)](int ms) {
            AwaitedPauses::Wait(port, ms);
        };
    // A Cancel given while a step waited is taken before a failure's box shows, which
    // would otherwise leave the click to a window that takes no input.
    // A compile failure that names its cell offers the editor at once, beside its box.
    if (!m_context->hooks.BeforeReport)
        m_context->hooks.BeforeReport = [this] {
            const QPointer<TFmLoad> self(this);
            if (cancelHeld() || !self)
                return;
            if (m_running && !m_loading && m_context->ErrorLine != -1)
                BtEdit->setEnabled(true);
        };
    // Later generations write their blocks through the load window, whose progress
    // this window's bar follows.
    if (!m_context->hooks.RunBlockLoader) {
        // The block loader's window is one of this window's: this window's Cancel stays
        // live while the blocks are written.
        auto blockLoader = TfmLoadFirmware::BlockLoader(
            [this] { return m_session ? m_session->Port() : nullptr; },
            [this](int percent) { HandleLoadMessage(TControllerAcs::MsgProgress, percent); },
            [this](const QString &path) { return loadedName(path); }, this);
        m_context->hooks.RunBlockLoader = [this, blockLoader](int station, const QString &path, int expected,
                                                              const TCodeLoader::AddressList &addresses) {
            return cancelHeld() ? int(TControllerAcs::ErrCanceled) : blockLoader(station, path, expected, addresses);
        };
    }
    // What runs right before the blocks are written (the agreed archives deleted) does
    // not run for a load cancelled meanwhile.
    if (auto before = m_context->hooks.BeforeTransfer)
        m_context->hooks.BeforeTransfer = [this, before] { return cancelHeld() ? int(TControllerAcs::ErrCanceled) : before(); };
}

bool TFmLoad::cancelHeld()
{
    // A later generation's load is one step that began with reads waiting for the
    // controller, user input held meanwhile: a Cancel given then is taken now, before
    // anything is written and before the block loader's window (modal) would leave the
    // click to a window that takes no input.
    const QPointer<TFmLoad> self(this);
    QCoreApplication::processEvents();
    return !self || m_cancelAsked;
}

bool TFmLoad::awaited(const std::function<void()> &work)
{
    const QPointer<TFmLoad> self(this);
    TMplComPort *port = m_session ? m_session->Port() : nullptr;
    {
        // Each request waits for its answer in the port component's event loop: the
        // windows repaint and answer the window manager while the controller takes its
        // time or does not answer. This window (modal) keeps its input meanwhile: its
        // Cancel, Escape or close ends the wait under way at once, and the run stops
        // there, sending nothing more.
        TMplComPort::AwaitScope awaitedRequests(port);
        TMplComPort::CancelScope cancel(port);
        if (m_cancelAsked)
            cancel.Cancel();
        TMplComPort::CancelScope *outer = std::exchange(m_cancelScope, &cancel);
        TGIIPlcAccess *gii = m_session ? m_session->GIIPlcAccess() : nullptr;
        TPlcAccess *plc = m_session ? m_session->PlcAccess() : nullptr;
        const AwaitedPauses pauses(port, {gii ? &gii->Sleep : nullptr, plc ? &plc->Sleep : nullptr},
                                   m_session ? m_session->Supervisor() : nullptr);
        work();
        if (self)
            m_cancelScope = outer;
    }
    return !self.isNull();
}

bool TFmLoad::event(QEvent *event)
{
    if (platform::MessageEvent::isMessage(event)) {
        const auto *m = static_cast<platform::MessageEvent *>(event);
        if (m->message() >= TControllerAcs::MsgProgress && m->message() <= TControllerAcs::MsgLoadDone) {
            HandleLoadMessage(m->message(), m->wParam());
            return true;
        }
    }
    return QDialog::event(event);
}

void TFmLoad::HandleLoadMessage(int message, qint64 wParam)
{
    switch (message) {
    case TControllerAcs::MsgProgress: {
        const int value = int(std::clamp<qint64>(wParam, 0, 100));
        // Every generation's load still has work after its last block (the force table,
        // the commit, the restart): the bar shows its end only once the load is done, so
        // a load stopped there never reads as complete.
        PBar->setValue(m_loading ? std::min(value, 99) : value);
        return;
    }
    case MsgStart: {
        int r = 0;
        // The check of the controller is the run's first part: it is cancelled as the
        // run is.
        m_running = true;
        BtEnd->setEnabled(true);
        const bool stayed = awaited([&] { r = beginCompileAndLoad(); });
        if (!stayed)
            return;
        m_running = false;
        if (r != 0)
            return;
        // Closed while its check waited: no run.
        if (m_cancelAsked) {
            done(ResultCancel);
            return;
        }
        if (!isVisible())
            return;
        runSteps([this](int status) {
            const int r = endCompileAndLoad(status);
            // Closed while the run went on: the window goes once the step has returned,
            // whatever ended the run (a line that failed meanwhile included). A load that
            // failed goes with its message too: the editor has no position to open at, and
            // a window left open would keep the main window (and F5) from the user.
            // A run that compiling switched off in the preferences stopped before any work
            // has nothing to offer either: its message is said.
            if (m_cancelAsked || (r != 0 && m_loading) || (r != 0 && m_context->StoppedByPreference())) {
                done(ResultCancel);
                return;
            }
            BtEnd->setEnabled(true);
            if (r != 0) {
                BtEdit->setEnabled(true);
                if (auto *editor = qobject_cast<QWidget *>(m_project ? m_project->LadderEditorWindow : nullptr);
                    editor && editor->isMinimized())
                    editor->showNormal();
                setFocus();
            } else if (m_mode & ModeAutoClose) {
                done(ResultOk);
            }
        });
        return;
    }
    case MsgLoadFile: {
        const QString path = chooseFile();
        if (path.isEmpty()) {
            done(ResultOk);
            return;
        }
        if (!awaited([this] { ensureContext(); }) || !isVisible())
            return;
        if (m_cancelAsked) {
            done(ResultCancel);
            return;
        }
        m_context->BeginLoadReporting(path, 0);
        runSteps([this](int) { done(m_cancelAsked ? ResultCancel : ResultOk); });
        return;
    }
    default:
        break;
    }
    if (message >= TControllerAcs::MsgSyntaxStart && message <= TControllerAcs::MsgLoadDone) {
        const int step = (message - TControllerAcs::MsgSyntaxStart) / 2;
        const bool started = (message % 2) == 0;
        // The load is under way from its start to its end; a compile that starts again
        // (the controller took another firmware) ends it.
        m_loading = started && step == 3;
        // The bar is the share of the step its light shows: each step's starts from
        // nothing, not from where the step before it stopped, and reaches its end when
        // the step is done.
        PBar->setValue(started ? 0 : 100);
        // A step under way is amber, not red: red says that it failed.
        m_lights[size_t(step)]->SetTrafficLight(started ? st1Amarelo : st1Verde);
    }
}

void TFmLoad::markStoppedStep(int result)
{
    if (result == 0)
        return;
    for (TTrafficLight *light : m_lights)
        if (light && light->trafficLight() == st1Amarelo)
            light->SetTrafficLight(st1Vermelho);
}

int TFmLoad::beginCompileAndLoad()
{
    ensureContext();
    const int r = m_context->CheckConnectedController();
    // Closed while the check waited: nothing to report.
    if (m_cancelAsked || (r == ScpStatus::UserCanceled && m_cancelScope && m_cancelScope->Canceled())) {
        done(ResultCancel);
        return r != 0 ? r : int(ScpStatus::UserCanceled);
    }
    if (r != 0) {
        // A line that failed names the station and the channel, as the main window does.
        ControllerFailure::Show(m_session ? m_session->Port() : nullptr,
                                m_session ? m_session->Station(m_env->Station) : m_env->Station, r);
        done(ResultCancel);
        return r;
    }
    const QString code = QStringLiteral("%1%2.%3").arg(m_env->WorkDir, QLatin1String(TAppProgram::WorkBaseName),
                                                      QStringLiteral("BLC"));
    const uint32_t options = m_project && m_project->Preferences ? m_project->Preferences->EffectiveFlags : 0;
    m_context->BeginCompileIfNeededAndLoad(code, options);
    return 0;
}

int TFmLoad::RunCompileAndLoad()
{
    if (const int r = beginCompileAndLoad())
        return r;
    while (m_context->NextStep()) {
    }
    markStoppedStep(m_context->RunResult());
    return endCompileAndLoad(m_context->RunResult());
}

void TFmLoad::runSteps(std::function<void(int)> finished)
{
    m_finished = std::move(finished);
    leavePoll(false);
    m_running = true;
    m_cancelAsked = false;
    m_loading = false;
    // While the work runs the button cancels it.
    BtEnd->setEnabled(true);
    QTimer::singleShot(0, this, &TFmLoad::takeStep);
}

void TFmLoad::takeStep()
{
    bool more = false;
    if (!awaited([&] { more = m_context->NextStep(); }))
        return;
    if (more) {
        QTimer::singleShot(0, this, &TFmLoad::takeStep);
        return;
    }
    // A Cancel held while the last step waited counts as given during the run.
    const QPointer<TFmLoad> self(this);
    cancelHeld();
    if (!self)
        return;
    m_running = false;
    BtEnd->setEnabled(false);
    // Open after its run (a failure shown), the window leaves the link supervision its
    // poll: a line that comes back is seen as in the other windows.
    leavePoll(true);
    markStoppedStep(m_context->RunResult());
    if (auto finished = std::exchange(m_finished, nullptr))
        finished(m_context->RunResult());
}

void TFmLoad::cancelOrClose()
{
    // A wait under way ends at once: the run stops there rather than after the line's
    // time-outs and retries. This runs inside that wait: the window closes once the work
    // has returned, never under it.
    if (m_cancelScope)
        m_cancelScope->Cancel();
    if (m_running || m_cancelScope) {
        // The check before the run has no context yet while it makes one.
        m_cancelAsked = true;
        if (m_context)
            m_context->Cancel();
        return;
    }
    done(ResultCancel);
}

void TFmLoad::reject()
{
    // Escape and the title bar's close cancel a run, or the check before it, rather than
    // leave it behind.
    if (m_running || m_cancelScope) {
        cancelOrClose();
        return;
    }
    QDialog::reject();
}

int TFmLoad::endCompileAndLoad(int r)
{
    // A failed run leaves the bar where the work stopped.
    if (r == 0) {
        if (QObject *main = m_project && m_project->Program ? m_project->Program->NotifyReceiver() : nullptr)
            platform::postMessage(main, TAppProgram::MsgStatus, 9);
        if (m_project && m_project->DebuggerWindow)
            platform::postMessage(m_project->DebuggerWindow, MsgDebuggerReload);
    }
    return r;
}

QString TFmLoad::loadedName(const QString &path) const
{
    // The project's own code file is the work folder's internal file: the user knows it
    // by the project's name. A file chosen on disk keeps its own name.
    const QFileInfo file(path);
    const bool workFile = file.completeBaseName().compare(QLatin1String(TAppProgram::WorkBaseName), Qt::CaseInsensitive) == 0;
    const QString project = m_project && m_project->Program ? m_project->Program->GetProjectName() : QString();
    return workFile && !project.isEmpty() ? project : file.fileName();
}

QString TFmLoad::startFolder() const
{
    const QString last = m_project && m_project->Preferences ? m_project->Preferences->CompiledDir : QString();
    if (!last.isEmpty() && QDir(last).exists())
        return last;
    const QFileInfo project(m_env->LastProject);
    if (!m_env->LastProject.isEmpty() && project.exists())
        return project.absolutePath();
    return QFileInfo(m_env->ProjectsDir).absolutePath();
}

QString TFmLoad::chooseFile()
{
    const QString folder = startFolder();
    QString path;
    if (ChooseCodeFile) {
        path = ChooseCodeFile(folder);
    } else {
        QString filter = LoadText(40170);
        filter = filter.section(QLatin1Char('|'), 0, 0) + QStringLiteral(" (") + filter.section(QLatin1Char('|'), 1)
                 + QLatin1Char(')');
        QFileDialog dialog(this, LoadText(40169), folder, filter);
        dialog.setDefaultSuffix(QStringLiteral("BLC"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().front();
    }
    if (path.isEmpty())
        return path;
    // The folder is kept only when it fits the stored field.
    const QString chosen = QFileInfo(path).absolutePath();
    if (m_project && m_project->Preferences && chosen.size() < AppPreferences::CompiledDirSize)
        m_project->Preferences->CompiledDir = chosen;
    return path;
}

int TFmLoad::LoadCodeFileFromDisk()
{
    const QString path = chooseFile();
    if (path.isEmpty())
        return 0;
    ensureContext();
    return m_context->LoadProgramReporting(path, 0);
}

void TFmLoad::BtEditClick()
{
    if (!m_project || !m_project->Editor || !m_context)
        return;
    EditorPlacement &editor = *m_project->Editor;
    if (m_context->ErrorLogicLine != -1)
        editor.CursorLine = m_context->ErrorLogicLine;
    if (m_context->ErrorLine != -1)
        editor.CursorLine = m_context->ErrorLine;
    if (m_context->ErrorColumn != -1)
        editor.CursorColumn = m_context->ErrorColumn;
}
