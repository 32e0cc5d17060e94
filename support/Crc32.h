#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 with polynomial 04C11DB7h, most significant bit first (not reflected),
// initial value 0 and no final XOR ("123456789" gives 89A1897Fh).
//
// The running value is one module-wide value, as the file formats that use it expect:
//   BuildCrc32Table();                 // resets the running value to 0
//   UpdateCrc32(part1, n1);
//   uint32_t crc = UpdateCrc32(part2, n2);
// One computation at a time, on the user-interface thread.

// Prepares the table (it is built at compile time) and sets the running CRC to 0.
void BuildCrc32Table();

// Feeds `count` bytes into the running CRC and returns it. A count of 0 returns the
// running value unchanged.
uint32_t UpdateCrc32(const void *data, std::size_t count);

// The table entry i (for tests and for callers that compute a CRC of their own).
uint32_t Crc32TableEntry(uint8_t index);
