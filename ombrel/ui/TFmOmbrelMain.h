#pragma once

#include "comm/ControllerSession.h"
#include "ombrel/DeviceOperations.h"
#include "ombrel/MainWindowRules.h"
#include "ombrel/ui/DisplayWindow.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <memory>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class TCustomDItem;
class TCustomDList;
class TComInterf;
class TController;
class TFNameList;
class THtmlHelp;
class TOPBase;
class TOPEditor;
class TPreferenceItem;
class TTrafficLight;
class TfmDisplay;
struct CheckReport;
namespace platform {
class MessageChannel;
}
namespace ombrel {
class TGlobEnv;
class TTreePanel;
struct NodeRecord;
} // namespace ombrel

// Ombrel's main window: the project tree on the left, the status page and one item
// editor page per item type on the right, menus, tool bar and status bar; it owns the
// workspace's windows, the controller session that holds the port and the objects that
// talk to the panel through it.
class TFmOmbrelMain : public QMainWindow, public DeviceUser
{
    Q_OBJECT
public:
    // Private messages of the window.
    enum Message {
        MsgOpen = 51152, MsgSaveAs = 51153, MsgImport = 51154, MsgPrefsChanged = 51252, MsgShowItem = 51253,
        MsgDisplayClosed = 51262, MsgClose = 51273, MsgOpenState = 51274, MsgProgress = 51275,
        MsgAddField = 51282, MsgDeleteField = 51283, MsgEditField = 51284, MsgItemChanged = 51292,
        MsgRename = 51293, MsgRefresh = 51302, MsgSelectStation = 51304, MsgOpenComm = 51305,
        MsgCloseComm = 51306,
    };
    static constexpr int RecentCount = 5;
    // Said after a save that a close, open, import, new project or the end asked for failed.
    static constexpr int TxProjectKeptOpen = 62400;
    // A project file or script that cannot be read: nothing opened, or the open one kept.
    static constexpr int TxProjectNotOpened = 59883, TxProjectNotOpenedKept = 62402;
    static constexpr int TxScriptNotImported = 62403, TxScriptNotImportedKept = 62404;
    // A failed program load and what the panel may hold after it.
    static constexpr int TxLoadFailed = 62405, TxLoadPanelUnchanged = 62406, TxLoadPanelIncomplete = 62407,
                         TxLoadPanelUnconfirmed = 62408;
    // A load whose next request found the panel silent after frames of it had left: the
    // frames, the bytes confirmed, the bytes in all.
    static constexpr int TxLoadStoppedAfterSending = 62413;
    // After any other cause: the frames of the load that had left the PC, with the bytes
    // of the program the panel confirmed of all, or with no part of the program among them.
    static constexpr int TxLoadFramesSent = 62433, TxLoadFramesNoProgram = 62434;
    // The same of one frame, and of none.
    static constexpr int TxLoadFrameSent = 64602, TxLoadFrameNoProgram = 64601, TxLoadNoFrameSent = 64600;
    static constexpr int TxLoadStoppedAfterOneFrame = 64603;
    // An item without a name, by its kind and place: "Comando nº 2".
    static constexpr int TxItemByPlace = 64605;
    // The panel was told a load begins but no write of the program left: it keeps its program.
    static constexpr int TxLoadPanelKept = 62435;
    // A rename to a name that shows nothing, refused.
    static constexpr int TxBlankName = 62440;
    // A paste from another project that left references unbound: the item, the list.
    static constexpr int TxPastedUnbound = 62449;
    // The key of a disabled action: its caption, its key, why; and the link sought first.
    static constexpr int TxKeyRefused = 65600, TxKeyConnectFirst = 65601;
    // The channel the window listens on ("OMBREL"; tests give their process its own).
    static QString ChannelName();
    static void SetChannelName(const QString &name);

    // `arguments` starts with the program path.
    TFmOmbrelMain(ombrel::TGlobEnv *env, const QStringList &arguments, QWidget *parent = nullptr);
    ~TFmOmbrelMain() override;

    bool Terminating() const { return m_terminating; }
    int SettingsStatus() const { return m_settingsStatus; }
    QAction *Action(const QString &name) const { return m_actions.value(name); }
    const QHash<QString, QAction *> &Actions() const { return m_actions; }
    QTabWidget *Pages() const { return m_pages; }
    QPlainTextEdit *StatusMemo() const { return m_status; }
    ombrel::TTreePanel *Tree() const { return m_tree; }
    TOPBase *Workspace() const { return m_base; }
    TOPEditor *CurrentEditor() const { return m_currentEditor; }
    QList<TOPEditor *> Editors() const { return m_editors; }
    TfmDisplay *DisplayWindow() const { return m_display; }
    TFNameList *RecentList() const { return m_recent.get(); }
    QList<QAction *> RecentActions() const { return m_recentActions; }
    QMenu *TreeMenu() const { return m_treeMenu; }
    QLabel *StatusPanel(int i) const { return m_panels[size_t(i)]; }
    TTrafficLight *PortLight() const { return m_portLight; }
    TTrafficLight *StationLight() const { return m_stationLight; }
    int Busy() const { return m_busy; }
    int Station() const;

    // Project operations (also reached through the messages).
    int QuerySaveProject(const QString &path, bool silent);
    // Stores a value typed into the current editor and not yet accepted.
    void commitEditedValue();
    int CreateProject(const QString &path, int model = 0);
    int SyntaxCheck();
    int AddListItem(TCustomDList *list);
    int ConfirmDeleteItem(TCustomDItem *item);
    void ShowEditorFor(int kind, TCustomDList *list, TCustomDItem *item);
    void RefreshCaption();
    void UpdateActionStates();
    // Links to `station`: pings it and identifies its panel. 0, or the status of the
    // step that failed (-1 when there is no port or the window is busy).
    int SelectStation(int station);
    // Links to the station as "Conecta" does, with the sign of the wait up meanwhile, and
    // says in one message why a link failed.
    void ConnectStation();
    void SetBusy(int n);
    void OpenCommunication();
    void CloseCommunication();
    // The first tick of the start timer (public so tests can run it at once).
    void Timer1Timer();
    // Settings: a non-zero status when the file cannot be read.
    // Reads the settings from `file` (the user's, or the delivered default).
    int ReadSettings(const QString &file);
    // Shows the window, restored when minimised, in front of the others.
    void bringToFront();
    // A panel project a second start handed over the channel: opened through the normal
    // open after the question about a modified project.
    void openHandedFile(const QByteArray &payload);
    // Whether `path` is a panel project to open; otherwise says why, naming the file.
    bool acceptProjectToOpen(const QString &path);
    void WriteSettings();

    // Handlers.
    void AcNewExecute();
    void AcOpenExecute();
    void AcSaveExecute();
    void AcSaveAsExecute();
    void acImportExecute();
    void acCloseExecute();
    void acSintaxCheckExecute();
    void AcInfoExecute();
    void acWebExecute();
    void acMailExecute();
    void AcHelpExecute();
    void acCfgPcExecute();
    // Panel actions.
    void acConnectExecute();
    void acCfgCtrlExecute();
    void acComTestExecute();
    void acCompileExecute();
    void acCompileAndLoadExecute();
    void acDelProgExecute();
    void acLoadProgExecute();
    void acLoadFirmwareExecute();
    void acPasswordExecute();
    void acReinitProgramExecute();
    void acFindEthDevExecute();
    DeviceOperations *DeviceOps() const { return m_ops.get(); }
    TComInterf *PanelInterface() const { return m_panel.get(); }
    TController *Controller() const { return m_controller.get(); }
    // The link to the panel: empty while communication is closed.
    const ControllerSession &Session() const { return m_session; }
    QProgressBar *ProgressBar() const { return m_progress; }

    // What the device operations ask of the window.
    void ShowStatus(int status) override;
    bool Ask(int textId) override;
    bool AskPassword(int captionId, QString &password) override;
    int CheckProject() override;
    void AppendStatusLine(const QString &line) override;
    void ProgressStart() override;
    void ProgressSet(double percent) override;
    void ProgressEnd() override;
    void ProcessEvents() override;
    void RefreshActions() override;
    bool EditGIISetup(QByteArray &record) override;
    bool EditDuoSetup(const QByteArray &description, QByteArray &setup) override;

    // MsgSelectStation's lParam that has a failed link said, as after the PC settings.
    static constexpr qint64 SayLinkFailure = 1;

signals:
    // A wait on the panel began and its sign is up: the busy pointer and `line` in the
    // footer. They go when the wait ends.
    void waitSignShown(const QString &line);

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // The busy pointer and `line` in the footer, painted at once since the wait that
    // follows holds the event loop; endWaitSign() takes them down.
    void showWaitSign(const QString &line);
    // A program load into the panel failed with `status`: says so with what the panel may
    // hold, in a box and on the status page.
    void reportLoadFailure(const QString &file, int status);
    // What the action states are reckoned from.
    ombrel::CommState commState() const;
    // The key of a disabled action pressed: a box says why the action cannot run.
    void sayWhyDisabled(QAction *action);
    void endWaitSign();
    int m_waitSigns = 0; // signs up, nested

    // Construction.
    void createActions();
    void createMenus();
    void createStatusBar();
    void FormCreate();
    void SetupWorkspace();
    void createEditors();
    void ReadEditorLayout(TPreferenceItem *prefs);
    void buildRecentMenu();
    void refreshRecentMenu();
    void ProcessCommandLine(bool &openPosted);
    void FormResize();
    // Widens the tree so that its labels show whole, as far as two fifths of the window.
    void fitTreeToLabels();
    void ReopenPortTimer();
    void onAppState(Qt::ApplicationState state);
    void onPortState(int state);
    void onStationState(int station, int state);
    void onProgress(qint64 position, qint64 maximum);
    void prefsChanged();

    // Project messages.
    // Whether the project file (or the script) at `path` opens; else says why, naming it.
    bool fileOpens(const QString &path, bool script);
    void openProject(const QString &path);
    void importScript(const QString &path);
    void saveProjectAs(const QString &path);
    void closeProject();
    void afterLoad(int status, const QString &path, bool recent);
    void renameItem(qint64 itemId, const QString &name);
    void itemChanged(qint64 listId, qint64 itemId);
    void addFieldAt(qint64 screenId, qint64 rect);
    void deleteField(qint64 fieldId);
    void editField(qint64 screenId, qint64 fieldId);

    // Tree.
    void OnTreeChange(ombrel::NodeRecord *record);
    void UpdateTreeActions();
    void clearSelection();
    void processAddCommand();
    void processDelCommand();
    // The current editor page edits lines of items of `kind`; else shows why not.
    bool lineEditorReady(int kind, int refusal);
    void ProcessAddDeleteMacroCommand(bool add);
    void processAddDelTextToTList(bool add);
    void moveField(int direction);
    void acCopyExecute();
    void acCutExecute();
    void acPasteExecute();
    void modelChanged();
    int reportItemCheck(TCustomDItem *item, int captionId);

    // Display window hooks of the workspace.
    // The widget the display window's stored place counts from: the editor pages.
    QWidget *displayOrigin();
    // The highest inner top (in the pages' coordinates) at which the display covers
    // neither the pages' tabs nor the grid's first rows.
    int displayTopLimit() const;
    void showDisplay();
    void closeDisplay(class TOPProjPref *prefs);

    QString chooseFile(bool save, const QString &title, const QString &filter, const QString &suffix,
                       const QString &fileName);
    QString initialFolder() const;
    TCustomDItem *itemById(qint64 id) const;
    void showStatus(int status);
    // A failed write of `path`: the status's text, the file, and the folder's cause when
    // the folder itself is missing or may not be written; `after`, when given, says what
    // became of the work.
    void showFileStatus(int status, const QString &path, const QString &after = QString());
    void appendStatus(const QString &line);

    ombrel::TGlobEnv *m_env;
    QStringList m_arguments;
    bool m_terminating = false;
    bool m_closePending = false;
    int m_settingsStatus = 0;
    int m_busy = 0;
    bool m_firstShowDone = false;
    bool m_commandLinePending = true;
    bool m_reopenMode = false;
    bool m_loadingProgramFile = false;
    QString m_newProjectPath;
    QString m_messagePath;
    QString m_secondMessagePath;

    // The workspace: the window creates the one panel project and hands it to the tree,
    // the editors and the device operations.
    std::unique_ptr<TOPBase> m_workspace;
    TOPBase *m_base = nullptr;
    ombrel::TTreePanel *m_tree = nullptr;
    ombrel::NodeRecord *m_selected = nullptr;
    TOPEditor *m_currentEditor = nullptr;
    int m_currentEditorPage = -1;
    QList<TOPEditor *> m_editors;
    class TModelEditor *m_modelEditor = nullptr;
    class TOPTextListEditor *m_textListEditor = nullptr;
    class TMacroEditor *m_macroEditor = nullptr;
    QPointer<TfmDisplay> m_display;

    QHash<QString, QAction *> m_actions;
    QToolBar *m_toolBar = nullptr;
    QMenu *m_projectMenu = nullptr;
    QAction *m_recentSeparator = nullptr;
    QList<QAction *> m_recentActions;
    QMenu *m_treeMenu = nullptr;
    QSplitter *m_splitter = nullptr;
    QTabWidget *m_pages = nullptr;
    QPlainTextEdit *m_status = nullptr;
    std::array<QLabel *, 5> m_panels{};
    QWidget *m_lightPanel = nullptr;
    TTrafficLight *m_portLight = nullptr;
    TTrafficLight *m_stationLight = nullptr;
    QProgressBar *m_progress = nullptr;
    QTimer *m_timer = nullptr;

    std::unique_ptr<TFNameList> m_recent;
    std::unique_ptr<THtmlHelp> m_help;
    platform::MessageChannel *m_channel = nullptr;
    // The port and its supervisor; the objects below use its port and go before it.
    ControllerSession m_session;
    std::unique_ptr<TController> m_controller;
    std::unique_ptr<TComInterf> m_panel;
    std::unique_ptr<DeviceOperations> m_ops;
    QString m_lastProgramFile;
};

// Raises the busy count for a device operation and lowers it again on every path.
class BusyScope
{
public:
    explicit BusyScope(TFmOmbrelMain *window) : m_window(window) { m_window->SetBusy(m_window->Busy() + 1); }
    ~BusyScope() { m_window->SetBusy(m_window->Busy() - 1); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    TFmOmbrelMain *m_window;
};
