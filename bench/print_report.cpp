// bench-libs: print_ui
//
// The project report of a 3000-line documented ladder with every section (title page,
// modules, identifiers, constants, cross-reference, terminal messages and screens, ladder
// listing with its legend). Printed, each as a ratio to one counting pass of the same
// report in the same run (min / median / max of 5): rendering the last preview page (a
// whole pass with every other page suppressed, drawn on the preview image) and a whole
// print to PDF (the counting pass and the printing pass).
#include "bench/BenchFigures.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/ladder/LadderDocumentation.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/print/TAppPrinting.h"
#include "korvel/print/TReportPage.h"
#include "korvel/print/ui/PrinterCanvas.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "support/Texts.h"

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Returns milliseconds with their fraction. The counted section opens before t0 is read and closes
// only after the return value is computed, so neither its setup nor its teardown is in the time.
double timed(const char *name, const std::function<void()> &f)
{
    const benchfigures::CountedSection counted(name);
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Fills words 0, 2 and 3 of a cell already in the program. Word 1 is left as it was, and 0x4000 is
// set on top of every code.
void cell(TBaseLadderProg &p, int line, int column, int code, int type, int number)
{
    LadderCell *c = p.CellAt(line, column);
    c->word[0] = uint16_t(code | 0x4000);
    c->word[2] = uint16_t(type);
    c->word[3] = uint16_t(number);
}

// Work copies of a project with every kind of content.
void writeProject(TAppProgram &program, const QString &work)
{
    using namespace OperandTypeBit;
    TBaseLadderProg ladder;
    LadderDocumentation docs;
    TOperandDescription descriptions;
    for (int line = 0; line < 3000; ++line) {
        cell(ladder, line, 0, 2, I, line % 64);
        cell(ladder, line, 1, 3, R, line % 200);
        for (int c = 2; c < 8; ++c)
            cell(ladder, line, c, 1, 0, 0);
        cell(ladder, line, 8, 21, M, line % 300);
        cell(ladder, line, 9, 4, O, line % 64);
        if (line % 10 == 0)
            docs.NewDocumentation(line, 1 + line % 3, QStringLiteral("Rung %1: documentation text").arg(line));
    }
    // The same 200 R numbers the ladder uses, so every R contact has a description to print.
    for (int i = 0; i < 200; ++i)
        descriptions.SetDescription(R, i, QStringLiteral("Auxiliar %1").arg(i), QStringLiteral("AUX%1").arg(i));
    for (int i = 0; i < 64; ++i)
        descriptions.SetDescription(I, i, QStringLiteral("Entrada %1").arg(i), std::nullopt);
    // Values run from 0 to 343 (49 * 7), with the fourth argument alternating between 0 and 2.
    for (int i = 0; i < 50; ++i)
        descriptions.SetConstant(K, i, QString(), i % 2 ? 2 : 0, i * 7);
    // The names are appended directly to the folder, so work must end with a slash.
    ladder.Save(work + QStringLiteral("KORVEL_WP.LBF"));
    docs.WriteDocumentation(work + QStringLiteral("KORVEL_WP.LDF"));
    descriptions.Save(work + QStringLiteral("KORVEL_WP.ODF"));

    // From here on the program's own structures are edited in memory through references, while the
    // ladder and its texts went to files.
    AppConfigStruct &d = program.Descriptor();
    d.setNameText(QStringLiteral("BENCH"));
    d.ctrl.modelCode = 200;
    d.ctrl.rackCount = 1;
    d.ctrl.racks[0].moduleCount = 4;
    for (int m = 0; m < 4; ++m) {
        ModuleConfigStruct &mod = d.ctrl.racks[0].modules[size_t(m)];
        mod.code = 103310000 + m;
        mod.slot = m;
        mod.setModuleName(QStringLiteral("MOD%1").arg(m));
    }
    MmiConfigStruct &mmi = program.Mmi();
    // Must come before the assignments below, which a later reset would undo.
    mmi.reset();
    mmi.modelId = 1;
    mmi.modelType = 1;
    mmi.setModelNameText(QStringLiteral("IHM Local QOT16"));
    mmi.displayLines = 2;
    mmi.displayColumns = 16;
    // The api works on this same structure through the pointer, so its entries land in the
    // program.
    TMmiApi api(&mmi);
    for (int i = 0; i < 100; ++i) {
        api.InitEntry(TMmiApi::ListR, i, i);
        api.SetEntryLine(TMmiApi::ListR, i, QStringLiteral("MENSAGEM %1").arg(i), 0);
        api.InitEntry(TMmiApi::ListScreens, i, 0);
        api.SetEntryLine(TMmiApi::ListScreens, i, QStringLiteral("TELA %1").arg(i), 0);
    }
}

struct Stats
{
    double min, median, max;
};

// Takes a copy, so sorting leaves the caller's run order alone. The list must not be empty. With 5
// values the median is v[2]; with an even count it would be the upper of the two middle values.
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform when the QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetTextLanguage(0x0416);
    QTemporaryDir dir;
    TGlobEnv *env = GetGlobEnv();
    // Set before the program is built and its files are written. The closing slash is what
    // writeProject relies on.
    env->WorkDir = dir.path() + QLatin1Char('/');
    TAppProgram program(*env, GetAppContext());
    writeProject(program, env->WorkDir);

    TReportOptions options;
    options.fill(true);
    options[ReportOption::CrossReference] = true;
    TAppPrinting printing(nullptr, program, *env);
    printing.SetOptions(options);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
    printer.setResolution(300);

    // Shared by the three passes below: the counting pass writes it, the other two read it.
    int total = 0;
    // One counting pass: every page measured on the printer, nothing drawn.
    auto countingPass = [&] {
        PrinterCanvas canvas(&printer);
        TReportPage page(&canvas, nullptr, nullptr, false);
        page.SetOnPageFull([&page](int) { page.NewPage(); });
        page.Restart();
        page.SetSuppressOutput(true);
        // Repeats the suppression at each new page, so that no page of this pass is drawn.
        page.OnNewPage = [&page](int) { page.SetSuppressOutput(true); };
        printing.Machine().SetCurrentPage(&page);
        printing.PrintPages(page);
        // The page is local to the lambda; the machine must let go of it before it is destroyed,
        // or it would keep a dangling pointer.
        printing.Machine().SetCurrentPage(nullptr);
        total = page.PageCount();
    };
    // The preview's rendering of the last page: a pass on the preview image with every
    // other page suppressed.
    auto lastPreviewPage = [&] {
        PrinterCanvas measure(&printer);
        ImageCanvas image(QSize(827, 1169), 100, 100);
        TReportPage page(&measure, &image, nullptr, true);
        page.SetOnPageFull([&page](int) { page.NewPage(); });
        page.Restart();
        page.SetCanvasSize(827, 1169);
        // With a total of 40, output is on only when n is 40. A stale or zero total would draw the
        // wrong page or none, so a counting pass must have run.
        page.OnNewPage = [&page, &total](int n) { page.SetSuppressOutput(n != total); };
        printing.Machine().SetCurrentPage(&page);
        printing.PrintPages(page);
        printing.Machine().SetCurrentPage(nullptr);
        (void)image.image();
    };
    // A whole print to PDF: counting pass, then every page printed.
    auto wholePrint = [&] {
        // Part of the measured time: a print ratio of 2.5 means the printing pass alone cost about
        // 1.5 counting passes.
        countingPass();
        PrinterCanvas canvas(&printer);
        TReportPage page(&canvas, nullptr, nullptr, false);
        page.SetOnPageFull([&page](int) { page.NewPage(); });
        page.Restart();
        // The totals are known only after the counting pass, and must be in place before the first
        // page is printed.
        page.Header().totalPages = total;
        page.Footer().totalPages = total;
        page.OnNewPage = [&page](int) { page.SetSuppressOutput(false); };
        printing.Machine().SetCurrentPage(&page);
        printing.PrintPages(page);
        printing.Machine().SetCurrentPage(nullptr);
        // Kept inside the timed function, so finishing the document counts as part of the print.
        canvas.finish();
    };

    countingPass(); // warm-up; also the page count
    std::vector<double> count, preview, print;
    // The three measurements alternate, so a slow spell of the machine tends to touch both sides
    // of a round's ratio.
    for (int i = 0; i < 5; ++i) {
        count.push_back(timed("counting pass", countingPass));
        preview.push_back(timed("last preview page", lastPreviewPage));
        print.push_back(timed("print to PDF", wholePrint));
    }
    std::vector<double> previewRatio, printRatio;
    // Each ratio pairs times of the same round. Rounds of 250 / 100 and 500 / 200 ms both give
    // 2.5, though the second ran at half the speed.
    for (int i = 0; i < 5; ++i) {
        previewRatio.push_back(preview[size_t(i)] / count[size_t(i)]);
        printRatio.push_back(print[size_t(i)] / count[size_t(i)]);
    }
    // c holds milliseconds; pr and pp hold plain ratios, whose minimum and maximum may come from
    // different rounds than those of c.
    const Stats c = stats(count), pr = stats(previewRatio), pp = stats(printRatio);
    std::printf("print_report: 3000 ladder lines, every section, %d pages\n", total);
    benchfigures::printInstructionsNote("bench_print_report");
    std::printf("  counting pass            %8.1f ms median (min %.1f, max %.1f)\n", c.median, c.min, c.max);
    std::printf("  last preview page / pass  %6.2f median (min %.2f, max %.2f)\n", pr.median, pr.min, pr.max);
    std::printf("  print to PDF / pass       %6.2f median (min %.2f, max %.2f)\n", pp.median, pp.min, pp.max);
    return 0;
}
