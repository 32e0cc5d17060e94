// Fuzzes the .ODF reader; what it loads is written and read once more.
#include "korvel/ladder/TOperandDescription.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TOperandDescription d;
    d.LoadFromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (int type : {128, 512, 4096, 8192, 2}) {
        d.DescriptionText(type, 1);
        int index = 0;
        d.DefinedValueIndex(type, 1, index);
    }
    d.MoveEntry(2, 1, 2, 2);
    d.LoadFromBytes(d.ToBytes());
    return 0;
}
