/*
 * Gives a main window's ControllerLoad hooks their working functions for the controller file
 * explorer. The program-wide installer registers a callback that hands its shell to the per-window
 * installer, which fills the hooks and then makes the matching commands available. The hooks hold
 * just a pointer to the shell and read station, port and program when they run, so the shell must
 * outlive them. Send and recover open a modeless window that frees itself, while the file-system
 * window is modal and lives on the stack.
 */
#include "korvel/online/ui/FileExplorerInstall.h"

#include "korvel/app/ui/MainWindowExtensions.h"
#include "comm/ControllerSession.h"
#include "korvel/app/ui/ShellContext.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/online/ControllerFileExplorer.h"
#include "korvel/online/ui/TfmFileExplorer.h"
#include "korvel/project/TAppProgram.h"

namespace {

int stationOf(ShellContext &window)
{
    return window.Session().Station(window.Env().Station);
}

// A window that frees itself when closed.
TfmFileExplorer *openModeless(ShellContext &window)
{
    auto *w = new TfmFileExplorer(window.Window(), stationOf(window), window.Session().Port(),
                                  window.Session().FileHandles());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

// The project password as the descriptor stores it (scrambled), up to its first zero.
QByteArray storedPassword(const TAppProgram *program)
{
    if (!program)
        return {};
    const auto &field = program->Descriptor().projectPassword;
    QByteArray bytes(field.data(), qsizetype(field.size()));
    // A field filled to its last byte has no zero and is taken whole; bytes 'A', 'B', 0, 0 give
    // "AB".
    const qsizetype end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

} // namespace

void InstallFileExplorer(ShellContext &window)
{
    ShellContext *main = &window;
    window.Hooks().ControllerLoad.SendProject = [main](const QString &descriptorPath) {
        TfmFileExplorer *w = openModeless(*main);
        w->SendProject(descriptorPath, storedPassword(main->Program()), true);
    };
    window.Hooks().ControllerLoad.RecoverProject = [main] { openModeless(*main)->RecoverProject(true); };
    window.Hooks().ControllerLoad.StoredProject = [main](QString &name) {
        ControllerFileExplorer explorer(main->Session().Port(), stationOf(*main), main->Session().FileHandles());
        int failure = 0;
        const int r = explorer.FindArchive(name, &failure);
        // A failure code set by FindArchive wins over its return value: failure 5 with r 0 returns
        // 5.
        return failure != 0 ? failure : r;
    };
    window.Hooks().ControllerLoad.FileSystemWindow = [main] {
        TfmFileExplorer w(main->Window(), stationOf(*main), main->Session().Port(), main->Session().FileHandles());
        w.exec();
    };
    for (const char *name : {"acGetPrjFromCtrl", "acSystemFile"})
        window.MakeAvailable(name);
    // The send first compiles and loads: offered when the load commands are there (when
    // they are installed after this, they offer it themselves).
    if (window.Hooks().ControllerLoad.complete())
        window.MakeAvailable("acSendPrjToCtrl");
}

void InstallFileExplorer()
{
    MainWindowExtensions::Register([](ShellContext &shell) { InstallFileExplorer(shell); });
}
