/*
 * Checks a fixed pool of packets that move between a free and a used ring, the static ring links
 * beneath it, and a message queue that copies data in and out in arrival order.
 */
#include "comm/TMplFifo.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(TMplFifo, PacketsCarryTheirLabelAndMoveBetweenRings)
{
    TMplFifo f(3, 12);
    EXPECT_EQ(f.DataSize(), 16);
    // The requested 12 bytes become a 16-byte data area, so the 16-byte copies below pass and 17
    // fails.
    EXPECT_EQ(f.FreeCount(), 3);
    EXPECT_EQ(f.Release(nullptr), 16091); // used ring empty
    TMplFifo::Packet *a = f.TakeFree();
    TMplFifo::Packet *b = f.TakeFree();
    char label[16];
    ASSERT_EQ(f.CopyOut(a, label, 16), 0);
    EXPECT_STREQ(label, "Pack Nro: 0");
    ASSERT_EQ(f.CopyOut(b, label, 16), 0);
    EXPECT_STREQ(label, "Pack Nro: 1");
    EXPECT_EQ(f.CopyOut(b, label, 17), -1);
    EXPECT_EQ(f.UsedCount(), 2);
    // Takes the third and last packet, so releasing one later leaves 1 free and 2 used.
    EXPECT_NE(f.TakeFree(), nullptr);
    EXPECT_EQ(f.TakeFree(), nullptr);
    EXPECT_EQ(f.Release(a), 0);
    EXPECT_EQ(f.FreeCount(), 1);
    EXPECT_EQ(f.UsedCount(), 2);
}

TEST(TMplFifo, UnlinkKeepsTheOrderOfTheOthers)
{
    TMplFifo::Packet p[3];
    TMplFifo::Packet *head = nullptr;
    for (auto &x : p)
        TMplFifo::Append(head, &x);
    EXPECT_EQ(head, &p[0]);
    // The ring is circular: the head's prev is the tail.
    EXPECT_EQ(head->prev, &p[2]);
    // Unlinking the head also moves the caller's head pointer on to p[1].
    EXPECT_EQ(TMplFifo::Unlink(head, &p[0]), &p[1]);
    EXPECT_EQ(head->next, &p[2]);
    EXPECT_EQ(head->prev, &p[2]);
    TMplFifo::Unlink(head, &p[1]);
    EXPECT_EQ(TMplFifo::Unlink(head, &p[2]), nullptr);
}

TEST(TMplFifoMessages, FirstInFirstOutWithASemaphoreCount)
{
    TMplFifoMessages q(2, 4);
    const int32_t one = 1, two = 2, three = 3;
    EXPECT_EQ(q.Put(&one, 4), 0);
    EXPECT_EQ(q.Put(&two, 4), 0);
    EXPECT_EQ(q.Put(&three, 4), -1); // no free packet
    EXPECT_EQ(q.Put(&one, 9), -1);   // above the data area
    // Only the two successful puts raise the count; the rejected ones leave it unchanged.
    EXPECT_EQ(q.Semaphore().available(), 2);
    int32_t out = 0;
    EXPECT_EQ(q.Get(&out, 9), -1); // too long: stays queued
    EXPECT_EQ(q.Get(&out, 4), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(q.Get(&out, 4), 0);
    EXPECT_EQ(out, 2);
    // An empty queue makes Get fail at once rather than wait.
    EXPECT_EQ(q.Get(&out, 4), -1);
    EXPECT_EQ(q.FreeCount(), 2);
}
