#pragma once

#include <QByteArray>

#include <cstdint>

// 16-bit access code of a password (its Windows-1252 bytes): the sum, wrapping at 16
// bits, over the characters of (64 << i) cut to 16 bits plus the character code taken
// as a signed byte minus 48. Positions from 10 on add only the character's part, and a
// digit adds its numeric value. Korvel's password hash and Ombrel's device access code.
uint16_t PasswordHashBytes(const QByteArray &password);
