/*
 * Reads a flash image and its load address from a file, and erases and programs one flash page of
 * a station. The two jobs do not call each other: data, address and length reach the second as
 * arguments. Erasing goes sector by sector as service commands on the port, programming in pieces
 * through WriteFlash, and the first nonzero result ends the work.
 */
#include "comm/TFlashF010.h"

#include "comm/TControllerAccess.h"
#include "comm/TMplComPort.h"
#include "support/ByteBuffer.h"
#include "support/LegacyFile.h"

#include <QFile>

#include <algorithm>

namespace {

constexpr int kEraseSector = 252;
constexpr int kSectors = 7;
constexpr int kChunk = 128;

} // namespace

TFlashF010::TFlashF010(TControllerAccess *access, int station, int value)
    : m_access(access)
    , m_station(station)
    , m_value(value)
{
}

uint8_t TFlashF010::SectorMask(int page)
{
    // Bit n selects sector n: page 2 has 0x0C, which means sectors 2 and 3. A page outside 0 to 3
    // selects none.
    static constexpr uint8_t masks[] = {0x01, 0x02, 0x0C, 0xF0};
    return page >= 0 && page < 4 ? masks[page] : 0;
}

int TFlashF010::PieceLength(int length)
{
    // Aims at about 20 pieces, cut down to a multiple of 128: 10000 bytes give 500, then 384. For
    // 2000 bytes the quotient is 100, so 128 is used.
    int piece = length / 20;
    if (piece > kChunk)
        piece -= piece % kChunk;
    else
        piece = kChunk;
    return piece;
}

int TFlashF010::LoadImageFile(const QString &path, QByteArray &image, int &length, uint32_t &loadAddress)
{
    image.clear();
    LegacyFileHeader header;
    if (OpenLegacyFile(path, header, ImageFileType, LegacyOpenMode::Read) != 0)
        return FileAccess;
    const qint64 data = GetLegacyDataSize(header);
    const QByteArray address = header.file()->read(4);
    int r = 0;
    if (data < 4 || address.size() != 4) {
        r = FileAccess;
    } else {
        const qint64 imageLength = data - 4;
        const uint32_t at = LeReader(address).u32();
        // Checked at full width: nothing is cut to 16 bits before the test.
        if (imageLength > BufferSize || qint64(at) + imageLength > MemoryEnd) {
            r = TooBig;
        } else {
            // Bytes past the end of the image stay 0xFF, the value of erased flash.
            ImageBuffer = QByteArray(BufferSize, char(0xFF));
            const QByteArray bytes = header.file()->read(imageLength);
            if (bytes.size() != imageLength) {
                ImageBuffer.clear();
                r = FileAccess;
            } else {
                ImageBuffer.replace(0, bytes.size(), bytes);
                image = ImageBuffer.left(int(imageLength));
                length = int(imageLength);
                loadAddress = at;
            }
        }
    }
    // Reached after a failed check or read too, so an opened file does not stay open.
    CloseLegacyFile(header);
    return r;
}

int TFlashF010::EraseAndProgram(const uint8_t *data, uint32_t address, int page, int length)
{
    if (!m_access || !m_access->Port())
        return -1;
    TMplComPort *port = m_access->Port();
    if (OnProgress)
        OnProgress(0, length);
    const int saved = port->GetRespTmo();
    port->SetRespTmo(2000);
    int r = 0;
    const uint8_t mask = SectorMask(page);
    for (int sector = 0; sector < kSectors && r == 0; ++sector) {
        if (!(mask & (1 << sector)))
            continue;
        const uint8_t packet[2] = {1, uint8_t(sector)};
        int none = 0;
        r = port->SendServiceCommand(m_station, kEraseSector, false, none, nullptr, packet);
    }
    // Restored before the result is tested, or a failed erase would leave the port at 2000 ms.
    port->SetRespTmo(saved);
    if (r != 0)
        return r;
    const int piece = PieceLength(length);
    for (int done = 0; done < length;) {
        // The last piece may be shorter: 1000 bytes go as seven of 128 and one of 104.
        const int n = std::min(piece, length - done);
        r = m_access->WriteFlash(m_station, uint16_t(address + uint32_t(done)), page, data + done, n);
        if (r != 0)
            return r;
        done += n;
        // The window behind the hook keeps itself current.
        if (OnProgress)
            OnProgress(done, length);
    }
    return 0;
}
