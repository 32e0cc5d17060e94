/*
 * Defines the profile's item type table and its nesting rule, and hands both to the registry in
 * one call.
 */
#include "korvel/online/ProfileItemTypes.h"

const ItemTypeEntry kProfileItemTypes[10] = {
    {0, 0, 0, 0x00, 0x00, {0, 0}, 0},
    {600, 45511, 45519, 0x31, 0x02, {0, 0}, 0},
    {601, 45515, 45523, 0x29, 0x00, {0, 0}, 4},
    {602, 45513, 45521, 0x31, 0x02, {0, 0}, 1},
    {603, 45517, 45525, 0x29, 0x00, {0, 0}, 5},
    {604, 45512, 45520, 0x31, 0x02, {0, 0}, 2},
    {605, 45516, 45524, 0x39, 0x00, {0, 0}, 6},
    {606, 45514, 45522, 0x31, 0x02, {0, 0}, 3},
    {607, 45518, 45526, 0x29, 0x00, {0, 0}, 7},
    {kNoItemType, 0, 0, 0x00, 0x00, {0, 0}, 0},
};

bool ProfileTypeAcceptsChild(int parentType, int childType)
{
    switch (parentType) {
    case ProfileItemType::DigReads:
    case ProfileItemType::DigWrites:
    case ProfileItemType::AnaReads:
    case ProfileItemType::AnaWrites:
        // Numbering pairs a panel with its channel type, so 604 accepts 605 and refuses 601;
        // renumbering a type on its own would break this.
        return childType == parentType + 1;
    default:
        return false;
    }
}

void RegisterProfileItemTypes()
{
    RegisterItemTypes(kProfileItemTypes, ProfileTypeAcceptsChild);
}
