#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/app/TGlobEnv.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

constexpr int kOutdatedProgram = 31608, kOutdatedConfiguration = 31606, kNotCompiled = 31607, kStartAnyway = 32012;
// The project has no compiled program here (saved without it, or never compiled).
constexpr int kNoCompiledProgram = 63710;
constexpr int kDebuggerGoTo = 51285;

} // namespace

// Opens the debugger on the project's program, or closes it when it is open. A program in
// the controller that is out of date opens it only after a question; the debugger keeps
// the busy count raised until it is freed.
void TFmKorvelMain::AcDebugExecute()
{
    if (!CheckProjectPassword())
        return;
    AppContext &ctx = m_app;
    if (QObject *open = ctx.DebuggerWindow) {
        // A debugger out of sight is brought back, not closed unseen.
        if (RestoreToolWindow(open, true)) {
            UpdateActionStates();
            return;
        }
        // Closing it asks the main window to free it (51255).
        if (auto *window = qobject_cast<QWidget *>(open))
            window->close();
        return;
    }
    if (!Hooks().DebuggerFactory || !Program())
        return;
    int status = Program()->CheckControllerProgram();
    bool refused = false;
    // The debugger shows the program as it was compiled: without that, there is nothing
    // to start it on, and the question whether to start it anyway is not asked.
    if ((status == kOutdatedProgram || status == kOutdatedConfiguration || status == kNotCompiled)
        && !QFileInfo(platform::FilePaths::resolveNoCase(Program()->GetWorkFilePath(QStringLiteral("LBG")))).isFile())
        status = kNoCompiledProgram;
    if (status == kOutdatedProgram || status == kOutdatedConfiguration) {
        refused = ShowMessageId(kStartAnyway) != MrYes;
        status = refused ? status : 0;
    }
    if (status == 0) {
        // The open debugger keeps the port, not the poll: the link supervision goes on
        // whichever window is active.
        ++m_state.BusyCount;
        ++m_state.PollFreeCount;
        QWidget *debugger = Hooks().DebuggerFactory();
        if (debugger) {
            ctx.DebuggerWindow = debugger;
            debugger->show();
        } else {
            --m_state.BusyCount;
            --m_state.PollFreeCount;
        }
        QCoreApplication::processEvents();
        if (auto *editor = qobject_cast<TFmEditor *>(ctx.LadderEditorWindow); editor && ctx.DebuggerWindow) {
            int line = 0, column = 0;
            editor->GetCursor(line, column);
            platform::postMessage(ctx.DebuggerWindow, kDebuggerGoTo, line, column);
        }
    } else if (!refused) {
        // The controller's program is read first: a line that went away names the port.
        ControllerFailure::Show(m_session.Port(), m_session.Station(m_env->Station), status);
    }
    // The run status is asked on the port's worker; its answer sets the commands again.
    if (CtrlCom()) {
        QPointer<TFmKorvelMain> self(this);
        CtrlCom()->ReadStatusAsync([self](int) {
            if (self)
                self->UpdateActionStates();
        });
    }
    UpdateActionStates();
}
