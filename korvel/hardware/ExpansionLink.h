#pragma once

#include "korvel/hardware/TKYV19XIOModule.h"
#include "korvel/hardware/TXioAccess.h"

#include <QByteArray>

#include <functional>
#include <memory>

class TMplComPort;

// One expansion module reached over the bus its controller generation has: the KYV170
// bus of a second-generation controller (raw packets, TXioAccess) or the KYV19X bus of
// a third-generation one (configuration registers, TKYV19XIOModule). The module windows
// call the same operations on either.
class ExpansionLink
{
public:
    enum BusKind { KYV170 = 2, KYV19X = 4 };
    static constexpr int ErrNoBus = -1;

    struct Ident {
        int id = 0;
        int hardware = 0, firmware = 0;
        bool flag = false;    // bit 0 of the flag byte / bit 5 of the version byte
        int variant = 0;      // KYV170 only
    };

    // `generation` 2 or 4 (any other: every operation answers -1).
    ExpansionLink(TMplComPort *port, int station, int generation, int address);
    ~ExpansionLink();

    bool IsKYV19X() const { return m_generation == KYV19X; }
    bool Valid() const { return m_xio || m_kyv; }
    int Address() const { return m_address; }

    int ReadIdent(Ident &ident);
    int ReadIoData(int offset, uint8_t *buffer, int n);
    // The same read without waiting for it: the port's worker sends it and `done` gets
    // the status and the n bytes (empty on failure) on the port's thread. 0 when posted;
    // otherwise the status, and `done` is not called.
    using ReadDone = std::function<void(int status, const QByteArray &data)>;
    int ReadIoDataAsync(int offset, int n, ReadDone done);
    int ReadBlock(int length, uint8_t *buffer);
    int WriteBlock(int length, const uint8_t *data);
    int SaveConfig();
    int SendCommand(int code, const uint8_t *params, int n);
    int RestartModule();

    TKYV19XIOModule *Kyv() { return m_kyv.get(); }
    // The waits of the block protocol.
    void SetSleep(std::function<void(int ms)> sleep);

private:
    std::unique_ptr<TXioAccess> m_xio;
    std::unique_ptr<TKYV19XIOModule> m_kyv;
    TMplComPort *m_port;
    int m_station;
    int m_generation;
    int m_address;
};

// Where a module's points lie in the controller's memory, from the controller's 26-byte
// I/O map and its device description base (module list at 39 for the KYV170 bus, 45 for the
// KYV19X bus): the digital-output image (8 x offset of class 4001 + the word at 10), the
// frequency generator (2 x offset of class 4004 + the word at 24) and the analog outputs
// (2 x offset of class 4003 + the word at 24); -1 where the module has no operand of
// the class, the list does not hold it or the records are too short.
struct ExpansionAddresses {
    int output = -1, generator = -1, analogOutput = -1;

    static ExpansionAddresses Compute(bool kyv19x, const QByteArray &ioMap, const QByteArray &specBase,
                                      int position);
};
