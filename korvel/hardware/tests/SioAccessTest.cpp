// The remote-I/O unit access and the network-interface module's list, against a
// controller double that relays the service sub-functions to a unit double.

#include "korvel/hardware/TQAH870.h"
#include "korvel/hardware/TSIOAccess.h"

#include "comm/tests/ControllerAccessFixture.h"
#include "tests/double/SioUnitDouble.h"

#include <gtest/gtest.h>

namespace {

using testdouble::SioUnitDouble;

// A first-generation controller on a pty with a unit on its remote-I/O port.
struct UnitLine {
    accesstest::DeviceOnPty dev{1};
    SioUnitDouble unit;
    QList<int> pauses;

    explicit UnitLine(int unitType) : unit(unitType)
    {
        dev.device.setServiceExtension([this](const QByteArray &d) { return unit.answer(d); });
    }
    TMplComPort *port() { return dev.port.get(); }
    // The service requests' data as they arrived (sub-function first).
    QList<QByteArray> service() const
    {
        QList<QByteArray> out;
        for (const auto &r : dev.requestsOf(140))
            out << r.data;
        return out;
    }
    void quiet(TSIOAccess &a)
    {
        a.Sleep = [this](int ms) { pauses << ms; };
    }
    void quiet(TQAH870 &q)
    {
        quiet(static_cast<TSIOAccess &>(q));
        q.Xio().Sleep = [this](int ms) { pauses << ms; };
        q.ProcessEvents = [] {};
    }
};

QByteArray moduleList(int seed)
{
    QByteArray l(TQAH870::ModuleListSize, '\0');
    for (int i = 0; i < TQAH870::ModuleCount; ++i) {
        l[4 * i] = char(0x30 + seed + i);
        l[4 * i + 1] = char(8 * (i % 4 + 1));
        l[4 * i + 2] = char(i % 2 ? 0xFF : 0);
    }
    return l;
}

QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

TEST(SioAccess, IdentifyReadsTheUnitType)
{
    struct Case {
        char first;
        int type;
        int expected;
    };
    for (const Case &c : {Case {'Z', 1, 1}, Case {'Z', 2, 2}, Case {'Z', 3, 3}, Case {'+', 3, 0},
                          Case {'Z', 0, 0}, Case {'Z', 5, 0}}) {
        UnitLine line(c.type);
        ASSERT_TRUE(line.dev.open());
        line.unit.setFirstByte(c.first);
        TSIOAccess access(line.port(), accesstest::kStation, 1);
        int type = -1;
        EXPECT_EQ(access.Identify(type), 0);
        EXPECT_EQ(type, c.expected) << c.first << c.type;
        EXPECT_EQ(access.UnitType(), c.expected);
        // Sub-function 66: module 1, word 0, 8 words.
        EXPECT_EQ(line.service(), QList<QByteArray> {bytes({66, 1, 0, 8})});
    }
    // A failed read is returned and leaves type 0.
    UnitLine line(3);
    ASSERT_TRUE(line.dev.open());
    line.dev.dbl.queueFault(testdouble::Fault::status(6));
    TSIOAccess access(line.port(), accesstest::kStation, 1);
    int type = -1;
    EXPECT_EQ(access.Identify(type), 6);
    EXPECT_EQ(access.UnitType(), 0);
    // The base class reads no status.
    QByteArray status;
    EXPECT_EQ(access.ReadStatusBlock(status), TSIOAccess::ErrNoStatusRead);
}

TEST(SioAccess, RegisterWritesAreBoundedByTheRequest)
{
    UnitLine line(3);
    ASSERT_TRUE(line.dev.open());
    TSIOAccess access(line.port(), accesstest::kStation, 1);
    const QByteArray data(29, '\x11');
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    EXPECT_EQ(access.WriteRegisters(0x0120, 28, p), 0);
    EXPECT_EQ(access.WriteRegisters(0x0120, 29, p), TSIOAccess::ErrBufferSize);
    const QList<QByteArray> sent = line.service();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].left(4), bytes({67, 0xF1, 0x20, 0x01}));
    EXPECT_EQ(sent[0].size(), 4 + 28);
}

// The module list goes through the block protocol: 15 reads of 8 bytes, 10 writes of
// 12, each acknowledged through the status block, then the store sequence.
TEST(SioAccess, ModuleListThroughTheBlockProtocol)
{
    UnitLine line(3);
    ASSERT_TRUE(line.dev.open());
    const QByteArray stored = moduleList(1);
    line.unit.setBlock(0, stored);
    line.unit.setBusyReads(2);
    TQAH870 q(line.port(), accesstest::kStation, 1);
    line.quiet(q);
    EXPECT_FALSE(q.RawFrames());
    EXPECT_EQ(q.UnitType(), 3);
    line.dev.dbl.clearLog();
    ASSERT_EQ(q.ReadModuleList(), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(q.ModuleList.data()), TQAH870::ModuleListSize), stored);
    QList<QByteArray> commands;
    for (const QByteArray &d : line.service())
        if (d.at(0) == 67)
            commands << d;
    ASSERT_EQ(commands.size(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(commands[i], bytes({67, 1, 2, 0, 8 * i, 8}));
    // Each piece waits out the busy reads, 50 ms apart.
    EXPECT_EQ(line.pauses.count(50), 30);

    const QByteArray next = moduleList(7);
    std::copy(next.begin(), next.end(), q.ModuleList.begin());
    line.dev.dbl.clearLog();
    ASSERT_EQ(q.WriteModuleList(), 0);
    commands.clear();
    for (const QByteArray &d : line.service())
        if (d.at(0) == 67)
            commands << d;
    ASSERT_EQ(commands.size(), 10);
    EXPECT_EQ(commands[1], bytes({67, 1, 3, 0, 12, 12}) + next.mid(12, 12));
    EXPECT_EQ(line.unit.block().left(TQAH870::ModuleListSize), next);
    EXPECT_EQ(line.unit.stores(), 0);

    line.pauses.clear();
    ASSERT_EQ(q.SaveModuleList(), 0);
    EXPECT_EQ(line.unit.storedBlock().left(TQAH870::ModuleListSize), next);
    EXPECT_EQ(line.unit.commands().mid(line.unit.commands().size() - 2), (QList<int> {1, 4}));
    EXPECT_EQ(line.pauses, QList<int> {2000});
}

TEST(SioAccess, BlockFailuresStopTheTransfer)
{
    UnitLine line(3);
    ASSERT_TRUE(line.dev.open());
    TQAH870 q(line.port(), accesstest::kStation, 1);
    line.quiet(q);
    // A completion code of the first piece ends the read.
    line.unit.setCompletion(5);
    EXPECT_EQ(q.ReadModuleList(), 5);
    EXPECT_EQ(line.unit.commands().size(), 1);
    // So it does the store: command 4 is not sent.
    EXPECT_EQ(q.SaveModuleList(), 5);
    EXPECT_EQ(line.unit.commands(), (QList<int> {2, 1}));
    // A unit that stays busy through ten reads times out.
    line.unit.setCompletion(0);
    line.unit.setBusyReads(10);
    EXPECT_EQ(q.ReadModuleList(), TSIOAccess::ErrTimeout);
    // A write of a unit that never finishes is bounded too.
    line.unit.setBusyReads(100000);
    EXPECT_EQ(q.WriteModuleList(), TSIOAccess::ErrTimeout);
    EXPECT_EQ(line.unit.commands().count(3), 1);
}

// The status area is read until the interface answers with 'Z', at most 20 times.
TEST(SioAccess, InterfaceStatusWaitsForTheInterface)
{
    UnitLine line(3);
    ASSERT_TRUE(line.dev.open());
    TQAH870 q(line.port(), accesstest::kStation, 1);
    line.quiet(q);
    line.unit.setSilentReads(3);
    QByteArray status;
    ASSERT_EQ(q.ReadStatusBlock(status), 0);
    EXPECT_EQ(status.size(), TSIOAccess::StatusRecordSize);
    EXPECT_EQ(line.pauses, (QList<int> {500, 500, 500}));
    line.unit.setSilentReads(20);
    EXPECT_EQ(q.ReadStatusBlock(status), TQAH870::ErrNotDetected);
    line.unit.setSilentReads(0);
    EXPECT_EQ(q.ReadStatusBlock(status), 0);
}

// A controller that refuses the probe carries every module-list access in raw
// expansion-bus packets.
TEST(SioAccess, RawFramesWhenTheProbeIsRefused)
{
    UnitLine line(3);
    ASSERT_TRUE(line.dev.open());
    line.unit.setProbeStatus(6);
    line.unit.setBlock(0, moduleList(2));
    TQAH870 q(line.port(), accesstest::kStation, 1);
    line.quiet(q);
    ASSERT_TRUE(q.RawFrames());
    line.dev.dbl.clearLog();
    ASSERT_EQ(q.ReadModuleList(), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(q.ModuleList.data()), TQAH870::ModuleListSize),
              moduleList(2));
    const QList<QByteArray> sent = line.service();
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[0], bytes({6, 83, 1, 98, 0, 0, 8}));
    EXPECT_EQ(sent[1], bytes({4, 82, 1, 3, 5}));
    EXPECT_EQ(sent.size(), 30);

    const QByteArray next = moduleList(9);
    std::copy(next.begin(), next.end(), q.ModuleList.begin());
    ASSERT_EQ(q.WriteModuleList(), 0);
    ASSERT_EQ(q.SaveModuleList(), 0);
    EXPECT_EQ(line.unit.storedBlock().left(TQAH870::ModuleListSize), next);
    EXPECT_EQ(line.unit.commands().mid(line.unit.commands().size() - 2), (QList<int> {97, 100}));
    EXPECT_EQ(line.service().last(), bytes({6, 83, 1, 100, 0, 0xA5, 0x5A}));
}

} // namespace
