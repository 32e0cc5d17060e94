#pragma once

#include "support/ItemTypeRegistry.h"

// The item types of the supervision profile: four panels (600, 602, 604, 606), each
// holding channels of the type that follows it (601, 603, 605, 607).
namespace ProfileItemType {
constexpr int DigReads = 600, DigRead = 601, DigWrites = 602, DigWrite = 603;
constexpr int AnaReads = 604, AnaRead = 605, AnaWrites = 606, AnaWrite = 607;
} // namespace ProfileItemType

// Korvel's registry: the empty first entry, the eight profile types, the closing
// entry. Read as rows of six int32 (type, name text, tag text, flags, image, -1), the
// flags are the display flags in the low byte and the list flags in the next one.
extern const ItemTypeEntry kProfileItemTypes[10];

// A panel type accepts exactly the channel type that follows it.
bool ProfileTypeAcceptsChild(int parentType, int childType);

// Registers the table and the rule as the program's registry.
void RegisterProfileItemTypes();
