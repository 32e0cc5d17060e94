#pragma once

#include "comm/TMplComPort.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

struct AppContext;
class QLabel;
class QProgressBar;
class QPushButton;
class TControllerAcs;
class ControllerSession;
class ProjectEnv;
class TTrafficLight;

// The compile-and-load window: starts the work when shown, follows its steps with four
// lights and a progress bar, and after a failure offers the ladder editor at the
// failing position. Modal results: 1 after success, 2 cancelled, 6 open the editor.
// The work runs as the load driver's steps, one per turn of this window's event loop:
// the window repaints between steps. Within a step every request to the controller
// waits for its answer in the port's event loop (TMplComPort::AwaitScope), so that the
// windows stay painted and answer the window manager while the controller takes its
// time or does not answer; this window keeps its input meanwhile (a cancel scope), and
// its Cancel button (BtEnd, the close button once the work has ended), Escape or the
// title bar's close end the wait under way at once (the controller's check before the
// run included): the run stops there, says that the user cancelled it and what the
// controller holds, and the window closes. A load that failed closes the window with its
// message as well; a compile that failed leaves it open for "Abre Editor".
class TFmLoad : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 41280;
    static constexpr int ModeAutoClose = 0x2000;
    static constexpr int ModeIdle = 0x4000;
    static constexpr int ModeFromDisk = 0x8000;
    static constexpr int MsgStart = 51304;
    static constexpr int MsgLoadFile = 51305;
    static constexpr int MsgDebuggerReload = 51286;
    static constexpr int ResultOk = 1, ResultCancel = 2, ResultEdit = 6;

    // Reads the work folder and the last project of `env`; talks to the controller
    // through `session` (none: no controller).
    TFmLoad(QWidget *owner, int mode, AppContext *project, ProjectEnv &env, const ControllerSession *session = nullptr);
    ~TFmLoad() override;

    void HandleLoadMessage(int message, qint64 wParam);
    // The whole run at once (the window's own start takes it in steps).
    int RunCompileAndLoad();
    int LoadCodeFileFromDisk();
    // Whether a run is under way.
    bool Running() const { return m_running; }
    void BtEditClick();

    TControllerAcs *Context() const { return m_context.get(); }
    TTrafficLight *Light(int step) const { return m_lights[size_t(step)]; }

    // Set up a fresh context (its hooks) before any work; the window layer installs it.
    std::function<void(TControllerAcs &)> PrepareContext;
    // Asks for a code file starting in `folder`; empty when cancelled. Default: a file dialog.
    std::function<QString(const QString &folder)> ChooseCodeFile;

    QLabel *Label1;
    QLabel *Label5;
    QLabel *Label3;
    QLabel *Label4;
    QProgressBar *PBar;
    // The bar's share done, beside it: a text drawn over the bar is cut by its edge.
    QLabel *LbPercent;
    QPushButton *BtEnd;
    QPushButton *BtEdit;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void reject() override;

private:
    QString startFolder() const;
    // Makes the context (which reads the controller's generation) when none is there.
    void ensureContext();
    // Takes the user input held while the step's requests waited; whether the run was
    // cancelled.
    bool cancelHeld();
    // Runs `work` with its requests and the access objects' pauses waiting for the
    // controller in an event loop; false when the window went meanwhile.
    bool awaited(const std::function<void()> &work);
    // What the block loader's title names for the code file at `path`.
    QString loadedName(const QString &path) const;
    // The code file the user chooses (its folder kept); empty when none was chosen.
    QString chooseFile();
    // Checks the controller and sets the context's run up: 0, or the check's failure
    // (shown, the window closed with Cancel).
    int beginCompileAndLoad();
    // What follows a run of the compile and load.
    int endCompileAndLoad(int r);
    // Takes the context's steps from the event loop, then `finished` with the status.
    void runSteps(std::function<void(int)> finished);
    // After a run that failed: the light of the step it stopped in turns red.
    void markStoppedStep(int result);
    void takeStep();
    void cancelOrClose();
    // Counts this window among those that leave the link supervision its poll (while no
    // run is under way), or no longer.
    void leavePoll(bool free);

    int m_mode;
    ProjectEnv *m_env;
    const ControllerSession *m_session;
    AppContext *m_project;
    std::array<TTrafficLight *, 4> m_lights{};
    std::unique_ptr<TControllerAcs> m_context;
    bool m_running = false;
    bool m_cancelAsked = false;
    // Between the load's start and its end: the bar does not reach its end before the
    // load does.
    bool m_loading = false;
    bool m_pollFree = false;
    // The cancel scope of the work under way (awaited), which this window's Cancel ends.
    TMplComPort::CancelScope *m_cancelScope = nullptr;
    std::function<void(int)> m_finished;
};
