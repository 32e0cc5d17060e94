// Fuzzes the module reply check and the search-reply decoder with arbitrary datagrams.
#include "devsetup/Vq642Base.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    // The expectation comes from the datagram's own head so that echoes can match.
    Vq642Expect expect{'R', 'G', 1, 0};
    if (size >= 10) {
        expect.command = datagram[1];
        expect.block = datagram[2];
        expect.address = datagram.mid(3, 4).toInt();
        expect.count = datagram.mid(7, 3).toInt();
    }
    uint8_t buffer[141];
    std::memset(buffer, 0xA5, sizeof buffer);
    Vq642ParseReply(datagram, expect, buffer, 140);
    if (buffer[140] != 0xA5)
        std::abort();  // written past the caller's capacity
    Vq642Found found;
    Vq642DecodeSearchReply(datagram, found);
    Vq642Setup setup;
    Vq642DecodeBlockG(datagram, setup);
    Vq642Channel channel;
    Vq642DecodeChannel(datagram, channel);
    return 0;
}
