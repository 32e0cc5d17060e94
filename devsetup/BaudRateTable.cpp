/*
 * Turns a stored baud-rate code into its rate or its display text; both functions test the same
 * 0..7 range, so code 5 gives 38400 and text 16855.
 */
#include "devsetup/BaudRateTable.h"

#include "support/Texts.h"

namespace {
constexpr int kFirstText = 16850;
constexpr int kNotIdentified = 16551;
constexpr int kRates[BaudRateTable::Count] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
} // namespace

int BaudRateTable::Rate(int code)
{
    return code >= 0 && code < Count ? kRates[code] : 0;
}

QString BaudRateText(int code)
{
    if (code >= 0 && code < BaudRateTable::Count)
        return LoadText(kFirstText + code);
    return QStringLiteral("%1 (%2)").arg(LoadText(kNotIdentified)).arg(code);
}
