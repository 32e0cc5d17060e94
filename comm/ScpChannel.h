#pragma once

#include "comm/ScpCommSettings.h"
#include "comm/ScpLineStep.h"

#include <cstdint>
#include <functional>
#include <memory>

// One medium as the frame layer sees it: blocking reads and writes with time-outs,
// plus the properties in which media differ (retries, time-outs, junk tolerated
// before the start byte, how failures are counted, line reset, line control). The
// defaults are those of an Ethernet channel (a socket to one IP address and port),
// which the settings reader builds, one per channel section, through the factory its
// owner gives it; the serial line overrides them.
class ScpChannel
{
public:
    ScpChannel(const ScpChannelSettings &settings, int index, bool inUse)
        : m_settings(settings), m_index(index), m_inUse(inUse) {}
    virtual ~ScpChannel() = default;

    virtual bool IsConnected() = 0;
    // 0, a socket code, or 19118 when the connection did not complete in time.
    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual int Flush() = 0;
    // Takes `count` bytes; timeoutMs -1 means the channel's response time-out.
    // 0, 19010, 19105, 19405 or -1.
    virtual int Read(uint8_t *buffer, int count, int timeoutMs) = 0;
    virtual int Write(const uint8_t *bytes, int count) = 0;

    // Medium properties of the frame exchange.
    // 0 when a frame may go out now, else the failure (a modem not connected).
    virtual int Ready() { return 0; }
    // Tries of one exchange; `probe` for a connection probe (152, or 140 with 0).
    virtual int Tries(bool probe) const;
    // Wait for the first reply byte.
    virtual int FirstByteTmo(bool probe) const { return probe ? ConexTmo() : RespTmo(); }
    // Wait for each of the station, LEN and status bytes, and for the data.
    virtual int HeaderTmo() const { return 300; }
    virtual int DataTmo() const { return RespTmo(); }
    // What a time-out after the start byte is reported as (Read gives 19105).
    virtual int LateByteCode() const;
    // Junk bytes skipped before the start byte.
    virtual int JunkTolerated() const { return 0; }
    // Whether failures go to their own counters or all under "other failures".
    virtual bool CountsFailureKinds() const { return false; }
    // Whether used-up failure allowances reset the line, and the reset itself.
    virtual bool ResetsWhenDue() const { return false; }
    virtual void ResetLine() {}
    // Sends a verified-exchange frame, with the medium's line control.
    virtual int SendFrame(const uint8_t *frame, int length) { return Write(frame, length); }
    // Whether the frame of the last failed send or write may still go out: its bytes were
    // handed to the medium before the failure was seen (a send not confirmed in time).
    // Its reply may then come, and is owed.
    virtual bool FailedSendMayGoOut() const { return false; }
    // Runs after a whole reply arrived (line turn-around delays).
    virtual void AfterReply() {}
    // Whether a raw frame gets the verified exchange (only its data returned) rather
    // than the whole reply frame unchecked.
    virtual bool RawRepliesVerified() const { return true; }
    virtual int FailFramesToReset() const { return m_settings.failFramesToReset; }

    // Whether the line is in step: the replies it owes, the checks of a reply against
    // its request. The frame layer keeps it; every exchange on the channel passes
    // through it.
    ScpLineStep &Step() { return m_step; }

    const ScpChannelSettings &Settings() const { return m_settings; }
    int Index() const { return m_index; }
    bool InUse() const { return m_inUse; }
    int RespTmo() const { return m_settings.respTmo; }
    int ConexTmo() const { return m_settings.conexTmo; }

    // Builds the channel of one channel section; the settings reader's owner gives it.
    using Factory = std::function<std::unique_ptr<ScpChannel>(const ScpChannelSettings &, int index, bool inUse)>;

private:
    ScpChannelSettings m_settings;
    int m_index;
    bool m_inUse;
    ScpLineStep m_step;
};
