#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The older project descriptor (file type 100) that the converter writes and Korvel's
// descriptor migration reads: 44,832 bytes, little-endian, texts zero-terminated
// Windows-1252, everything not named zero.
//
//   0 2 zero | 2 32 name | 34 256 description | 290 64 responsible | 354 64 company
//   418 int16 version | 420 int16 revision | 424 f64 first date | 432 f64 save date
//   440 f64 third date | 448 int32 | 452 int32 | 456 int32 node address
//   460 13 x uint16 allocation words | 488 int32 controller model | 492 zero
//   496 int32 module count | 500 24 x ModuleRecord (1840) | 44660 int32 | 44664 int32
//   44668 164 zero
struct V10xxModuleRecord {
    static constexpr int Size = 1840;
    static constexpr int MaxChannels = 16;
    static constexpr int ChannelSize = 36;
    static constexpr int ChannelTextSize = 32;
    static constexpr int NameSize = 64;
    static constexpr int EntryCount = 32;
    static constexpr int EntrySize = 32;
    static constexpr int EntriesOffset = 740;

    struct Channel {
        int32_t kind = 0;
        QString text;
    };

    int32_t code = 0;
    int32_t kind = 0;
    int32_t position = 0;
    QString name;
    int32_t channelCount = 0;
    int32_t slotByte = 0;
    std::array<Channel, MaxChannels> channels{};
    std::array<int32_t, EntryCount> entryWords{};   // first long word of each 32-byte entry

    // The cleared record of the module list: kind 5000 and every entry word -1.
    void clearModule();
    void write(QByteArray &out, qsizetype at) const;
    void read(const QByteArray &in, qsizetype at);
};

struct V10xx_AppConfigStruct {
    static constexpr int Size = 44832;
    static constexpr int FileType = 100;
    static constexpr int MaxModules = 24;
    static constexpr int AllocationWords = 13;
    static constexpr int NameSize = 32;
    static constexpr int DescriptionSize = 256;
    static constexpr int ResponsibleSize = 64;
    static constexpr int CompanySize = 64;
    static constexpr const char *FileDescription = "Arquivo Descritor de Projeto";

    QString name;
    QString description;
    QString responsible;
    QString company;
    int16_t version = 0;
    int16_t revision = 0;
    double firstDate = 0;
    double saveDate = 0;
    double thirdDate = 0;
    int32_t createdWith = 0;   // 448
    int32_t savedWith = 0;     // 452
    int32_t nodeAddress = 0;
    std::array<uint16_t, AllocationWords> allocation{};
    int32_t model = 0;
    int32_t moduleCount = 0;
    std::array<V10xxModuleRecord, MaxModules> modules{};
    int32_t timerBits = 0;     // 44660
    int32_t analogBits = 0;    // 44664

    // All zero.
    void reset() { *this = V10xx_AppConfigStruct(); }
    QByteArray toBytes() const;
    // Parses exactly Size bytes; false for another size.
    bool fromBytes(const QByteArray &bytes);
};
