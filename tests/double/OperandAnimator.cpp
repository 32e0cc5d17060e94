/*
 * Steps a simulated controller's operands and packs its digital points into the memory images that
 * a debugger reads. The registering methods just collect what should move; tick() applies those
 * lists to the byte-per-point arrays and the model's operand areas, and writeImages() then packs
 * the points into bits with the force table laid over them. Image addresses come from layout(),
 * which derives them from device memory at each call, so a rewritten header or I/O map takes
 * effect at once. In inputs-only mode tick() and setInput() change the input array alone and leave
 * the images to the running program.
 */
#include "tests/double/OperandAnimator.h"

#include "comm/ProgramHeaderGI.h"
#include "support/ByteBuffer.h"
#include "tests/double/ControllerDevice.h"

#include <algorithm>
#include <cstring>

namespace testdouble {

namespace {

uint16_t word(const QByteArray &b, int at)
{
    return LeReader(b).u16At(at);
}

// Whether element `i` of `size` bytes lies inside `area` (in 64 bits: a large index
// must not wrap into range).
bool fits(int i, int size, const QByteArray &area)
{
    // For 2-byte elements in 400 bytes, index 199 ends at byte 400 and fits, while index 200 would
    // end at 402.
    return i >= 0 && qint64(i) * size + size <= area.size();
}

} // namespace

OperandAnimator::OperandAnimator(ControllerDevice &device) : m_device(device) {}

void OperandAnimator::seedImages()
{
    ControllerModel &model = m_device.model();
    if (m_device.generation() == 1) {
        ProgramHeaderGI h;
        h.ioImage[0] = {DigitalImageGI, InputWordsGI, 0};
        h.ioImage[1] = {0, OutputWordsGI, 0};
        h.ioImage[2] = {ForceTableGI, InputWordsGI, 0};
        h.ioImage[3] = {0, OutputWordsGI, 0};
        h.blockClass[1].count = InputWordsGI; // output words follow the input words
        model.setMemory(ControllerDevice::CodeStartGI, h.EncodeWire());
        // In a byte pair a clear bit followed by a set one means not forced. A table of zeros
        // would instead force the points off, so it has to be filled.
        QByteArray table;
        for (int e = 0; e < InputWordsGI + OutputWordsGI; ++e)
            table.append(QByteArray::fromHex("00ff00ff"));
        model.setMemory(ForceTableGI, table);
    } else {
        // Four words of the map are replaced; the image offsets and the force table's address stay
        // as the device set them.
        QByteArray io = model.memory().mid(ControllerDevice::IoMap, 26);
        LeWriter w(io);
        w.setU16(0, ControllerDevice::Inputs);
        w.setU16(4, InputBase);
        w.setU16(6, ControllerDevice::Outputs);
        w.setU16(10, OutputBase);
        model.setMemory(ControllerDevice::IoMap, io);
        // Has to follow the write of the map: the point counts and the table's address are read
        // back from it. Here the pair for not forced is set, then clear.
        const Layout l = layout();
        QByteArray table;
        for (int k = 0; k < (l.inputPoints + l.outputPoints + 7) / 8; ++k)
            table.append(QByteArray::fromHex("ff00"));
        model.setMemory(l.force, table);
    }
    writeImages();
}

OperandAnimator::Layout OperandAnimator::layout() const
{
    Layout l;
    const QByteArray memory = m_device.model().memory();
    if (m_device.generation() == 1) {
        const QByteArray h = ProgramHeaderGI::DecodeWire(memory.mid(ControllerDevice::CodeStartGI,
                                                                    ProgramHeaderGI::WireSize))
                                 .toBytes();
        l.inputs = word(h, 306);
        l.inputPoints = word(h, 308) * 16;
        // The outputs start right behind the input words: with 2 input words at 0500h they are at
        // 0504h.
        l.outputs = uint16_t(l.inputs + 2 * word(h, 308));
        l.outputPoints = word(h, 314) * 16;
        l.force = word(h, 318);
        l.outputEntryGI = word(h, 320);
        return l;
    }
    const QByteArray io = memory.mid(ControllerDevice::IoMap, 26);
    l.inputPoints = word(io, 0);
    // Base plus offset, cut to 16 bits like an address in the controller.
    l.inputs = uint16_t(word(io, 4) + word(io, 2));
    l.outputPoints = word(io, 6);
    l.outputs = uint16_t(word(io, 10) + word(io, 8));
    l.force = word(io, 12);
    l.outputForceWord = word(io, 2) / 8;
    return l;
}

// Addresses outside the memory read as 0, so a layout taken from a half-written header cannot
// cause a read past the array.
int OperandAnimator::forced(const Layout &l, const QByteArray &memory, bool output, int point) const
{
    const auto byteAt = [&](int at) { return at >= 0 && at < memory.size() ? uint8_t(memory[at]) : uint8_t(0); };
    if (m_device.generation() == 1) {
        // One entry of four bytes covers 16 points, a byte pair for each eight. Input 9 is in
        // entry 0, second pair, mask 02h. Both bits set force on, both clear force off, and
        // differing bits leave the point to the program.
        const int entry = point / 16 + (output ? l.outputEntryGI : 0);
        const int bit = point % 16;
        const int pair = l.force + 4 * entry + (bit < 8 ? 0 : 2);
        const uint8_t mask = uint8_t(1u << (bit % 8));
        const bool a = byteAt(pair) & mask, b = byteAt(pair + 1) & mask;
        if (a && b)
            return 1;
        return !a && !b ? 0 : -1;
    }
    // The table counts only while forcing is active.
    if (!ControllerDevice::forcingActive(m_device.generation(), reinterpret_cast<const uint8_t *>(memory.constData()),
                                         memory.size()))
        return -1;
    // One byte pair covers eight points: input 10 is in pair 1, mask 04h. Here a clear low bit
    // with a set high one forces on, both clear force off, and a set low bit means not forced.
    const int w = point / 8 + (output ? l.outputForceWord : 0);
    const uint8_t mask = uint8_t(1u << (point % 8));
    const bool low = byteAt(l.force + 2 * w) & mask, high = byteAt(l.force + 2 * w + 1) & mask;
    if (!low && high)
        return 1;
    return !low && !high ? 0 : -1;
}

// Forcing and bounds for both images are judged on one copy of the memory. Points beyond those
// kept in the program arrays stay 0, even if the table forces them on.
void OperandAnimator::writeImages()
{
    const Layout l = layout();
    const QByteArray memory = m_device.model().memory();
    const auto image = [&](bool output, const QByteArray &program, int points) {
        QByteArray bytes((points + 7) / 8, '\0');
        for (int p = 0; p < points && p < program.size(); ++p) {
            const int f = forced(l, memory, output, p);
            const bool on = f < 0 ? program[p] != 0 : f == 1;
            if (on)
                bytes[p / 8] = char(uint8_t(bytes[p / 8]) | (1u << (p % 8)));
        }
        return bytes;
    };
    // A header being loaded (erased, or written in part) gives image places that do not
    // fit the memory: nothing is written there, as it would wrap over the code.
    const auto put = [&](int at, const QByteArray &bytes) {
        if (at + bytes.size() <= memory.size())
            m_device.model().setMemory(at, bytes);
    };
    put(l.inputs, image(false, m_inputs, l.inputPoints));
    put(l.outputs, image(true, m_outputs, l.outputPoints));
}

// The range is checked in tick(), not here. A point added twice flips twice in a step and so keeps
// its value.
void OperandAnimator::flipInput(int point)
{
    m_flips.append(point);
}

bool OperandAnimator::setInput(int point, bool on)
{
    if (point < 0 || point >= m_inputs.size())
        return false;
    // Both lists are cleared of the point, otherwise the next tick would overwrite the held value.
    m_flips.removeAll(point);
    m_counted.removeIf([point](const std::pair<int, int> &c) { return c.first == point; });
    m_inputs[point] = char(on ? 1 : 0);
    ++m_changes;
    if (!m_inputsOnly)
        writeImages();
    return true;
}

bool OperandAnimator::timeWord(int m, int input)
{
    if (m < 0 || m >= ControllerModel::OperandCount || input < 0 || input >= m_inputs.size())
        return false;
    m_timers.append({m, input});
    return true;
}

void OperandAnimator::countInputs(const QList<int> &points)
{
    // The bit is the position in the list, also when an earlier point was skipped: of {5, -1, 7},
    // point 7 shows bit 2.
    for (qsizetype k = 0; k < points.size(); ++k)
        if (points[k] >= 0 && points[k] < m_inputs.size())
            m_counted.append({points[k], int(k)});
}

void OperandAnimator::mirrorOutput(int output, int input)
{
    m_mirrors.append({output, input});
}

void OperandAnimator::countWord(int m, int step)
{
    m_words.append({m, step});
}

void OperandAnimator::countLong(int l, int step)
{
    m_longs.append({l, step});
}

void OperandAnimator::rampReal(int d, float step)
{
    m_reals.append({d, step});
}

void OperandAnimator::blinkContact(int r)
{
    m_contacts.append(r);
}

// Inputs move first, so that mirrors and timers work with this step's values. The images are
// written once after the last step, which means steps in between do not show in them.
void OperandAnimator::tick(int times)
{
    ControllerModel &model = m_device.model();
    for (int t = 0; t < times; ++t) {
        ++m_ticks;
        ++m_changes;
        for (int p : m_flips)
            if (p >= 0 && p < m_inputs.size())
                m_inputs[p] = char(m_inputs[p] ? 0 : 1);
        // Runs after the flips, so a point in both lists shows the count.
        for (const auto &[p, bit] : m_counted)
            m_inputs[p] = char((m_ticks >> bit) & 1);
        if (m_inputsOnly)
            continue;
        // Copies the input before forcing: a forced input does not carry over to its mirrored
        // output.
        for (const auto &[o, i] : m_mirrors)
            if (o >= 0 && o < m_outputs.size() && i >= 0 && i < m_inputs.size())
                m_outputs[o] = m_inputs[i];
        if (!m_contacts.isEmpty()) {
            QByteArray r = model.operands(0);
            for (int i : m_contacts)
                if (i >= 0 && i < r.size())
                    r[i] = char(r[i] ? 0 : 255);
            model.setOperands(0, r);
        }
        if (!m_words.isEmpty() || !m_timers.isEmpty()) {
            QByteArray m = model.operands(1);
            LeWriter w(m);
            for (const auto &[i, step] : m_words)
                if (fits(i, 2, m))
                    w.setI16(2 * i, int16_t(LeReader(m).i16At(2 * i) + step));
            for (const auto &[i, input] : m_timers)
                if (fits(i, 2, m) && input >= 0 && input < m_inputs.size())
                    w.setI16(2 * i, m_inputs[input] ? int16_t(LeReader(m).i16At(2 * i) + 1) : int16_t(0));
            model.setOperands(1, m);
        }
        if (!m_reals.isEmpty()) {
            QByteArray d = model.operands(2);
            for (const auto &[i, step] : m_reals) {
                if (!fits(i, 4, d))
                    continue;
                float v = 0;
                // Copied as bytes because a place in the byte array need not be aligned for a
                // float.
                std::memcpy(&v, d.constData() + 4 * i, 4);
                v += step;
                std::memcpy(d.data() + 4 * i, &v, 4);
            }
            model.setOperands(2, d);
        }
        if (!m_longs.isEmpty()) {
            QByteArray l = model.operands(3);
            LeWriter w(l);
            for (const auto &[i, step] : m_longs)
                if (fits(i, 4, l))
                    w.setI32(4 * i, int32_t(uint32_t(LeReader(l).i32At(4 * i)) + uint32_t(step)));
            model.setOperands(3, l);
        }
    }
    if (!m_inputsOnly)
        writeImages();
}

bool OperandAnimator::programInput(int point) const
{
    return point >= 0 && point < m_inputs.size() && m_inputs[point] != 0;
}

bool OperandAnimator::imageBit(bool output, int point) const
{
    const Layout l = layout();
    // The copy ends where the memory ends, so a point beyond it reads false.
    const QByteArray bytes = m_device.model().memory().mid(output ? l.outputs : l.inputs, 400);
    return point >= 0 && point / 8 < bytes.size() && (uint8_t(bytes[point / 8]) & (1u << (point % 8)));
}

} // namespace testdouble
