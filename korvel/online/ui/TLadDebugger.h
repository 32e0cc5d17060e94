#pragma once

#include "korvel/ladder/ui/TLadderViewer.h"
#include "korvel/online/DebuggerControl.h"
#include "korvel/online/InspectList.h"
#include "korvel/online/TDebuggerCom.h"

#include <QRect>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QTimer;
struct AppContext;
struct DebuggerListRecord;
struct DebuggerPlacement;
class TDebugEditBox;
class TMplComPort;

// What the debugger window hands to its view: the viewer's references, the debugger
// settings (poll period, decimals), the stored debugger list, the main window (receiver
// of the engine's and the list's messages), the window's value label and inspect memo,
// the engine's communication objects, and the help.
struct DebuggerViewContext {
    ViewerContext Viewer;
    DebuggerPlacement *Debugger = nullptr;
    DebuggerListRecord *StoredList = nullptr;
    QObject *MainWindow = nullptr;
    QLabel *ValueLabel = nullptr;
    QPlainTextEdit *InspectMemo = nullptr;
    DebuggerLinks Links; // `mainWindow` and `operands` are filled by the view
    // Opens help at a context id; may be empty.
    std::function<int(int context)> ShowHelp;
};

// The live, read-only ladder view of the debugger: live value texts and contact and coil
// states of the cells on screen, forcing, value editing and contact toggling from the
// popup or a double click, the inspect list with its list file, and the controller's
// status in the status bar. It owns the engine that polls the controller.
class TLadDebugger : public TLadderViewer
{
    Q_OBJECT
public:
    // Private messages.
    static constexpr int MsgEditDone = 51288, MsgReadStatus = 51289, MsgStatusFlags = 51290;
    static constexpr int MsgProjectParts = 51262;
    static constexpr uint32_t ListModifiedBit = 128, ListSavedBits = 0x80000080u;
    static constexpr int StatusMs = 1000, RefreshMs = 500;
    // Popup tags.
    enum : int {
        TagPresentation = 0, TagIdentifiers = 2, TagInspect = 5, TagChange = 6, TagToggle = 7, TagForceOn = 20,
        TagForceOff = 21, TagRelease = 22, TagReleaseAll = 23
    };

    TLadDebugger(QWidget *ownerWindow, const DebuggerViewContext &context);
    ~TLadDebugger() override;

    // The controller's bases, read as a user command (the first reads of a window that
    // has just opened); the result.
    int ReadControllerBases();
    // Reads the rebuilt program and its descriptions from the work folder, then the
    // controller's bases; a file that could not be read is named in `failedFile`.
    int ReloadProgram(QString *failedFile = nullptr);
    int RebuildWatch(int firstLine, int rows);
    // Asks for the controller status on the port's worker; the answer updates the tool
    // bar states and the view. 0 when asked (or one is on the line already).
    int ReadStatus();
    int EditAtCursor();
    int EditCell(int line, int column);
    void SetPresentationMode(int mode);
    int PresentationMode() const { return m_mode; }
    void SetListModified(bool modified);
    void RequestRebuild() { m_rebuild = true; }
    bool RebuildRequested() const { return m_rebuild; }

    // Inspect list.
    int AddInspect(int type, int number);
    void ClearInspect();
    void DeleteInspect(int position);
    void MoveInspect(int position, int direction);
    QString InspectHint(int position) const;
    QString InspectValue(int position, int &type);
    int WriteInspectValue(int position, const QString &text);
    // The station the debugger talks to (0 without a link).
    int LinkedStation() const;
    // The port the debugger's requests go through (null before it is linked).
    TMplComPort *LinkedPort() const;
    // A write or force of operand (type, number) whose answer never came (the line failed):
    // says that it may still be carried out, and shows what the controller holds once it
    // answers again (UnconfirmedWrite). A command whose write was never sent (it failed
    // at a read before it) says that nothing changed instead. False, and nothing shown,
    // for any other status.
    // With `allPoints` the command was the release of every forced point, and is named so.
    bool AnnounceUnconfirmed(int status, int type, int number, bool writeSent = true, bool allPoints = false);
    // Only the read-back of that announcement, for a window that said the failure itself.
    void WatchUnconfirmed(int type, int number, bool allPoints = false);
    static constexpr int TxCommandUnconfirmed = 59744, TxForcedOn = 59745, TxForcedOff = 59746, TxNotForced = 59747,
                         TxCommandNotSent = 61400;
    // What the controller holds once it answered again after a force: forced on, forced
    // off, not forced (each a sentence with the station and the point).
    static constexpr int TxNowForcedOn = 61473, TxNowForcedOff = 61474, TxNowNotForced = 61475;
    static constexpr int TxAllForcedPoints = 62100, TxNowNoneForced = 62101, TxNowSomeForced = 62102;
    // What the controller at `station` forces once it answered again after a release of
    // every point: `forced` points still forced.
    static QString ReleaseAllReadBackText(int station, int forced);
    // The read-back sentence of a force state (ForceState) of `what` at `station`.
    static QString ForceReadBackText(int station, const QString &what, int state);
    void RefreshInspectMemo(QPlainTextEdit *memo, QScrollBar *bar);
    int SaveListFile(const QString &path);
    // Writes a modified inspect list to the list file: a failure is shown, a save tells
    // the main window (51262). The window calls it before it frees the view.
    void SaveListIfModified();
    // The same write without a message: a list that could not be written stays modified
    // for the close to write and report. Returns the status of the write.
    int KeepList();

    // Reasons to pause polling; it runs only while none is set, so that no poll runs
    // while a value is typed, the inspect memo is in use, the user scrolls or the first
    // watch set is still to be built. Behind another window it goes on: the values shown
    // stay the controller's, or are marked unknown.
    enum PollPause : unsigned {
        PauseScrolling = 2,
        PauseCellEdit = 4,
        PauseInspectFocus = 8,
        PauseInspectEdit = 16,
        PauseStarting = 32,
    };
    void PausePolling(unsigned reason, bool on);
    int LoadListFile(const QString &path);
    QString ListFilePath() const;
    const InspectList &Inspect() const { return m_list; }

    // Window commands; each returns a status for the window to show.
    int RunCommand(int id);
    // A popup item by its tag; a non-zero result is shown (tags 0 and 6 report nothing).
    int RunTag(int tag);

    TDebuggerCom *Engine() const { return m_com.get(); }
    TDebugEditBox *EditBox() const { return m_editBox; }
    const DebuggerStatus &Status() const { return m_status; }
    QAction *DebuggerItem(int tag) const;
    QMenu *ForceMenu() const { return m_forceMenu; }
    QTimer *StatusTimer() const { return m_statusTimer; }
    QTimer *RefreshTimer() const { return m_refreshTimer; }
    int RebuildCount() const { return m_rebuildCount; }
    bool RebuildPending() const { return m_rebuild; }
    // One tick of the status timer.
    void StatusTick();

    // Slot overrides.
    void ShowCursorInfo() override;
    int LayoutCells(int width, int height) override;
    QString OperandDescriptionText(int line, int column) override;
    QString OperandTagText(int line, int column) override;
    QString CellOperandText(int line, int column, int displayMode) override;
    // The program's state as the status bar shows it ("?" while the controller does not answer).
    QString RunStateText() const;
    int CellDrawState(int line, int column) override;
    int RetentiveMark(int line, int column) override;
    void UpdatePopupMenu() override;
    void EditOperand() override {}
    void ShowProperties() override {}
    void IdentifyOperand() override;
    void DefineTag() override {}
    void SpecifyConstant() override {}
    int SelectCell(int line, int column) override;
    void Scrolled() override;

protected:
    bool event(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    unsigned m_pollPause = PauseStarting;
    // The project's work folder, else the environment's; with a trailing separator
    // (empty without either).
    QString workFolder() const;
    void BuildPopup();
    void ValueEdited();
    void RefreshTimeout();
    int ShowTerminalDisplay();
    int RestartWithConfirmation();
    int AvailableOperands();
    int ElementHelp();
    int Help(int context);

    DebuggerViewContext m_context;
    std::shared_ptr<TDebuggerCom> m_com; // shared: a command that waits keeps it
    InspectList m_list;
    DebuggerStatus m_status;
    TDebugEditBox *m_editBox = nullptr;
    QRect m_editRect;
    int m_editLine = 0;
    int m_editColumn = 0;
    QMenu *m_forceMenu = nullptr;
    std::vector<QAction *> m_debuggerItems;
    QTimer *m_statusTimer = nullptr;
    QTimer *m_refreshTimer = nullptr;
    bool m_rebuild = true;
    bool m_blink = false;
    bool m_statusPending = false; // a status read is on the line
    QString m_pollingText;
    int m_mode = 0;
    int m_rebuildCount = 0;
};
