#pragma once

#include <QByteArray>

#include <array>
#include <atomic>
#include <cstdint>

// The link counters of the frame layer. The worker thread counts; the port component
// reads them on the user-interface thread, so each counter is a relaxed atomic and a
// reader takes a snapshot.
struct ScpLinkStatistics {
    enum Index {
        Reserved0 = 0, LastFailure = 1, PortResets = 2, FramesSent = 3, FailedExchanges = 4, FrameTimeouts = 5,
        ParityErrors = 6, OverrunErrors = 7, FramingErrors = 8, ChecksumErrors = 9, OtherFailures = 10,
        StartErrors = 11, CommandFrames = 12, Reserved13 = 13,
    };
    static constexpr int Count = 14;
    static constexpr int Size = Count * 4;
    using Snapshot = std::array<uint32_t, Count>;

    uint32_t operator[](int i) const { return counters[size_t(i)].load(std::memory_order_relaxed); }
    void Add(int i) { counters[size_t(i)].fetch_add(1, std::memory_order_relaxed); }
    void Set(int i, uint32_t value) { counters[size_t(i)].store(value, std::memory_order_relaxed); }
    void Reset()
    {
        for (auto &c : counters)
            c.store(0, std::memory_order_relaxed);
        framesLeft.store(0, std::memory_order_relaxed);
    }
    // Frames that left the PC (or may have: handed to the line, their sending not
    // confirmed), unlike FramesSent, which counts every try, also one whose line could
    // not be opened. Kept beside the 14 counters, outside their record.
    uint32_t FramesLeft() const { return framesLeft.load(std::memory_order_relaxed); }
    void AddFrameLeft() { framesLeft.fetch_add(1, std::memory_order_relaxed); }
    Snapshot Take() const
    {
        Snapshot s {};
        for (int i = 0; i < Count; ++i)
            s[size_t(i)] = (*this)[i];
        return s;
    }
    // The 14 counters as 56 little-endian bytes.
    QByteArray toBytes() const;

private:
    std::array<std::atomic<uint32_t>, Count> counters {};
    std::atomic<uint32_t> framesLeft {0};
};
