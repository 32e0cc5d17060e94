/*
 * Puts the preview, print, page setup and report options commands into a main window and runs
 * them. InstallPrinting registers a callback that adds the actions to a window and connects them
 * to their handlers. Preview, print and page setup then build a fresh TAppPrinting through
 * withProcess, while the options open their dialog directly. Preview and print need an open
 * project and a passed password check, page setup just the open project, and the options neither.
 */
#include "korvel/print/ui/PrintInstall.h"

#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/ShellContext.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/print/TAppPrinting.h"
#include "korvel/print/TCustomReport.h"
#include "korvel/print/TLdViewer.h"
#include "korvel/print/TPageMargins.h"
#include "korvel/print/ui/PrinterCanvas.h"
#include "korvel/print/ui/ReportWindows.h"
#include "korvel/print/ui/TFmRepCfg.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"

#include <QAction>
#include <QPrinter>

namespace {

std::function<void(TAppPrinting &)> &processHook()
{
    static std::function<void(TAppPrinting &)> hook;
    return hook;
}

bool projectOpen(ShellContext &main)
{
    return main.Program() && main.Program()->IsProjectOpen();
}

// One report process for one action, freed afterwards.
template <typename Run>
void withProcess(ShellContext &main, Run run)
{
    // Program() is dereferenced here, so a caller must have passed projectOpen first. The hook
    // comes after the colours are set and can still change the process before it runs.
    TAppPrinting process(main.Window(), *main.Program(), main.Env());
    process.SetLadderColours(main.App().Preferences->Colours);
    if (processHook())
        processHook()(process);
    run(process);
}

void preview(ShellContext &main, bool print)
{
    if (!projectOpen(main) || !main.CheckProjectPassword())
        return;
    const QString settings = main.Env().SettingsFile;
    withProcess(main, [&](TAppPrinting &process) {
        if (print)
            process.Print(settings, main.ReportOptions());
        else
            process.Preview(settings, main.ReportOptions());
    });
}

void pageSetup(ShellContext &main)
{
    if (!projectOpen(main))
        return;
    const QString settings = main.Env().SettingsFile;
    withProcess(main, [&](TAppPrinting &process) { process.PageSetup(settings); });
}

void reportOptions(ShellContext &main)
{
    // Stays false without an open project, where Program() may be null; the dialog opens all the
    // same. With a project, model types 1 and 2 give true and a type 3 gives false.
    const bool terminal = projectOpen(main) && (main.Program()->Mmi().modelType == 1 || main.Program()->Mmi().modelType == 2);
    TFmRepCfg dialog(main.Window(), main.ReportOptions(), terminal);
    dialog.exec();
}

// The printing commands in the main window's Project menu.
constexpr MainWindowActionRow PrintActions[] = {
    {"AcPreview", "MNProj", "&Visualizar impressão...||Print pre&view...", 40230, "", true},
    {"AcPrint", "MNProj", "&Imprimir...||&Print...", 40240, "Ctrl+P", true},
    {"AcPrintCfg", "MNProj", "Configuração do re&latório...||Report set&up...", 40250, "", true},
    {"AcPageSetup", "MNProj", "Config&uração de impressão...||Print se&tup...", 40260, "", true},
};

// What of a rung comment the listing prints, measured by the listing's own layout with
// the report printer's fonts, on its sheet with the default margins (the listing takes
// the left two thirds of the text area).
int printedCommentCharacters(const QString &text, int rows)
{
    QPrinter *printer = ReportPrinter();
    PrinterCanvas canvas(printer);
    canvas.setFont(QFont(QStringLiteral("Arial")), Qt::black);
    const TPageMargins margins;
    const double widthMm = printer->pageLayout().fullRect(QPageLayout::Millimeter).width();
    const double areaPixels = (widthMm - margins.left - margins.right) / TCustomReport::MmPerInch * printer->resolution();
    // Two thirds of the area, less 13 pixels, is divided among the columns in whole pixels: an
    // area of 3000 leaves 1987 before the division. The lower bound of 1 keeps a very narrow area
    // from giving a cell of no width.
    const int cell = std::max(int(2 * areaPixels / 3 - 13) / TLdViewer::Columns, 1);
    return TLdViewer::PrintedDocumentationCharacters(canvas, cell, text, rows);
}

} // namespace

void InstallPrinting()
{
    InstallReportWindows();
    TLadderEditor::SetPrintedCommentMeasure(printedCommentCharacters);
    MainWindowExtensions::Register([](ShellContext &window) {
        // The handlers keep this pointer, so the context must live as long as the window whose
        // actions call them.
        ShellContext *main = &window;
        window.Hooks().PrinterAvailable = true;
        // The actions must exist before the loop below looks them up by name; a name that is not
        // found is skipped.
        window.AddActions(PrintActions);
        const std::pair<const char *, std::function<void()>> actions[] = {
            {"AcPreview", [main] { preview(*main, false); }},
            {"AcPrint", [main] { preview(*main, true); }},
            {"AcPageSetup", [main] { pageSetup(*main); }},
            {"AcPrintCfg", [main] { reportOptions(*main); }},
        };
        for (const auto &[name, run] : actions) {
            if (QAction *a = window.action(QString::fromLatin1(name)))
                QObject::connect(a, &QAction::triggered, window.Window(), run);
        }
    });
}

namespace PrintInstall {

void AcPrintSetupExecute(ShellContext &shell)
{
    pageSetup(shell);
}

void AcPrintConfigExecute(ShellContext &shell)
{
    reportOptions(shell);
}

void SetProcessHook(std::function<void(TAppPrinting &process)> hook)
{
    processHook() = std::move(hook);
}

} // namespace PrintInstall
