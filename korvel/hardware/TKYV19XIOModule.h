#pragma once

#include "korvel/hardware/TIOModuleAccess.h"

#include <cstdint>
#include <functional>

// A module on the expansion bus of a third-generation controller, addressed by slot:
// the expansion-module operations mapped onto its configuration registers (the status
// block at register 6, I/O data from register 64, module commands written at register
// 32), with the configuration-block protocol of the expansion modules on top.
class TKYV19XIOModule : public TIOModuleAccess
{
public:
    static constexpr int ErrOverflow = 16011;
    static constexpr int MaxCommandParams = 31;
    static constexpr int CommandRegister = 32, IoDataRegister = 64, StatusRegister = 6;

    TKYV19XIOModule(TMplComPort *port, int station);
    ~TKYV19XIOModule() override;

    int ReadRegisters(int module, int reg, uint8_t *buffer, int n);
    int ReadIoData(int module, int offset, uint8_t *buffer, int n);
    // {code, 0, params}; at most 31 parameter bytes (16011 beyond).
    int SendCommand(int module, int code, const uint8_t *params, int n);
    int ReadBlock(int module, int start, int capacity, uint8_t *buffer, int length);
    int WriteBlock(int module, int start, const uint8_t *data, int length);
    int SaveConfig(int module);

    std::function<void(int ms)> Sleep;
};
