// bench-libs: compiler app ladder support comm
//
// Compiles a 3000-line first-generation ladder program with every element kind and
// operand class the first generation compiles (postfix and code generation), writes
// the assembly listing, has GNU as for the Z80 target assemble the listing's lines in
// the same run and prints the compile time as a ratio to it. The same program without
// the first generation's own elements is then compiled, both banks, for the two
// second-generation variants and the third generation over recorded controller bases,
// each against GNU as on its listings. Usage: bench_codegen1 [lines]

#include "korvel/project/TAppProgram.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/compiler/EAsm180.h"
#include "korvel/compiler/EBaseCodeGen.h"
#include "korvel/compiler/ECodeGen.h"
#include "korvel/compiler/TCodeGen.h"
#include "korvel/compiler/TLadPosfix.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/compiler/tests/RecordedBases.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "support/ByteBuffer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstdio>

namespace {

// Rungs that together use every element kind the first generation compiles; `later`:
// without the elements the later generations dropped, analog output 0 only.
QStringList program(int lines, bool later = false)
{
    const QStringList rungs[] = {
        {"NOC=R1 NCC=I2 NOC=O3 - - - - - - RLY=O4"},
        {"NOC=R5 NCC=R6| - - - - - - - RLY=R7", "NOC=I8 NOC=I9"},
        {"NOC=I1 - - - - - - -| - CFP=R10", ". . . . . . . . - RLY=R11"},
        {"NOC=I3 - - - - - - - - CFT=R12"},
        {"NOC=I4 - - - - - - - - SEF=R13"},
        {"NOC=I5 - - - - - - - - REF=R14"},
        {"NOC=I6 - - - - - - - - EFS=R15"},
        {"NOC=I7 - - - - - - - - EFR=R15"},
        {"NOC=R20 EQU=M1 LES=D2 - - - - - - RLY=R21", ". :=K3 :=Q1"},
        {"NOC=R22 ADD=M1 - - - - - - - RLY=R23", ". :=M2", ". :=M3"},
        {"NOC=R24 MUL=D1 - - - - - - - RLY=R25", ". :=Q1", ". :=D4"},
        {"NOC=R26 DIV=M5 - - - - - - - RLY=R27", ". :=D2", ". :=D6"},
        {"NOC=R28 MOV=M7 - - - - - - - RLY=R29", ". :=O0"},
        {"NOC=R30 MOV=R32 - - - - - - - RLY=R31", ". :=M8"},
        {"NOC=R33 MOV=E1 - - - - - - - RLY=R34", ". :=S1"},
        {"NOC=R35 MOV=M9 - - - - - - - RLY=R36", ". :=D7"},
        {"NOC=R37 AND=M1 SHL=M2 - - - - - - RLY=R38", ". :=K2 :=K3", ". :=M10 :=M11"},
        {"NOC=R39 XOR=M3 SHR=M4 - - - - - - RLY=R40", ". :=M12 :=M5", ". :=M13 :=M14"},
        {"NOC=R41 TST=M1 SWP=M2 - - - - - - RLY=R42", ". :=K4 :=D3"},
        {"- TMR=M20 - - - - - - - RLY=R43", "NOC=R44 :=K5"},
        {"- UPC=M21 - - - - - - - RLY=R45", "NOC=R46 :=M22"},
        {"- UDC=M23 - - - - - - - RLY=R47", "NOC=R48 :=K6", "NOC=R49 :"},
        {"NOC=R50 SQR=D8 EXP=D9 - - - - - - RLY=R51", ". :=D10 :=D11"},
        {"NOC=R52 POW=Q1 - - - - - - - RLY=R53", ". :=D12", ". :=D13"},
        {"NOC=R54 FIL=M30 MVX=M31 - - - - - - RLY=R55", ". :=K7 :=M32", ". :=K8 :=K9"},
        {"NOC=R56 CTS=M33 - - - - - - - RLY=R57", ". :=M34"},
        {"NOC=I10 - - - - - - - - MRL", "NOC=R58 - - - - - - - - RLY=R59", "- - - - - - - - - EMR"},
    };
    QStringList rows;
    if (lines < 0) {
        // Checks each rung alone (a rung the front end refuses names itself).
        for (const QStringList &r : rungs) {
            TLadPosfix posfix;
            LadderPicture::draw(posfix, 0, r + QStringList{QStringLiteral("- - - - - - - - - ENP")});
            try {
                posfix.ProcessProgram();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(r.join(" / ")), e.what());
            }
        }
        return rows;
    }
    // Plain contact rungs between the others keep the code of 3000 lines inside the
    // program area.
    for (int i = 0; rows.size() + 4 < lines; ++i) {
        QStringList rung = rungs[i % std::size(rungs)];
        if (later && rung.first().contains(QLatin1String("CTS=")))
            continue;
        if (later)
            rung.replaceInStrings(QStringLiteral(":=S1"), QStringLiteral(":=S0"));
        rows << rung;
        for (int k = 0; k < 3; ++k)
            rows << QStringLiteral("NOC=R%1 - - - - - - - - RLY=R%2").arg(60 + (i + k) % 100).arg(200 + (i + k) % 100);
    }
    rows << QStringLiteral("- - - - - - - - - ENP");
    return rows;
}

// A listing line as GNU as source: labels "Lnnnnn", hexadecimal numbers with a leading
// digit, the accumulator operand of the logic operations implied.
QByteArray gnuSource(const QByteArray &listing)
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
            out += "L" + m.captured(1).toLatin1() + ":\n";
            continue;
        }
        const auto m = instruction.match(line);
        if (!m.hasMatch())
            continue;
        QString text = m.captured(1);
        text.replace(labelRef, QStringLiteral("L\\1"));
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString as = QStandardPaths::findExecutable("z80-unknown-coff-as");
    if (as.isEmpty()) {
        std::fprintf(stderr, "GNU as for the Z80 target is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    TGlobEnv *env = GetGlobEnv();
    env->WorkDir = QDir::toNativeSeparators(dir.path()) + QDir::separator();
    env->Generation = 1;
    TAppProgram project(env);
    project.New(QString());
    CtrlConfigStruct &c = project.Descriptor().ctrl;
    c.modelCode = 500;
    c.rackCount = 1;
    c.racks[0].moduleCount = 1;
    ModuleConfigStruct &m = c.racks[0].modules[0];
    m.kind = 5002;
    int n = 0;
    for (int kind : {4001, 4002, 4003, 4004})
        for (int i = 0; i < (kind <= 4002 ? 16 : 2); ++i)
            m.channels[size_t(n++)].kind = kind;
    m.channelCount = n;

    if (argc > 1 && QByteArray(argv[1]) == "--check") {
        program(-1);
        return 0;
    }
    const QStringList rows = program(argc > 1 ? std::max(10, std::atoi(argv[1])) : 3000);
    TBaseLadderProg ladder;
    LadderPicture::draw(ladder, 0, rows);
    TOperandDescription descriptions;
    for (int k = 0; k < 10; ++k)
        descriptions.SetConstant(128, k, QString::number(k + 1), 0, k + 1);
    descriptions.SetConstant(512, 1, QStringLiteral("1.5"), 0, 0x3FC00000);
    const QString base = env->WorkDir + QStringLiteral("KORVEL_WP.");
    if (ladder.Save(base + "LBF") != 0 || descriptions.Save(base + "ODF") != 0)
        return 1;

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

    constexpr int kRuns = 5;
    qint64 ours = -1;
    qint64 generation = -1;
    int imageLength = 0;
    const QString listing = dir.filePath("bench.lst");
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        try {
            TLadPosfix posfix;
            LadderPicture::draw(posfix, 0, rows);
            if (posfix.ProcessProgram() != 0)
                return 1;
            QElapsedTimer g;
            g.start();
            TCodeGen gen(posfix.PostfixFileName(), base + "LBF", project, controller);
            gen.GenerateProgram(listing, nullptr, true);
            imageLength = gen.ImageLength();
            const qint64 ns = g.nsecsElapsed();
            generation = generation < 0 ? ns : std::min(generation, ns);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "compile failed: %s\n", e.what());
            return 1;
        }
        const qint64 ns = t.nsecsElapsed();
        ours = ours < 0 ? ns : std::min(ours, ns);
    }

    QFile l(listing);
    if (!l.open(QIODevice::ReadOnly))
        return 1;
    const QString source = dir.filePath("bench.s");
    {
        QFile s(source);
        if (!s.open(QIODevice::WriteOnly))
            return 1;
        s.write(gnuSource(l.readAll()));
    }
    qint64 gnu = -1;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(as, {"-march=z180", "-o", dir.filePath("bench.o"), source});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::fprintf(stderr, "GNU as failed: %s\n", p.readAllStandardError().left(600).constData());
            QFile s(source);
            if (s.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "%s\n", s.read(400).constData());
            return 1;
        }
        const qint64 ns = t.nsecsElapsed();
        gnu = gnu < 0 ? ns : std::min(gnu, ns);
    }
    std::printf("ladder lines: %d, image bytes: %d\n", int(rows.size()), imageLength);
    std::printf("compile (postfix, allocation, code, tables, file): %.2f ms\n", double(ours) / 1e6);
    std::printf("  of which code generation and file:               %.2f ms\n", double(generation) / 1e6);
    std::printf("GNU as on the listing:                             %.2f ms\n", double(gnu) / 1e6);
    std::printf("ratio compile / GNU as: %.2f\n", double(ours) / double(std::max<qint64>(gnu, 1)));

    // The later generations: both banks of the program without the dropped elements.
    struct Target {
        const char *name;
        int model;
        std::initializer_list<int32_t> modules;
        std::initializer_list<int> catalogue;
        bool third;
    };
    const Target targets[] = {
        {"second generation, model 900", 900, {108900000, 108500000}, {19, 35}, false},
        {"second generation, FCT variant", 700, {107300000, 107570000}, {144, 208}, false},
        {"third generation, model 902", 902, {108900000, 108500000}, {19, 35}, true},
    };
    const QStringList laterRows = program(argc > 1 ? std::max(10, std::atoi(argv[1])) : 3000, true);
    TBaseLadderProg laterLadder;
    LadderPicture::draw(laterLadder, 0, laterRows);
    if (laterLadder.Save(base + "LBF") != 0)
        return 1;
    for (const Target &target : targets) {
        CtrlConfigStruct &cfg = project.Descriptor().ctrl;
        cfg = CtrlConfigStruct();
        cfg.modelCode = target.model;
        cfg.rackCount = 1;
        cfg.racks[0].moduleCount = int32_t(target.modules.size());
        int slot = 0;
        for (int32_t code : target.modules) {
            cfg.racks[0].modules[size_t(slot)].code = code;
            cfg.racks[0].modules[size_t(slot)].slot = slot;
            ++slot;
        }
        project.Descriptor().permissionMask = 0xFFFF;
        LaterGenTest::RecordedBases bases = target.third ? LaterGenTest::basesGIII(target.model, 2000)
                                                         : LaterGenTest::basesGII(target.model, 2000, target.catalogue);
        qint64 later = -1;
        QByteArray banks[2];
        int lengths[2] = {};
        for (int i = 0; i < kRuns; ++i) {
            QElapsedTimer t;
            t.start();
            try {
                TLadPosfix posfix;
                LadderPicture::draw(posfix, 0, laterRows);
                if (posfix.ProcessProgram() != 0)
                    return 1;
                std::unique_ptr<TCodeGenLater> gen;
                if (target.third)
                    gen = std::make_unique<TCodeGenGIII>(posfix.PostfixFileName(), base + "LBF", project, bases);
                else
                    gen = std::make_unique<TCodeGenGII>(posfix.PostfixFileName(), base + "LBF", project, bases);
                for (int bank = 0; bank < 2; ++bank) {
                    gen->SetListingName(listing);
                    gen->GenerateBank(bank, lengths[bank]);
                    QFile bankListing(listing);
                    if (bankListing.open(QIODevice::ReadOnly))
                        banks[bank] = bankListing.readAll();
                }
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s: compile failed: %s\n", target.name, e.what());
                return 1;
            }
            const qint64 ns = t.nsecsElapsed();
            later = later < 0 ? ns : std::min(later, ns);
        }
        // Each bank's listing assembled on its own, as the two banks share their labels.
        qint64 gnuLater = 0;
        for (const QByteArray &bankListing : banks) {
            QFile s(source);
            if (!s.open(QIODevice::WriteOnly))
                return 1;
            s.write(gnuSource(bankListing));
            s.close();
            qint64 best = -1;
            for (int i = 0; i < kRuns; ++i) {
                QElapsedTimer t;
                t.start();
                QProcess p;
                p.start(as, {"-march=z180", "-o", dir.filePath("bench.o"), source});
                if (!p.waitForFinished(600000) || p.exitCode() != 0) {
                    std::fprintf(stderr, "%s: GNU as failed: %s\n", target.name,
                                 p.readAllStandardError().left(600).constData());
                    return 1;
                }
                const qint64 ns = t.nsecsElapsed();
                best = best < 0 ? ns : std::min(best, ns);
            }
            gnuLater += best;
        }
        std::printf("%s: image bytes %d and %d, compile both banks %.2f ms, GNU as %.2f ms, ratio %.2f\n",
                    target.name, lengths[0], lengths[1], double(later) / 1e6, double(gnuLater) / 1e6,
                    double(later) / double(std::max<qint64>(gnuLater, 1)));
    }
    return 0;
}
