#include "korvel/online/ui/FileExplorerInstall.h"

#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/online/ui/TfmFileExplorer.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"

namespace {

int stationOf(TFmKorvelMain &window)
{
    return window.Session().Station(GetProjectEnv()->Station);
}

// A window that frees itself when closed.
TfmFileExplorer *openModeless(TFmKorvelMain &window)
{
    auto *w = new TfmFileExplorer(&window, stationOf(window), window.Session().Port());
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
    const qsizetype end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

} // namespace

void InstallFileExplorer(TFmKorvelMain &window)
{
    TFmKorvelMain *main = &window;
    window.ControllerLoad.SendProject = [main](const QString &descriptorPath) {
        TfmFileExplorer *w = openModeless(*main);
        w->SendProject(descriptorPath, storedPassword(main->Program()), true);
    };
    window.ControllerLoad.RecoverProject = [main] { openModeless(*main)->RecoverProject(true); };
    window.ControllerLoad.FileSystemWindow = [main] {
        TfmFileExplorer w(main, stationOf(*main), main->Session().Port());
        w.exec();
    };
    for (const char *name : {"acGetPrjFromCtrl", "acSystemFile"})
        MainWindowExtensions::MakeAvailable(window, name);
    // The send first compiles and loads: offered when the load commands are there (when
    // they are installed after this, they offer it themselves).
    if (window.ControllerLoad.complete())
        MainWindowExtensions::MakeAvailable(window, "acSendPrjToCtrl");
}

void InstallFileExplorer()
{
    MainWindowExtensions::Register([](TFmKorvelMain &window) { InstallFileExplorer(window); });
}
