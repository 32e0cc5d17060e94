#pragma once

#include <QString>

// The serial-protocol code table that the devices store in their setup records, in
// table order (position 0..7): codes 0, 1, 2, 3, 4, 8, 9, 10. Code 10 stands for no
// protocol; codes 5, 6 and 7 are not used.
namespace ProtocolTable {
constexpr int Count = 8;
constexpr int NoProtocol = 10;
} // namespace ProtocolTable

// The text of a protocol code in the current language; a code without a row gives the
// text of code 10 ("Não identificado").
QString ProtocolText(int code);
// The code at a position 0..7 of the table; 10 for any other position.
int ProtocolCodeAt(int position);
// The position 0..7 of a code in the table; -1 when the code has no row.
int IndexOfProtocol(int code);
