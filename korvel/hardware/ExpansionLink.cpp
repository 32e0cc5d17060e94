/*
 * Gives the module windows one set of operations over two buses. The constructor creates the
 * access object for the given generation, or none, and each call goes to whichever exists,
 * answering ErrNoBus without one. Station and address are fixed for the link's lifetime. Compute
 * stands apart from the link: it works out a module's memory addresses from records already read,
 * without any request.
 */
#include "korvel/hardware/ExpansionLink.h"

#include "korvel/hardware/ImagePosition.h"
#include "korvel/hardware/ModuleCatalogues.h"
#include "comm/TMplComPort.h"
#include "support/ByteBuffer.h"

ExpansionLink::ExpansionLink(TMplComPort *port, int station, int generation, int address)
    : m_port(port), m_station(station), m_generation(generation), m_address(address)
{
    // At most one of the two pointers is ever set; the other methods rely on this when they test
    // m_xio first and m_kyv after it.
    if (generation == KYV170)
        m_xio = std::make_unique<TXioAccess>(port, station);
    else if (generation == KYV19X)
        m_kyv = std::make_unique<TKYV19XIOModule>(port, station);
}

ExpansionLink::~ExpansionLink() = default;

void ExpansionLink::SetSleep(std::function<void(int ms)> sleep)
{
    if (m_xio)
        m_xio->Sleep = sleep;
    if (m_kyv)
        m_kyv->Sleep = sleep;
}

int ExpansionLink::ReadIdent(Ident &ident)
{
    if (m_xio) {
        int flags = 0;
        const int r = m_xio->ReadModuleInfo(m_address, ident.id, flags, ident.variant, ident.hardware, ident.firmware);
        // The flag is set only after a successful read; on failure it keeps the caller's value.
        if (r == 0)
            ident.flag = flags & 0x01;
        return r;
    }
    if (m_kyv) {
        int status = 0;
        const int r = m_kyv->ReadModuleInfo(m_address, ident.id, status, ident.hardware, ident.firmware);
        if (r == 0) {
            ident.flag = status & 0x20;
            // This bus reports no variant, so a value left from an earlier read is cleared.
            ident.variant = 0;
        }
        return r;
    }
    return ErrNoBus;
}

int ExpansionLink::ReadIoData(int offset, uint8_t *buffer, int n)
{
    if (m_xio)
        return m_xio->ReadIoData(m_address, offset, buffer, n);
    return m_kyv ? m_kyv->ReadIoData(m_address, offset, buffer, n) : ErrNoBus;
}

int ExpansionLink::ReadIoDataAsync(int offset, int n, ReadDone done)
{
    // Both checks come before anything is posted, so a caller that gets one of these codes knows
    // that `done` will not run.
    if (!m_xio && !m_kyv)
        return ErrNoBus;
    if (!m_port)
        return -1;
    constexpr int kRoom = 255;
    // The callback captures only n and `done`, not this object, so a reply that arrives after the
    // link is gone touches none of its members.
    if (m_xio)
        return m_port->ServiceRequestAsync(m_station, -1, TXioAccess::ReadIoDataPacket(m_address, offset, n), kRoom,
                                           [n, done = std::move(done)](int r, const QByteArray &reply) {
                                               // The request's status, the reply's size and the
                                               // expected n are judged together, and `done` gets
                                               // data only when the outcome is 0.
                                               const int s = TXioAccess::ReplyStatus(r, int(reply.size()), n);
                                               done(s, s == 0 ? reply : QByteArray());
                                           });
    // The KYV19X bus keeps a module's I/O data in its configuration registers.
    return m_kyv->ReadConfigRegistersAsync(m_address, TKYV19XIOModule::IoDataRegister + offset, n, std::move(done));
}

int ExpansionLink::ReadBlock(int length, uint8_t *buffer)
{
    if (m_xio)
        return m_xio->ReadBlock(m_address, 0, length, buffer, length);
    return m_kyv ? m_kyv->ReadBlock(m_address, 0, length, buffer, length) : ErrNoBus;
}

int ExpansionLink::WriteBlock(int length, const uint8_t *data)
{
    if (m_xio)
        return m_xio->WriteBlock(m_address, 0, data, length);
    return m_kyv ? m_kyv->WriteBlock(m_address, 0, data, length) : ErrNoBus;
}

int ExpansionLink::SaveConfig()
{
    if (m_xio)
        return m_xio->SaveConfig(m_address);
    return m_kyv ? m_kyv->SaveConfig(m_address) : ErrNoBus;
}

int ExpansionLink::SendCommand(int code, const uint8_t *params, int n)
{
    if (m_xio)
        return m_xio->SendCommand(m_address, code, params, n);
    return m_kyv ? m_kyv->SendCommand(m_address, code, params, n) : ErrNoBus;
}

int ExpansionLink::RestartModule()
{
    if (m_xio)
        return m_xio->RestartModule(m_address);
    static const uint8_t kRestart[2] = {0xA5, 0x5A};
    // The restart goes out as an ordinary command with two fixed parameter bytes, whereas the
    // KYV170 access has a call of its own for it.
    return m_kyv ? m_kyv->SendCommand(m_address, XioBlock::CmdRestart, kRestart, 2) : ErrNoBus;
}

namespace {

constexpr int kIoMapSize = 26;
constexpr int kOutputBase = 10, kAnalogOutputBase = 24;
constexpr int kListGII = 39, kListGIII = 45;

} // namespace

ExpansionAddresses ExpansionAddresses::Compute(bool kyv19x, const QByteArray &ioMap, const QByteArray &specBase,
                                               int position)
{
    ExpansionAddresses a;
    const int listAt = kyv19x ? kListGIII : kListGII;
    // The last word read from the map lies at 24 and 25, hence 26 bytes, and the module list must
    // hold at least one byte. Shorter records leave all three addresses at -1.
    if (ioMap.size() < kIoMapSize || specBase.size() <= listAt)
        return a;
    const QByteArray list = specBase.mid(listAt);
    const LeReader map(ioMap);
    // Works in two steps: the module's first operand of the class, then that operand's offset in
    // the list. A negative result of either step leaves the address at -1.
    auto offset = [&](OperandClass c) {
        const int first = kyv19x ? KYV19XFirstOperandOfSlot(list, position, c)
                                 : KYV170FirstOperandOfModule(list, position, c);
        if (first < 0)
            return -1;
        return kyv19x ? KYV19XOperandOffset(list, int(c), first) : KYV170OperandOffset(list, int(c), first);
    };
    const int out = offset(OperandClass::DigitalOutput);
    // The digital image is addressed in steps of 8 per offset: offset 3 with a base word of 1000
    // gives 1024. The mask keeps 16 bits, so 24 + 65530 wraps to 18.
    if (out >= 0)
        a.output = (8 * out + map.u16At(kOutputBase)) & 0xFFFF;
    const int gen = offset(OperandClass::FrequencyGenerator);
    // Generator and analog outputs share the base word at 24 and count two per offset: offset 4
    // with a base of 500 gives 508.
    if (gen >= 0)
        a.generator = (2 * gen + map.u16At(kAnalogOutputBase)) & 0xFFFF;
    const int ao = offset(OperandClass::AnalogOutput);
    if (ao >= 0)
        a.analogOutput = (2 * ao + map.u16At(kAnalogOutputBase)) & 0xFFFF;
    return a;
}
