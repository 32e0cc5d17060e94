#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class TControllerAccess;

// Writes a memory-page image into the flash of a first-generation controller: loads the
// image from an image file, erases the page's flash sectors and programs the image in
// 128-byte chunks, reporting progress through a callback.
class TFlashF010
{
public:
    static constexpr int FileAccess = 15203;    // "Fail to access specified file"
    static constexpr int TooBig = 19262;        // "Firmware to be loaded is bigger than available controller memory"
    static constexpr int NoResources = 15200;
    static constexpr int ImageFileType = 10;
    static constexpr int BufferSize = 65536;
    static constexpr int64_t MemoryEnd = 49153;

    // (done, total) after each piece; total is the image length.
    using ProgressHook = std::function<void(int done, int total)>;

    TFlashF010(TControllerAccess *access, int station, int value);

    // On 0 `image` holds the image (the start of ImageBuffer), `length` its bytes and
    // `loadAddress` where it goes. Length and address are checked at their full width.
    int LoadImageFile(const QString &path, QByteArray &image, int &length, uint32_t &loadAddress);
    int EraseAndProgram(const uint8_t *data, uint32_t address, int page, int length);

    // Flash sectors of each memory page, bit n = sector n.
    static uint8_t SectorMask(int page);
    // The piece length of an image: length / 20, above 128 rounded down to a multiple
    // of 128; short images go in 128-byte pieces so every piece starts aligned.
    static int PieceLength(int length);

    // The third construction value, kept for the caller.
    int Value() const { return m_value; }

    ProgressHook OnProgress;
    QByteArray ImageBuffer;

private:
    TControllerAccess *m_access;
    int m_station;
    int m_value;
};
