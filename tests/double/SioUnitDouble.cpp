#include "tests/double/SioUnitDouble.h"

namespace testdouble {

namespace {

constexpr int kUnknown = 6;

} // namespace

SioUnitDouble::SioUnitDouble(int unitType) : m_type(unitType) {}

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
    m_area[2] = char(m_type << 3);
    m_area[6] = char(m_lastCompletion);
    m_area[7] = char(m_busyLeft > 0 ? 0x80 : 0);
    m_area.replace(8, 8, m_window);
}

ScpReply SioUnitDouble::readRegisters(int word, int words)
{
    refreshArea();
    QByteArray bytes = m_area.mid(2 * word, 2 * words);
    if (word == 0 && m_silent > 0) {
        --m_silent;
        bytes[0] = '+';
    }
    // A read that covers the status block counts as a status read.
    if (2 * word <= 7 && 2 * (word + words) > 7) {
        ++m_statusReads;
        if (m_busyLeft > 0)
            --m_busyLeft;
    }
    return ScpReply {0, bytes};
}

ScpReply SioUnitDouble::command(int code, const QByteArray &params)
{
    m_commands.append(code);
    m_busyLeft = m_busyReads;
    m_lastCompletion = m_completion;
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
        if (params.size() != 2 + n || offset + n > m_block.size())
            return ScpReply {kUnknown, {}};
        m_block.replace(offset, n, params.mid(2));
        break;
    case 1:
    case 97:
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
    const int sub = uint8_t(d.at(0));
    // Raw packets: {count, sub-command, module, ...} with the count of what follows.
    if (d.size() >= 5 && sub == d.size() - 1 && (uint8_t(d.at(1)) == 82 || uint8_t(d.at(1)) == 83)) {
        if (uint8_t(d.at(1)) == 82)
            return readRegisters(uint8_t(d.at(3)), uint8_t(d.at(4)));
        return command(uint8_t(d.at(3)), d.mid(5));
    }
    switch (sub) {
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
        const int words = uint8_t(d.at(1)) >> 4;
        if (words == 0)
            return command(uint8_t(d.at(2)), d.mid(4));
        const int reg = uint8_t(d.at(2)) | (uint8_t(d.at(3)) << 8);
        m_area.replace(reg, d.size() - 4, d.mid(4));
        m_area.truncate(64);
        return ScpReply {0, {}};
    }
    default:
        return std::nullopt;
    }
}

} // namespace testdouble
