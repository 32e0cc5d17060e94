// The debugger's part of the project preferences: the stored inspect list and its
// take-over into the list file, and the stored poll period and decimals.

#include "korvel/project/ProjectPreferences.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/online/DebuggerPreferences.h"
#include "korvel/online/InspectList.h"
#include "korvel/online/TDebuggerCom.h"
#include "tests/GTestQt.h"

#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

#include <gtest/gtest.h>

namespace {

using T = TDebuggerCom;

// A record whose stored list holds M5, T1 (dropped), D-1, then ends (the R1 after the
// end is not read).
DebuggerListRecord storedRecord()
{
    DebuggerListRecord record;
    const QByteArray entries = QByteArray::fromHex("0200000005000000"
                                                   "0004000001000000"
                                                   "04000000ffff0000"
                                                   "0000000000000000"
                                                   "0100000001000000");
    record.Data.replace(200, entries.size(), entries);
    record.Data[999] = char(0x5A);
    return record;
}

TEST(StoredDebuggerList, ReadsEntriesAtByte200UpToTheFirstEmptyOne)
{
    const DebuggerListRecord record = storedRecord();
    EXPECT_FALSE(StoredDebuggerList::IsTakenOver(record));
    InspectList list;
    list.Add(T::TypeR, 9);
    list.SetModified(false);
    StoredDebuggerList::ReadEntries(record, list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0).type, T::TypeM);
    EXPECT_EQ(list.At(0).number, 5);
    EXPECT_EQ(list.At(1).type, T::TypeD);
    EXPECT_EQ(list.At(1).number, -1);
    EXPECT_TRUE(list.Modified());

    // Fifty stored entries are all taken; the list ends there.
    DebuggerListRecord full;
    for (int i = 0; i < 51; ++i)
        full.Data.replace(200 + 8 * i, 8, QByteArray::fromHex("0100000000000000"));
    full.Data[204 + 8 * 49] = char(49);
    StoredDebuggerList::ReadEntries(full, list);
    ASSERT_EQ(list.Count(), 50);
    EXPECT_EQ(list.At(49).number, 49);
}

TEST(StoredDebuggerList, WritesTheLayoutItReads)
{
    InspectList list;
    list.Add(T::TypeL, 300);
    list.Add(T::TypeR, -2);
    DebuggerListRecord record = storedRecord();
    StoredDebuggerList::WriteEntries(list, record);
    EXPECT_EQ(record.Data.size(), DebuggerListRecord::Size);
    EXPECT_EQ(record.Data.mid(200, 24).toHex(), QByteArray("000100002c010000"
                                                           "01000000feff0000"
                                                           "0000000000000000"));
    EXPECT_EQ(record.Data.mid(200, 400).count('\0'), 400 - 6);
    EXPECT_EQ(uint8_t(record.Data[999]), 0x5A); // bytes outside the layout stay
    InspectList back;
    StoredDebuggerList::ReadEntries(record, back);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.At(1).number, -2);

    StoredDebuggerList::SetTakenOver(record, true);
    EXPECT_EQ(record.Data.left(4).toHex(), QByteArray("ffffffff"));
    EXPECT_TRUE(StoredDebuggerList::IsTakenOver(record));
    StoredDebuggerList::SetTakenOver(record, false);
    EXPECT_EQ(record.Data.left(4).toHex(), QByteArray("00000000"));

    // A short record (as a cut file might leave it) reads as empty and grows on writing.
    DebuggerListRecord cut;
    cut.Data = QByteArray::fromHex("ffffffff");
    EXPECT_TRUE(StoredDebuggerList::IsTakenOver(cut));
    cut.Data.clear();
    StoredDebuggerList::ReadEntries(cut, back);
    EXPECT_EQ(back.Count(), 0);
    StoredDebuggerList::WriteEntries(list, cut);
    EXPECT_EQ(cut.Data.size(), DebuggerListRecord::Size);
}

TEST(StoredDebuggerList, IsTakenOverOnceThenTheListFileHoldsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KORVEL_WP.DGS"));
    DebuggerListRecord record = storedRecord();
    InspectList list;
    ASSERT_EQ(TakeOverDebuggerList(record, list, path), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Modified()); // so that the list file receives it at close
    EXPECT_EQ(record.Data.left(4).toHex(), QByteArray("ffffffff"));
    ASSERT_EQ(list.SaveListFile(path), 0);

    // The next start reads the list file, whatever the record still holds.
    record.Data.replace(200, 8, QByteArray::fromHex("0100000007000000"));
    InspectList next;
    ASSERT_EQ(TakeOverDebuggerList(record, next, path), 0);
    ASSERT_EQ(next.Count(), 2);
    EXPECT_EQ(next.At(0).type, T::TypeM);
    EXPECT_FALSE(next.Modified());

    // A list file that cannot be read leaves an empty list.
    InspectList none;
    none.Add(T::TypeR, 1);
    EXPECT_NE(TakeOverDebuggerList(record, none, dir.filePath(QStringLiteral("NONE.DGS"))), 0);
    EXPECT_EQ(none.Count(), 0);
}

// The record still says "not taken over" when the run that took it over ended before the
// preferences were written (a kill, its work recovered into the project): the list file it
// left is the list. A record with no entries has nothing to take over, and the debugger
// that opens on it changes neither the record nor the list.
TEST(StoredDebuggerList, AListFileOrAnEmptyRecordLeavesTheRecordAsItIs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KORVEL_WP.DGS"));
    InspectList written;
    written.Add(T::TypeM, 21);
    written.Add(T::TypeD, 12);
    ASSERT_EQ(written.SaveListFile(path), 0);

    struct Case {
        const char *name;
        DebuggerListRecord record;
        QString listFile;
        int count;
        int firstNumber;
    };
    const Case cases[] = {
        {"empty record, list file kept", DebuggerListRecord(), path, 2, 21},
        {"stored entries, list file kept", storedRecord(), path, 2, 21},
        {"empty record, no list file", DebuggerListRecord(), dir.filePath(QStringLiteral("NONE.DGS")), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DebuggerListRecord record = c.record;
        InspectList list;
        ASSERT_EQ(TakeOverDebuggerList(record, list, c.listFile), 0);
        ASSERT_EQ(list.Count(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(list.At(0).number, c.firstNumber);
        }
        EXPECT_FALSE(list.Modified());
        EXPECT_EQ(record.Data, c.record.Data);
    }
}

TEST(DebuggerPreferences, StoredPeriodAndDecimalsReachTheEngine)
{
    TOperandDescription operands;
    const float values[] = {9.5f, 12.25f};
    for (int i = 0; i < 2; ++i) {
        int32_t bits = 0;
        std::memcpy(&bits, &values[i], 4);
        ASSERT_EQ(operands.SetConstant(T::TypeQ, i, {}, 0, bits), 0);
    }
    DebuggerLinks links;
    links.generation = 2;
    links.operands = &operands;
    T com(links);
    DebuggerPlacement placement; // all 0: the defaults stay
    ApplyDebuggerPlacement(placement, com);
    EXPECT_EQ(com.PollInterval(), 2000);
    EXPECT_EQ(com.ValueText(T::TypeQ, 0, 0), "9.500");
    EXPECT_EQ(com.ValueText(T::TypeQ, 1, 0), "12.2");
    placement.RefreshMs = 750;
    placement.SmallRealFormat = 2; // one decimal
    placement.LargeRealFormat = 4; // three
    ApplyDebuggerPlacement(placement, com);
    EXPECT_EQ(com.PollInterval(), 750);
    EXPECT_EQ(com.PollTimer()->interval(), 750);
    EXPECT_EQ(com.ValueText(T::TypeQ, 0, 0), "9.5");
    EXPECT_EQ(com.ValueText(T::TypeQ, 1, 0), "12.250");
}

} // namespace
