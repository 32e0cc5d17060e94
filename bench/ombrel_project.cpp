// bench-libs: ombrel
//
// Panel project files at their largest: 50 tag groups of 256 tags, 255 screens of 32
// fields, 64 text lists of 128 texts, 192 commands and 64 macros. Saves and loads the
// .OPJ file and imports the same project from its .OSF script, each reported (min,
// median and max of the rounds, wall and thread CPU time) beside writing or reading the
// same bytes whole (committed as the save commits its file) in the same rounds.
//
// usage: bench_ombrel_project [--rounds N]
#include "bench/BenchFigures.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPField.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "ombrel/tests/LargestProject.h"
#include "platform/FilePaths.h"
#include "platform/ProcessMemory.h"
#include "support/TScriptFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

// The same project as script lines, sections in depth-first order.
QStringList largestScript()
{
    QStringList out;
    int n = 0;
    // Numbers the sections from 0 in the order written, so n is the number the next section will
    // get. COUNT tells how many child sections follow, and -1 leaves it out for sections without
    // children.
    auto section = [&](const QString &name, int count = -1) {
        out << QString::asprintf("[ITEM_%04d]", n++) << "NAME=" + name;
        if (count >= 0)
            out << QString("COUNT=%1").arg(count);
    };
    section("Preferencias");
    // The seven children are Preferencias, Modelo, Tags, Telas, Teclado, Listas de Texto and
    // Acoes. A section added or removed at this level must change the count.
    section("Projeto", 7);
    out << "PJ_NAME=GRANDE";
    section("Preferencias");
    section("Modelo");
    out << "EQP_ID=49";
    section("Tags", TOPTags::MaxGroups);
    // n is now the number of the first group, and its first tag comes right after it. Sections 0
    // to 4 are written by here, so G00 is 5 and firstTag is 6.
    const int firstTag = n + 1;
    for (int g = 0; g < TOPTags::MaxGroups; ++g) {
        section(QString::asprintf("G%02d", g), TOPTagGroup::MaxTags);
        for (int t = 0; t < TOPTagGroup::MaxTags; ++t) {
            section(QString::asprintf("T%03d", t));
            // The number restarts in each group, so tags at the same place in different groups
            // share their INIT_ID.
            out << "TYPE=1" << QString("INIT_ID=%1").arg(t) << "DESC=variavel de processo";
        }
    }
    section("Telas", TOPScreens::MaxScreens);
    for (int s = 0; s < TOPScreens::MaxScreens; ++s) {
        // The 32 must match the field loop below, as it is the number of child sections announced.
        section(QString::asprintf("S%03d", s), 32);
        out << QString("ID=%1").arg(s) << "DATA='" + QString(80, QChar('a' + s % 26)) + "'";
        for (int f = 0; f < 32; ++f) {
            section(QString::asprintf("F%02d", f));
            out << QString("TYPE=%1").arg(f % 5) << QString("LINE=%1").arg(f % 4) << QString("TAG=%1").arg(firstTag);
        }
    }
    section("Teclado");
    section("Listas de Texto", TOPTextLists::MaxLists);
    for (int l = 0; l < TOPTextLists::MaxLists; ++l) {
        section(QString::asprintf("L%02d", l));
        // The texts are keys inside the list's own section, not child sections, so TOTAL takes the
        // place of COUNT. Keys count from 1 and values from 0: NO_001=0 goes with TX_001='Texto
        // 000'.
        out << QString("TOTAL=%1").arg(TOPTextList::MaxEntries);
        for (int k = 1; k <= TOPTextList::MaxEntries; ++k)
            out << QString::asprintf("NO_%03d=%d", k, k - 1) << QString::asprintf("TX_%03d='Texto %03d'", k, k - 1);
    }
    section("Acoes", 2);
    section("Comandos", TOPCommands::MaxCommands);
    // Read after the Comandos section is written, so it is already the number of C000. No 1 is
    // added as for firstTag, because no group section lies between.
    const int firstCommand = n;
    for (int c = 0; c < TOPCommands::MaxCommands; ++c) {
        section(QString::asprintf("C%03d", c));
        out << "CMD=18";
    }
    section("Macros", TOPMacros::MaxMacros);
    for (int m = 0; m < TOPMacros::MaxMacros; ++m) {
        section(QString::asprintf("M%02d", m));
        out << QString("TOTAL=%1").arg(TOPMacro::MaxEntries) << QString("ID=%1").arg(m);
        // Entry e names the section of command e, so entries count from C00 here. The references
        // stay within the commands as long as MaxEntries does not exceed MaxCommands.
        for (int e = 0; e < TOPMacro::MaxEntries; ++e)
            out << QString::asprintf("C%02d=%d", e, firstCommand + e);
    }
    return out;
}

using benchfigures::Figure;

// Wall and thread CPU time of each of `rounds` runs of `f`.
using benchfigures::measure;
using benchfigures::Timed;

// Prints the work, then its baseline, then the ratio of their medians. The empty name in the
// second and fourth lines keeps the CPU figures in the same column as the wall ones.
void report(const char *name, const Timed &t, const Timed &base, const char *baseName)
{
    std::printf("%-34s wall %s ms\n", name, qPrintable(t.wall.text()));
    std::printf("%-34s CPU  %s ms\n", "", qPrintable(t.cpu.text()));
    std::printf("  %-32s wall %s ms\n", baseName, qPrintable(base.wall.text()));
    std::printf("  %-32s CPU  %s ms\n", "", qPrintable(base.cpu.text()));
    // The lower bound of 1e-6 ms avoids dividing by zero when a baseline is too short for the
    // clock.
    std::printf("  ratio of the medians: wall %.2f, CPU %.2f\n", t.wall.median() / std::max(base.wall.median(), 1e-6),
                t.cpu.median() / std::max(base.cpu.median(), 1e-6));
}

// Gives an empty array when the file cannot be opened. As the load and import baseline its result
// is dropped, since just the reading is timed.
QByteArray readRaw(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    platform::KeepFreedMemory(); // as the program does
    QCoreApplication app(argc, argv);
    int rounds = 5;
    // A count below 1 or text that is not a number gives one round, so the medians always have a
    // value to work on.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    QTemporaryDir dir;
    const QString opj = dir.filePath("GRANDE.OPJ");
    const QString osf = dir.filePath("GRANDE.OSF");
    const QString raw = dir.filePath("raw.bin");

    auto workspace = std::make_unique<TOPBase>();
    TOPBase *base = workspace.get();
    BuildLargestProject(base);
    int st = 0;
    // Each round runs the work and its baseline one after the other, so that both meet
    // the same state of the shared machine.
    Timed save, serialize, writeRaw, load, readRawOpj, import, readRawOsf;
    QByteArray bytes;
    for (int i = 0; i < rounds; ++i) {
        measure(save, "save", [&] { st |= base->SaveProject(opj); });
        // Read once, after the first save has created the file and outside the timed calls. The
        // raw write of the same round already needs these bytes.
        if (bytes.isEmpty())
            bytes = readRaw(opj);
        // Goes to a file of its own, so the saved project stays intact for the loads that follow.
        measure(writeRaw, "save baseline: raw write", [&] { platform::FilePaths::writeWhole(raw, bytes); });
        measure(serialize, "records gathered in one buffer", [&] {
            // The buffer starts empty in each round, so the cost of growing it is measured as
            // well.
            QByteArray data;
            st |= base->SerializeProject(data);
        });
    }
    for (int i = 0; i < rounds; ++i) {
        // Loads into the same workspace that was saved, so replacing the project it already holds
        // is part of the time.
        measure(load, "load", [&] { st |= base->LoadProject(opj); });
        measure(readRawOpj, "load baseline: raw read", [&] { readRaw(opj); });
    }

    TScriptFile script;
    // The script is generated and saved before the rounds, so neither step counts towards the
    // import.
    script.append(largestScript());
    st |= script.Save(osf);
    for (int i = 0; i < rounds; ++i) {
        // The first import replaces the project from the last load, and later ones replace the
        // result of the import before.
        measure(import, "import", [&] { st |= base->ImportScript(osf); });
        measure(readRawOsf, "import baseline: raw read", [&] { readRaw(osf); });
    }
    // One check covers all rounds, because the statuses were joined with OR. The printed number
    // can therefore mix several codes: 2 and 4 would show as 6.
    if (st != 0) {
        std::fprintf(stderr, "a save, load or import failed: %d\n", st);
        return 1;
    }

    // The casts make the sizes match %lld whatever integer type Qt uses for them.
    std::printf("project file: %lld bytes, script: %lld bytes; min median max of %d rounds\n", (long long)bytes.size(),
                (long long)QFileInfo(osf).size(), rounds);
    std::printf("(wall: what the user waits; CPU: the saving thread's own time)\n");
    benchfigures::printInstructionsNote("bench_ombrel_project");
    // Each result is paired with the baseline run in the same loop; a new measurement needs its
    // own baseline beside it to keep the ratio meaningful.
    report("save (File > Save)", save, writeRaw, "baseline: its bytes written whole");
    // Shown for comparison with the save above. It has no ratio, since it writes no file.
    std::printf("  the records gathered in one buffer as large as the file (the save before) wall %s ms\n",
                qPrintable(serialize.wall.text()));
    report("load (File > Open)", load, readRawOpj, "baseline: its bytes read whole");
    report("import of the .OSF script", import, readRawOsf, "baseline: its bytes read whole");
    workspace.reset();
    return 0;
}
