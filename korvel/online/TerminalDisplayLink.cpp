#include "korvel/online/TerminalDisplayLink.h"

#include "korvel/project/AppContext.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TerminalOperand.h"
#include "platform/MessageEvent.h"

namespace TerminalDisplayLink {

bool PostOperand(const AppContext *app, const LadderCell &cell)
{
    QObject *display = app ? app->TerminalDisplayWindow : nullptr;
    const int kind = TerminalOperandKind(cell);
    if (!display || kind == 0)
        return false;
    platform::postMessage(display, MsgShowOperand, TBaseLadElement::OperandNumber(cell), kind);
    return true;
}

void OpenFor(QObject *mainWindow, const AppContext *app, const LadderCell *cell)
{
    // Handled at once and alone: delivering the main window's other queued messages here
    // could free the debugger that is calling.
    if (mainWindow)
        platform::sendMessage(mainWindow, MsgOpenTool, 2, 0);
    if (cell)
        PostOperand(app, *cell);
}

} // namespace TerminalDisplayLink
