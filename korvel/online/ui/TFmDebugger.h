#pragma once

#include "korvel/project/ProjectPreferences.h"
#include "korvel/online/DebuggerCommands.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ControllerSession;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QToolBar;
class QToolButton;
struct AppContext;
class TCtrlAccess;
class TLadDebugger;
class TLadderDocument;

// The "Depurador" window: the debugger's command tool bar, the inspect panel on the left
// (the cursor operand's value, the inspect list and its value editor) and the debugger
// view. The main window creates at most one and frees it when it asks to be closed
// (51255 with 1); private messages from the main window and the tools go to the view.
class TFmDebugger : public QWidget
{
    Q_OBJECT
public:
    // Private messages accepted.
    static constexpr int MsgMinimise = 51283, MsgRestore = 51284, MsgGoTo = 51285, MsgReload = 51286,
                         MsgValues = 51287, MsgReadStatus = 51289, MsgStatusFlags = 51290, MsgLinkBack = 51292;
    static constexpr int HelpContext = 41400;
    static constexpr int PanelWidth = 180;

    // `showHelp` opens help at a context id (may be empty); the debugger talks to the
    // controller through `session` (none: no controller).
    TFmDebugger(QObject *mainWindow, AppContext &app, std::function<int(int context)> showHelp = {},
                const ControllerSession *session = nullptr);
    ~TFmDebugger() override;

    // Non-zero when the program could not be loaded; the window then reports it and
    // closes.
    int Status() const { return m_status; }
    int RunCommand(int id);

    TLadDebugger *View() const { return m_view; }
    QToolBar *CommandBar() const { return TbCmd; }
    // Tool-bar button by position, left to right.
    QToolButton *Button(int position) const;
    const std::array<DebuggerCommands::Row, DebuggerCommands::RowCount> &Commands() const { return m_table; }
    bool IsInspectEditorOpen() const { return m_inspectEditing; }

    // Published handlers.
    void FormCreate();
    void FormResize();
    bool FormKeyDown(QKeyEvent *event);
    void FormActivate();
    void FormDeactivate();
    void FormMouseWheel(int delta);
    void MeInspectClick();
    void MeInspectDblClick();
    void MeInspectEnter();
    void MeInspectExit();
    void MeInspectKeyDown();
    void MeInspectMouseMove(int y);
    // True when the key was consumed (Enter).
    bool EdValKeyPress(QKeyEvent *event);
    void EdValExit();
    void PmInspPopup() {}
    void Moveparabaixo1Click();
    void Moveparacima1Click();
    void Eliminaitem1Click();
    void EliminaTodos1Click();

    // The inspect entry of a memo line (the scroll position plus the line); of the caret
    // line.
    int EntryOfLine(int line) const;
    int CaretEntry() const;

    // Controls, by their resource names.
    QToolBar *TbCmd = nullptr;
    QWidget *PnDeb = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *StValue = nullptr;
    QLabel *StaticText1 = nullptr;
    QPlainTextEdit *MeInspect = nullptr;
    QLineEdit *EdVal = nullptr;
    QScrollBar *SbInspect = nullptr;
    QMenu *PmInsp = nullptr;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Stores the rectangle, the panel state and the cursor into the debugger placement.
    void StorePlacement();
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Widens a window too narrow for the view's status fields, within the screen.
    void WidenForStatusFields();
    void BuildInspectPanel();
    // Shows a command's failure: a line that went away names the port and its cause.
    void showStatus(int status);
    // Loads the rebuilt program and reads the controller's bases again.
    void Reload();
    void TogglePanel();
    int GoToEditor();
    void SetToolBarStates(int flags);
    // Enables or greys each command button, its tool tip saying why it is grey.
    void UpdateButtonStates();
    void UpdateCaption();
    void RefreshMemo();

    QPointer<QObject> m_mainWindow;
    AppContext &m_app;
    std::function<int(int context)> m_showHelp;
    int m_status = 0;
    bool m_constructing = true;
    bool m_inspectEditing = false;
    EditorPlacement m_viewPlacement;
    std::array<DebuggerCommands::Row, DebuggerCommands::RowCount> m_table;
    std::unique_ptr<TLadderDocument> m_program;
    std::unique_ptr<TCtrlAccess> m_hardware;
    TLadDebugger *m_view = nullptr;
    std::vector<QToolButton *> m_buttons; // left to right
    // What the buttons' states follow: the controller's status flags and a command
    // waiting for the controller.
    DebuggerCommands::ToolBarState m_toolBarState{true, true};
    bool m_commandRunning = false;
};
