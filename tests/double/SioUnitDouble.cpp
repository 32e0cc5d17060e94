/*
 * Plays a module behind a controller, answering the data bytes of the requests addressed to it.
 * answer() takes the lock, sorts the request by its first bytes and hands it to the I/O, register
 * or command methods, which rely on that lock being held. A command replies at once, but its
 * outcome stays behind as a completion code, a busy countdown and a window of result bytes, which
 * later register reads show. The setters prepare that state and the getters let a test see what
 * the requests did.
 */
#include "tests/double/SioUnitDouble.h"

namespace testdouble {

namespace {

constexpr int kUnknown = 6;

// On other unit types these codes go through command(), which only logs them and completes.
bool isInterfaceCommand(int type, int code)
{
    return type == 3 && (code == 34 || code == 35 || code == 37 || code == 38);
}

} // namespace

SioUnitDouble::SioUnitDouble(int unitType) : m_type(unitType) {}

// Status 0 lets sub-functions 64 to 67 work; with another value they answer kUnknown, while
// sub-function 0 returns the value itself. Raw packets do not look at it.
void SioUnitDouble::setProbeStatus(int status)
{
    std::lock_guard g(m_lock);
    m_probeStatus = status;
}

void SioUnitDouble::setSilentReads(int n)
{
    std::lock_guard g(m_lock);
    m_silent = n;
}

// Each command loads this number afresh. With 2, the next two status reads show busy and the third
// does not; a countdown already running is not changed.
void SioUnitDouble::setBusyReads(int n)
{
    std::lock_guard g(m_lock);
    m_busyReads = n;
}

void SioUnitDouble::setCompletion(int code)
{
    std::lock_guard g(m_lock);
    m_completion = code;
}

void SioUnitDouble::setFirstByte(char c)
{
    std::lock_guard g(m_lock);
    m_first = c;
}

void SioUnitDouble::setModuleId(int id)
{
    std::lock_guard g(m_lock);
    m_moduleId = id;
}

// Bytes 0, 2, 6, 7 and 8 to 15 are rewritten before every register read, so a value set there does
// not last.
void SioUnitDouble::setAreaByte(int at, int value)
{
    std::lock_guard g(m_lock);
    m_area[at] = char(value);
}

// Shorter input replaces only the first bytes and keeps the rest; what goes beyond 64 bytes is cut
// off.
void SioUnitDouble::setInputData(const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    m_inputs.replace(0, bytes.size(), bytes);
    m_inputs.truncate(64);
}

void SioUnitDouble::setInputBytes(int at, const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    if (at < 0 || at >= m_inputs.size())
        return;
    // Both the replaced length and the new bytes are limited to the room left, so the image keeps
    // its size: in 64 bytes, 4 bytes written at 62 leave only the first 2.
    m_inputs.replace(at, std::min(bytes.size(), m_inputs.size() - at), bytes.left(m_inputs.size() - at));
}

QByteArray SioUnitDouble::outputData() const
{
    std::lock_guard g(m_lock);
    return m_outputs;
}

QList<QPair<int, QByteArray>> SioUnitDouble::ioWrites() const
{
    std::lock_guard g(m_lock);
    return m_ioWrites;
}

void SioUnitDouble::setInstalled(int position, const QByteArray &entry)
{
    std::lock_guard g(m_lock);
    // Each position owns 4 bytes, position 2 those from 8 to 11. Padding and cutting the entry to
    // 4 keeps later positions in place.
    m_installed.replace(4 * position, 4, entry.leftJustified(4, '\0').left(4));
}

void SioUnitDouble::setDiagnostic(int position, const QByteArray &record)
{
    std::lock_guard g(m_lock);
    m_diagnostic.replace(8 * position, 8, record.leftJustified(8, '\0').left(8));
}

void SioUnitDouble::setCommandResult(int word)
{
    std::lock_guard g(m_lock);
    m_commandResult = word;
}

void SioUnitDouble::setLinkStatus(int status)
{
    std::lock_guard g(m_lock);
    m_link = status;
}

QByteArray SioUnitDouble::block() const
{
    std::lock_guard g(m_lock);
    return m_block;
}

void SioUnitDouble::setBlock(int offset, const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    m_block.replace(offset, bytes.size(), bytes);
    m_block.truncate(256);
}

QByteArray SioUnitDouble::storedBlock() const
{
    std::lock_guard g(m_lock);
    return m_stored;
}

int SioUnitDouble::stores() const
{
    std::lock_guard g(m_lock);
    return m_stores;
}

QList<int> SioUnitDouble::commands() const
{
    std::lock_guard g(m_lock);
    return m_commands;
}

int SioUnitDouble::statusReads() const
{
    std::lock_guard g(m_lock);
    return m_statusReads;
}

void SioUnitDouble::refreshArea()
{
    m_area[0] = m_first;
    m_area[2] = char(m_moduleId >= 0 ? m_moduleId : m_type << 3);
    m_area[6] = char(m_lastCompletion & 0xFF);
    // The top bit is the busy flag, so only 15 bits of the completion code get through: 0x0102
    // while busy gives 0x02 in byte 6 and 0x81 here.
    m_area[7] = char(((m_lastCompletion >> 8) & 0x7F) | (m_busyLeft > 0 ? 0x80 : 0));
    m_area.replace(8, 8, m_window);
}

ScpReply SioUnitDouble::readRegisters(int word, int words)
{
    refreshArea();
    QByteArray bytes = m_area.mid(2 * word, 2 * words);
    if (word == 0 && m_silent > 0) {
        // Only the copy being returned is changed, so the count falls with each read from word 0
        // and the set first byte then comes back.
        --m_silent;
        bytes[0] = '+';
    }
    // A read that covers the status block counts as a status read.
    if (2 * word <= 7 && 2 * (word + words) > 7) {
        // The test looks for byte 7, which holds the busy flag: word 3 alone covers it, words 0 to
        // 2 do not. The area was refreshed before the countdown, so this read still shows the old
        // state.
        ++m_statusReads;
        if (m_busyLeft > 0)
            --m_busyLeft;
    }
    return ScpReply {0, bytes};
}

ScpReply SioUnitDouble::readIo(int word, int words)
{
    return ScpReply {0, m_inputs.mid(2 * word, 2 * words)};
}

ScpReply SioUnitDouble::writeIo(int word, const QByteArray &data)
{
    // A write that would pass the end is refused whole, leaving outputs and log untouched.
    // Accepted writes are logged by byte offset, so word 3 appears as 6.
    if (2 * word + data.size() > m_outputs.size())
        return ScpReply {kUnknown, {}};
    m_outputs.replace(2 * word, data.size(), data);
    m_ioWrites.append({2 * word, data});
    return ScpReply {0, {}};
}

ScpReply SioUnitDouble::interfaceCommand(int code, const QByteArray &params)
{
    m_commands.append(code);
    m_busyLeft = m_busyReads;
    m_lastCompletion = m_commandResult;
    const int position = params.isEmpty() ? 0 : uint8_t(params.at(0));
    // Cleared first, so a position above 30 or a code without result bytes shows zeros rather than
    // the previous command's result.
    m_window.fill('\0');
    if (code == 34 && position <= 30)
        m_window.replace(0, 4, m_installed.mid(4 * position, 4));
    else if (code == 37 && position <= 30)
        m_window = m_diagnostic.mid(8 * position, 8);
    else if (code == 38 && m_commandResult == 0)
        for (int p = 0; p <= 30; ++p) // the network's error counters back to 0
            m_diagnostic.replace(8 * p + 4, 2, QByteArray(2, '\0'));
    return ScpReply {0, {}};
}

ScpReply SioUnitDouble::command(int code, const QByteArray &params)
{
    if (isInterfaceCommand(m_type, code))
        return interfaceCommand(code, params);
    m_commands.append(code);
    m_busyLeft = m_busyReads;
    m_lastCompletion = m_completion;
    // A failing completion still replies with status 0; the requester learns of it from the status
    // bytes. Block and window stay as they were.
    if (m_completion != 0)
        return ScpReply {0, {}};
    const int offset = params.isEmpty() ? 0 : uint8_t(params.at(0));
    const int n = params.size() > 1 ? uint8_t(params.at(1)) : 0;
    switch (code) {
    case 2:
    case 98:
        m_window = m_block.mid(offset, n).leftJustified(8, '\0');
        break;
    case 3:
    case 99:
        // The count must agree with the bytes that follow, and the range must fit the block: {4,
        // 2, a, b} writes offsets 4 and 5.
        if (params.size() != 2 + n || offset + n > m_block.size())
            return ScpReply {kUnknown, {}};
        m_block.replace(offset, n, params.mid(2));
        break;
    case 1:
    case 97:
        // A copy of the working block, so later writes do not show in storedBlock() until the next
        // store.
        m_stored = m_block;
        ++m_stores;
        break;
    default:
        break;
    }
    return ScpReply {0, {}};
}

std::optional<ScpReply> SioUnitDouble::answer(const QByteArray &d)
{
    std::lock_guard g(m_lock);
    if (d.isEmpty())
        return std::nullopt;
    // A link status other than 0 answers every request that has data, before anything is logged or
    // counted down.
    if (m_link != 0)
        return ScpReply {m_link, {}};
    const int sub = uint8_t(d.at(0));
    // Raw packets: {count, sub-command, module, ...} with the count of what follows.
    const int raw = d.size() >= 5 && sub == d.size() - 1 ? uint8_t(d.at(1)) : 0;
    if (raw >= 80 && raw <= 83) {
        switch (raw) {
        case 80: return readIo(uint8_t(d.at(3)), uint8_t(d.at(4)));
        case 81: return writeIo(uint8_t(d.at(3)), d.mid(5));
        case 82: return readRegisters(uint8_t(d.at(3)), uint8_t(d.at(4)));
        default: return command(uint8_t(d.at(3)), d.mid(5));
        }
    }
    switch (sub) {
    case 64:
        if (m_probeStatus != 0 || d.size() != 4)
            return ScpReply {kUnknown, {}};
        return readIo(uint8_t(d.at(2)), uint8_t(d.at(3)));
    case 65:
        // Fewer bytes than the stated words hold are accepted, more are refused.
        if (m_probeStatus != 0 || d.size() < 4 || d.size() - 4 > 2 * uint8_t(d.at(3)))
            return ScpReply {kUnknown, {}};
        return writeIo(uint8_t(d.at(2)), d.mid(4));
    case 0:
        return ScpReply {m_probeStatus, {}};
    case 66:
        if (m_probeStatus != 0)
            return ScpReply {kUnknown, {}};
        if (d.size() != 4)
            return ScpReply {kUnknown, {}};
        return readRegisters(uint8_t(d.at(2)), uint8_t(d.at(3)));
    case 67: {
        if (m_probeStatus != 0)
            return ScpReply {kUnknown, {}};
        if (d.size() < 4)
            return ScpReply {kUnknown, {}};
        // The upper four bits choose the form: 0 makes byte 2 a command code, anything else makes
        // bytes 2 and 3 a byte offset into the area, low byte first. The number of bytes written
        // comes from the request's size, not from this count.
        const int words = uint8_t(d.at(1)) >> 4;
        if (words == 0)
            return command(uint8_t(d.at(2)), d.mid(4));
        const int reg = uint8_t(d.at(2)) | (uint8_t(d.at(3)) << 8);
        if (isInterfaceCommand(m_type, reg))
            return interfaceCommand(reg, d.mid(4));
        m_area.replace(reg, d.size() - 4, d.mid(4));
        m_area.truncate(64);
        return ScpReply {0, {}};
    }
    default:
        return std::nullopt;
    }
}

} // namespace testdouble
