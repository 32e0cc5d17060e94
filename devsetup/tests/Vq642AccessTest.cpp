/*
 * Runs the module access object against a double that answers on the local host, covering search,
 * reading and writing a setup, and restoring defaults. Each test starts with a fresh double
 * holding two modules, and those that address a module by its MAC search first. Faults are set in
 * the double for a command letter and, where given, a block digit; the tests then compare the
 * returned status with the requests the double recorded and with its counts of stores, restores
 * and restarts. The access object reports search progress by posting messages to its owner, which
 * records them.
 */
#include "devsetup/TVQ642Access.h"
#include "devsetup/ui/EventLoopWaiter.h"
#include "tests/GuiTestApp.h"
#include "tests/double/Vq642ModuleDouble.h"

#include <QCoreApplication>
#include <QEvent>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>

using testdouble::Vq642ModuleDouble;
using Fault = Vq642ModuleDouble::Fault;

namespace {

// The two addresses differ only in their last digit, so an access that compared less than the
// whole address would reach the wrong module.
const QString kMacA = QStringLiteral("00:1A:2B:3C:4D:5E");
const QString kMacB = QStringLiteral("00:1A:2B:3C:4D:5F");

// Counts the posted messages of the access object by number.
class Owner : public QObject
{
public:
    std::vector<std::pair<int, qint64>> messages;
    int count(int msg) const
    {
        return int(std::count_if(messages.begin(), messages.end(), [msg](auto &m) { return m.first == msg; }));
    }

protected:
    bool event(QEvent *e) override;
};

} // namespace

#include "platform/MessageEvent.h"

bool Owner::event(QEvent *e)
{
    // Only message events are recorded and consumed. Others go on to QObject, which still has to
    // handle them.
    if (auto *m = dynamic_cast<platform::MessageEvent *>(e)) {
        messages.emplace_back(int(e->type()), m->wParam());
        return true;
    }
    return QObject::event(e);
}

class Vq642Access : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureTestApplication("devsetup_tests"); }
    void SetUp() override
    {
        // The double has to be started before its port is read below.
        ASSERT_TRUE(double_.start());
        a = double_.addModule(kMacA, QStringLiteral("192.168.1.10"), QStringLiteral("Fabrica"));
        b = double_.addModule(kMacB, QStringLiteral("192.168.1.11"), QStringLiteral("Linha 2"));
        access.SetTarget(QHostAddress::LocalHost, double_.port());
        access.SetSearchTime(800);
        access.SetWaiter(EventLoopWaiter(&access, &TVQ642Access::replyArrived));
    }
    // Counts over the whole life of the double, not since the last call, so a test that repeats an
    // operation has to subtract an earlier count.
    int requestsLike(const QByteArray &head) const
    {
        const auto &r = double_.requests();
        return int(std::count_if(r.begin(), r.end(), [&](const QByteArray &q) { return q.startsWith(head); }));
    }
    // A failed assertion here ends only this helper, and the calling test goes on.
    void search()
    {
        ASSERT_TRUE(access.Search());
        ASSERT_EQ(access.FoundCount(), double_.moduleCount());
    }

    Vq642ModuleDouble double_;
    Owner owner;
    // Declared after the owner whose address it takes, so it is also destroyed before it.
    TVQ642Access access{&owner};
    int a = 0;
    int b = 0;
};

TEST_F(Vq642Access, SearchKeepsExactRepliesAndTellsTheOwner)
{
    // Lengths 55 and 57 lie one byte to either side of 56, and 600 is far too long. None of these
    // datagrams may be counted as a module, which the count check in search() would show.
    double_.addSearchNoise(QByteArray(55, 'x'));
    double_.addSearchNoise(QByteArray(57, 'x'));
    double_.addSearchNoise(QByteArray(600, 'x'));
    search();
    // Messages still waiting in the queue are delivered here, before they are counted.
    QCoreApplication::sendPostedEvents(&owner);
    EXPECT_EQ(owner.count(TVQ642Access::MsgFound), 2);
    EXPECT_GE(owner.count(TVQ642Access::MsgSearchTick), 1);
    access.SetCurrentEntry(1);
    EXPECT_EQ(access.FoundMacText(), kMacB);
    EXPECT_EQ(access.FoundIpText(), QStringLiteral("192.168.1.11"));
    EXPECT_EQ(access.FoundModelName(), QStringLiteral("VQ642"));
    EXPECT_EQ(access.FoundPort(), 65530);
    EXPECT_EQ(access.FoundFirmwareVersion(), 1035);
    // Entries count from 0, so with two modules 2 is the first one past the end and gives empty
    // text.
    access.SetCurrentEntry(2);
    EXPECT_TRUE(access.FoundMacText().isEmpty());
}

TEST_F(Vq642Access, SearchStopsAtThirtyTwoModules)
{
    // With the two modules of SetUp this makes 33, one more than is kept. The search() helper
    // cannot be used here, as it expects every module to be found.
    for (int i = 0; i < 31; ++i)
        double_.addModule(QStringLiteral("02:00:00:00:00:%1").arg(i, 2, 16, QLatin1Char('0')),
                          QStringLiteral("10.0.0.%1").arg(i + 1), QString());
    ASSERT_TRUE(access.Search());
    EXPECT_EQ(access.FoundCount(), 32);
}

TEST_F(Vq642Access, NothingFoundIsFalse)
{
    // A bound socket that never answers: the requests arrive at a real port, and the search has to
    // end by its own time.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    access.SetTarget(QHostAddress::LocalHost, silent.localPort());
    EXPECT_FALSE(access.Search());
    EXPECT_EQ(access.FoundCount(), 0);
}

TEST_F(Vq642Access, WriteKeepsIdAndReservedThenStoresAndRestarts)
{
    search();
    // The last block's read answered again in place of the write's first block, on the
    // link opened again: that late answer is not the write's, which is asked again.
    double_.injectFault(Fault::Twice, 'R', '3');
    Vq642Setup s;
    ASSERT_EQ(access.ReadSetup(kMacA, s), 0);
    EXPECT_EQ(s.owner, QStringLiteral("Fabrica"));
    EXPECT_EQ(s.ip, 0xC0A8010Au);
    EXPECT_EQ(s.commId, 5);
    EXPECT_EQ(s.reserved, 0x1234);
    EXPECT_EQ(s.channels[1].localPort, 503);
    EXPECT_EQ(s.channels[1].timeout, 30);

    s.owner = QStringLiteral("Novo dono");
    s.ip = 0x0A000002;
    s.channels[0].transport = 1;
    ASSERT_EQ(access.WriteSetup(kMacA, s), 0);
    const auto &m = double_.module(a);
    EXPECT_EQ(m.blockG.left(10), QByteArray("Novo dono") + '\0');
    // On the wire the address is low byte first, so 0x0A000002 becomes 02 00 00 0a. The reserved
    // word 0x1234 likewise becomes 34 12.
    EXPECT_EQ(m.blockG.mid(64, 4), QByteArray::fromHex("0200000a"));
    EXPECT_EQ(uint8_t(m.blockG[77]), 5);
    EXPECT_EQ(m.blockG.mid(78, 2), QByteArray::fromHex("3412"));
    EXPECT_EQ(uint8_t(m.channels[0][0]), 1);
    EXPECT_EQ(m.channels[0].mid(3, 2), QByteArray::fromHex("3c00"));
    EXPECT_EQ(m.stores, 1);
    EXPECT_EQ(m.restarts, 1);
    EXPECT_EQ(double_.module(b).stores, 0);

    Vq642Setup again;
    ASSERT_EQ(access.ReadSetup(kMacA, again), 0);
    EXPECT_EQ(again, s);
}

TEST_F(Vq642Access, ReadFaults)
{
    search();
    struct Case
    {
        const char *name;
        Fault fault;
        int status;
        int sends;  // read requests of block "2"
    } cases[] = {
        {"wrong echo", Fault::WrongEcho, Vq642StatusBadReply, 1},
        {"cut reply is not repeated", Fault::CutReply, Vq642StatusBadReply, 1},
        {"module status", Fault::Status3, 3, 1},
        {"stray datagram ahead of the reply", Fault::Stray, 0, 1},
        {"one lost reply is repeated", Fault::Silence, 0, 2},
        {"an answer sent again is not the next block's", Fault::Twice, 0, 1},
    };
    for (const Case &c : cases) {
        // Requests from the earlier cases are still in the record, so only the difference belongs
        // to this one.
        const int before = requestsLike("R2");
        double_.injectFault(c.fault, 'R', '2');
        Vq642Setup s;
        EXPECT_EQ(access.ReadSetup(kMacA, s), c.status) << c.name;
        EXPECT_EQ(requestsLike("R2") - before, c.sends) << c.name;
        // The check for "R3" uses the total and not a difference, so it holds only while the
        // failing cases stand first in the table. A successful read asks for block 3, and a
        // failing case added after one would find that request.
        if (c.status == 0)
            EXPECT_EQ(s.channels[1].localPort, 503) << c.name;
        else
            EXPECT_EQ(requestsLike("R3"), 0) << c.name;
        double_.clearFaults();
    }
}

TEST_F(Vq642Access, ModuleSilentMidWriteSendsNoStore)
{
    search();
    Vq642Setup s;
    ASSERT_EQ(access.ReadSetup(kMacA, s), 0);
    // The -1 keeps the module silent for every attempt at this block, where the default loses a
    // single reply. The write sends the block three times and then gives up with -1.
    double_.injectFault(Fault::Silence, 'W', '2', -1);
    EXPECT_EQ(access.WriteSetup(kMacA, s), -1);
    EXPECT_EQ(requestsLike("W2"), 3);
    EXPECT_EQ(requestsLike("W3"), 0);
    EXPECT_EQ(requestsLike("X"), 0);
    EXPECT_EQ(double_.module(a).stores, 0);
}

TEST_F(Vq642Access, RestoreDefaultsThenRestart)
{
    search();
    // Turns the name into "Zzzrica", so finding "Fabrica" afterwards proves that the defaults were
    // really restored.
    double_.module(a).blockG.replace(0, 3, "Zzz");
    ASSERT_EQ(access.RestoreDefaults(kMacA), 0);
    EXPECT_EQ(double_.module(a).restores, 1);
    EXPECT_EQ(double_.module(a).restarts, 1);
    EXPECT_EQ(double_.module(a).blockG.left(7), QByteArray("Fabrica"));

    double_.injectFault(Fault::Status3, 'U');
    EXPECT_EQ(access.RestoreDefaults(kMacA), 3);
    // Still 1 from the first call: a refused restore returns the module's status and no restart
    // follows it.
    EXPECT_EQ(double_.module(a).restarts, 1);
}
