#pragma once

#include "tests/double/ScpDoubleEngine.h"

#include <QByteArray>
#include <QList>

#include <map>
#include <mutex>
#include <optional>

namespace testdouble {

// The I/O-module bus behind an R4N controller, answering the raw module-bus packets of
// service command 140: 20h read registers, 21h write registers, 30h read and 31h write
// the configuration block. Each slot holds a catalogue id (register 0), 256 byte
// registers and a block. Writes that reach bus register 140 (command 64 restores the
// factory registers when 140-8..140-7 hold A5h 5Ah, 65 stores them) set the result in
// register 141; writes at register 160 are logged as module commands. Modules of an
// expansion bus run the expansion block commands written there {code, 0, params} on
// their expansion block: 98 copies a piece into the status block's window (bus
// registers 134..143), 99 writes a piece, 97 stores, 100 restarts. Thread-safe;
// install it with ControllerDevice::setServiceExtension.
class ModuleBusDouble
{
public:
    static constexpr int CommandRegister = 140, ResultRegister = 141;
    static constexpr int ModuleCommandRegister = 160;

    std::optional<ScpReply> answer(const QByteArray &request);

    void setModule(int slot, int id);
    QByteArray registers(int slot) const;
    void setRegisters(int slot, int reg, const QByteArray &bytes);
    QByteArray block(int slot) const;
    void setBlock(int slot, const QByteArray &block);
    // The configuration registers command 64 restores.
    void setFactory(int slot, const QByteArray &config);
    // The configuration registers as the last command 65 stored them.
    QByteArray stored(int slot) const;
    // The result the next module commands leave in register 141 (0 = done).
    void setCommandResult(int result);
    // A controller status other than 0 answers every packet with it.
    void setControllerStatus(int status);
    // Reads answer this many bytes fewer than asked.
    void setShortReplies(int missing);
    // Commands written at register 140 and the blocks written at register 160.
    QList<int> commands(int slot) const;
    QList<QByteArray> moduleCommands(int slot) const;
    // The expansion block (256 bytes) and the block as the last command 97 stored it.
    void setExpansionBlock(int slot, const QByteArray &bytes);
    QByteArray expansionBlock(int slot) const;
    QByteArray expansionStored(int slot) const;

private:
    struct Slot {
        QByteArray regs = QByteArray(256, '\0');
        QByteArray block;
        QByteArray factory = QByteArray(128, '\0');
        QByteArray stored;
        QList<int> commands;
        QList<QByteArray> moduleCommands;
        QByteArray xblock = QByteArray(256, '\0');
        QByteArray xstored;
    };
    void expansionCommand(Slot &s, const QByteArray &command);
    Slot &slot(int s) { return m_slots[s]; }
    void write(Slot &s, int reg, const QByteArray &data);

    mutable std::mutex m_lock;
    std::map<int, Slot> m_slots;
    int m_result = 0;
    int m_status = 0;
    int m_missing = 0;
};

} // namespace testdouble
