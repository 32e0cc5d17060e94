/*
 * Decides which protocols a port offers by testing a capability byte from the record against one
 * bit per protocol family. ProtocolCapability picks the reader for the record kind,
 * ProtocolAvailable applies the bit, and the list functions walk the protocol table with that same
 * test. List positions therefore agree between the functions as long as record and port are the
 * same. Nothing is cached, so each call reads the record again.
 */
#include "devsetup/ProtocolAvailability.h"

#include "comm/DeviceRecords.h"
#include "devsetup/ProtocolTable.h"

namespace {

uint8_t byteAt(const QByteArray &b, qsizetype at)
{
    return uint8_t(b.at(at));
}

// Capability bits of the protocol families by record kind.
int familyBit(ProtocolSource source, int code)
{
    // The two record kinds give the same bit different meanings: 0x10 is codes 0 to 3 in a
    // description but code 9 in a setup record. Codes 0 to 3 share a bit, so they appear together
    // or not at all.
    const bool gii = source == ProtocolSource::GIISetup;
    if (code >= 0 && code <= 3)
        return gii ? 0x40 : 0x10;
    switch (code) {
    case 4:
        return gii ? 0x20 : 0x80;
    case 8:
        return gii ? 0x08 : 0x20;
    case 9:
        return gii ? 0x10 : 0x40;
    default:
        return 0;
    }
}

int giiCapability(const QByteArray &r, int port)
{
    if (port < 0 || port > 2 || r.size() < GIISetup::RecordSize)
        return -1;
    int cap = byteAt(r, GIISetup::PortBlocks + 8 * port);
    // Version and type are stored low byte first.
    const int version = byteAt(r, GIISetup::Version) | (byteAt(r, GIISetup::Version + 1) << 8);
    const int16_t type = int16_t(byteAt(r, GIISetup::FirmwareType) | (byteAt(r, GIISetup::FirmwareType + 1) << 8));
    // SCP and Modbus-RTU: the old layout's first two ports and every port of a loader.
    if ((version < GIISetup::NewLayoutVersion && port <= 1) || type == 250)
        cap |= 0x28;
    // This replaces the byte instead of adding to it, so it must follow the widening above. The
    // result 0x30 leaves just codes 4 and 9 on port 0.
    if (port == 0 && (byteAt(r, GIISetup::Flags) & 0x08))
        cap = 0x30;
    return cap & 0xFF;
}

int descriptionCapability(const QByteArray &d, int port)
{
    if (d.size() < DeviceDesc::Size)
        return -1;
    if (port == -1) {
        // Ethernet flags: bit 5 the ASCII family, 6 Modbus-TCP, 7 SCP.
        const uint8_t f = byteAt(d, 31);
        // Moves the flags to the bits familyBit expects for descriptions: 0xA0 becomes 0x90, which
        // offers codes 0 to 4.
        return ((f & 0x20) ? 0x10 : 0) | ((f & 0x40) ? 0x40 : 0) | ((f & 0x80) ? 0x80 : 0);
    }
    if (port < 0 || port > 2)
        return -1;
    // Each port has two bytes here and the capability is the second, at offsets 1, 3 and 5.
    return byteAt(d, DeviceDesc::Channels + 2 * port + 1);
}

} // namespace

int ProtocolCapability(ProtocolSource source, const QByteArray &record, int port)
{
    return source == ProtocolSource::GIISetup ? giiCapability(record, port) : descriptionCapability(record, port);
}

bool ProtocolAvailable(ProtocolSource source, int code, const QByteArray &record, int port)
{
    const int cap = ProtocolCapability(source, record, port);
    const int bit = familyBit(source, code);
    // The sign test is needed because -1 has all bits set and would match every family.
    return cap >= 0 && bit != 0 && (cap & bit) != 0;
}

bool ProtocolAvailableOnPort(int code, const QByteArray &giiSetup, int port)
{
    return ProtocolAvailable(ProtocolSource::GIISetup, code, giiSetup, port);
}

bool ProtocolAvailableInDescription(int code, const QByteArray &description, int port)
{
    return ProtocolAvailable(ProtocolSource::Description, code, description, port);
}

int ProtocolAtListPosition(ProtocolSource source, int position, const QByteArray &record, int port)
{
    if (position < 0)
        return ProtocolTable::NoProtocol;
    int shown = 0;
    for (int i = 0; i < ProtocolTable::Count; ++i) {
        const int code = ProtocolCodeAt(i);
        // The counter moves only for available codes. With a description capability of 0x60 the
        // list is 8, 9, so position 1 returns 9.
        if (ProtocolAvailable(source, code, record, port) && shown++ == position)
            return code;
    }
    return ProtocolTable::NoProtocol;
}

int ListPositionOfProtocol(ProtocolSource source, int code, const QByteArray &record, int port)
{
    if (!ProtocolAvailable(source, code, record, port))
        return -1;
    int before = 0;
    // Counts the available codes ahead of this one, the inverse of ProtocolAtListPosition: with
    // 0x90, code 4 gets position 4.
    for (int i = 0; i < ProtocolTable::Count && ProtocolCodeAt(i) != code; ++i)
        if (ProtocolAvailable(source, ProtocolCodeAt(i), record, port))
            ++before;
    return before;
}

QStringList ProtocolListTexts(ProtocolSource source, const QByteArray &record, int port)
{
    QStringList out;
    for (int i = 0; i < ProtocolTable::Count; ++i) {
        const int code = ProtocolCodeAt(i);
        if (code == ProtocolTable::NoProtocol)
            break;
        if (ProtocolAvailable(source, code, record, port))
            out << ProtocolText(code);
    }
    return out;
}
