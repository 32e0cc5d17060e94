#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>

class TMplComPort;

// Register access to the modules on an R4N or R4N_G3 controller's bus: each access is
// one raw module-bus packet in SCP command 140 that the controller forwards to the
// module in the given slot. Registers 0..127 are value registers, 128..255
// configuration registers. The port is not owned.
class TIOModuleAccess
{
public:
    static constexpr int ErrInvalidReply = 16116; // the controller answered status 255
    static constexpr int ErrInvalidParams = 16525;
    static constexpr int ConfigRegisterBase = 128;

    // Carries one packet (the bytes that go out, its count byte first) in place of the port:
    // returns the controller status and the reply data, at most `expected` of them used.
    using PacketTransport = std::function<int(const QByteArray &packet, int expected, QByteArray &reply)>;

    TIOModuleAccess(TMplComPort *port, int station);
    virtual ~TIOModuleAccess();

    // Reads `count` bytes from bus register `reg` of the module into `out`. A reply
    // shorter than asked is refused (19101); counts beyond the frame are refused (16525).
    int ReadRegisters(int module, int reg, QByteArray &out, int count);
    // The same read without waiting for it: the port's worker sends it and `done` gets the
    // status and the `count` bytes (empty on failure) on the port's thread. 0 when posted;
    // otherwise the status, and `done` is not called. With a transport set the read is
    // made at once and `done` called before the return.
    using ReadDone = std::function<void(int status, const QByteArray &data)>;
    int ReadRegistersAsync(int module, int reg, int count, ReadDone done);
    int ReadConfigRegistersAsync(int module, int reg, int count, ReadDone done)
    {
        return ReadRegistersAsync(module, reg + ConfigRegisterBase, count, std::move(done));
    }
    // Writes all bytes of `data` from bus register `reg` on.
    int WriteRegisters(int module, int reg, const QByteArray &data);
    int ReadValueRegisters(int module, int reg, QByteArray &out, int count);
    // Configuration register r is bus register r + 128.
    int ReadConfigRegisters(int module, int reg, QByteArray &out, int count);
    int WriteConfigRegisters(int module, int reg, const QByteArray &data);
    // Registers 0..2: catalogue id, status byte, hardware (high nibble) and firmware
    // (low nibble) revision. The outputs keep their values on failure.
    int ReadModuleInfo(int module, int &id, int &status, int &hardware, int &firmware);

    int Station() const { return m_station; }

    // Used instead of the port when set.
    PacketTransport Transport;

    // One raw module-bus packet (its bytes without the leading count, which is added
    // here); `expected` reply bytes into `reply` when it is given. Status 255 of the
    // controller becomes 16116. A transport, when given, replaces the port.
    static int SendPacket(TMplComPort *port, int station, const QByteArray &packet, QByteArray *reply,
                          int expected, const PacketTransport &transport = {});

    // The bytes of a register read as they go out (their count byte first), and the
    // status of its answer: the controller's 255 is 16116, a reply shorter than
    // `expected` 19101; `reply` keeps its first `expected` bytes.
    static QByteArray ReadRegistersPacket(int module, int reg, int count);
    static int ReplyStatus(int status, QByteArray &reply, int expected);

protected:
    int Send(const QByteArray &packet, QByteArray *reply, int expected) const;
    int FrameLimit() const;

private:
    int m_station;
    TMplComPort *m_port;
};

// The checksummed configuration block of a module: checksum (2 bytes, low first) over
// offsets 2..n-1, data length L = n - 5, catalogue id, version, L data bytes.
class TIOModuleConfig
{
public:
    static constexpr int MaxBlock = 128;
    static constexpr int HeaderSize = 5;
    static constexpr int ErrBadChecksum = 16275;

    TIOModuleConfig(TMplComPort *port, int station);
    virtual ~TIOModuleConfig();

    int ReadBlock(int module, int n, QByteArray &out);
    int WriteBlock(int module, int n, const QByteArray &block);
    // Reads and checks a block; on success its L + 5 bytes replace the start of `block`
    // (grown to n when shorter), the rest is kept.
    int ReadConfig(int module, int n, QByteArray &block);
    // Sets length and checksum of the first n bytes of `block`, then writes them.
    int WriteConfig(int module, int n, QByteArray &block);
    static int InitConfig(int id, int version, QByteArray &block, int n);

    // Fills in length byte and checksum of an n-byte block.
    static void Seal(QByteArray &block, int n);

    // Used instead of the port when set.
    TIOModuleAccess::PacketTransport Transport;

private:
    int m_station;
    TMplComPort *m_port;
};

// The command interface (configuration register 32) and the input read of module KIQ161.
class TKIQ161Protocol : public TIOModuleAccess
{
public:
    static constexpr int ErrOverflow = 16011;
    static constexpr int CommandRegister = 32;
    static constexpr int InputRegister = 8;
    static constexpr int CmdStartGenerator = 16, CmdStopGenerator = 17, CmdApplyConfig = 32;

    using TIOModuleAccess::TIOModuleAccess;
    ~TKIQ161Protocol() override;

    int SendModuleCommand(int module, int command, const uint8_t *params, int count);
    int StartGenerator(int module, uint16_t first, uint16_t second);
    int StopGenerator(int module);
    int ApplyConfig(int module);
    // All false when the read fails.
    int ReadInputs(int module, std::array<bool, 8> &inputs);
};
