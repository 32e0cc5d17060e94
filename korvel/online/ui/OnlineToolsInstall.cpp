#include "korvel/online/ui/OnlineToolsInstall.h"

#include "comm/ControllerSession.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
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
    BusyScope() { ++GetMainWindowState().BusyCount; }
    ~BusyScope() { --GetMainWindowState().BusyCount; }
};

// What the main window keeps for the dumps: the dump settings record for the life of the
// program and the open dump window.
class OnlineToolsHost : public QObject
{
public:
    explicit OnlineToolsHost(TFmKorvelMain *main) : QObject(main), m_main(main) { main->installEventFilter(this); }

    int station() const { return m_main->Session().Station(GetProjectEnv()->Station); }
    TMplComPort *port() const { return m_main->Session().Port(); }

    // The viewer of the log files: the main window's program starter when it has one.
    std::function<bool(const QString &, const QStringList &)> viewer() const
    {
        TFmKorvelMain *main = m_main;
        return [main](const QString &program, const QStringList &arguments) {
            if (main->StartProgram)
                return main->StartProgram(program, arguments);
            return QProcess::startDetached(program, arguments);
        };
    }

    void OpenDump()
    {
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
        ++GetMainWindowState().BusyCount;
        if (GetProjectEnv()->Generation == 4) {
            TAppProgram *program = m_main->Program();
            const QString odf = program && program->IsProjectOpen() ? program->GetWorkFilePath(QStringLiteral("ODF"))
                                                                    : QString();
            m_varDump = new TfmVariableDump(m_main, odf, m_main->Session(), station());
            m_varDump->show();
        } else {
            m_plcDump = new TFmPlcDump(m_main, &m_settings, station(), m_main->Session());
            m_plcDump->LogFrame->StartViewer = viewer();
            m_plcDump->show();
        }
    }

    void FreeDump()
    {
        delete m_plcDump.data();
        delete m_varDump.data();
        --GetMainWindowState().BusyCount;
    }

    TFmPlcDump *plcDump() const { return m_plcDump; }
    TfmVariableDump *varDump() const { return m_varDump; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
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
    TFmKorvelMain *m_main;
    DumpSettings m_settings;
    QPointer<TFmPlcDump> m_plcDump;
    QPointer<TfmVariableDump> m_varDump;
};

void connectAction(TFmKorvelMain &window, const char *name, const std::function<void()> &run)
{
    QAction *a = window.action(QString::fromLatin1(name));
    if (!a)
        return;
    MainWindowExtensions::MakeAvailable(window, name);
    QObject::connect(a, &QAction::triggered, &window, run);
}

} // namespace

void InstallOnlineTools()
{
    MainWindowExtensions::Register([](TFmKorvelMain &window) {
        TFmKorvelMain *main = &window;
        auto *host = new OnlineToolsHost(main);
        host->setObjectName(QStringLiteral("OnlineToolsHost"));

        connectAction(window, "AcVarDump", [main] { platform::postMessage(main, MsgOpenDump); });
        connectAction(window, "acVarLog", [main, host] {
            if (GetProjectEnv()->Generation != 4)
                return;
            BusyScope busy;
            TfmPlcDataLog dialog(main, host->station(), host->port());
            dialog.TsLogVar->StartViewer = host->viewer();
            dialog.exec();
        });
        connectAction(window, "AcMemDump", [main, host] {
            BusyScope busy;
            TFmCtlDumpMem dialog(main, host->station(), host->port());
            dialog.exec();
        });
        // No state rule governs the memory dump (the developer preference shows it).
        if (QAction *a = window.action(QStringLiteral("AcMemDump")))
            a->setEnabled(true);
        connectAction(window, "AcPidSup", [main, host] {
            TAppProgram *program = main->Program();
            const QString file = program && program->IsProjectOpen()
                ? WithSeparator(GetProjectEnv()->WorkDir) + QStringLiteral("KORVEL_WP.SSP")
                : QString();
            bool changed = false;
            {
                BusyScope busy;
                TFmPIDSup dialog(main, file, host->station(), main->Session());
                if (GetAppPreferences().DeveloperMode != 0)
                    dialog.ShowStructureTab(true);
                dialog.exec();
                changed = dialog.Changed();
            }
            if (changed)
                platform::postMessage(main, MsgPartMask, 8);
        });
    });
}
