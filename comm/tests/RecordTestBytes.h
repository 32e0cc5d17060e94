#pragma once

#include <QByteArray>

// Bytes start, start + 1, ... (mod 251), so that a field copied from a wrong offset shows.
inline QByteArray countingBytes(qsizetype n, int start = 1)
{
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((start + i) % 251);
    return b;
}
