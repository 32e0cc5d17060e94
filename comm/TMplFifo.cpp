/*
 * Recycles the packets of a pool allocated once between a free ring and a used ring. A message is
 * copied into the first free packet, which moves to the tail of the used ring; Get copies from the
 * head there and gives the packet back. One mutex guards both rings. Get does not touch the
 * semaphore, so a reader acquires a permit first and then calls Get.
 */
#include "comm/TMplFifo.h"

#include "comm/ScpStatus.h"

#include <QByteArray>

#include <cstring>

TMplFifo::TMplFifo(int packetCount, int elementSize)
    : m_count(packetCount < 0 ? 0 : packetCount)
    , m_dataSize((elementSize < 0 ? 0 : elementSize) + 4)
    , m_pool(size_t(m_count))
{
    // The pool is never resized, so the raw pointers in the rings stay valid. An element size of
    // 12 gives 16 data bytes, and the label of packet 7 fills 11 of them.
    for (int i = 0; i < m_count; ++i) {
        Packet &p = m_pool[size_t(i)];
        p.data.assign(size_t(m_dataSize), 0);
        const QByteArray label = QByteArray("Pack Nro: ") + QByteArray::number(i);
        std::memcpy(p.data.data(), label.constData(), size_t(std::min<qsizetype>(label.size(), m_dataSize - 1)));
        Append(m_free, &p);
    }
}

void TMplFifo::Append(Packet *&head, Packet *packet)
{
    if (!head) {
        packet->next = packet->prev = packet;
        head = packet;
        return;
    }
    Packet *tail = head->prev;
    packet->next = head;
    packet->prev = tail;
    tail->next = packet;
    head->prev = packet;
}

// The packet must belong to the ring passed in, as membership is not checked.
TMplFifo::Packet *TMplFifo::Unlink(Packet *&head, Packet *packet)
{
    if (packet->next == packet) {
        head = nullptr;
    } else {
        packet->prev->next = packet->next;
        packet->next->prev = packet->prev;
        if (head == packet)
            head = packet->next;
    }
    packet->next = packet->prev = nullptr;
    return head;
}

TMplFifo::Packet *TMplFifo::TakeFree()
{
    QMutexLocker lock(&m_lock);
    Packet *p = m_free;
    if (!p)
        return nullptr;
    Unlink(m_free, p);
    Append(m_used, p);
    return p;
}

int TMplFifo::Release(Packet *packet)
{
    QMutexLocker lock(&m_lock);
    if (!m_used || !packet)
        return ScpStatus::NoPackages;
    Unlink(m_used, packet);
    Append(m_free, packet);
    return 0;
}

int TMplFifo::CopyOut(const Packet *packet, void *buffer, int length) const
{
    if (!packet || length < 0 || length > m_dataSize)
        return -1;
    std::memcpy(buffer, packet->data.data(), size_t(length));
    return 0;
}

int TMplFifo::RingSize(const Packet *head)
{
    if (!head)
        return 0;
    int n = 1;
    for (const Packet *p = head->next; p != head; p = p->next)
        ++n;
    return n;
}

int TMplFifo::UsedCount() const
{
    QMutexLocker lock(&m_lock);
    return RingSize(m_used);
}

int TMplFifo::FreeCount() const
{
    QMutexLocker lock(&m_lock);
    return RingSize(m_free);
}

TMplFifoMessages::TMplFifoMessages(int packetCount, int elementSize)
    : TMplFifo(packetCount, elementSize)
{
}

int TMplFifoMessages::Put(const void *data, int length)
{
    if (length < 0 || length > DataSize())
        return -1;
    {
        QMutexLocker lock(&m_lock);
        // TakeFree is not used here because it would expose the packet in the used ring before it
        // is filled.
        Packet *p = m_free;
        if (!p)
            return -1;
        Unlink(m_free, p);
        std::memcpy(p->data.data(), data, size_t(length));
        Append(m_used, p);
    }
    // Released after queuing, so a permit never runs ahead of its message.
    m_semaphore.release();
    return 0;
}

int TMplFifoMessages::Get(void *buffer, int length)
{
    QMutexLocker lock(&m_lock);
    Packet *p = m_used;
    if (!p)
        return -1;
    if (length < 0 || length > DataSize())
        return -1;
    std::memcpy(buffer, p->data.data(), size_t(length));
    Unlink(m_used, p);
    Append(m_free, p);
    return 0;
}
