#pragma once

#include <QString>

// The baud-rate codes that the devices store in the low four bits of a port's baud
// byte: 0 = 1200 .. 7 = 115200 baud. Codes 8..15 fit the field but have no row.
namespace BaudRateTable {
constexpr int Count = 8;
// The rate of a code, 0 for a code without a row.
int Rate(int code);
} // namespace BaudRateTable

// The text of a baud-rate code in the current language; a code without a row gives
// "Não identificado" followed by the code, so a stray stored value stays visible.
QString BaudRateText(int code);
