/*
 * Runs the controller operations against a simulated device: identification, retries, setups, the
 * clock, flash and memory writes, and switches between application and loader mode. Callbacks let
 * the user watch and steer them, and the tests use these hooks to record the calls and to break
 * off. A cancel from the retry or progress callback, or a No to a question, ends the operation
 * with 20010, while a declined port change has its own status. Logs are cleared between steps
 * where a later check counts requests.
 */
#include "comm/TCodeLoader.h"
#include "comm/TController.h"
#include "comm/tests/ControllerAccessFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using namespace accesstest;
using testdouble::ControllerDevice;
using testdouble::Fault;

TEST(TController, IdentifiesEachGeneration)
{
    for (int generation = 1; generation <= 4; ++generation) {
        DeviceOnPty d(generation);
        ASSERT_TRUE(d.open()) << generation;
        TController c(d.port.get());
        noWaits(c);
        PlcIdentStruct ident;
        ASSERT_EQ(c.Identify(kStation, ident), 0) << generation;
        EXPECT_EQ(ident.generation, generation);
        EXPECT_EQ(ident.modelCode, d.device.modelCode()) << generation;
        EXPECT_EQ(ident.firmwareType, d.device.firmwareType()) << generation;
        // Page size and directory are checked from generation 2 on. For generation 1 the version
        // comes from the id block 01 02 03 04 05 06 07: bytes 1 and 2, counted from zero, give 2 *
        // 1000 + 3 = 2003.
        if (generation > 1) {
            EXPECT_EQ(ident.flashPageSize, ControllerDevice::PageSize) << generation;
            EXPECT_EQ(ident.directory16, ControllerDevice::Directory) << generation;
        } else {
            EXPECT_EQ(ident.firmwareVersion, 2003) << "id bytes 1 and 2";
        }
    }
}

// The reply to the identification's description request comes after the response
// time-out (held until the next request arrives). That late reply must not stand for the reply of a later request: with a
// retry, the retry takes it and the retry's own reply is dropped; without one, the
// identification fails once and the next one finds the line in step.
TEST(TController, ALateReplyToTheIdentificationIsDiscardedAndTheIdentificationRetried)
{
    for (const int retries : {2, 1}) {
        SCOPED_TRACE(retries);
        DeviceOnPty d(4, retries);
        ASSERT_TRUE(d.open());
        TController c(d.port.get());
        noWaits(c);
        // The two predicates below share this flag, and the shared pointer keeps it alive for as
        // long as either of them is held. The first one assigns as well as tests: request 142 sets
        // the flag, which arms the second fault for the request that follows.
        auto described = std::make_shared<bool>(false);
        d.dbl.queueFaultOn([described](const testdouble::ScpRequest &rq) { return *described = rq.command == 142; },
                           Fault::heldToNext());
        // The request after it (the retry, or the next identification's first) is answered
        // a little late as well, so that the late reply is still on its way when the next
        // request goes out.
        d.dbl.queueFaultOn([described](const testdouble::ScpRequest &) { return *described; }, Fault::late(150));
        PlcIdentStruct ident;
        int r = c.Identify(kStation, ident);
        // With a single try there is no retry to absorb the late reply, so the first call has to
        // fail and the second has to succeed on the same port.
        if (retries == 1) {
            EXPECT_NE(r, 0);
            r = c.Identify(kStation, ident);
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(ident.generation, 4);
        EXPECT_EQ(ident.modelCode, d.device.modelCode());
        EXPECT_EQ(ident.firmwareType, d.device.firmwareType());
        // Every later exchange gets its own reply.
        PlcIdentStruct again;
        ASSERT_EQ(c.Identify(kStation, again), 0);
        EXPECT_EQ(again.modelCode, ident.modelCode);
    }
}

// Retry protocol: an initial call per step, then one per failed attempt.
TEST(TController, RetryProtocolAnnouncesAndRetriesSteps)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    noWaits(c);
    std::vector<std::tuple<int, int, int>> calls;
    c.OnRetry = [&](int step, int &counter, bool &, int status) { calls.emplace_back(step, counter, status); };
    d.dbl.queueFault(Fault::status(9));
    PlcIdentStruct ident;
    ASSERT_EQ(c.Identify(kStation, ident), 0);
    // Fields are step, counter and status. Step 7 is announced with counter 0, fails with the
    // queued status 9 and is called again with counter 1. Its second attempt succeeds, so step 8
    // starts again from counter 0 and status 0.
    const std::vector<std::tuple<int, int, int>> expected {{7, 0, 0}, {7, 1, 9}, {8, 0, 0}};
    EXPECT_EQ(calls, expected);

    // A cancel at the announcement ends with 20010 before anything is sent.
    d.dbl.clearLog();
    // The announcement comes before the request, so a cancel at this point leaves the device
    // without a single frame.
    c.OnRetry = [](int, int &, bool &cancel, int) { cancel = true; };
    EXPECT_EQ(c.Identify(kStation, ident), 20010);
    EXPECT_EQ(d.dbl.framesReceived(), 0);
    // Without a retry callback the first failure ends the operation.
    c.OnRetry = nullptr;
    d.dbl.queueFault(Fault::status(9));
    EXPECT_EQ(c.Identify(kStation, ident), 9);
}

TEST(TController, SetupsAndDescriptionsRoundTrip)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    QByteArray setup;
    ASSERT_EQ(c.ReadGIIISetup(kStation, setup), 0);
    setup[SetupBase::Station] = 7;
    ASSERT_EQ(c.WriteGIIISetup(kStation, setup), 0);
    QByteArray back;
    ASSERT_EQ(c.ReadGIIISetup(kStation, back), 0) << "the write stored a sound checksum";
    EXPECT_EQ(back, setup);

    DeviceOnPty g(2);
    ASSERT_TRUE(g.open());
    TController gii(g.port.get());
    QByteArray record;
    ASSERT_EQ(gii.ReadGIISetup(kStation, record), 0);
    // A loader older than 1100 asks first; any answer but Yes writes nothing.
    QByteArray old = record;
    old[GIISetup::FirmwareType] = char(250);
    old[GIISetup::FirmwareType + 1] = 0;
    old[GIISetup::FirmwareVersion] = char(1000 & 0xFF);
    old[GIISetup::FirmwareVersion + 1] = char(1000 >> 8);
    int asked = 0;
    gii.OnQuestion = [&](const QString &) {
        ++asked;
        return false;
    };
    g.dbl.clearLog();
    EXPECT_EQ(gii.WriteGIISetup(kStation, old), 20010);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(g.requestsOf(157).isEmpty());
    ASSERT_EQ(gii.WriteGIISetup(kStation, record), 0);
    ASSERT_EQ(g.requestsOf(157).size(), 1);
    // The number of bytes sent follows the length stored in the record itself, read as unsigned so
    // that values above 127 stay positive.
    EXPECT_EQ(g.requestsOf(157)[0].data.size(), uint8_t(record[GIISetup::Length]));
}

TEST(TController, ClockTravelsWithTheYearOffset)
{
    DeviceOnPty d(3);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    PlcClock clock {5, 6, 7, 8, 9, 2012, 3};
    ASSERT_EQ(c.SetClock(kStation, clock), 0);
    const auto sets = d.requestsOf(153);
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0].data.size(), 29);
    // The year is sent as its distance from 1900, 2012 - 1900 = 112, so that it fits in one byte.
    // Reading has to add the offset again.
    EXPECT_EQ(uint8_t(sets[0].data[6]), 112);
    PlcClock read;
    ASSERT_EQ(c.ReadClock(kStation, read), 0);
    EXPECT_EQ(read.year, 2012);
    EXPECT_EQ(read.seconds, 5);
    EXPECT_EQ(read.month, 9);
}

// Flash blocks go page by page; only a short page is cleared first.
TEST(TController, FlashBlocksArePagedAndPieced)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    noWaits(c);
    const QByteArray data = pattern(2 * ControllerDevice::PageSize, 3);
    int length = int(data.size());
    ASSERT_EQ(c.WriteFlashBlock(kStation, reinterpret_cast<const uint8_t *>(data.constData()), 0x6000, length), 0);
    EXPECT_EQ(d.device.pageClears(), 0) << "whole pages need no fill";
    EXPECT_EQ(d.device.pagesProgrammed(), 2);
    EXPECT_EQ(d.device.model().memory().mid(0x6000, data.size()), data);

    d.dbl.clearLog();
    const QByteArray odd = pattern(ControllerDevice::PageSize + 100, 5);
    length = int(odd.size());
    ASSERT_EQ(c.WriteFlashBlock(kStation, reinterpret_cast<const uint8_t *>(odd.constData()), 0x7000, length), 0);
    // The second page gets 100 of its 256 bytes. The other 156 have no data of their own, which is
    // why the buffer is cleared once before that piece.
    EXPECT_EQ(d.device.pageClears(), 1);
    EXPECT_EQ(d.device.model().memory().mid(0x7000, odd.size()), odd);
    const auto pieces = d.requestsOf(156);
    // 256 = 192 + 64; then the clear, and 100.
    ASSERT_EQ(pieces.size(), 4);
    EXPECT_EQ(uint8_t(pieces[0].data[2]), 192);
    // A piece starts with its offset, low byte first, and its length: C0 00 is 192 and 40 is 64,
    // the rest of the 256-byte page.
    EXPECT_EQ(pieces[1].data.left(3), QByteArray::fromHex("c00040"));
    // Four FF bytes in place of offset, length and data are the clear request. It has to come
    // before the short page's piece, or it would wipe the bytes just loaded.
    EXPECT_EQ(pieces[2].data, QByteArray(4, char(0xFF)));
    EXPECT_EQ(uint8_t(pieces[3].data[2]), 100);
}

TEST(TController, LoadPageBufferSplitsIntoPiecesOf192)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    std::vector<int> progress;
    // Returning true cancels. The second argument is the size of the piece just sent, not a
    // running total, so 500 bytes are reported as 192, 192 and 116.
    c.OnProgress = [&](int, int done, int) {
        progress.push_back(done);
        return false;
    };
    const QByteArray page = pattern(500, 1);
    ASSERT_EQ(c.LoadPageBuffer(kStation, reinterpret_cast<const uint8_t *>(page.constData()), 500, 500), 0);
    const auto pieces = d.requestsOf(156);
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[1].data.left(3), QByteArray::fromHex("c000c0"));
    EXPECT_EQ(pieces[2].data.left(3), QByteArray::fromHex("800174")) << "offset 384, 116 bytes";
    EXPECT_EQ(progress, (std::vector<int> {192, 192, 116}));
    // A progress callback that cancels ends with 20010.
    c.OnProgress = [](int, int, int) { return true; };
    EXPECT_EQ(c.LoadPageBuffer(kStation, reinterpret_cast<const uint8_t *>(page.constData()), 256, 256), 20010);
}

TEST(TController, MemoryBlocksAreWrittenAndRefusedPastTheAddressSpace)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    const QByteArray data = pattern(400, 9);
    int length = int(data.size());
    ASSERT_EQ(c.WriteMemoryBlock(kStation, reinterpret_cast<const uint8_t *>(data.constData()), 0x3000, length), 0);
    EXPECT_EQ(d.device.model().memory().mid(0x3000, 400), data);
    d.dbl.clearLog();
    // 0xFF00 + 400 is 65680, which is 144 bytes past the 64 KB address space. The whole block is
    // refused up front, so the part that would still fit is not written either.
    EXPECT_EQ(c.WriteMemoryBlock(kStation, reinterpret_cast<const uint8_t *>(data.constData()), 0xFF00, length), 16420);
    EXPECT_EQ(d.dbl.framesReceived(), 0) << "a block that would wrap is not written at all";
}

TEST(TController, ModeSwitchesGoThroughRestartAndReopen)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    noWaits(c);
    // Already in application mode: nothing but the identification.
    ASSERT_EQ(c.EnterApplicationMode(kStation), 0);
    EXPECT_TRUE(d.requestsOf(155).isEmpty());

    std::vector<int> actions;
    c.OnUserAction = [&](int code, bool &) { actions.push_back(code); };
    ASSERT_EQ(c.EnterLoaderMode(kStation), 0);
    EXPECT_TRUE(d.device.loaderMode());
    EXPECT_EQ(d.device.restarts(), 1);
    // This device needs no port change, so the switch runs without asking the user and uses the
    // fixed wait.
    EXPECT_FALSE(c.UserSwitchedPort);
    EXPECT_EQ(actions.front(), 10) << "the wait reports its ten steps";
    EXPECT_EQ(d.port->PortState(), TMplComPort::PortReady);

    // The first switch logged its own 153 request, which would spoil the check that a repeated
    // call sends none.
    d.dbl.clearLog();
    ASSERT_EQ(c.EnterLoaderMode(kStation), 0) << "already in loader mode";
    EXPECT_TRUE(d.requestsOf(153).isEmpty());

    ASSERT_EQ(c.EnterApplicationMode(kStation), 0);
    EXPECT_FALSE(d.device.loaderMode());
}

TEST(TController, PortChangeIsConfirmedByTheUser)
{
    DeviceOnPty d(3);
    ASSERT_TRUE(d.open());
    d.device.setPortChangeNeeded(true);
    TController c(d.port.get());
    noWaits(c);
    // The device demands a port change. Without a callback to ask, the switch ends with 16519,
    // while a user who declines gives 16518.
    EXPECT_EQ(c.EnterLoaderMode(kStation), 16519) << "no one to ask";
    // Code -1 is the question, and clearing the flag answers No. The later callback leaves the
    // flag alone and the switch goes ahead, so an untouched flag counts as consent.
    c.OnUserAction = [](int code, bool &flag) {
        if (code == -1)
            flag = false;
    };
    EXPECT_EQ(c.EnterLoaderMode(kStation), 16518);
    EXPECT_FALSE(d.device.loaderMode());
    std::vector<int> actions;
    c.OnUserAction = [&](int code, bool &) { actions.push_back(code); };
    ASSERT_EQ(c.EnterLoaderMode(kStation), 0);
    EXPECT_TRUE(c.UserSwitchedPort);
    EXPECT_EQ(actions.at(0), -1);
    // Code 0 follows the question directly, where the switch without a port change began its
    // countdown at 10.
    EXPECT_EQ(actions.at(1), 0) << "the cable is changed instead of the fixed wait";
}

TEST(TController, FlashPageProgrammingIsRetriedAfterAPause)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    std::vector<int> pauses;
    // Pauses are recorded instead of waited for, so their number and length can be checked.
    c.Sleep = [&](int ms) { pauses.push_back(ms); };
    d.dbl.queueFault(Fault::status(9));
    EXPECT_EQ(c.ProgramFlashPage(kStation, 0x6000), 9) << "without a retry callback the failure ends it";
    std::vector<std::pair<int, int>> calls;
    c.OnRetry = [&](int step, int &counter, bool &cancel, int) {
        calls.emplace_back(step, counter);
        // Counter 1 lets the retry go ahead, and counter 2 cancels. One queued fault therefore
        // ends in success, two in 20010.
        cancel = counter > 1;
    };
    d.dbl.queueFault(Fault::status(9));
    ASSERT_EQ(c.ProgramFlashPage(kStation, 0x6000), 0);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>> {{3, 0}, {3, 1}}));
    // The list has one entry although two attempts have failed so far: the failure without a retry
    // callback ended at once, without a pause.
    EXPECT_EQ(pauses, (std::vector<int> {200}));
    d.dbl.queueFault(Fault::status(9), 2);
    EXPECT_EQ(c.ProgramFlashPage(kStation, 0x6000), 20010);
}

TEST(TController, AFailedSwitchGoesToTheRetryCallback)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    d.device.setLoaderRefused(true);
    TController c(d.port.get());
    noWaits(c);
    EXPECT_EQ(c.EnterLoaderMode(kStation), 16529) << "no callback: the first failed cycle ends it";
    EXPECT_EQ(d.device.restarts(), 1);
    std::vector<std::pair<int, int>> calls;
    c.OnRetry = [&](int step, int &counter, bool &cancel, int status) {
        // Other steps, such as those of the identification, use the same callback. Filtering on
        // step 5 keeps them out of the list and out of the cancel.
        if (step == 5)
            calls.emplace_back(counter, status);
        cancel = step == 5 && counter == 2;
    };
    EXPECT_EQ(c.EnterLoaderMode(kStation), 20010);
    // Step 5 is announced with counter 0, then called after each failed cycle with status 16529,
    // until the cancel at counter 2.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>> {{0, 0}, {1, 16529}, {2, 16529}}));
    // One restart comes from the call without a callback and two from the cycles tried before the
    // cancel.
    EXPECT_EQ(d.device.restarts(), 3);
}
