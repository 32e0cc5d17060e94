#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace testdouble {

// Request frames a controller must answer without harm: well framed, for its station,
// with commands and data drawn at random, leaning towards the commands, sub-functions,
// lengths and handles the doubles know, so that the draws reach past their first checks.
// The draws come from a source of bytes: a seeded generator, or a fuzzer's input.
class RandomRequests
{
public:
    using Source = std::function<uint8_t()>;

    explicit RandomRequests(Source source) : m_byte(std::move(source)) {}

    // The next whole request frame to `station`.
    QByteArray next(int station);

private:
    int pick(int n) { return int(m_byte()) % n; }
    uint8_t dataByte();
    QByteArray data(int length);
    QByteArray fileRequest();
    QByteArray anyData();

    Source m_byte;
};

} // namespace testdouble
