// The remote-I/O access completions: I/O data of the serial units, the network
// interface's commands on both paths, the expansion-bus I/O data and identification,
// and the remote I/O unit classes with their conversions, against the unit double.

#include "korvel/hardware/TGIWBasic.h"
#include "korvel/hardware/TKYV19XIOModule.h"
#include "korvel/hardware/TQAH870.h"
#include "korvel/hardware/TSIOAccess.h"
#include "korvel/hardware/TXioAccess.h"

#include "comm/ScpStatus.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "tests/double/ModuleBusDouble.h"
#include "tests/double/SioUnitDouble.h"

#include <gtest/gtest.h>

namespace {

using testdouble::SioUnitDouble;

// Takes ints so that values above 127 can stand in the braces without a narrowing error, and keeps
// zero bytes, which a plain string literal would end at.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// A generation 1 device on a pty with one serial unit behind it. Requests travel through the real
// port to the unit double, and the tests then look at the logged requests, the recorded pauses and
// the unit's memory.
struct Line {
    accesstest::DeviceOnPty dev{1};
    SioUnitDouble unit;
    QList<int> pauses;

    explicit Line(int type) : unit(type)
    {
        dev.device.setServiceExtension([this](const QByteArray &d) { return unit.answer(d); });
        // A constructor cannot use the fatal assertions, since they return a value-less return
        // from the function, so a port that fails to open is reported and the test goes on.
        EXPECT_TRUE(dev.open());
    }
    TMplComPort *port() { return dev.port.get(); }
    // Returns the payloads of the service requests logged since the last clearLog, which is why
    // tests clear the log just before the call they examine.
    QList<QByteArray> service() const
    {
        QList<QByteArray> out;
        for (const auto &r : dev.requestsOf(140))
            out << r.data;
        return out;
    }
    // Records the waits instead of sleeping, so the tests run fast and can check the timing. The
    // access object keeps a pointer to this Line, which therefore must outlive it.
    template<class A> void quiet(A &a) { a.Sleep = [this](int ms) { pauses << ms; }; }
    void quietQ(TQAH870 &q)
    {
        // The interface object and the expansion access inside it each have their own Sleep, so
        // both are replaced.
        quiet(q);
        quiet(q.Xio());
        q.ProcessEvents = [] {};
    }
};

TEST(RemoteIoAccess, SerialIoDataRequests)
{
    Line line(1);
    line.unit.setInputData(bytes({0, 0, 0x05, 0, 0x00, 0x08}));
    TSIOAccess a(line.port(), accesstest::kStation, 1);
    uint8_t in[4] = {};
    // Offset and length are in bytes but the request counts words: offset 2 and length 4 become
    // word 1 and two words.
    ASSERT_EQ(a.ReadIoData(2, 4, in), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(in), 4), bytes({0x05, 0, 0x00, 0x08}));
    // A one-word read of word 0 first, its reply discarded; then words 1..2.
    EXPECT_EQ(line.service(), (QList<QByteArray> {bytes({64, 0x11, 0, 1}), bytes({64, 0x11, 1, 2})}));

    line.dev.dbl.clearLog();
    const QByteArray data = bytes({1, 2, 3, 4});
    // Offset 4 is word 2. The first request carries both words, and a second one writes word 2
    // again with its two bytes alone.
    ASSERT_EQ(a.WriteIoData(4, 4, reinterpret_cast<const uint8_t *>(data.constData())), 0);
    EXPECT_EQ(line.service(), (QList<QByteArray> {bytes({65, 1, 2, 2, 1, 2, 3, 4}), bytes({65, 1, 2, 1, 1, 2})}));
    // 32 data bytes fit one request, 33 do not.
    const QByteArray big(33, '\x5A');
    line.dev.dbl.clearLog();
    EXPECT_EQ(a.WriteIoData(0, 32, reinterpret_cast<const uint8_t *>(big.constData())), 0);
    EXPECT_EQ(a.WriteIoData(0, 33, reinterpret_cast<const uint8_t *>(big.constData())), TSIOAccess::ErrBufferSize);
    // The two requests both belong to the 32-byte write. The 33-byte write is refused before
    // anything is sent.
    EXPECT_EQ(line.service().size(), 2);
    // A failed first read ends the operation.
    line.dev.dbl.queueFault(testdouble::Fault::status(6));
    EXPECT_EQ(a.ReadIoData(0, 2, in), 6);

    EXPECT_STREQ(TSIOAccess::UnitTypeName(3), "QAH870");
    EXPECT_STREQ(TSIOAccess::UnitTypeName(4), "XOV880");
    EXPECT_STREQ(TSIOAccess::UnitTypeName(9), "INVALID");
}

// The interface commands on the service-command path: registers 34..38 written with
// their data, then status reads 100 ms apart until the busy bit clears.
TEST(RemoteIoAccess, InterfaceCommandsOnTheServicePath)
{
    Line line(3);
    line.unit.setInstalled(1, bytes({0xE1, 16, 0xFF, 0}));
    line.unit.setDiagnostic(0, bytes({1, 0, 0, 0, 0, 0, 0x34, 0x12}));
    // With two busy answers the third status read is the first to find the interface ready, which
    // gives the three pauses of 100 ms below.
    line.unit.setBusyReads(2);
    TQAH870 q(line.port(), accesstest::kStation, 1);
    line.quietQ(q);
    // Drops the traffic made while the object was set up, so that the first logged request is the
    // command itself.
    line.dev.dbl.clearLog();
    uint8_t entry[4] = {};
    ASSERT_EQ(q.ReadInstalledModule(1, entry), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(entry), 4), bytes({0xE1, 16, 0xFF, 0}));
    EXPECT_EQ(line.service().first(), bytes({67, 0x21, 34, 0, 1}));
    EXPECT_EQ(line.pauses, (QList<int> {100, 100, 100}));
    // A free position answers ident 0.
    ASSERT_EQ(q.ReadInstalledModule(2, entry), 0);
    EXPECT_EQ(entry[0], 0);

    uint8_t diag[8] = {};
    ASSERT_EQ(q.ReadModuleDiagnostic(0, diag), 0);
    // The word lies low byte first: 34h at 6 and 12h at 7.
    EXPECT_EQ(diag[6] | diag[7] << 8, 0x1234);
    int progress = 0;
    line.dev.dbl.clearLog();
    ASSERT_EQ(q.RunDiagnostic([&] { ++progress; }), 0);
    EXPECT_EQ(line.service().first(), bytes({67, 0x11, 35, 0}));
    // The callback runs three times, in step with two busy reads and the one that ends the wait.
    EXPECT_EQ(progress, 3);
    ASSERT_EQ(q.ResetNetwork(), 0);
    // The last four commands match the last four calls: the free position (34), the module
    // diagnostic (37), the diagnostic run (35) and the reset (38).
    EXPECT_EQ(line.unit.commands().mid(line.unit.commands().size() - 4), (QList<int> {34, 37, 35, 38}));

    // A nonzero result word is the status; an interface that stays busy times out.
    line.unit.setCommandResult(0x0203);
    EXPECT_EQ(q.ResetNetwork(), 0x0203);
    line.unit.setCommandResult(0);
    // 1000 busy answers outlast the number of reads the command is willing to make. As the pauses
    // are only recorded, the timeout costs no real time.
    line.unit.setBusyReads(1000);
    EXPECT_EQ(q.ResetNetwork(), TSIOAccess::ErrTimeout);
}

TEST(RemoteIoAccess, InterfaceStatusAndDataOnBothPaths)
{
    // Probe status 0 leads to the service commands and 6 to raw frames. The same calls must give
    // the same values on both, and only the requests differ.
    for (const int probe : {0, 6}) {
        SCOPED_TRACE(probe);
        Line line(3);
        // Set before the TQAH870 exists, because the path is already chosen when RawFrames is
        // checked right after construction.
        line.unit.setProbeStatus(probe);
        line.unit.setAreaByte(1, 0x21);
        line.unit.setAreaByte(3, 7);
        // Bytes 4 and 5 form one word, low byte first: CDh and ABh read as ABCDh.
        line.unit.setAreaByte(4, 0xCD);
        line.unit.setAreaByte(5, 0xAB);
        QByteArray input(32, '\0');
        for (int i = 0; i < 32; ++i)
            input[i] = char(i * 3);
        line.unit.setInputData(input);
        line.unit.setInstalled(3, bytes({0x02, 8, 0, 0}));
        TQAH870 q(line.port(), accesstest::kStation, 1);
        line.quietQ(q);
        ASSERT_EQ(q.RawFrames(), probe == 6);
        // The array is filled with nines so that the zero expected after Refresh can only have
        // been put there by Refresh.
        q.InputData.fill(9);
        ASSERT_EQ(q.Refresh(), 0);
        EXPECT_EQ(q.BoardState(), 0x21);
        EXPECT_EQ(q.FirmwareRevision(), 7);
        EXPECT_EQ(q.LastIbStatus(), 0xABCD);
        EXPECT_EQ(q.InputData[0], 0);
        // The requests are checked by index further down, so the log has to start at the input
        // read.
        line.dev.dbl.clearLog();
        ASSERT_EQ(q.ReadInputData(), 0);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(q.InputData.data()), 32), input);
        for (int i = 0; i < 32; ++i)
            q.OutputData[size_t(i)] = uint8_t(0x80 + i);
        ASSERT_EQ(q.WriteOutputData(), 0);
        EXPECT_EQ(line.unit.outputData().left(32), QByteArray(reinterpret_cast<const char *>(q.OutputData.data()), 32));
        uint8_t entry[4] = {};
        ASSERT_EQ(q.ReadInstalledModule(3, entry), 0);
        EXPECT_EQ(entry[0], 2);
        ASSERT_EQ(q.ReadCommandStatus(), 0);
        EXPECT_EQ(q.ResultWord(), 0);
        const QList<QByteArray> sent = line.service();
        // Guards the indexing below, which would otherwise reach past the end of a short log.
        ASSERT_GE(sent.size(), 3);
        if (probe == 0) {
            // Single requests, without the word-0 read of the unit's I/O data access.
            EXPECT_EQ(sent[0], bytes({64, 0x11, 0, 16}));
            EXPECT_EQ(sent[1].left(4), bytes({65, 1, 0, 16}));
            // Four bytes of head and 16 words of data.
            EXPECT_EQ(sent[1].size(), 4 + 32);
            EXPECT_EQ(sent[2], bytes({67, 0x21, 34, 0, 3}));
        } else {
            // A raw frame begins with the number of bytes after it: 4 here, 36 = 4 + 32 for the
            // output data, and 5 for the command with one parameter.
            EXPECT_EQ(sent[0], bytes({4, 80, 1, 0, 16}));
            EXPECT_EQ(sent[1].left(5), bytes({36, 81, 1, 0, 16}));
            EXPECT_EQ(sent[2], bytes({5, 83, 1, 34, 0, 3}));
        }
    }
}

TEST(RemoteIoAccess, ExpansionBusIdentificationAndIoData)
{
    Line line(0);
    line.unit.setAreaByte(1, 0x01);
    line.unit.setAreaByte(3, 0x34);
    line.unit.setAreaByte(4, 0x12);
    // The revision byte holds hardware in the high half and firmware in the low half: 21h gives 2
    // and 1.
    line.unit.setAreaByte(5, 0x21);
    line.unit.setInputData(bytes({0x0F, 0, 0xFE, 0xFF}));
    TXioAccess x(line.port(), accesstest::kStation);
    // The id starts at -1, so the expected 0 shows that the call wrote it.
    int id = -1, flags = 0, variant = 0, hw = 0, fw = 0;
    ASSERT_EQ(x.ReadModuleInfo(51, id, flags, variant, hw, fw), 0);
    EXPECT_EQ(id, 0); // the double's type 0 sits in byte 2
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(variant, 0x1234);
    EXPECT_EQ(hw, 2);
    EXPECT_EQ(fw, 1);
    uint8_t io[4] = {};
    line.dev.dbl.clearLog();
    ASSERT_EQ(x.ReadIoData(51, 0, io, 4), 0);
    EXPECT_EQ(io[2], 0xFE);
    // An odd offset addresses the word below it; 5 bytes ask for 3 words.
    uint8_t five[5] = {};
    // Offset 7 falls in word 3, and 5 bytes round up to 3 words. Only the request is of interest,
    // so the returned status is not looked at.
    x.ReadRegisters(51, 7, five, 5);
    const QByteArray data = bytes({1, 2, 3});
    // Three bytes at offset 4 announce two words from word 2, yet the frame carries just the three
    // bytes: its length is 4 + 3 = 7.
    ASSERT_EQ(x.WriteIoData(51, 4, reinterpret_cast<const uint8_t *>(data.constData()), 3), 0);
    ASSERT_EQ(x.RestartModule(51), 0);
    EXPECT_EQ(line.service(), (QList<QByteArray> {bytes({4, 80, 51, 0, 2}), bytes({4, 82, 51, 3, 3}),
                                                   bytes({7, 81, 51, 2, 2, 1, 2, 3}),
                                                   bytes({6, 83, 51, 100, 0, 0xA5, 0x5A})}));
    // Limits before any traffic.
    const QByteArray big(33, '\0');
    line.dev.dbl.clearLog();
    EXPECT_EQ(x.WriteIoData(51, 0, reinterpret_cast<const uint8_t *>(big.constData()), 33), TXioAccess::ErrOverflow);
    // 27 parameter bytes are already too many for one command, a lower limit than that for I/O
    // data.
    EXPECT_EQ(x.SendCommand(51, 16, reinterpret_cast<const uint8_t *>(big.constData()), 27), TXioAccess::ErrOverflow);
    // Eight bytes are asked for with a buffer of four, and the call refuses before it reads, so
    // nothing is written past the end of the buffer.
    EXPECT_EQ(x.ReadIoData(51, 0, io, 8, 4), TXioAccess::ErrNoBuffer);
    EXPECT_TRUE(line.service().isEmpty());
    // A failed identification leaves id 0 and the other outputs untouched.
    line.dev.dbl.queueFault(testdouble::Fault::status(6));
    // Recognisable values, so that the checks below can tell an output that was reset from one
    // left alone.
    id = 5;
    flags = 77;
    EXPECT_EQ(x.ReadModuleInfo(51, id, flags, variant, hw, fw), 6);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(flags, 77);
}

TEST(RemoteIoAccess, ExpansionBlockPiecesAndLimits)
{
    Line line(0);
    line.unit.setBlock(0, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    TXioAccess x(line.port(), accesstest::kStation);
    // Block transfers pause between a command and its status read, so the pauses are diverted
    // before the first one.
    line.quiet(x);
    uint8_t block[14] = {};
    // The third argument is the size of the buffer and the last the number of bytes wanted.
    // Fourteen bytes are read in pieces of at most 8, here 8 and 6.
    ASSERT_EQ(x.ReadBlock(19, 0, 14, block, 14), 0);
    EXPECT_EQ(block[13], 14);
    QList<QByteArray> commands;
    for (const QByteArray &d : line.service())
        if (uint8_t(d.at(1)) == 83)
            commands << d;
    EXPECT_EQ(commands, (QList<QByteArray> {bytes({6, 83, 19, 98, 0, 0, 8}), bytes({6, 83, 19, 98, 0, 8, 6})}));
    // Too small a buffer: the first piece is read, then 16505.
    uint8_t small[14] = {};
    // The size is checked piece by piece: the first 8 bytes fit in 10, but the second piece would
    // end at 14. After this error the buffer therefore holds part of the block.
    EXPECT_EQ(x.ReadBlock(19, 0, 10, small, 14), TXioAccess::ErrNoBuffer);
    EXPECT_EQ(small[7], 8);
    line.dev.dbl.clearLog();
    const QByteArray next(14, '\x33');
    ASSERT_EQ(x.WriteBlock(19, 0, reinterpret_cast<const uint8_t *>(next.constData()), 14), 0);
    commands.clear();
    for (const QByteArray &d : line.service())
        if (uint8_t(d.at(1)) == 83)
            commands << d;
    // Writes use larger pieces than reads: 14 bytes go as 12 and 2, so the second command names
    // offset 12 and length 2.
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[1], bytes({8, 83, 19, 99, 0, 12, 2, 0x33, 0x33}));
    // Nothing to read is a success and not an error.
    EXPECT_EQ(x.ReadBlock(19, 0, 0, small, 0), 0);
    // A module status of 255 is 16116.
    line.unit.setCompletion(255);
    EXPECT_EQ(x.ReadBlock(19, 0, 14, small, 14), TXioAccess::ErrBadReply);
}

// The KYV19X bus: the same operations on the module's configuration registers.
TEST(RemoteIoAccess, Kyv19XModuleOnConfigurationRegisters)
{
    accesstest::DeviceOnPty dev(4);
    testdouble::ModuleBusDouble bus;
    // The bus double answers the module requests, so what was sent can be checked on the wire and
    // in the module's own memory.
    dev.device.setServiceExtension([&bus](const QByteArray &d) { return bus.answer(d); });
    ASSERT_TRUE(dev.open());
    bus.setModule(3, 51);
    // I/O data starts at configuration register 64, which is 128 + 64 = 192 in the module's
    // register space. The last of the four bytes read is 12h.
    bus.setRegisters(3, 128 + 64, bytes({0x0F, 0, 0x34, 0x12}));
    bus.setExpansionBlock(3, bytes({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    TKYV19XIOModule m(dev.port.get(), accesstest::kStation);
    QList<int> pauses;
    m.Sleep = [&pauses](int ms) { pauses << ms; };
    uint8_t io[4] = {};
    ASSERT_EQ(m.ReadIoData(3, 0, io, 4), 0);
    EXPECT_EQ(io[3], 0x12);
    const QByteArray params(32, '\x01');
    const auto *p = reinterpret_cast<const uint8_t *>(params.constData());
    dev.dbl.clearLog();
    // The refused command must leave no trace: the log was cleared just before, and the first
    // request checked below is the valid command after it.
    EXPECT_EQ(m.SendCommand(3, 16, p, 32), TKYV19XIOModule::ErrOverflow);
    ASSERT_EQ(m.SendCommand(3, 16, p, 1), 0);
    uint8_t block[10] = {};
    ASSERT_EQ(m.ReadBlock(3, 0, 10, block, 10), 0);
    EXPECT_EQ(block[0], 9);
    EXPECT_EQ(block[9], 0);
    ASSERT_EQ(m.WriteBlock(3, 0, block, 2), 0);
    ASSERT_EQ(m.SaveConfig(3), 0);
    QList<QByteArray> sent;
    for (const auto &r : dev.requestsOf(140))
        sent << r.data;
    ASSERT_GE(sent.size(), 4);
    // {count, write 21h, slot, register 128 + 32, n, code, 0, params}
    EXPECT_EQ(sent[0], bytes({7, 0x21, 3, 160, 3, 16, 0, 1}));
    // Same layout as above with n = 4: the code 98, a zero, the offset 0 and the length 8. The ten
    // bytes wanted are again split, into 8 and 2.
    EXPECT_EQ(sent[1], bytes({8, 0x21, 3, 160, 4, 98, 0, 0, 8}));
    // Register 134 is 128 + 6. Ten bytes are read for a piece of eight.
    EXPECT_EQ(sent[2], bytes({4, 0x20, 3, 134, 10}));
    EXPECT_EQ(bus.moduleCommands(3).mid(bus.moduleCommands(3).size() - 2),
              (QList<QByteArray> {bytes({97, 0}), bytes({100, 0, 0xA5, 0x5A})}));
    // The two bytes come from the block read before, so this follows the data from the module,
    // through the caller's buffer and into its store.
    EXPECT_EQ(bus.expansionStored(3).left(2), bytes({9, 8}));
    // Block reads wait 50 ms before each status read; a write after each; the store 1000 ms.
    EXPECT_TRUE(pauses.contains(1000));
    // Two pieces for the ten bytes read and one for the two bytes written.
    EXPECT_EQ(pauses.count(50), 2 + 1);
}

// --- remote I/O units -----------------------------------------------------------------

TEST(RemoteIoUnits, OffsetAndGainConversions)
{
    // A gain is the ratio q / p of two bytes. Kinds 2 and 4 give it in lowest terms, as 1.26 = 63
    // / 50, while kind 7 sets the larger byte to 100: 0.5 is 50 / 100 and 2.0 is 100 / 50.
    struct Gain {
        int kind;
        double gain;
        int q, p;
    };
    for (const Gain &g : {Gain {2, 1.26, 63, 50}, Gain {2, 1.0, 1, 1}, Gain {2, 0.7, 7, 10}, Gain {4, 0.95, 19, 20},
                          Gain {7, 0.5, 50, 100}, Gain {7, 2.0, 100, 50}}) {
        uint8_t p = 0, q = 0;
        // The value is passed by reference, because the same parameter is the result in the
        // opposite direction, so the constant table entry is copied first.
        double v = g.gain;
        ASSERT_EQ(TGIWBasic::ConvertGainBytes(g.kind, 100, p, q, v), 0);
        EXPECT_EQ(q, g.q) << g.gain;
        EXPECT_EQ(p, g.p) << g.gain;
        double back = 0;
        // Kinds 6 and 1 turn the bytes back into a gain, and the round trip must return the value
        // it started from.
        TGIWBasic::ConvertGainBytes(g.kind == 7 ? 6 : 1, 100, p, q, back);
        EXPECT_NEAR(back, g.gain, 1e-9);
    }
    struct Offset {
        int kind;
        double percent;
        int word;
    };
    // For kind 6 the percent is part of a divisor, so the word falls as the percent rises: 3597
    // stands for 0 and 3592 for about 0.99.
    for (const Offset &o : {Offset {2, 20.0, 204}, Offset {6, 0.0, 3597}, Offset {8, 50.0, 128}}) {
        double percent = o.percent;
        uint16_t word = 0;
        ASSERT_EQ(TGIWBasic::ConvertOffsetWord(o.kind, percent, word), 0);
        EXPECT_EQ(word, o.word) << o.kind;
    }
    double percent = 0;
    uint16_t word = 203;
    TGIWBasic::ConvertOffsetWord(1, percent, word);
    // Whole words limit the precision: 204 was the word for 20 percent, and one step below it is
    // already 19.83.
    EXPECT_NEAR(percent, 19.83, 0.005);
    word = 3592;
    TGIWBasic::ConvertOffsetWord(5, percent, word);
    EXPECT_NEAR(percent, 0.99, 0.005);
    // Refused before anything is narrowed: a divisor at or below zero, words beyond
    // 0..65535, negative percents, bytes beyond 255.
    for (const double bad : {-695.0, -700.0, -690.0}) {
        // -695 makes the divisor zero and -700 makes it negative. -690 leaves it positive but so
        // small that the word no longer fits 16 bits.
        double p = bad;
        EXPECT_EQ(TGIWBasic::ConvertOffsetWord(6, p, word), TGIWBasic::ErrInvalidParams) << bad;
    }
    for (const auto &[kind, value] : {std::pair {2, -1.0}, std::pair {2, 1e9}, std::pair {8, 1e9}}) {
        double p = value;
        EXPECT_EQ(TGIWBasic::ConvertOffsetWord(kind, p, word), TGIWBasic::ErrInvalidParams);
    }
    uint8_t p = 0, q = 0;
    double ratio = 3.0;
    // 3.0 has no exact form with 100 as the larger byte, yet it is accepted: the conversion
    // settles for a near ratio and refuses only what it cannot represent, such as a negative gain.
    EXPECT_EQ(TGIWBasic::ConvertGainBytes(7, 100, p, q, ratio), 0);
    ratio = -1.0;
    EXPECT_EQ(TGIWBasic::ConvertGainBytes(7, 100, p, q, ratio), TGIWBasic::ErrInvalidParams);
    double scaled = TGIWBasic::RawToScaled(2048, 4, 20);
    // 2048 is half of the raw range, so the result is 4 plus half of the span of 16.
    EXPECT_NEAR(scaled, 12.00, 0.005);
    uint16_t raw = 0;
    ASSERT_EQ(TGIWBasic::ScaledToRaw(12, 4, 20, raw), 0);
    EXPECT_EQ(raw, 2048);
    // Equal ends leave a span of zero to divide by.
    EXPECT_EQ(TGIWBasic::ScaledToRaw(12, 4, 4, raw), TGIWBasic::ErrInvalidParams);
    EXPECT_EQ(TGIWBasic::ScaledToRaw(1e9, 4, 20, raw), TGIWBasic::ErrInvalidParams);
}

TEST(RemoteIoUnits, CreateByTypeChoosesTheModel)
{
    struct Case {
        int type;
        char first;
        int status, kind;
    };
    // Both the type and the first byte must fit. Type 3 is refused although its byte is 'Z', and
    // type 1 is refused because its byte is '+'.
    for (const Case &c : {Case {1, 'Z', 0, 1}, Case {2, 'Z', 0, 2}, Case {3, 'Z', 19354, 0}, Case {1, '+', 19354, 0}}) {
        Line line(c.type);
        line.unit.setFirstByte(c.first);
        auto unit = TGIWBasic::Create(line.port(), accesstest::kStation, 1);
        const TGIWBasic *before = unit.get();
        EXPECT_EQ(TGIWBasic::CreateByType(unit), c.status);
        EXPECT_EQ(unit->ModelKind(), c.kind);
        // On success the caller's object is replaced by one of the matching model. On a refusal it
        // stays as it was, with kind 0, so the pointer can still be used.
        EXPECT_EQ(unit.get() == before, c.status != 0);
    }
    // The bare base answers 19353 and empty values.
    TGIWBasic bare(nullptr, 0, 1);
    EXPECT_EQ(bare.ReadConfiguration(), 19353);
    // On the bare base this count is a status code and must not be used as a loop limit, whereas
    // the input count is a plain 0.
    EXPECT_EQ(bare.AnalogOutputCount(), 19353);
    EXPECT_EQ(bare.AnalogInputCount(), 0);
    EXPECT_EQ(bare.InputRangeText(), QStringLiteral("Não Definido"));
}

// The GIW360's block is 50 bytes: one frequency record at 44 and the flag byte at 48,
// which the store clears there (not at 52, past the block).
TEST(RemoteIoUnits, Giw360BlockAndStore)
{
    Line line(2);
    TGIW360 unit(line.port(), accesstest::kStation, 1);
    // The store waits 2000 ms, which is recorded here instead of being spent.
    line.quiet(unit);
    ASSERT_EQ(unit.BlockSize(), 50);
    ASSERT_EQ(unit.WriteDefaults(), 0);
    const QByteArray block = line.unit.block();
    EXPECT_EQ(block.mid(0, 4), bytes({0, 0, 0xF7, 0}));
    // An input record is an offset word, low byte first, then the gain bytes q and p: 203 and 63 /
    // 50 = 1.26.
    EXPECT_EQ(block.mid(4, 4), bytes({203, 0, 63, 50}));
    EXPECT_EQ(block.mid(36, 4), bytes({50, 0, 39, 50}));
    EXPECT_EQ(block.mid(44, 4), bytes({0, 0, 100, 100}));
    // Marks planted around the flag byte show what the store changes: 48 must be cleared, while
    // 49, 52 and 53 must come through as they are.
    line.unit.setBlock(48, bytes({0x5A, 0x77}));
    line.unit.setBlock(52, bytes({0x66, 0x66}));
    // Brings the planted bytes into the object's copy of the block before the copy is changed and
    // stored.
    ASSERT_EQ(unit.ReadConfiguration(), 0);
    ASSERT_EQ(unit.SetSpecialFunctions(0x06), 0);
    EXPECT_EQ(line.unit.block().at(0), 0); // the mask waits for the store
    ASSERT_EQ(unit.SaveConfiguration(), 0);
    const QByteArray stored = line.unit.storedBlock();
    EXPECT_EQ(stored.mid(48, 2), bytes({0, 0x77}));
    EXPECT_EQ(stored.mid(52, 2), bytes({0x66, 0x66}));
    EXPECT_EQ(stored.mid(0, 2), bytes({6, 0}));
    EXPECT_EQ(line.pauses.count(2000), 1);
    // With a single frequency record index 1 is out of range. The getter can only answer 0.0, so
    // just the setter tells the caller of the wrong index.
    EXPECT_EQ(unit.FrequencyGain(1), 0.0);
    EXPECT_EQ(unit.SetFrequencyGain(1, 1.0), TGIWBasic::ErrInvalidParams);
}

TEST(RemoteIoUnits, Giw590RecordsAndOutputs)
{
    Line line(1);
    // Byte 1 of the area tells whether the block is valid: 0 lets it be read, and the 1 set at the
    // end of the test has it refused.
    line.unit.setAreaByte(1, 0);
    TGIW590 unit(line.port(), accesstest::kStation, 1);
    line.quiet(unit);
    ASSERT_EQ(unit.WriteDefaults(), 0);
    // The defaults went to the unit, and this reads them back, so the values below have made the
    // whole trip.
    ASSERT_EQ(unit.ReadConfiguration(), 0);
    EXPECT_EQ(unit.SampleCount(), 8);
    EXPECT_EQ(unit.SlewIndex(), 15);
    EXPECT_NEAR(unit.OutputOffset(0), 0.99, 0.005);
    ASSERT_EQ(unit.SetInputGain(1, 1.26), 0);
    // Only the gain bytes at 10 and 11 change. The offset word 201 at the start of the record is
    // kept.
    EXPECT_EQ(line.unit.block().mid(8, 4), bytes({201, 0, 63, 50}));
    ASSERT_EQ(unit.SetOutputOffset(0, 0.0), 0);
    EXPECT_EQ(line.unit.block().mid(20, 2), bytes({0x0D, 0x0E})); // 3597
    ASSERT_EQ(unit.SetFrequencyGain(0, 2.0), 0);
    EXPECT_EQ(line.unit.block().mid(26, 2), bytes({100, 50}));
    ASSERT_EQ(unit.SetSampleCount(16), 0);
    // 16 is the highest count accepted, and together with slew index 15 it fills byte 2 to FFh.
    // The refused 17 must not disturb that byte.
    EXPECT_EQ(unit.SetSampleCount(17), TGIWBasic::ErrInvalidParams);
    EXPECT_EQ(uint8_t(line.unit.block().at(2)), 0xFF);
    // A refused conversion leaves copy and unit as they were.
    const QByteArray before = line.unit.block();
    // -800 lies below the -695 at which the divisor reaches zero.
    EXPECT_EQ(unit.SetOutputOffset(0, -800.0), TGIWBasic::ErrInvalidParams);
    EXPECT_EQ(line.unit.block(), before);
    EXPECT_NEAR(unit.OutputOffset(0), 0.0, 0.05);

    // Outputs: one bit of the word, the others kept; frequency and duty at 4.
    ASSERT_EQ(unit.SetDigitalOutput(3, true), 0);
    ASSERT_EQ(unit.SetDigitalOutput(5, true), 0);
    ASSERT_EQ(unit.SetDigitalOutput(3, false), 0);
    // Bits 3 and 5 were set and bit 3 cleared again, which leaves 20h. Losing bit 5 here would
    // mean that a write did not start from the current word.
    EXPECT_EQ(line.unit.outputData().left(2), bytes({0x20, 0}));
    ASSERT_EQ(unit.WriteFrequencyOutput(0, 1000, 50), 0);
    // 1000 is 03E8h, sent low byte first, followed by the duty of 50.
    EXPECT_EQ(line.unit.outputData().mid(4, 4), bytes({0xE8, 0x03, 50, 0}));
    ASSERT_EQ(unit.WriteAnalogOutput(0, 2048), 0);
    EXPECT_EQ(line.unit.outputData().mid(2, 2), bytes({0, 8}));
    line.unit.setInputData(bytes({0, 0, 0x81, 0, 0x00, 0x08, 0xFF, 0xFF}));
    // The getters below have no status to return, so the image is read first and its failure is
    // caught here. The digital word sits at byte 2 and the analog words from byte 4 on.
    ASSERT_EQ(unit.ReadInputImage(), 0);
    EXPECT_EQ(unit.AnalogInputRaw(0), 2048);
    // The raw value is unsigned: FFFFh is 65535 and not -1.
    EXPECT_EQ(unit.AnalogInputRaw(1), 0xFFFF);
    // 81h has bits 7 and 0 set.
    EXPECT_TRUE(unit.DigitalInput(7));
    EXPECT_FALSE(unit.DigitalInput(6));

    // An invalid block is reported without reading it.
    line.unit.setAreaByte(1, 1);
    line.dev.dbl.clearLog();
    EXPECT_EQ(unit.ReadConfiguration(), TGIWBasic::ErrInvalidBlock);
    // The single request is the one that finds the block invalid. The log was cleared before the
    // call, so earlier traffic does not count.
    EXPECT_EQ(line.service().size(), 1);
}

} // namespace
