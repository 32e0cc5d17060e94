// bench-libs: compiler app ladder support comm testdouble
//
// The controller double's scan time for the 3000-line program of each generation (the
// program of bench_codegen1, every element kind and operand class): the program is
// compiled against the double's own records through the code-image drivers, laid into
// the double's memory where the load puts it, started, and scanned in the emulator as
// the double's program runner does it while it serves frames. The figure is the wall
// time of one scan (the firmware's work around it included: images, forcing, timers),
// min/median/max and the spread (90th minus 10th percentile) of 200 scans, against the
// controller's nominal scan: the scan setting the program carries (100 ms for a new
// project), the period in which the controller's firmware scans it and counts its
// timers. Firmware routines the double does not emulate are named. Usage: bench_double_scan [lines]

#include "bench/BenchFigures.h"
#include "bench/ChainProgram.h"
#include "comm/TCodeGeneration.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/compiler/TCodeGen.h"
#include "korvel/compiler/TCodeGenGII.h"
#include "korvel/compiler/TLadPosfix.h"
#include "korvel/compiler/tests/RecordedBases.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "support/ByteBuffer.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/ProgramRunner.h"
#include "bench/support/IoModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using testdouble::ControllerDevice;
using testdouble::ProgramRunner;

namespace {


struct Target {
    const char *name;
    int generation; // of the double: 1..4
    int model;
    std::initializer_list<int32_t> modules;
};

const Target kTargets[] = {
    {"first generation, model 500", 1, 500, {}},
    {"second generation, model 900", 2, 900, {108900000, 108500000}},
    {"second generation dual-port, model 900", 3, 900, {108900000, 108500000}},
    {"third generation, model 902", 4, 902, {108900000, 108500000}},
};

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
    const bool apart = target.generation == 4;
    c.racks[0].modules[0].kind = apart ? 5001 : 5002;
    ModuleConfigStruct &m = c.racks[0].modules[apart ? 1 : 0];
    if (apart)
        m.kind = 5003;
    benchproject::fillIoChannels(m);
    if (target.generation != 1)
        project.Descriptor().permissionMask = 0xFFFF;
}

// The records a first-generation double reports to the compiler.
ControllerRecordsGI recordsGI()
{
    ControllerRecordsGI c;
    ProgramInfoGI &info = c.programInfo;
    info.firmwareMajor = 1;
    info.firmwareMinor = 5;
    info.codeStart = ControllerDevice::CodeStartGI;
    info.codeSize = ControllerDevice::CodeSizeGI;
    info.ramStart = ControllerDevice::RamStartGI;
    info.ramSize = ControllerDevice::RamSizeGI;
    info.nvStart = ControllerDevice::NvStartGI;
    info.nvSize = ControllerDevice::NvSizeGI;
    c.statusRecord = QByteArray(14, char(0x81));
    LeWriter w(c.codeGenInfo);
    for (int id = 0; id < ControllerDevice::RoutineCount; ++id)
        w.u16(uint16_t(ControllerDevice::RoutinesGI + 4 * id));
    c.identification = QByteArray(128, '\0');
    LeWriter(c.identification).setU32(16, 4);
    return c;
}

// Compiles the program for `target` and lays it into the double's memory as the load
// does; false with a message when that fails.
bool compileInto(ControllerDevice &device, TAppProgram &project, const Target &target, const QString &base)
{
    try {
        TLadPosfix posfix(*project.Env());
        if (posfix.ProcessProgram(base + "LBF") != 0) {
            std::fprintf(stderr, "%s: postfix failed\n", target.name);
            return false;
        }
        if (target.generation == 1) {
            TCodeGen gen(posfix.PostfixFileName(), base + "LBF", project, recordsGI());
            gen.SetPostfixData(posfix.PostfixData());
            gen.GenerateProgram(QString(), nullptr, false);
            device.model().setMemory(ControllerDevice::CodeStartGI,
                                     QByteArray(reinterpret_cast<const char *>(gen.Image().data()), gen.ImageLength()));
            device.model().setMemory(ControllerDevice::CodeStartGI, gen.Header().EncodeWire());
            return true;
        }
        // The double's bases as its frames report them, its modules named by catalogue id.
        const QByteArray memory = device.model().memory();
        const bool third = target.generation == 4;
        LaterGenTest::RecordedBases bases;
        bases.generation = target.generation;
        bases.ident = LaterGenTest::identification(target.model, 2000);
        bases.spec = third ? LaterGenTest::specGIII() : LaterGenTest::specGII();
        QByteArray spec = memory.mid(ControllerDevice::SpecBase, third ? 45 : 39);
        // A code area of 192 KB in far memory, room for the program's banks.
        LeWriter(spec).setU32(third ? 20 : 16, 0x30000);
        LeWriter(spec).setU32(third ? 24 : 20, 0x10000);
        device.model().setMemory(ControllerDevice::SpecBase, spec);
        bases.spec.replace(0, third ? 44 : 38, spec.left(third ? 44 : 38));
        // Analog images for the program's E and S operands, free bytes after the digital ones.
        bases.io = memory.mid(ControllerDevice::IoMap, 26);
        LeWriter io(bases.io);
        io.setU16(14, 8);
        io.setU16(18, 0x0480);
        io.setU16(20, 2);
        io.setU16(24, 0x04C0);
        device.model().setMemory(ControllerDevice::IoMap, bases.io);
        bases.memoryMap = third ? LaterGenTest::directoryGIII() : memory.mid(ControllerDevice::MemoryMap, 128);
        std::unique_ptr<TCodeGenLater> gen;
        if (third)
            gen = std::make_unique<TCodeGenGIII>(posfix.PostfixFileName(), base + "LBF", project, bases);
        else
            gen = std::make_unique<TCodeGenGII>(posfix.PostfixFileName(), base + "LBF", project, bases);
        gen->SetPostfixData(posfix.PostfixData());
        gen->WriteBinaryLadderFile(base + "BLC");
        TCodeGeneration reader;
        CodeFileHeader header;
        qint64 length = 0;
        int status = 0;
        if (reader.ReadCodeFileHeader(base + "BLC", header, length) != 0)
            return false;
        const QByteArray body = reader.ReadCodeFileBody(base + "BLC", length, status);
        for (int i = 0; i < header.blockCount && status == 0; ++i) {
            const CodeBlockDescriptor &b = header.blocks[size_t(i)];
            const QByteArray bytes = body.mid(header.BlockOffset(i), b.length);
            if (b.loadAddress >= 0 && b.loadAddress + b.length <= 0x10000)
                device.model().setMemory(b.loadAddress, bytes);
            else if (b.loadAddress >= 0)
                device.model().setFarMemory(b.loadAddress % testdouble::ControllerModel::FarMemorySize, bytes);
        }
        return status == 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: compile failed: %s\n", target.name, e.what());
        return false;
    }
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(20, QString::fromLatin1(argv[1]).toInt()) : 3000;
    if (!ProgramRunner::available()) {
        std::fprintf(stderr, "the double was built without its emulator\n");
        return 1;
    }
    QTemporaryDir dir;
    TGlobEnv *env = GetGlobEnv();
    env->WorkDir = QDir::toNativeSeparators(dir.path()) + QDir::separator();
    const QString base = env->WorkDir + QStringLiteral("KORVEL_WP.");
    constexpr int kScans = 200;
    std::printf("double scan of a %d-line program, %d scans (ms: min median max, spread p90-p10)\n", lines, kScans);
    benchfigures::printInstructionsNote("bench_double_scan");
    for (const Target &target : kTargets) {
        env->Generation = target.generation == 3 ? 2 : target.generation;
        TAppProgram project(*env, GetAppContext());
        project.New(QString());
        configure(project, target);
        TBaseLadderProg ladder;
        LadderPicture::draw(ladder, 0, benchprogram::chain(lines, target.generation != 1));
        TOperandDescription descriptions;
        for (int k = 0; k < 10; ++k)
            descriptions.SetConstant(128, k, QString::number(k + 1), 0, k + 1);
        descriptions.SetConstant(512, 1, QStringLiteral("1.5"), 0, 0x3FC00000);
        if (ladder.Save(base + "LBF") != 0 || descriptions.Save(base + "ODF") != 0)
            return 1;
        ControllerDevice device(target.generation);
        if (!compileInto(device, project, target, base))
            return 1;
        device.setStatusFlags(0x03); // loaded and running
        ProgramRunner runner(device);
        std::vector<double> scans;
        const QByteArray section = QByteArray(target.name) + ": scan";
        for (int i = 0; i < kScans + 1; ++i) {
            runner.setInput(i % 16, i % 3 == 0);
            runner.addTicks(1);
            bool ran = false;
            {
                // The first cycle also starts the program: only the later ones are counted.
                std::optional<benchfigures::CountedSection> counted;
                if (i > 0)
                    counted.emplace(section.constData());
                ran = runner.cycle();
            }
            if (!ran) {
                std::fprintf(stderr, "%s: the program did not run: %s\n", target.name, qPrintable(runner.error()));
                return 1;
            }
            if (i > 0) // the first cycle also starts the program
                scans.push_back(runner.lastScanMicros() / 1000.0);
        }
        const double nominal = runner.nominalScanMs();
        const double median = percentile(scans, 0.5);
        std::printf("%s\n  scan %7.3f %7.3f %7.3f  spread %6.3f ms; nominal scan %.0f ms; ratio %.4f\n", target.name,
                    *std::min_element(scans.begin(), scans.end()), median,
                    *std::max_element(scans.begin(), scans.end()), percentile(scans, 0.9) - percentile(scans, 0.1),
                    nominal, median / nominal);
        QStringList routines;
        for (int id : runner.unemulatedRoutines())
            routines << QString::number(id);
        if (!routines.isEmpty())
            std::printf("  firmware routines not emulated (a true logic value, no effect): %s\n",
                        qPrintable(routines.join(QLatin1String(", "))));
    }
    return 0;
}
