// bench-libs: ladder support
//
// Loads, edits and saves a full 3000-line ladder program. Every single edit must stay
// far below one frame (16 ms); times are printed as ratios to a plain copy of the
// 242,208-byte program image measured in the same run.
#include "bench/BenchFigures.h"
#include "korvel/ladder/TBaseLadderProg.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double nanos(Clock::time_point a, Clock::time_point b)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count());
}

// Takes its own copy of the samples, so sorting leaves the caller's vector in the order measured.
// An even count gives the upper of the two middle values: 2000 samples yield index 1000 of the
// sorted list. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One rung per line: a contact, a link, a contact, free cells and a coil; every tenth
// line starts a 3-line ADD in column 4.
void buildFullProgram(TBaseLadderProg &prog)
{
    for (int line = 0; line < TLdProgAcs::Lines; ++line) {
        prog.SetOperands1(2, line, 0, false, {1, line % 8192});
        prog.PlaceInstruction(line, 1, 1);
        prog.SetOperands1(3, line, 2, false, {2, line % 8192});
        prog.SetOperands1(4, line, 9, false, {1, (line + 1) % 8192});
        // The bound keeps all three rows of the ADD inside the program. The two lines below it are
        // filled later in this loop, but only in columns 0, 1, 2 and 9, so they leave column 4
        // alone.
        if (line % 10 == 0 && line + 2 < TLdProgAcs::Lines)
            prog.SetOperands3(12, line, 4, false, {2, 1}, {2, 2}, {2, 3});
    }
}

} // namespace

// The stages run in a fixed order on shared state: the saved file feeds the load, and the loaded
// program then takes the random edits, the line edits and the final save. Exit status 1 means the
// build or the load failed; slow timings only show in the printed figures.
int main()
{
    // Baseline: a plain copy of the stored image.
    const QByteArray image(242208, '\x5A');
    // Allocated and filled ahead of the loop, so the samples time the copy alone.
    QByteArray copy(image.size(), '\0');
    std::vector<double> copies;
    for (int i = 0; i < 2000; ++i) {
        const auto counted = benchfigures::countedSample("baseline: copy of the image", i);
        const auto t0 = Clock::now();
        std::memcpy(copy.data(), image.constData(), size_t(image.size()));
        const auto t1 = Clock::now();
        copies.push_back(nanos(t0, t1));
    }
    // The floor of 1 ns keeps the divisions by the baseline below defined.
    const double base = std::max(median(copies), 1.0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FULL.LBF"));
    {
        // This scope destroys the built program before the load, which then starts from a fresh
        // object. The file is saved only if every line is in use.
        TBaseLadderProg prog;
        buildFullProgram(prog);
        if (prog.UsedLineCount() != TLdProgAcs::Lines || prog.Save(path) != 0) {
            std::fprintf(stderr, "could not build the full program\n");
            return 1;
        }
    }

    TBaseLadderProg prog;
    auto t0 = Clock::now();
    int loadStatus = 0;
    {
        const benchfigures::CountedSection counted("load of a full program");
        loadStatus = prog.LoadFromFile(path);
    }
    auto t1 = Clock::now();
    const double load = nanos(t0, t1);
    if (loadStatus != 0) {
        std::fprintf(stderr, "load failed: %d\n", loadStatus);
        return 1;
    }

    // 1000 random placements (on free or link cells) and deletions (elsewhere).
    static const int codes[] = {2, 3, 4, 21, 24, 12, 52, 27, 5, 43, 1};
    // The fixed seed repeats the same edits on each run. An element code is drawn only for a
    // placement, so changing one edit shifts all the random choices after it.
    std::mt19937 rng(20100501);
    std::vector<double> edits;
    int placed = 0, refused = 0, deleted = 0;
    for (int i = 0; i < 1000; ++i) {
        const int line = int(rng() % TLdProgAcs::Lines);
        const int col = int(rng() % TLdProgAcs::Columns);
        // Read before the edit because the edit may change the cell; the tally below needs the
        // code that chose the branch.
        const int code = TBaseLadElement::ElementCode(*prog.CellAt(line, col));
        int status = 0;
        const auto counted = benchfigures::countedSample("placement or deletion", i);
        t0 = Clock::now();
        if (code == 0 || code == 1)
            status = prog.PlaceInstructionConnected(line, col, codes[rng() % std::size(codes)]);
        else
            status = prog.DeleteElement(line, col);
        t1 = Clock::now();
        // Refused placements are timed as well, so they count towards the median and the worst.
        edits.push_back(nanos(t0, t1));
        if (code == 0 || code == 1)
            (status == 0 ? placed : refused)++;
        else
            ++deleted;
    }

    // Line insertion and deletion move the whole grid: the heaviest single edits.
    prog.DeleteLine(TLdProgAcs::Lines - 1);
    std::vector<double> lineEdits;
    for (int i = 0; i < 200; ++i) {
        // Staying within the first 100 lines leaves nearly the whole grid after the edited line.
        // Each deletion is paired with an insertion at the same place.
        const int line = int(rng() % 100);
        {
            // Deletions take the even sample numbers and insertions the odd ones: i = 3 gives 6
            // and 7, in one series of 400.
            const auto counted = benchfigures::countedSample("line deletion or insertion", 2 * i);
            t0 = Clock::now();
            prog.DeleteLine(line);
            t1 = Clock::now();
        }
        lineEdits.push_back(nanos(t0, t1));
        {
            const auto counted = benchfigures::countedSample("line deletion or insertion", 2 * i + 1);
            t0 = Clock::now();
            prog.InsertLine(line);
            t1 = Clock::now();
        }
        lineEdits.push_back(nanos(t0, t1));
    }

    t0 = Clock::now();
    int saveStatus = 0;
    {
        const benchfigures::CountedSection counted("save of the edited program");
        saveStatus = prog.Save(dir.filePath(QStringLiteral("OUT.LBF")));
    }
    t1 = Clock::now();
    const double save = nanos(t0, t1);

    // Taking the maximum needs non-empty vectors, which the fixed loop counts of 1000 and 200
    // guarantee.
    const double editWorst = *std::max_element(edits.begin(), edits.end());
    const double lineWorst = *std::max_element(lineEdits.begin(), lineEdits.end());
    benchfigures::printInstructionsNote("bench_ladder_edit");
    std::printf("baseline: copy of the 242208-byte image, median %.0f ns\n", base);
    std::printf("load of a full program:            %8.1f x baseline\n", load / base);
    std::printf("save of the edited program (%d):    %8.1f x baseline\n", saveStatus, save / base);
    std::printf("1000 placements/deletions (%d placed, %d refused, %d deleted)\n", placed, refused, deleted);
    std::printf("  median %8.2f x baseline, worst %8.2f x baseline (%.3f ms)\n", median(edits) / base,
                editWorst / base, editWorst / 1e6);
    std::printf("400 line deletions/insertions\n");
    std::printf("  median %8.2f x baseline, worst %8.2f x baseline (%.3f ms)\n", median(lineEdits) / base,
                lineWorst / base, lineWorst / 1e6);
    // 16 ms is 16e6 ns, the unit of the baseline: a baseline of 8000 ns would print 2000.
    std::printf("frame budget 16 ms = %.0f x baseline\n", 16e6 / base);
    return 0;
}
