#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class QFile;
class QIODevice;

// Files of the earlier DOS environment: a 105-byte header in front of the data.
//
// Stored layout (packed, little-endian):
//   0 36 text 1 | 36 13 text 2 | 49 7 text 3 | 56 6 text 4 | 62 33 text 5
//   95 2 value A | 97 2 value B | 99 2 XOR check | 101 2 file type | 103 2 unused
// The check is the XOR of the header bytes from the first up to the first zero byte
// (within the 95 text bytes), each byte sign-extended to 16 bits.
//
//   LegacyFileHeader h;
//   int st = OpenLegacyFile(path, h, 600, LegacyOpenMode::Read);
//   if (st == 0) { QByteArray data = h.file()->readAll(); }
//   CloseLegacyFile(h);
// Status codes: 15202 no read access, 15209 open failure, 15216 file shorter than the
// header, 15207 wrong type, 15208 wrong check, 15210 reopen failure (shifted by the
// error base: Cravit passes 17000). The file is closed on every failure.
// OpenLegacyBytes reads the bytes of a whole file the way a read-only open reads the
// file: both go through one header reader.

namespace LegacyOpenMode {
constexpr int16_t Read = 1;       // keep the file open for reading
constexpr int16_t Write = 2;      // reopen write-only
constexpr int16_t ReadWrite = 3;  // reopen for reading and writing
constexpr int16_t Rewrite = 4;    // reopen emptied and write the header back
constexpr int16_t Append = 6;     // reopen for appending, positioned at the end
} // namespace LegacyOpenMode

struct LegacyFileHeader {
    static constexpr int Size = 105;
    static constexpr int TextBytes = 95;

    QByteArray text[5];     // raw field bytes: 36, 13, 7, 6 and 33 bytes
    int16_t valueA = 0;
    int16_t valueB = 0;
    int16_t check = 0;
    int16_t fileType = 0;
    int16_t unused = 0;

    LegacyFileHeader();
    ~LegacyFileHeader();
    LegacyFileHeader(const LegacyFileHeader &) = delete;
    LegacyFileHeader &operator=(const LegacyFileHeader &) = delete;

    // The open file (null when none, or when bytes were opened), positioned as
    // OpenLegacyFile left it.
    QFile *file() const;
    // The open data, file or bytes (null when none), positioned as the open left it.
    QIODevice *device() const { return m_device.get(); }

    // Unpacks the 105 stored bytes; false when fewer are given.
    static bool unpack(const QByteArray &stored, LegacyFileHeader &out);
    QByteArray pack() const;
    // The XOR check over the text bytes, as stored in the header.
    static int16_t ComputeCheck(const QByteArray &stored);

private:
    friend int OpenLegacyFile(const QString &, LegacyFileHeader &, int16_t, int16_t, int);
    friend int OpenLegacyBytes(const QByteArray &, LegacyFileHeader &, int16_t, int);
    friend void CloseLegacyFile(LegacyFileHeader &);
    std::unique_ptr<QIODevice> m_device;
};

int OpenLegacyFile(const QString &path, LegacyFileHeader &header, int16_t expectedType, int16_t mode,
                   int errorBase = 15200);
// Opens the stored bytes of a whole file (header and data) as OpenLegacyFile opens a
// file in LegacyOpenMode::Read: the same checks and codes, the header unpacked the same
// way, device() positioned behind the header.
int OpenLegacyBytes(const QByteArray &bytes, LegacyFileHeader &header, int16_t expectedType,
                    int errorBase = 15200);
// Data length (file or bytes) minus 105; 15203 when nothing is open or its length
// cannot be read.
qint64 GetLegacyDataSize(const LegacyFileHeader &header);
void CloseLegacyFile(LegacyFileHeader &header);
// 0 when the access is allowed (mode 0 existence, 2 write, 4 read, 6 both), else -1.
int CheckFileAccess(const QString &path, int16_t mode);
// Checks stored header bytes as an open does; 0 or a code relative to the error base
// (16 short, 7 type, 8 check).
int CheckLegacyHeader(const QByteArray &stored, int16_t expectedType);
