#pragma once

#include <QByteArray>

#include <random>

// `size` bytes of a fixed pseudo-random sequence: a record body with every field,
// padding and reserved byte set to something other than zero.
inline QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray b(size, '\0');
    for (char &c : b)
        c = char(gen() & 0xFF);
    return b;
}
