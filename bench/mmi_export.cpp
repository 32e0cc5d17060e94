// bench-libs: terminal project ladder support
//
// Terminal export of a large project: a program filling 2,700 of the 3,000 lines (the
// generated code needs the rest), 126 screens selected by EVE elements (half of them
// supervision screens), 60 operand messages and 18 programmed function keys, in the
// rotating presentation. Each of 5 runs copies the saved project to the work set,
// analyses and rewrites it, writes the panel script and copies the result to its
// target. Printed as min/median/max and as a ratio to TAppProgram::CopyProject of the
// same file set measured in the same run.
//
// usage: bench_mmi_export
#include "bench/BenchFigures.h"
#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/LadderProjectQueries.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/MmiExport.h"
#include "platform/FilePaths.h"
#include "support/TScriptFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace OperandTypeBit;
// Instruction codes that buildProject hands to SetOperands1 and PlaceInstruction; the line loop
// and the closing line take them from here.
constexpr int Noc = 2, Rly = 4, Eve = 29, Enp = 40;
constexpr int Runs = 5;
constexpr int UsedLines = 2700;

struct Stats {
    double min = 0, median = 0, max = 0;
};

// Takes its vector by value, so sorting leaves the caller's run order alone. The vector must not
// be empty. With five runs the median is index 2; an even count would give the upper of the two
// middle values.
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// Stops at the first run that returns a nonzero status and leaves that status for the caller. The
// vector can then be shorter than Runs, so callers look at status before they use the figures.
std::vector<double> timeRuns(const char *name, const std::function<int()> &run, int &status)
{
    std::vector<double> ms;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        {
            // The inner braces end the counted section before the clock is read, so its set-up and
            // closing both fall inside the measured time.
            const benchfigures::CountedSection counted(name);
            status = run();
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (status != 0)
            break;
    }
    return ms;
}

// The program folder: the documentation template and the script template the export
// copies, written from the repository's source.
bool writeProgramFolder(const QString &folder)
{
    if (!platform::FilePaths::writeWhole(folder + QStringLiteral("DOCBASE0000.TXT"), "Documentação\r\n"))
        return false;
    QFile ini(QStringLiteral(KORVEL_SOURCE_DIR "/korvel/terminal/data/Modelo.ini"));
    if (!ini.open(QIODevice::ReadOnly))
        return false;
    // The template is UTF-8 text and is saved again through TScriptFile rather than copied byte
    // for byte. Save returns 0 on success, which becomes true here.
    TScriptFile script;
    script.append(QString::fromUtf8(ini.readAll()).split(QLatin1Char('\n')));
    return script.Save(folder + QStringLiteral("Modelo.osf")) == 0;
}

// Returns 0 or the first nonzero status. Later steps are guarded by st == 0, so a failure skips
// the rest and falls through to the final return.
int buildProject(TAppProgram &program, const QString &path)
{
    int st = program.New(QString());
    if (st == 0)
        st = program.SaveAs(path);
    if (st != 0)
        return st;
    program.Descriptor().ctrl.modelCode = 200;

    // The remote 2 x 16 terminal, as its model record sets it up.
    TMmiApi api(&program.Mmi());
    // A reference, so the assignments change the record itself and not a copy. The counts are set
    // before the loops below fill the entries.
    MmiConfigStruct &b = *api.Record();
    b.modelId = 2;
    b.modelType = 2;
    b.displayLines = 2;
    b.displayColumns = 16;
    b.functionKeyCount = 24;
    b.screenCount = 126;
    b.tagCount = 1;
    api.Record()->presentationMode = 1;
    api.Record()->rotationSeconds = 3;
    // The 63 odd screens get one field and the 63 even ones stay plain text. Screen 5 reads "TELA
    // 5" and "LINHA 5" and its field shows operand 5.
    for (int s = 0; s < 126; ++s) {
        api.InitEntry(TMmiApi::ListScreens, s, 0);
        api.SetEntryLine(TMmiApi::ListScreens, s, QStringLiteral("TELA %1").arg(s), 0);
        api.SetEntryLine(TMmiApi::ListScreens, s, QStringLiteral("LINHA %1").arg(s), 1);
        if (s % 2) {
            MmiEntryRecord &e = api.Entry(TMmiApi::ListScreens, s);
            e.fieldCount = 1;
            e.fields[0].dataType = 2;
            e.fields[0].operand = int16_t(s);
            e.fields[0].column = 6;
            e.fields[0].line = 1;
            e.fields[0].length = 5;
        }
    }
    for (int m = 0; m < 60; ++m) {
        // Entry index and operand are the same number here, so message 7 belongs to operand 7; the
        // screens above pass 0 instead.
        api.InitEntry(TMmiApi::ListR, m, m);
        api.SetEntryLine(TMmiApi::ListR, m, QStringLiteral("MENSAGEM R%1").arg(m), 0);
    }
    // Keeps the loop within the keys the terminal reports, should the record be changed to one
    // with fewer than 18.
    const int keys = std::min(api.FunctionKeyCount(), 18);
    for (int k = 0; k < keys; ++k) {
        // Spreads three functions evenly, six keys each: key 0 gets function 6 on operand 500, key
        // 1 function 4 on 501, key 2 function 1 on operand 2, and key 3 starts again with 6 on
        // 503.
        api.FunctionKey(k).function = k % 3 == 0 ? 6 : k % 3 == 1 ? 4 : 1;
        api.FunctionKey(k).operand = int16_t(k % 3 == 2 ? k : 500 + k);
    }

    TLadderDocument ladder;
    std::unique_ptr<TCtrlAccess> hardware;
    // A failed load leaves st nonzero, so the loop below does not run and nothing is saved.
    st = LadderProjectQueries::LoadProjectLadder(&program, QStringLiteral("LBF"), ladder, hardware);
    TOperandDescription desc;
    for (int line = 0; st == 0 && line < UsedLines - 1; ++line) {
        st = ladder.SetOperands1(Noc, line, 0, false, {R, line % 1000});
        if (st == 0 && line < 126)
            st = ladder.SetOperands1(Eve, line, 9, false, {T, line});
        else if (st == 0)
            st = ladder.SetOperands1(Rly, line, 9, false, {R, 1000 + line % 999});
        if (st == 0 && line % 10 == 0)
            st = desc.SetDescription(R, line % 1000, QStringLiteral("Contato %1").arg(line), QString());
    }
    if (st == 0)
        st = ladder.PlaceInstruction(UsedLines - 1, 0, Enp);

    // The ladder and the descriptions are edited in objects of their own. Both must be in their
    // work files before FlushWork and Save, or the saved project that the runs copy would lack
    // them.
    if (st == 0)
        st = ladder.Save(program.GetWorkFilePath(QStringLiteral("LBF")));
    if (st == 0)
        st = desc.Save(program.GetWorkFilePath(QStringLiteral("ODF")));
    if (st == 0)
        st = program.FlushWork();
    if (st == 0)
        st = program.Save();
    return st;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The folder names end in a slash because file names are appended to them directly, here and
    // in writeProgramFolder.
    const QString root = dir.path() + QLatin1Char('/');
    ProjectEnv env;
    env.InstallDir = root + QStringLiteral("programa/");
    env.WorkDir = root + QStringLiteral("work/");
    const QString projects = root + QStringLiteral("projetos/");
    QDir().mkpath(env.InstallDir);
    QDir().mkpath(projects);
    if (!writeProgramFolder(env.InstallDir)) {
        std::fprintf(stderr, "cannot write the program folder\n");
        return 1;
    }
    TAppProgram program(env, GetAppContext());
    if (const int st = buildProject(program, projects + QStringLiteral("GRANDE.PJW"))) {
        std::fprintf(stderr, "cannot build the project: %d\n", st);
        return 1;
    }

    // Baseline: the same set copied under another name.
    int copyStatus = 0;
    // The runs share one target name, so from the second on the copy meets the COPIA set left by
    // the run before.
    const std::vector<double> copies = timeRuns(
        "project set copy (TAppProgram::CopyProject)",
        [&] { return program.CopyProject(projects, QStringLiteral("GRANDE"), QStringLiteral("COPIA"), projects); },
        copyStatus);

    MmiExport ex;
    ex.SetProject(&program);
    // Answers the export's request for a target without a user: the same path each run, reported
    // as not existing. It holds projects by reference, which outlives ex.
    ex.SetTargetHook([&](const QString &, QString &path, bool &exists) {
        path = projects + QStringLiteral("GRANDE_GII.PJW");
        exists = false;
        return 0;
    });
    int exportStatus = 0;
    int collected = 0, tags = 0, screens = 0, commands = 0;
    const std::vector<double> exports = timeRuns(
        "export",
        [&] {
            // The check is part of the timed run. Its failure is turned into -1, which ends
            // timeRuns and leads to the log output below.
            if (ex.CheckProject() != 0)
                return -1;
            const int st = ex.Run();
            // Overwritten in each run, so the printed counts are those of the last one.
            collected = ex.CollectedCount();
            tags = ex.ScriptTags();
            screens = ex.ScriptScreens();
            commands = ex.ScriptCommands();
            return st;
        },
        exportStatus);
    // Tested before stats is called, so the figures come from complete series of five runs. The
    // export's log goes to stderr with the two statuses.
    if (copyStatus != 0 || exportStatus != 0) {
        std::fprintf(stderr, "copy status %d, export status %d\n%s\n", copyStatus, exportStatus,
                     qPrintable(ex.LogLines().join(QLatin1Char('\n'))));
        return 1;
    }
    const Stats c = stats(copies), e = stats(exports);
    benchfigures::printInstructionsNote("bench_mmi_export");
    std::printf("project set copy (TAppProgram::CopyProject), %d runs: min %.2f ms, median %.2f ms, max %.2f ms\n", Runs,
                c.min, c.median, c.max);
    std::printf("export: %d lines, %d collected screens, 18 keys -> %d tags, %d screens, %d commands\n", UsedLines,
                collected, tags, screens, commands);
    std::printf("  %d runs: min %.2f ms, median %.2f ms, max %.2f ms\n", Runs, e.min, e.median, e.max);
    // The lower bound of 1e-6 ms keeps the division defined if the copy median were zero. Medians
    // of 60 ms and 4 ms print as 15.0.
    std::printf("  median export / median copy: %.1f\n", e.median / std::max(c.median, 1e-6));
    return 0;
}
