#include "comm/ScpLineStep.h"

#include <algorithm>

namespace {

constexpr int kReadFar = 143;
constexpr int kReadOperandsFirst = 144;
constexpr int kReadOperandsLast = 147;
// Owed replies kept at most: a line silent for long owes the oldest no more.
constexpr size_t kMaxOwed = 512;

int operandSize(int command)
{
    static constexpr int sizes[] = {1, 2, 4, 4};
    return sizes[command - kReadOperandsFirst];
}

} // namespace

bool ScpLineStep::AnyStation(int station)
{
    return (station & 0xFF) == 0 || station == 255;
}

ScpLineStep::Request ScpLineStep::Describe(const uint8_t *frame, int length, int replySize)
{
    Request r;
    r.cap = std::max(0, replySize);
    if (!frame || length < 4)
        return r;
    // FNV-1a over the frame as sent (its checksum included).
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < length; ++i)
        h = (h ^ frame[i]) * 1099511628211ull;
    r.frame = h;
    r.station = (((frame[3] >> 5) & 3) << 8) | frame[1];
    r.command = frame[3] & 0x9F;
    // The data as sent, without the device id that ends a frame to a station whose low
    // byte is 0.
    const int n = std::min(int(frame[2]), length - 6) - (frame[1] == 0 ? 6 : 0);
    const uint8_t *d = frame + 4;
    if (r.command == ReadMemory && n == 3)
        r.expected = d[2];
    else if (r.command == kReadFar && n == 5)
        r.expected = d[4];
    else if (r.command >= kReadOperandsFirst && r.command <= kReadOperandsLast && n == 3)
        r.expected = d[2] * operandSize(r.command);
    return r;
}

ScpLineStep::Verdict ScpLineStep::Check(const Request &request, int replyStation, int status, int n)
{
    if (!AnyStation(request.station) && replyStation != (request.station & 0xFF))
        return Verdict::OtherStation;
    if (status == 0 && request.expected >= 0 && n != request.expected)
        return Verdict::WrongLength;
    return Verdict::Accept;
}

bool ScpLineStep::CouldAnswer(const Request &owed, int station)
{
    return AnyStation(owed.station) || AnyStation(station) || (owed.station & 0xFF) == (station & 0xFF);
}

bool ScpLineStep::InStep(int station) const
{
    return std::none_of(m_owed.begin(), m_owed.end(), [station](const Request &o) { return CouldAnswer(o, station); });
}

void ScpLineStep::Owe(const Request &request, int times)
{
    for (int i = 0; i < times; ++i)
        m_owed.push_back(request);
    while (m_owed.size() > kMaxOwed)
        m_owed.pop_front();
}

bool ScpLineStep::OwesSame(const Request &request) const
{
    return request.frame != 0 && std::any_of(m_owed.begin(), m_owed.end(), [&](const Request &o) {
               return o.frame == request.frame && o.station == request.station && o.command == request.command;
           });
}

void ScpLineStep::Resynced(int station)
{
    // On one line the replies come in the order of their requests: everything owed
    // to the station came before the probe's reply, or never will.
    m_owed.erase(std::remove_if(m_owed.begin(), m_owed.end(), [station](const Request &o) { return CouldAnswer(o, station); }),
                 m_owed.end());
}

ScpLineStep::Probe ScpLineStep::NextProbe(int station, int maxLength)
{
    maxLength = std::clamp(maxLength, 1, 249);
    Probe p;
    for (;;) {
        // First a length no owed reply can have, then one no owed read has; with every
        // length taken, the oldest owed reply is given up.
        for (int pass = 0; pass < 2; ++pass) {
            for (int length = 1; length <= maxLength; ++length) {
                const bool taken = std::any_of(m_owed.begin(), m_owed.end(), [&](const Request &o) {
                    if (!CouldAnswer(o, station))
                        return false;
                    if (o.expected >= 0)
                        return o.expected == length;
                    return pass == 0 && o.cap >= length;
                });
                if (taken)
                    continue;
                p.request = Request {station, ReadMemory, length, length};
                p.certain = pass == 0;
                p.data[2] = uint8_t(length);
                return p;
            }
        }
        m_owed.pop_front();
    }
}
