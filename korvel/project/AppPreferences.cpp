/*
 * Supplies the colour defaults and starts a preferences record from them, together with the
 * default developer code hash.
 */
#include "korvel/project/AppPreferences.h"

#include "korvel/project/PreferenceRules.h"

// Rows must follow the order of PreferenceColour, since the constructor copies by index: row 2
// puts 1 into Colours[PcScrMode].
const std::array<PreferenceColourKey, PreferenceColourCount> PreferenceColourKeys = {{
    {"MA_BACK", 0},
    {"MA_LINE", 65280},
    {"SCR_MODE", 1},
    {"ED_BACK", 0},
    {"ED_SEL_BACK", 8421504},
    {"ED_LINE", 65280},
    {"CS_COLOR", 255},
    {"TX_COLOR", 16777215},
    {"OP_COLOR", 12632256},
    {"OP_BACK", 0},
    {"OP_CHAR", 65535},
    {"DC_BACK", 0},
    {"DC_COLOR", 65535},
    {"AC_LINE", 255},
    {"DSP_BACK", 65280},
    {"DSP_CHAR", 0},
    {"DSP_TAG_BACK", 16777215},
    {"DSP_TAG_CHAR", 0},
}};

AppPreferences::AppPreferences()
    : DeveloperCodeHash(PreferenceRules::DefaultDeveloperCodeHash())
{
    for (int i = 0; i < PreferenceColourCount; ++i)
        Colours[size_t(i)] = PreferenceColourKeys[size_t(i)].defaultValue;
}
