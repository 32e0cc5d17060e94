// The debugger engine against a running controller of each generation, over a
// pseudo-terminal and over TCP: the double's operand memory moves a step per tick, the
// engine sees it move, forces an output on and releases it (the force table and the
// command-area frames checked byte for byte), an M value is edited, and the link drops
// and comes back.

#include "comm/DeviceRecords.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/online/InspectList.h"
#include "korvel/online/TDebuggerCom.h"
#include "korvel/online/tests/DebuggerPollSupport.h"
#include "korvel/online/ui/TDebugEditBox.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "tests/GTestQt.h"
#include "tests/double/OperandAnimator.h"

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
using testdouble::Fault;
using testdouble::OperandAnimator;

// The main window as the engine sees it: it runs `onLinkBack` on 51292, as the debugger
// window rebuilds its watch set then.
class Window : public QObject
{
public:
    std::function<void()> onLinkBack;
    int linkBacks = 0;
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        if (static_cast<platform::MessageEvent *>(e)->message() == T::MsgLinkBack) {
            ++linkBacks;
            if (onLinkBack)
                onLinkBack();
        }
        return true;
    }
};

struct Param {
    int generation;
    bool tcp;
};

std::string paramName(const ::testing::TestParamInfo<Param> &info)
{
    return "G" + std::to_string(info.param.generation) + (info.param.tcp ? "Tcp" : "Pty");
}

// A controller double of one generation on either transport, animated, with the port,
// the supervisor and the engine on top.
struct AnimatedRig {
    std::unique_ptr<accesstest::DeviceOnPty> pty;
    std::unique_ptr<accesstest::DeviceOnTcp> tcp;
    ControllerDevice *device = nullptr;
    testdouble::ScpDoubleEngine *engine = nullptr;
    TMplComPort *port = nullptr;
    std::unique_ptr<OperandAnimator> animator;
    Window window;
    std::unique_ptr<TVelmScpPort> scp;
    std::unique_ptr<T> com;

    explicit AnimatedRig(const Param &p)
    {
        if (p.tcp) {
            tcp = std::make_unique<accesstest::DeviceOnTcp>(p.generation);
            device = &tcp->device;
            engine = &tcp->dbl;
        } else {
            pty = std::make_unique<accesstest::DeviceOnPty>(p.generation);
            device = &pty->device;
            engine = &pty->dbl;
        }
        if (p.generation > 1) {
            // A program base with forcing inactive.
            QByteArray base(p.generation == 4 ? 231 : 400, '\0');
            if (p.generation == 4)
                LeWriter(base).setU16(0, SetupBaseChecksum(base, 2, 229));
            device->writeFar(ControllerDevice::CodeStart, base);
        }
        device->setStatusFlags(0x03); // a program, running
        const int sizes[] = {1, 2, 4, 4};
        for (int type = 0; type < 4; ++type)
            device->model().setOperands(type, QByteArray(sizes[type] * testdouble::ControllerModel::OperandCount, '\0'));
        animator = std::make_unique<OperandAnimator>(*device);
        animator->seedImages();
        animator->flipInput(0);
        animator->mirrorOutput(0, 0);
        animator->blinkContact(10);
        animator->countWord(3);
        animator->countLong(7, 1000);
        animator->rampReal(2, 0.5f);
    }
    bool start()
    {
        const bool open = pty ? pty->open() : tcp->open();
        if (!open)
            return false;
        port = pty ? pty->port.get() : tcp->port.get();
        scp = std::make_unique<TVelmScpPort>(pty ? &pty->window : &tcp->window, port);
        scp->SetStation(accesstest::kStation);
        accesstest::noWaits(*scp->GIIPlcAccess());
        scp->PlcAccess()->Sleep = [](int) {};
        DebuggerLinks links;
        links.port = port;
        links.scp = scp.get();
        links.plc = scp->PlcAccess();
        links.gii = scp->GIIPlcAccess();
        links.generation = device->generation();
        links.mainWindow = &window;
        com = std::make_unique<T>(links);
        // The engine reads nothing before it is asked: its first read links the station.
        return com->ReadControllerBases() == 0 && scp->IsLinked();
    }
    // The debugger's watch set: a contact, a counter, a long, a real, an input, the
    // output that follows it, the output to force and the M word to edit.
    int watch()
    {
        com->ResetWatch();
        com->AddWatch(T::TypeR, 10);
        com->AddWatch(T::TypeM, 3);
        com->AddWatch(T::TypeM, 5);
        com->AddWatch(T::TypeL, 7);
        com->AddWatch(T::TypeD, 2);
        com->AddWatch(T::TypeI, 0);
        com->AddWatch(T::TypeO, 0);
        com->AddWatch(T::TypeO, 1);
        return buildNow(*com);
    }
    QList<QByteArray> writes() const
    {
        QList<QByteArray> out;
        for (const auto &r : engine->requests())
            if (r.command == 131)
                out.append(r.frame);
        return out;
    }
    QList<QByteArray> serviceFrames() const
    {
        QList<QByteArray> out;
        for (const auto &r : engine->requests())
            if (r.command == 140)
                out.append(r.frame);
        return out;
    }
    QStringList texts()
    {
        return {com->ValueText(T::TypeR, 10, 0), com->ValueText(T::TypeM, 3, 0), com->ValueText(T::TypeL, 7, 0),
                com->ValueText(T::TypeD, 2, 0),  com->ValueText(T::TypeI, 0, 0), com->ValueText(T::TypeO, 0, 0)};
    }
};

QByteArray writeFrame(int address, const char *hex)
{
    QByteArray data;
    LeWriter(data).setU16(0, uint16_t(address));
    const QByteArray bytes = QByteArray::fromHex(hex);
    data.append(char(bytes.size())).append(bytes);
    return testdouble::buildRequestFrame(accesstest::kStation, 131, data);
}

// A first-generation service command frame with its sub-function alone
// (5Ah, station, LEN 1, 8Ch, sub-function, checksum): 138 is 5a01018c8ae7fe.
QByteArray serviceFrame(int subFunction)
{
    return testdouble::buildRequestFrame(accesstest::kStation, 140, QByteArray(1, char(subFunction)));
}

class DebuggerAnimated : public ::testing::TestWithParam<Param>
{
};

TEST_P(DebuggerAnimated, WatchesForcesEditsAndFollowsTheLink)
{
    const Param p = GetParam();
    AnimatedRig rig(p);
    ASSERT_TRUE(rig.start());
    T &com = *rig.com;
    ASSERT_EQ(rig.watch(), 0);
    com.EnablePolling(true);
    ASSERT_EQ(pollNow(com), 0); // the station's state changes to linked
    QCoreApplication::sendPostedEvents(&rig.window);
    EXPECT_EQ(rig.window.linkBacks, 1);
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(rig.texts(), QStringList({"OFF", "0", "0", "0.000", "OFF", "OFF"}));

    // The program runs: every tick shows in the next poll.
    rig.animator->tick();
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(rig.texts(), QStringList({"ON", "1", "1000", "0.500", "ON", "ON"}));
    rig.animator->tick(3);
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(rig.texts(), QStringList({"OFF", "4", "4000", "2.000", "OFF", "OFF"}));

    // Force output 1 on, then release it.
    rig.engine->clearLog();
    ASSERT_EQ(com.Force(T::TypeO, 1, 2), 0);
    EXPECT_EQ(com.ForceState(T::TypeO, 1), 2);
    if (p.generation == 1) {
        // Entry 2 (the output entry), bit 1 in both bytes of its low pair; then the
        // service sub-functions: inputs not forced (138), outputs forced (139).
        EXPECT_EQ(rig.writes(), QList<QByteArray>({writeFrame(OperandAnimator::ForceTableGI,
                                                               "00ff00ff" "00ff00ff" "02ff00ff")}));
        EXPECT_EQ(rig.serviceFrames(), QList<QByteArray>({serviceFrame(138), serviceFrame(139)}));
        EXPECT_EQ(serviceFrame(138).toHex(), QByteArray("5a01018c8ae7fe"));
    } else {
        // Output 1 is bit 1 of table word 2 (I/O map word 1 / 8): low clear, high set;
        // the checksum word after the four words; then command 135 with AAh.
        EXPECT_EQ(rig.writes(), QList<QByteArray>({writeFrame(ControllerDevice::ForceTable, "ff00ff00fd02ff00"),
                                                   writeFrame(ControllerDevice::ForceTable + 8, "03fc"),
                                                   writeFrame(ControllerDevice::CommandArea, "8700aa00000000000000")}));
    }
    rig.animator->tick(); // input 0 on, output 0 follows, output 1 forced on
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeO, 1, 0), "ON");
    EXPECT_EQ(com.ValueText(T::TypeO, 0, 0), "ON");

    rig.engine->clearLog();
    ASSERT_EQ(com.Force(T::TypeO, 1, 0), 0);
    EXPECT_EQ(com.ForceState(T::TypeO, 1), 0);
    if (p.generation == 1) {
        EXPECT_EQ(rig.writes(), QList<QByteArray>({writeFrame(OperandAnimator::ForceTableGI,
                                                               "00ff00ff" "00ff00ff" "00ff00ff")}));
        EXPECT_EQ(rig.serviceFrames(), QList<QByteArray>({serviceFrame(138), serviceFrame(140)}));
    } else {
        EXPECT_EQ(rig.writes(), QList<QByteArray>({writeFrame(ControllerDevice::ForceTable, "ff00ff00ff00ff00"),
                                                   writeFrame(ControllerDevice::ForceTable + 8, "03fc"),
                                                   writeFrame(ControllerDevice::CommandArea, "87005500000000000000")}));
    }
    rig.animator->tick();
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeO, 1, 0), "OFF");

    // Edit M5 as the value editor delivers it: "7FH" is 127.
    double typed = 0;
    ASSERT_EQ(ReadEditedNumber(QStringLiteral("7FH"), QStringLiteral("."), typed), 0);
    InspectValue value;
    ASSERT_EQ(CheckEditedValue(T::TypeM, typed, value), 0);
    const int16_t m = int16_t(value.integer);
    ASSERT_EQ(rig.port->WriteMOperands(accesstest::kStation, 5, false, reinterpret_cast<const uint8_t *>(&m), 1), 0);
    EXPECT_EQ(LeReader(rig.device->model().operands(1)).i16At(10), 127);
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeM, 5, 0), "127");

    // The link drops: the cycle fails, the poll slows down, the values turn stale.
    const std::array<T::Block, T::MaxBlocks> blocks = com.Blocks();
    if (rig.tcp)
        rig.engine->queueFault(Fault::closeLine()); // the connection goes away, then nothing answers
    rig.engine->queueFault(Fault::drop(), 10000);
    // A read fails (a closed connection may fail once more before the station counts
    // as failed); the next cycle sees the station down and slows down.
    int failures = 0;
    for (int i = 0; i < 4 && com.PollTimer()->interval() != T::SlowPollMs; ++i)
        failures += pollNow(com) != 0;
    EXPECT_GE(failures, 1);
    EXPECT_EQ(com.PollTimer()->interval(), T::SlowPollMs);
    EXPECT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 0), "?6");
    EXPECT_EQ(com.ValueText(T::TypeR, 10, 0), "?OFF");
    EXPECT_EQ(com.ValueText(T::TypeO, 0, 0), "?OFF");
    EXPECT_EQ(com.PollTimer()->interval(), T::SlowPollMs);
    rig.animator->tick(2); // the program runs on unseen

    // The line comes back: the station check answers, the window is told and rebuilds
    // its watch set, the poll speeds up and the values are fresh again.
    rig.engine->clearFaults();
    rig.window.linkBacks = 0;
    bool rebuilt = false;
    rig.window.onLinkBack = [&] { rebuilt = rig.watch() == 0; };
    QDeadlineTimer deadline(20000);
    while (rig.window.linkBacks == 0 && !deadline.hasExpired()) {
        pollNow(com);
        // The station check completes on the port's worker and comes back as an event.
        QCoreApplication::sendPostedEvents();
    }
    ASSERT_EQ(rig.window.linkBacks, 1);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(com.PollTimer()->interval(), 2000);
    EXPECT_EQ(com.BlockCount(), 4);
    for (int k = 0; k < com.BlockCount(); ++k) {
        EXPECT_EQ(com.Blocks()[size_t(k)].type, blocks[size_t(k)].type);
        EXPECT_EQ(com.Blocks()[size_t(k)].first, blocks[size_t(k)].first);
        EXPECT_EQ(com.Blocks()[size_t(k)].count, blocks[size_t(k)].count);
    }
    // The controller that answers again may have restarted: nothing is read of it until,
    // as the debugger window does on that report, its bases are read again and its
    // status says the program is there.
    EXPECT_TRUE(com.PresenceAwaited());
    EXPECT_EQ(pollNow(com), 0);
    EXPECT_EQ(com.ValueText(T::TypeM, 3, 0), "?6");
    ASSERT_EQ(com.ReadControllerBases(), 0);
    com.SetProgramPresent(true);
    ASSERT_EQ(pollNow(com), 0);
    EXPECT_EQ(rig.texts(), QStringList({"OFF", "8", "8000", "4.000", "OFF", "OFF"}));
}

// The later generations apply their force table only while the program base's
// force-active bit is set: a table that reached the controller without its enable (the
// command lost with the line) forces nothing, and the engine, reading the bases again,
// says the same; the enable (135 AAh) forces the output, and 55h releases it with the
// table left as it is.
TEST_P(DebuggerAnimated, AForceTableWithoutItsEnableForcesNothing)
{
    const Param p = GetParam();
    if (p.generation == 1)
        GTEST_SKIP() << "the first generation applies its table as it stands";
    AnimatedRig rig(p);
    ASSERT_TRUE(rig.start());
    T &com = *rig.com;
    ASSERT_EQ(rig.watch(), 0);
    com.EnablePolling(true);
    ASSERT_EQ(pollNow(com), 0);
    ASSERT_EQ(pollNow(com), 0);
    // Output 1 forced on in the table (word 2: low bit clear, high bit set), as a force
    // writes it.
    const QByteArray table = QByteArray::fromHex("ff00ff00fd02ff00");
    ASSERT_EQ(rig.port->WriteMemory(accesstest::kStation, ControllerDevice::ForceTable, false, int(table.size()),
                                    reinterpret_cast<const uint8_t *>(table.constData())),
              0);
    struct Step {
        const char *name;
        int enable; // command 135's byte 2, 0 for none
        int state;  // ForceState of O1
        const char *output;
    } steps[] = {
        {"the table alone", 0, 0, "OFF"},
        {"forcing on", 0xAA, 2, "ON"},
        {"forcing off", 0x55, 0, "OFF"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.enable) {
            QByteArray block(10, '\0');
            block[0] = char(135);
            block[2] = char(s.enable);
            ASSERT_EQ(rig.scp->GIIPlcAccess()->RunCommand(accesstest::kStation, block, TGIIPlcAccess::RefreshDirectory,
                                                          2500),
                      0);
        }
        ASSERT_EQ(com.ReadControllerBases(), 0);
        EXPECT_EQ(com.ForceState(T::TypeO, 1), s.state);
        rig.animator->tick();
        ASSERT_EQ(pollNow(com), 0);
        EXPECT_EQ(com.ValueText(T::TypeO, 1, 0), s.output);
        EXPECT_EQ(rig.device->model().memory().mid(ControllerDevice::ForceTable, 8), table);
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, DebuggerAnimated,
                         ::testing::Values(Param {1, false}, Param {2, false}, Param {3, false}, Param {4, false},
                                           Param {1, true}, Param {2, true}, Param {3, true}, Param {4, true}),
                         paramName);

} // namespace
