// Feeds random controller replies to the configuration-block read and the module
// identification of the R4N bus modules, and checks that a read that reports success
// holds a block whose checksum and length agree, and identification fields in range.
#include "comm/DeviceRecords.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "support/ByteBuffer.h"
#include "korvel/hardware/fuzz/FuzzReplies.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int n = data[0] % 140; // block sizes beyond the limit and below the header too
    const int kept = data[1] % 140;
    Replies replies {QByteArray(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2)), 140};
    const auto transport = [&replies](const QByteArray &, int, QByteArray &reply) { return replies.next(reply); };

    TIOModuleConfig config(nullptr, 1);
    config.Transport = transport;
    for (int round = 0; round < 4; ++round) {
        QByteArray block(kept, char(0xA5));
        const QByteArray before = block;
        const int r = config.ReadConfig(round, n, block);
        if (r != 0) {
            check(block == before);
            continue;
        }
        check(n >= TIOModuleConfig::HeaderSize && n <= TIOModuleConfig::MaxBlock);
        check(block.size() == std::max(kept, n));
        const int length = uint8_t(block.at(2));
        check(length + TIOModuleConfig::HeaderSize <= n);
        check(SetupBaseChecksum(block, 2, length + 3) == LeReader(block).u16At(0));
        // What lies beyond the block read keeps its bytes.
        const int end = length + TIOModuleConfig::HeaderSize;
        if (kept > end)
            check(block.mid(end, kept - end) == before.mid(end));
    }

    TIOModuleAccess access(nullptr, 1);
    access.Transport = transport;
    for (int round = 0; round < 4; ++round) {
        int id = -7, status = -7, hardware = -7, firmware = -7;
        if (access.ReadModuleInfo(round, id, status, hardware, firmware) != 0) {
            check(id == -7 && status == -7 && hardware == -7 && firmware == -7);
            continue;
        }
        check(id >= 0 && id <= 255 && status >= 0 && status <= 255);
        check(hardware >= 0 && hardware <= 15 && firmware >= 0 && firmware <= 15);
    }
    return 0;
}
