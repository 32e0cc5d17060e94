#pragma once

#include <QString>

// The device data-type table of the panel interface (code, text, flags: bit 0 readable,
// bit 1 writable) and the protocol-mode table of the device actions.

// Bit 1 of the flags of a device data type; false for a code not in the table.
bool DeviceDataTypeWritable(int code);
QString DeviceDataTypeText(int code);

// Protocol modes: 0 "ESCRAVO" (slave), 1 "MESTRE" (master), 2 "Não identificado".
QString ProtocolModeText(int code);
// The code at a position 0..2; 2 outside.
int ProtocolModeAt(int position);
// The position of a code 0..2; -1 for any other.
int IndexOfProtocolMode(int code);
