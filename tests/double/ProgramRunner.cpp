/*
 * Executes the program held in a simulated controller's memory on an emulated Z80 and keeps both
 * memories in step. A thread made by start() calls cycle() periodically: it builds CPU and layout
 * through prepare() when a program is present and asked to run, runs the startup code once, and
 * then scans, with exchange() merging changes in both directions around each run. Calls of the
 * program into the firmware hit traps, which routine() and routineGIII() answer in C++. CPU,
 * layout and shared copies have no lock, so cycle() must not run on two threads at once; inputs
 * are atomic, and error, scan time and routine list are under m_infoLock.
 */
#include "tests/double/ProgramRunner.h"

#include "comm/ProgramHeaderGI.h"
#include "korvel/compiler/tests/FirmwareArithmetic.h"
#include "support/ByteBuffer.h"
#include "tests/double/ControllerDevice.h"

#include <QHash>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#if KORVEL_HAVE_Z80HARNESS
#include "tests/emu/Z80Harness.h"
#else
// Without the emulator the runner never starts a program.
class Z80Harness
{
};
#endif

namespace testdouble {

namespace {

// Bytes per operand of types 0 to 3: R, M, D and L.
constexpr int kSizes[4] = {1, 2, 4, 4};
// writeInputs() indexes m_inputs by point without a check, so that array has to hold at least this
// many.
constexpr int kMaxPoints = 256;
constexpr long kScanSteps = 4000000; // instructions a scan may take before it counts as hung
constexpr uint16_t kLaterStackTop = 0xDF00;
// Bits of the device's status byte. Either of the two step bits makes scans wait for a step
// request.
constexpr uint8_t kPresent = 0x01, kRunning = 0x02, kStep = 0x0C;

using Clock = std::chrono::steady_clock;
// The firmware arithmetic the compiler's emulator tests check the code against.
using CodeGenTest::bitsOf;
using CodeGenTest::floatOf;
using CodeGenTest::floatOperation;
using CodeGenTest::intOf;
using CodeGenTest::intOperation;

uint16_t u16(const QByteArray &b, int at)
{
    return LeReader(b).u16At(at);
}

uint32_t u32(const QByteArray &b, int at)
{
    return LeReader(b).u32At(at);
}

} // namespace

// What prepare() reads from the memory once and the rest uses: entry points, operand places and
// images. The inBytes and outBytes images hold a byte per point for the program, the packed ones a
// bit per point for the outside.
struct ProgramRunner::Layout {
    int generation = 1;
    uint32_t startup = 0, scan = 0;
    uint32_t codeStart = 0, codeSize = 0;
    int timeBaseMs = 100;
    ProgramHeaderGI header;            // first generation
    std::array<uint16_t, 4> bases {};  // later generations
    // The L count stays 0 in the second generation, which leaves that type out of all loops.
    std::array<int, 4> counts {};
    uint16_t inBytes = 0, inPacked = 0, outBytes = 0, outPacked = 0, force = 0;
    int inPoints = 0, outPoints = 0, outputForce = 0;
    uint16_t lStart = 0, lEnd = 0;
    // Hash of the code, by which cycle() recognises a program that has already failed.
    uint32_t signature = 0;
    quint64 farWrites = 0; // far memory's writes when the code was last compared
    // Later generations: the code area as it was read from far memory (empty when it lies
    // in the first 64 KB), and the bank the program runs from within it.
    QByteArray farCode;
    uint32_t runFrom = 0, runSize = 0;
};

ProgramRunner::ProgramRunner(ControllerDevice &device) : m_device(device)
{
    for (auto &i : m_inputs)
        i.store(0);
}

ProgramRunner::~ProgramRunner()
{
    // A std::thread that is still joinable when destroyed ends the process, so it is joined here.
    stop();
}

bool ProgramRunner::available()
{
#if KORVEL_HAVE_Z80HARNESS
    return true;
#else
    return false;
#endif
}

void ProgramRunner::start(int periodMs)
{
    // A second start is ignored while the thread exists; stop() joins it and so permits a new one.
    if (m_thread.joinable() || !available())
        return;
    m_stop = false;
    m_thread = std::thread([this, periodMs] {
        auto next = Clock::now();
        while (!m_stop.load()) {
            cycle();
            // Counted from the planned time, not from the end of the cycle, so the length of a
            // scan does not stretch the period.
            next += std::chrono::milliseconds(std::max(1, periodMs));
            const auto now = Clock::now();
            // After an overrun the plan restarts from now. With a period of 10 ms and a cycle of
            // 35 ms, the next one follows at once, but the missed ones are not made up for in a
            // burst.
            if (next < now)
                next = now;
            std::this_thread::sleep_until(next);
        }
    });
}

// Waits for a cycle in progress to end. It must not be called from the runner's own thread, which
// cannot join itself.
void ProgramRunner::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Takes effect with the next writeInputs(); points out of range are ignored.
void ProgramRunner::setInput(int point, bool on)
{
    if (point >= 0 && point < int(m_inputs.size()))
        m_inputs[size_t(point)].store(on ? 1 : 0);
}

double ProgramRunner::lastScanMicros() const
{
    std::lock_guard g(m_infoLock);
    return m_scanMicros;
}

QString ProgramRunner::error() const
{
    std::lock_guard g(m_infoLock);
    return m_error;
}

QList<int> ProgramRunner::unemulatedRoutines() const
{
    std::lock_guard g(m_infoLock);
    return m_unemulated;
}

void ProgramRunner::fail(const QString &why)
{
    std::lock_guard g(m_infoLock);
    // The first error is kept, as later ones may just follow from it; cycle() clears it when a
    // program starts.
    if (m_error.isEmpty())
        m_error = why;
}

#if KORVEL_HAVE_Z80HARNESS

// Builds layout and CPU aside and installs them at the end, so a false return leaves the previous
// ones in place. With `fresh` false the operands and outputs keep the values found in `memory`.
bool ProgramRunner::prepare(const QByteArray &memory, bool fresh)
{
    auto l = std::make_unique<Layout>();
    const int g = m_device.generation();
    l->generation = g;
    auto cpu = std::make_unique<Z80Harness>();
    // Copies as much as the CPU's memory holds, so `memory` must be at least that large.
    std::memcpy(cpu->memory.data(), memory.constData(), cpu->memory.size());
    if (g == 1) {
        l->header = ProgramHeaderGI::DecodeWire(memory.mid(ControllerDevice::CodeStartGI, ProgramHeaderGI::WireSize));
        const ProgramHeaderGI &h = l->header;
        l->codeStart = ControllerDevice::CodeStartGI;
        l->codeSize = ControllerDevice::CodeSizeGI;
        // The start itself is excluded, as the header is there and not code.
        const auto inCode = [&](uint32_t a) { return a > l->codeStart && a < l->codeStart + l->codeSize; };
        if (!inCode(h.codeStart) || !inCode(h.scanStart))
            return false;
        l->startup = h.codeStart;
        l->scan = h.scanStart;
        static const int kResolution[5] = {100, 80, 60, 40, 20};
        // Flags of 40h give setting 2, a time base of 60 ms. Settings 5 to 7 have no entry and
        // take 100 ms.
        const int setting = (h.flags >> 5) & 7;
        l->timeBaseMs = setting <= 4 ? kResolution[setting] : 100;
        l->inBytes = h.blockClass[1].b;
        l->outBytes = h.blockClass[2].b;
        l->inPacked = h.ioImage[0].b;
        l->outPacked = h.ioImage[1].b;
        l->inPoints = std::min(h.ioImage[0].count * 16, kMaxPoints);
        l->outPoints = std::min(h.ioImage[1].count * 16, kMaxPoints);
        l->force = h.ioImage[2].b;
        // The outputs' force entries follow those of the inputs, so the input count is the first
        // output entry.
        l->outputForce = h.ioImage[2].count;
        // Each routine has an entry 4 bytes after the last. Reaching one runs the C++ routine in
        // place of firmware code.
        for (int id = 0; id < ControllerDevice::RoutineCount; ++id)
            cpu->setTrap(uint16_t(ControllerDevice::RoutinesGI + 4 * id), [this, id](Z80Harness &z) { routine(id, z); });
    } else {
        const bool third = g == 4;
        const QByteArray spec = memory.mid(ControllerDevice::SpecBase, 160);
        l->codeStart = u32(spec, third ? 24 : 20);
        l->codeSize = u32(spec, third ? 20 : 16);
        // A code area beyond the 64 KB the frames read as memory lies in far memory.
        l->farWrites = m_device.model().farWrites();
        QByteArray code;
        if (l->codeStart + l->codeSize <= uint32_t(memory.size())) {
            code = memory.mid(int(l->codeStart), int(l->codeSize));
        } else {
            const QByteArray far = m_device.model().farMemory();
            if (l->codeStart + l->codeSize <= uint32_t(far.size())) {
                code = far.mid(int(l->codeStart), int(l->codeSize));
                l->farCode = code;
            }
        }
        // The first 4096 bytes are the program base, so there must be more than that. The code is
        // still empty here when the area fits neither memory.
        if (l->codeSize <= 4096 || code.size() != int(l->codeSize))
            return false;
        const QByteArray base = code.left(128);
        l->startup = u32(base, third ? 92 : 72);
        l->scan = u32(base, third ? 100 : 80);
        const auto inCode = [&](uint32_t a) { return a >= l->codeStart + 4096 && a < l->codeStart + l->codeSize; };
        if (!inCode(l->startup) || !inCode(l->scan))
            return false;
        // The program base, then two banks: the one holding the scan is the one that runs.
        l->runSize = (l->codeSize - 4096) / 2;
        const uint32_t bankOne = l->codeStart + 4096 + l->runSize;
        l->runFrom = l->scan >= bankOne ? bankOne : l->codeStart + 4096;
        const int percent = uint8_t(base.at(third ? 30 : 31));
        l->timeBaseMs = percent > 0 ? percent : 100;
        for (int t = 0; t < 4; ++t) {
            if (t == 3 && !third)
                break;
            l->counts[size_t(t)] = std::min<int>(u16(spec, 2 * t), 4096);
            l->bases[size_t(t)] = u16(spec, (third ? 10 : 8) + 2 * t);
        }
        // timer() recognises a 32-bit accumulator by this range; in the second generation it stays
        // empty.
        if (third) {
            l->lStart = l->bases[3];
            l->lEnd = uint16_t(l->bases[3] + 4 * l->counts[3]);
        }
        const QByteArray io = memory.mid(u16(spec, third ? 41 : 36), 26);
        l->inPoints = std::min<int>(u16(io, 0), kMaxPoints);
        l->inBytes = u16(io, 4);
        // The packed bits are at an offset from the byte-per-point image. The sum is cut to 16
        // bits like an address.
        l->inPacked = uint16_t(u16(io, 4) + u16(io, 2));
        l->outPoints = std::min<int>(u16(io, 6), kMaxPoints);
        l->outBytes = u16(io, 10);
        l->outPacked = uint16_t(u16(io, 10) + u16(io, 8));
        l->force = u16(io, 12);
        l->outputForce = u16(io, 2) / 8;
        cpu->enableBanking();
        // The code goes to its physical address, from which runAt() reaches it through the bank
        // window.
        cpu->loadPhysical(l->codeStart, reinterpret_cast<const uint8_t *>(code.constData()), int(l->codeSize));
        l->signature = uint32_t(qHash(code));
        cpu->setStackTop(kLaterStackTop);
        if (third) {
            // The third generation names its jump table in the spec block, with entries 5 bytes
            // apart.
            const uint16_t table = u16(spec, 39);
            for (int id = 0; id < 30; ++id)
                cpu->setTrap(uint16_t(table + 5 * id), [this, id](Z80Harness &z) { routineGIII(id, z); });
        } else {
            for (int id = 0; id < ControllerDevice::RoutineCount; ++id)
                cpu->setTrap(uint16_t(ControllerDevice::RoutinesGII + 2 * id),
                             [this, id](Z80Harness &z) { routine(id, z); });
        }
    }
    if (g == 1)
        l->signature = uint32_t(qHash(memory.mid(int(l->codeStart), int(l->codeSize))));
    m_nominalMs = l->timeBaseMs;
    m_layout = std::move(l);
    m_cpu = std::move(cpu);
    // The same program goes on from its other bank: its operands must survive.
    if (!fresh)
        return true;
    // A program starts with its volatile operands and its outputs cleared.
    uint8_t *e = m_cpu->memory.data();
    // Done after the layout is installed, because operandCount() and operandAddress() read
    // m_layout.
    for (int t = 0; t < 4; ++t) {
        const int n = operandCount(t);
        for (int i = 0; i < n; ++i) {
            // Retained operands have the lowest numbers and keep their values. The index is
            // limited to 2 because L has no first-generation groups; its count is 0 there.
            if (g == 1 && i < m_layout->header.nvCounts[size_t(std::min(t, 2))])
                continue;
            const uint16_t a = operandAddress(t, i);
            for (int k = 0; k < kSizes[t]; ++k)
                e[uint16_t(a + k)] = 0;
        }
    }
    for (int p = 0; p < m_layout->outPoints; ++p)
        e[uint16_t(m_layout->outBytes + p)] = 0;
    return true;
}

// In the first generation each type has two groups, the even one volatile and the odd one
// retained, with the retained numbers first. With 10 retained M, M9 is 18 bytes into group 3 and
// M12 is 4 bytes into group 2. The number must be below operandCount().
uint16_t ProgramRunner::operandAddress(int type, int number) const
{
    const Layout &l = *m_layout;
    if (l.generation == 1) {
        const ProgramHeaderGI &h = l.header;
        const int retained = h.nvCounts[size_t(type)];
        if (number < retained)
            return uint16_t(h.groups[size_t(2 * type + 1)].start + kSizes[type] * number);
        return uint16_t(h.groups[size_t(2 * type)].start + kSizes[type] * (number - retained));
    }
    return uint16_t(l.bases[size_t(type)] + kSizes[type] * number);
}

// Capped at 4096 a type, so a damaged header cannot make the loops over operands run long.
int ProgramRunner::operandCount(int type) const
{
    const Layout &l = *m_layout;
    if (l.generation == 1) {
        if (type > 2)
            return 0;
        return std::min(l.header.groups[size_t(2 * type)].count + l.header.groups[size_t(2 * type + 1)].count, 4096);
    }
    return l.counts[size_t(type)];
}

// Gives -1 for not forced, 0 for forced off and 1 for forced on. It reads the CPU's memory, so a
// force written by a frame counts once exchange() has brought it in.
int ProgramRunner::forced(bool output, int point) const
{
    const Layout &l = *m_layout;
    const uint8_t *e = m_cpu->memory.data();
    if (l.generation == 1) {
        // With the outputs' entries starting at 2, output 20 is in entry 3, first pair, mask 10h.
        const int entry = point / 16 + (output ? l.outputForce : 0);
        const int bit = point % 16;
        const uint16_t pair = uint16_t(l.force + 4 * entry + (bit < 8 ? 0 : 2));
        const uint8_t mask = uint8_t(1u << (bit % 8));
        const bool a = e[pair] & mask, b = e[uint16_t(pair + 1)] & mask;
        if (a && b)
            return 1;
        return !a && !b ? 0 : -1;
    }
    // The table counts only while forcing is active.
    if (!ControllerDevice::forcingActive(l.generation, e, qsizetype(m_cpu->memory.size())))
        return -1;
    const int w = point / 8 + (output ? l.outputForce : 0);
    const uint8_t mask = uint8_t(1u << (point % 8));
    const bool low = e[uint16_t(l.force + 2 * w)] & mask, high = e[uint16_t(l.force + 2 * w + 1)] & mask;
    if (!low && high)
        return 1;
    return !low && !high ? 0 : -1;
}

// Fills both input images, so the program and an outside reader see the same forced values.
void ProgramRunner::writeInputs()
{
    const Layout &l = *m_layout;
    uint8_t *e = m_cpu->memory.data();
    const int per = l.generation == 1 ? 16 : 8;
    // The first generation stores whole words: 20 points take 4 bytes there and 3 in the later
    // generations.
    const int packedBytes = l.generation == 1 ? 2 * ((l.inPoints + 15) / 16) : (l.inPoints + 7) / 8;
    // Cleared first, since the loop below just sets bits and would leave those of the last scan.
    for (int k = 0; k < packedBytes; ++k)
        e[uint16_t(l.inPacked + k)] = 0;
    for (int p = 0; p < l.inPoints; ++p) {
        const int f = forced(false, p);
        const bool on = f < 0 ? m_inputs[size_t(p)].load() != 0 : f == 1;
        e[uint16_t(l.inBytes + p)] = on ? 0xFF : 0x00;
        if (on) {
            // Point 25 lands in byte 3 either way: 2 * 1 + 9 / 8 with words, 25 / 8 with bytes.
            const uint16_t at = uint16_t(l.inPacked + (per == 16 ? 2 * (p / 16) + (p % 16) / 8 : p / 8));
            e[at] = uint8_t(e[at] | (1u << (p % 8)));
        }
    }
}

// Forcing reaches just the packed image. The program's own output bytes keep what it computed, so
// releasing a force brings that value back.
void ProgramRunner::writeOutputs()
{
    const Layout &l = *m_layout;
    uint8_t *e = m_cpu->memory.data();
    const int per = l.generation == 1 ? 16 : 8;
    const int packedBytes = l.generation == 1 ? 2 * ((l.outPoints + 15) / 16) : (l.outPoints + 7) / 8;
    for (int k = 0; k < packedBytes; ++k)
        e[uint16_t(l.outPacked + k)] = 0;
    for (int p = 0; p < l.outPoints; ++p) {
        const int f = forced(true, p);
        const bool on = f < 0 ? e[uint16_t(l.outBytes + p)] != 0 : f == 1;
        if (on) {
            const uint16_t at = uint16_t(l.outPacked + (per == 16 ? 2 * (p / 16) + (p % 16) / 8 : p / 8));
            e[at] = uint8_t(e[at] | (1u << (p % 8)));
        }
    }
}

// Merges against the state both sides last agreed on. Where the device's byte differs from that, a
// frame wrote it and it goes into the program; otherwise a change of the program goes out. If
// shared was 5, the device has 7 and the program 6, both end with 7; had the device still 5, both
// would get 6. m_shared has to be filled to the memory's size before the first call.
void ProgramRunner::exchange()
{
    m_device.model().exchange([&](QByteArray &memory, std::array<QByteArray, 4> &operands) {
        uint8_t *e = m_cpu->memory.data();
        auto *m = reinterpret_cast<uint8_t *>(memory.data());
        const auto *p = reinterpret_cast<const uint8_t *>(m_shared.constData());
        // Operands written by frames go into the program (its memory and the shared copy,
        // so the memory pass below publishes them); what the program wrote goes out.
        for (int t = 0; t < 4; ++t) {
            const int n = std::min(operandCount(t), int(operands[size_t(t)].size() / kSizes[t]));
            QByteArray &ops = operands[size_t(t)];
            const QByteArray &was = m_sharedOperands[size_t(t)];
            for (int i = 0; i < n; ++i) {
                const int off = i * kSizes[t];
                const uint16_t a = operandAddress(t, i);
                // Compared as whole operands, so a value is not mixed from bytes of both sides. If
                // the sizes differ there is nothing to compare with, and the program's value goes
                // out.
                const bool external = was.size() == ops.size()
                                      && std::memcmp(ops.constData() + off, was.constData() + off, size_t(kSizes[t])) != 0;
                for (int k = 0; k < kSizes[t]; ++k) {
                    if (external)
                        e[uint16_t(a + k)] = uint8_t(ops[off + k]);
                    else
                        ops[off + k] = char(e[uint16_t(a + k)]);
                }
            }
            m_sharedOperands[size_t(t)] = ops;
        }
        for (int i = 0; i < int(memory.size()); ++i) {
            if (m[i] != p[i]) {
                e[i] = m[i];
                // Writes from outside into the code mean a new program. The program's own writes
                // there take the other branch and do not count.
                if (uint32_t(i) >= m_layout->codeStart && uint32_t(i) < m_layout->codeStart + m_layout->codeSize)
                    m_codeChanged = true;
            } else if (e[i] != m[i]) {
                m[i] = e[i];
            }
        }
        m_shared = memory;
    });
}

// Runs from `address` until the code returns, or fails after kScanSteps instructions; the CPU's
// error is then kept through fail().
bool ProgramRunner::runAt(uint32_t address)
{
    bool ok = false;
    if (m_layout->generation == 1) {
        ok = m_cpu->call(uint16_t(address), kScanSteps);
    } else {
        // Later generations see the code through a 4 KB window at E000h. Address 23456h becomes
        // bank 15h with offset E456h, as 15000h + E456h gives the address again.
        const uint8_t xpc = uint8_t((address - 0xE000) >> 12);
        ok = m_cpu->callFar(xpc, uint16_t(0xE000 + (address & 0xFFF)), kScanSteps);
    }
    if (!ok)
        fail(QString::asprintf("%s at %04Xh", m_cpu->lastError(), unsigned(m_cpu->lastPc())));
    return ok;
}

// One scan in controller order: inputs, program, outputs. After a failure cycle() drops the CPU
// without an exchange, so what that scan left does not reach the device.
bool ProgramRunner::runScan()
{
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    // Whole ticks of the clock are compared, so fractions are not lost between scans: at a base of
    // 100 ms, scans at 1050 and 1120 ms are one tick apart, and one at 1190 ms adds none.
    const int64_t tick = now / std::max(1, m_layout->timeBaseMs);
    // The first scan after a start or a stop counts no time, and a long gap is capped at 1000
    // ticks.
    m_ticks = int(m_lastTick < 0 ? 0 : std::min<int64_t>(tick - m_lastTick, 1000)) + m_pendingTicks;
    m_pendingTicks = 0;
    m_lastTick = tick;
    writeInputs();
    // Just the program is timed, not the copying of the images.
    const auto t0 = Clock::now();
    const bool ok = runAt(m_layout->scan);
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    {
        std::lock_guard g(m_infoLock);
        m_scanMicros = micros;
    }
    writeOutputs();
    if (ok)
        ++m_scans;
    return ok;
}

// Compares the write counter first, so the bytes are looked at just after something was written to
// far memory.
bool ProgramRunner::runningBankWritten()
{
    Layout &l = *m_layout;
    const quint64 writes = m_device.model().farWrites();
    if (writes == l.farWrites)
        return false;
    l.farWrites = writes;
    // Code in the first 64 KB is watched by exchange() instead.
    if (l.farCode.isEmpty())
        return false;
    // Pages of the other bank and the program base leave the running program as it is.
    const QByteArray far = m_device.model().farMemory();
    // farCode begins at the start of the code area, while far memory is indexed by the full
    // address; hence the different offsets.
    return far.size() < qsizetype(l.runFrom + l.runSize)
           || std::memcmp(far.constData() + l.runFrom, l.farCode.constData() + (l.runFrom - l.codeStart), l.runSize) != 0;
}

// Does one period's work. True means a program is active, also while it waits for a step request;
// false means none is running.
bool ProgramRunner::cycle()
{
    uint8_t flags = 0;
    QByteArray memory;
    // Read before the memory, so that a take that comes in between is seen next cycle.
    const ControllerDevice::ProgramTakes takes = m_device.programTakes();
    if (!m_cpu) {
        // Nothing runs: look whether a program is there and asked to run.
        m_device.model().exchange([&](QByteArray &mem, std::array<QByteArray, 4> &operands) {
            flags = uint8_t(mem.at(ControllerDevice::StatusBase));
            // Memory and operands are copied within one call, so they belong to the same moment.
            // `memory` stays empty unless a program is both present and running.
            if ((flags & (kPresent | kRunning)) == (kPresent | kRunning)) {
                memory = mem;
                for (int t = 0; t < 4; ++t)
                    m_sharedOperands[size_t(t)] = operands[size_t(t)];
            }
        });
        if (memory.isEmpty() || !prepare(memory)) {
            m_active = false;
            return false;
        }
        // Without this check a faulty program would run into its fault again at each restart.
        // Changed code has another signature and gets a new try.
        if (!error().isEmpty() && m_layout->signature == m_failedSignature) {
            // The program that failed is started again: it halts again at once.
            m_device.haltOnFault();
            m_cpu.reset();
            m_active = false;
            return false;
        }
        {
            std::lock_guard g(m_infoLock);
            m_error.clear();
        }
        // The merge base for exchange() must be this same snapshot, or differences would be taken
        // for writes by frames.
        m_shared = memory;
        m_lastTick = -1;
        m_codeChanged = false;
        m_takesChanged = takes.changed;
        m_takesUnchanged = takes.unchanged;
        if (!runAt(m_layout->startup)) {
            m_failedSignature = m_layout->signature;
            m_cpu.reset();
            m_active = false;
            m_device.haltOnFault();
            return false;
        }
        // Publishes what the startup code did. The exchange after it, also done at each later
        // cycle, brings in what frames wrote since.
        exchange();
    }
    exchange();
    flags = uint8_t(m_shared.at(ControllerDevice::StatusBase));
    if (m_layout->generation != 1) {
        if (takes.changed != m_takesChanged) {
            m_codeChanged = true; // a new program: it starts anew
        } else if (takes.unchanged != m_takesUnchanged) {
            // The same program from the bank its base now names, going on as it was.
            if (!prepare(m_shared, false))
                m_codeChanged = true;
        }
        m_takesChanged = takes.changed;
        m_takesUnchanged = takes.unchanged;
        if (!m_codeChanged && runningBankWritten())
            m_codeChanged = true;
    }
    // The CPU is dropped without an error, so the next cycle can prepare whatever is in memory by
    // then.
    if (m_codeChanged || !(flags & kPresent)) {
        // A new program (or none): started again when it is asked to run.
        m_cpu.reset();
        m_active = false;
        return false;
    }
    // Stopped, but the CPU is kept: running again goes on without the startup code. Resetting the
    // tick keeps the pause out of the timers.
    if (!(flags & kRunning)) {
        m_active = false;
        m_lastTick = -1;
        return false;
    }
    m_active = true;
    // In step mode each request pays for one scan. The wait between steps still counts as timer
    // ticks, up to the cap in runScan().
    if ((flags & kStep) && m_device.takeStepRequests() == 0)
        return true;
    if (!runScan()) {
        m_failedSignature = m_layout->signature;
        m_cpu.reset();
        m_active = false;
        m_device.haltOnFault();
        return false;
    }
    exchange();
    return true;
}

// ---- firmware routines ----------------------------------------------------------------

namespace {

// The firmware passes a float with its high word in BC: 1.0 is 3F80h in BC and 0000h in DE.
float bcde(Z80Harness &h)
{
    return floatOf((uint32_t(h.reg(Z80Harness::BC)) << 16) | h.reg(Z80Harness::DE));
}

void setBcde(Z80Harness &h, float f)
{
    h.setReg(Z80Harness::BC, uint16_t(bitsOf(f) >> 16));
    h.setReg(Z80Harness::DE, uint16_t(bitsOf(f)));
}

// The float the caller pushed (high word first), removed from the stack as the routine
// returns.
float popStacked(Z80Harness &h)
{
    // On entry the stack holds the return address, then the float's low and high words.
    const uint16_t sp = h.reg(Z80Harness::SP);
    const uint16_t ret = h.word(sp);
    const float f = floatOf(h.word(uint16_t(sp + 2)) | (uint32_t(h.word(uint16_t(sp + 4))) << 16));
    // The return address moves up over the high word, and SP follows by 4. The routine's return
    // then finds it on top with the float gone.
    h.setWord(uint16_t(sp + 4), ret);
    h.setReg(Z80Harness::SP, uint16_t(sp + 4));
    return f;
}

// Floats are in memory low word first, the order dwordAt() reads too.
void storeFloat(Z80Harness &h, uint16_t a, float f)
{
    h.setWord(a, uint16_t(bitsOf(f)));
    h.setWord(uint16_t(a + 2), uint16_t(bitsOf(f) >> 16));
}

uint32_t dwordAt(Z80Harness &h, uint16_t a)
{
    return h.word(a) | (uint32_t(h.word(uint16_t(a + 2))) << 16);
}

} // namespace

void ProgramRunner::timer(Z80Harness &h)
{
    // Record at HL: flags (80h a K preset in the record, C0h a Y preset), the address of
    // the accumulator, then the preset's address or value. The block's top input (B) is
    // the timed one: while it is on the accumulator counts time base ticks up to the
    // preset, while it is off the accumulator is 0; the lower input (A) off holds the
    // count. The output is on while the top input is on and the count is at the preset.
    const uint16_t record = h.reg(Z80Harness::HL);
    const bool enable = (h.reg(Z80Harness::BC) >> 8) != 0;
    const bool counting = h.a() != 0;
    const uint8_t flags = h.memory[record];
    const uint16_t acc = h.word(uint16_t(record + 1));
    // A Y preset or an accumulator within the L range makes the count 32 bits wide; otherwise it
    // is a signed word.
    const bool wide = flags == 0xC0 || (m_layout->lEnd > m_layout->lStart && acc >= m_layout->lStart && acc < m_layout->lEnd);
    int64_t preset = 0;
    // Tested before the 80h bit, which C0h contains as well.
    if (flags == 0xC0)
        preset = int32_t(dwordAt(h, uint16_t(record + 3)));
    else if (flags & 0x80)
        preset = int16_t(h.word(uint16_t(record + 3)));
    else
        preset = wide ? int64_t(int32_t(dwordAt(h, h.word(uint16_t(record + 3)))))
                      : int64_t(int16_t(h.word(h.word(uint16_t(record + 3)))));
    int64_t value = wide ? int64_t(int32_t(dwordAt(h, acc))) : int64_t(int16_t(h.word(acc)));
    if (!enable)
        value = 0;
    else if (counting && value < preset)
        value = std::min<int64_t>(value + m_ticks, preset);
    if (wide) {
        h.setWord(acc, uint16_t(uint32_t(value)));
        h.setWord(uint16_t(acc + 2), uint16_t(uint32_t(value) >> 16));
    } else {
        h.setWord(acc, uint16_t(int16_t(value)));
    }
    // A preset of 0 is reached at once, so the output follows the top input.
    h.setLogicA(enable && value >= preset ? 0xFF : 0x00);
}

// Translates number and selector into the numbers of routine(), so the arithmetic exists once.
// Routine 4 with selector 11h becomes 15, the second operation on words with a float result.
// Combinations without a match are noted as not emulated.
void ProgramRunner::routineGIII(int id, Z80Harness &h)
{
    // The third generation serves the arithmetic through one routine per operation with
    // a selector in A (word, word into float, float into word, float) and has the others
    // under other numbers.
    const int selector = h.a();
    switch (id) {
    case 0: return timer(h);
    case 3: case 4: case 5: case 6: {
        const int op = id - 3;
        switch (selector) {
        case 0x10: return routine(id, h);
        case 0x11: return routine(14 + op, h);
        case 0x20: return routine(18 + op, h);
        case 0x21: return routine(22 + op, h);
        default: break;
        }
        break;
    }
    case 7:
        if (selector >= 0x10 && selector <= 0x12)
            return routine(11 + selector - 0x10, h);
        // The float comparisons: equal, less and greater, in the same order as for words.
        if (selector >= 0x20 && selector <= 0x22)
            return routine(28 + selector - 0x20, h);
        break;
    case 8: return routine(26, h);
    case 10: return routine(27, h);
    case 16: return routine(39, h);
    case 17: return routine(42, h);
    case 18: return routine(53, h);
    case 19: return routine(54, h);
    default: break;
    }
    unemulated(id, h);
}

// Carries out the firmware routine on the CPU's registers and memory. The registers are read
// before any is changed, because some cases return their result in HL or BC and DE.
void ProgramRunner::routine(int id, Z80Harness &h)
{
    const int16_t hl = int16_t(h.reg(Z80Harness::HL));
    const int16_t de = int16_t(h.reg(Z80Harness::DE));
    const int16_t bc = int16_t(h.reg(Z80Harness::BC));
    const Layout &l = *m_layout;
    // A block of 16 points (R or O bytes) from a word and back.
    const auto points = [&](bool outputs, int first) {
        return [&, outputs, first](int i) -> uint8_t & {
            const uint16_t a = outputs ? uint16_t(l.outBytes + first + i) : operandAddress(0, first + i);
            return h.memory[a];
        };
    };
    if (id >= 3 && id <= 6) { // integers: (DE) = HL op BC
        h.setWord(uint16_t(de), uint16_t(intOperation(id - 3, hl, bc)));
        h.setLogicA(0xFF);
        return;
    }
    if (id >= 14 && id <= 25) {
        // Three groups of four operations: 14 to 17 words into a float, 18 to 21 floats into a
        // word, 22 to 25 floats into a float. Number 20 is index 6, so operation 2 of the second
        // group.
        const int index = id - 14;
        const int op = index % 4;
        if (index < 4) { // integers into a float at DE
            storeFloat(h, uint16_t(de), floatOperation(op, hl, bc));
        } else {
            const float b = bcde(h);
            // The pushed float is the left operand and the one in registers the right, which
            // matters to operations that are not symmetric. Popping it also balances the caller's
            // stack.
            const float a = popStacked(h);
            const float r = floatOperation(op, a, b);
            if (index < 8)
                h.setWord(uint16_t(hl), uint16_t(intOf(r)));
            else
                storeFloat(h, uint16_t(hl), r);
        }
        h.setLogicA(0xFF);
        return;
    }
    switch (id) {
    case 0: return timer(h);
    case 11: h.setLogicA(hl == de ? 0xFF : 0); return;
    // Both sides are signed words: FFFFh is -1 and therefore less than 1.
    case 12: h.setLogicA(hl < de ? 0xFF : 0); return;
    case 13: h.setLogicA(hl > de ? 0xFF : 0); return;
    case 26: setBcde(h, float(hl)); return;
    case 27: h.setReg(Z80Harness::HL, uint16_t(intOf(bcde(h)))); return;
    case 28: case 29: case 30: {
        const float b = bcde(h);
        // Popped in all three comparisons, whatever the outcome, as the caller leaves the removal
        // to the routine.
        const float a = popStacked(h);
        const bool r = id == 28 ? a == b : id == 29 ? a < b : a > b;
        h.setLogicA(r ? 0xFF : 0);
        return;
    }
    case 39: case 53: { // HL into the 16 outputs from O{BC} or the R contacts from R{BC}
        const auto at = points(id == 39, bc);
        // Bit 0 goes to the first point: with HL at 0005h and BC at 32, points 32 and 34 turn on
        // and the other 14 turn off.
        for (int i = 0; i < 16; ++i)
            at(i) = (uint16_t(hl) >> i) & 1 ? 0xFF : 0x00;
        h.setLogicA(0xFF);
        return;
    }
    case 42: case 54: { // the 16 outputs from O{HL} or R contacts from R{HL} into HL
        const auto at = points(id == 42, hl);
        uint16_t value = 0;
        for (int i = 0; i < 16; ++i)
            if (at(i))
                value = uint16_t(value | (1u << i));
        h.setReg(Z80Harness::HL, value);
        h.setLogicA(0xFF);
        return;
    }
    default: break;
    }
    unemulated(id, h);
}

void ProgramRunner::unemulated(int id, Z80Harness &h)
{
    // Not emulated: the call returns a true logic value and changes nothing.
    {
        std::lock_guard g(m_infoLock);
        // A routine called in each scan is listed once. In the third generation the number is that
        // of its own table.
        if (!m_unemulated.contains(id))
            m_unemulated.append(id);
    }
    h.setLogicA(0xFF);
}

#else

// These stand in when the emulator is not built in, so that the class still links. available() is
// false then and start() makes no thread.
bool ProgramRunner::prepare(const QByteArray &, bool) { return false; }
bool ProgramRunner::runningBankWritten() { return false; }
uint16_t ProgramRunner::operandAddress(int, int) const { return 0; }
int ProgramRunner::operandCount(int) const { return 0; }
int ProgramRunner::forced(bool, int) const { return -1; }
void ProgramRunner::writeInputs() {}
void ProgramRunner::writeOutputs() {}
void ProgramRunner::exchange() {}
bool ProgramRunner::runAt(uint32_t) { return false; }
bool ProgramRunner::runScan() { return false; }
bool ProgramRunner::cycle() { return false; }
void ProgramRunner::timer(Z80Harness &) {}
void ProgramRunner::routineGIII(int, Z80Harness &) {}
void ProgramRunner::routine(int, Z80Harness &) {}
void ProgramRunner::unemulated(int, Z80Harness &) {}

#endif

} // namespace testdouble
