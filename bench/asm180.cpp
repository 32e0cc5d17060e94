// bench-libs: compiler support
//
// The line assembler against GNU as for the Z80 target (-march=z180), on one generated
// source that uses every row of the encoding table with varied operands, labels,
// relative branches and absolute label references. It checks that both give the same
// bytes, then prints two like-for-like comparisons, each the median of several runs:
//  - whole process: this program run as `bench_asm180 --assemble <source> <binary>`
//    (read the file, assemble, resolve the labels, write the code) against `as` turning
//    the same source into its object file;
//  - in process: TAssembly180 over the lines held in memory against GNU as minus its
//    bare start-up (`as` on an empty file).
//
// usage: bench_asm180 [lines] [folder]   the folder keeps the sources (default: a
//                                        temporary one); lines is an upper bound, the
//                                        source stops before the code leaves one bank
//        bench_asm180 --assemble <source> <binary>
//
// The source of --assemble holds one line of assembly per line; a line "NNNNN:" defines
// label NNNNN at the current address, as the listing shows labels.

#include "bench/BenchFigures.h"
#include "korvel/compiler/EAsm180.h"
#include "korvel/compiler/TAssembly180.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kBankSize = 0x10000;
constexpr int kCodeLimit = 0xF000;  // the source stops here, well inside one bank
constexpr int kGroupLines = 16;     // each group starts with a label its branches go back to
constexpr int kRuns = 11;

// True for a label line "NNNNN:"; `id` takes the number.
bool isLabelLine(std::string_view line, int &id)
{
    if (line.size() < 2 || line.back() != ':')
        return false;
    id = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        id = id * 10 + (line[i] - '0');
    }
    return true;
}

// Assembles the lines into `code` and resolves the labels; false after printing the
// error.
bool assemble(const std::vector<std::string_view> &lines, std::vector<std::uint8_t> &code)
{
    code.assign(kBankSize, 0);
    TAssembly180 as(code.data(), int(code.size()));
    try {
        for (const std::string_view line : lines) {
            int id;
            if (isLabelLine(line, id))
                as.DefineLabel(id, as.ProgramCounter());
            else
                as.AssembleLine(line);
        }
        as.ResolveJumps();
    } catch (const EAsm180 &e) {
        std::fprintf(stderr, "assembler error %d at instruction %d\n", e.TextId(), e.InstructionCount());
        return false;
    }
    code.resize(std::size_t(as.CodeSize()));
    return true;
}

// The whole-process side: reads the source file, assembles it and writes the code.
int assembleFile(const char *sourcePath, const char *binaryPath)
{
    std::FILE *in = std::fopen(sourcePath, "rb");
    if (!in) {
        std::perror(sourcePath);
        return 1;
    }
    std::string text;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        text.append(chunk, n);
    std::fclose(in);

    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.emplace_back(text.data() + start, end - start);
        start = end + 1;
    }
    std::vector<std::uint8_t> code;
    if (!assemble(lines, code))
        return 1;

    std::FILE *out = std::fopen(binaryPath, "wb");
    if (!out) {
        std::perror(binaryPath);
        return 1;
    }
    const bool written = std::fwrite(code.data(), 1, code.size(), out) == code.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}

struct Source {
    std::vector<std::string> ours;  // label lines included
    std::string gnu;
    std::vector<int> rowUse = std::vector<int>(TProcessor180::kEncodingRows, 0);
    int instructions = 0;
};

std::string hex(unsigned v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0%XH", v);
    return buf;
}

// One operand in both syntaxes.
struct OperandText {
    std::string ours;
    std::string gnu;
    int label = 0;  // a label reference
};

// Generates the source: the rows in shuffled rounds, each with random operands of its
// kinds. Every line is assembled once on the way, to follow the address and to check
// which row it takes; the rows in which the controller's processor differs from a stock
// Z180 go to GNU as as their bytes.
bool generate(int maxLines, Source &src)
{
    std::mt19937 rng(180);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const auto table = TProcessor180::EncodingTable();
    std::vector<std::uint8_t> scratchCode(kBankSize);
    TAssembly180 scratch(scratchCode.data(), int(scratchCode.size()));
    std::vector<int> round;
    int label = 0;

    for (int i = 0; i < maxLines && scratch.ProgramCounter() < kCodeLimit; ++i) {
        if (i % kGroupLines == 0) {
            ++label;
            char buf[16];
            std::snprintf(buf, sizeof buf, "%05d:", label);
            src.ours.emplace_back(buf);
            src.gnu += "L" + std::to_string(label) + ":\n";
            scratch.DefineLabel(label, scratch.ProgramCounter());
        }
        if (round.empty()) {
            for (int r = 0; r < int(table.size()); ++r)
                round.push_back(r);
            std::shuffle(round.begin(), round.end(), rng);
        }
        const int rowIndex = round.back();
        round.pop_back();
        const EncodingRow180 &row = table[std::size_t(rowIndex)];
        const std::string mnemonic = TProcessor180::MnemonicChars(row.mnemonic);
        const bool ioRow = row.mnemonic == mnIN || row.mnemonic == mnOUT || row.mnemonic == mnIN0
                           || row.mnemonic == mnOUT0;

        auto operand = [&](int kind, int otherKind) {
            OperandText op;
            auto word = [&] {
                if (pick(2)) {
                    op.label = 1 + pick(label);
                    op.ours = ":" + std::to_string(op.label);
                    op.gnu = "L" + std::to_string(op.label);
                } else {
                    op.ours = op.gnu = hex(rng() & 0xFFFF);
                }
            };
            auto indexed = [&](const char *reg) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "(%s%+d)", reg, pick(256) - 128);
                op.ours = op.gnu = buf;
            };
            switch (kind) {
            case okNone: break;
            case okAddrXpc: case okWord1: case okWord2: word(); break;
            case okIndexIX: case okIndexIXCb: indexed("IX"); break;
            case okIndexIY: case okIndexIYCb: indexed("IY"); break;
            case okRelative:
                op.label = label;
                op.ours = ":" + std::to_string(label);
                op.gnu = "L" + std::to_string(label);
                break;
            case okByte1: case okByte2: op.ours = op.gnu = hex(rng() & 0xFF); break;
            case okPort1: case okPort2: op.ours = op.gnu = "(" + hex(rng() & 0xFF) + ")"; break;
            case okIndWord1: case okIndWord2: op.ours = op.gnu = "(" + hex(rng() & 0xFFFF) + ")"; break;
            case okBit: op.ours = op.gnu = std::to_string(pick(8)); break;
            case okMode: op.ours = op.gnu = std::to_string(pick(4)); break;
            case okRestart: op.ours = op.gnu = hex(unsigned(8 * pick(8))); break;
            case okCc: case okJcc: case okQq: case okR: case okSs: case okPp: case okRr: {
                const FieldTable180 &t = *TProcessor180::FieldTableOf(kind);
                int code = pick(t.codeRows);
                // (HL) as r has no form beside (HL) or an index operand, and GNU as has
                // none in the input and output instructions.
                const bool noIndHL = otherKind == okR || (otherKind >= okIndexIX && otherKind <= okIndexIYCb)
                                     || ioRow;
                if (kind == okR && noIndHL && code == 6)
                    code = 7;
                op.ours = op.gnu = t.rows[std::size_t(code)].text;
                break;
            }
            default: op.ours = op.gnu = TProcessor180::FixedOperandText(kind); break;
            }
            return op;
        };
        const OperandText op1 = operand(row.kind1, row.kind2);
        const OperandText op2 = operand(row.kind2, row.kind1);

        std::string ours = mnemonic;
        std::string gnu = mnemonic;
        // GNU as writes SUB, AND, OR, XOR and CP without the accumulator.
        const bool implicitA = row.kind1 == okA && row.kind2 != okNone
                               && (row.mnemonic == mnSUB || row.mnemonic == mnAND || row.mnemonic == mnOR
                                   || row.mnemonic == mnXOR || row.mnemonic == mnCP);
        if (row.kind1 != okNone) {
            ours += " " + op1.ours;
            gnu += " " + (implicitA ? op2.gnu : op1.gnu);
        }
        if (row.kind2 != okNone) {
            ours += "," + op2.ours;
            if (!implicitA)
                gnu += "," + op2.gnu;
        }

        const int start = scratch.CodeSize();
        try {
            scratch.AssembleLine(ours);
        } catch (const EAsm180 &e) {
            std::fprintf(stderr, "generated line \"%s\" fails with %d\n", ours.c_str(), e.TextId());
            return false;
        }
        ++src.rowUse[std::size_t(scratch.LastRowIndex())];
        ++src.instructions;

        const bool ownRow = row.mnemonic == mnCPI || row.mnemonic == mnCPIR || row.mnemonic == mnLRET
                            || row.mnemonic == mnIM || row.mnemonic == mnLCALL || row.mnemonic == mnLJP;
        if (ownRow) {
            const int length = scratch.CodeSize() - start;
            const int labelRef = row.kind2 == okAddrXpc ? op2.label : 0;
            // A long call or jump to a label: the opcode, the label's address and its
            // XPC, which is 0 throughout this source.
            const int bytes = labelRef ? 1 : length;
            gnu = ".db ";
            for (int k = 0; k < bytes; ++k)
                gnu += (k ? "," : "") + hex(scratchCode[std::size_t(start + k)]);
            if (labelRef)
                gnu += "\n\t.dw " + op2.gnu + "\n\t.db 0";
        }
        src.ours.push_back(std::move(ours));
        src.gnu += "\t" + gnu + "\n";
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// Runs the program and returns its wall time in milliseconds, or -1 after printing why
// it failed.
double timeProcess(const QString &program, const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return -1;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--assemble") == 0)
        return assembleFile(argv[2], argv[3]);

    QCoreApplication app(argc, argv);
    const int maxLines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const QString as = QStandardPaths::findExecutable("z80-unknown-coff-as");
    const QString objcopy = QStandardPaths::findExecutable("z80-unknown-coff-objcopy");
    if (as.isEmpty() || objcopy.isEmpty()) {
        std::fprintf(stderr, "GNU as for the Z80 target is not installed\n");
        return 1;
    }

    Source src;
    if (!generate(maxLines, src))
        return 1;

    QTemporaryDir tempDir;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tempDir.path();
    QDir().mkpath(folder);
    const QDir dir(folder);
    const QString ourSource = dir.filePath("bench.asm");
    const QString ourBinary = dir.filePath("bench.bin");
    const QString gnuSource = dir.filePath("bench.s");
    const QString gnuObject = dir.filePath("bench.o");
    const QString gnuBinary = dir.filePath("bench-gnu.bin");
    const QString emptySource = dir.filePath("empty.s");
    const QString emptyObject = dir.filePath("empty.o");
    QByteArray ourText;
    for (const std::string &l : src.ours)
        ourText += QByteArray::fromStdString(l) + '\n';
    if (!writeFile(ourSource, ourText) || !writeFile(gnuSource, QByteArray::fromStdString(src.gnu))
        || !writeFile(emptySource, {})) {
        std::fprintf(stderr, "cannot write the sources into %s\n", qPrintable(folder));
        return 1;
    }

    // Bytes first: ours in process and through the file, GNU as through objcopy.
    std::vector<std::string_view> lines(src.ours.begin(), src.ours.end());
    std::vector<std::uint8_t> ourBytes;
    if (!assemble(lines, ourBytes))
        return 1;
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList ourArgs{"--assemble", ourSource, ourBinary};
    const QStringList gnuArgs{"-march=z180", "-o", gnuObject, gnuSource};
    const QStringList emptyArgs{"-march=z180", "-o", emptyObject, emptySource};
    if (timeProcess(self, ourArgs) < 0 || timeProcess(as, gnuArgs) < 0
        || timeProcess(objcopy, {"-O", "binary", "-j", ".text", gnuObject, gnuBinary}) < 0)
        return 1;
    QFile ourFile(ourBinary);
    QFile gnuFile(gnuBinary);
    if (!ourFile.open(QIODevice::ReadOnly) || !gnuFile.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray gnuBytes = gnuFile.readAll();
    const QByteArray memoryBytes(reinterpret_cast<const char *>(ourBytes.data()), qsizetype(ourBytes.size()));
    const bool same = gnuBytes == memoryBytes && ourFile.readAll() == memoryBytes;
    const int rowsUsed = int(std::count_if(src.rowUse.begin(), src.rowUse.end(), [](int n) { return n > 0; }));
    const int leastUse = *std::min_element(src.rowUse.begin(), src.rowUse.end());

    // The runs alternate, after one warm-up round, so that a drift of the machine's
    // speed touches every figure alike; the ratios are taken run by run.
    const QStringList ourEmptyArgs{"--assemble", emptySource, dir.filePath("empty.bin")};
    std::vector<double> ourProcess, ourStartUp, gnuProcess, gnuStartUp, gnuWork, ourMemory;
    std::vector<double> processRatio, memoryRatio;
    for (int run = 0; run <= kRuns; ++run) {
        const double a = timeProcess(self, ourArgs);
        const double g = timeProcess(as, gnuArgs);
        const double ae = timeProcess(self, ourEmptyArgs);
        const double ge = timeProcess(as, emptyArgs);
        if (a < 0 || g < 0 || ae < 0 || ge < 0)
            return 1;
        QElapsedTimer t;
        t.start();
        {
            const benchfigures::CountedSection counted("in process: TAssembly180");
            if (!assemble(lines, ourBytes))
                return 1;
        }
        const double m = double(t.nsecsElapsed()) / 1e6;
        if (run == 0)
            continue;
        ourProcess.push_back(a);
        ourStartUp.push_back(ae);
        gnuProcess.push_back(g);
        gnuStartUp.push_back(ge);
        gnuWork.push_back(g - ge);
        ourMemory.push_back(m);
        processRatio.push_back(g / std::max(a, 1e-6));
        memoryRatio.push_back((g - ge) / std::max(m, 1e-6));
    }

    std::printf("source: %d instructions, %d of %d table rows used (each at least %d times), %zu code bytes;"
                " bytes %s\n",
                src.instructions, rowsUsed, TProcessor180::kEncodingRows, leastUse, ourBytes.size(),
                same ? "agree with GNU as" : "DIFFER from GNU as");
    std::printf("medians of %d runs\n", kRuns);
    benchfigures::printInstructionsNote("bench_asm180");
    std::printf("(it counts the assembly in process; GNU as runs in processes of its own)\n");
    std::printf("whole process (read the source, assemble, write the output):\n");
    std::printf("  bench_asm180 --assemble:        %8.2f ms (start-up on an empty file %.2f ms)\n",
                median(ourProcess), median(ourStartUp));
    std::printf("  GNU as:                         %8.2f ms\n", median(gnuProcess));
    std::printf("  ratio GNU as / ours:            %8.2f\n", median(processRatio));
    std::printf("in process (assembly only):\n");
    std::printf("  TAssembly180:                   %8.2f ms\n", median(ourMemory));
    std::printf("  GNU as minus bare start-up:     %8.2f ms (start-up on an empty file %.2f ms)\n",
                median(gnuWork), median(gnuStartUp));
    std::printf("  ratio GNU as / ours:            %8.2f\n", median(memoryRatio));
    return same && rowsUsed == TProcessor180::kEncodingRows ? 0 : 2;
}
