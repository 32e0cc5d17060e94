#pragma once

#include "comm/ScpCommSettings.h"

#include <cstdint>
#include <functional>
#include <memory>

// One Ethernet channel as the frame layer sees it: blocking reads and writes with
// time-outs over a socket to one IP address and port. The socket implementation
// registers a factory; the settings reader builds one channel per channel section.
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

    const ScpChannelSettings &Settings() const { return m_settings; }
    int Index() const { return m_index; }
    bool InUse() const { return m_inUse; }
    int FailFramesToReset() const { return m_settings.failFramesToReset; }
    int RespTmo() const { return m_settings.respTmo; }
    int ConexTmo() const { return m_settings.conexTmo; }

    using Factory = std::function<std::unique_ptr<ScpChannel>(const ScpChannelSettings &, int index, bool inUse)>;
    // Installs the factory the settings reader uses; none leaves the channels unbuilt.
    static void SetFactory(Factory factory);
    static const Factory &GetFactory();

private:
    ScpChannelSettings m_settings;
    int m_index;
    bool m_inUse;
};
