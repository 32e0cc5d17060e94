#pragma once

// What the hardware fuzzers share: the failed check that stops the run, and the
// controller replies cut from the fuzzer's input.

#include <QByteArray>

#include <cstdint>

inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Replies cut from the input: a status byte (0 most of the time; 224 and above are
// taken as they are, 255 included), a length byte (below `lengths`), then that many
// bytes; the input running out answers with a lost link.
struct Replies {
    QByteArray in;
    int lengths;
    qsizetype at = 0;

    int next(QByteArray &reply)
    {
        if (at + 2 > in.size())
            return -1;
        const int status = uint8_t(in.at(at)) < 224 ? 0 : uint8_t(in.at(at));
        const int length = uint8_t(in.at(at + 1)) % lengths;
        reply = in.mid(at + 2, length);
        at += 2 + length;
        return status;
    }
};
