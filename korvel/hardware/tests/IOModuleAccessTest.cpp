// Module-bus packets of the register, configuration-block and KIQ161 access, against
// a controller double with a module bus behind its service command.

#include "korvel/hardware/TIOModuleAccess.h"

#include "comm/DeviceRecords.h"
#include "comm/ScpStatus.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "tests/double/ModuleBusDouble.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testdouble::ModuleBusDouble;

// The slot used throughout; it shows up as the third byte of each expected packet.
constexpr int kSlot = 3;

// Builds a byte array from int literals, so values above 127 such as 0xA2 can be written without a
// cast. Only the low eight bits of each value are kept.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// A third-generation controller on a pty with a module bus.
struct BusLine : ::testing::Test {
    accesstest::DeviceOnPty dev {3};
    ModuleBusDouble bus;

    void SetUp() override
    {
        // Service requests reaching the device double are answered by bus, so a test prepares
        // registers, blocks and error statuses there before it calls the access classes.
        dev.device.setServiceExtension([this](const QByteArray &d) { return bus.answer(d); });
        ASSERT_TRUE(dev.open());
    }
    TMplComPort *port() { return dev.port.get(); }
    // Collects the data of the requests with code 140, the ones that carry module-bus packets,
    // leaving out any other traffic on the line.
    QList<QByteArray> sent() const
    {
        QList<QByteArray> out;
        for (const auto &r : dev.requestsOf(140))
            out << r.data;
        return out;
    }
    // With nothing sent the index is -1, for which value() returns an empty array, so a comparison
    // fails instead of reading outside the list.
    QByteArray last() const { return sent().value(sent().size() - 1); }
};

// A block with length byte `length` and a correct checksum over its first length + 5 bytes.
QByteArray sealed(int id, int n, int length)
{
    // The array is always n bytes long, even when `length` describes a shorter or longer block.
    // That lets a test build a block whose length byte disagrees with its size.
    QByteArray b(n, '\0');
    b[2] = char(length);
    b[3] = char(id);
    b[4] = 1;
    for (int i = 5; i < n; ++i)
        b[i] = char(0x10 + i);
    // The sum starts behind its own two bytes. For n = 21, length 16 gives 19 bytes, up to the
    // end; length 17 would give 20 and is capped at 19 so that it stays inside the array.
    const uint16_t sum = SetupBaseChecksum(b, 2, std::min(length + 3, n - 2));
    // Low byte first, the order in which ReadConfig expects it.
    b[0] = char(sum & 0xFF);
    b[1] = char(sum >> 8);
    return b;
}

// Runs each operation once against the bus double and compares the whole packet, then looks at
// what the writes left in the module.
TEST_F(BusLine, PacketsAreByteExact)
{
    TIOModuleAccess access(port(), accesstest::kStation);
    TIOModuleConfig config(port(), accesstest::kStation);
    TKIQ161Protocol kiq(port(), accesstest::kStation);
    bus.setBlock(kSlot, QByteArray(21, '\x07'));
    QByteArray out;
    const QByteArray data48(48, '\x5A');
    struct Case {
        const char *what;
        std::function<int()> run;
        QByteArray packet;
    };
    // The first byte counts the bytes after it: 48 data bytes and four more header bytes give 52,
    // or 0x34. Configuration registers are addressed from 128 up, so 34 becomes 0xA2 and 12
    // becomes 140. Words go low byte first: 20000 is 0x4E20 and is sent as 0x20, 0x4E.
    const QList<Case> cases {
        {"read block", [&] { return config.ReadBlock(kSlot, 21, out); }, bytes({0x03, 0x30, kSlot, 0x15})},
        {"write config registers",
         [&] { return access.WriteConfigRegisters(kSlot, 34, data48); },
         bytes({0x34, 0x21, kSlot, 0xA2, 0x30}) + data48},
        {"read value registers", [&] { return access.ReadValueRegisters(kSlot, 9, out, 2); },
         bytes({4, 0x20, kSlot, 9, 2})},
        {"read config registers", [&] { return access.ReadConfigRegisters(kSlot, 12, out, 2); },
         bytes({4, 0x20, kSlot, 140, 2})},
        {"write block", [&] { return config.WriteBlock(kSlot, 6, QByteArray("abcdef")); },
         bytes({9, 0x31, kSlot, 6}) + "abcdef"},
        {"start generator", [&] { return kiq.StartGenerator(kSlot, 20000, 500); },
         bytes({10, 0x21, kSlot, 0xA0, 6, 0x10, 0x00, 0x20, 0x4E, 0xF4, 0x01})},
        {"stop generator", [&] { return kiq.StopGenerator(kSlot); }, bytes({6, 0x21, kSlot, 0xA0, 2, 17, 0})},
        {"apply config", [&] { return kiq.ApplyConfig(kSlot); }, bytes({6, 0x21, kSlot, 0xA0, 2, 32, 0})},
    };
    // The order of the table matters, because the bus keeps what is written and the checks after
    // the loop rely on the final contents.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), 0);
        EXPECT_EQ(last(), c.packet);
    }
    EXPECT_EQ(bus.block(kSlot), QByteArray("abcdef"));
    // The 48 bytes went to registers 162 to 209. The commands later overwrote up to 165, so the
    // comparison starts at 166, four bytes into the data, and covers the remaining 44.
    EXPECT_EQ(bus.registers(kSlot).mid(166, 44), data48.mid(4)); // the commands wrote 160..165
    // Start, stop and apply count as commands, whereas the earlier write at 162 does not. Only the
    // data is recorded, without the packet header.
    ASSERT_EQ(bus.moduleCommands(kSlot).size(), 3);
    EXPECT_EQ(bus.moduleCommands(kSlot).at(0), bytes({0x10, 0x00, 0x20, 0x4E, 0xF4, 0x01}));
}

TEST_F(BusLine, ControllerStatusesAreMappedOrPassedOn)
{
    TIOModuleAccess access(port(), accesstest::kStation);
    TIOModuleConfig config(port(), accesstest::kStation);
    TKIQ161Protocol kiq(port(), accesstest::kStation);
    QByteArray out, block(16, '\0');
    int id = 0, st = 0, hw = 0, fw = 0;
    std::array<bool, 8> inputs {};
    // All operations share the same buffers by reference; only the returned status is of interest
    // here.
    const QList<std::function<int()>> ops {
        [&] { return access.ReadRegisters(kSlot, 0, out, 3); },
        [&] { return access.WriteRegisters(kSlot, 0, "x"); },
        [&] { return access.ReadConfigRegisters(kSlot, 0, out, 3); },
        [&] { return access.WriteConfigRegisters(kSlot, 0, "x"); },
        [&] { return access.ReadModuleInfo(kSlot, id, st, hw, fw); },
        [&] { return config.ReadBlock(kSlot, 16, out); },
        [&] { return config.WriteBlock(kSlot, 16, block); },
        [&] { return config.ReadConfig(kSlot, 16, block); },
        [&] { return config.WriteConfig(kSlot, 16, block); },
        [&] { return kiq.StartGenerator(kSlot, 1, 2); },
        [&] { return kiq.ReadInputs(kSlot, inputs); },
    };
    // 255 is translated to ErrInvalidReply, while 6 stands for a status that has to reach the
    // caller unchanged.
    for (int status : {255, 6}) {
        bus.setControllerStatus(status);
        for (qsizetype i = 0; i < ops.size(); ++i)
            EXPECT_EQ(ops[i](), status == 255 ? TIOModuleAccess::ErrInvalidReply : status) << "op " << i;
    }
    // Without a port the call returns -1 and does not try to send.
    EXPECT_EQ(TIOModuleAccess(nullptr, 1).WriteRegisters(0, 0, "x"), -1);
}

TEST_F(BusLine, ModuleInfoSplitsTheIdentificationAndKeepsOutputsOnFailure)
{
    // The third byte carries two values: 0x3A is split into 3 for the high half and 0xA for the
    // low half.
    bus.setRegisters(kSlot, 0, bytes({208, 0x20, 0x3A}));
    TIOModuleAccess access(port(), accesstest::kStation);
    int id = -1, st = -1, hw = -1, fw = -1;
    ASSERT_EQ(access.ReadModuleInfo(kSlot, id, st, hw, fw), 0);
    EXPECT_EQ(last(), bytes({4, 0x20, kSlot, 0, 3}));
    EXPECT_EQ((std::array {id, st, hw, fw}), (std::array {208, 0x20, 3, 0xA}));

    // A reply shorter than asked is refused instead of splitting stale bytes.
    bus.setShortReplies(1);
    // Reset to -1 so that values left from the successful read cannot hide a write made by the
    // failing one.
    id = st = hw = fw = -1;
    EXPECT_EQ(access.ReadModuleInfo(kSlot, id, st, hw, fw), ScpStatus::ReplyInconsistent);
    EXPECT_EQ((std::array {id, st, hw, fw}), (std::array {-1, -1, -1, -1}));
    QByteArray out("kept");
    EXPECT_EQ(access.ReadRegisters(kSlot, 0, out, 3), ScpStatus::ReplyInconsistent);
    EXPECT_EQ(out, QByteArray("kept"));
}

TEST_F(BusLine, SizesBeyondTheFrameAreRefusedBeforeSending)
{
    TIOModuleAccess access(port(), accesstest::kStation);
    TIOModuleConfig config(port(), accesstest::kStation);
    TKIQ161Protocol kiq(port(), accesstest::kStation);
    // Taken from the port, so the limits below follow the frame length instead of repeating a
    // number.
    const int frame = port()->MaxDataFrameLen();
    QByteArray out, block(129, '\0');
    const uint8_t params[32] = {};
    EXPECT_EQ(access.ReadRegisters(kSlot, 0, out, frame + 1), TIOModuleAccess::ErrInvalidParams);
    EXPECT_EQ(access.ReadRegisters(kSlot, 0, out, -1), TIOModuleAccess::ErrInvalidParams);
    // Five header bytes plus frame - 4 data bytes are one more than the frame holds; frame - 5
    // fills it exactly and is accepted below.
    EXPECT_EQ(access.WriteRegisters(kSlot, 0, QByteArray(frame - 4, 'x')), TIOModuleAccess::ErrInvalidParams);
    EXPECT_EQ(config.ReadConfig(kSlot, 129, block), TIOModuleAccess::ErrInvalidParams);
    EXPECT_EQ(config.ReadConfig(kSlot, 4, block), TIOModuleAccess::ErrInvalidParams);
    EXPECT_EQ(config.WriteConfig(kSlot, 129, block), TIOModuleAccess::ErrInvalidParams);
    // 32 parameter bytes are one too many, 31 still pass. The refusal has its own code,
    // ErrOverflow, not ErrInvalidParams.
    EXPECT_EQ(kiq.SendModuleCommand(kSlot, 5, params, 32), TKIQ161Protocol::ErrOverflow);
    // Must stay ahead of the two accepted calls below, which do send packets.
    EXPECT_TRUE(sent().isEmpty());
    // The largest write that fits still goes out.
    EXPECT_EQ(access.WriteRegisters(kSlot, 0, QByteArray(frame - 5, 'x')), 0);
    EXPECT_EQ(kiq.SendModuleCommand(kSlot, 5, params, 31), 0);
}

TEST_F(BusLine, ReadConfigChecksLengthAndChecksum)
{
    TIOModuleConfig config(port(), accesstest::kStation);
    const int n = 21;
    struct Case {
        const char *what;
        QByteArray reply;
        int status;
    };
    // The bit is flipped after sealing, in a byte the sum covers, so the length is right and only
    // the checksum is wrong.
    QByteArray badSum = sealed(96, n, n - 5);
    badSum[10] = char(badSum[10] ^ 1);
    // The length byte plus 5 gives the size of the block: 16 fits the 21 bytes exactly, 17 claims
    // 22 and is reported as a bad checksum too.
    const QList<Case> cases {
        {"full length", sealed(96, n, n - 5), 0},
        {"one byte too long", sealed(96, n, n - 4), TIOModuleConfig::ErrBadChecksum},
        {"wrong checksum", badSum, TIOModuleConfig::ErrBadChecksum},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bus.setBlock(kSlot, c.reply);
        // The filler shows whether ReadConfig touched the caller's block; after a failure each
        // byte must still be 0xEE.
        QByteArray block(n, '\xEE');
        EXPECT_EQ(config.ReadConfig(kSlot, n, block), c.status);
        EXPECT_EQ(block, c.status == 0 ? c.reply : QByteArray(n, '\xEE'));
    }
    // A shorter block replaces only its own bytes.
    const QByteArray shorter = sealed(96, n, 6);
    bus.setBlock(kSlot, shorter);
    QByteArray block(n, '\xEE');
    ASSERT_EQ(config.ReadConfig(kSlot, n, block), 0);
    // Length 6 makes a block of 11 bytes. The rest of the reply also holds data, but it must not
    // be copied, so the last ten bytes keep the filler.
    EXPECT_EQ(block, shorter.left(11) + QByteArray(n - 11, '\xEE'));
}

TEST_F(BusLine, InitAndWriteConfigSealBlocksThatReadBack)
{
    TIOModuleConfig config(port(), accesstest::kStation);
    QByteArray fresh;
    EXPECT_EQ(TIOModuleConfig::InitConfig(96, 2, fresh, 21), 0);
    ASSERT_EQ(fresh.size(), 21);
    // The length byte is the size less 5, so 21 gives 16; the id and the second argument follow
    // it.
    EXPECT_EQ(fresh.mid(2, 3), bytes({16, 96, 2}));
    // Makes the checksum from InitConfig out of date, so WriteConfig has to compute it again. It
    // does so in the caller's array, which is why the block read back equals `fresh`.
    fresh[7] = 0x42;
    ASSERT_EQ(config.WriteConfig(kSlot, 21, fresh), 0);
    EXPECT_EQ(last().left(4), bytes({24, 0x31, kSlot, 21}));
    QByteArray back;
    ASSERT_EQ(config.ReadConfig(kSlot, 21, back), 0);
    EXPECT_EQ(back, fresh);
    EXPECT_EQ(uint8_t(back[0]) | (uint8_t(back[1]) << 8), SetupBaseChecksum(back, 2, 19));
}

// Unlike ReadModuleInfo, which leaves its outputs alone on failure, ReadInputs resets them, so old
// input states are not taken for current ones.
TEST_F(BusLine, ReadInputsSplitsBitsAndClearsOnFailure)
{
    bus.setRegisters(kSlot, 8, bytes({0xA5}));
    TKIQ161Protocol kiq(port(), accesstest::kStation);
    std::array<bool, 8> inputs {};
    ASSERT_EQ(kiq.ReadInputs(kSlot, inputs), 0);
    // Lowest bit first: 0xA5 is 1010 0101, so inputs 0, 2, 5 and 7 are on.
    EXPECT_EQ(inputs, (std::array {true, false, true, false, false, true, false, true}));
    bus.setControllerStatus(7);
    EXPECT_EQ(kiq.ReadInputs(kSlot, inputs), 7);
    EXPECT_EQ(inputs, (std::array<bool, 8> {}));
}

} // namespace
