#pragma once

#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/MmiConfigStruct.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct FileHeaderTexts;
class QObject;
class TFileMannager;
class ProjectEnv;
struct AppContext;

// Korvel's open project: its path, descriptor and operator-terminal block, and its
// file set. The editors never touch the project's own files: opening copies them into
// the work folder (ProjectEnv.WorkDir) as "KORVEL_WP.<ext>", the editors read and write
// those work files, and saving copies the set back to <folder><name>.<ext>.
//
// The work folder also holds "KORVEL_WP.OWN", the owner of the work set (project path
// and id), so that a work set left by a crash is only ever copied back into the project
// it belongs to.
//
// Changes are announced to the receiver given with SetNotifyReceiver (the main window):
// 51262 with the project-part mask, 51257 with a status-dispatcher code.
class TAppProgram
{
public:
    static constexpr int MsgProjectParts = 51262;
    static constexpr int MsgStatus = 51257;

    // Bits of the project-part mask.
    static constexpr qint64 PartLdf = 0x1, PartLbf = 0x2, PartMmi = 0x4, PartPjw = 0x8, PartOdf = 0x10,
                            PartBlc = 0x20, PartRfb = 0x40, PartDgs = 0x80, PartSsp = 0x100;
    static constexpr qint64 PartsWritten = 0x80000000LL;
    static constexpr qint64 AllPartsSaved = 0x8000FFFFLL;

    // Status codes.
    static constexpr int ErrFileAccess = 30013;
    static constexpr int ErrCreatePjw = 30052;
    static constexpr int ErrCreateLbf = 30054;
    static constexpr int ErrCreateLdf = 30055;
    static constexpr int ErrCreateOdf = 30056;
    static constexpr int ErrSavePjw = 30057;
    static constexpr int ErrSaveMmi = 30058;
    static constexpr int ErrSaveLbf = 30059;
    static constexpr int ErrSaveLdf = 30060;
    static constexpr int ErrSaveOdf = 30061;
    static constexpr int ErrAccessLbf = 30064;
    static constexpr int ErrAccessLdf = 30065;
    static constexpr int ErrAccessOdf = 30066;
    static constexpr int ErrCreateRfb = 30074;
    static constexpr int ErrAccessRfb = 30075;
    static constexpr int ErrSaveRfb = 30076;
    static constexpr int ErrReadOnly = 30077;
    static constexpr int ErrCopy = 30078;
    static constexpr int ErrNotFound = 30079;
    static constexpr int ErrCreateTxt = 30081;
    static constexpr int ErrAccessProject = 30102;
    static constexpr int AskSaveModified = 30103;
    static constexpr int ErrNewerVersion = 30109;
    static constexpr int MsgConverted = 30110;
    static constexpr int ErrNoApplication = 30652;
    static constexpr int ErrOtherApplication = 30653;
    static constexpr int ErrCodeOutdated = 31606;
    static constexpr int ErrNotCompiled = 31607;
    static constexpr int ErrRecompile = 31608;

    static constexpr const char *WorkBaseName = "KORVEL_WP";

    // What the controller reports about the program it runs.
    struct ControllerProgramInfo {
        bool hasApplication = false;
        QString programName;
        uint16_t programId = 0;   // second and third generation only
    };
    // Reads the status and the program information of the selected station for a
    // controller generation (1..4): 0 or the access class's status.
    using ControllerProgramReader = std::function<int(int generation, ControllerProgramInfo &info)>;

    struct NvRamAllocation {
        uint16_t rCount = 0, mCount = 0, xOffset = 0, dOffset = 0, lOffset = 0, mOffset = 0, rOffset = 0,
                 xCount = 0, dCount = 0, lCount = 0;
    };
    struct FlashAllocation {
        uint16_t rCount = 0, mCount = 0;
        int16_t word4 = 0;
        uint16_t dCount = 0, lCount = 0;
    };

    // `env` is the environment the project reads and updates; an empty ProjectEnv.WorkDir
    // is set to "WorkFolder" in the folder where the program writes its files. `app`
    // gives the preference records (Preferences, Project, DebuggerList) that a reset
    // clears and the preference files fill, and the editor window FlushWork saves; a
    // missing record is skipped by the reset and fails a preference file with -1.
    TAppProgram(ProjectEnv &env, AppContext &app);
    ~TAppProgram();
    TAppProgram(const TAppProgram &) = delete;
    TAppProgram &operator=(const TAppProgram &) = delete;

    // Hooks of the main window and of the communication layer.
    void SetNotifyReceiver(QObject *receiver);
    QObject *NotifyReceiver() const { return m_receiver; }
    // The open ladder editor's save-if-modified; called by FlushWork while the editor
    // window is open.
    void SetEditorSave(std::function<int()> save) { m_editorSave = std::move(save); }
    // Runs the installed editor save; 0 without one.
    int SaveEditor() const { return m_editorSave ? m_editorSave() : 0; }
    // Tells the port supervisor which station to talk to.
    void SetStationSelector(std::function<void(int)> select) { m_selectStation = std::move(select); }
    // The station the port supervisor talks to now (-1: none chosen).
    void SetStationQuery(std::function<int()> query) { m_currentStation = std::move(query); }
    void SetControllerProgramReader(ControllerProgramReader reader) { m_readController = std::move(reader); }
    // Shows a message by text id and gives the answer (MessageResult); ShowMessageId
    // by default.
    void SetMessageFunction(std::function<int(int)> show) { m_showMessage = std::move(show); }
    // The project data dialog, installed by the main window: edits the descriptor and,
    // in new mode, replaces the template text by the chosen template's path. True when
    // the user confirmed.
    using ProjectDataEditor = std::function<bool(AppConfigStruct &descriptor, QString &templateText, bool newMode)>;
    void SetProjectDataEditor(ProjectDataEditor editor) { m_editProjectData = std::move(editor); }

    // ---- descriptor ----
    int ResetDescriptor();
    int WriteDescriptor(const QString &path);
    // Reads any supported version; on a failure the descriptor is left as it was.
    int ReadDescriptor(const QString &path);
    // Converts an older body from the open file; the descriptor changes only on success.
    int MigrateDescriptor(TFileMannager &file, int version, qint64 bodySize);
    bool HasController() const { return m_desc->ctrl.modelCode != 0; }
    CtrlConfigStruct *GetControllerConfig() { return &m_desc->ctrl; }
    int GetNvRamAllocation(NvRamAllocation &out) const;
    int GetFlashAllocation(FlashAllocation &out) const;
    bool IsFirstGenerationModel() const;
    bool IsGIIModel() const;
    bool IsGIIFctModel() const;
    bool IsG3Model() const;
    static bool IsMmiTypeSupported(int32_t modelCode, int32_t terminalType);
    // The model code of a controller from its 128-byte identification record (device
    // model code at offset 16); 1000 when the table has no row for it. Always 0.
    static int IdentifyControllerModel(const QByteArray &identification, int32_t &modelCode);
    int32_t GetNodeAddress() const { return m_desc->effectiveNodeAddress(); }

    // ---- project life ----
    int Reset();
    int ResetMmi();
    int ClearWorkFolder();
    // Removes what writes into the work folder cut short by a kill left there (the save
    // temporaries of its work files); the work set itself stays.
    void ClearWorkLeftovers();
    int DeleteProjectFiles(const QString &path);
    int NewProject(const QString &folder, const QString &baseName, const QString &templatePath);
    // The file the last failing new, open or save could not find, read or write; empty
    // when that failure concerned no single file.
    const QString &ProblemFile() const { return m_problemFile; }
    // Why the problem file could not be written, when the system told (e.g. the folder
    // that does not exist); empty otherwise.
    const QString &ProblemCause() const { return m_problemCause; }
    int New(const QString &templatePath);
    // A commit record left by a save cut short is completed first (30102 when that fails).
    int OpenProject(const QString &path, bool quiet);
    int FetchProjectFile(const QString &folder, const QString &name, const QString &extension);
    // Whether the project at `path` can be opened, asked before the open project is given
    // up for it: each part the open requires is a regular file it may read and write, and
    // a descriptor of the current layout reads whole. Changes nothing; a failure is the
    // status the open would give, with the problem file and its cause.
    int CheckProjectOpenable(const QString &path);
    int FlushWork();
    // The work set lacks the ladder editor's last changes (they could not be kept there,
    // for `cause`): noted in the work folder for a recovery to say, until cleared.
    void NoteWorkNotKept(const QString &cause);
    void ClearWorkNotKept();
    // The note's cause (empty when it names none); null when there is no note.
    QString WorkNotKept() const;
    // The six required parts replace the project's files as one set (ProjectFileSet).
    int SaveProject(const QString &folder, const QString &name, bool clearStamp);
    int Save();
    // Save under another path: the documentation text and panel project of this
    // project go along, the project takes a new id (kept only when the save
    // succeeded) and the new path (the old one is kept when it failed).
    int SaveAs(const QString &path);
    // Saves the project under `path` (SetProjectPath, Save); a save that fails leaves the
    // project's name and place as they were (an unnamed project stays unnamed).
    int SaveTo(const QString &path);
    int CloseProject();
    int CopyProject(const QString &sourceFolder, const QString &sourceName, const QString &targetName,
                    const QString &targetFolder);
    // Puts the work set back into the project at `path` as one set (ProjectFileSet), so
    // that a stop at any moment leaves the old project or the recovered one: 0; -1
    // (nothing copied) when the work set does not belong to that project; else the status
    // of the file that could not take its part (ProblemFile, with ProblemCause): nothing
    // of the project changed, or a set whose last renames failed completes when the
    // project is next opened. The work set stays as it is in every case.
    int RecoverWorkProject(const QString &path);
    // The project files the last RecoverWorkProject had already replaced when a later one
    // stopped it (its ProblemFile); empty when it changed nothing.
    const QStringList &ReplacedFiles() const { return m_replacedFiles; }
    // Completes the set a save or a recovery into the project at `path` left recorded
    // when a kill cut it (ProjectFileSet): true when there was one and it is in place.
    bool CompleteCutSet(const QString &path);
    // Whether the project at `path` holds every file of the work set as it is.
    bool WorkSetHeldBy(const QString &path) const;
    // True when the work folder holds a work set that belongs to the project at `path`.
    bool IsWorkSetOwnedBy(const QString &path) const;
    // Whose work set the work folder holds: none, the project file it was opened from or
    // saved to (`path`), a new project never saved, or one whose record is missing. A
    // save under another name cut short names the new place once the save reached it.
    enum class WorkSetOwner { None, Project, NewProject, Unknown };
    WorkSetOwner WorkSetOwnerOf(QString *path = nullptr) const;
    // Takes the work set a new project left (never saved) as the open project, unnamed
    // and modified, so that it is saved like any new one; the work files stay as they
    // are. A status naming the file (ProblemFile) when its descriptor cannot be read.
    int ResumeWorkProject();
    // The program name the work descriptor holds; empty when it has none or cannot be read.
    QString WorkProjectName() const;
    // Writes the descriptor to its work file, so that the work folder holds it as it
    // stands (a new project's lives nowhere else until it is saved).
    int KeepDescriptorInWork();
    // The compile time the project's code file carries (its work copy); 0 when there is
    // none or the file does not carry one (the first generation's).
    double CodeCompileTime() const;
    // Whether the work set holds a part that the project at `path` does not hold as it is
    // (the last run ended before a save): only then is there anything to recover.
    bool WorkSetDiffersFrom(const QString &path) const;
    int StoreLastProject(const QString &path);
    // Opens the project data dialog on the descriptor: 0 when the user confirmed (then
    // 51262 with the descriptor bit and 51257 code 1 are posted), else -1.
    int EditProjectData(QString &templateText, bool newMode);
    int WriteMmiFile(const QString &path);
    int ReadMmiFile(const QString &path);
    // Reads a terminal block file into `block`; on failure `block` is left as it was.
    static int ReadMmiBlock(const QString &path, const FileHeaderTexts &texts, MmiConfigStruct &block);

    // ---- paths and answers ----
    void SetProjectPath(const QString &path);
    QString GetProjectName() const { return m_name; }
    QString GetProjectDir() const { return m_drive + m_folder; }
    QString GetProjectFilePath(const QString &extension) const;
    QString GetWorkDir() const;
    QString GetWorkFilePath(const QString &extension) const;
    int GetWorkFileTime(const QString &extension, QDateTime &time) const;
    QString GetControllerName() const;
    // The project's terminal as the project grid and the printed title page name it:
    // integrated in the device or remote, by the controller's record in the database,
    // else the terminal block's model name.
    QString GetTerminalText() const;
    // The same from its facts: the block's model name (empty without a block), whether
    // the block holds a model, and the database's integrated-terminal value of the
    // controller (INT_MIN: no record).
    static QString TerminalText(const QString &terminalName, bool hasTerminalBlock, int integrated);
    void SetNodeAddress(int address);
    int CheckCompiled();
    // Whether the controller runs this project's current program: its name and id, a
    // load of the compiled code after its compile (31608 when the code was compiled after
    // the last load), then CheckCompiled.
    int CheckControllerProgram();

    bool IsProjectOpen() const { return m_open != 0; }
    bool IsUnnamed() const { return m_unnamed != 0; }
    AppConfigStruct &Descriptor() { return *m_desc; }
    const AppConfigStruct &Descriptor() const { return *m_desc; }
    MmiConfigStruct &Mmi() { return *m_mmi; }
    const MmiConfigStruct &Mmi() const { return *m_mmi; }
    ProjectEnv *Env() const { return m_env; }
    AppContext &App() const { return m_app; }
    // Reads or writes the preference file `path` (.PFC) with the context's records; -1
    // when the context lacks one of them.
    int ReadPreferences(const QString &path);
    // On a failure the file becomes the problem file, with its cause when known.
    int WritePreferences(const QString &path);
    // Whether the preferences in memory differ from those the open project's file holds
    // (as its open read them or its last save wrote them): only then is there anything
    // to write back.
    bool PreferencesChanged() const;

private:
    QString ownerFile() const;
    // Records whose the work set is; `savingTo`: the place a save under another name is
    // putting it, with the id the set has there.
    void writeOwner(const QString &projectPath, const QString &savingTo = {});
    // writeOwner for the open project as it is named now.
    void writeOwnerOfOpenProject();
    int show(int id) const;
    void post(int message, qint64 wParam) const;
    QString projectFile(const QString &folder, const QString &name, const QString &ext) const;
    int stampLadder(bool clearStamp);
    // CheckCompiled for a project taken as loaded or not.
    int compiledStatus(bool loaded);
    // Whether the work code file was compiled after the project's last load into a
    // controller (the descriptor's date of the last load).
    bool compiledAfterLastLoad() const;
    // After a project's descriptor was read into the work folder: its code-current flag
    // holds only while the work files say the code is the compiled one.
    void confirmStoredCodeCurrent();
    // The cause of a failed write of the problem file, when the system told one.
    void noteSystemError(int err);
    // `status`; when it is a failure, `path` becomes the problem file with its cause
    // (its folder's, else the system's error number `err`).
    int noteWriteFailure(int status, const QString &path, int err);

    QString m_drive;
    QString m_folder;
    QString m_name;
    QString m_problemFile;
    QString m_problemCause;
    QStringList m_replacedFiles;
    QString m_defaultControllerName;
    // The preferences as the project's file holds them; empty while unknown.
    QByteArray m_storedPreferences;
    uint8_t m_open = 0;
    uint8_t m_unnamed = 1;
    ProjectEnv *m_env;
    AppContext &m_app;
    std::unique_ptr<MmiConfigStruct> m_mmi;
    std::unique_ptr<AppConfigStruct> m_desc;

    QPointer<QObject> m_receiver;
    std::function<int()> m_editorSave;
    std::function<void(int)> m_selectStation;
    std::function<int()> m_currentStation;
    // The station the link used before an opened project took it to the station it names
    // (kNoStationKept: none kept), and that station: a new project gives the link back.
    static constexpr int kNoStationKept = -2;
    // The descriptor names the station the link talks to now, when it has one.
    void takeLinkStation();
    // The open descriptor's lock and permissions become the environment's; no access code yet.
    void takeDescriptorAccess();
    int m_stationBeforeProject = kNoStationKept;
    int m_stationOfProject = kNoStationKept;
    ControllerProgramReader m_readController;
    std::function<int(int)> m_showMessage;
    ProjectDataEditor m_editProjectData;
};
