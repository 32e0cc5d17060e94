// The debugger engine against whole controller doubles over a pseudo-terminal: block
// packing, polling with the link state, value texts, forcing and restarts.

#include "comm/DeviceRecords.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/online/TDebuggerCom.h"
#include "korvel/online/tests/DebuggerPollSupport.h"
#include "platform/MessageEvent.h"
#include "support/AddressText.h"
#include "support/ByteBuffer.h"
#include "tests/GTestQt.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace debugtest;

using T = TDebuggerCom;
using testdouble::ControllerDevice;

// Records the private messages the engine posts to the main window.
class MessageSink : public QObject
{
public:
    QList<std::pair<int, qint64>> messages;
    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e)) {
            auto *m = static_cast<platform::MessageEvent *>(e);
            messages.append({m->message(), m->wParam()});
            return true;
        }
        return QObject::event(e);
    }
    // Until `message` came (with a parameter `which` takes, when given).
    bool waitFor(int message, const std::function<bool(qint64)> &which = {})
    {
        QDeadlineTimer deadline(120000); // only a fault reaches it, a busy machine does not
        while (!deadline.hasExpired()) {
            for (const auto &m : messages)
                if (m.first == message && (!which || which(m.second)))
                    return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return false;
    }
};

QByteArray le32(int32_t v)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

struct Rig {
    accesstest::DeviceOnPty dev;
    MessageSink sink;
    std::unique_ptr<TVelmScpPort> scp;
    std::unique_ptr<T> com;

    explicit Rig(int generation) : dev(generation)
    {
        // A program base with forcing inactive.
        QByteArray base(generation == 4 ? 231 : 400, '\0');
        if (generation == 4)
            LeWriter(base).setU16(0, SetupBaseChecksum(base, 2, 229));
        dev.device.writeFar(ControllerDevice::CodeStart, base);
        QByteArray r(testdouble::ControllerModel::OperandCount, '\0');
        r[10] = char(255);
        dev.device.model().setOperands(0, r);
        QByteArray m(2 * testdouble::ControllerModel::OperandCount, '\0');
        m[6] = char(0xFB);
        m[7] = char(0xFF); // M3 = -5
        dev.device.model().setOperands(1, m);
        QByteArray d(4 * testdouble::ControllerModel::OperandCount, '\0');
        const float values[] = {9.5f, 10.0f, std::numeric_limits<float>::quiet_NaN()};
        std::memcpy(d.data() + 8, values, sizeof values); // D2, D3, D4
        dev.device.model().setOperands(2, d);
        QByteArray l(4 * testdouble::ControllerModel::OperandCount, '\0');
        l.replace(28, 4, le32(123456)); // L7
        dev.device.model().setOperands(3, l);
    }
    bool start()
    {
        if (!dev.open())
            return false;
        scp = std::make_unique<TVelmScpPort>(&dev.window, dev.port.get());
        scp->SetStation(accesstest::kStation);
        accesstest::noWaits(*scp->GIIPlcAccess());
        scp->PlcAccess()->Sleep = [](int) {};
        DebuggerLinks links;
        links.port = dev.port.get();
        links.scp = scp.get();
        links.plc = scp->PlcAccess();
        links.gii = scp->GIIPlcAccess();
        links.generation = dev.device.generation();
        links.mainWindow = &sink;
        com = std::make_unique<T>(links);
        // The engine reads nothing before it is asked: its first read links the station.
        return com->ReadControllerBases() == 0 && scp->IsLinked();
    }
    QByteArray memory(int at, int n) { return dev.device.model().memory().mid(at, n); }
};

struct BlockCase {
    int type;
    std::vector<int> indexes;
    std::vector<std::pair<int, int>> blocks; // first, count
};

TEST(DebuggerCom, PacksWatchedElementsIntoBlocksByGapAndSpan)
{
    Rig rig(2);
    ASSERT_TRUE(rig.start());
    const BlockCase cases[] = {
        {T::TypeR, {0, 61, 62}, {{0, 1}, {61, 2}}},
        {T::TypeR, {0, 60}, {{0, 61}}},
        {T::TypeR, {0, 60, 120, 180, 239}, {{0, 240}}},
        {T::TypeR, {0, 60, 120, 180, 240}, {{0, 181}, {240, 1}}},
        {T::TypeM, {5, 40}, {{5, 36}}},
        {T::TypeM, {5, 41}, {{5, 1}, {41, 1}}},
        {T::TypeL, {0, 20}, {{0, 21}}},
        {T::TypeL, {0, 21}, {{0, 1}, {21, 1}}},
        {T::TypeD, {100, 120, 140}, {{100, 41}}},
    };
    for (const BlockCase &c : cases) {
        rig.com->ResetWatch();
        for (int i : c.indexes)
            rig.com->AddWatch(c.type, i);
        ASSERT_EQ(buildNow(*rig.com), 0);
        ASSERT_EQ(rig.com->BlockCount(), int(c.blocks.size())) << c.type << " " << c.indexes.back();
        for (size_t k = 0; k < c.blocks.size(); ++k) {
            const T::Block &b = rig.com->Blocks()[k];
            EXPECT_EQ(b.type, c.type);
            EXPECT_EQ(b.first, c.blocks[k].first);
            EXPECT_EQ(b.count, c.blocks[k].second);
        }
        EXPECT_EQ(rig.com->HighestIndex(c.type), c.indexes.back());
    }
}

TEST(DebuggerCom, FiftyBlocksFitAndTheFiftyFirstFails)
{
    Rig rig(2);
    ASSERT_TRUE(rig.start());
    const auto watch = [&](int blocks, bool plusM) {
        rig.com->ResetWatch();
        for (int k = 0; k < blocks; ++k)
            rig.com->AddWatch(T::TypeR, k * 62);
        if (plusM)
            rig.com->AddWatch(T::TypeM, 0);
        return buildNow(*rig.com);
    };
    EXPECT_EQ(watch(50, false), 0);
    EXPECT_EQ(rig.com->BlockCount(), 50);
    EXPECT_EQ(watch(51, false), T::TooManyBlocks);
    EXPECT_EQ(rig.com->BlockCount(), 50);
    EXPECT_EQ(rig.com->Blocks()[49].first, 49 * 62);
    // A later family needing a block past the full table fails the same way.
    EXPECT_EQ(watch(50, true), T::TooManyBlocks);
    EXPECT_EQ(rig.com->BlockCount(), 50);
}

TEST(DebuggerCom, ProbingLeavesUnreadableIndexesOutAndRejectsOtherTypes)
{
    Rig rig(4);
    ASSERT_TRUE(rig.start());
    rig.com->ResetWatch();
    EXPECT_EQ(rig.com->AddWatch(T::TypeR, 5000), 0); // the double has 4096 contacts
    ASSERT_TRUE(settle(*rig.com));
    EXPECT_EQ(rig.com->StateByte(T::TypeR, 5000), 0);
    EXPECT_EQ(rig.com->HighestIndex(T::TypeR), -1);
    EXPECT_EQ(rig.com->AddWatch(T::TypeR, 8192), 0);
    EXPECT_EQ(rig.com->AddWatch(T::TypeR, 10), 0);
    ASSERT_TRUE(settle(*rig.com));
    EXPECT_EQ(rig.com->HighestIndex(T::TypeR), 10);
    EXPECT_EQ(rig.com->StateByte(T::TypeR, 10), T::Waiting);
    // Known readable now: a later watch set takes it without asking the controller.
    const int reads = rig.dev.requestsOf(144).size();
    rig.com->ResetWatch();
    EXPECT_EQ(rig.com->AddWatch(T::TypeR, 7), 0);
    EXPECT_FALSE(rig.com->Busy());
    EXPECT_EQ(rig.com->StateByte(T::TypeR, 7), T::Waiting);
    EXPECT_EQ(rig.dev.requestsOf(144).size(), reads);
    EXPECT_EQ(rig.com->ValueText(T::TypeR, 11, 0), "(?)");
    for (int type : {int(T::TypeK), int(T::TypeQ), int(T::TypeT), int(T::TypeX), 3})
        EXPECT_EQ(rig.com->AddWatch(type, 1), T::InvalidType) << type;
}

class DebuggerComGen : public ::testing::TestWithParam<int>
{
};

TEST_P(DebuggerComGen, PollsValuesAndFollowsTheLink)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.start());
    T &com = *rig.com;
    com.ResetWatch();
    com.AddWatch(T::TypeR, 10);
    com.AddWatch(T::TypeM, 3);
    com.AddWatch(T::TypeL, 7);
    for (int i : {2, 3, 4})
        com.AddWatch(T::TypeD, i);
    ASSERT_EQ(buildNow(com), 0);
    EXPECT_EQ(com.BlockCount(), 4);
    // Nothing read yet: the watched values are not shown as current.
    EXPECT_TRUE(com.ValueText(T::TypeM, 3, 0).startsWith('?'));

    EXPECT_EQ(pollNow(com), 0); // not polling: nothing happens
    com.EnablePolling(true);
    // The first cycle sees the station's state change to linked: the window is told to
    // rebuild its watch set.
    EXPECT_EQ(pollNow(com), 0);
    EXPECT_TRUE(rig.sink.waitFor(T::MsgLinkBack));
    EXPECT_EQ(com.PollTimer()->interval(), 2000);
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeR, 10, 0), "ON");
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 0), "-5");
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 1), "FFFBh");
    EXPECT_EQ(com.ValueText(T::TypeL, 7, 0), "123456");
    EXPECT_EQ(com.ValueText(T::TypeL, 7, 1), "0001E240h");
    EXPECT_EQ(com.ValueText(T::TypeD, 2, 0), "9.500");
    EXPECT_EQ(com.ValueText(T::TypeD, 3, 0), "10.0");
    EXPECT_EQ(com.ValueText(T::TypeD, 4, 0), "?INV");
    com.SetSmallDecimals(2);
    EXPECT_EQ(com.ValueText(T::TypeD, 2, 0), "9.5");
    EXPECT_EQ(com.ValueText(T::TypeD, 2, 3), "9.500000");
    int bit = -1;
    EXPECT_EQ(com.BitValue(T::TypeR, 10, bit), 0);
    EXPECT_EQ(bit, 255);

    // The link drops: the same cycle slows the poll down and turns the values stale.
    rig.dev.port->SetStationState(accesstest::kStation, TMplComPort::StationFailed);
    EXPECT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.PollTimer()->interval(), T::SlowPollMs);
    EXPECT_EQ(com.ValueText(T::TypeR, 10, 0), "?ON");
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 0), "?-5");
    rig.dev.port->SetStationState(accesstest::kStation, TMplComPort::StationFailed);
    const int checks = rig.dev.requestsOf(152).size();
    EXPECT_EQ(pollNow(com), 0);
    // The station check runs on the port's worker and its answer comes back as an event.
    QDeadlineTimer checked(120000);
    while (!(rig.dev.requestsOf(152).size() > checks
             && rig.dev.port->GetStationState(accesstest::kStation) == TMplComPort::StationOk)
           && !checked.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GT(rig.dev.requestsOf(152).size(), checks);
    EXPECT_EQ(com.ValueText(T::TypeR, 10, 0), "?ON");
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 0), "?-5");
    EXPECT_EQ(com.BitValue(T::TypeR, 10, bit), T::InvalidContact);
    rig.dev.port->SetStationState(accesstest::kStation, TMplComPort::StationFailed);
    EXPECT_EQ(com.ToggleContact(10), T::NotConnected);
    rig.dev.port->SetStationState(accesstest::kStation, TMplComPort::StationOk);

    // The station answered the check: the link is back, the window rebuilds.
    rig.sink.messages.clear();
    ASSERT_EQ(rig.dev.port->GetStationState(accesstest::kStation), TMplComPort::StationOk);
    EXPECT_EQ(pollNow(com), 0);
    EXPECT_TRUE(rig.sink.waitFor(T::MsgLinkBack));
    EXPECT_EQ(com.PollTimer()->interval(), 2000);
    // The rebuilt watch set holds the values read before the drop: stale until the next
    // poll reads them, though the controller's memory changed meanwhile.
    QByteArray m = rig.dev.device.model().operands(1);
    m[6] = 9; // M3 = 9
    m[7] = 0;
    rig.dev.device.model().setOperands(1, m);
    com.ResetWatch();
    com.AddWatch(T::TypeR, 10);
    com.AddWatch(T::TypeM, 3);
    ASSERT_EQ(buildNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 0), "?-5");
    // The controller that answers may have restarted, empty or with another program:
    // nothing is read of it until its status says a program is there.
    EXPECT_TRUE(com.PresenceAwaited());
    EXPECT_FALSE(com.BasesRead());
    const int reads = rig.dev.requestsOf(145).size();
    EXPECT_EQ(pollNow(com), 0);
    EXPECT_EQ(rig.dev.requestsOf(145).size(), reads);
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 0), "?-5");
    EXPECT_FALSE(com.StateKnown());
    com.SetProgramPresent(true);
    EXPECT_TRUE(com.StateKnown());
    EXPECT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeR, 10, 0), "ON");
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 0), "9");

    EXPECT_EQ(com.ToggleContact(10), 0);
    EXPECT_EQ(uint8_t(rig.dev.device.model().operands(0).at(10)), 0);
    EXPECT_EQ(com.ToggleContact(10), 0);
    EXPECT_EQ(uint8_t(rig.dev.device.model().operands(0).at(10)), 255);

    rig.sink.messages.clear();
    com.OnPollTimer();
    EXPECT_TRUE(rig.sink.waitFor(T::MsgPollResult));
}

TEST_P(DebuggerComGen, ReadsDigitalImagesAndStaysInsideThem)
{
    Rig rig(GetParam());
    // I/O map: 20 inputs at 0x0400 (+0), 12 outputs at 0x0410 (+0).
    QByteArray io(26, '\0');
    const uint16_t words[] = {20, 20, 0x0400, 12, 12, 0x0410, ControllerDevice::ForceTable};
    for (int i = 0; i < 7; ++i) {
        io[2 * i] = char(words[i] & 0xFF);
        io[2 * i + 1] = char(words[i] >> 8);
    }
    rig.dev.device.model().setMemory(ControllerDevice::IoMap, io);
    // Image addresses are the base plus word 1 / word 4.
    rig.dev.device.model().setMemory(0x0400 + 20, QByteArray::fromHex("05a00c"));
    rig.dev.device.model().setMemory(0x0410 + 12, QByteArray::fromHex("0208"));
    ASSERT_TRUE(rig.start());
    T &com = *rig.com;
    com.ResetWatch();
    com.AddWatch(T::TypeI, 0);
    ASSERT_EQ(buildNow(com), 0);
    com.EnablePolling(true);
    pollNow(com);
    ASSERT_EQ(pollNow(com), 0);
    int bit = -1;
    EXPECT_EQ(com.BitValue(T::TypeI, 0, bit), 0);
    EXPECT_EQ(bit, 255);
    EXPECT_EQ(com.BitValue(T::TypeI, 1, bit), 0);
    EXPECT_EQ(bit, 0);
    EXPECT_EQ(com.ValueText(T::TypeI, 2, 0), "ON");
    EXPECT_EQ(com.ValueText(T::TypeO, 1, 0), "ON");
    EXPECT_EQ(com.ValueText(T::TypeO, 0, 0), "OFF");
    EXPECT_EQ(com.ValueText(T::TypeInWord, 0, 0), "A005h");
    EXPECT_EQ(com.ValueText(T::TypeOutWord, 16, 0), "0000h");
    // Past the 400-byte images: no read outside them.
    EXPECT_EQ(com.BitValue(T::TypeI, 3200, bit), T::InvalidIo);
    EXPECT_EQ(com.ValueText(T::TypeO, 100000, 0), "(?)");
    EXPECT_EQ(com.ValueText(T::TypeInWord, 3200, 0), "(?)");
    EXPECT_EQ(com.ForceState(T::TypeI, 808), 0);
    EXPECT_EQ(com.BitValue(T::TypeM, 0, bit), T::InvalidType);

    // The link drops: the images keep their bytes, but a view draws them unknown (a
    // contact greyed, not closed) and their texts carry the "?".
    EXPECT_TRUE(com.IsFresh(T::TypeI, 2));
    rig.dev.port->SetStationState(accesstest::kStation, TMplComPort::StationFailed);
    EXPECT_EQ(pollNow(com), 0);
    EXPECT_FALSE(com.IsFresh(T::TypeI, 2));
    EXPECT_FALSE(com.IsFresh(T::TypeO, 1));
    EXPECT_EQ(com.ValueText(T::TypeI, 2, 0), "?ON");
}

TEST_P(DebuggerComGen, ForcesThroughTheTableAndTheCommandArea)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.start());
    T &com = *rig.com;
    const int flagByte = GetParam() == 4 ? 29 : 30;
    const auto forceCommands = [&] {
        QList<QByteArray> out;
        for (const auto &r : rig.dev.dbl.requests())
            if (r.command == 131 && r.data.size() >= 5 && uint8_t(r.data[0]) == (ControllerDevice::CommandArea & 0xFF)
                && uint8_t(r.data[1]) == (ControllerDevice::CommandArea >> 8) && uint8_t(r.data[3]) == 135)
                out.append(r.data.mid(3, 3));
        return out;
    };
    EXPECT_EQ(com.ForceState(T::TypeI, 3), 0);
    // 20 inputs and 12 outputs: four table words, then their checksum.
    ASSERT_EQ(com.Force(T::TypeI, 3, 2), 0);
    EXPECT_EQ(rig.memory(ControllerDevice::ForceTable, 8).toHex(), QByteArray("f7" "08" "ff00" "ff00" "ff00"));
    EXPECT_EQ(com.ForceState(T::TypeI, 3), 2);
    EXPECT_TRUE(uint8_t(com.ProgramBase()[flagByte]) & 0x04);
    ASSERT_EQ(forceCommands().size(), 1);
    EXPECT_EQ(uint8_t(forceCommands()[0][2]), 0xAA);

    // Another point while forcing is active: no command.
    ASSERT_EQ(com.Force(T::TypeO, 1, 1), 0);
    EXPECT_EQ(rig.memory(ControllerDevice::ForceTable, 8).toHex(), QByteArray("f708" "ff00" "fd00" "ff00"));
    EXPECT_EQ(com.ForceState(T::TypeO, 1), 1);
    EXPECT_EQ(forceCommands().size(), 1);

    ASSERT_EQ(com.Force(T::TypeO, 1, 0), 0);
    EXPECT_EQ(forceCommands().size(), 1);
    // Releasing the last forced point switches forcing off.
    ASSERT_EQ(com.Force(T::TypeI, 3, 0), 0);
    EXPECT_EQ(rig.memory(ControllerDevice::ForceTable, 8).toHex(), QByteArray("ff00ff00ff00ff00"));
    ASSERT_EQ(forceCommands().size(), 2);
    EXPECT_EQ(uint8_t(forceCommands()[1][2]), 0x55);
    EXPECT_FALSE(uint8_t(com.ProgramBase()[flagByte]) & 0x04);

    // Release all after forcing on.
    ASSERT_EQ(com.Force(T::TypeI, 9, 2), 0);
    ASSERT_EQ(com.Force(T::TypeI, 0, 4), 0);
    EXPECT_EQ(rig.memory(ControllerDevice::ForceTable, 8).toHex(), QByteArray("ff00ff00ff00ff00"));
    EXPECT_EQ(forceCommands().size(), 4);

    // Other types and points past the table: nothing written.
    const int writes = rig.dev.requestsOf(131).size();
    EXPECT_EQ(com.Force(T::TypeM, 3, 2), T::ForceNotSupported);
    EXPECT_EQ(com.Force(T::TypeI, 808, 2), T::InvalidIo);
    EXPECT_EQ(com.Force(T::TypeI, -1, 2), T::InvalidIo);
    EXPECT_EQ(rig.dev.requestsOf(131).size(), writes);
}

TEST_P(DebuggerComGen, RestartStopsARunningProgramThenReloads)
{
    Rig rig(GetParam());
    rig.dev.device.setStatusFlags(0x03);
    ASSERT_TRUE(rig.start());
    ASSERT_EQ(rig.com->RestartProgram(), 0);
    EXPECT_EQ(rig.dev.device.commands(), (QList<int> {131, 128}));
}

// A first-generation header: two input words and one output word in the digital image
// at 0500h (output words from word 2), a force table of two input and one output entry
// at 0600h.
void seedGI(ControllerDevice &device)
{
    ProgramHeaderGI h;
    h.ioImage[0] = {0x0500, 2, 0};
    h.ioImage[1] = {0, 1, 0};
    h.ioImage[2] = {0x0600, 2, 0};
    h.ioImage[3] = {0, 1, 0};
    h.blockClass[1].count = 2;
    device.model().setMemory(ControllerDevice::CodeStartGI, h.EncodeWire());
    device.model().setMemory(0x0500, QByteArray::fromHex("058000000200"));
    device.model().setMemory(0x0600, QByteArray::fromHex("00ff00ff00ff00ff00ff00ff"));
    device.setStatusFlags(0x03); // a program, running
}

TEST(DebuggerCom, FirstGenerationImagesForceTableAndServiceCommands)
{
    Rig rig(1);
    seedGI(rig.dev.device);
    ASSERT_TRUE(rig.start());
    T &com = *rig.com;
    const auto subFunctions = [&](int last) {
        QList<int> out;
        for (const auto &r : rig.dev.requestsOf(140))
            out.append(uint8_t(r.data.at(0)));
        return out.mid(out.size() - last);
    };
    com.ResetWatch();
    com.AddWatch(T::TypeI, 0);
    ASSERT_EQ(buildNow(com), 0);
    com.EnablePolling(true);
    pollNow(com);
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeI, 0, 0), "ON");
    EXPECT_EQ(com.ValueText(T::TypeI, 1, 0), "OFF");
    EXPECT_EQ(com.ValueText(T::TypeI, 15, 0), "ON");
    EXPECT_EQ(com.ValueText(T::TypeO, 1, 0), "ON");
    EXPECT_EQ(com.ValueText(T::TypeOutWord, 0, 0), "0002h");
    EXPECT_EQ(com.ValueText(T::TypeI, 32, 0), "(?)");
    int bit = 0;
    EXPECT_EQ(com.BitValue(T::TypeO, 16, bit), T::InvalidIo);

    EXPECT_EQ(com.ForceState(T::TypeI, 3), 0);
    ASSERT_EQ(com.Force(T::TypeI, 3, 2), 0);
    EXPECT_EQ(rig.memory(0x0600, 12).toHex(), QByteArray("08ff00ff" "00ff00ff" "00ff00ff"));
    EXPECT_EQ(com.ForceState(T::TypeI, 3), 2);
    EXPECT_EQ(subFunctions(2), (QList<int> {137, 140}));
    ASSERT_EQ(com.Force(T::TypeO, 9, 1), 0);
    EXPECT_EQ(rig.memory(0x0600, 12).toHex(), QByteArray("08ff00ff" "00ff00ff" "00ff00fd"));
    EXPECT_EQ(com.ForceState(T::TypeO, 9), 1);
    EXPECT_EQ(subFunctions(2), (QList<int> {137, 139}));
    ASSERT_EQ(com.Force(T::TypeO, 0, 4), 0);
    EXPECT_EQ(rig.memory(0x0600, 12).toHex(), QByteArray("00ff00ff00ff00ff00ff00ff"));
    EXPECT_EQ(subFunctions(2), (QList<int> {138, 140}));
    EXPECT_EQ(com.Force(T::TypeI, 16 * 128, 2), T::InvalidIo);

    ASSERT_EQ(com.RestartProgram(), 0);
    EXPECT_EQ(subFunctions(3), (QList<int> {130, 142, 133}));
}

TEST(DebuggerCom, ConstantsShowByTheirMarks)
{
    TOperandDescription operands;
    const float q = 12.25f;
    int32_t qBits = 0;
    std::memcpy(&qBits, &q, 4);
    ASSERT_EQ(operands.SetConstant(T::TypeK, 1, {}, 0, -2), 0);
    ASSERT_EQ(operands.SetConstant(T::TypeK, 2, {}, OperandDescEntry::HexMark, 255), 0);
    ASSERT_EQ(operands.SetConstant(T::TypeQ, 1, {}, 0, qBits), 0);
    ASSERT_EQ(operands.SetConstant(T::TypeY, 1, {}, OperandDescEntry::HexMark | OperandDescEntry::AddressMark,
                                   int32_t(0xC0A80001)), 0);
    ASSERT_EQ(operands.SetConstant(T::TypeY, 2, {}, OperandDescEntry::AddressMark, int32_t(0xC0A80001)), 0);
    ASSERT_EQ(operands.SetConstant(T::TypeY, 3, {}, 0, 70000), 0);
    DebuggerLinks links;
    links.generation = 2;
    links.operands = &operands;
    T com(links);
    EXPECT_EQ(com.ValueText(T::TypeK, 1, 0), "-2");
    EXPECT_EQ(com.ValueText(T::TypeK, 1, 1), "FFFEh");
    EXPECT_EQ(com.ValueText(T::TypeK, 2, 0), "00FFh");
    EXPECT_EQ(com.ValueText(T::TypeK, 3, 0), "(?)");
    EXPECT_EQ(com.ValueText(T::TypeQ, 1, 0), "12.2");
    EXPECT_EQ(com.ValueText(T::TypeY, 1, 0), "C0A80001h");
    EXPECT_EQ(com.ValueText(T::TypeY, 2, 0), IpToText(0xC0A80001));
    EXPECT_EQ(com.ValueText(T::TypeY, 3, 0), "70000");
    EXPECT_EQ(com.ValueText(T::TypeX, 7, 0), "X0007");
    EXPECT_EQ(com.ValueText(T::TypeT, 7, 0), "(?)");
    // No link: the digital and analog values carry the stale mark.
    EXPECT_EQ(com.ValueText(T::TypeI, 0, 0), "?OFF");
    EXPECT_EQ(com.ValueText(T::TypeE, 0, 0), "?0");
    EXPECT_EQ(com.Force(T::TypeI, 0, 2), -1);
    EXPECT_EQ(com.RestartProgram(), -1);
}

INSTANTIATE_TEST_SUITE_P(Generations, DebuggerComGen, ::testing::Values(2, 4));

} // namespace

// A controller that stops answering in the middle of a poll cycle: the cycle's reads wait on
// the port's worker while the thread goes on with its events, the result comes as the poll
// message with the line's failure, and the values read before are not shown as live.
TEST(DebuggerCom, ASilentControllerLeavesTheThreadFreeDuringAPoll)
{
    Rig rig(4);
    ASSERT_TRUE(rig.start());
    T &com = *rig.com;
    com.ResetWatch();
    com.AddWatch(T::TypeR, 10);
    com.AddWatch(T::TypeM, 3);
    ASSERT_EQ(buildNow(com), 0);
    com.EnablePolling(true);
    ASSERT_EQ(pollNow(com), 0);
    ASSERT_EQ(pollNow(com), 0);
    ASSERT_EQ(com.ValueText(T::TypeM, 3, 0), "-5");

    rig.dev.dbl.queueFault(testdouble::Fault::lost(), 20);
    rig.sink.messages.clear();
    SilentLineProbe probe(rig.dev.port.get());
    probe.start();
    com.OnPollTimer();
    EXPECT_TRUE(com.Busy());
    EXPECT_TRUE(rig.sink.messages.isEmpty()) << "nothing is said before the reads answer";
    // The cycle's own result: a tick that comes while its reads wait says only that a
    // cycle is on the line.
    ASSERT_TRUE(rig.sink.waitFor(T::MsgPollResult, [](qint64 r) { return TMplComPort::StationUnreachable(int(r)); }));
    probe.stop();
    EXPECT_TRUE(probe.turnedOnTheLine) << "the thread was held while the worker waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "a read of the cycle held the thread while the controller was silent";
    EXPECT_FALSE(com.Busy());
    rig.dev.dbl.clearFaults();
    // The next cycle sees the drop: the values turn stale and the poll slows down.
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 0), "?-5");
    EXPECT_EQ(com.PollTimer()->interval(), T::SlowPollMs);
}

// The view rebuilds its watch set while a cycle is on the line: the old cycle's answers do
// not mark the new set's values as read.
TEST(DebuggerCom, AnswersOfAReplacedWatchSetMarkNothing)
{
    Rig rig(4);
    ASSERT_TRUE(rig.start());
    T &com = *rig.com;
    com.ResetWatch();
    com.AddWatch(T::TypeM, 3);
    ASSERT_EQ(buildNow(com), 0);
    com.EnablePolling(true);
    ASSERT_EQ(pollNow(com), 0); // the link state is seen
    ASSERT_EQ(com.Poll(), 0);
    ASSERT_TRUE(com.Busy());
    com.ResetWatch();
    com.AddWatch(T::TypeM, 3);
    com.BuildBlocks();
    ASSERT_TRUE(settle(com));
    EXPECT_EQ(com.StateByte(T::TypeM, 3), T::Waiting);
    EXPECT_TRUE(com.ValueText(T::TypeM, 3, 0).startsWith('?')) << "not read for this set yet";
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 0), "-5");
}
