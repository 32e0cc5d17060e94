/*
 * Default retry count and late-byte status for channels that do not override them.
 */
#include "comm/ScpChannel.h"

#include "comm/ScpStatus.h"

int ScpChannel::Tries(bool) const
{
    return 1;
}

int ScpChannel::LateByteCode() const
{
    return ScpStatus::FrameTimeout;
}
