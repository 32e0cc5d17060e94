// bench-libs: cravit
//
// The legacy converter at its largest program: a project of 2000 ladder lines (every
// line a contact, a constant, a Q value and a coil; 400 distinct constants) with its
// terminal, documentation and descriptions, converted whole as the Converte command runs
// it (the seven files written and put in place), against copying the input files'
// bytes to the output folder in the same rounds.
//
// usage: bench_cravit_convert [--rounds N] [--output FOLDER]   the folder keeps the
//        converted project (NOVO.*), to compare the bytes of two builds
#include "bench/BenchFigures.h"
#include "cravit/TCravitConverter.h"
#include "cravit/tests/ArdunFixture.h"
#include "korvel/project/TPlcDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {


// The sample project with its ladder grown to the limit.
ArdunProject largestProject()
{
    ArdunProject p = sampleProject();
    p.lines.clear();
    for (int l = 0; l < Legacy::MaxLines; ++l) {
        std::array<ArdunCell, 8> line{};
        line[0] = {2, 0, 0, 0, l % 3 == 0, 1, l % 256};
        line[1] = {5, 0, 1, 0, false, 8 + l % 2, 1000 + l % 400};
        line[2] = {2, 0, 0, 0, false, 10, l % 32};
        line[3] = {1, 0, 0, 0, false, 0, 0};
        line[7] = {4, 0, 0, 0, false, 5, l % 64};
        p.lines.push_back(line);
    }
    return p;
}

using benchfigures::measure;
using benchfigures::Timed;

void report(const char *name, const Timed &t)
{
    std::printf("%-34s wall %s ms\n", name, qPrintable(t.wall.text()));
    std::printf("%-34s CPU  %s ms\n", "", qPrintable(t.cpu.text()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 7;
    QString outputFolder;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--output") && i + 1 < argc)
            outputFolder = QString::fromLocal8Bit(argv[++i]);
    }

    // The delivered controller database and preferences, beside the build's programs.
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/");
    QTemporaryDir program, input, output, copies;
    if (!QFile::copy(bin + QStringLiteral("DEFAULT.PFC"), program.filePath(QStringLiteral("DEFAULT.PFC")))) {
        std::fprintf(stderr, "%s: build the cravit_data and app_data targets first\n", qPrintable(bin + "DEFAULT.PFC"));
        return 1;
    }
    const TPlcDb plcDb(bin + QStringLiteral("KORVELDB0416.hsf"));
    if (plcDb.Status() != 0) {
        std::fprintf(stderr, "the controller database could not be read: %d\n", plcDb.Status());
        return 1;
    }
    if (!largestProject().writeTo(input.path(), QStringLiteral("OLD"))) {
        std::fprintf(stderr, "the legacy project could not be written\n");
        return 1;
    }
    TCravitConverter converter(program.path() + QLatin1Char('/'), &plcDb);
    QStringList log;
    converter.Log = [&log](const QString &line) { log << line; };
    converter.SetInputPath(input.filePath(QStringLiteral("OLD.PJT")));
    converter.SetOutputPath(QDir(outputFolder.isEmpty() ? output.path() : outputFolder).filePath(QStringLiteral("NOVO.PJW")));

    const QStringList inputs = QDir(input.path()).entryList(QDir::Files);
    Timed convert, copy;
    int st = 0;
    for (int i = 0; i < rounds; ++i) {
        measure(convert, "conversion", [&] { st |= converter.AcConvertExecute(); });
        measure(copy, "conversion baseline: input copied", [&] {
            for (const QString &name : inputs) {
                const QString to = copies.filePath(name);
                QFile::remove(to);
                st |= QFile::copy(input.filePath(name), to) ? 0 : 1;
            }
        });
    }
    if (st != 0) {
        std::fprintf(stderr, "a conversion or copy failed: %d\n%s\n", st, qPrintable(log.join('\n')));
        return 1;
    }

    std::printf("legacy project of %d ladder lines converted whole; min median max of %d rounds\n",
                int(Legacy::MaxLines), rounds);
    std::printf("(wall: what the user waits; CPU: the converting thread's own time)\n");
    benchfigures::printInstructionsNote("bench_cravit_convert");
    report("conversion", convert);
    report("baseline: the input files copied", copy);
    std::printf("  ratio of the medians: wall %.2f, CPU %.2f\n",
                convert.wall.median() / std::max(copy.wall.median(), 1e-6),
                convert.cpu.median() / std::max(copy.cpu.median(), 1e-6));
    return 0;
}
