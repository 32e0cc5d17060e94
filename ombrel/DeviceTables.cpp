/*
 * Answers questions about device data types from one static table and maps protocol-mode codes to
 * text ids. A lookup always yields a row, because an unknown code gets the last one.
 */
#include "ombrel/DeviceTables.h"

#include "support/Texts.h"

namespace {

struct DataTypeRow {
    int code;
    const char *text;
    int flags;
};

constexpr DataTypeRow kDataTypes[] = {
    {0, "DataBool8", 3},   {1, "DataInteger16", 3}, {2, "DataReal32", 3},     {3, "DataString(48 char max.)", 3},
    {5, "DataAnalog16", 1}, {6, "DataDigital16", 1}, {7, "DataLogicalMem", 3}, {8, nullptr, 0},
};

const DataTypeRow &dataTypeRow(int code)
{
    for (const DataTypeRow &r : kDataTypes)
        if (r.code == code)
            return r;
    // The last row has no text and flags 0, so an unlisted code such as 4 reads as not writable
    // and shows text 41443.
    return kDataTypes[std::size(kDataTypes) - 1];
}

constexpr int kModeTexts[3] = {41450, 41451, 41452};

} // namespace

bool DeviceDataTypeWritable(int code)
{
    return (dataTypeRow(code).flags & 2) != 0;
}

QString DeviceDataTypeText(int code)
{
    const DataTypeRow &r = dataTypeRow(code);
    return r.text ? QString::fromLatin1(r.text) : LoadText(41443);
}

QString ProtocolModeText(int code)
{
    // Codes other than 0 and 1, negative ones included, take index 2, which keeps the array access
    // in range.
    return LoadText(kModeTexts[code == 0 || code == 1 ? code : 2]);
}

int ProtocolModeAt(int position)
{
    return position >= 0 && position <= 2 ? position : 2;
}

int IndexOfProtocolMode(int code)
{
    return code >= 0 && code <= 2 ? code : -1;
}
