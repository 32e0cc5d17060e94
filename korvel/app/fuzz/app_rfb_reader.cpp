// Fuzzes the .RFB reader; what it loads is written and read once more, unchanged.
#include "korvel/project/TDbRamFlash.h"
#include "support/fuzz/FuzzTemp.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TDbRamFlash db;
    if (db.LoadFromBytes(fuzzBytes(data, size)) != 0)
        return 0;
    bool hex = false;
    float value = 0;
    db.GetValue(TDbRamFlash::RamM, 1, &hex, &value);
    TDbRamFlash back;
    if (back.LoadFromBytes(db.ToBytes()) != 0)
        std::abort();
    for (int key = 0; key < TDbRamFlash::ListCount; ++key) {
        if (back.List(key).size() != db.List(key).size())
            std::abort();
    }
    return 0;
}
