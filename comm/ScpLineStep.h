#pragma once

#include <cstdint>
#include <deque>

// Whether one line (the serial line, or one Ethernet channel) is in step: whether the
// next reply read on it answers the request just sent. A reply frame carries no
// command and no sequence number, so a request whose reply did not come in time is
// owed: its reply may still arrive, before the reply of any later request, and must
// not stand for it. The line is in step for a station again only once a
// resynchronising probe has been answered: a memory read whose reply length no owed
// reply can have, so that its reply is told apart from theirs and everything owed
// before it has come or is lost. Replies are also checked against their request: the
// station they name and, for the reads, their length. Pure bookkeeping; the frame
// layer sends and reads.
class ScpLineStep
{
public:
    // What the layer knows of a request's reply.
    struct Request
    {
        int station = 0;
        int command = 0;
        // The exact data length of a successful reply (the reads), -1 when unknown.
        int expected = -1;
        // The most data bytes a reply may carry (the caller's buffer).
        int cap = 0;
        // A fingerprint of the whole frame: a retry of the request sends the same bytes.
        uint64_t frame = 0;
    };

    static constexpr int ReadMemory = 130;

    // The request of a frame as BuildScpFrame lays it out; `replySize` is the room for
    // the reply's data.
    static Request Describe(const uint8_t *frame, int length, int replySize);
    // Station 0 (addressed by device id) and 255 (the global address): any station may
    // answer; the reply's station byte is not compared.
    static bool AnyStation(int station);

    enum class Verdict
    {
        Accept,
        OtherStation, // the reply names another station
        WrongLength,  // a successful read whose data length is not the one asked
    };
    // Checks a reply (its station byte, status and data length) against its request.
    static Verdict Check(const Request &request, int replyStation, int status, int n);

    // Whether a reply for `station` can be trusted now: no reply is owed that could
    // come in its place.
    bool InStep(int station) const;
    // `times` frames of the request went out without their reply: they are owed.
    void Owe(const Request &request, int times = 1);
    // Whether a frame identical to `request`'s went out earlier and its reply is still
    // owed: a retry held back now was sent before, and may still be carried out.
    bool OwesSame(const Request &request) const;
    // The probe's reply came: whatever the station owed before it came first.
    void Resynced(int station);
    // Forgets every owed reply (the line was opened anew, nothing can come any more).
    void Clear() { m_owed.clear(); }
    int Owed() const { return int(m_owed.size()); }

    // The next resynchronising probe for `station`: a memory read at address 0 of a
    // length from 1 to `maxLength` that no owed reply has. `certain` tells whether no
    // owed reply can have that length at all; otherwise only those whose length is
    // known are ruled out, and the match must be confirmed by a second probe answered
    // first.
    struct Probe
    {
        Request request;
        bool certain = false;
        uint8_t data[3] = {0, 0, 0}; // u16 address, u8 count
    };
    Probe NextProbe(int station, int maxLength);

private:
    // Whether an owed reply to `owed` could come in answer to a request to `station`.
    static bool CouldAnswer(const Request &owed, int station);

    std::deque<Request> m_owed;
};
