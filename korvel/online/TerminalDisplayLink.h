#pragma once

class QObject;
struct AppContext;
struct LadderCell;

// The debugger's link to the operator-terminal display window, which the main window
// keeps in the application context (TerminalDisplayWindow) while it is open. The
// context is the one the debugger was handed; none means no display.
namespace TerminalDisplayLink {

constexpr int MsgOpenTool = 51256;    // to the main window: wParam 2 the terminal display
constexpr int MsgShowOperand = 51295; // to the display: wParam number, lParam kind

// When the display is open and the cell's operand is one it shows (TerminalOperandKind),
// posts it 51295 with the operand number and kind; true when it did.
bool PostOperand(const AppContext *app, const LadderCell &cell);

// The debugger's terminal-display command: asks the main window for the display (51256,
// wParam 2), lets it handle that at once (it opens the display when it can), then tells
// the display about `cell` (none: nothing more).
void OpenFor(QObject *mainWindow, const AppContext *app, const LadderCell *cell);

} // namespace TerminalDisplayLink
