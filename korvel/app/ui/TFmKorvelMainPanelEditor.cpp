// Starting the panel editor for the open project's panel project.

#include "korvel/app/PanelEditorLaunch.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "platform/MessageChannel.h"
#include "support/Texts.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
// The panel editor's main window listens on this channel.
const QString kPanelEditorChannel = QStringLiteral("OMBREL");
} // namespace

// Starts the panel editor as a separate process, or raises the one already running. The command,
// once the password is accepted, and the display action's detour both end in LaunchMmiEditor. That
// checks the program file, looks for a running editor, builds the arguments and only then closes
// the port, so an early return leaves the port as it was.
void TFmKorvelMain::acOMBRELExecute()
{
    if (CheckProjectPassword())
        LaunchMmiEditor();
}

void TFmKorvelMain::LaunchMmiEditor()
{
    const QString editor = m_env->PanelEditorPath;
    if (editor.isEmpty() || !QFileInfo(editor).isFile()) {
        ShowMessageId(40642);
        return;
    }
    // A running editor is only brought forward.
    if (platform::MessageChannel::isActive(kPanelEditorChannel)) {
        platform::MessageChannel::send(kPanelEditorChannel, platform::MessageChannel::kRaiseWindow);
        return;
    }
    QStringList arguments;
    // Without an open, named project the list stays empty and the editor starts with no arguments.
    if (m_program && m_program->IsProjectOpen() && !m_program->IsUnnamed()) {
        const QString panelProject = m_program->GetProjectFilePath(QStringLiteral("OPJ"));
        const bool exists = QFileInfo::exists(panelProject);
        // The question is asked only when the file is missing; an answer other than yes still
        // starts the editor, with create false.
        const bool create = !exists && ShowMessageId(40649) == MrYes;
        arguments = PanelEditorLaunch::Arguments(panelProject, exists, create, m_program->Descriptor().ctrl.modelCode,
                                                 QFileInfo(editor).absolutePath(), m_env->PanelModelFile);
    }
    // The editor uses the port while it runs.
    if (m_scpPort)
        m_scpPort->SetPortOpen(false);
    QCoreApplication::processEvents();
    if (StartDetached(editor, arguments) != 0) {
        // The port was closed for an editor that did not start, so the supervisor is told to
        // connect again by itself.
        if (m_scpPort)
            m_scpPort->SetAutoConnect(true);
        ShowMessageId(40643);
    }
}

// True means the panel editor took the display request, even if LaunchMmiEditor only showed an
// error.
bool TFmKorvelMain::DisplayStartsPanelEditor()
{
    if (!m_program || !m_program->IsProjectOpen() || m_program->Mmi().modelType != 3)
        return false;
    LaunchMmiEditor();
    return true;
}
