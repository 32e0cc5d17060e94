#include "korvel/online/ProfileConfig.h"

ProfileConfigStruct &CurrentProfile()
{
    static ProfileConfigStruct profile;
    return profile;
}

int32_t DefaultChannelColour(int slot)
{
    // Red, lime, yellow, cyan, magenta, orange, white, sky blue, pink, light green,
    // gold, violet, teal, salmon, silver, pale yellow.
    static constexpr int32_t colours[kAnaChannels] = {0x0000FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFF00FF, 0x0080FF,
                                                      0xFFFFFF, 0xFFA050, 0xC080FF, 0x80FF80, 0x50C8FF, 0xFF78B4,
                                                      0xC8C800, 0x7AA0FF, 0xC0C0C0, 0xA0FFFF};
    return colours[std::clamp(slot, 0, kAnaChannels - 1)];
}
