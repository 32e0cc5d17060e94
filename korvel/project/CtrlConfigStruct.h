#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

class LeReader;
class LeWriter;

// The controller configuration block of the project descriptor: controller model,
// racks, modules and channels, followed by the program-setup words. All four records
// are byte-exact images of their stored layouts; counts are kept as stored and the
// used*() accessors clamp them to the room the records have, so that a corrupt count
// never indexes past a record.

// One channel of a module (36 bytes).
struct ChannelConfigStruct {
    static constexpr int Size = 36;
    static constexpr int TextSize = 28;

    int32_t kind = 0;                        // channel kind code 4000..4017
    std::array<char, TextSize> shortText{};  // short text of the kind, Windows-1252, zero-terminated
    int32_t unavailable = 0;                 // bit 0: the channel is marked unavailable

    bool isAvailable() const { return (unavailable & 1) == 0; }
    QString text() const;
    void setText(const QString &text);

    void read(LeReader &in);
    void write(LeWriter &out) const;
};

// One module placed in a rack (1,440 bytes).
struct ModuleConfigStruct {
    static constexpr int Size = 1440;
    static constexpr int NameSize = 64;
    static constexpr int ChannelsOffset = 88;
    static constexpr int MaxChannels = (Size - ChannelsOffset) / ChannelConfigStruct::Size; // 37
    static constexpr int ReservedSize = Size - ChannelsOffset - MaxChannels * ChannelConfigStruct::Size;

    int32_t code = 0;          // nine-digit part code of the database
    int32_t kind = 0;          // module kind code 5000..5016
    int32_t status = 0;        // production status of the module
    int32_t slot = 0;          // slot within the rack, from 0
    std::array<char, NameSize> name{};
    int32_t channelCount = 0;  // channel records in use, as stored
    int32_t address = 0;       // I/O address (first generation), 0 until assigned
    std::array<ChannelConfigStruct, MaxChannels> channels{};
    std::array<char, ReservedSize> reserved{};

    // The channel count limited to 0..MaxChannels.
    int usedChannels() const { return std::clamp<int32_t>(channelCount, 0, MaxChannels); }
    QString moduleName() const;
    void setModuleName(const QString &text);

    void read(LeReader &in);
    void write(LeWriter &out) const;
};

// One rack (23,156 bytes).
struct RackConfigStruct {
    static constexpr int Size = 23156;
    static constexpr int MaxModules = 16;
    static constexpr int ReservedSize = 100;

    int32_t code = 0;
    int32_t status = 0;
    int32_t slotCount = 0;
    int32_t moduleCount = 0;   // module records in use, as stored
    std::array<ModuleConfigStruct, MaxModules> modules{};
    std::array<char, ReservedSize> reserved{};

    // The module count limited to 0..MaxModules.
    int usedModules() const { return std::clamp<int32_t>(moduleCount, 0, MaxModules); }

    void read(LeReader &in);
    void write(LeWriter &out) const;
};

// The whole block (185,676 bytes), stored at offset 492 of the descriptor body.
struct CtrlConfigStruct {
    static constexpr int Size = 185676;
    static constexpr int MaxRacks = 8;
    static constexpr int RacksOffset = 20;
    static constexpr int SetupWordsOffset = 185268;
    static constexpr int FifoConfigOffset = 185284;
    static constexpr int FifoConfigSize = 116;
    static constexpr int G3FlagOffset = 185400;
    static constexpr int SetupRestOffset = 185404;
    static constexpr int SetupRestSize = 272;

    int32_t modelCode = 0;     // controller model code, 0 = none
    int32_t prodStatus = 0;    // production status of the chosen controller
    int32_t maxSlots = 0;      // slot limit (first generation: also the module limit)
    int32_t maxRacks = 0;      // expansion racks + 1
    int32_t rackCount = 0;     // racks in use, as stored
    std::array<RackConfigStruct, MaxRacks> racks{};
    int32_t timerResolution = 0;  // program-setup words
    int32_t analogScan = 0;
    int32_t textCount = 0;        // number of X texts allocated
    int32_t modelNumber = 0;      // model number of the chosen database entry
    std::array<char, FifoConfigSize> fifoConfig{};  // FIFO configuration, kept whole
    int32_t g3Compatible = 0;
    std::array<char, SetupRestSize> setupRest{};    // rest of the program setup, kept whole

    // The rack count limited to 0..MaxRacks.
    int usedRacks() const { return std::clamp<int32_t>(rackCount, 0, MaxRacks); }

    // Reads Size bytes from the reader's position (a short reader leaves ok() false).
    void read(LeReader &in);
    void write(LeWriter &out) const;

    // Parses exactly Size bytes; false (and the record untouched) for another size.
    bool fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;
};
