#pragma once

#include <QString>

#include <cstdint>

// Conversions between IPv4 / MAC addresses and their texts, and byte-order swaps for
// values exchanged with devices in network order.
//
// IPv4 address as an integer: first octet in the high byte (1.2.3.4 is 01020304h).
// MAC address: six bytes, first byte first; or the high 16 bits (first two bytes) and
// the low 32 bits (last four bytes).
// Functions returning int give 0 on success and -1 on a malformed text.

// "%d.%d.%d.%d", first octet first.
QString IpToText(uint32_t address);

// Parses from the end: four dot-separated decimal parts, each 0..255 (leading blanks
// and a sign allowed, a part ends at its first non-digit). Text before the fourth part
// from the end is not looked at ("1.2.3.4.5" reads as 2.3.4.5). On -1 `address` may
// hold the bytes read so far.
int TextToIp(const QString &text, uint32_t &address);

// `out` becomes the four numbers without leading zeros joined by "." and the result is
// 0; on -1 `out` is a copy of `text`.
int NormalizeIpText(const QString &text, QString &out);

// "%02X:%02X:%02X:%02X:%02X:%02X".
QString MacToText(const uint8_t mac[6]);

// Six hexadecimal parts joined by ":" (each part is read from the first two characters
// of what is left, so "A:" reads as 0Ah). The first octet is the most significant byte
// of `high`.
int TextToMacValue(const QString &text, uint32_t &low, uint16_t &high);
// The same parse, each byte stored in the order read.
int TextToMacBytes(const QString &text, uint8_t mac[6]);

inline uint16_t SwapBytes16(uint16_t v)
{
    return uint16_t((v >> 8) | (v << 8));
}

inline uint32_t SwapBytes32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
