#pragma once

// Private messages of the ladder viewer, editor and editor window.
namespace ViewerMessage {
constexpr int EditorClosed = 51254;     // to the main window: wParam 1 closed, 3 compile/load/debug
constexpr int OpenTool = 51256;         // to the main window: wParam 2 terminal display
constexpr int SaveProject = 51260;      // to the main window
constexpr int ProjectParts = 51262;     // modified-part bits
constexpr int OperandEdited = 51273;    // edit box -> editor
constexpr int Minimise = 51274;
constexpr int Restore = 51275;
constexpr int SelectCell = 51276;       // wParam line, lParam column
constexpr int BlockState = 51277;       // bits 0 copy, 1 cut, 2 paste
constexpr int RepaintRows = 51279;
constexpr int DebuggerGoTo = 51285;     // to the debugger: wParam line, lParam column
constexpr int TerminalShow = 51295;     // to the terminal display
constexpr int TerminalRenumbered = 51301;
} // namespace ViewerMessage
