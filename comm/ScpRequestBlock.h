#pragma once

#include "comm/ScpCommSettings.h"

#include <QByteArray>

#include <array>
#include <cstdint>

// Request codes of the SCP worker.
enum ScpRequestCode : int32_t {
    ScpRqOpen = 0,
    ScpRqClose = 1,
    ScpRqTransaction = 2,
    ScpRqReadSettings = 3,
    ScpRqWriteSettings = 4,
    ScpRqValidateSettings = 5,
    ScpRqResetPort = 6,
    ScpRqDial = 7,
    ScpRqHangUp = 8,
    ScpRqCheckModem = 9,
    ScpRqResetModem = 10,
    ScpRqPollModem = 11,
    ScpRqReadRts = 12,
    ScpRqSetRts = 13,
    ScpRqReadModemState = 14,
    ScpRqSetModemState = 15,
    ScpRqAnswerMode = 16,
    ScpRqResetStatistics = 17,
    ScpRqReopen = 18,
    ScpRqCloseLink = 19,
    ScpRqRawFrame = 20,
    ScpRqSetDeviceId = 21,
};

// The 376-byte request block of one SCP request. It is also the unit exchanged with
// the communication server, so toBytes/fromBytes are byte-exact (little-endian).
struct ScpRequestBlock
{
    static constexpr int Size = 376;
    static constexpr int DataSize = 264;
    static constexpr int DataOffset = 112;

    int32_t blockLength = Size;       // 0
    int32_t requestCode = 0;          // 4
    int32_t sequence = 0;             // 8
    int32_t async = 0;                // 12
    int32_t result = 0;               // 16
    int32_t abandoned = 0;            // 20
    int32_t completionThreadId = 0;   // 24
    uint32_t addressParam = 0;        // 28, an address in the caller's process
    uint32_t statisticsAddress = 0;   // 32, likewise
    ScpLinkTimings timings;           // 36..79
    int32_t station = 0;              // 80
    int32_t command = 0;              // 84
    int32_t replyBufferSize = 0;      // 88
    int32_t dataLength = 0;           // 92
    int32_t intParam = 0;             // 96
    int32_t reserved = 0;             // 100
    int32_t firstIndex = 0;           // 104
    int32_t operandCount = 0;         // 108
    std::array<uint8_t, DataSize> data{}; // 112

    QByteArray toBytes() const;
    // Reads Size bytes at `offset`; false when the data is too short.
    bool fromBytes(const QByteArray &bytes, qsizetype offset = 0);
    bool operator==(const ScpRequestBlock &) const = default;
};
