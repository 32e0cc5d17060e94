#include "support/PasswordHash.h"

uint16_t PasswordHashBytes(const QByteArray &password)
{
    uint16_t sum = 0;
    for (qsizetype i = 0; i < password.size(); ++i) {
        // 64 << i keeps bits in the low 16 only for the first ten positions.
        const uint64_t term = i + 6 < 16 ? (uint64_t(1) << (i + 6)) & 0xFFFFu : 0u;
        const int value = int(int8_t(password.at(i))) - 48;
        sum = uint16_t(sum + term + uint16_t(value));
    }
    return sum;
}
