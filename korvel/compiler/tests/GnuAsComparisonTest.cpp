// Every encoding row, with boundary operands, assembled by this assembler and by GNU as
// for the Z80 target in Z180 mode; the bytes must agree. The rows in which the
// controller's processor differs from a stock Z180 are checked against that processor's bytes.

#include "korvel/compiler/TAssembly180.h"

#include "Asm180TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <set>

namespace {

// Builds one list of instruction lines and feeds it to two assemblers, so line i in one output
// must match line i in the other. The test assembles our spelling line by line into a buffer and
// notes where each line starts. It then has the GNU tools turn the other spelling into one raw
// image, and cuts both images at the same offsets. Instructions that GNU as cannot vouch for are
// compared with fixed byte strings instead. Both groups add the encoding row they used to one set,
// whose size shows whether the whole encoding table was exercised. The external tools come last,
// so the table and coverage checks also run on machines without them.
struct Line {
    std::string ours;
    std::string gnu; // the same instruction in GNU as syntax
};

// (HL) sits among the registers because most instructions accept it wherever they accept a
// register. Loops over instructions without such a form must skip it themselves.
const char *const kR[] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
const char *const kSs[] = {"BC", "DE", "HL", "SP"};
// ADD IX can add IX to itself but not HL, so IX takes the place of HL here; the next list does the
// same with IY.
const char *const kPp[] = {"BC", "DE", "IX", "SP"};
const char *const kRr[] = {"BC", "DE", "IY", "SP"};
const char *const kQq[] = {"BC", "DE", "HL", "AF"};
const char *const kCc[] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
const char *const kJcc[] = {"NZ", "Z", "NC", "C"};
// Both ends of the unsigned and the signed range, since a byte operand may be written either way:
// 255 and 0FFH give FF, -128 gives 80. A hex number starting with a letter needs the leading 0 to
// be read as a number.
const char *const kBytes[] = {"0", "255", "-128", "127", "0FFH", "7FH"};
const char *const kWords[] = {"0", "0FFFFH", "1234H", "65535"};
const char *const kPorts[] = {"(0)", "(255)", "(0FEH)"};
const char *const kAddrs[] = {"(0)", "(0FFFFH)", "(8000H)"};
const int kDisplacements[] = {-128, -1, 0, 1, 127};
const int kRelatives[] = {-128, -2, 0, 127};

// The + flag in the format always prints a sign, so 0 becomes (IX+0) and -128 becomes (IX-128).
// The longest result used here is 8 characters, well within the buffer.
std::string idx(const char *reg, int d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "(%s%+d)", reg, d);
    return buf;
}

// Our JR and DJNZ take the displacement itself, while GNU as takes a target address. The
// displacement counts from the end of the two-byte instruction, hence $+2: for e = -2 the target
// is $, the instruction itself, and the stored byte is FE. The parentheses keep a negative number
// from following the plus sign directly.
std::string rel(int e)
{
    return "$+2+(" + std::to_string(e) + ")";
}

// The order of the lines is free, but both assemblers must receive the same sequence, because the
// comparison finds each line by its offset. Repeated lines do no harm; they only add the same
// bytes to both outputs. A new encoding row needs at least one line here or an entry in kOwnRows,
// or the coverage count in the test fails.
std::vector<Line> buildLines()
{
    std::vector<Line> out;
    auto same = [&](const std::string &s) { out.push_back({s, s}); };
    auto both = [&](const std::string &ours, const std::string &gnu) { out.push_back({ours, gnu}); };

    for (const char *s : {"LDD", "LDDR", "LDI", "LDIR", "IND", "INDR", "INI", "INIR", "OTDM",
                          "OTDMR", "OTDR", "OTIM", "OTIMR", "OTIR", "OUTD", "OUTI", "DI", "EI",
                          "HALT", "NOP", "SLP", "CPD", "CPDR", "DAA", "NEG", "CPL", "SCF", "RET",
                          "RETI", "RETN", "EXX", "RLA", "RLCA", "RRA", "RRCA", "RLD", "RRD"})
        same(s);
    for (const char *c : kCc)
        same(std::string("RET ") + c);

    // LD.
    for (const char *s : {"LD A,I", "LD A,R", "LD I,A", "LD R,A", "LD SP,HL", "LD SP,IX",
                          "LD SP,IY", "LD (BC),A", "LD (DE),A", "LD A,(BC)", "LD A,(DE)"})
        same(s);
    for (const char *a : kAddrs) {
        same(std::string("LD ") + a + ",A");
        same(std::string("LD ") + a + ",HL");
        for (const char *ss : kSs)
            same(std::string("LD ") + a + "," + ss);
        same(std::string("LD ") + a + ",IX");
        same(std::string("LD ") + a + ",IY");
        same(std::string("LD HL,") + a);
        for (const char *ss : kSs)
            same(std::string("LD ") + ss + "," + a);
        same(std::string("LD IX,") + a);
        same(std::string("LD IY,") + a);
        same(std::string("LD A,") + a);
    }
    for (const char *w : kWords) {
        for (const char *ss : kSs)
            same(std::string("LD ") + ss + "," + w);
        same(std::string("LD IX,") + w);
        same(std::string("LD IY,") + w);
    }
    for (int d : kDisplacements) {
        for (const char *n : {"0", "255", "-128"}) {
            same("LD " + idx("IX", d) + "," + n);
            same("LD " + idx("IY", d) + "," + n);
        }
    }
    for (const char *r : kR) {
        for (const char *n : kBytes)
            same(std::string("LD ") + r + "," + n);
        // LD (HL),(HL) does not exist: its place in the opcode pattern, 76, is HALT.
        for (const char *r2 : kR)
            if (std::string(r) != "(HL)" || std::string(r2) != "(HL)")
                same(std::string("LD ") + r + "," + r2);
        // Only the indexed forms below lack an (HL) variant, so the skip has to come after the
        // immediate and register loads, which do have one.
        if (std::string(r) == "(HL)")
            continue;
        for (int d : kDisplacements) {
            same("LD " + idx("IX", d) + "," + r);
            same("LD " + idx("IY", d) + "," + r);
            same(std::string("LD ") + r + "," + idx("IX", d));
            same(std::string("LD ") + r + "," + idx("IY", d));
        }
    }

    // Arithmetic and logic; GNU writes SUB, AND, OR, XOR and CP without the A.
    for (const char *mn : {"ADC", "ADD", "SUB", "SBC", "AND", "OR", "XOR", "CP"}) {
        const std::string m(mn);
        // For B, SUB gives "SUB A,B" for us and "SUB B" for GNU, whereas ADC keeps "ADC A,B" in
        // both.
        const bool implicitA = m == "SUB" || m == "AND" || m == "OR" || m == "XOR" || m == "CP";
        auto alu = [&](const std::string &operand) {
            both(m + " A," + operand, m + (implicitA ? " " : " A,") + operand);
        };
        for (const char *r : kR)
            alu(r);
        for (const char *n : kBytes)
            alu(n);
        for (int d : kDisplacements) {
            alu(idx("IX", d));
            alu(idx("IY", d));
        }
    }
    for (const char *ss : kSs) {
        same(std::string("ADC HL,") + ss);
        same(std::string("SBC HL,") + ss);
        same(std::string("ADD HL,") + ss);
    }
    for (const char *pp : kPp)
        same(std::string("ADD IX,") + pp);
    for (const char *rr : kRr)
        same(std::string("ADD IY,") + rr);

    // INC, DEC.
    for (const char *mn : {"INC ", "DEC "}) {
        const std::string m(mn);
        for (const char *r : kR)
            same(m + r);
        for (const char *ss : kSs)
            same(m + ss);
        same(m + "IX");
        same(m + "IY");
        for (int d : kDisplacements) {
            same(m + idx("IX", d));
            same(m + idx("IY", d));
        }
    }

    // Calls, jumps, restarts.
    for (const char *w : kWords) {
        same(std::string("CALL ") + w);
        same(std::string("JP ") + w);
        for (const char *c : kCc) {
            same(std::string("CALL ") + c + "," + w);
            same(std::string("JP ") + c + "," + w);
        }
    }
    // The restart addresses are the multiples of 8 from 0 to 56; the last one appears as both 38H
    // and 56 to try both number bases.
    for (const char *p : {"0", "8", "10H", "18H", "20H", "28H", "30H", "38H", "56"})
        same(std::string("RST ") + p);
    same("JP (HL)");
    same("JP (IX)");
    same("JP (IY)");
    for (int e : kRelatives) {
        both("JR " + std::to_string(e), "JR " + rel(e));
        both("DJNZ " + std::to_string(e), "DJNZ " + rel(e));
        for (const char *c : kJcc)
            both(std::string("JR ") + c + "," + std::to_string(e), std::string("JR ") + c + "," + rel(e));
    }

    // Stack.
    for (const char *mn : {"POP ", "PUSH "}) {
        for (const char *qq : kQq)
            same(std::string(mn) + qq);
        same(std::string(mn) + "IX");
        same(std::string(mn) + "IY");
    }

    // Input and output ((HL) as r of these rows is checked against the table below).
    for (const char *n : kPorts) {
        same(std::string("IN A,") + n);
        same(std::string("OUT ") + n + ",A");
    }
    for (const char *r : kR) {
        if (std::string(r) == "(HL)")
            continue;
        same(std::string("IN ") + r + ",(C)");
        same(std::string("OUT (C),") + r);
        for (const char *n : kPorts) {
            same(std::string("IN0 ") + r + "," + n);
            same(std::string("OUT0 ") + n + "," + r);
        }
    }

    // Exchanges, multiply.
    for (const char *s : {"EX AF,AF'", "EX DE,HL", "EX (SP),HL", "EX (SP),IX", "EX (SP),IY"})
        same(s);
    for (const char *ss : kSs)
        same(std::string("MLT ") + ss);

    // Shifts and rotates; bit operations.
    for (const char *mn : {"RL ", "RLC ", "RR ", "RRC ", "SLA ", "SRA ", "SRL "}) {
        for (const char *r : kR)
            same(std::string(mn) + r);
        for (int d : kDisplacements) {
            same(mn + idx("IX", d));
            same(mn + idx("IY", d));
        }
    }
    for (const char *mn : {"BIT ", "RES ", "SET "}) {
        for (int b = 0; b < 8; ++b) {
            const std::string head = mn + std::to_string(b) + ",";
            for (const char *r : kR)
                same(head + r);
            for (int d : kDisplacements) {
                same(head + idx("IX", d));
                same(head + idx("IY", d));
            }
        }
    }

    // Z180 test instructions.
    for (const char *r : kR)
        same(std::string("TST ") + r);
    for (const char *n : kBytes) {
        same(std::string("TST ") + n);
        same(std::string("TSTIO ") + n);
    }

    // Lower case reads the same.
    same("ld a,0ffh");
    same("bit 3,(iy-2)");
    return out;
}

// Rows whose bytes are the controller processor's own.
struct OwnRow {
    const char *line;
    const char *bytes;
};

// In the LCALL and LJP rows the address follows the opcode low byte first, and the final 03 is the
// XPC value the test sets before assembling. The mixed-case xPC checks that the name is matched
// without regard to case.
const OwnRow kOwnRows[] = {
    {"CPI", "ED 1A"},
    {"CPIR", "ED 1B"},
    {"LRET", "ED 45"},
    {"IM 0", "ED 40"},
    {"IM 1", "ED 48"},
    {"IM 2", "ED 50"},
    {"IM 3", "ED 58"},
    {"LCALL XPC,0", "CF 00 00 03"},
    {"LCALL XPC,0FFFFH", "CF FF FF 03"},
    {"LJP XPC,0", "C7 00 00 03"},
    {"LJP xPC,0FFFFH", "C7 FF FF 03"},
    {"IN (HL),(C)", "ED 70"},
    {"OUT (C),(HL)", "ED 71"},
    {"IN0 (HL),(0)", "ED 30 00"},
    {"OUT0 (255),(HL)", "ED 31 FF"},
};

// Returns an empty string when the tool is not on the search path; the test relies on that to
// decide whether to skip.
QString findTool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Success means the program started, ended by itself within 60 seconds and returned 0. On failure,
// errors receives what the tool wrote to standard error, which is empty if it never started.
bool runTool(const QString &program, const QStringList &args, QString *errors)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *errors = QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

// Assembles the lines with GNU as and returns the bytes of the text section (when
// `bytes` is given).
bool gnuAssemble(const std::vector<Line> &lines, QByteArray *bytes, QString *errors)
{
    // The folder and the files in it are deleted when this object goes out of scope, so the result
    // has to be read into memory before returning.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *errors = "no temporary folder";
        return false;
    }
    const QString source = dir.filePath("lines.s");
    const QString object = dir.filePath("lines.o");
    const QString binary = dir.filePath("lines.bin");
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const Line &l : lines)
        f.write(("\t" + l.gnu + "\n").c_str());
    // Closing writes out buffered text; without it the assembler could read a truncated source.
    f.close();
    if (!runTool(findTool("z80-unknown-coff-as"), {"-march=z180", "-o", object, source}, errors))
        return false;
    // The object file carries headers and other sections. Copying only .text as raw binary makes a
    // position in the file equal to a code offset, which the comparison depends on.
    if (!runTool(findTool("z80-unknown-coff-objcopy"), {"-O", "binary", "-j", ".text", object, binary}, errors))
        return false;
    // The probe call passes null because it only asks whether the tools accept the Z180 option, so
    // no output is read.
    if (!bytes)
        return true;
    QFile b(binary);
    if (!b.open(QIODevice::ReadOnly))
        return false;
    *bytes = b.readAll();
    return true;
}

} // namespace

TEST(GnuAsComparison, EveryRowAgreesWithGnuAsOrWithTheControllerProcessorBytes)
{
    const std::vector<Line> lines = buildLines();
    std::vector<std::uint8_t> buffer(64 * 1024);
    TAssembly180 as(buffer.data(), int(buffer.size()));
    std::set<int> rowsCovered;
    std::vector<int> offsets;
    for (const Line &l : lines) {
        // The offset must be taken before the line is assembled, so that it marks the first byte.
        // LDD takes two bytes, so offsets begin 0, 2.
        offsets.push_back(as.CodeSize());
        try {
            as.AssembleLine(l.ours);
        } catch (const EAsm180 &e) {
            FAIL() << l.ours << ": error " << e.TextId();
        }
        rowsCovered.insert(as.LastRowIndex());
    }
    const int total = as.CodeSize();

    for (const OwnRow &d : kOwnRows) {
        // A fresh assembler for each row puts the bytes at offset 0, and 8 bytes leave room for
        // the longest row, which has 4.
        std::vector<std::uint8_t> own(8);
        TAssembly180 doc(own.data(), int(own.size()));
        doc.SetXpcValue(3);
        const int n = doc.AssembleLine(d.line);
        EXPECT_EQ(hexBytes(own.data(), n), d.bytes) << d.line;
        rowsCovered.insert(doc.LastRowIndex());
    }
    // A set counts a row once however many lines used it, so equality means no row was left out.
    EXPECT_EQ(rowsCovered.size(), std::size_t(TProcessor180::kEncodingRows));

    if (findTool("z80-unknown-coff-as").isEmpty() || findTool("z80-unknown-coff-objcopy").isEmpty())
        GTEST_SKIP() << "GNU as for the Z80 target is not installed";
    // An empty source separates a tool that lacks Z180 support, which skips the test, from one
    // that rejects a line of the list, which fails it below.
    if (QString why; !gnuAssemble({}, nullptr, &why))
        GTEST_SKIP() << "GNU as for the Z80 target cannot assemble for the Z180: " << why.toStdString();

    QByteArray gnu;
    QString errors;
    ASSERT_TRUE(gnuAssemble(lines, &gnu, &errors)) << errors.toStdString();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int start = offsets[i];
        const int end = i + 1 < lines.size() ? offsets[i + 1] : total;
        const std::string ours = hexBytes(buffer.data() + start, end - start);
        // GNU's output may be shorter than ours, so the slice is cut at its end: with start 10,
        // end 12 and 11 bytes available, one byte is compared. A start beyond the end gives an
        // empty string, which shows up as a mismatch rather than a read past the data.
        const std::string theirs = start <= gnu.size()
            ? hexBytes(reinterpret_cast<const std::uint8_t *>(gnu.constData()) + start,
                       int(std::min<qsizetype>(end, gnu.size()) - start))
            : std::string();
        // Lines after the first difference are misaligned; stop at it.
        ASSERT_EQ(ours, theirs) << lines[i].ours << "  /  " << lines[i].gnu;
    }
    // The loop looks no further than our own total, so surplus bytes at the end of GNU's output
    // are caught only here.
    EXPECT_EQ(gnu.size(), total);
}
