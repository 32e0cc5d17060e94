/*
 * Computes a CRC a byte at a time by combining each byte with the top eight bits of the running
 * value g_crc, which stays between calls until BuildCrc32Table resets it.
 */
#include "support/Crc32.h"

#include <array>

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        // The index goes into the top byte because bits leave from that end; entry 1 comes out as
        // the polynomial itself.
        uint32_t v = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 0x80000000u) ? (v << 1) ^ kPolynomial : (v << 1);
        t[i] = v;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

uint32_t g_crc = 0;

} // namespace

void BuildCrc32Table()
{
    g_crc = 0;
}

uint32_t UpdateCrc32(const void *data, std::size_t count)
{
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t crc = g_crc;
    for (std::size_t i = 0; i < count; ++i)
        crc = (crc << 8) ^ kTable[(p[i] ^ (crc >> 24)) & 0xFFu];
    g_crc = crc;
    return crc;
}

uint32_t Crc32TableEntry(uint8_t index)
{
    return kTable[index];
}
