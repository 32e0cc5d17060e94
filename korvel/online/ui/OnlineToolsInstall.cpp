/*
 * Connects the variable dump, variable log, memory dump and PID supervision commands to their
 * windows. Each main window gets an OnlineToolsHost as a child, which keeps the dump window and
 * supplies the station and other session data to the modal tools. The dump command posts a message
 * to the main window, and the host's event filter turns it into OpenDump; a second message leads
 * to FreeDump. The other three run their dialog inside the action's handler. The modal tools raise
 * the busy count through BusyScope, the dump through the OpenDump and FreeDump pair.
 */
#include "korvel/online/ui/OnlineToolsInstall.h"

#include "comm/ControllerSession.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/ShellContext.h"
#include "korvel/online/DumpSettings.h"
#include "korvel/online/ui/TFmCtlDumpMem.h"
#include "korvel/online/ui/TFmPIDSup.h"
#include "korvel/online/ui/TFmPlcDump.h"
#include "korvel/online/ui/TfmPlcDataLog.h"
#include "korvel/online/ui/TfmVariableDump.h"
#include "korvel/online/ui/TfrControllerDump.h"
#include "korvel/online/ui/TfrVariableLog.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "platform/MessageEvent.h"

#include <QAction>
#include <QPointer>
#include <QProcess>

namespace {

constexpr int MsgOpenDump = 49215;
constexpr int MsgFreeDump = 49216;
constexpr int MsgPartMask = 51262;

// Raises the main window's busy count for the life of a modal tool window.
struct BusyScope {
    // Held on the stack, so an early return gives the unit back too. Declared before the dialog,
    // it is released after the dialog's destructor. A count instead of a flag lets scopes nest: 0,
    // 1, 2, then back to 0.
    explicit BusyScope(ShellContext &shell) : state(shell.State()) { ++state.BusyCount; }
    ~BusyScope() { --state.BusyCount; }
    MainWindowState &state;
};

// What the main window keeps for the dumps: the dump settings record for the life of the
// program and the open dump window.
class OnlineToolsHost : public QObject
{
public:
    explicit OnlineToolsHost(ShellContext *shell) : QObject(shell->Window()), m_shell(shell), m_main(shell->Window())
    {
        // Messages posted to the main window pass through eventFilter below before the window sees
        // them.
        m_main->installEventFilter(this);
    }

    int station() const { return m_shell->Session().Station(m_shell->Env().Station); }
    TMplComPort *port() const { return m_shell->Session().Port(); }

    // The viewer of the log files: the main window's program starter when it has one.
    std::function<bool(const QString &, const QStringList &)> viewer() const
    {
        ShellContext *shell = m_shell;
        // Captures the shell, not the host, and looks for the hook at each call, so a starter set
        // later is still used.
        return [shell](const QString &program, const QStringList &arguments) {
            if (shell->Hooks().StartProgram)
                return shell->Hooks().StartProgram(program, arguments);
            return QProcess::startDetached(program, arguments);
        };
    }

    void OpenDump()
    {
        // One dump window at a time: an open one is restored if minimised and brought forward, and
        // the busy count stays as it is.
        if (m_plcDump) {
            m_plcDump->showNormal();
            m_plcDump->raise();
            return;
        }
        if (m_varDump) {
            m_varDump->showNormal();
            m_varDump->raise();
            return;
        }
        ++m_shell->State().BusyCount;
        // Generation 4 gets the variable dump with the project's ODF path, which is empty without
        // an open project. Other generations get the dump that works on m_settings, a record that
        // outlasts each window.
        if (m_shell->Env().Generation == 4) {
            TAppProgram *program = m_shell->Program();
            const QString odf = program && program->IsProjectOpen() ? program->GetWorkFilePath(QStringLiteral("ODF"))
                                                                    : QString();
            m_varDump = new TfmVariableDump(m_main, odf, m_shell->Session(), station());
            m_varDump->show();
        } else {
            m_plcDump = new TFmPlcDump(m_main, &m_settings, station(), m_shell->Session());
            m_plcDump->LogFrame->StartViewer = viewer();
            m_plcDump->show();
        }
    }

    void FreeDump()
    {
        // At most one of the two is set, and deleting null does nothing. The QPointers turn null
        // by themselves, so the next OpenDump builds a new window.
        delete m_plcDump.data();
        delete m_varDump.data();
        --m_shell->State().BusyCount;
    }

    TFmPlcDump *plcDump() const { return m_plcDump; }
    TfmVariableDump *varDump() const { return m_varDump; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Both dump messages are consumed here; everything else goes on to the window.
        if (watched == m_main && platform::MessageEvent::isMessage(event)) {
            const int message = static_cast<platform::MessageEvent *>(event)->message();
            if (message == MsgOpenDump) {
                OpenDump();
                return true;
            }
            if (message == MsgFreeDump) {
                FreeDump();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ShellContext *m_shell;
    QWidget *m_main;
    DumpSettings m_settings;
    QPointer<TFmPlcDump> m_plcDump;
    QPointer<TfmVariableDump> m_varDump;
};

void connectAction(ShellContext &shell, const char *name, const std::function<void()> &run)
{
    // Needs AddActions to have run: an unknown name is passed over silently, leaving the command
    // unconnected.
    QAction *a = shell.action(QString::fromLatin1(name));
    if (!a)
        return;
    shell.MakeAvailable(name);
    QObject::connect(a, &QAction::triggered, shell.Window(), run);
}

// The online tools' commands in the main window's menus.
constexpr MainWindowActionRow OnlineToolActions[] = {
    {"AcPidSup", "MNProgram", "&Supervisão PID...||P&ID supervision...", 16080, "", true},
    {"AcVarDump", "MNCtrl", "Du&mp de Variáveis...||Variable d&ump...", 16000, "", true},
    {"acVarLog", "MNCtrl", "Log de &variáveis...||&Variable log...", 0, "", true},
    {"AcMemDump", "MNCtrl", "Dump de memória...||Memory dump...", 0, "", true},
};

} // namespace

void InstallOnlineTools()
{
    MainWindowExtensions::Register([](ShellContext &window) {
        ShellContext *shell = &window;
        QWidget *main = window.Window();
        auto *host = new OnlineToolsHost(shell);
        host->setObjectName(QStringLiteral("OnlineToolsHost"));
        window.AddActions(OnlineToolActions);

        connectAction(window, "AcVarDump", [main] { platform::postMessage(main, MsgOpenDump); });
        connectAction(window, "acVarLog", [shell, main, host] {
            // For other generations the command does nothing, and the busy count is not touched.
            if (shell->Env().Generation != 4)
                return;
            BusyScope busy(*shell);
            TfmPlcDataLog dialog(main, host->station(), host->port());
            dialog.TsLogVar->StartViewer = host->viewer();
            dialog.exec();
        });
        connectAction(window, "AcMemDump", [shell, main, host] {
            BusyScope busy(*shell);
            TFmCtlDumpMem dialog(main, host->station(), host->port());
            dialog.exec();
        });
        connectAction(window, "AcPidSup", [shell, main, host] {
            TAppProgram *program = shell->Program();
            const QString file = program && program->IsProjectOpen()
                ? WithSeparator(shell->Env().WorkDir) + QStringLiteral("KORVEL_WP.SSP")
                : QString();
            // Declared outside the block because the dialog is gone, and the busy count lowered,
            // before the message below is posted.
            bool changed = false;
            {
                BusyScope busy(*shell);
                TFmPIDSup dialog(main, file, host->station(), shell->Session());
                if (shell->App().Preferences->DeveloperMode != 0)
                    dialog.ShowStructureTab(true);
                dialog.exec();
                changed = dialog.Changed();
            }
            if (changed)
                platform::postMessage(main, MsgPartMask, 8);
        });
    });
}
