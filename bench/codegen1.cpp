// bench-libs: compiler app ladder support comm
//
// Compiles a 3000-line ladder program with every element kind and operand class of each
// generation through the chain the user's Compile runs (syntax check, postfix from the
// saved ladder file, allocation, code generation, assembly, code file and listing) and
// times it against GNU as for the Z80 target assembling that compile's listing. Figures
// are CPU times (min/median/max of 5 runs): in process against GNU as less its start-up
// on an empty file, and as whole processes (this program compiling once from the saved
// files against GNU as), plus the time of each stage, and the same by instructions as
// callgrind counts them (the chain cold, as the first compile of a process, and warm;
// GNU as less its start-up, and both whole). A later generation's listing is bank 1's
// alone (bank 1 writes it over bank 0's): GNU as is given bank 0's as well. The ladder
// passes the syntax check, or the benchmark stops. Usage: bench_codegen1 [lines ...]

#include "bench/BenchFigures.h"
#include "bench/ChainProgram.h"
#include "comm/TControllerAccess.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/compiler/EAsm180.h"
#include "korvel/compiler/EBaseCodeGen.h"
#include "korvel/compiler/ECodeGen.h"
#include "korvel/compiler/TCodeGen.h"
#include "korvel/compiler/TCodeGenGII.h"
#include "korvel/compiler/TLadPosfix.h"
#include "korvel/compiler/TSintaxCheck.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/compiler/tests/RecordedBases.h"
#include "platform/ProcessMemory.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "support/ByteBuffer.h"
#include "bench/support/IoModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <valgrind/callgrind.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

// The benchmark's program (see ChainProgram.h); a negative `lines` checks each rung
// alone instead (a rung the front end refuses names itself) and gives no rows.
QStringList program(int lines, bool later = false)
{
    QStringList rows;
    if (lines < 0) {
        // Checks each rung alone (a rung the front end refuses names itself).
        for (const QStringList &r : benchprogram::rungs()) {
            TLadPosfix posfix(*GetGlobEnv());
            LadderPicture::draw(posfix, 0, r + QStringList{QStringLiteral("- - - - - - - - - ENP")});
            try {
                posfix.ProcessProgram();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(r.join(" / ")), e.what());
            }
        }
        return rows;
    }
    return benchprogram::chain(lines, later);
}

// A listing line as GNU as source: labels "Lnnnnn" (with `prefix`, so that two banks'
// labels stay apart in one source), hexadecimal numbers with a leading digit, the
// accumulator operand of the logic operations implied.
QByteArray gnuSource(const QByteArray &listing, const QByteArray &prefix = "L")
{
    static const QRegularExpression instruction(QStringLiteral("^\\s*[0-9A-F]+h(?:-[0-9A-F]+:[0-9A-F]+h)?\\t(.*)$"));
    // The long transfers of the banked processor as their bytes.
    static const QRegularExpression longTransfer(QStringLiteral("^(LCALL|LJP)\\txPC,(.*)$"));
    static const QRegularExpression label(QStringLiteral("^(\\d{5}):$"));
    static const QRegularExpression labelRef(QStringLiteral(":(\\d{5})"));
    static const QRegularExpression hex(QStringLiteral("\\b([0-9A-F]+)h\\b"));
    static const QRegularExpression alu(QStringLiteral("^(SUB|AND|OR|XOR|CP)\\tA,"));
    QByteArray out;
    for (const QByteArray &raw : listing.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed().isEmpty() ? QString() : QString::fromLatin1(raw).remove('\r');
        if (const auto m = label.match(line); m.hasMatch()) {
            out += prefix + m.captured(1).toLatin1() + ":\n";
            continue;
        }
        const auto m = instruction.match(line);
        if (!m.hasMatch())
            continue;
        QString text = m.captured(1);
        text.replace(labelRef, QString::fromLatin1(prefix) + QStringLiteral("\\1"));
        text.replace(hex, QStringLiteral("0\\1h"));
        text.replace(alu, QStringLiteral("\\1\t"));
        if (const auto t = longTransfer.match(text); t.hasMatch()) {
            out += QByteArray("\t.byte ") + (t.captured(1) == QLatin1String("LCALL") ? "0xCF" : "0xC7") + "\n\t.word "
                   + t.captured(2).toLatin1() + "\n\t.byte 0\n";
            continue;
        }
        if (text == QLatin1String("LRET")) {
            out += "\t.byte 0xED,0x45\n";
            continue;
        }
        out += "\t" + text.toLatin1() + "\n";
    }
    return out;
}

} // namespace


namespace {

double msOf(const timeval &t)
{
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// CPU time of this process and of its finished children, in ms.
double processCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double childrenCpu()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return msOf(r.ru_utime) + msOf(r.ru_stime);
}

struct Figure {
    std::vector<double> runs;
    double min() const { return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end()); }
    double median() const
    {
        std::vector<double> v = runs;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    QString text() const
    {
        if (runs.empty())
            return QStringLiteral("-");
        return QString::asprintf("%7.2f %7.2f %7.2f", *std::min_element(runs.begin(), runs.end()), median(),
                                 *std::max_element(runs.begin(), runs.end()));
    }
};

void row(const char *name, const Figure &f)
{
    std::printf("  %-44s %s ms\n", name, qPrintable(f.text()));
}

struct Target {
    const char *name;
    int generation; // of the environment: 1, 2 or 4
    int model;
    std::initializer_list<int32_t> modules;
    std::initializer_list<int> catalogue;
};

const Target kTargets[] = {
    {"first generation, model 500", 1, 500, {}, {}},
    {"second generation, model 900", 2, 900, {108900000, 108500000}, {19, 35}},
    {"third generation, model 902", 4, 902, {108900000, 108500000}, {19, 35}},
};

ControllerRecordsGI firstGenerationRecords()
{
    ControllerRecordsGI controller;
    ProgramInfoGI &info = controller.programInfo;
    info.firmwareMajor = 2;
    info.codeStart = 0x8000;
    info.codeSize = 0x7FF0;
    info.ramStart = 0x2000;
    info.ramSize = 0x2000;
    info.nvStart = 0x6000;
    info.nvSize = 0x800;
    controller.statusRecord = QByteArray(14, char(0x81));
    LeWriter w(controller.codeGenInfo);
    for (int id = 0; id < 64; ++id)
        w.u16(uint16_t(0x0100 + 4 * id));
    controller.identification = QByteArray(128, '\0');
    LeWriter(controller.identification).setU32(16, 4);
    return controller;
}

void configure(TAppProgram &project, const Target &target)
{
    CtrlConfigStruct &c = project.Descriptor().ctrl;
    c = CtrlConfigStruct();
    c.modelCode = target.model;
    c.rackCount = 1;
    c.racks[0].moduleCount = target.generation == 1 ? 1 : int32_t(target.modules.size());
    int slot = 0;
    for (int32_t code : target.modules) {
        c.racks[0].modules[size_t(slot)].code = code;
        c.racks[0].modules[size_t(slot)].slot = slot;
        ++slot;
    }
    // The processor in slot 0 with the I/O points the ladder uses, as the hardware
    // configuration records them (the third generation's processor has its I/O in the
    // next module).
    const bool apart = target.generation == 4;
    c.racks[0].modules[0].kind = apart ? 5001 : 5002;
    ModuleConfigStruct &m = c.racks[0].modules[apart ? 1 : 0];
    if (apart)
        m.kind = 5003;
    benchproject::fillIoChannels(m);
    if (target.generation != 1)
        project.Descriptor().permissionMask = 0xFFFF;
}

// Stage times of one compile, CPU ms.
struct Stages {
    double syntax = 0, postfix = 0, code = 0;
};

// One compile as the user's Compile runs it, from the saved ladder and operand files;
// false (with a message) when a stage refuses the program.
bool compileOnce(TAppProgram &project, const Target &target, const QString &base, const QString &listing,
                 Stages &stages)
{
    double t = processCpu();
    SintaxCheckOptions options;
    options.Descriptor = &project.Descriptor();
    options.Terminal = &project.Mmi();
    if (target.generation == 1)
        options.MaxOperandIndex = [](int operandClass) { return TPlcAccess::MaxOperandIndex(operandClass); };
    int line = -1, column = -1;
    // The check reads the ladder and operand files the editor saved; the later steps take
    // what it read, as the Compile command's compiler does.
    TLadPosfix posfix(*project.Env());
    std::unique_ptr<TOperandDescription> descriptions;
    int descriptionsStatus = -1;
    {
        TSintaxCheck check(*project.Env(), options);
        if (const int r = check.Check(line, column); r != 0) {
            std::fprintf(stderr, "%s: syntax check refused the program: %d at line %d, column %d\n", target.name, r,
                         line, column);
            return false;
        }
        posfix.SwapImage(check);
        descriptions = check.TakeDescriptions(descriptionsStatus);
    }
    stages.syntax = processCpu() - t;
    t = processCpu();
    try {
        if (const int r = posfix.ProcessLoadedProgram(posfix); r != 0) {
            std::fprintf(stderr, "%s: postfix failed: %d\n", target.name, r);
            return false;
        }
        stages.postfix = processCpu() - t;
        t = processCpu();
        if (target.generation == 1) {
            TCodeGen gen(posfix.PostfixData(), posfix, std::move(descriptions), project, firstGenerationRecords());
            gen.SetPostfixData(posfix.PostfixData());
            gen.GenerateProgram(listing, nullptr, true);
        } else {
            LaterGenTest::RecordedBases bases = target.generation == 4
                                                    ? LaterGenTest::basesGIII(target.model, 2000)
                                                    : LaterGenTest::basesGII(target.model, 2000, target.catalogue);
            LoadedProgram loaded{&posfix, std::move(descriptions), descriptionsStatus};
            std::unique_ptr<TCodeGenLater> gen;
            if (target.generation == 4)
                gen = std::make_unique<TCodeGenGIII>(posfix.PostfixFileName(), base + "LBF", std::move(loaded), project,
                                                     bases);
            else
                gen = std::make_unique<TCodeGenGII>(posfix.PostfixFileName(), base + "LBF", std::move(loaded), project,
                                                    bases);
            gen->SetPostfixData(posfix.PostfixData());
            gen->SetListingName(listing);
            gen->WriteBinaryLadderFile(base + "BLC");
        }
        stages.code = processCpu() - t;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: compile failed: %s\n", target.name, e.what());
        return false;
    }
    return true;
}

// The project of `target` with its ladder and operand files saved in `dir`.
bool prepare(TAppProgram &project, const Target &target, const QString &base, int lines)
{
    GetGlobEnv()->Generation = target.generation;
    configure(project, target);
    const QStringList rows = program(lines, target.generation != 1);
    TBaseLadderProg ladder;
    LadderPicture::draw(ladder, 0, rows);
    TOperandDescription descriptions;
    for (int k = 0; k < 10; ++k)
        descriptions.SetConstant(128, k, QString::number(k + 1), 0, k + 1);
    descriptions.SetConstant(512, 1, QStringLiteral("1.5"), 0, 0x3FC00000);
    return ladder.Save(base + "LBF") == 0 && descriptions.Save(base + "ODF") == 0;
}

// CPU ms of one run of `program` with `arguments` as a child process; -1 on failure.
double childRun(const QString &program, const QStringList &arguments)
{
    const double before = childrenCpu();
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().left(600).constData());
        return -1;
    }
    return childrenCpu() - before;
}

// Instructions callgrind counted in one run of `program` (under valgrind); -1 when
// valgrind is missing or the run failed. `collectAtStart` false counts only what the
// program marks itself.
qint64 instructions(const QString &program, const QStringList &arguments, bool collectAtStart = true)
{
    static const QString valgrind = QStandardPaths::findExecutable("valgrind");
    if (valgrind.isEmpty())
        return -1;
    QProcess p;
    QStringList a{"--tool=callgrind", "--callgrind-out-file=/dev/null",
                  QStringLiteral("--collect-atstart=%1").arg(collectAtStart ? "yes" : "no"), program};
    p.start(valgrind, a + arguments);
    if (!p.waitForFinished(900000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "callgrind on %s failed: %s\n", qPrintable(program),
                     p.readAllStandardError().right(300).replace('\n', ' ').constData());
        return -1;
    }
    static const QRegularExpression collected(QStringLiteral("Collected : (\\d+)"));
    const auto m = collected.match(QString::fromLatin1(p.readAllStandardError()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Bank 0's listing of a later generation (the compile's own listing is bank 1's, which
// is written over bank 0's), from a generator of its own.
bool bankZeroListing(TAppProgram &project, const Target &target, const QString &base, const QString &listing)
{
    try {
        TLadPosfix posfix(*project.Env());
        if (posfix.ProcessProgram(base + "LBF") != 0)
            return false;
        LaterGenTest::RecordedBases bases = target.generation == 4
                                                ? LaterGenTest::basesGIII(target.model, 2000)
                                                : LaterGenTest::basesGII(target.model, 2000, target.catalogue);
        std::unique_ptr<TCodeGenLater> gen;
        if (target.generation == 4)
            gen = std::make_unique<TCodeGenGIII>(posfix.PostfixFileName(), base + "LBF", project, bases);
        else
            gen = std::make_unique<TCodeGenGII>(posfix.PostfixFileName(), base + "LBF", project, bases);
        gen->SetPostfixData(posfix.PostfixData());
        gen->SetListingName(listing);
        int length = 0;
        gen->GenerateBank(0, length);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: bank 0's listing failed: %s\n", target.name, e.what());
        return false;
    }
    return true;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A new project of `target` opened in `scratch` (a new project writes its files there), as
// the main window has it open; the work folder then points at `dir`, whose saved files the
// compile reads.
std::unique_ptr<TAppProgram> openProjectOn(TGlobEnv *env, const Target &target, const QString &scratch,
                                           const QString &dir)
{
    env->WorkDir = QDir::toNativeSeparators(scratch) + QDir::separator();
    env->Generation = target.generation;
    auto project = std::make_unique<TAppProgram>(*env, GetAppContext());
    project->New(QString());
    configure(*project, target);
    env->WorkDir = QDir::toNativeSeparators(dir) + QDir::separator();
    return project;
}

} // namespace

int main(int argc, char **argv)
{
    platform::KeepFreedMemory(); // as the programs do
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir ownDir;
    ownDir.setAutoRemove(!qEnvironmentVariableIsSet("BENCH_KEEP"));
    TGlobEnv *env = GetGlobEnv();

    // The whole-process compile: this program compiling once from saved files (the
    // project opened in a scratch folder first, as the main window has it open); with
    // "--start-only" it stops before the compile.
    if (args.size() == 4 && (args[1] == QLatin1String("--compile-once") || args[1] == QLatin1String("--start-only"))) {
        const Target &target = kTargets[args[2].toInt()];
        const auto project = openProjectOn(env, target, ownDir.path(), args[3]);
        if (args[1] == QLatin1String("--start-only"))
            return 0;
        Stages stages;
        const QString base = env->WorkDir + QStringLiteral("KORVEL_WP.");
        return compileOnce(*project, target, base, base + "LST", stages) ? 0 : 1;
    }

    // "--count cold|warm T DIR": the chain of target T on the files saved in DIR, with
    // callgrind counting only the first compile of the process (cold) or the second (warm).
    if (args.size() == 5 && args[1] == QLatin1String("--count")) {
        const Target &target = kTargets[args[3].toInt()];
        const auto project = openProjectOn(env, target, ownDir.path(), args[4]);
        const QString base = env->WorkDir + QStringLiteral("KORVEL_WP.");
        const QString listing = ownDir.filePath("count.LST");
        Stages stages;
        if (args[2] == QLatin1String("warm") && !compileOnce(*project, target, base, listing, stages))
            return 1;
        CALLGRIND_TOGGLE_COLLECT;
        const bool ok = compileOnce(*project, target, base, listing, stages);
        CALLGRIND_TOGGLE_COLLECT;
        return ok ? 0 : 1;
    }

    // "--profile N [generation index]": only the in-process chain, N times, for a profiler
    // (the stage times of those runs are printed at the end).
    if (args.size() >= 3 && args[1] == QLatin1String("--profile")) {
        const Target &target = kTargets[args.size() > 3 ? args[3].toInt() : 0];
        env->WorkDir = QDir::toNativeSeparators(ownDir.path()) + QDir::separator();
        const QString base = env->WorkDir + QStringLiteral("KORVEL_WP.");
        TAppProgram project(*env, GetAppContext());
        project.New(QString());
        if (!prepare(project, target, base, 3000))
            return 1;
        Figure syntax, postfix, code;
        for (int i = 0, n = args[2].toInt(); i < n; ++i) {
            Stages stages;
            if (!compileOnce(project, target, base, base + "LST", stages))
                return 1;
            syntax.runs.push_back(stages.syntax);
            postfix.runs.push_back(stages.postfix);
            code.runs.push_back(stages.code);
        }
        std::printf("%s\n", target.name);
        row("syntax check", syntax);
        row("postfix (from the saved ladder)", postfix);
        row("allocation, code, assembly, code file, listing", code);
        return 0;
    }

    const QString as = QStandardPaths::findExecutable("z80-unknown-coff-as");
    if (as.isEmpty()) {
        std::fprintf(stderr, "GNU as for the Z80 target is not installed\n");
        return 1;
    }
    // The ladder sizes, from the arguments (3000 when none).
    std::vector<int> sizes;
    for (int i = 1; i < args.size(); ++i)
        sizes.push_back(std::max(10, args[i].toInt()));
    if (sizes.empty())
        sizes.push_back(3000);
    env->WorkDir = QDir::toNativeSeparators(ownDir.path()) + QDir::separator();
    const QString base = env->WorkDir + QStringLiteral("KORVEL_WP.");
    const QString listing = base + "LST";
    const QString bank0 = ownDir.filePath("bank0.LST");
    const QString source = ownDir.filePath("bench.s");
    const QString empty = ownDir.filePath("empty.s");
    QFile(empty).open(QIODevice::WriteOnly);
    constexpr int kRuns = 5;
    const QStringList asEmptyArgs{"-march=z180", "-o", ownDir.filePath("empty.o"), empty};
    const QStringList asArgs{"-march=z180", "-o", ownDir.filePath("bench.o"), source};
    const QString self = QCoreApplication::applicationFilePath();

    // GNU as's own start-up, on an empty file.
    Figure asEmpty;
    for (int i = 0; i < kRuns + 1; ++i) {
        const double cpu = childRun(as, asEmptyArgs);
        if (cpu < 0)
            return 1;
        if (i > 0)
            asEmpty.runs.push_back(cpu);
    }
    const qint64 asEmptyInstructions = instructions(as, asEmptyArgs);
    std::printf("CPU times min / median / max of %d runs (the first compile of the process apart, as cold)\n", kRuns);
    std::printf("instructions by callgrind%s\n", asEmptyInstructions < 0 ? ": valgrind is missing, none counted" : "");
    benchfigures::printInstructionsNote("bench_codegen1");
    row("GNU as on an empty file (start-up)", asEmpty);
    if (asEmptyInstructions >= 0)
        std::printf("  %-44s %7.2f M instructions\n", "", double(asEmptyInstructions) / 1e6);

    for (const int lines : sizes) {
    std::printf("\n== ladder lines: %d\n", lines);
    for (int t = 0; t < int(std::size(kTargets)); ++t) {
        const Target &target = kTargets[t];
        TAppProgram project(*env, GetAppContext());
        project.New(QString());
        if (!prepare(project, target, base, lines))
            return 1;
        Figure syntax, postfix, code, total, cold, wholeOurs, ownStart, gnu, gnuWhole;
        const QByteArray sectionName = QByteArray(target.name) + ", " + QByteArray::number(lines)
                                       + " lines: whole chain in process";
        for (int i = 0; i < kRuns + 1; ++i) {
            Stages stages;
            const double before = processCpu();
            {
                const benchfigures::CountedSection counted(sectionName.constData());
                if (!compileOnce(project, target, base, listing, stages))
                    return 1;
            }
            const double cpu = processCpu() - before;
            if (i == 0 && lines == sizes.front() && t == 0) {
                cold.runs.push_back(cpu); // the first compile of this process
                continue;
            }
            if (i == 0)
                continue; // warm-up
            syntax.runs.push_back(stages.syntax);
            postfix.runs.push_back(stages.postfix);
            code.runs.push_back(stages.code);
            total.runs.push_back(cpu);
        }
        // The compile's listing as GNU as source; a later generation's holds bank 1 only,
        // so bank 0's listing comes from a generator of its own and goes first, its
        // labels apart.
        QByteArray asSource;
        if (target.generation != 1) {
            if (!bankZeroListing(project, target, base, bank0))
                return 1;
            asSource = gnuSource(readAll(bank0), "B0L");
        }
        asSource += gnuSource(readAll(listing));
        {
            QFile s(source);
            if (!s.open(QIODevice::WriteOnly))
                return 1;
            s.write(asSource);
        }
        for (int i = 0; i < kRuns + 1; ++i) {
            const double asCpu = childRun(as, asArgs);
            const double ours = childRun(self, {"--compile-once", QString::number(t), ownDir.path()});
            const double start = childRun(self, {"--start-only", QString::number(t), ownDir.path()});
            if (asCpu < 0 || ours < 0 || start < 0)
                return 1;
            if (i == 0)
                continue;
            ownStart.runs.push_back(start);
            gnuWhole.runs.push_back(asCpu);
            gnu.runs.push_back(std::max(0.01, asCpu - asEmpty.median()));
            wholeOurs.runs.push_back(ours);
        }
        std::printf("%s, %d lines%s\n", target.name, lines, target.generation != 1 ? " (GNU as given both banks)" : "");
        row("syntax check", syntax);
        row("postfix (from the saved ladder)", postfix);
        row("allocation, code, assembly, code file, listing", code);
        row("whole chain in process (warm)", total);
        if (!cold.runs.empty())
            row("whole chain in process, cold (first of the process)", cold);
        row("GNU as on its listing, less its start-up", gnu);
        row("whole process: this compile (the user's whole wait)", wholeOurs);
        row("  of which its start-up and project opening", ownStart);
        row("whole process: GNU as", gnuWhole);
        std::printf("  ratio in process (chain / GNU as less start-up): %.2f\n", total.median() / gnu.median());
        std::printf("  ratio whole processes:                           %.2f\n", wholeOurs.median() / gnuWhole.median());
        if (asEmptyInstructions >= 0) {
            const qint64 chainCold = instructions(self, {"--count", "cold", QString::number(t), ownDir.path()}, false);
            const qint64 chainWarm = instructions(self, {"--count", "warm", QString::number(t), ownDir.path()}, false);
            const qint64 oursWhole = instructions(self, {"--compile-once", QString::number(t), ownDir.path()});
            const qint64 asWhole = instructions(as, asArgs);
            const double asWork = double(std::max<qint64>(1, asWhole - asEmptyInstructions));
            std::printf("  instructions: chain cold %.2f M, warm %.2f M; GNU as on its listing %.2f M less start-up "
                        "(%.2f M whole)\n",
                        double(chainCold) / 1e6, double(chainWarm) / 1e6, asWork / 1e6, double(asWhole) / 1e6);
            std::printf("  ratio by instructions (chain / GNU as less start-up): cold %.2f, warm %.2f\n",
                        double(chainCold) / asWork, double(chainWarm) / asWork);
            std::printf("  ratio by instructions, whole processes:              %.2f (%.2f M / %.2f M)\n",
                        double(oursWhole) / double(std::max<qint64>(1, asWhole)), double(oursWhole) / 1e6,
                        double(asWhole) / 1e6);
        }
    }
    }
    return 0;
}
