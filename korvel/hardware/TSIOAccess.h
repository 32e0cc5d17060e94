#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

class TMplComPort;

// A unit on a controller's serial remote-I/O port (remote I/O units, the network-
// interface module), reached through the controller's service command 140: sub-function
// 66 reads and 67 writes the unit's registers, and the block protocol moves pieces of
// the unit's configuration block through its command area, each acknowledged through
// the unit's status block. The port is not owned.
class TSIOAccess
{
public:
    static constexpr int ErrTimeout = 22;        // the unit stayed busy
    static constexpr int ErrBufferSize = 25;     // too many data bytes for one request
    static constexpr int ErrNoStatusRead = 19353;

    // Unit types as identification gives them.
    enum UnitType { UnitNone = 0, UnitGIW590 = 1, UnitGIW360 = 2, UnitQAH870 = 3 };

    static constexpr int IdentSize = 16;
    static constexpr int StatusRecordSize = 10;
    static constexpr int ReadPiece = 8, WritePiece = 12;
    // Status reads of a block read, 50 ms apart.
    static constexpr int BusyReads = 10;
    // Status reads of a block write or a store before the unit counts as hung.
    static constexpr int BusyReadLimit = 200;

    TSIOAccess(TMplComPort *port, int station, int16_t moduleAddress);
    virtual ~TSIOAccess();
    TSIOAccess(const TSIOAccess &) = delete;
    TSIOAccess &operator=(const TSIOAccess &) = delete;

    // 0 with the unit type (1..3, 0 for a unit that is not recognised), or the read's failure.
    int Identify(int &unitType);
    // `count` bytes of the unit's registers from byte `reg` (sub-function 66).
    int ReadRegisters(uint16_t reg, int count, uint8_t *buffer);
    // Writes `count` bytes (at most 28) at byte `reg` (sub-function 67).
    int WriteRegisters(uint16_t reg, int count, const uint8_t *data);
    // `count` bytes of the unit's I/O data from byte `reg` (sub-function 64, after a
    // one-word read of word 0 whose reply is discarded).
    int ReadIoData(uint16_t reg, int count, uint8_t *buffer);
    // The same read without waiting for it: the port's worker sends both requests and
    // `done` gets the status and the bytes (empty on failure) on the port's thread. 0 when
    // posted; otherwise the status, and `done` is not called. With a transport set the
    // read is made at once and `done` called before the return.
    using ReadDone = std::function<void(int status, const QByteArray &data)>;
    int ReadIoDataAsync(uint16_t reg, int count, ReadDone done);
    // Writes `count` bytes (at most 32) of I/O data at byte `reg` (sub-function 65), then
    // the first word once more.
    int WriteIoData(uint16_t reg, int count, const uint8_t *data);
    // The configuration block through the command area: reads in pieces of 8, writes in
    // pieces of 12, each through the status block; offsets wrap at 256.
    int ReadBlock(int start, int count, uint8_t *buffer);
    int WriteBlock(int start, int count, const uint8_t *data);
    // Makes the unit store its configuration (commands 1 and 4).
    int SaveConfig();
    // The unit's status record: completion code, busy bit 7 of byte 1, data window 2..9.
    virtual int ReadStatusBlock(QByteArray &status);

    int UnitType() const { return m_unitType; }
    // "INVALID", "GIW590", "GIW360", "QAH870", "XOV880", "Last" by unit type; "INVALID"
    // outside the table.
    static const char *UnitTypeName(int unitType);
    TMplComPort *Port() const { return m_port; }
    int Station() const { return m_station; }
    int16_t ModuleAddress() const { return m_moduleAddress; }

    // The pauses between status reads; tests set one that does not wait.
    std::function<void(int ms)> Sleep;
    // When set, carries every request in place of the port: (sub-function, parameters,
    // out: reply) -> status; the reply is checked like the port's.
    std::function<int(int subFunction, const QByteArray &params, QByteArray &reply)> Transport;

protected:
    // One service request: the sub-function and its parameters; `expected` reply bytes
    // into `reply` (a reply of another length is refused).
    int Request(int subFunction, const QByteArray &params, uint8_t *reply = nullptr, int expected = 0);
    // A block command in the command area: {address, code, 0, params}.
    int BlockCommand(int code, const QByteArray &params = {});
    // Status reads until the busy bit clears, at most `reads`, `pauseMs` apart.
    int WaitNotBusy(QByteArray &status, int reads, int pauseMs);
    // Sends a block command, waits settleMs, then for the unit to finish (as WaitNotBusy);
    // the failure, else the unit's completion code (0 when the command succeeded).
    int RunBlockCommand(int code, const QByteArray &params, QByteArray &status, int reads, int pauseMs, int settleMs);
    void Pause(int ms);

    int m_unitType = UnitNone;

private:
    TMplComPort *m_port;
    int m_station;
    int16_t m_moduleAddress;
};
