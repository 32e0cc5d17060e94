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

#include <QPoint>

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
constexpr int AskSendProject = 31612;
constexpr int ArchiveNotFound = 174; // the delete found no archive to remove

} // namespace

int TFmKorvelMain::CompileAndLoad(int mode)
{
    if (!Hooks().ControllerLoad.LoadWindow)
        return -1;
    // A new program: whether it runs is the controller's word until it is run from here.
    m_runAsked = false;
    AppContext &ctx = m_app;
    auto *editor = qobject_cast<TFmEditor *>(ctx.LadderEditorWindow);
    if (editor) {
        bool saved = false;
        const int status = editor->SaveIfModified(saved);
        if (status != 0)
            ShowMessageId(status);
        else
            editor->showMinimized();
    }
    const LoadResult result = Hooks().ControllerLoad.LoadWindow(mode);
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
    platform::postMessage(this, MsgStatus, 3);
    return rc;
}

bool TFmKorvelMain::ConfirmArchiveDelete(const QString &archiveName)
{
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

bool TFmKorvelMain::ConfirmLoadIntoRunningController()
{
    Hooks().RunningLoadConfirmed = false;
    // The status read waits for its answer with the windows free.
    int status = -1;
    if (m_ctrlCom)
        AwaitLinkRequests([this, &status] { status = m_ctrlCom->ReadStatus(); });
    if (!m_ctrlCom || status != 0 || m_ctrlCom->IsProgramLoaded() == 0 || m_ctrlCom->IsRunning() == 0)
        return true;
    if (ShowMessageId(AskReplaceRunningProgram) != MrYes)
        return false;
    Hooks().RunningLoadConfirmed = true;
    return true;
}

void TFmKorvelMain::AcLoadExecute()
{
    if (!Hooks().ControllerLoad.complete())
        return;
    MainWindowState &state = m_state;
    ++state.BusyCount;
    const int gate = LoadGate();
    if (gate == 0 && !ConfirmLoadIntoRunningController()) {
        LoadRelock(gate);
        m_env->ControllerAccessCode = 0;
    } else if (gate == 0) {
        ArchiveDeleteRefused = false;
        // Each archive is asked for now but deleted only once the program compiled and
        // every check passed, right before it is written: a compile that fails or a check
        // the user declines leaves the controller's archives where they are.
        QStringList agreed;
        if (m_env->Generation == 4 && Hooks().ControllerLoad.DeleteArchives) {
            bool refused = false;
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
            ArchiveDeleteRefused = refused;
        }
        if (!ArchiveDeleteRefused) {
            if (!agreed.isEmpty())
                Hooks().BeforeTransfer = [this, agreed] { return DeleteAgreedArchives(agreed); };
            CompileAndLoad(0x2001);
            Hooks().BeforeTransfer = nullptr;
        }
        Hooks().RunningLoadConfirmed = false;
        LoadRelock(gate);
        m_env->ControllerAccessCode = 0;
    }
    // The count is lowered on every path, also when the gate refused.
    --state.BusyCount;
}

void TFmKorvelMain::AcDiskLoadExecute()
{
    if (!Hooks().ControllerLoad.complete())
        return;
    MainWindowState &state = m_state;
    ++state.BusyCount;
    const int gate = LoadGate();
    if (gate == 0) {
        if (ConfirmLoadIntoRunningController())
            CompileAndLoad(0x8000);
        Hooks().RunningLoadConfirmed = false;
        LoadRelock(gate);
        m_env->ControllerAccessCode = 0;
        platform::postMessage(this, MsgStatus, 9);
    }
    --state.BusyCount;
}

void TFmKorvelMain::acSendPrjToCtrlExecute()
{
    // Without its last step (the send) the command would delete the controller's
    // archives and load for nothing: it is not run.
    if (!Hooks().ControllerLoad.complete() || !Hooks().ControllerLoad.SendProject || !m_program)
        return;
    MainWindowState &state = m_state;
    ++state.BusyCount;
    const int gate = LoadGate();
    // The send loads the program and stores the project in the controller: asked first.
    if (gate == 0 && (ShowMessageId(AskSendProject) != MrYes || !ConfirmLoadIntoRunningController())) {
        LoadRelock(gate);
        m_env->ControllerAccessCode = 0;
    } else if (gate == 0) {
        // The controller's archives give way to the project sent, but only right before
        // the program is written: a compile or a check that stops the load keeps them.
        if (m_env->Generation == 4 && Hooks().ControllerLoad.DeleteArchives) {
            Hooks().BeforeTransfer = [this] {
                const int status = Hooks().ControllerLoad.DeleteArchives([](const QString &) { return true; });
                return status == ArchiveNotFound ? 0 : status;
            };
        }
        // The archive is packed from the project's files on disk: changes not saved yet
        // (the compile's new date among them) reach it only when saved first; Cancel
        // sends nothing.
        const auto saveBeforeSend = [this] {
            if (!HasProjectChanges())
                return true;
            const int answer = ShowMessageId(TAppProgram::AskSaveModified);
            if (answer == MrCancel)
                return false;
            return answer != MrYes || SaveProjectCommand(false) == 0;
        };
        const int loaded = CompileAndLoad(0x2001);
        Hooks().BeforeTransfer = nullptr;
        if (loaded == 0 && Hooks().ControllerLoad.SendProject && saveBeforeSend())
            Hooks().ControllerLoad.SendProject(m_program->GetProjectFilePath(QStringLiteral("PJW")));
        Hooks().RunningLoadConfirmed = false;
        LoadRelock(gate);
        m_env->ControllerAccessCode = 0;
    }
    --state.BusyCount;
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
            UpdateActionStates();
        } else if (wParam == 2) {
            if (!ctx.LadderEditorWindow)
                action(QStringLiteral("AcLadder"))->trigger();
            else
                restore(ctx.LadderEditorWindow);
        } else if (wParam == 3) {
            if (ConfirmLoadIntoRunningController())
                CompileAndLoad(0x12000);
            Hooks().RunningLoadConfirmed = false;
        }
        return true;
    case MsgDebuggerRequest:
        if (wParam == 1) {
            FreeDebuggerWindow();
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
