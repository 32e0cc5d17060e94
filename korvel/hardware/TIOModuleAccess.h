#pragma once

#include <QByteArray>

#include <cstdint>

class TMplComPort;

// Register access to the modules on an R4N or R4N_G3 controller's bus: each access is
// one raw module-bus packet in SCP command 140 that the controller forwards to the
// module in the given slot. Registers 0..127 are value registers, 128..255
// configuration registers. The port is not owned.
class TIOModuleAccess
{
public:
    static constexpr int ErrInvalidReply = 16116; // the controller answered status 255
    static constexpr int ConfigRegisterBase = 128;

    TIOModuleAccess(TMplComPort *port, int station);
    virtual ~TIOModuleAccess();

    // Reads `count` bytes from bus register `reg` of the module; `out` holds the bytes
    // the controller returned (never more than asked for).
    int ReadRegisters(int module, int reg, QByteArray &out, int count);
    // Configuration register r is bus register r + 128.
    int ReadConfigRegisters(int module, int reg, QByteArray &out, int count);

    int Station() const { return m_station; }

private:
    int m_station;
    TMplComPort *m_port;
};
