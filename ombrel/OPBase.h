#pragma once

#include "ombrel/DataItem.h"
#include "support/TFileMannager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TOPPreferences;
class TOPProject;
class TOPProjPref;
class TOPModel;
class TOPTags;
class TOPScreens;
class TOPKeyboard;
class TOPTextLists;
class TOPActions;
class TOPCommands;
class TOPMacros;
namespace ombrel {
class TGlobEnv;
}

// Messages the workspace posts to the main window.
namespace OPMessages {
constexpr int OpenConverted = 51152; // lParam: none; the path is ConvertedPath()
constexpr int OpenStateChanged = 51274;
constexpr int ItemRenamed = 51292;   // wParam: the list's id, lParam: the item's id (0: none)
constexpr int StatusRefresh = 51302;
} // namespace OPMessages

// Ombrel's workspace: the open panel project as a fixed tree of items, its .OPJ file,
// conversion of older files, the .OSF import and the references between actions. The
// program's main window creates the one workspace and hands it to whoever works on the
// project; the items of its tree reach it through the owner they were built with.
//
// The workspace reads its defaults (project folder, station, program number seed) from
// the environment it was built with and records the open project's path and the state
// of the device access gate there.
class TOPBase
{
public:
    static constexpr int FileType = 11900;
    static constexpr int NoProjectPath = 40300;
    static constexpr int NewerVersion = 40302;
    static constexpr int ActionMissing = 40363;
    static constexpr int UserEnded = -2;

    // What the windows provide: the display window and the conversion's save dialog.
    struct Hooks {
        std::function<bool()> displayOpen;
        std::function<void()> showDisplay;          // create or raise the display window
        std::function<void(TOPProjPref *)> closeDisplay; // store its position, destroy it
        std::function<void(int, qint64, qint64)> postToDisplay;
        // The save dialog of a conversion: the chosen path, empty when cancelled.
        std::function<QString(const QString &oldPath)> chooseConvertedPath;
    };

    // `env` (not owned): the program's environment, which the main window hands over.
    // Without one the workspace keeps a fresh environment of its own, as a workspace that
    // stands alone (a conversion, a benchmark) needs.
    explicit TOPBase(ombrel::TGlobEnv *env = nullptr);
    ~TOPBase();
    TOPBase(const TOPBase &) = delete;
    TOPBase &operator=(const TOPBase &) = delete;

    // The window that receives the workspace's messages (not owned).
    void SetMainWindow(QObject *window) { m_mainWindow = window; }
    Hooks &WindowHooks() { return m_hooks; }

    int Close();
    // A new project saved under `path` and opened; `model` (a panel model code, 0 for
    // none) is set as its model.
    int NewProject(const QString &path, int model = 0);
    // The model's resources, protocol and the preferences' station after its code changed.
    void TakeModelResources();
    int SaveProject(const QString &path);
    // The system's error number behind the last failed save (ENOSPC on a full disk); 0
    // after a save that succeeded or whose failure told none.
    int LastSaveError() const { return m_lastSaveError; }
    int LoadProject(const QString &path);
    int ImportScript(const QString &path);
    // Reads `path`, a project file (or a script when `script`), as LoadProject (or
    // ImportScript) would, into a workspace of its own: 0 when it would open, else the
    // failure. This workspace and the item ids stay as they are. A project of an older
    // format passes: its conversion decides.
    int TryOpen(const QString &path, bool script) const;
    int ConvertProject(const QString &path);
    bool IsModified() const;
    bool IsOpen() const { return m_open; }
    void SetOpen(bool open);
    bool RestoringLayout = false;
    const QString &ConvertedPath() const { return m_convertedPath; }

    void ShowDisplay();
    void CloseDisplay();
    void PostToDisplay(int message, qint64 wParam, qint64 lParam);

    // The Names of the list a reference selects, and the id in bits 0-30.
    NameList &ActionList(int32_t ref, int32_t &id);
    static void SetActionId(int32_t id, int32_t &ref);
    NameList &ToggleActionKind(int32_t &ref);
    // The command's position, or the macro's number | 0xC0; -1 when absent.
    int ActionIndex(int32_t ref) const;
    // 0, the reference through which a walk comes back to itself, or 40363 for a
    // command or macro that does not exist.
    int FindActionCycle(int32_t ref) const;
    // Whether a walk from the reference comes back to a reference on its own path. A
    // command or macro that does not exist calls nothing here: it is no cycle, and the
    // walk goes on past it, so a cycle behind it is still found.
    bool HasActionCycle(int32_t ref) const;
    // 0 none, 1 found, -1 not found (or a type that holds no references).
    int CheckReference(int type, int32_t value) const;

    // Copies the item to the clipboard with where it comes from (this open project, its
    // ids) and the names of what its records point at; 0 or the copy's status.
    int CopyItem(TCustomDItem *item);
    // Pastes a child into `list` from the clipboard (null when it holds none). An item
    // cut from this project (in this session, or before it was saved, closed and opened
    // again) gets its ids back, so that a cut and a paste move it and what points at it
    // follows; a copy made in another project binds what it points at to the items of
    // the same names here. What it points at and cannot be bound is named in `unbound`
    // ("item: name").
    TCustomDItem *PasteItem(TCustomDList *list, QStringList &unbound);

    // Every item's consistency check, as the main window runs it before compiling.
    void CheckProject(CheckReport &report);

    const QStringList &AccessLevels() const { return m_accessLevels; }
    const FileHeaderTexts &HeaderTemplate() const { return m_template; }

    TOPPreferences *Preferences() const { return m_prefs.get(); }
    TOPProject *Project() const { return m_project.get(); }
    TOPProjPref *ProjPref() const { return m_projPref; }
    TOPModel *Model() const { return m_model; }
    TOPTags *Tags() const { return m_tags; }
    TOPScreens *Screens() const { return m_screens; }
    TOPKeyboard *Keyboard() const { return m_keyboard; }
    TOPTextLists *TextLists() const { return m_textLists; }
    TOPActions *Actions() const { return m_actions; }
    TOPCommands *Commands() const { return m_commands; }
    TOPMacros *Macros() const { return m_macros; }

    // The project file's bytes behind the header as a save writes them.
    int SerializeProject(QByteArray &out);
    // Reads the preferences and the project from the bytes behind the header.
    int ParseProject(const QByteArray &data);

private:
    // FindActionCycle's walk; a missing command or macro ends it with 40363, or calls
    // nothing when `missingCallsNothing`.
    int walkActionCycle(int32_t ref, bool missingCallsNothing) const;
    // The bytes a save hands the file at a time.
    static constexpr qsizetype kSaveChunk = 256 * 1024;
    int serialize(ProjectWriter &writer);
    void post(int message, qint64 wParam = 0, qint64 lParam = 0);
    void itemChanged(TCustomDList *list, TCustomDItem *item);
    void upgrade(int version);
    // Opens the workspace after a successful load or import, else resets it; posts the
    // status refresh and returns `status`.
    int finishOpening(int status, const QString &projectPath);
    // After opening with `status`: reads the rest of the file (closing it either way)
    // and parses it as the project; the first failure.
    int readProject(TFileMannager &file, int status);

    std::unique_ptr<ombrel::TGlobEnv> m_ownEnv;
    ombrel::TGlobEnv *m_env;
    bool m_open = false;
    FileHeaderTexts m_template;
    QString m_convertedPath;
    int m_lastSaveError = 0;
    // Which open project this is, renewed by each Close: a copy names it.
    int32_t m_session = 0;
    // Whether a reference of the kind points at an item, and that item's name.
    bool referenceFound(int kind, int32_t value, QString &name);
    // The open project's file (empty before it has one) and its creation stamp: what a
    // copy names as the project it comes from.
    QString projectIdentity(double &created) const;
    // Raises the item id counter past every id a reference of the project holds.
    void keepReferencedIds();
    // The id of the item of the reference's kind named `name` (never "none"); 0 when none.
    int32_t referenceId(int kind, int32_t value, const QString &name);
    QStringList m_accessLevels;
    QPointer<QObject> m_mainWindow;
    Hooks m_hooks;

    std::unique_ptr<TOPPreferences> m_prefs;
    std::unique_ptr<TOPProject> m_project;
    TOPProjPref *m_projPref = nullptr;
    TOPModel *m_model = nullptr;
    TOPTags *m_tags = nullptr;
    TOPScreens *m_screens = nullptr;
    TOPKeyboard *m_keyboard = nullptr;
    TOPTextLists *m_textLists = nullptr;
    TOPActions *m_actions = nullptr;
    TOPCommands *m_commands = nullptr;
    TOPMacros *m_macros = nullptr;
    // The fixed items with the names they were made with; an imported script may rename
    // them, and Close gives the names back.
    std::vector<std::pair<TCustomDItem *, QString>> m_fixedNames;
};
