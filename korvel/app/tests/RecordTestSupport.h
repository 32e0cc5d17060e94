#pragma once

#include "support/ByteBuffer.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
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

// Reads a record of type R from the first `cut` bytes of `body`, as from a file cut
// short: the fields wholly before `whole` hold their bytes, every byte behind is zero,
// the reader is flagged and stands at the record's end, as after a whole read.
template <class R>
testing::AssertionResult readsCutShort(const QByteArray &body, int cut, int whole)
{
    auto record = std::make_unique<R>();
    const QByteArray given = body.left(cut);
    LeReader in(given);
    record->read(in);
    if (in.ok())
        return testing::AssertionFailure() << "cut at " << cut << ": the short read is not flagged";
    if (in.pos() != R::Size)
        return testing::AssertionFailure() << "cut at " << cut << ": the reader stands at " << in.pos();
    const QByteArray back = record->toBytes();
    if (back.left(whole) != body.left(whole))
        return testing::AssertionFailure() << "cut at " << cut << ": the fields before it differ";
    if (back.mid(whole) != QByteArray(R::Size - whole, '\0'))
        return testing::AssertionFailure() << "cut at " << cut << ": bytes behind it are not zero";
    return testing::AssertionSuccess();
}
