#pragma once

#include "korvel/ladder/EditorCommandTable.h"
#include "korvel/ladder/WorkCopyBaseline.h"

#include <QPointer>
#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QLabel;
class QTabWidget;
class QToolBar;
class QToolButton;
struct AppContext;
struct MainWindowState;
struct TControllerSpec;
class TCtrlAccess;
class TLadderDocument;
class TLadderEditor;

// The ladder editor window: the command tool bar, seven element palettes and the
// ladder editor. It edits the project's work copies and hands over to the main window
// (a receiver of private messages) for saving, compiling and the other tools.
class TFmEditor : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LadderBits = 19; // documentation, program, operand descriptions

    TFmEditor(QObject *mainWindow, AppContext &app, MainWindowState &state);
    ~TFmEditor() override;

    // Non-zero when the program could not be loaded or the controller is unknown; the
    // window then closes itself.
    int Status() const { return m_status; }

    int SaveIfModified(bool &saved);
    // Writes the changes made so far to the work files, leaving them the editor's to save
    // or abandon; the main window's keep runs it shortly after a change.
    int KeepWorkCopies();
    // Says once, until a keep succeeds again, that the changes are not reaching the work
    // folder and why (the folder or file and the cause); `status` is the keep's. The box
    // waits for a pause between edits, so that no key typed for the editor lands in it,
    // and the editor's standing line says it for as long as the keeps fail.
    void SayWorkNotKept(int status);
    // Whether the user is typing into the editor: a cell or comment open, or a key typed
    // within the last moment. A box the program raises by itself waits for a pause.
    bool BeingTyped() const;
    // The standing line while the work is not kept; hidden otherwise.
    QLabel *WorkNotKeptLine() const { return m_notKeptLine; }
    void GetCursor(int &line, int &column) const;
    int RunCommand(int id);
    int BuildToolBar(int group);
    int AbandonChanges();
    int SaveProject();
    int OpenDebugger();
    int CompileLoadDebug();
    int OpenTerminalDisplay();

    TLadderEditor *Editor() const { return m_editor; }
    TLadderDocument *Program() const { return m_program.get(); }
    QToolBar *CommandBar() const { return m_cmdBar; }
    QTabWidget *Palettes() const { return m_palettes; }
    // Button `index` (left to right) of a tool bar by name ("TbCmd", "TbBasic", ...).
    QToolButton *Button(const QString &toolBar, int index) const;

    // The placement fitted to a screen: moved back inside it and cut to its size.
    static QRect FitToScreen(const QRect &placement, const QSize &screen);
    // Where the editor opens while its placement record holds the initial values (the
    // user never placed it): below the main window's menu and tool bar (`mainTop`, in
    // screen coordinates, at `mainLeft`), as wide and tall as the screen allows up to
    // 1100 x 760, never under the 500 x 300 minimum.
    static QRect FirstPlacement(int mainLeft, int mainTop, const QRect &screen);
    // The key value of a key press: virtual-key code | Shift | Alt | Ctrl bits; 0 for a
    // key the table cannot name.
    static uint32_t KeyValue(const QKeyEvent *event);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool FormKeyDown(QKeyEvent *event);
    void ButtonClick(int id);
    void FormCreate();
    void updateCaption();
    void storePlacement();
    void detach();
    void noteHandOver();
    // The folder or file the keep could not write, with the cause.
    QString workNotKeptCause(int status) const;
    // Shows the box of a failed keep once the user pauses between edits.
    void sayWorkNotKeptWhenIdle();
    // The project's controller in the environment's database; null when unknown.
    const TControllerSpec *projectController() const;

    QPointer<QObject> m_mainWindow;
    AppContext &m_app;
    MainWindowState &m_state;
    int m_status = 0;
    bool m_abandon = false;
    bool m_created = false;
    bool m_detached = false;
    std::array<EditorCommands::Row, EditorCommands::RowCount> m_table;
    std::map<int, std::function<int(int)>> m_commands;
    std::unique_ptr<TLadderDocument> m_program;
    std::unique_ptr<TCtrlAccess> m_hardware;
    TLadderEditor *m_editor = nullptr;
    QToolBar *m_cmdBar = nullptr;
    QTabWidget *m_palettes = nullptr;
    std::map<QString, std::vector<QToolButton *>> m_buttons;
    // The work files as the last hand-over left them, for an abandon after a keep.
    WorkCopyBaseline m_baseline;
    bool m_keepFailureSaid = false;
    bool m_keepFailureDue = false;
    int m_keepErrno = 0; // the system's error behind the last failed keep
    QString m_keepFailureCause;
    QLabel *m_notKeptLine = nullptr;
    // Since the last key typed in the window.
    QElapsedTimer m_lastKey;
    // The main window's marks of the ladder parts and its code-current flag as the last
    // hand-over left them, for the same abandon.
    struct HandOver {
        uint32_t unflushed = 0;
        uint32_t unsaved = 0;
        bool codeCurrent = false;
    };
    HandOver m_handOver;
    bool m_changedSinceHandOver = false;
    // The placement the editor gave itself on opening, and whether the user has moved its
    // cursor or scrolled since (else the top line and cursor are the editor's own doing).
    QRect m_placedGeometry;
    bool m_userMoved = false;
};
