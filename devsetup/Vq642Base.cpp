/*
 * Builds and checks the datagrams exchanged with the modules and converts their setup blocks to
 * and from records. A request starts as a fixed-width text head, with data behind it for a write,
 * and `Vq642BuildFrame` adds the MAC and checksum within a size limit. Replies are matched field
 * by field against the expectation before any data is copied. The block decoders test the size
 * once and then read the fields in sequence, in the order the encoders write them.
 */
#include "devsetup/Vq642Base.h"

#include "support/AddressText.h"
#include "support/ByteBuffer.h"

namespace {

bool isDecimal(const QByteArray &text)
{
    // Needed before `toInt`, which would also accept a sign or surrounding spaces, such as "+032".
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

QByteArray nameField(const QString &name)
{
    QByteArray out;
    LeWriter(out).cp1252(name, Vq642NameSize, false);
    return out;
}

QString nameText(LeReader &r)
{
    return r.cp1252Z(Vq642NameSize).trimmed();
}

} // namespace

uint16_t Vq642Checksum(const uint8_t *data, qsizetype size)
{
    // The sum wraps at 65536. The six characters of the search text add up to 402 (0x0192), whose
    // complement 0xFE6D is sent as 6D FE.
    uint16_t sum = 0;
    for (qsizetype i = 0; i < size; ++i)
        sum = uint16_t(sum + data[i]);
    return uint16_t(~sum);
}

static void appendChecksum(QByteArray &frame)
{
    // Taken before the two bytes are appended, so the checksum does not cover itself.
    const uint16_t sum = Vq642Checksum(reinterpret_cast<const uint8_t *>(frame.constData()), frame.size());
    LeWriter(frame).u16(sum);
}

int Vq642BuildFrame(const QByteArray &text, const QString &macText, int capacity, QByteArray &frame)
{
    frame.clear();
    // The 8 bytes are the MAC (6) and the checksum (2).
    if (text.size() + 8 > capacity)
        return Vq642StatusBadBuffer;
    uint8_t mac[6];
    if (TextToMacBytes(macText, mac) != 0)
        return -1;
    frame = text;
    frame.append(reinterpret_cast<const char *>(mac), 6);
    appendChecksum(frame);
    return 0;
}

QByteArray Vq642SearchFrame()
{
    QByteArray frame("OVQ642");
    appendChecksum(frame);
    return frame;
}

static QByteArray requestHead(char command, char block, int address, int count)
{
    // Always 9 characters for values within `validRange`: a read of 32 bytes at 33 in block G
    // gives "RG0033032". Padding does not shorten longer numbers, hence the range check before it.
    return QByteArray(1, command) + QByteArray(1, block)
           + QByteArray::number(address).rightJustified(4, '0')
           + QByteArray::number(count).rightJustified(3, '0');
}

static bool validRange(int address, int count)
{
    return address >= 0 && address <= 9999 && count >= 0 && count <= 999;
}

int Vq642ReadFrame(const QString &macText, char block, int address, int count, QByteArray &frame)
{
    if (!validRange(address, count))
        return Vq642StatusBadBuffer;
    return Vq642BuildFrame(requestHead('R', block, address, count), macText, Vq642ShortBuffer, frame);
}

int Vq642WriteFrame(const QString &macText, char block, int address, const QByteArray &data,
                    QByteArray &frame)
{
    // The size is capped at 999 for this test only, so it is the address that is checked here;
    // data beyond 243 bytes is refused by the capacity check in `Vq642BuildFrame`.
    if (!validRange(address, int(qMin<qsizetype>(data.size(), 999))))
        return Vq642StatusBadBuffer;
    return Vq642BuildFrame(requestHead('W', block, address, int(data.size())) + data, macText,
                           Vq642WriteBuffer, frame);
}

int Vq642CommandFrame(const QString &macText, char command, QByteArray &frame)
{
    return Vq642BuildFrame(QByteArray(1, command), macText, Vq642ShortBuffer, frame);
}

int Vq642ParseReply(const QByteArray &reply, const Vq642Expect &expect, uint8_t *data, int capacity)
{
    if (reply.isEmpty())
        return Vq642StatusBadReply;
    // The first character is the status: '3' returns 3 whatever follows, and '0' leads on to the
    // echo checks.
    const char first = reply[0];
    if (first != '0')
        return (first >= '1' && first <= '9') ? first - '0' : Vq642StatusBadReply;
    if (reply.size() < 2)
        return Vq642StatusBadReply;
    const char kind = reply[1];
    if (kind == 'U' || kind == 'X') {
        const bool expected = expect.command == 'U' || expect.command == 'X';
        return (expected && reply.size() == 2) ? 0 : Vq642StatusBadReply;
    }
    // Ten characters are the shortest echo: status, letter, block, four address digits and three
    // count digits.
    if ((kind != 'R' && kind != 'W') || kind != expect.command || reply.size() < 10)
        return Vq642StatusBadReply;
    const QByteArray addressText = reply.mid(3, 4);
    const QByteArray countText = reply.mid(7, 3);
    if (!isDecimal(addressText) || !isDecimal(countText))
        return Vq642StatusBadReply;
    const int address = addressText.toInt();
    const int count = countText.toInt();
    if (reply[2] != expect.block || address != expect.address || count != expect.count)
        return Vq642StatusBadReply;
    if (kind == 'W')
        return reply.size() == 10 ? 0 : Vq642StatusBadReply;
    // The length must agree exactly with the echoed count: 32 data bytes make a 42-byte reply. The
    // capacity test keeps the copy within the caller's buffer.
    if (reply.size() != count + 10 || capacity < count)
        return Vq642StatusBadReply;
    if (count > 0)
        std::copy_n(reinterpret_cast<const uint8_t *>(reply.constData()) + 10, count, data);
    return 0;
}

bool Vq642DecodeSearchReply(const QByteArray &reply, Vq642Found &found)
{
    // The exact size keeps the fixed offsets below in range: the MAC at 4, the address at 10, the
    // port at 14 and the model at 24 to 55.
    if (reply.size() != Vq642SearchReplySize)
        return false;
    LeReader r(reply);
    found.firmware = r.i16At(2);
    r.seek(4);
    r.read(found.mac.data(), 6);
    found.ip = r.u32be();
    found.port = r.u16();
    r.seek(24);
    found.model = r.cp1252Z(Vq642NameSize);
    return true;
}

QString Vq642MacText(const std::array<uint8_t, 6> &mac)
{
    return MacToText(mac.data());
}

bool Vq642DecodeBlockG(const QByteArray &block, Vq642Setup &setup)
{
    if (block.size() < Vq642BlockGSize)
        return false;
    LeReader r(block);
    setup.owner = nameText(r);
    setup.device = nameText(r);
    setup.ip = r.u32();
    setup.gateway = r.u32();
    setup.mask = r.u32();
    const uint8_t protocol = r.u8();
    // A protocol other than 4 or 9 is replaced by 4 and flagged, so encoding the record again
    // writes 4 and not the byte received.
    setup.defaulted = protocol != 4 && protocol != 9;
    setup.protocol = setup.defaulted ? 4 : protocol;
    setup.commId = r.u8();
    setup.reserved = r.u16();
    return true;
}

QByteArray Vq642EncodeBlockG(const Vq642Setup &setup)
{
    QByteArray out;
    LeWriter w(out);
    w.bytes(nameField(setup.owner)).bytes(nameField(setup.device));
    w.u32(setup.ip).u32(setup.gateway).u32(setup.mask);
    w.u8(uint8_t(setup.protocol)).u8(setup.commId).u16(setup.reserved);
    return out;
}

bool Vq642DecodeChannel(const QByteArray &block, Vq642Channel &channel)
{
    if (block.size() < Vq642ChannelSize)
        return false;
    LeReader r(block);
    channel.transport = r.u8();
    channel.localPort = r.u16();
    // The module holds twice the seconds, so 60 reads as 30. An odd value loses its half: 61 also
    // reads as 30 and goes back as 60.
    channel.timeout = r.i16() / 2;
    channel.operationMode = r.u8();
    channel.connectionMode = r.u8();
    channel.option = r.u8();
    channel.targetIp = r.u32();
    channel.targetGateway = r.u32();
    channel.targetMask = r.u32();
    channel.targetPort = r.u16();
    return true;
}

QByteArray Vq642EncodeChannel(const Vq642Channel &channel)
{
    QByteArray out;
    LeWriter w(out);
    // Doubled, the time-out fits the signed word up to 16383 seconds.
    w.u8(channel.transport).u16(channel.localPort).i16(int16_t(channel.timeout * 2));
    w.u8(channel.operationMode).u8(channel.connectionMode).u8(3);
    w.u32(channel.targetIp).u32(channel.targetGateway).u32(channel.targetMask).u16(channel.targetPort);
    return out;
}
