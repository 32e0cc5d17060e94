#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace testdouble {

class ControllerDevice;

// Animates the operand memory of a ControllerDevice as a running program would, one
// step each time the test calls tick() (never by wall time): chosen digital inputs flip,
// chosen outputs follow an input, M and L counters step, D values ramp and R contacts
// blink. The digital images honour the device's force table as the controller does: a
// point forced on reads 1 and a point forced off reads 0 whatever the program did (on the
// later generations only while forcing is active, ControllerDevice::forcingActive).
//
// The images sit where a debugger finds them: for the second and third generations at
// the I/O map's image addresses plus its offsets (words 2 + 1 for the inputs, 5 + 4 for
// the outputs, force table at word 6); for the first generation in the program header
// (digital image at header word 306, input and output words at 308 and 314, force table
// at 318 with input and output entries at 320 and 326). seedImages() lays them out.
class OperandAnimator
{
public:
    // Where seedImages() puts the images.
    static constexpr uint16_t InputBase = 0x0400;  // later generations: + I/O map word 1
    static constexpr uint16_t OutputBase = 0x0440; // + I/O map word 4
    static constexpr uint16_t DigitalImageGI = 0x0500;
    static constexpr uint16_t ForceTableGI = 0x0600;
    static constexpr int InputWordsGI = 2, OutputWordsGI = 1;

    explicit OperandAnimator(ControllerDevice &device);

    // Lays out the digital images and (first generation) a program header that reads
    // them, with nothing forced, and writes the current state into them.
    void seedImages();

    // Digital points of each image the animation keeps.
    static constexpr int Points = 400;

    void flipInput(int point);
    // The points show the step count in binary, the first the lowest bit (inputs that
    // move while the animation runs, such as a module's); setInput holds one still.
    void countInputs(const QList<int> &points);
    // Holds a digital input on or off (it no longer flips) and writes the images; false
    // (nothing changed) for a point outside 0..Points-1.
    bool setInput(int point, bool on);
    void mirrorOutput(int output, int input);
    void countWord(int m, int step = 1);
    void countLong(int l, int step = 1);
    void rampReal(int d, float step);
    void blinkContact(int r);
    // A timer's accumulator: M `m` steps by one a tick while input `input` is on and
    // reads 0 while it is off. False (nothing added) for an M or an input the controller
    // does not have.
    bool timeWord(int m, int input);

    // While a loaded program runs, the animation moves the inputs only: the program
    // computes the rest and owns the images.
    void setInputsOnly(bool on) { m_inputsOnly = on; }
    bool inputsOnly() const { return m_inputsOnly; }

    void tick(int times = 1);
    int ticks() const { return m_ticks; }
    // Steps and held inputs so far: 0 while the field has not moved.
    int changes() const { return m_changes; }

    // What the program put on a point (before forcing) and what the image holds.
    bool programInput(int point) const;
    bool imageBit(bool output, int point) const;

private:
    struct Layout {
        uint16_t inputs = 0, outputs = 0, force = 0;
        int inputPoints = 0, outputPoints = 0;
        int outputForceWord = 0; // later generations: first force word of the outputs
        int outputEntryGI = 0;   // first generation: first force entry of the outputs
    };
    Layout layout() const;
    // -1 not forced, 0 forced off, 1 forced on.
    int forced(const Layout &l, const QByteArray &memory, bool output, int point) const;
    void writeImages();

    ControllerDevice &m_device;
    QByteArray m_inputs = QByteArray(Points, '\0');  // one byte a point, 0 or 1
    QByteArray m_outputs = QByteArray(Points, '\0');
    QList<int> m_flips;
    QList<std::pair<int, int>> m_counted; // {point, bit of the step count}
    QList<std::pair<int, int>> m_mirrors;
    QList<std::pair<int, int>> m_words, m_longs;
    QList<std::pair<int, float>> m_reals;
    QList<int> m_contacts;
    QList<std::pair<int, int>> m_timers;
    int m_ticks = 0;
    int m_changes = 0;
    bool m_inputsOnly = false;
};

} // namespace testdouble
