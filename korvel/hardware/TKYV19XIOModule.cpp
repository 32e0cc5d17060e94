/*
 * Offers register, I/O data and command access with plain byte buffers, on top of the
 * configuration register calls of the base class. The block operations hand XioBlock a channel of
 * callbacks, and those callbacks come back to SendCommand and ReadRegisters for the same module,
 * so the block traffic uses the same port or transport as direct calls.
 */
#include "korvel/hardware/TKYV19XIOModule.h"

#include "comm/TController.h"
#include "korvel/hardware/XioBlockProtocol.h"

#include <algorithm>

namespace {

constexpr int kWritePollPauseMs = 50;

} // namespace

TKYV19XIOModule::TKYV19XIOModule(TMplComPort *port, int station) : TIOModuleAccess(port, station) {}

TKYV19XIOModule::~TKYV19XIOModule() = default;

// The register number counts from the configuration area, unlike in the base method of the same
// name. The buffer needs room for n bytes and is written only on success.
int TKYV19XIOModule::ReadRegisters(int module, int reg, uint8_t *buffer, int n)
{
    QByteArray out;
    if (const int r = ReadConfigRegisters(module, reg, out, n))
        return r;
    std::copy(out.constBegin(), out.constBegin() + n, buffer);
    return 0;
}

int TKYV19XIOModule::ReadIoData(int module, int offset, uint8_t *buffer, int n)
{
    // Offset 4 is configuration register 68, which goes out as bus register 196.
    return ReadRegisters(module, IoDataRegister + offset, buffer, n);
}

int TKYV19XIOModule::SendCommand(int module, int code, const uint8_t *params, int n)
{
    if (n < 0 || n > MaxCommandParams)
        return ErrOverflow;
    QByteArray data;
    data.append(char(code)).append('\0');
    if (n > 0)
        data.append(reinterpret_cast<const char *>(params), n);
    return WriteConfigRegisters(module, CommandRegister, data);
}

namespace {

XioBlock::Channel channel(TKYV19XIOModule &m, int module)
{
    // The callbacks refer to the module object and do not copy it, so the channel must not outlive
    // it.
    XioBlock::Channel c;
    c.send = [&m, module](int code, const uint8_t *params, int n) { return m.SendCommand(module, code, params, n); };
    c.readStatus = [&m, module](QByteArray &status) {
        // The array gets its full size first because ReadRegisters copies straight into its
        // memory.
        status = QByteArray(XioBlock::StatusSize, '\0');
        return m.ReadRegisters(module, TKYV19XIOModule::StatusRegister, reinterpret_cast<uint8_t *>(status.data()),
                               XioBlock::StatusSize);
    };
    c.pause = [&m](int ms) { TController::Pause(m.Sleep, ms); };
    c.writePollPauseMs = kWritePollPauseMs;
    return c;
}

} // namespace

int TKYV19XIOModule::ReadBlock(int module, int start, int capacity, uint8_t *buffer, int length)
{
    return XioBlock::ReadBlock(channel(*this, module), start, capacity, buffer, length);
}

int TKYV19XIOModule::WriteBlock(int module, int start, const uint8_t *data, int length)
{
    return XioBlock::WriteBlock(channel(*this, module), start, data, length);
}

int TKYV19XIOModule::SaveConfig(int module)
{
    return XioBlock::SaveConfig(channel(*this, module));
}
