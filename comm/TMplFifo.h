#pragma once

#include <QMutex>
#include <QSemaphore>

#include <cstdint>
#include <vector>

// A fixed pool of message packets with a first-in first-out queue under a lock. Both
// rings (used: oldest first; free) are circular doubly linked lists kept by their head.
class TMplFifo
{
public:
    struct Packet
    {
        Packet *next = nullptr;
        Packet *prev = nullptr;
        uint32_t spare = 0;
        std::vector<char> data; // element size + 4 bytes
    };

    TMplFifo(int packetCount, int elementSize);
    virtual ~TMplFifo() = default;
    TMplFifo(const TMplFifo &) = delete;
    TMplFifo &operator=(const TMplFifo &) = delete;

    // A packet moved from the free ring to the tail of the used ring, or none.
    Packet *TakeFree();
    // Moves the packet from the used ring to the free ring; 16091 when the used ring
    // is empty.
    int Release(Packet *packet);
    // Copies data out of a packet; -1 when the length exceeds the data area.
    int CopyOut(const Packet *packet, void *buffer, int length) const;

    static void Append(Packet *&head, Packet *packet);
    // Removes the packet; returns the new head (none when it was the only element).
    static Packet *Unlink(Packet *&head, Packet *packet);

    int PacketCount() const { return m_count; }
    int DataSize() const { return m_dataSize; }
    int UsedCount() const;
    int FreeCount() const;

protected:
    mutable QMutex m_lock;
    Packet *m_used = nullptr;
    Packet *m_free = nullptr;

private:
    static int RingSize(const Packet *head);

    int m_count;
    int m_dataSize;
    std::vector<Packet> m_pool;
};

// The queue with a counting semaphore released once per queued message, so that a
// thread can wait for messages.
class TMplFifoMessages : public TMplFifo
{
public:
    TMplFifoMessages(int packetCount, int elementSize);

    int Put(const void *data, int length);
    int Get(void *buffer, int length);
    QSemaphore &Semaphore() { return m_semaphore; }

private:
    QSemaphore m_semaphore{0};
};
