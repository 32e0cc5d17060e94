#pragma once

#include "comm/ControllerSession.h"
#include "korvel/app/MainWindowStatus.h"
#include "korvel/app/SettingsFile.h"
#include "korvel/app/ui/ShellContext.h"
#include "korvel/project/WorkKeeper.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>

class QAction;
class QHeaderView;
class QLabel;
class QLineEdit;
class QMenu;
class QStandardItemModel;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QFrame;
class QProgressBar;
class TAppProgram;
class ControllerCommands;
class CommSetupWindows;
enum class CommSetupEntry;
class LiveControllerOps;
class LivePortControl;
class CommandPrompt;
class CommandWaiter;
class TFNameList;
class TGlobEnv;
class THtmlHelp;
class TStatusBar;
class TTrafficLight;
class TMplComPort;
class TVelmScpPort;
class TCtrlCom;
namespace platform {
class MessageChannel;
}

// Korvel's main window: the controller panel on the left, the project panel on the
// right, two status bars, the menus and the action list. Private messages arrive as
// platform::MessageEvent and are dispatched in event(). The tools reach it as their
// ShellContext.
class TFmKorvelMain : public QMainWindow, public ShellContext
{
    Q_OBJECT
public:
    // The per-user channel name the window listens on (single instance, converter
    // answers).
    static QString ChannelName();
    // Test programs give each process a channel of its own, so that windows of test
    // executables running side by side never answer each other.
    static void SetChannelName(const QString &name);

    explicit TFmKorvelMain(QWidget *parent = nullptr);
    ~TFmKorvelMain() override;

    // The start-up sequence; returns the start-up status (0: running).
    int FormCreate(const QStringList &arguments = {});
    void SetupMainWindow();
    void EndProgram();
    bool StartupFailed() const { return m_startupFailed; }
    // A termination signal (a logout, a shutdown): the program ends as a close ends it,
    // asking nothing; open modal windows are dismissed first. The work set takes what
    // was only in memory and, when it holds unsaved changes, stays for the next start to
    // offer back.
    void EndBySignal();

    // Message handlers.
    int CreateCommPort();
    int FreeCommPort();
    void StartSession(int status);
    // What became of the work files an interrupted run left: nothing to do, or the user
    // answered (the start goes on), they became the open project again, they stay
    // untouched for the next start (a signal came before the user answered), or their
    // project could not take them and the user did not open them: they stay kept and the
    // start opens nothing over them.
    enum class WorkSetOutcome { GoOn, Resumed, Kept, Held };
    // False when work files a failed recovery kept are in the work folder and the user,
    // asked, keeps them: nothing may then open or make a project over them. Yes gives
    // them up.
    bool ReleaseHeldWorkSet();
    // The start's failed open of a project (status `rc`), naming the file and the cause.
    void ShowStartOpenFailure(int rc);
    // Offers to recover the work files an interrupted run left, naming whose they are. A
    // recovery the project cannot take names the file and the cause and offers the files
    // as a project not yet saved; they are removed only once a project holds them.
    WorkSetOutcome OfferWorkSetRecovery();
    // True when the controller the commands address was identified (or no controller
    // object exists); otherwise says so, asks for its identification and gives false.
    bool ControllerIdentifiedOrSay();
    void RefreshStatus(int code, qint64 data = 0);
    void UpdateActionStates() override;
    void AddActions(std::span<const MainWindowActionRow> rows) override;
    void SetCommEnabled(bool enabled);
    void ShowCommSummary();
    void ShowProjectInfo();
    // With `readStatus` the controller's run status is asked for on the port's worker and
    // shown again when it answers; until then the status read before is shown.
    void ShowControllerStatus(bool readStatus = true);
    // The tip of the tool button under the pointer, as its command now gives it.
    void RefreshHoveredTip();
    // Shows controller `model` in the pane (a delivered picture, else drawn with `name`);
    // 0 shows the generic picture.
    void ShowControllerPicture(int model, const QString &name);
    // Offline: the open project's controller, or the generic picture (a slide stays).
    void ShowOfflinePicture();
    // The line is open at a chosen station and the controller there is being identified.
    bool ControllerBeingRead() const;
    void ShowControllerLamp(const MainWindowStatus::ControllerLamp &lamp);
    void ApplyControllerActions(const MainWindowStatus::ControllerFacts &facts);
    void ApplyPanelColours();
    void SetScreenMode(int mode);
    int ScreenMode() const { return m_screenMode; }
    bool HasProjectChanges() const;
    void OnPortStateChange(int state, int lastError);
    void OnConnectionState(int kind, qint64 value);
    // Another controller answers at the station (the poll read another identity): what
    // was known of the former one is dropped at once, and the supervisor's request
    // identifies the new one.
    void OnControllerReplaced();
    // After a run or stop command: the controller's status read back and shown.
    void ReadBackRunState();
    void TimerAppTimer();

    void AcInfoExecute();
    void AcVELMWebExecute();
    void AcMailExecute();
    void AcHelpExecute();

    QAction *action(const QString &name) const override { return m_actions.value(name); }
    QMenu *menu(const QString &name) const override { return m_menus.value(name); }
    TAppProgram *Program() const override;
    THtmlHelp *Help() const override { return m_help; }
    QWidget *Window() override { return this; }
    void OnClosed(QObject *receiver, std::function<void()> run) override;
    bool EndingBySignal() const override { return m_endingBySignal; }
    TGlobEnv &Env() override { return *m_env; }
    AppContext &App() override { return m_app; }
    MainWindowState &State() override { return m_state; }
    TFNameList *RecentFiles() const { return m_recent.get(); }
    platform::MessageChannel *Channel() const { return m_channel; }
    // A settings file named as a start's argument (the start's own settings).
    static bool IsSettingsArgument(const QString &arg);

    // ---- Access gates, controller commands and communication actions
    // (TFmKorvelMainController.cpp) ----
    bool CheckProjectPassword() override;
    int CheckControllerAccess(int operationBit) override;
    void RelockController(int gateResult, int mask = 0xFFFF) override;
    void AcCtrRunExecute();
    void AcCtrPauseExecute();
    void StartController();
    void StopController();
    void ToggleStepMode();
    void SetOperatingMode(int mode, bool confirm);
    void AcAppModeExecute();
    void AcDevelModeExecute();
    void AcKillPrgExecute();
    void AcCtrRstExecute();
    void AcWDTExecute();
    void AcLoaderModeExecute();
    void AcPlcModeExecute();
    void AcLoaderCmdExecute();
    void AcFirmwareExecute();
    void AcConnectExecute();
    void WaitWithProgressBar(int ms);
    // Disables the enabled actions of the menus that use the link; the caller enables
    // them again.
    QList<QAction *> HoldLinkActions();
    // Runs a controller command with the link actions held while it waits for the
    // controller; one asked for meanwhile runs after it.
    void RunControllerCommand(const std::function<void()> &command);
    // Runs `requests` with the link actions held and each request to the controller,
    // its access objects' included, waiting for its answer with the windows free; with
    // `pauses` the session's access objects pause the same way.
    void AwaitLinkRequests(const std::function<void()> &requests, bool pauses = false);
    void AcCfgComExecute();
    void StIdClick();
    void AcDialExecute();
    void AcFindIdExecute();
    void AcCfgTmeExecute();
    void AcComCtrExecute();
    void SetupDeviceSerialGII();
    void SetupDeviceSerialGIII();
    void acDevEthCfgExecute();
    void acSearchDeviceExecute();
    void AcComTestExecute();
    void ResumePortOnActivate();
    void ReleasePortOnDeactivate();
    static constexpr int ReleaseRetryMs = 250;
    ControllerCommands *Commands() const { return m_commands.get(); }
    void SetCommSetupWindows(CommSetupWindows *windows, std::initializer_list<CommSetupEntry> entries) override;
    // Replaces the progress-bar wait (tests pass one that returns at once).
    std::function<void(int ms)> WaitHook;
    QProgressBar *WaitBar() const { return m_waitBar; }
    // ---- end of the controller block ----

    // Opens a project file (".PJW"); a non-zero status is shown.
    int OpenProjectFile(const QString &path);

    std::array<bool, ReportOptionCount> &ReportOptions() override { return m_settings.ReportOptions; }

    // Controls, by their object names.
    QToolBar *ToolBar1;
    QFrame *PnCt;
    QFrame *PnCtrl;
    QLabel *HcCtrl;
    QLabel *StCtrFirm;
    QLabel *StCtrProg;
    QLabel *LbProg;
    QLabel *LbNoCtrl;
    QToolButton *SbDetail;
    QTableWidget *SgDetail;
    QLabel *ImCtrl;
    QToolBar *TbCtrl;
    QToolButton *TbRun;
    QToolButton *TbPaus;
    QFrame *PnLeds;
    QToolButton *TbApplic;
    QToolButton *TbDevelop;
    QFrame *PnImag;
    QHeaderView *HcPrj;
    QTableWidget *SgPjt;
    QLabel *ImArdun;
    QFrame *PnId;
    QLineEdit *StId;
    QLabel *LbId;
    TStatusBar *sbInfoPanel;
    TStatusBar *SbFooter;
    QTimer *TimerApp;
    TTrafficLight *CtrlLight;
    TTrafficLight *PortLight;
    TTrafficLight *ConnLight;

    // Hooks for tests: a stand-in for the creation of the port objects (returns the
    // creation status) and for the link facts that the port objects give otherwise.
    std::function<int()> PortFactory;
    std::function<void(MainWindowStatus::ActionFacts &)> LinkFacts;

    TCtrlCom *CtrlCom() const override { return m_ctrlCom.get(); }
    TMplComPort *ComPort() const { return m_comPort; }
    TVelmScpPort *ScpPort() const { return m_scpPort; }
    // The link to the controller, handed to whoever talks to it (load, debugger,
    // controller commands). Without PortFactory the window creates its objects in
    // CreateCommPort and frees them in FreeCommPort; a PortFactory attaches its own.
    ControllerSession &Session() override { return m_session; }
    void OnPortDisconnected();
    void FreeCtrlCom();
    // Message 51261: identify the controller at the current station and refresh.
    void IdentifyController();
    // The link facts of the port objects (or of the LinkFacts hook).
    void GatherLinkFacts(MainWindowStatus::ActionFacts &f);

signals:
    // The window accepted its close: the program ends (the start connects it to quit).
    void Closed();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void InitFields();
    void EnsureProgram();
    void BuildActions();
    QAction *NewAction(const MainWindowActionRow &row);
    void BuildPanels();
    void BuildControllerPanel();
    void BuildControllerToolBar();
    void BuildProjectPanel();
    void BuildStationField(QWidget *central);
    void BuildFooter();
    void BuildRecentMenu();
    void RefreshRecentMenu();
    bool HandleAppMessage(int message, qint64 wParam, qint64 lParam, const QVariant &data);
    void HandlePartMask(uint32_t wParam, qint64 lParam);
    // The converter's answer (51326): the path in the payload, else on the clipboard.
    void OpenClipboardProject(const QByteArray &payload = {});
    // Shows the window, restored when minimised, in front of the others.
    void BringToFront();
    // A project path a second start handed over the channel: the window comes to the
    // front and opens it through the normal open (asking about a modified project).
    void OpenHandedFile(const QByteArray &payload);
    // Says what is wrong with a project named on a command line (missing, or no project
    // file Korvel opens); false, saying nothing, when it names one.
    bool ShowStartArgumentProblem(const QString &arg);
    void RefreshHeaderImages();
    // Says once, when the user pauses, that the project's descriptor cannot reach the work
    // folder (`status` of its keep; 0 ends the failure).
    void SayDescriptorNotKept(int status);
    void sayDescriptorNotKeptWhenIdle();
    // Writes a descriptor change the work folder did not take, once it takes files again.
    void keepPendingDescriptor();
    void RefreshSaveReason();
    void FormResize();
    void CloseProjectAndGlobals();
    void FillDetailCaptions();
    void FillProjectCaptions();
    // Controller block (TFmKorvelMainController.cpp).
    void InitControllerCommands();
    bool HandleControllerMessage(int message, qint64 wParam, qint64 lParam);

    TGlobEnv *m_env;
    AppContext &m_app;
    MainWindowState &m_state;
    bool m_startupFailed = false;
    bool m_closePending = false;
    bool m_endingBySignal = false;
    // The work set an earlier run left stays as it is for the next start (neither the end
    // clears it nor the last-project record is changed) until the start has dealt with it:
    // a failed start, or a signal before the user answered its question, keeps it.
    bool m_workSetKept = true;
    // The start could not open the recorded last project: the record stays until the
    // user opens another.
    bool m_lastProjectFailed = false;
    // A descriptor change did not reach the work folder: said once, and written again
    // with the next keep of the work files and at each pause until it is.
    bool m_descriptorNotKeptSaid = false;
    QString m_descriptorNotKeptCause; // said when the user pauses; empty once said
    QTimer m_descriptorRetry;
    // The open project's changes were dealt with before a converted project opens in
    // its place: the close asks nothing more.
    bool m_changesLetGo = false;
    // The project (file name) whose work files a failed recovery left kept in the work
    // folder, while they are; empty otherwise.
    QString m_heldWork;
    int m_signalRounds = 0; // modal windows dismissed on the way to that end
    bool m_generationPending = false; // the generation of a station that answered is being read
    bool m_applicationInactive = false; // as the last change of the application's state said
    int m_startupStatus = 0;
    bool m_commEnabled = true;
    bool m_portCreated = false;
    bool m_sessionStarted = false;
    bool m_preferencesModified = false;
    int m_screenMode = 1;
    int m_slideIndex = 0;
    bool m_slideShown = false;
    QString m_slidePicture;
    // The picture shows the controller linked last (offline it gives way).
    bool m_linkedPictureShown = false;
    // The controller state the pane last showed (linked, program, running), so that an
    // open debugger reads its own as soon as it changes here.
    int m_shownControllerState = -1;
    QString m_controllerPictureName;
    QStringList m_arguments;
    MainWindowSettings m_settings;
    THtmlHelp *m_help = nullptr;
    std::unique_ptr<TFNameList> m_recent;
    std::unique_ptr<TAppProgram> m_program;
    WorkKeeper m_keeper;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QList<QAction *> m_recentItems;
    QStandardItemModel *m_prjHeaderModel = nullptr;
    // The project header's two pictures as last shown (save enabled, code current), so a
    // modification message that changes neither redraws nothing; -1 before the first.
    int m_headerImageState = -1;
    platform::MessageChannel *m_channel = nullptr;
    // A converter this window started has not answered yet.
    bool m_converterPending = false;
    // Controller block (TFmKorvelMainController.cpp).
    std::unique_ptr<LiveControllerOps> m_controllerOps;
    std::unique_ptr<LivePortControl> m_portControl;
    std::unique_ptr<CommandPrompt> m_commandPrompt;
    std::unique_ptr<CommandWaiter> m_commandWaiter;
    std::unique_ptr<CommSetupWindows> m_noSetupWindows;
    std::unique_ptr<ControllerCommands> m_commands;
    ControllerSession m_session;
    // The session's objects when this window created them.
    TMplComPort *m_comPort = nullptr;
    TVelmScpPort *m_scpPort = nullptr;
    std::unique_ptr<TCtrlCom> m_ctrlCom;
    // Counts the connection state changes: an answer asked for before the latest is old.
    quint64 m_connectionChange = 0;
    // Loads under way (the poll refreshes no status during them).
    int m_loadsRunning = 0;
    // The last load compiled the program on the way.
    bool m_loadCompiled = false;
    // The program was run from here (Executar) and not stopped, loaded or relinked since:
    // a first-generation status that says it no longer runs means the controller halted it.
    bool m_runAsked = false;
    bool m_commandRunning = false;
    // The link actions AwaitLinkRequests holds, each with the state it takes once released
    // (a status update meanwhile sets it here, not on the action).
    QHash<QAction *, bool> m_heldActions;
    QList<std::function<void()>> m_queuedCommands;
    QProgressBar *m_waitBar = nullptr;

    // ==== Project commands, dialogs and launchers (defined in TFmKorvelMainProject.cpp) ====
public:
    // True when the current project may be given up (asks 30103 when it changed).
    bool ConfirmClose(bool saveAs);
    // The save dialog's answer: the chosen path (empty: cancelled) and whether it exists.
    struct SavePathChoice {
        QString path;
        bool exists = false;
    };
    SavePathChoice SelectSavePath(const QString &title);
    // 0, a status, or -2 when the user cancelled.
    int SaveProjectCommand(bool saveAs);
    // Shows the status of a project new, open or save; a failure on one file names it.
    void ShowProjectStatus(int rc);
    // The message of `id` with the file it concerns on a line of its own below it.
    // The message `id` with the file it concerns and, when known, why it failed.
    static int ShowMessageNamingFile(int id, const QString &file, const QString &cause = QString());
    void AcNewExecute();
    void AcOpenExecute();
    void AcSaveExecute();
    void AcSaveAsExecute();
    void AcEndExecute();
    void AcRestoreAppExecute();
    // Idle picture show: 0, or -1 for an index outside 0..19 or without a picture.
    int SelectSlidePicture(int index);
    void RestoreProductPicture();
    QString SlidePicture() const { return m_slidePicture; }
    // The controller the pane's picture shows (the linked one, or offline the project's);
    // empty for the generic picture.
    QString ControllerPictureName() const { return m_controllerPictureName; }
    void AcSaveModelExecute();
    void AcDeleteExecute();
    void AcCloseExecute();
    void AcDocEditorExecute();
    void acOpenPFXExecute() {}
    void AcPjPropExecute();
    // Opens the ladder editor, or closes it when it is open (TFmKorvelMainLadder.cpp).
    void AcLadderExecute();
    void AcPrefExecute();
    int TranslateMainWindow();

    // Program load. The controller side arrives through the ControllerLoad hooks; while
    // they are missing the load actions stay unavailable.
    using LoadResult = ShellHooks::LoadResult;
    int CompileAndLoad(int mode);
    // Per-archive question of the archive delete: true lets the archive go.
    bool ConfirmArchiveDelete(const QString &archiveName);
    // Deletes the named project archives of the controller: 0 (also when none was left),
    // or the delete's failure.
    int DeleteAgreedArchives(const QStringList &names);
    // What a command that replaces the controller's program adds to the shared load path.
    struct LoadCommandSteps {
        // The command's own questions, asked after the access gate and before every other
        // question; false stops.
        std::function<bool()> ask;
        // The command replaces the controller's project archives itself (the project send):
        // they are not asked about.
        bool replacesArchives = false;
        // Runs when the program was loaded, before the re-lock.
        std::function<void()> loaded;
    };
    // The one path of every command that replaces the controller's program (the load, a
    // code file from disk, the ladder editor's compile-load-debug, the project send): the
    // access gate, the command's own questions, the question over a running program, the
    // one over the editor's unsaved program, the archive questions, then the compile and
    // load, the agreed archives deleted right before the program is written. -2 when the
    // gate refused, -1 when a question or the load stopped it, 0 when loaded.
    int RunLoadCommand(int mode, const LoadCommandSteps &steps);
    int RunLoadCommand(int mode);
    // Asks before a load compiles the ladder editor's program with changes not yet written
    // to the project's work files (after the load they can no longer be discarded in the
    // editor); true goes on, also when there are none.
    bool ConfirmLoadOfUnsavedEdit();
    // Compiling and code generation switched off in the preferences.
    bool CompileSwitchedOff() const;
    // The question before a project send, saying whether the controller holds a project
    // that the send replaces: true for Yes.
    bool ConfirmProjectSend();
    void AcLoadExecute();
    void AcDiskLoadExecute();
    void acSendPrjToCtrlExecute();
    void acGetPrjFromCtrlExecute();
    void acSystemFileExecute();
    // Starts the panel editor for the open project, or brings a running one forward
    // (TFmKorvelMainPanelEditor.cpp).
    void LaunchMmiEditor();
    void acOMBRELExecute();
    bool DisplayStartsPanelEditor() override;
    bool ArchiveDeleteRefused = false;
    // Asks before a load replaces the program of a running controller; true goes on.
    bool ConfirmLoadIntoRunningController(bool codeFile = false);
    // The load's access gate and the re-lock after it.
    int LoadGate();
    void LoadRelock(int gate);
    // Requests of the editor, the debugger and the terminal display (51254, 51255,
    // 51256); false for any other message.
    bool HandleToolWindowRequest(int message, qint64 wParam, qint64 lParam);
    // The editor and the debugger take each other's place by minimising the one that
    // gives way, and the load minimises the editor while it runs. A window counted open
    // is never left out of sight: once the one in its place is gone (the load over, the
    // other window closed) it is restored. Returns whether it had to be.
    bool RestoreToolWindow(QObject *window, bool activate);
    // Whether `window` is on the screen: shown and not minimised.
    static bool ToolWindowInSight(QObject *window);
    // Writes the settings file as the program ends; a failure names the file and its cause.
    void WriteSettingsAtEnd();
    // Brings the open debugger, else the open ladder editor, to the front, restored when
    // minimised: what a click on the locked project menu does.
    void BringEditorsForward();
    // Names the modules of the opened project that sit where their rack has no slot.
    void NameMisplacedModules();
    // The window the load's questions open over: the tool window whose command the load
    // is, while it is in sight, else this one.
    QObject *LoadAsker();
    QPointer<QObject> m_loadAsker;

    // Replaces the project password gate (tests).
    std::function<bool()> ProjectPasswordGate;
    static constexpr int StatusShown = ShellHooks::StatusShown;
    void AcStatisticsExecute();

    // The debugger (TFmKorvelMainDebugger.cpp); the window comes from the DebuggerFactory
    // hook.
    void AcDebugExecute();

private:
    void ConnectProjectActions();
    void InstallProjectHooks();
    // `environment`: variables set for the program (an empty value removes one).
    int StartDetached(const QString &program, const QStringList &arguments,
                      const QList<std::pair<QString, QString>> &environment = {});
    // Starts the documentation editor on `file`; a start that fails, or an editor that ends
    // with a failure (the desktop's opener finding no editor), is said with the program,
    // the file and the cause.
    void StartDocumentationEditor(const QString &program, const QString &file);
    QString CravitProgram() const;
    void RecordProjectPath(const QString &path);
    bool m_unsavedFlag = false;
    // The project file whose place could not take the project: saving it again asks
    // for a place instead of failing on the same path.
    QString m_unsavablePath;
    // ==== end of project commands ====
};
