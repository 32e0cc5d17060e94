#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

// The supervision profile: which channels the four live panels show (digital input,
// digital output, analog input, analog output) and how, with the panels' positions and
// the chart settings. One instance, CurrentProfile(), lives as long as the process.

constexpr int kDigChannels = 24;
constexpr int kAnaChannels = 16;
constexpr int kProfileDescLength = 63; // characters a descriptor keeps
constexpr int kProfileUnitLength = 15; // characters a unit keeps

struct DigChannelStruct {
    int32_t Src = 0; // 0 none, 1 contact (R), 2 integer memory bit (M)
    int32_t Id = 0;
    int32_t Bit = 0;
    QString Desc;
    bool operator==(const DigChannelStruct &) const = default;
};

struct DigPanelStruct {
    uint8_t Active = 0;
    int32_t Count = 0;
    int32_t Left = 0, Top = 0;
    std::array<DigChannelStruct, kDigChannels> Channels{};
    bool operator==(const DigPanelStruct &) const = default;
};

struct AnaInChannelStruct {
    int32_t Src = 0; // 0 none, 1 integer memory (M), 2 real memory (D)
    int32_t Id = 0;
    int32_t Color = 0; // 0x00BBGGRR
    double IrMin = 0, IrMax = 0, UeMin = 0, UeMax = 0;
    QString Unit;
    QString Desc;
    uint8_t AquEn = 0;
    bool operator==(const AnaInChannelStruct &) const = default;
};

struct AnaInPanelStruct {
    uint8_t Active = 0;
    int32_t Count = 0;
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::array<AnaInChannelStruct, kAnaChannels> Channels{};
    int32_t Interval = 0;  // index of the analog input panel's period list, 0..11
    int32_t SrcPoints = 0; // minutes of acquisition one chart screen shows
    uint8_t XyGraf = 0;
    bool operator==(const AnaInPanelStruct &) const = default;
};

struct AnaOutChannelStruct {
    int32_t Src = 0; // 0 none, 1 integer memory (M), 2 real memory (D)
    int32_t Id = 0;
    double IrMin = 0, IrMax = 0, UeMin = 0, UeMax = 0;
    QString Unit;
    QString Desc;
    bool operator==(const AnaOutChannelStruct &) const = default;
};

struct AnaOutPanelStruct {
    uint8_t Active = 0;
    int32_t Count = 0;
    int32_t Left = 0, Top = 0;
    std::array<AnaOutChannelStruct, kAnaChannels> Channels{};
    bool operator==(const AnaOutPanelStruct &) const = default;
};

// The channels a panel block holds: its count kept within its slots (a damaged file may
// name more, or fewer than none).
template <typename Block>
int ProfileChannelCount(const Block &block)
{
    return std::clamp(int(block.Count), 0, int(block.Channels.size()));
}

struct ProfileConfigStruct {
    uint8_t Modified = 0;
    DigPanelStruct Di;
    DigPanelStruct Do;
    AnaInPanelStruct Ai;
    AnaOutPanelStruct Ao;
    bool operator==(const ProfileConfigStruct &) const = default;
};

// The profile of the process.
ProfileConfigStruct &CurrentProfile();

// The chart colour (0x00BBGGRR) of an analog input channel in `slot` that has none of its
// own: black (0) would vanish on the black chart, so each slot has a colour it shows.
int32_t DefaultChannelColour(int slot);

// Channel operands of the panels: an identifier outside this range is never sent.
constexpr int kProfileMaxId = 10000;
inline bool ProfileIdValid(int id)
{
    return id >= 0 && id <= kProfileMaxId;
}
