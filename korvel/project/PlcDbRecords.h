#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The records of the controller database. Texts are cut to the limits of the fields the
// rest of the program copies them into.

// A device family (section FAMILYSPEC).
struct TDeviceFamilySpec {
    int32_t FamilyCode = 0;
    QString PartNumber;
    QString Name;
};

// A controller (section CTRLSPEC).
struct TControllerSpec {
    static constexpr int FeatureCount = 128;
    static constexpr int SlotCount = 16;

    int32_t Code = 0;           // the project's controller model code
    int32_t Model = -1;         // model number, the code when absent
    QString PartNumber;
    QString Name;
    QString Description;
    QString Power;
    QString MaxIo;              // maximum I/O as decimal text
    QString Environment;
    int32_t MaxSlots = 0;
    int32_t IntegratedMmi = -1; // -1 terminal block, 0 remote panel, 1 integrated panel
    int32_t ExpansionRacks = 0;
    std::array<int32_t, 3> RackCodes{};
    int32_t ProductionStatus = 0; // 0 normal, 1 obsolete, 2 out of production, 3 in development
    int32_t G3Compatible = 0;
    std::array<uint8_t, FeatureCount> Features{};
    // Module code fixed in each slot of the base rack: 0 ends the list, -1 no slot.
    std::array<int32_t, SlotCount> SlotModules{};
};

// A rack (section RACKSPEC).
struct TCtrlRackSpec {
    int32_t Code = 0;
    QString PartNumber;
    QString Name;
    QString Description;
    QString Dimensions;
    int32_t MaxModules = 0;
    int32_t ProductionStatus = 0;
};

// A module (section MODULOS), filled by TPlcDb::ReadModuleSpec.
struct ModuleSpecStruct {
    static constexpr int KindSize = 16;
    static constexpr int NameSize = 64;
    static constexpr int DescriptionSize = 201;
    static constexpr int ChannelNameSize = 9;
    static constexpr int MaxChannels = 32;

    int32_t Code = 0;
    QString Kind;          // module-kind name (NOTDEF, PROCES, ...), at most 15 characters
    QString Name;          // at most 63 characters
    QString Description;   // at most 200 characters
    int32_t Revision = 0;
    int32_t IdCode = 0;
    // Number of channels: -1 when absent; never above MaxChannels.
    int32_t ChannelCount = 0;
    std::array<QString, MaxChannels> ChannelKinds; // channel-kind names, 8 characters each
    int32_t Status = 0;
    uint32_t UnavailableMask = 0; // bit i: channel i is not available
    uint32_t SlotMask = 0;        // slots the module may occupy
};

// A channel kind (section CANAIS), filled by TPlcDb::ReadChannelSpec.
struct ChannelSpecStruct {
    static constexpr int NameSize = 9;
    static constexpr int ShortTextSize = 28;
    static constexpr int DescriptionSize = 101;

    QString Name;        // at most 8 characters
    QString ShortText;   // at most 27 characters
    QString Description; // at most 100 characters
};
