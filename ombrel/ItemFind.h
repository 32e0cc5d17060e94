#pragma once

#include <cstdint>

class TCustomDItem;

// The item with the id below `root` (the root included), depth first; null when none.
// Messages name items by id, so a message that outlives its item finds nothing.
TCustomDItem *FindItemById(TCustomDItem *root, int32_t id);
