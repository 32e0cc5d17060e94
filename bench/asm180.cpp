// bench-libs: compiler support
//
// Assembles a large generated Z180 source with the line assembler and with GNU as for
// the Z80 target (-march=z180) in the same run, checks that both give the same bytes
// and prints the time ratio. Usage: bench_asm180 [lines]

#include "korvel/compiler/EAsm180.h"
#include "korvel/compiler/TAssembly180.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Line {
    std::string ours;   // empty for a label line
    std::string gnu;
    int label = 0;      // label defined before this line (ours), 0 none
};

constexpr int kChunkLines = 2000;   // one code bank: labels are cleared after it
constexpr int kGroupLines = 16;     // each group has one label and jumps to it

std::vector<Line> generate(int count)
{
    static const char *const r[] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
    static const char *const ss[] = {"BC", "DE", "HL", "SP"};
    static const char *const qq[] = {"BC", "DE", "HL", "AF"};
    static const char *const cc[] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
    static const char *const alu[] = {"SUB", "AND", "OR", "XOR", "CP"};
    std::mt19937 rng(180);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto hex = [](unsigned v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0%XH", v);
        return std::string(buf);
    };

    std::vector<Line> lines;
    lines.reserve(std::size_t(count));
    int label = 0;
    for (int i = 0; i < count; ++i) {
        Line l;
        const int inChunk = i % kChunkLines;
        if (inChunk % kGroupLines == 0)
            l.label = ++label;
        const int groupLabel = label;
        std::string s;
        switch (pick(18)) {
        case 0: {
            const int a = pick(8), b = pick(8);
            s = std::string("LD ") + r[a] + "," + r[a == 6 && b == 6 ? 7 : b];
            break;
        }
        case 1: s = std::string("LD ") + r[pick(8)] + "," + hex(rng() & 0xFF); break;
        case 2: s = std::string("LD ") + ss[pick(4)] + "," + hex(rng() & 0xFFFF); break;
        case 3: s = "LD A,(" + hex(rng() & 0xFFFF) + ")"; break;
        case 4: s = "LD (" + hex(rng() & 0xFFFF) + "),HL"; break;
        case 5: s = std::string("LD ") + r[pick(6)] + ",(IX" + (pick(2) ? "+" : "-") + std::to_string(pick(128)) + ")"; break;
        case 6: s = std::string("ADD A,") + r[pick(8)]; break;
        case 7: {
            const std::string m = alu[pick(5)];
            const std::string o = r[pick(8)];
            l.ours = m + " A," + o;
            l.gnu = m + " " + o;
            break;
        }
        case 8: s = std::string("INC ") + (pick(2) ? r[pick(8)] : ss[pick(4)]); break;
        case 9: s = std::string("PUSH ") + qq[pick(4)]; break;
        case 10: s = std::string("POP ") + qq[pick(4)]; break;
        case 11: s = "BIT " + std::to_string(pick(8)) + ",(IY+" + std::to_string(pick(128)) + ")"; break;
        case 12: s = std::string("SET ") + std::to_string(pick(8)) + "," + r[pick(8)]; break;
        case 13: s = std::string("CALL ") + cc[pick(8)] + "," + hex(rng() & 0xFFFF); break;
        case 14: {
            // A short branch back to the label of this group.
            l.ours = "JR NZ,:" + std::to_string(groupLabel);
            l.gnu = "JR NZ,L" + std::to_string(groupLabel);
            break;
        }
        case 15: {
            l.ours = "DJNZ :" + std::to_string(groupLabel);
            l.gnu = "DJNZ L" + std::to_string(groupLabel);
            break;
        }
        case 16: s = "EX DE,HL"; break;
        default: s = "TST " + hex(rng() & 0xFF); break;
        }
        if (!s.empty()) {
            l.ours = s;
            l.gnu = s;
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

// Assembles the source with our assembler; returns the bytes (empty on failure).
std::vector<std::uint8_t> assembleOurs(const std::vector<Line> &lines)
{
    std::vector<std::uint8_t> code(lines.size() * 4 + 16);
    TAssembly180 as(code.data(), int(code.size()));
    try {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i % kChunkLines == 0 && i) {
                as.ResolveJumps();
                as.ClearLabels();
                as.SetProgramCounter(0x8000);
            }
            if (lines[i].label)
                as.DefineLabel(lines[i].label, as.ProgramCounter());
            as.AssembleLine(lines[i].ours);
        }
        as.ResolveJumps();
    } catch (const EAsm180 &e) {
        std::fprintf(stderr, "assembler error %d at instruction %d\n", e.TextId(), e.InstructionCount());
        return {};
    }
    code.resize(std::size_t(as.CodeSize()));
    return code;
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    const QString as = QStandardPaths::findExecutable("z80-unknown-coff-as");
    const QString objcopy = QStandardPaths::findExecutable("z80-unknown-coff-objcopy");
    if (as.isEmpty() || objcopy.isEmpty()) {
        std::fprintf(stderr, "GNU as for the Z80 target is not installed\n");
        return 1;
    }

    const std::vector<Line> lines = generate(count);
    QTemporaryDir dir;
    const QString source = dir.filePath("bench.s");
    const QString object = dir.filePath("bench.o");
    const QString binary = dir.filePath("bench.bin");
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray text;
        for (const Line &l : lines) {
            if (l.label)
                text += "L" + QByteArray::number(l.label) + ":\n";
            text += "\t" + QByteArray::fromStdString(l.gnu) + "\n";
        }
        f.write(text);
    }

    constexpr int kRuns = 5;
    qint64 ours = -1;
    std::vector<std::uint8_t> ourBytes;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        ourBytes = assembleOurs(lines);
        const qint64 ns = t.nsecsElapsed();
        ours = ours < 0 ? ns : std::min(ours, ns);
    }
    if (ourBytes.empty())
        return 1;

    qint64 gnu = -1;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run(as, {"-march=z180", "-o", object, source}))
            return 1;
        const qint64 ns = t.nsecsElapsed();
        gnu = gnu < 0 ? ns : std::min(gnu, ns);
    }
    if (!run(objcopy, {"-O", "binary", "-j", ".text", object, binary}))
        return 1;
    QFile b(binary);
    if (!b.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray gnuBytes = b.readAll();
    const bool same = gnuBytes.size() == qsizetype(ourBytes.size())
                      && std::equal(ourBytes.begin(), ourBytes.end(),
                                    reinterpret_cast<const std::uint8_t *>(gnuBytes.constData()));

    std::printf("lines: %d, code bytes: %zu, bytes %s\n", count, ourBytes.size(),
                same ? "agree with GNU as" : "DIFFER from GNU as");
    std::printf("TAssembly180: %.2f ms\n", double(ours) / 1e6);
    std::printf("GNU as:       %.2f ms\n", double(gnu) / 1e6);
    std::printf("ratio GNU as / TAssembly180: %.1f\n", double(gnu) / double(std::max<qint64>(ours, 1)));
    return same ? 0 : 2;
}
