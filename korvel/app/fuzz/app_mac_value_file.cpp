// Reads fuzzed value files (.MAC) and builds the operand bytes of every record read:
// whatever the keys say, the reader refuses or scales without reading past anything,
// and every record it keeps converts to exactly its operands' bytes.
#include "korvel/app/MacValueFile.h"
#include "platform/Cp1252.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = platform::Cp1252::decode(reinterpret_cast<const char *>(data), qsizetype(size));
    for (QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        const MacValueFile::ReadResult r = MacValueFile::Read(text, separator);
        for (const MacValueFile::Record &record : r.records) {
            const int element = record.varType == 0 ? 1 : record.varType == 1 ? 2 : 4;
            if (MacValueFile::OperandBytes(record).size() != qsizetype(record.varQuant) * element)
                std::abort();
        }
    }
    return 0;
}
