#include "korvel/hardware/TIOModuleAccess.h"

#include "comm/TMplComPort.h"

#include <algorithm>

namespace {

constexpr int ReadRegistersCode = 0x20;
constexpr int RawPacket = -1; // the packet's bytes go out as they are

} // namespace

TIOModuleAccess::TIOModuleAccess(TMplComPort *port, int station)
    : m_station(station)
    , m_port(port)
{
}

TIOModuleAccess::~TIOModuleAccess() = default;

int TIOModuleAccess::ReadRegisters(int module, int reg, QByteArray &out, int count)
{
    if (!m_port)
        return -1;
    count = std::clamp(count, 0, 255);
    // The module-bus packet {4, 20h, module, register, n} behind the length byte the
    // raw form of the service command strips.
    const uint8_t packet[] = {5, 4, ReadRegistersCode, uint8_t(module), uint8_t(reg), uint8_t(count)};
    QByteArray room(std::max(count, 1), '\0');
    int length = count;
    const int r = m_port->SendServiceCommand(m_station, RawPacket, false, length,
                                             reinterpret_cast<uint8_t *>(room.data()), packet);
    if (r == 255)
        return ErrInvalidReply;
    if (r != 0)
        return r;
    out = room.left(std::clamp(length, 0, count));
    return 0;
}

int TIOModuleAccess::ReadConfigRegisters(int module, int reg, QByteArray &out, int count)
{
    return ReadRegisters(module, reg + ConfigRegisterBase, out, count);
}
