#pragma once

// Figures the benchmarks print: each measured a number of times, given as min, median and
// max with the spread (max - min) / median, beside its baseline from the same run.

#include <QString>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include <algorithm>
#include <cstdio>
#include <optional>
#include <time.h>
#include <vector>

namespace benchfigures {

// CPU time of the calling thread, ms: what the work itself cost, whatever else the shared
// machine runs.
inline double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall-clock time, ms: what the user waits.
inline double wallMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Figure {
    std::vector<double> runs;

    void add(double v) { runs.push_back(v); }
    bool empty() const { return runs.empty(); }
    double min() const { return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end()); }
    double max() const { return runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end()); }
    double median() const
    {
        if (runs.empty())
            return 0;
        std::vector<double> v = runs;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    // (max - min) / median, in percent.
    double spread() const
    {
        const double m = median();
        return m > 0 ? 100.0 * (max() - min()) / m : 0;
    }
    // "min median max (spread n %)" with the given format for each number.
    QString text(const char *format = "%.2f") const
    {
        if (runs.empty())
            return QStringLiteral("-");
        const QString f = QString::fromLatin1(format);
        return QString::asprintf(qPrintable(f + ' ' + f + ' ' + f), min(), median(), max())
               + QString::asprintf(" (spread %.0f %%)", spread());
    }
};

// Wall and thread CPU time of each run of one piece of work.
struct Timed {
    Figure wall, cpu;
};

// Instruction count of one measured piece of work, a figure no other load on the machine
// changes. Run under callgrind (tools/bench-instructions.sh runs a benchmark so), the
// instructions from its construction to its end are dumped under its name and the script
// prints them per name; run alone it costs nothing.
class CountedSection
{
public:
    explicit CountedSection(const char *name) : m_name(name) { CALLGRIND_ZERO_STATS; }
    ~CountedSection() { CALLGRIND_DUMP_STATS_AT(m_name); }
    CountedSection(const CountedSection &) = delete;
    CountedSection &operator=(const CountedSection &) = delete;

private:
    const char *m_name;
};

// Runs `f` once as a section counted under `name`, adding its wall and CPU time to `t`.
template <typename F>
void measure(Timed &t, const char *name, F &&f)
{
    const CountedSection counted(name);
    const double w = wallMs(), c = threadCpuMs();
    f();
    t.cpu.add(threadCpuMs() - c);
    t.wall.add(wallMs() - w);
}

// A section counted only in the first `limit` runs of a loop of many short runs: each
// count is dumped to a file of its own, and a sample gives the median as well.
inline std::optional<CountedSection> countedSample(const char *name, int run, int limit = 50)
{
    if (run < limit)
        return std::optional<CountedSection>(std::in_place, name);
    return std::nullopt;
}

// The header line that says how to get the instruction counts of a benchmark's sections.
inline void printInstructionsNote(const char *benchmark)
{
    std::printf("(instruction counts of each figure: tools/bench-instructions.sh build/bench/%s [its arguments])\n",
                benchmark);
}

} // namespace benchfigures
