#include "korvel/print/ui/PrintInstall.h"

#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/print/TAppPrinting.h"
#include "korvel/print/ui/ReportWindows.h"
#include "korvel/print/ui/TFmRepCfg.h"
#include "korvel/project/TAppProgram.h"

#include <QAction>

namespace {

std::function<void(TAppPrinting &)> &processHook()
{
    static std::function<void(TAppPrinting &)> hook;
    return hook;
}

bool projectOpen(TFmKorvelMain &main)
{
    return main.Program() && main.Program()->IsProjectOpen();
}

// One report process for one action, freed afterwards.
template <typename Run>
void withProcess(TFmKorvelMain &main, Run run)
{
    TAppPrinting process(&main, *main.Program(), *GetGlobEnv());
    if (processHook())
        processHook()(process);
    run(process);
}

void preview(TFmKorvelMain &main, bool print)
{
    if (!projectOpen(main) || !main.CheckProjectPassword())
        return;
    const QString settings = GetGlobEnv()->SettingsFile;
    withProcess(main, [&](TAppPrinting &process) {
        if (print)
            process.Print(settings, main.ReportOptions());
        else
            process.Preview(settings, main.ReportOptions());
    });
}

void pageSetup(TFmKorvelMain &main)
{
    if (!projectOpen(main))
        return;
    withProcess(main, [](TAppPrinting &process) { process.PageSetup(GetGlobEnv()->SettingsFile); });
}

void reportOptions(TFmKorvelMain &main)
{
    const bool terminal = projectOpen(main) && (main.Program()->Mmi().modelType == 1 || main.Program()->Mmi().modelType == 2);
    TFmRepCfg dialog(&main, main.ReportOptions(), terminal);
    dialog.exec();
}

} // namespace

void InstallPrinting()
{
    InstallReportWindows();
    MainWindowExtensions::Register([](TFmKorvelMain &window) {
        TFmKorvelMain *main = &window;
        window.SetPrinterAvailable(true);
        const std::pair<const char *, std::function<void()>> actions[] = {
            {"AcPreview", [main] { preview(*main, false); }},
            {"AcPrint", [main] { preview(*main, true); }},
            {"AcPageSetup", [main] { pageSetup(*main); }},
            {"AcPrintCfg", [main] { reportOptions(*main); }},
        };
        for (const auto &[name, run] : actions) {
            MainWindowExtensions::MakeAvailable(window, name);
            if (QAction *a = window.action(QString::fromLatin1(name)))
                QObject::connect(a, &QAction::triggered, main, run);
        }
    });
}

namespace PrintInstall {

void AcPrintSetupExecute(TFmKorvelMain &main)
{
    pageSetup(main);
}

void AcPrintConfigExecute(TFmKorvelMain &main)
{
    reportOptions(main);
}

void SetProcessHook(std::function<void(TAppPrinting &process)> hook)
{
    processHook() = std::move(hook);
}

} // namespace PrintInstall
