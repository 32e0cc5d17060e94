#pragma once

#include "tests/double/ScpDoubleEngine.h"

#include <QByteArray>
#include <QMap>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace testdouble {

// A controller of one generation (1 GI, 2 GII, 3 GII-DUO, 4 GIII) behind a double's
// handler: it answers the status probe (152), the device description (142), the setup
// base (158 read, 157 write), the first generation's service sub-functions (140: 2 id
// bytes, 18 setup base, 19 and 20 its write), memory images for 130/131 and 143, the
// operand areas for 144-151, the FIFO base (134, selector FFFFh) and info blocks (128).
// The records are seeded with the product's own serialisers. Commands a generation
// does not know get status 6. Thread-safe; attach() installs it on a double.
class ControllerModel
{
public:
    static constexpr int MemorySize = 0x10000;
    static constexpr int FarMemorySize = 0x80000; // eight 64 KB pages; addresses wrap
    static constexpr int OperandCount = 4096;      // of each type

    // `station`: the station the setup base names (what a station search shows).
    explicit ControllerModel(int generation, int station = 1);

    int generation() const { return m_generation; }
    void attach(ScpDoubleEngine &dbl);
    ScpDoubleEngine::Handler handler();

    // Images and records (copies; the setters replace them, a write past the end of an
    // image wrapping to its start as the device's addresses do).
    QByteArray memory() const;
    void setMemory(int address, const QByteArray &bytes);
    QByteArray farMemory() const;
    void setFarMemory(int address, const QByteArray &bytes);
    // Runs `write`, which writes the fresh memory images the same way for every device of
    // `key`, once per process; the later devices of the key take the images it left,
    // shared until written (a device is made for every input of the fuzz target).
    void writeImagesOnce(const QString &key, const std::function<void()> &write);
    // How many writes far memory has taken (a running program's code lies there).
    quint64 farWrites() const;
    // Operand area of a type (0 R, 1 M, 2 D, 3 L): OperandCount elements of 1, 2, 4, 4 bytes.
    QByteArray operands(int type) const;
    void setOperands(int type, const QByteArray &bytes);
    // How many operands of a type the program defines (at most OperandCount): reads and
    // writes past them answer 206, and -1 makes the type undefined (205).
    void setOperandLimit(int type, int count);
    // Runs `f` on the memory image and the four operand areas with the lock held: a running
    // program exchanges its state with what the frames read and write in one step.
    void exchange(const std::function<void(QByteArray &memory, std::array<QByteArray, 4> &operands)> &f);
    QByteArray setupWire() const;
    QByteArray description() const;
    QByteArray fifoWire() const;
    void setFifoWire(const QByteArray &wire);
    QByteArray idBytes() const;
    // First generation: the 7 id bytes (byte 6 bit 2: a processor of the current class).
    void setIdBytes(const QByteArray &bytes);
    void setInfoBlock(int code, const QByteArray &bytes);
    // Setup writes (157, or 140 sub-function 19 then 20) as they arrived.
    int setupWrites() const;

private:
    std::optional<ScpReply> answer(const ScpRequest &request);
    std::optional<ScpReply> serviceCommand(const QByteArray &data);
    QByteArray &area(int type) { return m_operands[size_t(type)]; }

    const int m_generation;
    mutable std::mutex m_lock;
    QByteArray m_memory;
    QByteArray m_far;
    quint64 m_farWrites = 0;
    std::array<QByteArray, 4> m_operands;
    std::array<int, 4> m_limits {OperandCount, OperandCount, OperandCount, OperandCount};
    QByteArray m_setup;       // the setup base as the wire carries it
    QByteArray m_pendingGI;   // a first-generation setup written, not yet committed
    QByteArray m_description; // 64 bytes (dual-port and third generation)
    QByteArray m_fifo;        // 108 bytes
    QByteArray m_id;          // first generation: 7 id bytes
    QMap<int, QByteArray> m_info;
    int m_setupWrites = 0;
};

} // namespace testdouble
