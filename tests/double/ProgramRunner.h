#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class Z80Harness;

namespace testdouble {

class ControllerDevice;

// Runs the program loaded into a ControllerDevice as its controller would: the machine
// code in a Z180 emulator over the device's memory map, the start-up code once, then one
// scan after another while the status says the program runs (in step mode one scan per
// cycle asked for). Around each scan it does what the firmware does: the field inputs,
// with the force table applied (on the later generations while forcing is active), into
// the byte-per-point and packed input images; after
// the scan the packed output image from the program's outputs, forced points overridden.
// The firmware's library routines are traps: integer and float arithmetic, comparisons,
// conversions, the word moves to and from outputs and R contacts, and the timer on its
// time base (the controller's timer resolution). Routines not emulated return a true
// logic value without effect and are listed by unemulatedRoutines().
//
// The program's memory and operands are exchanged with the device's at every cycle under
// its lock: what a frame wrote since the last cycle (an operand edited, a point forced)
// goes into the program, what the program wrote goes to the device, so the debugger reads
// and changes the running program.
//
// The later generations keep two program banks: a load writes the bank the program does
// not run from and the program base while the program goes on scanning from its own
// bank. Only the command that tells the controller to take the program changes what
// runs: 128 (changed) starts the new program anew, 129 (unchanged) goes on with the same
// state from the bank the base now names. Code written into the bank that runs changes
// the program at once, as it would on the controller.
class ProgramRunner
{
public:
    explicit ProgramRunner(ControllerDevice &device);
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner &) = delete;
    ProgramRunner &operator=(const ProgramRunner &) = delete;

    // Whether the emulator is part of this build.
    static bool available();

    // A thread that runs a cycle every `periodMs` milliseconds; stop() ends it.
    void start(int periodMs = 10);
    void stop();

    // A digital input of the field (before forcing).
    void setInput(int point, bool on);

    // One cycle on the caller's thread: exchange, scan when the program runs, exchange.
    // False when there is no program to run or the program failed (error()).
    bool cycle();
    // Whether a loaded program is started and running (the animation then moves inputs only).
    bool active() const { return m_active.load(); }
    long scans() const { return m_scans.load(); }
    // Microseconds the last scan took in the emulator.
    double lastScanMicros() const;
    QString error() const;
    // Routines the program called that are not emulated: first and second generation
    // routine numbers, third generation jump-table entries.
    QList<int> unemulatedRoutines() const;

    // The scan setting the running program carries, in ms: the period in which the
    // controller scans it and the time base of its timers (0 before a program started).
    int nominalScanMs() const { return m_nominalMs.load(); }
    // For the benchmark: the time base ticks the next scan sees.
    void addTicks(int ticks) { m_pendingTicks += ticks; }

private:
    struct Layout;
    // `fresh`: a program that starts, its volatile operands and outputs cleared; otherwise
    // the same program taken from another bank with its state as it is.
    bool prepare(const QByteArray &memory, bool fresh = true);
    // Whether the bank the program runs from was written since the code was read.
    bool runningBankWritten();
    void exchange();
    bool runScan();
    void writeInputs();
    void writeOutputs();
    void routine(int id, Z80Harness &h);
    void routineGIII(int id, Z80Harness &h);
    void timer(Z80Harness &h);
    void unemulated(int id, Z80Harness &h);
    uint16_t operandAddress(int type, int number) const;
    int operandCount(int type) const;
    // -1 not forced, 0 forced off, 1 forced on.
    int forced(bool output, int point) const;
    bool runAt(uint32_t address);
    void fail(const QString &why);

    ControllerDevice &m_device;
    std::unique_ptr<Z80Harness> m_cpu;
    std::unique_ptr<Layout> m_layout;
    // What the device and the program agreed on at the last exchange.
    QByteArray m_shared;
    std::array<QByteArray, 4> m_sharedOperands;
    bool m_codeChanged = false;
    // The device's program takes (128 and 129) the running program knows of.
    int m_takesChanged = 0, m_takesUnchanged = 0;
    uint32_t m_failedSignature = 0;
    std::array<std::atomic<uint8_t>, 256> m_inputs {};
    std::atomic<bool> m_active {false};
    std::atomic<long> m_scans {0};
    std::atomic<int> m_nominalMs {0};
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
    int64_t m_lastTick = -1;
    int m_pendingTicks = 0;
    int m_ticks = 0;
    mutable std::mutex m_infoLock;
    QString m_error;
    QList<int> m_unemulated;
    double m_scanMicros = 0;
};

} // namespace testdouble
