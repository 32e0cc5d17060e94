// The program load and project transfer commands of the main window, and the requests
// of the tool windows (editor, debugger, terminal) it answers.
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmKorvelMainParts.h"
#include "support/FilledText.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "platform/MessageEvent.h"
#include "support/ui/FrontKeeper.h"

#include <QCoreApplication>
#include <QPoint>
#include <QProgressDialog>

using namespace KorvelMainWindow;

namespace {

constexpr int MsgEditorErrorPosition = 51276;
constexpr int MsgDebuggerCursor = 51285;
constexpr int MsgEditorRequest = 51254;
constexpr int MsgDebuggerRequest = 51255;
constexpr int MsgTerminalRequest = 51256;
constexpr int MsgTerminalShow = 51294;
constexpr int MsgTerminalKey = 51295;
constexpr int AskReplaceRunningProgram = 31611;
constexpr int AskReplaceRunningByCodeFile = 63911;
constexpr int AskSendProject = 31612;
constexpr int AskLoadUnsavedEdit = 59710;
constexpr int LoadedProjectNotSaved = 59711;
constexpr int ArchiveNotFound = 174; // the delete found no archive to remove
constexpr int TxReadingArchives = 62266;

} // namespace

int TFmKorvelMain::CompileAndLoad(int mode)
{
    if (!Hooks().ControllerLoad.LoadWindow)
        return -1;
    // A new program: whether it runs is the controller's word until it is run from here.
    m_runAsked = false;
    AppContext &ctx = m_app;
    auto *editor = qobject_cast<TFmEditor *>(ctx.LadderEditorWindow);
    if (editor && CompileSwitchedOff()) {
        // Nothing is compiled: the editor's changes stay its own (the load asks whether
        // the code compiled before is to go, and says it does not match the ladder).
        editor->showMinimized();
    } else if (editor) {
        bool saved = false;
        const int status = editor->SaveIfModified(saved);
        if (status != 0)
            ShowMessageId(status);
        else
            editor->showMinimized();
    }
    const LoadResult result = Hooks().ControllerLoad.LoadWindow(mode);
    m_loadCompiled = result.compiled;
    if (m_ctrlCom) {
        // The program and its state may have changed: read now, as part of the load (the
        // status refresh shows what was read and never waits for the line), so that the
        // commands that follow the load see them; each read waits with the windows free.
        AwaitLinkRequests([this] {
            m_ctrlCom->ForgetProgramInfo();
            m_ctrlCom->ReadStatus();
            m_ctrlCom->ReadProgramInfo();
        });
        UpdateActionStates();
    }
    // The load window may have closed the editor meanwhile: it is looked up again.
    auto editorCursor = [&ctx](QPoint &cursor) {
        auto *open = qobject_cast<TFmEditor *>(ctx.LadderEditorWindow);
        if (!open)
            return false;
        int line = 0, column = 0;
        open->GetCursor(line, column);
        cursor = QPoint(line, column);
        return true;
    };
    int rc = -1;
    if (result.result == 1) {
        if (mode & 0x10000) {
            if (!ctx.DebuggerWindow)
                action(QStringLiteral("AcDebug"))->trigger();
        }
        QPoint cursor;
        if (ctx.DebuggerWindow && editorCursor(cursor))
            platform::postMessage(ctx.DebuggerWindow, MsgDebuggerCursor, cursor.x(), cursor.y());
        if (auto *debugger = qobject_cast<QWidget *>(ctx.DebuggerWindow)) {
            if (debugger->isMinimized())
                debugger->showNormal();
            debugger->activateWindow();
        }
        rc = 0;
    } else if (result.result == 6) {
        if (ctx.LadderEditorWindow)
            platform::postMessage(ctx.LadderEditorWindow, MsgEditorErrorPosition, result.errorLine, result.errorColumn);
        else
            action(QStringLiteral("AcLadder"))->trigger();
        if (auto *editor = qobject_cast<QWidget *>(ctx.LadderEditorWindow)) {
            if (editor->isMinimized())
                editor->showNormal();
            editor->activateWindow();
        }
    }
    // The editor minimised for the load comes back unless the debugger now stands in
    // its place.
    if (!ToolWindowInSight(ctx.DebuggerWindow))
        RestoreToolWindow(ctx.LadderEditorWindow, false);
    platform::postMessage(this, MsgStatus, 3);
    return rc;
}

QObject *TFmKorvelMain::LoadAsker()
{
    if (m_loadAsker && ToolWindowInSight(m_loadAsker))
        return m_loadAsker.data();
    return this;
}

bool TFmKorvelMain::ToolWindowInSight(QObject *window)
{
    auto *w = qobject_cast<QWidget *>(window);
    return w && w->isVisible() && !w->isMinimized();
}

bool TFmKorvelMain::RestoreToolWindow(QObject *window, bool activate)
{
    auto *w = qobject_cast<QWidget *>(window);
    if (!w)
        return false;
    // A window in sight keeps its place in the stacking and the focus stays where it is.
    if (ToolWindowInSight(w))
        return false;
    w->showNormal();
    if (activate) {
        w->raise();
        w->activateWindow();
    }
    return true;
}

bool TFmKorvelMain::ConfirmArchiveDelete(const QString &archiveName)
{
    const MessageBoxOwner owner(LoadAsker());
    const bool yes =
        ShowMessageIdFilled(31609, [&](const QString &t) { return FillTextPlaces(t, {archiveName}); }) == MrYes;
    ArchiveDeleteRefused = !yes;
    return yes;
}

int TFmKorvelMain::DeleteAgreedArchives(const QStringList &names)
{
    if (!Hooks().ControllerLoad.DeleteArchives)
        return 0;
    const int status =
        Hooks().ControllerLoad.DeleteArchives([&names](const QString &name) { return names.contains(name); });
    // An archive removed meanwhile is no reason to stop the load.
    return status == ArchiveNotFound ? 0 : status;
}

int TFmKorvelMain::LoadGate()
{
    // The controller's access is asked with the windows free and the link commands held.
    int gate = -1;
    AwaitLinkRequests([this, &gate] { gate = Hooks().ControllerLoad.Gate(512); });
    return gate;
}

void TFmKorvelMain::LoadRelock(int gate)
{
    AwaitLinkRequests([this, gate] { Hooks().ControllerLoad.Relock(gate); });
}

bool TFmKorvelMain::ConfirmLoadIntoRunningController(bool codeFile)
{
    Hooks().RunningLoadConfirmed = false;
    // The status read waits for its answer with the windows free.
    int status = -1;
    if (m_ctrlCom)
        AwaitLinkRequests([this, &status] { status = m_ctrlCom->ReadStatus(); });
    if (!m_ctrlCom || status != 0 || m_ctrlCom->IsProgramLoaded() == 0 || m_ctrlCom->IsRunning() == 0)
        return true;
    // A code file from disk replaces the program with the file's, not the project's.
    if (ShowMessageId(codeFile ? AskReplaceRunningByCodeFile : AskReplaceRunningProgram) != MrYes)
        return false;
    Hooks().RunningLoadConfirmed = true;
    return true;
}

bool TFmKorvelMain::CompileSwitchedOff() const
{
    return m_app.Preferences && (m_app.Preferences->EffectiveFlags & OptionFlags::DisableCompile) != 0;
}

bool TFmKorvelMain::ConfirmLoadOfUnsavedEdit()
{
    // The load writes the editor's changes into the work files it compiles: from then on
    // the editor can no longer discard them. With compiling switched off the load takes
    // neither them nor the editor's program.
    if (!m_app.LadderEditorWindow || (m_state.UnflushedMask & TAppProgram::PartLbf) == 0 || CompileSwitchedOff())
        return true;
    return ShowMessageId(AskLoadUnsavedEdit) == MrYes;
}

int TFmKorvelMain::RunLoadCommand(int mode, const LoadCommandSteps &steps)
{
    if (!Hooks().ControllerLoad.complete())
        return -2;
    MainWindowState &state = m_state;
    // A saved project whose compiled program is current keeps the date a load records in
    // it saved, so that a load alone does not leave it modified. A compile on the way
    // changes its program files: those are the user's to save.
    const bool savedBefore = (mode & 0x8000) == 0 && !steps.loaded && m_program && m_program->IsProjectOpen()
                             && !m_program->IsUnnamed() && !HasProjectChanges();
    m_loadCompiled = false;
    ++state.BusyCount;
    ++m_loadsRunning;
    const int gate = LoadGate();
    int rc = -2;
    if (gate == 0) {
        rc = -1;
        ArchiveDeleteRefused = false;
        // Each archive is asked for now but deleted only once the program compiled and
        // every check passed, right before it is written: a compile that fails or a check
        // the user declines leaves the controller's archives where they are.
        QStringList agreed;
        bool go = false;
        {
            // The questions open over the window whose command this is, also those asked
            // while the line is awaited.
            const MessageBoxOwner owner(LoadAsker());
            go = (!steps.ask || steps.ask()) && ConfirmLoadIntoRunningController((mode & 0x8000) != 0)
                 && ((mode & 0x8000) != 0 || ConfirmLoadOfUnsavedEdit());
            // A program for another controller is refused before the controller's files
            // are read for the load.
            if (go && (mode & 0x8000) == 0 && !steps.replacesArchives && m_env->Generation == 4
                && Hooks().ControllerLoad.FitsController)
                go = Hooks().ControllerLoad.FitsController();
            if (go && !steps.replacesArchives && m_env->Generation == 4 && Hooks().ControllerLoad.DeleteArchives) {
                bool refused = false;
                // The list takes one request an entry, seconds on a slow line: the load
                // shows that it is under way from its first request.
                QProgressDialog listing(LoadText(TxReadingArchives).arg(m_env->Station), QString(), 0, 0, this);
                listing.setObjectName(QStringLiteral("ArchiveListProgress"));
                listing.setWindowTitle(windowTitle());
                listing.setCancelButton(nullptr);
                listing.setMinimumDuration(0);
                listing.setWindowModality(Qt::WindowModal);
                // A click on the editor would hide it until the load window comes up.
                new FrontKeeper(&listing);
                listing.show();
                // The controller's file list is read with the windows free.
                AwaitLinkRequests([this, &refused, &agreed] {
                    Hooks().ControllerLoad.DeleteArchives([this, &refused, &agreed](const QString &name) {
                        const bool yes = ConfirmArchiveDelete(name);
                        refused = refused || !yes;
                        if (yes)
                            agreed << name;
                        return false; // nothing is deleted on this pass
                    });
                }, true);
                listing.close();
                ArchiveDeleteRefused = refused;
                go = !refused;
            }
        }
        if (go) {
            if (!agreed.isEmpty())
                Hooks().BeforeTransfer = [this, agreed] { return DeleteAgreedArchives(agreed); };
            rc = CompileAndLoad(mode);
            Hooks().BeforeTransfer = nullptr;
            if (rc == 0 && steps.loaded)
                steps.loaded();
            // A save that fails leaves the project marked modified, as the load left it.
            if (rc == 0 && savedBefore && !m_loadCompiled) {
                QCoreApplication::sendPostedEvents(this, MsgPartMask);
                if (HasProjectChanges())
                    m_program->Save();
            }
        }
        Hooks().RunningLoadConfirmed = false;
        LoadRelock(gate);
        m_env->ControllerAccessCode = 0;
    }
    // The count is lowered on every path, also when the gate refused.
    --state.BusyCount;
    --m_loadsRunning;
    return rc;
}

int TFmKorvelMain::RunLoadCommand(int mode)
{
    return RunLoadCommand(mode, LoadCommandSteps());
}

void TFmKorvelMain::AcLoadExecute()
{
    RunLoadCommand(0x2001);
}

void TFmKorvelMain::AcDiskLoadExecute()
{
    if (RunLoadCommand(0x8000) != -2)
        platform::postMessage(this, MsgStatus, 9);
}

void TFmKorvelMain::acSendPrjToCtrlExecute()
{
    // Without its last step (the send) the command would load for nothing: it is not run.
    if (!Hooks().ControllerLoad.SendProject || !m_program)
        return;
    // The archive is packed from the project's files on disk, after the load, which
    // changes the project (its load date): when the project is saved, or the user agrees
    // to save it, it is saved again once loaded, so that the archive holds it as loaded.
    bool saveAfterLoad = false;
    LoadCommandSteps steps;
    // The controller's archives give way to the new one in the send itself, which touches
    // none of them before the new archive can be stored.
    steps.replacesArchives = true;
    // Every question comes before anything in the controller changes; Cancel sends and
    // loads nothing.
    steps.ask = [this, &saveAfterLoad] {
        if (!ConfirmProjectSend())
            return false;
        if (!HasProjectChanges()) {
            saveAfterLoad = true;
            return true;
        }
        const int answer = ShowMessageId(TAppProgram::AskSaveModified);
        if (answer == MrCancel)
            return false;
        if (answer != MrYes)
            return true; // the project as last saved is sent
        saveAfterLoad = true;
        const int rc = SaveProjectCommand(false);
        if (rc > 0)
            ShowProjectStatus(rc);
        return rc == 0;
    };
    steps.loaded = [this, &saveAfterLoad] {
        if (saveAfterLoad && HasProjectChanges() && SaveProjectCommand(false) != 0) {
            // Nothing was sent: the controller keeps the project it had.
            ShowMessageId(LoadedProjectNotSaved);
            return;
        }
        Hooks().ControllerLoad.SendProject(m_program->GetProjectFilePath(QStringLiteral("PJW")));
    };
    RunLoadCommand(0x2001, steps);
}

namespace {

// The send question as the controller's stored project makes it true: one there is
// replaced; none there, or none known.
constexpr int AskSendProjectNoneStored = 59884, AskSendProjectNotRead = 59885;
constexpr int NoStoredProject = 20544;

} // namespace

bool TFmKorvelMain::ConfirmProjectSend()
{
    int stored = 0;
    QString name;
    if (Hooks().ControllerLoad.StoredProject)
        AwaitLinkRequests([this, &stored, &name] { stored = Hooks().ControllerLoad.StoredProject(name); }, true);
    if (stored == 0)
        return ShowMessageId(AskSendProject) == MrYes;
    if (stored == NoStoredProject)
        return ShowMessageId(AskSendProjectNoneStored) == MrYes;
    const QString cause = LoadText(stored);
    return ShowMessageIdFilled(AskSendProjectNotRead, [&cause](const QString &t) { return t.arg(cause); }) == MrYes;
}

void TFmKorvelMain::acGetPrjFromCtrlExecute()
{
    if (Hooks().ControllerLoad.RecoverProject)
        Hooks().ControllerLoad.RecoverProject();
}

bool TFmKorvelMain::HandleToolWindowRequest(int message, qint64 wParam, qint64 lParam)
{
    AppContext &ctx = m_app;
    auto restore = [](QObject *window) {
        if (auto *w = qobject_cast<QWidget *>(window); w && w->isMinimized())
            w->showNormal();
    };
    switch (message) {
    case MsgEditorRequest:
        if (wParam == 1 && ctx.LadderEditorWindow) {
            FreeEditorWindow();
            // A debugger the editor had minimised comes back.
            RestoreToolWindow(ctx.DebuggerWindow, true);
            UpdateActionStates();
        } else if (wParam == 2) {
            if (!ctx.LadderEditorWindow)
                action(QStringLiteral("AcLadder"))->trigger();
            else
                restore(ctx.LadderEditorWindow);
        } else if (wParam == 3) {
            // The editor's compile-load-debug replaces the controller's program as the
            // load command does, with the same questions, asked over the editor.
            m_loadAsker = ctx.LadderEditorWindow;
            RunLoadCommand(0x12000);
            m_loadAsker = nullptr;
        }
        return true;
    case MsgDebuggerRequest:
        if (wParam == 1) {
            FreeDebuggerWindow();
            // The editor the debugger replaced comes back.
            RestoreToolWindow(ctx.LadderEditorWindow, true);
            UpdateActionStates();
        } else if (wParam == 2 && !ctx.DebuggerWindow) {
            action(QStringLiteral("AcDebug"))->trigger();
        }
        return true;
    case MsgTerminalRequest:
        if (wParam == 1 && ctx.TerminalDisplayWindow) {
            FreeTerminalDisplayWindow();
            UpdateActionStates();
        } else if (wParam == 2) {
            // The panel editor path of controllers with an integrated terminal comes with
            // the panel editor launcher; here the display action answers.
            const TControllerSpec *spec =
                m_program && m_env->PlcDb ? m_env->PlcDb->FindControllerByModel(m_program->Descriptor().ctrl.modelCode)
                                          : nullptr;
            if (ctx.TerminalDisplayWindow)
                platform::postMessage(ctx.TerminalDisplayWindow, MsgTerminalShow);
            else if (spec && spec->IntegratedMmi != -1)
                LaunchMmiEditor();
            else if (QAction *display = action(QStringLiteral("AcDisplay")); display && CheckProjectPassword())
                display->trigger();
            if (ctx.TerminalDisplayWindow)
                platform::postMessage(ctx.TerminalDisplayWindow, MsgTerminalKey, lParam);
        }
        return true;
    default:
        return false;
    }
}

void TFmKorvelMain::acSystemFileExecute()
{
    if (!Hooks().ControllerLoad.FileSystemWindow)
        return;
    MainWindowState &state = m_state;
    ++state.BusyCount;
    Hooks().ControllerLoad.FileSystemWindow();
    --state.BusyCount;
}
