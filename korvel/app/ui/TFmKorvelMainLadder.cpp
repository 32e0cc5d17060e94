#include "korvel/project/AppContext.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/ladder/ui/TFmEditor.h"

#include <QTimer>

void TFmKorvelMain::AcLadderExecute()
{
    if (!CheckProjectPassword())
        return;
    AppContext &ctx = m_app;
    if (ctx.LadderEditorWindow) {
        // An editor out of sight (minimised behind the debugger or a load) is brought
        // back, not closed unseen.
        if (RestoreToolWindow(ctx.LadderEditorWindow, true)) {
            UpdateActionStates();
            return;
        }
        FreeEditorWindow();
        RestoreToolWindow(ctx.DebuggerWindow, true);
        UpdateActionStates();
        return;
    }
    auto *editor = new TFmEditor(this, ctx, m_state);
    if (editor->Status() != 0) {
        // The window shows its failure and closes itself; it never became the editor
        // window, so it is freed here once it has done so.
        QTimer::singleShot(0, editor, &QObject::deleteLater);
        UpdateActionStates();
        return;
    }
    editor->show();
    UpdateActionStates();
}
