#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

class TMplComPort;

// A module on the expansion bus of a second-generation controller, reached through raw
// service-command packets {count, sub-command, module, ...}: 82 reads registers, 83 sends
// a module command; the configuration block moves in pieces through commands 98 and 99
// acknowledged through the 10-byte status block at register 6, and command 97 stores
// it. The port is not owned.
class TXioAccess
{
public:
    static constexpr int ErrOverflow = 16011;   // too many parameter bytes
    static constexpr int ErrBadReply = 16116;   // controller or module status 255
    static constexpr int ErrNoBuffer = 16505;   // a block read larger than its buffer
    static constexpr int ErrTimeout = 16517;    // still busy after the status reads
    static constexpr int MaxCommandParams = 26;
    static constexpr int StatusRegister = 6, StatusSize = 10;
    static constexpr int ReadPiece = 8, WritePiece = 12;
    static constexpr int BusyReads = 11;
    // Status reads of a block write or a store before the module counts as hung.
    static constexpr int BusyReadLimit = 200;

    TXioAccess(TMplComPort *port, int station);
    virtual ~TXioAccess();
    TXioAccess(const TXioAccess &) = delete;
    TXioAccess &operator=(const TXioAccess &) = delete;

    int ReadRegisters(int module, int offset, uint8_t *buffer, int n);
    int SendCommand(int module, int code, const uint8_t *params, int n);
    int ReadBlock(int module, int start, int capacity, uint8_t *buffer, int length);
    int WriteBlock(int module, int start, const uint8_t *data, int length);
    int SaveConfig(int module);

    // The pauses between status reads; tests set one that does not wait.
    std::function<void(int ms)> Sleep;

private:
    // One raw packet; `expected` reply bytes into `reply`.
    int Raw(const QByteArray &data, uint8_t *reply, int expected);
    int ReadStatus(int module, QByteArray &status);
    int WaitNotBusy(int module, QByteArray &status, int reads, int pauseMs);
    void Pause(int ms);

    int m_station;
    TMplComPort *m_port;
};
