#include "korvel/terminal/ui/TerminalInstall.h"

#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmLdFileMAC.h"
#include "korvel/app/ui/TfmNvRAM.h"
#include "korvel/app/ui/TFmEdNVR.h"
#include "comm/ControllerSession.h"
#include "comm/TVelmScpPort.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/ui/TFmMmi.h"
#include "korvel/terminal/ui/TDspMemo.h"
#include "korvel/terminal/ui/TFmMmiDisplay.h"
#include "korvel/terminal/ui/TfmMmiExportPrg.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/THtmlHelp.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>

namespace {

constexpr int MsgStatus = 51257;
constexpr int TextSaveFirst = 30026; // "Projeto necessita ser salvo para habilitar esta funcionalidade"

bool projectGate(TFmKorvelMain *main)
{
    TAppProgram *program = main->Program();
    return program && program->IsProjectOpen() && main->CheckProjectPassword();
}

// F1 opens the main window's help at the window's topic.
void bindHelp(QWidget *window, TFmKorvelMain *main)
{
    auto show = [main, window] {
        if (main->Help())
            main->Help()->ShowContext(0, window->property("helpContext").toInt());
    };
    QObject::connect(new QShortcut(QKeySequence::HelpContents, window), &QShortcut::activated, window, show);
}

void openModelDialog(TFmKorvelMain *main)
{
    if (!projectGate(main))
        return;
    TFmMmi dialog(main, main->Program());
    bindHelp(&dialog, main);
    if (dialog.exec() == QDialog::Accepted)
        platform::postMessage(main, MsgStatus, 1);
}

void toggleDisplay(TFmKorvelMain *main)
{
    if (!projectGate(main))
        return;
    AppContext &ctx = GetAppContext();
    if (auto *open = qobject_cast<QWidget *>(ctx.TerminalDisplayWindow)) {
        open->close();
    } else {
        const int type = main->Program()->Mmi().modelType;
        if (type == 1 || type == 2) {
            auto *display = new TFmMmiDisplay(main, main->Program());
            bindHelp(display, main);
            QObject::connect(display->action(QStringLiteral("AcHelp")), &QAction::triggered, display, [main, display] {
                if (main->Help())
                    main->Help()->ShowContext(0, display->property("helpContext").toInt());
            });
            ctx.TerminalDisplayWindow = display;
            display->show();
            display->Memo->setFocus();
        } else if (!main->DisplayStartsPanelEditor()) {
            ShowMessageId(TMmiApi::ErrNoTerminal);
        }
    }
    main->UpdateActionStates();
}

// Where the value-file loader starts browsing: the preference's folder, else the last
// project's folder, else the projects folder.
QString valueFileFolder()
{
    const QString preferred = GetAppPreferences().ValueFileDir;
    if (!preferred.isEmpty() && QFileInfo(preferred).isDir())
        return preferred;
    TGlobEnv *env = GetGlobEnv();
    const QString last = QFileInfo(env->LastProject).absolutePath();
    if (!env->LastProject.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QFileInfo(env->ProjectsDir).path();
}

void openValueLoader(TFmKorvelMain *main)
{
    if (!projectGate(main))
        return;
    MainWindowState &state = GetMainWindowState();
    ++state.BusyCount;
    {
        TFmLdFileMAC dialog(main, valueFileFolder(), main->ComPort());
        bindHelp(&dialog, main);
        QObject::connect(&dialog, &TFmLdFileMAC::HelpRequested, main, [main](int context) {
            if (main->Help())
                main->Help()->ShowContext(0, context);
        });
        dialog.exec();
        GetAppPreferences().ValueFileDir = dialog.StartFolder();
    }
    --state.BusyCount;
}

void openNvramReset(TFmKorvelMain *main)
{
    if (!projectGate(main))
        return;
    MainWindowState &state = GetMainWindowState();
    ++state.BusyCount;
    {
        TfmNvRAM::Link link;
        link.port = main->ComPort();
        link.plc = main->Session().PlcAccess();
        link.gii = main->Session().GIIPlcAccess();
        link.station = main->ScpPort() ? main->ScpPort()->Station() : GetGlobEnv()->Station;
        link.generation = GetGlobEnv()->Generation;
        TfmNvRAM dialog(main, link);
        bindHelp(&dialog, main);
        dialog.exec();
    }
    --state.BusyCount;
}

void openValueEditor(TFmKorvelMain *main, int mode)
{
    if (!projectGate(main))
        return;
    MainWindowState &state = GetMainWindowState();
    ++state.BusyCount;
    {
        TFmEdNVR::Link link;
        link.port = main->ComPort();
        link.plc = main->Session().PlcAccess();
        link.gii = main->Session().GIIPlcAccess();
        link.station = main->ScpPort() ? main->ScpPort()->Station() : GetGlobEnv()->Station;
        link.generation = GetGlobEnv()->Generation;
        TFmEdNVR dialog(main, mode, main->Program(), link);
        bindHelp(&dialog, main);
        dialog.exec();
    }
    --state.BusyCount;
    platform::postMessage(main, MsgStatus, 5);
}

// The export reads the saved project only: it refuses while edits wait to be saved.
void openExport(TFmKorvelMain *main)
{
    if (!projectGate(main))
        return;
    const MainWindowState &state = GetMainWindowState();
    if (state.UnflushedMask != 0 || state.UnsavedMask != 0) {
        ShowMessageId(TextSaveFirst);
        return;
    }
    TfmMmiExportPrg dialog(main, main->Program());
    bindHelp(&dialog, main);
    dialog.exec();
}

} // namespace

void InstallTerminalWindows()
{
    MainWindowExtensions::Register([](TFmKorvelMain &window) {
        TFmKorvelMain *main = &window;
        MainWindowExtensions::MakeAvailable(window, "AcMMI");
        MainWindowExtensions::MakeAvailable(window, "AcDisplay");
        MainWindowExtensions::MakeAvailable(window, "acLoadData");
        MainWindowExtensions::MakeAvailable(window, "AcResetNVRAM");
        MainWindowExtensions::MakeAvailable(window, "AcNVProcess");
        MainWindowExtensions::MakeAvailable(window, "AcFlashProcess");
        MainWindowExtensions::MakeAvailable(window, "acExportMMIProg");
        if (QAction *a = window.action(QStringLiteral("acExportMMIProg")))
            QObject::connect(a, &QAction::triggered, main, [main] { openExport(main); });
        if (QAction *a = window.action(QStringLiteral("AcNVProcess")))
            QObject::connect(a, &QAction::triggered, main, [main] { openValueEditor(main, TFmEdNVR::Nvram); });
        if (QAction *a = window.action(QStringLiteral("AcFlashProcess")))
            QObject::connect(a, &QAction::triggered, main, [main] { openValueEditor(main, TFmEdNVR::Flash); });
        if (QAction *a = window.action(QStringLiteral("AcResetNVRAM")))
            QObject::connect(a, &QAction::triggered, main, [main] { openNvramReset(main); });
        if (QAction *a = window.action(QStringLiteral("AcMMI")))
            QObject::connect(a, &QAction::triggered, main, [main] { openModelDialog(main); });
        if (QAction *a = window.action(QStringLiteral("AcDisplay"))) {
            // No state rule governs the display action: its gate runs when it is used.
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, main, [main] { toggleDisplay(main); });
        }
        if (QAction *a = window.action(QStringLiteral("acLoadData"))) {
            // Its state rule sets only whether it is shown.
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, main, [main] { openValueLoader(main); });
        }
    });
}
