#pragma once

#include "korvel/hardware/XioBlockProtocol.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

class TMplComPort;

// A module on the expansion bus of a second-generation controller, reached through raw
// service-command packets {count, sub-command, module, ...}: 80 reads and 81 writes I/O
// data, 82 reads registers, 83 sends a module command; the configuration block moves
// in pieces through commands 98 and 99 acknowledged through the 10-byte status block at
// register 6, and command 97 stores it. The port is not owned.
class TXioAccess
{
public:
    static constexpr int ErrOverflow = 16011;   // too many parameter or data bytes
    static constexpr int ErrBadReply = XioBlock::ErrBadReply;
    static constexpr int ErrNoBuffer = XioBlock::ErrNoBuffer;
    static constexpr int ErrTimeout = XioBlock::ErrTimeout;
    static constexpr int MaxCommandParams = 26;
    static constexpr int MaxIoData = 32;
    static constexpr int StatusRegister = 6, StatusSize = XioBlock::StatusSize;
    static constexpr int ReadPiece = XioBlock::ReadPiece, WritePiece = XioBlock::WritePiece;
    static constexpr int BusyReads = XioBlock::ReadPolls;
    static constexpr int BusyReadLimit = XioBlock::BusyReadLimit;
    static constexpr int IdentSize = 6;

    TXioAccess(TMplComPort *port, int station);
    virtual ~TXioAccess();
    TXioAccess(const TXioAccess &) = delete;
    TXioAccess &operator=(const TXioAccess &) = delete;

    // The identification at register 0: byte 1 flags, 2 module id, 3-4 variant word,
    // 5 revisions (hardware high nibble). `id` is 0 before the read; the other outputs
    // keep their values on failure.
    int ReadModuleInfo(int module, int &id, int &flags, int &variant, int &hardware, int &firmware);
    int ReadRegisters(int module, int offset, uint8_t *buffer, int n);
    int ReadIoData(int module, int offset, uint8_t *buffer, int n, int capacity = -1);
    // At most 32 bytes (16011 beyond).
    int WriteIoData(int module, int offset, const uint8_t *data, int n);
    int SendCommand(int module, int code, const uint8_t *params, int n);
    int ReadBlock(int module, int start, int capacity, uint8_t *buffer, int length);
    int WriteBlock(int module, int start, const uint8_t *data, int length);
    int SaveConfig(int module);
    // Command 100 {A5h, 5Ah}.
    int RestartModule(int module);
    // The bytes of an I/O-data read as they go out (their count byte first), and the
    // status of its answer: the controller's 255 is 16116, a reply of another length
    // than `expected` 19101.
    static QByteArray ReadIoDataPacket(int module, int offset, int n);
    static int ReplyStatus(int status, int length, int expected);
    // The identification bytes of the last ReadModuleInfo.
    const uint8_t *Identification() const { return m_ident; }

    // The pauses between status reads; tests set one that does not wait.
    std::function<void(int ms)> Sleep;

private:
    // One raw packet; `expected` reply bytes into `reply`.
    int Raw(const QByteArray &data, uint8_t *reply, int expected);
    int ReadWords(int sub, int module, int offset, uint8_t *buffer, int n);
    XioBlock::Channel Channel(int module);

    int m_station;
    uint8_t m_ident[IdentSize] = {};
    TMplComPort *m_port;
};
