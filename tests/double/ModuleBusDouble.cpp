/*
 * Plays a bus of I/O modules, each slot a register file with separate blocks. answer() checks a
 * packet's framing and serves it from the addressed slot, which is created at its first use. Bus
 * writes go through write(), which also acts on them when they touch a command register, whereas
 * the setters used by tests change the data without running commands. The result, status and
 * shortfall settings are shared by all slots, and one mutex covers every public call.
 */
#include "tests/double/ModuleBusDouble.h"

#include <algorithm>

namespace testdouble {

namespace {

constexpr int kRead = 0x20, kWrite = 0x21, kReadBlock = 0x30, kWriteBlock = 0x31;
constexpr int kFactory = 64, kStore = 65;
constexpr int kConfigBase = 128;

} // namespace

std::optional<ScpReply> ModuleBusDouble::answer(const QByteArray &d)
{
    std::lock_guard g(m_lock);
    // {count of what follows, code, module, ...}
    if (d.size() < 4 || uint8_t(d.at(0)) != d.size() - 1)
        return std::nullopt;
    const int code = uint8_t(d.at(1));
    if (code != kRead && code != kWrite && code != kReadBlock && code != kWriteBlock)
        return std::nullopt;
    // Tested before the slot is looked up, so a refused packet neither creates a slot nor changes
    // one.
    if (m_status != 0)
        return ScpReply {m_status, {}};
    Slot &s = slot(uint8_t(d.at(2)));
    switch (code) {
    case kRead: {
        if (d.size() != 5)
            return std::nullopt;
        // Reads past the last register are filled with zeros: register 250 with a count of 10
        // gives 6 real bytes and 4 zeros. With m_missing at 2 the reply is cut to 8 bytes, never
        // below 0.
        const int reg = uint8_t(d.at(3)), n = uint8_t(d.at(4));
        QByteArray out = s.regs.mid(reg, n);
        out.resize(std::max<qsizetype>(0, n - m_missing), '\0');
        return ScpReply {0, out};
    }
    case kWrite: {
        // The data starts at byte 5 and its count must match: 3 data bytes make a packet of 8.
        if (d.size() < 5 || uint8_t(d.at(4)) != d.size() - 5)
            return std::nullopt;
        write(s, uint8_t(d.at(3)), d.mid(5));
        return ScpReply {0, {}};
    }
    case kReadBlock: {
        const int n = uint8_t(d.at(3));
        QByteArray out = s.block.left(n);
        out.resize(std::max<qsizetype>(0, n - m_missing), '\0');
        return ScpReply {0, out};
    }
    default:
        if (uint8_t(d.at(3)) != d.size() - 4)
            return std::nullopt;
        s.block = d.mid(4);
        return ScpReply {0, {}};
    }
}

void ModuleBusDouble::write(Slot &s, int reg, const QByteArray &data)
{
    // Clipped at the end of the registers so that they stay 256 bytes long: 10 bytes written at
    // 250 keep their first 6.
    const int end = std::min<int>(reg + int(data.size()), 256);
    s.regs.replace(reg, end - reg, data.left(end - reg));
    if (reg == ModuleCommandRegister) {
        s.moduleCommands << data;
        expansionCommand(s, data);
    }
    // The command runs when the written range covers register 140, not only when it starts there.
    // Nine bytes written at 132 end at 141 and so carry the A5h 5Ah key and the command in one
    // packet.
    if (reg > CommandRegister || end <= CommandRegister)
        return;
    const int command = uint8_t(s.regs.at(CommandRegister));
    s.commands << command;
    // The key is read from registers 132 and 133. The copy replaces registers 128 to 255, the
    // command and result registers among them.
    if (m_result == 0 && command == kFactory && uint8_t(s.regs.at(CommandRegister - 8)) == 0xA5
        && uint8_t(s.regs.at(CommandRegister - 7)) == 0x5A)
        s.regs.replace(kConfigBase, 128, s.factory);
    if (m_result == 0 && command == kStore)
        s.stored = s.regs.mid(kConfigBase);
    // Written last, since a factory restore has just overwritten this register.
    s.regs[ResultRegister] = char(m_result);
}

void ModuleBusDouble::expansionCommand(Slot &s, const QByteArray &c)
{
    // The status block starts at register 134: result, a zero byte, then the 8-byte window at 136
    // to 143. The window overlaps registers 140 and 141, but filling it here does not run a module
    // command, as only write() looks for one.
    constexpr int kStatus = kConfigBase + 6;
    const int code = c.isEmpty() ? 0 : uint8_t(c.at(0));
    const int offset = c.size() > 2 ? uint8_t(c.at(2)) : 0, n = c.size() > 3 ? uint8_t(c.at(3)) : 0;
    switch (code) {
    case 97: s.xstored = s.xblock; break;
    // A piece shorter than 8 bytes is padded with zeros, so no bytes of the previous piece remain
    // in the window.
    case 98: s.regs.replace(kStatus + 2, 8, s.xblock.mid(offset, n).leftJustified(8, '\0')); break;
    case 99:
        // The piece is taken only if its count matches the packet and it fits the block, which
        // keeps the block's length unchanged.
        if (c.size() == 4 + n && offset + n <= s.xblock.size())
            s.xblock.replace(offset, n, c.mid(4));
        break;
    case 100: break;
    // Unknown codes leave the status block as it was; write() has logged them already.
    default: return;
    }
    s.regs[kStatus] = char(m_result);
    s.regs[kStatus + 1] = 0;
}

void ModuleBusDouble::setExpansionBlock(int s, const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    // Overwrites from the start and keeps what lies beyond: a 46-byte block leaves bytes 46 to 255
    // unchanged.
    slot(s).xblock.replace(0, bytes.size(), bytes);
    slot(s).xblock.truncate(256);
}

QByteArray ModuleBusDouble::expansionBlock(int s) const
{
    std::lock_guard g(m_lock);
    const auto it = m_slots.find(s);
    return it == m_slots.end() ? QByteArray() : it->second.xblock;
}

QByteArray ModuleBusDouble::expansionStored(int s) const
{
    std::lock_guard g(m_lock);
    const auto it = m_slots.find(s);
    return it == m_slots.end() ? QByteArray() : it->second.xstored;
}

void ModuleBusDouble::setModule(int s, int id)
{
    std::lock_guard g(m_lock);
    slot(s).regs[0] = char(id);
}

QByteArray ModuleBusDouble::registers(int s) const
{
    std::lock_guard g(m_lock);
    const auto it = m_slots.find(s);
    // A slot that was never used reads as 256 zeros and is not created by asking.
    return it == m_slots.end() ? QByteArray(256, '\0') : it->second.regs;
}

void ModuleBusDouble::setRegisters(int s, int reg, const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    slot(s).regs.replace(reg, bytes.size(), bytes);
    slot(s).regs.truncate(256);
}

QByteArray ModuleBusDouble::block(int s) const
{
    std::lock_guard g(m_lock);
    const auto it = m_slots.find(s);
    return it == m_slots.end() ? QByteArray() : it->second.block;
}

void ModuleBusDouble::setBlock(int s, const QByteArray &b)
{
    std::lock_guard g(m_lock);
    slot(s).block = b;
}

void ModuleBusDouble::setFactory(int s, const QByteArray &config)
{
    std::lock_guard g(m_lock);
    // Cut or padded to exactly 128 bytes, because command 64 puts it in place of 128 registers and
    // any other length would change the size of the register file.
    QByteArray f = config.left(128);
    f.resize(128, '\0');
    slot(s).factory = f;
}

QByteArray ModuleBusDouble::stored(int s) const
{
    std::lock_guard g(m_lock);
    const auto it = m_slots.find(s);
    return it == m_slots.end() ? QByteArray() : it->second.stored;
}

void ModuleBusDouble::setCommandResult(int result)
{
    std::lock_guard g(m_lock);
    m_result = result;
}

void ModuleBusDouble::setControllerStatus(int status)
{
    std::lock_guard g(m_lock);
    m_status = status;
}

void ModuleBusDouble::setShortReplies(int missing)
{
    std::lock_guard g(m_lock);
    m_missing = missing;
}

QList<int> ModuleBusDouble::commands(int s) const
{
    std::lock_guard g(m_lock);
    const auto it = m_slots.find(s);
    return it == m_slots.end() ? QList<int>() : it->second.commands;
}

QList<QByteArray> ModuleBusDouble::moduleCommands(int s) const
{
    std::lock_guard g(m_lock);
    const auto it = m_slots.find(s);
    return it == m_slots.end() ? QList<QByteArray>() : it->second.moduleCommands;
}

} // namespace testdouble
