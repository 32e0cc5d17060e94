// Feeds random bytes to every decoder of the device setup records, device descriptions,
// identification and controller bases, and checks that what a decoder accepts has its
// record size and encodes back to a wire of its layout.
#include "comm/ControllerBases.h"
#include "comm/DeviceRecords.h"
#include "comm/ScpStatus.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void setupRecords(const QByteArray &in)
{
    QByteArray gii;
    if (GIISetupBaseFromWire(in, gii) == 0) {
        check(gii.size() == GIISetup::RecordSize);
        QByteArray wire;
        check(GIISetupBaseToWire(gii, wire) == 0 && wire.size() == GIISetup::WireSize);
        QByteArray again;
        check(GIISetupBaseFromWire(wire, again) == 0 && again.mid(2) == gii.mid(2));
        PlcIdentStruct ident;
        FillIdentGII(gii, ident);
    }

    QByteArray setup;
    const int r = SetupBaseFromWire(in, setup);
    if (r != ScpStatus::ReplyInconsistent) {
        check(setup.size() == SetupBase::Size);
        QByteArray wire;
        check(SetupBaseToWire(setup, wire) == 0 && wire.size() == SetupBase::Size);
    }
    QByteArray desc;
    if (DeviceIdentFromWire(in, desc) == 0)
        check(desc.size() == DeviceDesc::Size);
    PlcIdentStruct ident;
    FillIdentDuo(setup, desc, ident);
    FillIdentGIII(in, in.mid(7), ident);

    SetupBaseGI gi;
    if (gi.fromBytes(in)) {
        check(gi.toBytes() == in.left(SetupBaseGI::Size));
        CheckGISetupChecksum(in);
        FillIdentGI(gi, in.mid(3), ident);
    }
    if (ident.fromBytes(in))
        check(ident.toBytes().size() == PlcIdentStruct::Size);
}

void fixedBase(int (*decode)(const QByteArray &, QByteArray &), const QByteArray &in, qsizetype size)
{
    QByteArray record;
    const int r = decode(in, record);
    // Accepted: the record has its size. Refused: untouched, or filled whole where the
    // refusal comes after the copy (directory version).
    check(r == 0 ? record.size() == size : record.isEmpty() || record.size() == size);
}

void bases(const QByteArray &in)
{
    fixedBase(DecodeBaseDirectory, in, BaseDirectory::Size);
    fixedBase(DecodeStatusGII, in, StatusBaseGIISize);
    fixedBase(DecodeCommandBlock, in, CommandBlockSize);
    fixedBase(CopyMemoryMapGII, in, MemoryMapGIISize);
    fixedBase(DecodeIoMapGII, in, IoMapGIISize);
    fixedBase(DecodeAreaTable, in, AreaTable::RecordSize);
    fixedBase(DecodeSpecBaseGII, in, SpecBaseGII::RecordSize);

    QByteArray program;
    if (DecodeProgramBaseGII(in, program) == 0) {
        check(program.size() == ProgramBaseGII::RecordSize);
        QByteArray wire;
        check(EncodeProgramBaseGII(program, wire) == 0);
        check(wire.size() == ProgramBaseSizeGII(uint8_t(program[ProgramBaseGII::AreaCount])));
    }

    QByteArray fifo;
    if (DecodeFifoBase(in, fifo) != ScpStatus::ReplyInconsistent) {
        check(fifo.size() == FifoBase::RecordSize);
        QByteArray wire, again;
        check(EncodeFifoBase(fifo, wire) == 0 && wire.size() == FifoBase::WireSize);
        check(DecodeFifoBase(wire, again) == 0 && again == fifo);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    setupRecords(in);
    bases(in);
    // The same bytes with a correct checksum over each checked layout, so that the
    // decoders get past their checksum tests.
    for (qsizetype covered : {GIISetup::WireSize, SetupBase::Size, FifoBase::WireSize}) {
        if (in.size() < covered)
            continue;
        QByteArray sealed = in;
        const uint16_t sum = SetupBaseChecksum(sealed, 2, covered - 2);
        sealed[0] = char(sum & 0xFF);
        sealed[1] = char(sum >> 8);
        setupRecords(sealed);
        bases(sealed);
    }
    return 0;
}
