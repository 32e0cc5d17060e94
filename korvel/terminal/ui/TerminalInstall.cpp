/*
 * Connects the main window's menu commands to the terminal dialogs and the controller value
 * windows. InstallTerminalWindows registers a callback that adds the actions to a shell and ties
 * each one to an opener above it. Every opener first passes projectGate. The display editor stays
 * open beside the main window and is tracked through the context's pointer, while the others are
 * modal dialogs that live on the stack until exec() returns. The NVRAM, flash and value-file
 * openers also keep the shell's busy count raised for that time.
 */
#include "korvel/terminal/ui/TerminalInstall.h"

#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmLdFileMAC.h"
#include "korvel/app/ui/TfmNvRAM.h"
#include "korvel/app/ui/TFmEdNVR.h"
#include "comm/ControllerSession.h"
#include "comm/TVelmScpPort.h"
#include "korvel/app/ui/ShellContext.h"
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

// Posted to the main window with a number telling what finished: 1 after the model dialog is
// accepted, 5 after the value editor closes.
constexpr int MsgStatus = 51257;
constexpr int TextSaveFirst = 30026; // "Projeto necessita ser salvo para habilitar esta funcionalidade"

// The order matters: the password is checked last, so nobody is asked for one while no project is
// open. A false result ends the caller without a message from here.
bool projectGate(ShellContext *shell)
{
    TAppProgram *program = shell->Program();
    return program && program->IsProjectOpen() && shell->CheckProjectPassword();
}

// F1 opens the main window's help at the window's topic.
void bindHelp(QWidget *window, ShellContext *shell)
{
    // The topic is read when help is asked for, not when the key is bound, so a window may set or
    // change its helpContext later. Without a help object the key does nothing.
    auto show = [shell, window] {
        if (shell->Help())
            shell->Help()->ShowContext(0, window->property("helpContext").toInt());
    };
    // The shortcut is a child of the window and goes away with it, so the captured window pointer
    // cannot outlive its target.
    QObject::connect(new QShortcut(QKeySequence::HelpContents, window), &QShortcut::activated, window, show);
}

void openModelDialog(ShellContext *shell)
{
    if (!projectGate(shell))
        return;
    TFmMmi dialog(shell->Window(), shell->Program(), &shell->Env());
    bindHelp(&dialog, shell);
    // Only an accepted dialog is announced; after Cancel the main window hears nothing.
    if (dialog.exec() == QDialog::Accepted)
        platform::postMessage(shell->Window(), MsgStatus, 1);
}

constexpr int TxNoProjectTerminal = 63909;

// One command both opens and closes the display. Which of the two happens depends only on whether
// the context already holds a window.
void toggleDisplay(ShellContext *shell)
{
    if (!projectGate(shell))
        return;
    AppContext &ctx = shell->App();
    if (auto *open = qobject_cast<QWidget *>(ctx.TerminalDisplayWindow)) {
        // The pointer is not cleared here; the display does that itself when it is destroyed.
        open->close();
    } else {
        const int type = shell->Program()->Mmi().modelType;
        // Only model types 1 and 2 are edited in this display. For others the shell may start its
        // panel editor, and a message appears only if it did not.
        if (type == 1 || type == 2) {
            // Created on the heap because show() returns at once and the window must live on after
            // this function.
            auto *display = new TFmMmiDisplay(shell->Window(), shell->Program(), ctx);
            bindHelp(display, shell);
            // The display is the context object of the connection, so it ends with the window.
            QObject::connect(display->action(QStringLiteral("AcHelp")), &QAction::triggered, display, [shell, display] {
                if (shell->Help())
                    shell->Help()->ShowContext(0, display->property("helpContext").toInt());
            });
            // Recording the window is what makes the next use of the command close it instead of
            // opening a second one.
            ctx.TerminalDisplayWindow = display;
            display->show();
            display->Memo->setFocus();
        } else if (!shell->DisplayStartsPanelEditor()) {
            // A project without a terminal block shows "IHM remota" in its panel: the
            // message says what that is, not that the controller has no HMI.
            if (shell->Program()->Mmi().modelId == 0)
                ShowMessageBox(LoadText(TxNoProjectTerminal).arg(shell->Program()->GetTerminalText()), MkErw,
                               MbFlags::DefButton1);
            else
                ShowMessageId(TMmiApi::ErrNoTerminal);
        }
    }
    // Reached after opening, closing and the messages alike, but not when the gate refused.
    shell->UpdateActionStates();
}

// Where the value-file loader starts browsing: the preference's folder, else the last
// project's folder, else the projects folder.
QString valueFileFolder(ShellContext *shell)
{
    const QString preferred = shell->App().Preferences->ValueFileDir;
    // A remembered folder may have been removed or sit on an absent drive, so it is used only if
    // it still exists.
    if (!preferred.isEmpty() && QFileInfo(preferred).isDir())
        return preferred;
    const TGlobEnv *env = &shell->Env();
    const QString last = QFileInfo(env->LastProject).absolutePath();
    if (!env->LastProject.isEmpty() && QFileInfo(last).isDir())
        return last;
    // The last resort is returned without a test. path() drops what follows the last slash:
    // "C:/Projects/" gives "C:/Projects".
    return QFileInfo(env->ProjectsDir).path();
}

void openValueLoader(ShellContext *shell)
{
    if (!projectGate(shell))
        return;
    MainWindowState &state = shell->State();
    // A count rather than a flag, so that nested users do not end each other's busy state; each
    // increment needs its decrement.
    ++state.BusyCount;
    {
        TFmLdFileMAC dialog(shell->Window(), valueFileFolder(shell), shell->Session().Port());
        bindHelp(&dialog, shell);
        QObject::connect(&dialog, &TFmLdFileMAC::HelpRequested, shell->Window(), [shell](int context) {
            if (shell->Help())
                shell->Help()->ShowContext(0, context);
        });
        dialog.exec();
        // The folder is kept whether the dialog was accepted or cancelled, and the next opening
        // tries it first.
        shell->App().Preferences->ValueFileDir = dialog.StartFolder();
    }
    --state.BusyCount;
}

void openNvramReset(ShellContext *shell)
{
    if (!projectGate(shell))
        return;
    MainWindowState &state = shell->State();
    ++state.BusyCount;
    {
        // Gathers the session's port and access objects, the station and the generation as they
        // are when the command is used.
        TfmNvRAM::Link link;
        link.port = shell->Session().Port();
        link.plc = shell->Session().PlcAccess();
        link.gii = shell->Session().GIIPlcAccess();
        link.station = shell->Session().Station(shell->Env().Station);
        link.generation = shell->Env().Generation;
        TfmNvRAM dialog(shell->Window(), link);
        bindHelp(&dialog, shell);
        dialog.exec();
    }
    --state.BusyCount;
}

// Serves both the NVRAM and the flash command; the mode passed on to the dialog is the only
// difference.
void openValueEditor(ShellContext *shell, int mode)
{
    if (!projectGate(shell))
        return;
    MainWindowState &state = shell->State();
    ++state.BusyCount;
    {
        TFmEdNVR::Link link;
        link.port = shell->Session().Port();
        link.plc = shell->Session().PlcAccess();
        link.gii = shell->Session().GIIPlcAccess();
        link.station = shell->Session().Station(shell->Env().Station);
        link.generation = shell->Env().Generation;
        TFmEdNVR dialog(shell->Window(), mode, shell->Program(), link);
        bindHelp(&dialog, shell);
        dialog.exec();
    }
    --state.BusyCount;
    // Posted whatever way the dialog ended, unlike the model dialog's message, and after the busy
    // count has been lowered.
    platform::postMessage(shell->Window(), MsgStatus, 5);
}

// The export reads the saved project only: it refuses while edits wait to be saved.
void openExport(ShellContext *shell)
{
    if (!projectGate(shell))
        return;
    const MainWindowState &state = shell->State();
    // One bit in either mask is enough to refuse: edits not yet flushed count as much as flushed
    // ones not yet saved to the file.
    if (state.UnflushedMask != 0 || state.UnsavedMask != 0) {
        ShowMessageId(TextSaveFirst);
        return;
    }
    TfmMmiExportPrg dialog(shell->Window(), shell->Program());
    bindHelp(&dialog, shell);
    dialog.exec();
}

} // namespace

// The terminal's commands in the main window's menus.
constexpr MainWindowActionRow TerminalActions[] = {
    {"AcMMI", "MNProgram", "&IHM...||&HMI...", 40000, "", true},
    {"AcDisplay", "MNProgram", "Displa&y da IHM||HMI di&splay", 40000, "", true},
    {"acExportMMIProg", "MNProgram", "E&xportar programa da IHM...||E&xport HMI program...", 0, "", true},
    {"acLoadData", "MNCtrl", "Carregar &dados...||Load d&ata...", 16090, "", true},
    {"AcNVProcess", "MNCtrl", "Valores &NVRAM...||&NVRAM values...", 41340, "", true},
    {"AcFlashProcess", "MNCtrl", "Valores Flas&h...||Flas&h values...", 41340, "", true},
    {"AcResetNVRAM", "MNCtrl", "&Inicializar NVRAM...||&Initialize NVRAM...", 41350, "", true},
};

void InstallTerminalWindows()
{
    MainWindowExtensions::Register([](ShellContext &window) {
        // The slots below run long after this callback has returned, so they capture this pointer
        // by value and not the reference parameter. The shell must exist as long as the main
        // window does.
        ShellContext *shell = &window;
        QWidget *main = window.Window();
        // Has to come before the lookups, which find the actions by the names in the table. An
        // action that is not found is left unconnected.
        window.AddActions(TerminalActions);
        if (QAction *a = window.action(QStringLiteral("acExportMMIProg")))
            QObject::connect(a, &QAction::triggered, main, [shell] { openExport(shell); });
        if (QAction *a = window.action(QStringLiteral("AcNVProcess")))
            QObject::connect(a, &QAction::triggered, main, [shell] { openValueEditor(shell, TFmEdNVR::Nvram); });
        if (QAction *a = window.action(QStringLiteral("AcFlashProcess")))
            QObject::connect(a, &QAction::triggered, main, [shell] { openValueEditor(shell, TFmEdNVR::Flash); });
        if (QAction *a = window.action(QStringLiteral("AcResetNVRAM")))
            QObject::connect(a, &QAction::triggered, main, [shell] { openNvramReset(shell); });
        if (QAction *a = window.action(QStringLiteral("AcMMI")))
            QObject::connect(a, &QAction::triggered, main, [shell] { openModelDialog(shell); });
        if (QAction *a = window.action(QStringLiteral("AcDisplay"))) {
            // No state rule governs the display action: its gate runs when it is used.
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, main, [shell] { toggleDisplay(shell); });
        }
        if (QAction *a = window.action(QStringLiteral("acLoadData"))) {
            // Its state rule sets only whether it is shown.
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, main, [shell] { openValueLoader(shell); });
        }
    });
}
