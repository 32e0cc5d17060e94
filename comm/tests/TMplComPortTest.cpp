/*
 * Drives TMplComPort through its synchronous calls, its callback calls and its Await form, and
 * checks both what the caller gets back and the frames a simulated controller received. A
 * ControllerModel holds the memory, operand and setup images, and line, TCP and server doubles put
 * it behind a real transport. Most checks therefore come in pairs: the returned bytes against the
 * image, and the logged requests against hand-computed frames. Asynchronous outcomes arrive as
 * events on the component's thread, so a test has to let events run before it can see them.
 * Dropped or altered replies then show how failures reach the status, the station state and the
 * signals.
 */
#include "comm/TMplComPort.h"

#include "comm/DeviceRecords.h"
#include "comm/ScpRequestBlock.h"
#include "comm/ScpStatus.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TScpDataPack.h"
#include "comm/TScpServerApi.h"
#include "comm/tests/ComPortTestSupport.h"
#include "comm/tests/LineTurnProbe.h"
#include "support/ByteBuffer.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/ControllerModel.h"
#include "tests/double/NetControllerDouble.h"
#include "tests/double/NetScpServerDouble.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace comptest;
using testdouble::Fault;

namespace {

// Every signal of the component, in order.
struct Recorder
{
    // Entry i here belongs to entry i of threads; add() appends to both, so the two stay the same
    // length and in the order of emission.
    std::vector<QString> events;
    std::vector<QThread *> threads;

    // The connections name no context object, so Qt runs each lambda directly in the thread that
    // emits the signal. That is what makes the thread noted in add() the emitting one; a queued
    // connection would hide a signal sent from a socket or worker thread.
    void attach(TMplComPort &p)
    {
        QObject::connect(&p, &TMplComPort::OnPortReady, [this](TMplComPort *) { add(QStringLiteral("ready")); });
        QObject::connect(&p, &TMplComPort::OnPortNotReady, [this](TMplComPort *) { add(QStringLiteral("not ready")); });
        QObject::connect(&p, &TMplComPort::OnPortState,
                         [this](TMplComPort *, int s) { add(QStringLiteral("port %1").arg(s)); });
        QObject::connect(&p, &TMplComPort::OnStationState,
                         [this](TMplComPort *, int st, int s) { add(QStringLiteral("station %1=%2").arg(st).arg(s)); });
        QObject::connect(&p, &TMplComPort::OnStationFound,
                         [this](TMplComPort *, int st) { add(QStringLiteral("found %1").arg(st)); });
    }
    void add(const QString &e)
    {
        events.push_back(e);
        threads.push_back(QThread::currentThread());
    }
};

} // namespace

// Runs the same detection waited and unwaited for each simulated generation, then once more with a
// station that stays silent, where the callback has to carry a failure and generation 0.
TEST(TMplComPort, GenerationsAreDetected)
{
    for (int generation = 1; generation <= 4; ++generation) {
        SerialPort p(generation);
        ASSERT_TRUE(p.open()) << generation;
        PlcIdentStruct ident;
        // 99 is not a generation the loop uses, so a call that returned 0 without filling the
        // field would be caught by the comparison below.
        ident.generation = 99;
        EXPECT_EQ(p.port->ReadDeviceGeneration(1, ident), 0) << generation;
        EXPECT_EQ(ident.generation, generation);
        // The same through the worker, answered as an event.
        int status = -1, found = 0, calls = 0;
        // The 0 returned here only says that the request was posted. Its outcome comes through the
        // callback, and counting the calls shows that it has not run by the time the post returns.
        ASSERT_EQ(p.port->ReadDeviceGenerationAsync(1, [&](int r, int g) { status = r, found = g, ++calls; }), 0);
        EXPECT_EQ(calls, 0) << generation;
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 30000)) << generation;
        EXPECT_EQ(status, 0) << generation;
        EXPECT_EQ(found, generation);
        EXPECT_EQ(p.port->CheckStation(1), 0) << "a first generation's 6 is a live station";
        // PingStation hands on the controller's own status, which is 6 for generation 1, while
        // CheckStation on the line above turns that same answer into 0. Code that only wants to
        // know whether a station lives needs the second form.
        EXPECT_EQ(p.port->PingStation(1), generation == 1 ? 6 : 0);
    }
    // A silent station: its failure, no generation.
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    // Eight drops rather than one, so that repeated tries go unanswered as well and the check
    // cannot recover on a later frame.
    for (int i = 0; i < 8; ++i)
        p.dbl.queueFault(Fault::drop());
    // Both start at values the expected outcome excludes: 0 is not an unreachable status and -1 is
    // not the reported generation. Passing therefore needs the callback to have written them.
    int status = 0, found = -1;
    bool heard = false;
    ASSERT_EQ(p.port->ReadDeviceGenerationAsync(1, [&](int r, int g) { status = r, found = g, heard = true; }), 0);
    ASSERT_TRUE(waitUntil([&] { return heard; }, 60000));
    EXPECT_TRUE(TMplComPort::StationUnreachable(status)) << status;
    EXPECT_EQ(found, 0);
}

// Memory reads and writes against each generation's image, split into frames.
TEST(TMplComPort, MemoryTransfersAreSplitIntoFrames)
{
    // Generation 4 with the default frame length of the support class, which the sizes below show
    // to be 249 data bytes.
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    std::vector<uint8_t> buf(600);
    // 600 bytes from FFF0h: frames of 249, 249 and 102, the address wrapping at 64 KB.
    ASSERT_EQ(p.port->ReadMemory(1, 0xFFF0, false, 600, buf.data()), 0);
    // The image is 64 KB, so mid(0xFFF0) yields its last 16 bytes and left(584) supplies the rest
    // of the 600 from address 0.
    const QByteArray image = p.model.memory();
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf.data()), 600), image.mid(0xFFF0) + image.left(600 - 16));
    const auto reads = requestsOf(p.dbl, 130);
    ASSERT_EQ(reads.size(), 3);
    // A read request is the address, low byte first, then the count. FFF0h + 249 is 100E9h, which
    // keeps its low 16 bits, 00E9h, and so goes out as e9 00, followed by f9 for 249.
    EXPECT_EQ(reads[1].data, QByteArray::fromHex("e900f9")) << "second frame at FFF0h + 249, wrapped";
    EXPECT_EQ(uint8_t(reads[2].data[2]), 102);

    QByteArray data(500, '\0');
    // Multiplying by 3 gives bytes that differ between frames: positions 246 apart differ by 738,
    // which is 226 modulo 256. A frame written to the wrong place would not match.
    for (int i = 0; i < 500; ++i)
        data[i] = char(i * 3);
    ASSERT_EQ(p.port->WriteMemory(1, 0x1000, false, 500, reinterpret_cast<const uint8_t *>(data.constData())), 0);
    EXPECT_EQ(p.model.memory().mid(0x1000, 500), data);
    const auto writes = requestsOf(p.dbl, 131);
    ASSERT_EQ(writes.size(), 3);
    // A write carries its address and count in the same 249 bytes, which leaves 246 for data. 500
    // bytes therefore go as 246, 246 and 8, where a read of the same length could use 249 in each
    // full frame.
    EXPECT_EQ(writes[0].data.size(), 3 + 246);
    EXPECT_EQ(writes[2].data.size(), 3 + 8);
    EXPECT_EQ(p.port->ReadMemory(1, 0, false, 0, buf.data()), 0);
    // With length 0 the null source is accepted, and the call succeeds without a frame.
    EXPECT_EQ(p.port->WriteMemory(1, 0, false, 0, nullptr), 0);
    EXPECT_EQ(requestsOf(p.dbl, 130).size(), 3) << "length 0 sends nothing";

    // The same write through the worker goes out in the same frames.
    for (int i = 0; i < 500; ++i)
        data[i] = char(i * 5 + 1);
    int status = -1, calls = 0;
    // A successful write answers with no bytes. Starting from a non-empty value makes the isEmpty
    // check below prove that the callback replaced it.
    QByteArray reply("untouched");
    ASSERT_EQ(p.port->WriteMemoryAsync(1, 0x1000, data, [&](int r, const QByteArray &b) { status = r, reply = b, ++calls; }), 0);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 30000));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(reply.isEmpty());
    // The new pattern differs from the first write in every byte: i * 5 + 1 and i * 3 are 2i + 1
    // apart, which is odd and so never 0 modulo 256. Data left over from the synchronous write
    // cannot pass here.
    EXPECT_EQ(p.model.memory().mid(0x1000, 500), data);
    // The log still holds the three synchronous writes, so they are skipped to leave the frames of
    // the asynchronous one.
    const auto asyncWrites = requestsOf(p.dbl, 131).mid(3);
    ASSERT_EQ(asyncWrites.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(asyncWrites[i].data.size(), writes[i].data.size()) << i;
    EXPECT_EQ(asyncWrites[1].data.left(3), writes[1].data.left(3)) << "the second frame's address and count";
}

// MAX_DATA_FRAME_LEN of the settings in force shapes every split.
TEST(TMplComPort, FrameLengthFollowsTheSettings)
{
    // The second argument becomes the frame length of the settings file, 100 here instead of 249.
    SerialPort p(4, 100);
    ASSERT_TRUE(p.open());
    EXPECT_EQ(p.port->MaxDataFrameLen(), 100);
    std::vector<uint8_t> buf(250);
    ASSERT_EQ(p.port->ReadMemory(1, 0, false, 250, buf.data()), 0);
    const auto reads = requestsOf(p.dbl, 130);
    ASSERT_EQ(reads.size(), 3);
    // The whole 100 goes to data in a read, since the limit applies to the reply: 250 bytes split
    // into 100, 100 and 50.
    EXPECT_EQ(uint8_t(reads[0].data[2]), 100);
    EXPECT_EQ(uint8_t(reads[2].data[2]), 50);
    // Far memory: (100 - 3) rounded down to even.
    ASSERT_EQ(p.port->ReadFarMemory(1, 0x10000, false, 200, buf.data()), 0);
    const auto far = requestsOf(p.dbl, 143);
    // 100 - 3 is 97, rounded down to 96, so 200 bytes split into 96, 96 and 8. The count is the
    // fifth byte of a far request, behind four address bytes.
    ASSERT_EQ(far.size(), 3);
    EXPECT_EQ(uint8_t(far[0].data[4]), 96);
}

// A station addressed by device id carries 6 id bytes in every frame, so a write
// request keeps to 243 data bytes.
TEST(TMplComPort, DeviceIdStationWritesFitTheirFrames)
{
    // Station 256 is the one reached by device id here; the same number is passed to the write
    // calls below.
    SerialPort p(4, 249, 256);
    const QByteArray id = QByteArray::fromHex("0a0b0c0d0e0f");
    p.dbl.setDeviceId(id);
    ASSERT_TRUE(p.open());
    // The id has to be known before the first request to station 256. It travels in the first six
    // bytes of a package taken from the pool, and the package is given back after the post has
    // returned, because a package that is kept stays out of the pool.
    TScpDataPack *pack = p.port->TakePackage();
    std::memcpy(pack->block.data.data(), id.constData(), 6);
    ASSERT_EQ(p.port->PostRequest(ScpRqSetDeviceId, pack, false), 0);
    p.port->ReleasePackage(pack);

    const QByteArray data(500, 'w');
    ASSERT_EQ(p.port->WriteMemory(256, 0x2000, false, 500, reinterpret_cast<const uint8_t *>(data.constData())), 0);
    EXPECT_EQ(p.model.memory().mid(0x2000, 500), data);
    // The logged data includes the three bytes of address and count, so at most 240 of these 243
    // bytes are memory contents.
    for (const auto &w : requestsOf(p.dbl, 131))
        EXPECT_LE(w.data.size(), 243);
    std::vector<uint8_t> m(130 * 2, 0x11);
    ASSERT_EQ(p.port->WriteMOperands(256, 10, false, m.data(), 130), 0);
    const auto frames = requestsOf(p.dbl, 149);
    // 130 operands of two bytes go out as 120 and 10. Without the id bytes the first frame would
    // hold 123, as the operand test shows for a plain station.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(uint8_t(frames[0].data[2]), 120) << "(243 - 3) / 2 operands";
}

// Covers how operand numbers and sizes map to frames, which arguments are refused before anything
// is sent, and how a reply of the wrong length is treated.
TEST(TMplComPort, OperandTransfersAndTheirChecks)
{
    SerialPort p(2);
    ASSERT_TRUE(p.open());
    // 300 R operands from 5: frames of 249 and 51, the second starting at 254.
    std::vector<uint8_t> r(300);
    ASSERT_EQ(p.port->ReadROperands(1, 5, false, r.data(), 300), 0);
    // An R operand takes one byte in the image, so operand 5 is at offset 5 and 300 operands are
    // 300 bytes.
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(r.data()), 300), p.model.operands(0).mid(5, 300));
    auto frames = requestsOf(p.dbl, 144);
    ASSERT_EQ(frames.size(), 2);
    // The second frame starts at operand 5 + 249 = 254, sent as fe 00, and asks for the other 51,
    // which is 33h. The start counts operands and not bytes.
    EXPECT_EQ(frames[1].data, QByteArray::fromHex("fe0033"));

    // 130 M operands written: frames of 123 and 7.
    std::vector<uint8_t> m(260);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = uint8_t(i);
    ASSERT_EQ(p.port->WriteMOperands(1, 0, false, m.data(), 130), 0);
    frames = requestsOf(p.dbl, 149);
    ASSERT_EQ(frames.size(), 2);
    // An M operand is two bytes, and a write leaves 249 - 3 = 246 bytes for values, hence 123
    // operands in a full frame and 7 in the rest.
    EXPECT_EQ(uint8_t(frames[0].data[2]), 123);
    EXPECT_EQ(uint8_t(frames[1].data[2]), 7);
    EXPECT_EQ(p.model.operands(1).left(260), QByteArray(reinterpret_cast<char *>(m.data()), 260));
    // D and L operands take four bytes each. 62 of them are 248 bytes, the largest whole number
    // that fits in one read of 249.
    std::vector<uint8_t> d(62 * 4), l(62 * 4);
    ASSERT_EQ(p.port->ReadDOperands(1, 0, false, d.data(), 62), 0);
    ASSERT_EQ(p.port->ReadLOperands(1, 0, false, l.data(), 62), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(l.data()), 248), p.model.operands(3).left(248));

    // The count is taken before the table runs, so that the comparison after it shows whether any
    // refused or empty call reached the line.
    const int sent = p.dbl.framesReceived();
    uint8_t buf[300] = {};
    // One call with the result it must give. The call is kept as a function so that it runs in the
    // loop, after the frame count was taken. The frame lengths lie one past their limits: 250
    // against 249 for a read, 247 against 246 for a write.
    struct Case {
        const char *name;
        int result;
        std::function<int()> call;
    } cases[] = {
        {"count 0", 0, [&] { return p.port->ReadROperands(1, 0, false, buf, 0); }},
        {"type 4", 19012, [&] { return p.port->ReadOperandFrame(1, 4, false, 4, buf, 1, 0); }},
        {"read of 250 bytes", 19011, [&] { return p.port->ReadOperandFrame(1, 0, false, 250, buf, 250, 0); }},
        {"write of 247 bytes", 19011, [&] { return p.port->WriteOperandFrame(1, 0, false, 247, buf, 247, 0); }},
        {"station 1024", 19043, [&] { return p.port->ReadROperands(1024, 0, false, buf, 1); }},
        {"FIFO length 250", 19011, [&] {
             // The length is passed by reference, so each of these calls needs a variable of its
             // own rather than a literal.
             int n = 250;
             return p.port->ReadFifoArea(1, 0xFFFF, false, n, buf);
         }},
        {"info block of length 0", 0, [&] { return p.port->ReadInfoBlock(1, 0, false, 0, buf, 0); }},
        {"raw packet missing", 19093, [&] {
             // A sub-function of -1 sends the packet alone, so without a packet there would be
             // nothing to send.
             int n = 10;
             return p.port->SendServiceCommand(1, -1, false, n, buf, nullptr);
         }},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.call(), c.result) << c.name;
    EXPECT_EQ(p.dbl.framesReceived(), sent) << "none of these is sent";

    // A reply of another length than the frame asked for.
    p.dbl.setHandler([](const testdouble::ScpRequest &) { return testdouble::ScpReply {0, QByteArray(3, 'x')}; });
    // The replaced handler answers status 0 with three bytes, so the refusal comes from comparing
    // lengths, 3 against the 4 asked for, and not from the controller's status.
    EXPECT_EQ(p.port->ReadROperands(1, 0, false, buf, 4), 19101);
    EXPECT_EQ(p.port->ReadMemory(1, 0, false, 4, buf), 19101);
    EXPECT_EQ(p.port->WriteROperands(1, 0, false, buf, 4), 19101) << "a write's reply carries no data";
    // A longer reply is refused too, and nothing lands past the bytes asked for.
    p.dbl.setHandler([](const testdouble::ScpRequest &) { return testdouble::ScpReply {0, QByteArray(9, 'y')}; });
    // Cleared so that a stray 'y' can be seen. Both reads below ask for four bytes, two M operands
    // and four far bytes, while nine arrive; buf[4] is the first byte that must stay 0.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(p.port->ReadMOperands(1, 0, false, buf, 2), 19101);
    EXPECT_EQ(p.port->ReadFarMemory(1, 0x100, false, 4, buf), 19101);
    EXPECT_EQ(buf[4], 0);
}

// Checks the limits of a far read, whose range may not touch the end of its 64 KB page and whose
// length must be even, and then the way a longer read is split.
TEST(TMplComPort, FarMemoryStaysInsideOnePage)
{
    SerialPort p(3);
    ASSERT_TRUE(p.open());
    uint8_t buf[600];
    // In the table, 1FFF8h with 8 bytes ends exactly at the page end and is refused just as 10
    // bytes are, while 1FFF0h with 8 bytes ends at 1FFF8h and passes. 7 bytes fail for being odd,
    // and 0 bytes succeed without a frame.
    struct Case {
        uint32_t address;
        int n;
        int result;
    } cases[] = {
        {0x1FFF8, 10, 19065}, {0x1FFF8, 8, 19065}, {0x1FFF0, 8, 0}, {0x100, 7, 19065}, {0x100, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p.port->ReadFarMemory(1, c.address, false, c.n, buf), c.result) << std::hex << c.address << " " << c.n;
    // Of the five cases just one both passes and has a length, so one frame is in the log when the
    // long read starts.
    EXPECT_EQ(requestsOf(p.dbl, 143).size(), 1);
    ASSERT_EQ(p.port->ReadFarMemory(1, 0x10000, false, 500, buf), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), 500), p.model.farMemory().mid(0x10000, 500));
    const auto frames = requestsOf(p.dbl, 143);
    // One frame from the table plus three for the 500 bytes, split as 246, 246 and 8. The first
    // frame of the long read is therefore frames[1].
    ASSERT_EQ(frames.size(), 4);
    // The request holds the offset within the page, then the page, both low byte first, then the
    // count: offset 0, page 1, F6h = 246. The next frame moves the offset on by 246 and keeps the
    // page.
    EXPECT_EQ(frames[1].data, QByteArray::fromHex("00000100f6"));
    EXPECT_EQ(frames[2].data, QByteArray::fromHex("f6000100f6"));
}

// Looks at commands whose request is built from a sub-function and a counted packet, and at the
// length argument, which goes in as the number of bytes wanted and comes back as the number
// received.
TEST(TMplComPort, ServiceFifoAndInfoCommands)
{
    SerialPort p(1);
    ASSERT_TRUE(p.open());
    uint8_t buf[256];
    // First generation: sub-function 2 gives the 7 id bytes.
    int n = 7;
    // A sub-function can be sent without a packet; the null pointer is accepted here because the
    // sub-function byte already makes up the request.
    ASSERT_EQ(p.port->SendServiceCommand(1, 2, false, n, buf, nullptr), 0);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), 7), p.model.idBytes());
    // Sub-function and packet bytes; a negative sub-function sends the packet alone.
    const uint8_t packet[] = {3, 0x13, 0x14, 0x15};
    n = 50;
    EXPECT_EQ(p.port->SendServiceCommand(1, 18, false, n, buf, packet), 0);
    EXPECT_EQ(n, 50);
    // Set again before each call, since the call writes the received length into it.
    n = 50;
    p.port->SendServiceCommand(1, -1, false, n, buf, packet);
    const auto sent = requestsOf(p.dbl, 140);
    ASSERT_EQ(sent.size(), 3);
    // Sub-function 18 is 12h and comes ahead of the packet bytes. With -1 in the next request that
    // byte is left out.
    EXPECT_EQ(sent[1].data, QByteArray::fromHex("12131415"));
    EXPECT_EQ(sent[2].data, QByteArray::fromHex("131415"));
    // Info block 0 of 72 bytes.
    ASSERT_EQ(p.port->ReadInfoBlock(1, 0, false, 72, buf, 0), 0);
    EXPECT_EQ(requestsOf(p.dbl, 128).last().data, QByteArray::fromHex("0000"));

    // The FIFO area and the file command are tried on generation 4, so a second controller and
    // port are opened beside the first.
    SerialPort q(4);
    ASSERT_TRUE(q.open());
    n = 108;
    ASSERT_EQ(q.port->ReadFifoArea(1, 0xFFFF, false, n, buf), 0);
    EXPECT_EQ(n, 108);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), 108), q.model.fifoWire());
    n = 5;
    ASSERT_EQ(q.port->SendFileCommand(1, 7, false, n, buf, packet), 0);
    // The file command builds its request as the service command does: sub-function 7 first, then
    // the three counted packet bytes.
    EXPECT_EQ(requestsOf(q.dbl, 135).last().data, QByteArray::fromHex("07131415"));
}

// Unwaited transactions send what the waited ones send and hand their status and reply
// to the caller's thread; the call itself returns before the controller has answered, so
// a controller that stays silent costs the caller nothing but a late failure.
TEST(TMplComPort, UnwaitedRequestsAnswerLaterOnTheCallersThread)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    // What one callback reported. The heard flag is set in the same assignment as the other
    // fields, so a test that waits for it can read them all.
    struct Answer {
        bool heard = false;
        int status = -1;
        QByteArray reply;
        QThread *thread = nullptr;
    };
    // The callback keeps a reference to the Answer, so the Answer has to live until the callback
    // has run; each one below is waited for before the test moves on.
    const auto record = [](Answer &a) {
        return [&a](int r, const QByteArray &reply) {
            a = {true, r, reply, QThread::currentThread()};
        };
    };

    // Unlike the synchronous call, the unwaited one takes the bare bytes without a leading count,
    // because a QByteArray carries its own size.
    const QByteArray packet = QByteArray::fromHex("131415");
    Answer service;
    ASSERT_EQ(p.port->ServiceRequestAsync(1, -1, packet, 50, record(service)), 0);
    ASSERT_TRUE(waitUntil([&] { return service.heard; }, 30000));
    // For a service request 50 is an upper limit: the three echoed bytes are accepted with status
    // 0. A memory read is stricter and has to get the length it asked for.
    EXPECT_EQ(service.status, 0);
    EXPECT_EQ(service.reply, packet) << "the double echoes the request";
    EXPECT_EQ(service.thread, QThread::currentThread());
    EXPECT_EQ(requestsOf(p.dbl, 140).last().data, packet) << "a negative sub-function sends the bytes alone";
    Answer withSub;
    ASSERT_EQ(p.port->ServiceRequestAsync(1, 18, packet, 50, record(withSub)), 0);
    ASSERT_TRUE(waitUntil([&] { return withSub.heard; }, 30000));
    EXPECT_EQ(requestsOf(p.dbl, 140).last().data, QByteArray::fromHex("12131415"));

    Answer memory;
    ASSERT_EQ(p.port->ReadMemoryAsync(1, 0x1234, 8, record(memory)), 0);
    ASSERT_TRUE(waitUntil([&] { return memory.heard; }, 30000));
    EXPECT_EQ(memory.status, 0);
    EXPECT_EQ(memory.reply, p.model.memory().mid(0x1234, 8));

    // A reply of another length than asked is refused.
    p.dbl.queueFault(Fault::shortReply(2));
    Answer cut;
    ASSERT_EQ(p.port->ReadMemoryAsync(1, 0x100, 8, record(cut)), 0);
    ASSERT_TRUE(waitUntil([&] { return cut.heard; }, 30000));
    EXPECT_NE(cut.status, 0);
    EXPECT_TRUE(cut.reply.isEmpty());

    // A silent controller: the call returns at once, the failure arrives later and fails
    // the station.
    p.dbl.queueFault(Fault::drop(), 4);
    Answer silent;
    ASSERT_EQ(p.port->ServiceRequestAsync(1, -1, packet, 50, record(silent)), 0);
    EXPECT_FALSE(silent.heard);
    ASSERT_TRUE(waitUntil([&] { return silent.heard; }, 30000));
    EXPECT_TRUE(TMplComPort::StationUnreachable(silent.status)) << silent.status;
    EXPECT_TRUE(silent.reply.isEmpty());
    EXPECT_EQ(p.port->GetStationState(1), TMplComPort::StationFailed);
    // Removes drops the failed request may have left in the queue, which would otherwise swallow
    // the read that has to bring the station back.
    p.dbl.clearFaults();
    Answer back;
    ASSERT_EQ(p.port->ReadMemoryAsync(1, 0, 4, record(back)), 0);
    ASSERT_TRUE(waitUntil([&] { return back.heard; }, 30000));
    EXPECT_EQ(back.status, 0);
    // No separate check is needed to recover: the next request that succeeds sets the station to
    // ok.
    EXPECT_EQ(p.port->GetStationState(1), TMplComPort::StationOk);

    // A closed port posts nothing and never calls back.
    ASSERT_EQ(p.port->Close(), 0);
    bool called = false;
    EXPECT_NE(p.port->ServiceRequestAsync(1, -1, packet, 50, [&](int, const QByteArray &) { called = true; }), 0);
    // Lets any callback that was queued by mistake run before the flag is tested; without it the
    // check could pass merely because no event had been handled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// Port and station states, counters and the signals that report them.
TEST(TMplComPort, StatesFollowTheTransactions)
{
    SerialPort p(4);
    // The port object exists before open() is called, which lets the recorder hear the signals of
    // the opening itself.
    ASSERT_TRUE(p.port);
    Recorder rec;
    rec.attach(*p.port);
    EXPECT_EQ(p.port->LastError(), 0);
    int n = 0;
    // The request is refused with 19203 while the port is closed, and the frame counter on the
    // next line confirms that the line stayed silent.
    EXPECT_EQ(p.port->SendCommand(1, 152, false, 0, nullptr, n, nullptr), 19203) << "not open";
    EXPECT_EQ(p.dbl.framesReceived(), 0);
    ASSERT_TRUE(p.open());
    EXPECT_EQ(rec.events, (std::vector<QString> {"ready", "port 4"}));
    rec.events.clear();

    EXPECT_EQ(p.port->PingStation(1), 0);
    EXPECT_EQ(p.port->GetStationState(1), TMplComPort::StationOk);
    EXPECT_TRUE(p.port->StationSeen(1));
    // Counts requests that got an answer. The status 6 below raises it to 2, and the time-out that
    // follows leaves it there.
    EXPECT_EQ(p.port->SuccessCount(), 1);
    // A controller status is an answer: the station is ok and it counts.
    p.dbl.queueFault(Fault::status(6));
    EXPECT_EQ(p.port->PingStation(1), 6);
    EXPECT_EQ(p.port->SuccessCount(), 2);
    // A frame time-out marks the station failed.
    p.dbl.queueFault(Fault::drop());
    EXPECT_EQ(p.port->PingStation(1), 19105);
    EXPECT_EQ(p.port->GetStationState(1), TMplComPort::StationFailed);
    EXPECT_EQ(p.port->SuccessCount(), 2);
    // Station 0 is accepted but has no state.
    p.dbl.setStation(-1);
    EXPECT_EQ(p.port->PingStation(0), 0);
    EXPECT_EQ(p.port->GetStationState(0), 0);
    EXPECT_EQ(p.port->PingStation(1024), 19043);
    EXPECT_EQ(p.port->PingStation(1), 0);
    // The first ping gives state 3 and the one-time found signal. Status 6 leaves the state as it
    // is and so gives no signal, the time-out gives 2, stations 0 and 1024 give none, and the last
    // ping gives 3 without a second found, since station 1 was already seen.
    EXPECT_EQ(rec.events, (std::vector<QString> {"station 1=3", "found 1", "station 1=2", "station 1=3"}));
    const auto stats = p.port->Statistics();
    // Five pings reached the line: the good one, the one answered with 6, the dropped one, station
    // 0 and the last one. The ping to station 1024 was refused before sending.
    EXPECT_GE(stats[ScpLinkStatistics::FramesSent], 5u);
    EXPECT_EQ(stats[ScpLinkStatistics::FrameTimeouts], 1u);

    rec.events.clear();
    EXPECT_EQ(p.port->Close(), 0);
    // Closing first resets the station and then reports the port, so a listener sees the station
    // leave its ok state before the port is said to be down.
    EXPECT_EQ(rec.events, (std::vector<QString> {"station 1=0", "not ready", "port 1"}));
    EXPECT_EQ(p.port->GetStationState(1), 0);
    // That a station was once seen outlasts the close, unlike its state, which is back at 0.
    EXPECT_TRUE(p.port->StationSeen(1));
}

// Over Ethernet a controller that goes away is a failed station, whether the request
// finds its connection closed or refused, and whether the caller waits or not; once it
// listens again the next check finds it. An unwaited check's outcome never overrides
// what a request posted after it told.
TEST(TMplComPort, AnEthernetControllerThatGoesAwayFailsItsStation)
{
    app();
    ControllerModel model(4);
    testdouble::NetControllerDouble net;
    model.attach(net);
    ASSERT_TRUE(net.start());
    // Kept because the settings file names this port: the restarted controller must listen on the
    // same one for the component to find it again.
    const uint16_t tcpPort = net.tcpPort();
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("LINK.PSF"),
                                   portSection(249)
                                       + QStringLiteral("pcpsTCP=1\r\n[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=%1\r\n"
                                                        "pcpsScpRespTmo=1000\r\npcpsScpConexTmo=1000\r\n[PLC_ID]\r\n001=0\r\n")
                                             .arg(tcpPort));
    MainWindowStub window;
    TMplComPort port(&window, file);
    // The stub window has to know its port object before the port is opened, and the other tests
    // that build a port by hand keep the same order.
    window.layer = &port;
    ASSERT_EQ(port.Open(file), 0);
    // Posts an unwaited check and lets events run until its callback is heard, so that it can be
    // used like a synchronous call. It starts from -1, which keeps an unheard callback from
    // looking like success.
    const auto check = [&port] {
        int status = -1;
        bool heard = false;
        EXPECT_EQ(port.CheckStationAsync(1, [&](int r) { status = r, heard = true; }), 0);
        EXPECT_TRUE(waitUntil([&] { return heard; }, 30000));
        return status;
    };

    ASSERT_EQ(port.PingStation(1), 0);
    ASSERT_EQ(port.GetStationState(1), TMplComPort::StationOk);
    net.stop();
    for (int i = 0; i < 2; ++i) { // closed under the connection, then refused
        const int r = port.PingStation(1);
        EXPECT_TRUE(TMplComPort::StationUnreachable(r)) << r;
        EXPECT_EQ(port.GetStationState(1), TMplComPort::StationFailed) << r;
    }
    // Nothing is reopened on the component's side; the next check has to connect again to the
    // restarted controller.
    ASSERT_TRUE(net.start(tcpPort));
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(port.GetStationState(1), TMplComPort::StationOk);
    net.stop();
    EXPECT_NE(check(), 0);
    EXPECT_EQ(port.GetStationState(1), TMplComPort::StationFailed);
    EXPECT_EQ(port.PortState(), TMplComPort::PortReady) << "the channel connects again by itself";

    // The worker takes an unwaited check, then a request that fails: the failure stands.
    ASSERT_TRUE(net.start(tcpPort));
    ASSERT_EQ(port.PingStation(1), 0);
    // The number of 152 requests so far. One more in the log means that the worker has taken the
    // check posted next.
    const int probes = int(requestsOf(net, 152).size());
    bool heard = false;
    ASSERT_EQ(port.CheckStationAsync(1, [&](int) { heard = true; }), 0);
    // Its outcome waits in the window thread's queue while the next request runs.
    QDeadlineTimer reached(30000);
    // Yields instead of using waitUntil, which would let events run and deliver the check's
    // outcome. The outcome must still be queued when the failing ping is made, otherwise the order
    // under test would not occur.
    while (int(requestsOf(net, 152).size()) == probes && !reached.hasExpired())
        QThread::yieldCurrentThread();
    net.stop();
    EXPECT_NE(port.PingStation(1), 0);
    // Events run again here, and the older check is heard after the newer failure. Its outcome
    // must not put the station back to ok.
    ASSERT_TRUE(waitUntil([&] { return heard; }, 30000));
    EXPECT_EQ(port.GetStationState(1), TMplComPort::StationFailed);
}

// An Ethernet controller that stops answering for longer than several polls' time-outs
// (a frozen process: its requests wait in the connection) answers them all once it
// runs again. No late answer may stand for a later request's: each read after the
// resume returns its own area, and the first one already succeeds.
TEST(TMplComPort, AFrozenEthernetControllerIsReadRightOnceItResumes)
{
    app();
    ControllerModel model(4);
    const QByteArray polled = QByteArray::fromHex("1122334455667788");
    const QByteArray other = QByteArray::fromHex("99AABBCCDDEEFF00");
    model.setMemory(0x200, polled);
    model.setMemory(0x300, other);
    testdouble::NetControllerDouble net;
    model.attach(net);
    std::atomic<bool> frozen {false};
    // held counts the requests that ran into the freeze, answered those the handler has finished.
    // Both are atomic because the handler runs on the double's thread while the test reads them on
    // its own.
    std::atomic<int> held {0};
    std::atomic<int> answered {0};
    // Wraps the model's handler, copied into the lambda before it is replaced. While frozen is
    // true the double's thread blocks inside the handler, so requests that follow are left unread
    // in the connection, as with a controller that stands still.
    net.setHandler([&, inner = model.handler()](const testdouble::ScpRequest &r) {
        if (frozen) {
            ++held;
            frozen.wait(true);
        }
        auto reply = inner(r);
        ++answered;
        return reply;
    });
    // The store alone need not wake a thread blocked in the atomic's wait; the notification is
    // what makes it look at the value again.
    const auto thaw = [&frozen] {
        frozen = false;
        frozen.notify_all();
    };
    // Declared after the double: lets its thread go before the double joins it.
    const std::unique_ptr<void, std::function<void(void *)>> thawAtEnd(&frozen, [&](void *) { thaw(); });
    ASSERT_TRUE(net.start());
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("LINK.PSF"),
                                   portSection(249)
                                       + QStringLiteral("pcpsTCP=1\r\n[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=%1\r\n"
                                                        "pcpsScpRespTmo=300\r\npcpsScpConexTmo=1000\r\n[PLC_ID]\r\n001=0\r\n")
                                             .arg(net.tcpPort()));
    MainWindowStub window;
    TMplComPort port(&window, file);
    window.layer = &port;
    ASSERT_EQ(port.Open(file), 0);
    // Reads eight bytes and hands them out whatever the status, so a caller has to check the
    // returned value before it trusts them.
    const auto read = [&port](int address, QByteArray &bytes) {
        std::vector<uint8_t> buf(8);
        const int r = port.ReadMemory(1, address, false, 8, buf.data());
        bytes = QByteArray(reinterpret_cast<const char *>(buf.data()), 8);
        return r;
    };
    QByteArray bytes;
    ASSERT_EQ(read(0x200, bytes), 0);
    ASSERT_EQ(bytes, polled);

    frozen = true;
    // Taken after the first good read, so that the answers of the frozen polls can be counted from
    // here.
    const int before = answered;
    constexpr int frozenPolls = 3;
    for (int i = 0; i < frozenPolls; ++i)
        EXPECT_NE(read(0x300, bytes), 0) << "poll " << i << " while frozen";
    ASSERT_EQ(held, 1) << "the first request holds the controller, the others wait in the connection";
    thaw();
    // All three polls have to be worked off by the double before the next read is made. That gives
    // the late answers their chance to be mistaken for the answer to a newer request.
    ASSERT_TRUE(waitUntil([&] { return answered >= before + frozenPolls; }, 30000));

    // Areas of their own, so that an answer that belongs to another request shows.
    for (int i = 0; i < 4; ++i) {
        // Each read gets an area of eight equal bytes, 41h at 400h, 42h at 410h and so on. An
        // answer shifted by one request would show the wrong letter, and one left from the polls
        // would show the contents of 300h.
        const QByteArray own(8, char(0x41 + i));
        model.setMemory(0x400 + 0x10 * i, own);
        EXPECT_EQ(read(0x400 + 0x10 * i, bytes), 0) << "read " << i << " after the resume";
        EXPECT_EQ(bytes, own) << "read " << i << " after the resume";
    }
    EXPECT_EQ(port.GetStationState(1), TMplComPort::StationOk);
}

// Feeds link states in by hand and checks the port state each one gives.
TEST(TMplComPort, ModemStatesMoveThePortState)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    // A link state and the port state it must lead to. 4 gives 4, 7 gives 2, and 0, 1, 3 and 6
    // give 3. The rows run on one port, so the closing 4 also shows that it becomes ready again
    // from the state the 6 left.
    struct Case {
        int modem;
        int port;
    } cases[] = {{3, 3}, {4, 4}, {7, 2}, {1, 3}, {0, 3}, {6, 3}, {4, 4}};
    for (const Case &c : cases) {
        p.port->SetLinkState(c.modem);
        EXPECT_EQ(p.port->PortState(), c.port) << c.modem;
    }
}

// The constructor already records the failure and creates no worker; opening then repeats the same
// status and puts the port into its error state.
TEST(TMplComPort, WithoutItsSettingsFileNothingIsSent)
{
    app();
    QTemporaryDir dir;
    MainWindowStub window;
    TMplComPort port(&window, dir.filePath(QStringLiteral("missing.psf")));
    EXPECT_EQ(port.LastError(), 19063);
    EXPECT_EQ(port.Worker(), nullptr);
    EXPECT_EQ(port.Open(dir.filePath(QStringLiteral("missing.psf"))), 19063);
    EXPECT_EQ(port.PortState(), TMplComPort::PortError);
    EXPECT_EQ(port.LastError(), 19063);
}

// The wrappers against a controller of each generation, over a pseudo-terminal,
// loopback TCP and the fake communication server.
TEST(TMplComPort, WrappersOnEveryMediumAndGeneration)
{
    enum Medium { Pty, Tcp, Server };
    for (Medium medium : {Pty, Tcp, Server}) {
        for (int generation = 1; generation <= 4; ++generation) {
            // Names the combination in any failure message, since the same lines run for all
            // twelve of them.
            SCOPED_TRACE(testing::Message() << "medium " << medium << " generation " << generation);
            app();
            ControllerModel model(generation);
            testdouble::ControllerDouble line;
            testdouble::NetControllerDouble net;
            // The server double stands in front of the network controller, so in server mode both
            // have to be started: requests pass through the server to the controller.
            testdouble::NetScpServerDouble server(&net);
            QTemporaryDir dir;
            QString body = portSection(249);
            if (medium == Pty) {
                model.attach(line);
                ASSERT_TRUE(line.start());
                // Points the port number of the settings file at the pseudo-terminal the double
                // has just opened. The mapping is shared static state and is cleared at the end of
                // each round, so the next one does not inherit a stale path.
                SerialDeviceMap::setDevicePath(kSerialPort, line.devicePath());
            } else {
                model.attach(net);
                ASSERT_TRUE(net.start());
            }
            if (medium == Tcp)
                body += QStringLiteral("pcpsTCP=1\r\n[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=%1\r\npcpsScpRespTmo=1000\r\n"
                                       "pcpsScpConexTmo=1000\r\n[PLC_ID]\r\n001=0\r\n")
                            .arg(net.tcpPort());
            if (medium == Server) {
                ASSERT_TRUE(server.start());
                body += QStringLiteral("[PC_SERVER_SESSION]\r\nM_USE_SCP_SERVER=1\r\nM_SERVER_IPADD=127.0.0.1\r\n"
                                       "M_SERVER_PORT=%1\r\n")
                            .arg(server.port());
            }
            const QString file = writeFile(dir, QStringLiteral("LINK.PSF"), body);
            MainWindowStub window;
            TMplComPort port(&window, file);
            window.layer = &port;
            ASSERT_EQ(port.Open(file), 0);
            // A return of 0 from Open does not yet promise a ready port, because a connection may
            // still be under way. The requests below wait for the state.
            ASSERT_TRUE(waitUntil([&] { return port.PortState() == TMplComPort::PortReady; }));

            PlcIdentStruct ident;
            ASSERT_EQ(port.ReadDeviceGeneration(1, ident), 0);
            EXPECT_EQ(ident.generation, generation);
            std::vector<uint8_t> buf(700);
            ASSERT_EQ(port.ReadMemory(1, 0x100, false, 700, buf.data()), 0);
            EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf.data()), 700), model.memory().mid(0x100, 700));
            // Writes back the first 300 bytes of what was just read at 100h, so the expected
            // contents of 4000h are already in the buffer.
            ASSERT_EQ(port.WriteMemory(1, 0x4000, false, 300, buf.data()), 0);
            EXPECT_EQ(model.memory().mid(0x4000, 300), QByteArray(reinterpret_cast<char *>(buf.data()), 300));
            ASSERT_EQ(port.ReadROperands(1, 7, false, buf.data(), 300), 0);
            EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf.data()), 300), model.operands(0).mid(7, 300));
            ASSERT_EQ(port.WriteLOperands(1, 3, false, buf.data(), 100), 0);
            // L operands are four bytes wide: operand 3 starts at offset 12, and 100 of them cover
            // 400 bytes.
            EXPECT_EQ(model.operands(3).mid(12, 400), QByteArray(reinterpret_cast<char *>(buf.data()), 400));
            // The first generation is asked for its id bytes through the service command; the
            // later ones are asked for far memory and the FIFO area instead.
            if (generation == 1) {
                int n = 7;
                ASSERT_EQ(port.SendServiceCommand(1, 2, false, n, buf.data(), nullptr), 0);
                EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf.data()), n), model.idBytes());
            } else {
                ASSERT_EQ(port.ReadFarMemory(1, 0x20000, false, 300, buf.data()), 0);
                EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf.data()), 300), model.farMemory().mid(0x20000, 300));
                int n = 108;
                ASSERT_EQ(port.ReadFifoArea(1, 0xFFFF, false, n, buf.data()), 0);
                EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf.data()), n), model.fifoWire());
            }
            port.Close();
            SerialDeviceMap::clear();
        }
    }
}

// In server mode the server client reports its states on its socket thread; the
// component handles them on its own thread.
TEST(TMplComPort, ServerModeStatesArriveOnTheComponentsThread)
{
    app();
    testdouble::NetControllerDouble controller;
    ControllerModel model(2);
    model.attach(controller);
    testdouble::NetScpServerDouble server(&controller);
    ASSERT_TRUE(server.start());
    QTemporaryDir dir;
    const QString noHost = writeFile(dir, QStringLiteral("NOHOST.PSF"),
                                     portSection(249) + QStringLiteral("[PC_SERVER_SESSION]\r\nM_USE_SCP_SERVER=1\r\n"));
    {
        // A server section without an address fails in the constructor with 19220 and leaves no
        // server client, and the later Open reports 19214. The block ends this port before the
        // working one is built.
        MainWindowStub window;
        TMplComPort port(&window, noHost);
        EXPECT_TRUE(port.ServerMode());
        EXPECT_EQ(port.LastError(), 19220);
        EXPECT_EQ(port.ServerClient(), nullptr);
        EXPECT_EQ(port.Open(noHost), 19214);
    }
    const QString file = writeFile(dir, QStringLiteral("SERVER.PSF"),
                                   portSection(120) + QStringLiteral("[PC_SERVER_SESSION]\r\nM_USE_SCP_SERVER=1\r\n"
                                                                     "M_SERVER_IPADD=127.0.0.1\r\nM_SERVER_PORT=%1\r\n")
                                                          .arg(server.port()));
    MainWindowStub window;
    TMplComPort port(&window, file);
    window.layer = &port;
    ASSERT_EQ(port.LastError(), 0);
    // Attached before Open, so that the states reported while the connection is made are recorded
    // along with their threads.
    Recorder rec;
    rec.attach(port);
    ASSERT_EQ(port.Open(file), 0);
    ASSERT_TRUE(waitUntil([&] { return port.PortState() == TMplComPort::PortReady; }));
    EXPECT_EQ(port.MaxDataFrameLen(), 120) << "the frame length of the file, also in server mode";
    PlcIdentStruct ident;
    ASSERT_EQ(port.ReadDeviceGeneration(1, ident), 0);
    EXPECT_EQ(ident.generation, 2);
    // Cutting the connections from the server's side gives a state change that the component did
    // not ask for, which begins on the socket thread.
    server.closeConnections();
    ASSERT_TRUE(waitUntil([&] { return port.PortState() == TMplComPort::PortClosed; }));
    // Without an entry the loop below would check nothing and still pass.
    ASSERT_FALSE(rec.threads.empty());
    for (QThread *t : rec.threads)
        EXPECT_EQ(t, port.thread());
}

// The model's setup bases read back through the device-record decoders, and a written
// base is what the next read returns.
TEST(TMplComPort, ModelSetupBasesDecode)
{
    for (int generation = 1; generation <= 4; ++generation) {
        SerialPort p(generation);
        ASSERT_TRUE(p.open()) << generation;
        uint8_t buf[256];
        int n = 0;
        // The first generation gives its setup through service sub-function 18, 50 bytes guarded
        // by a checksum, and answers command 158 with status 6. The decoders and the write below
        // do not apply to it.
        if (generation == 1) {
            n = 50;
            ASSERT_EQ(p.port->SendServiceCommand(1, 18, false, n, buf, nullptr), 0);
            const QByteArray base(reinterpret_cast<char *>(buf), n);
            EXPECT_TRUE(CheckGISetupChecksum(base));
            n = 0;
            EXPECT_EQ(p.port->SendCommand(1, 158, false, 176, buf, n, nullptr), 6);
            continue;
        }
        // n has two roles in SendCommand: going in it is the length of the request data, 0 here,
        // and coming out the length of the reply. 176 is the room for that reply, so the record
        // length has to be taken from n.
        ASSERT_EQ(p.port->SendCommand(1, 158, false, 176, buf, n, nullptr), 0) << generation;
        const QByteArray wire(reinterpret_cast<char *>(buf), n);
        QByteArray record;
        if (generation == 2) {
            EXPECT_EQ(n, GIISetup::WireSize);
            EXPECT_EQ(GIISetupBaseFromWire(wire, record), 0);
        } else {
            EXPECT_EQ(n, SetupBase::Size);
            EXPECT_EQ(SetupBaseFromWire(wire, record), 0);
            // Generations 3 and 4 share one record layout and are told apart by its version field,
            // which reaches GIIIVersion for generation 4 alone.
            EXPECT_EQ(LeReader(record).u16At(SetupBase::Version) >= SetupBase::GIIIVersion, generation == 4);
        }
        QByteArray changed = wire;
        changed[10] = char(0x42);
        // Now n gives the length of the data to send, taken from the record itself, because
        // generation 2 has a different record size from the later ones.
        n = int(changed.size());
        ASSERT_EQ(p.port->SendCommand(1, 157, false, 0, nullptr, n,
                                      reinterpret_cast<const uint8_t *>(changed.constData())),
                  0);
        EXPECT_EQ(p.model.setupWire(), changed);
        EXPECT_EQ(p.model.setupWrites(), 1);
    }
}

// The asynchronous path gives the bytes the synchronous calls give, frame by frame, and
// answers on the component's thread.
TEST(TMplComPort, AsyncReadsAnswerLikeTheSynchronousOnes)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    // One request in both forms: post starts the asynchronous one with the callback it is given,
    // sync returns the bytes of the blocking call, and frames is the number of requests the
    // asynchronous form may put on the line.
    struct Case {
        const char *what;
        std::function<int(TMplComPort::AsyncDone)> post;
        std::function<QByteArray()> sync;
        int frames;
    };
    TMplComPort &port = *p.port;
    // A known pattern, so that the far read is also compared with contents set by the test and not
    // just with the other read path.
    QByteArray far(300, '\0');
    for (int i = 0; i < far.size(); ++i)
        far[i] = char(i * 13 + 5);
    p.model.setFarMemory(0x20010, far);
    const auto syncMemory = [&port](uint16_t at, int n) {
        QByteArray b(n, '\0');
        EXPECT_EQ(port.ReadMemory(1, at, false, n, reinterpret_cast<uint8_t *>(b.data())), 0);
        return b;
    };
    // The frame counts follow from the limits: 600 bytes need three reads of up to 249, 300 far
    // bytes go as 246 and 54, and 130 M operands are 260 bytes, more than one frame holds. A read
    // of no bytes sends nothing and still has to answer through its callback.
    const std::vector<Case> cases = {
        {"memory over three frames, wrapping at 64 KB",
         [&](auto done) { return port.ReadMemoryAsync(1, 0xFFF0, 600, done); }, [&] { return syncMemory(0xFFF0, 600); },
         3},
        {"memory in one frame", [&](auto done) { return port.ReadMemoryAsync(1, 0x1000, 7, done); },
         [&] { return syncMemory(0x1000, 7); }, 1},
        {"no memory at all", [&](auto done) { return port.ReadMemoryAsync(1, 0x1000, 0, done); },
         [] { return QByteArray(); }, 0},
        {"far memory over two frames",
         [&](auto done) { return port.ReadFarMemoryAsync(1, 0x20010, 300, done); },
         [&] {
             QByteArray b(300, '\0');
             EXPECT_EQ(port.ReadFarMemory(1, 0x20010, false, 300, reinterpret_cast<uint8_t *>(b.data())), 0);
             EXPECT_EQ(b, far);
             return b;
         },
         2},
        {"M operands over two frames",
         [&](auto done) { return port.ReadOperandsAsync(1, TMplComPort::OperandM, 10, 130, done); },
         [&] {
             QByteArray b(260, '\0');
             EXPECT_EQ(port.ReadMOperands(1, 10, false, reinterpret_cast<uint8_t *>(b.data()), 130), 0);
             return b;
         },
         2},
        {"one description record", [&](auto done) { return port.RequestAsync(1, 142, {}, 64, done); },
         [&] {
             QByteArray b(64, '\0');
             int n = 0;
             EXPECT_EQ(port.SendCommand(1, 142, false, 64, reinterpret_cast<uint8_t *>(b.data()), n, nullptr), 0);
             return b.left(n);
         },
         1},
    };
    for (const Case &c : cases) {
        const int before = int(p.dbl.requests().size());
        int status = -1, calls = 0;
        QByteArray reply;
        QThread *thread = nullptr;
        ASSERT_EQ(c.post([&](int r, const QByteArray &bytes) {
            status = r, reply = bytes, ++calls, thread = QThread::currentThread();
        }), 0) << c.what;
        EXPECT_EQ(calls, 0) << c.what << ": the answer comes as an event, never inside the call";
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 30000)) << c.what;
        // Checked before the synchronous twin runs further down, as that call adds frames of its
        // own to the same log.
        EXPECT_EQ(int(p.dbl.requests().size()) - before, c.frames) << c.what;
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(thread, port.thread()) << c.what;
        EXPECT_EQ(reply, c.sync()) << c.what;
        // Gives a second callback the chance to arrive, so that the count of one means the request
        // was answered exactly once.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1) << c.what;
    }
    EXPECT_EQ(port.PendingRequests(), 0);
    EXPECT_EQ(port.BusyCount(), 0) << "every package went back to the pool";
}

// The asynchronous writes land what the synchronous ones land, frame by frame: memory over
// two frames and M operands in one; a frame the controller refuses ends the write.
TEST(TMplComPort, AsyncWritesLandLikeTheSynchronousOnes)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    TMplComPort &port = *p.port;
    QByteArray bytes(300, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 1);
    const int before = int(requestsOf(p.dbl, 131).size());
    // Await takes a function that posts a request with the callback it is handed, waits until that
    // callback has run and returns its status. A status other than 0 from the post itself is
    // returned without waiting.
    EXPECT_EQ(port.Await([&](TMplComPort::AsyncDone d) { return port.WriteMemoryAsync(1, 0x2000, bytes, d); }), 0);
    EXPECT_EQ(p.model.memory().mid(0x2000, 300), bytes);
    // 300 bytes make one full write of 246 and one of 54.
    EXPECT_EQ(int(requestsOf(p.dbl, 131).size()) - before, 2);

    const QByteArray words = QByteArray::fromHex("3412cdab");
    EXPECT_EQ(port.Await([&](TMplComPort::AsyncDone d) {
        return port.WriteOperandsAsync(1, TMplComPort::OperandM, 20, words, d);
    }), 0);
    // Operand 20 at two bytes each starts at offset 40, and the four bytes are the two operands 20
    // and 21.
    EXPECT_EQ(p.model.operands(TMplComPort::OperandM).mid(40, 4), words);
    // Three bytes do not make a whole four-byte D operand. The call is refused before posting, so
    // the empty callback is never needed.
    EXPECT_EQ(port.WriteOperandsAsync(1, TMplComPort::OperandD, 0, QByteArray(3, 'x'), {}), ScpStatus::FieldOverflow);

    const int sent = int(requestsOf(p.dbl, 131).size());
    p.dbl.queueFault(testdouble::Fault::status(6));
    EXPECT_NE(port.Await([&](TMplComPort::AsyncDone d) { return port.WriteMemoryAsync(1, 0x3000, bytes, d); }), 0);
    // The status 6 answers the first of the two frames, and the write ends there instead of
    // leaving a gap in the memory.
    EXPECT_EQ(int(requestsOf(p.dbl, 131).size()) - sent, 1) << "the second frame was not sent";
    EXPECT_EQ(port.PendingRequests(), 0);
}

// An asynchronous operand write lands as the synchronous one does, frame after frame, and
// answers with no bytes; a write of part of an operand is refused before posting.
TEST(TMplComPort, AsyncOperandWritesLandLikeTheSynchronousOnes)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    TMplComPort &port = *p.port;
    QByteArray values(2 * 130, '\0');
    for (int i = 0; i < values.size(); ++i)
        values[i] = char(i * 7 + 1);
    // The write command of an operand type is 148 plus the type number, which for M is the 149
    // seen in the synchronous tests.
    const int before = int(requestsOf(p.dbl, 148 + TMplComPort::OperandM).size());
    int status = -1, calls = 0;
    QByteArray reply("untouched");
    ASSERT_EQ(port.WriteOperandsAsync(1, TMplComPort::OperandM, 10, values,
                                      [&](int r, const QByteArray &b) { status = r, reply = b, ++calls; }),
              0);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 30000));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(reply.isEmpty());
    // 130 operands go as 123 and 7, the split of the synchronous write.
    EXPECT_EQ(int(requestsOf(p.dbl, 148 + TMplComPort::OperandM).size()) - before, 2);
    QByteArray back(values.size(), '\0');
    ASSERT_EQ(port.ReadMOperands(1, 10, false, reinterpret_cast<uint8_t *>(back.data()), 130), 0);
    EXPECT_EQ(back, values);
    EXPECT_EQ(port.WriteOperandsAsync(1, TMplComPort::OperandD, 0, QByteArray(3, 'x'), {}), ScpStatus::FieldOverflow);
    // The type is checked as well: 9 is refused although four bytes would be a valid length for
    // some operands.
    EXPECT_EQ(port.WriteOperandsAsync(1, 9, 0, QByteArray(4, 'x'), {}), ScpStatus::InvalidVariableType);
    EXPECT_EQ(port.PendingRequests(), 0);
}

// A station that stops answering: the window thread goes on handling its events while the
// worker waits, the answer names the failure once, a multi-frame read stops at the silent
// frame, and the station is marked failed.
TEST(TMplComPort, AsyncRequestToASilentStationLeavesTheThreadFree)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    TMplComPort &port = *p.port;
    // A successful ping first, so that the failed state at the end is a change made by the read.
    ASSERT_EQ(port.PingStation(1), 0);
    // The first frame answers; the second is never answered, on any of its tries.
    const auto frameAt = [](int address) {
        // Matches a memory read by its start address, rebuilt from the two low-first bytes: f9 00
        // is 249. The casts to uint8_t keep a byte such as f9 from being sign-extended. A read of
        // 600 bytes from 0 has its frames at 0, 249 and 498, so a matcher can pick out one of
        // them.
        return [address](const testdouble::ScpRequest &r) {
            return r.command == 130 && r.data.size() >= 2 && (uint8_t(r.data[0]) | uint8_t(r.data[1]) << 8) == address;
        };
    };
    for (int i = 0; i < 8; ++i)
        p.dbl.queueFaultOn(frameAt(249), testdouble::Fault::drop());
    int status = -1, calls = 0;
    QByteArray reply("untouched");
    // Started before the request is posted and stopped after its answer, so that it covers the
    // whole time the worker waits.
    LineTurnProbe probe(&port);
    probe.start();
    ASSERT_EQ(port.ReadMemoryAsync(1, 0, 600, [&](int r, const QByteArray &b) { status = r, reply = b, ++calls; }), 0);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 60000));
    probe.stop();
    EXPECT_TRUE(probe.turnedOnTheLine) << "the thread was held while the worker waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "a request held the thread while the station was silent";
    EXPECT_TRUE(TMplComPort::StationUnreachable(status)) << status;
    // The first 249 bytes did arrive, but a read that fails later on hands out nothing rather than
    // a partial result.
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(port.GetStationState(1), TMplComPort::StationFailed);
    for (const auto &r : requestsOf(p.dbl, 130))
        EXPECT_FALSE(frameAt(498)(r)) << "the frame after the silent one was never sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(port.PendingRequests(), 0);
}

// Two windows each keep a request on the line, posting the next one as the last answers,
// so that a request posted later is always waiting when one answers: a silent station
// is still told as failed once their requests fail, and as answering again once they
// succeed, with the link's events on the way.
TEST(TMplComPort, OverlappingRequestsOfTwoWindowsTellASilentStation)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    TMplComPort &port = *p.port;
    ASSERT_EQ(port.PingStation(1), 0);
    std::vector<int> states;
    // Collects the reported states of station 1 alone; the comparisons below therefore count the
    // changes, not the requests.
    QObject::connect(&port, &TMplComPort::OnStationState, [&](TMplComPort *, int station, int state) {
        if (station == 1)
            states.push_back(state);
    });
    // Each callback looks at this before it posts again. It is the one way to end the two chains.
    bool running = true;
    int failures = 0, answers = 0;
    std::function<void()> windows[2];
    // Each entry posts a request whose callback calls the same entry again. The captured reference
    // is to the array element, which outlives the loop, so the chain goes on after the loop
    // variable is gone.
    for (auto &window : windows)
        window = [&] {
            const int r = port.RequestAsync(1, 152, {}, 0, [&](int r, const QByteArray &) {
                ++answers;
                if (r != 0)
                    ++failures;
                if (running)
                    window();
            });
            ASSERT_EQ(r, 0);
        };
    // Far more drops than the test can use up, so no request gets through until clearFaults is
    // called.
    p.dbl.queueFault(Fault::drop(), 1000000);
    windows[0]();
    windows[1]();
    ASSERT_TRUE(waitUntil([&] { return failures >= 4; }, 120000));
    EXPECT_EQ(port.GetStationState(1), TMplComPort::StationFailed);
    // Four or more requests failed, yet one signal is expected: repeating a state that already
    // holds is not reported.
    EXPECT_EQ(states, (std::vector<int> {TMplComPort::StationFailed}));
    p.dbl.clearFaults();
    const int before = answers;
    // Requests that were already on the line when the drops were cleared may still fail, so both
    // further answers and the ok state are waited for.
    ASSERT_TRUE(waitUntil([&] { return answers >= before + 4 && port.GetStationState(1) == TMplComPort::StationOk; }, 120000));
    running = false;
    // The chains have to run out before the test ends, because their callbacks write to its local
    // variables.
    ASSERT_TRUE(waitUntil([&] { return port.PendingRequests() == 0; }, 60000));
    EXPECT_EQ(states, (std::vector<int> {TMplComPort::StationFailed, TMplComPort::StationOk}));
}

// The asynchronous twins of the generation check, the memory write and the far read send
// what the synchronous calls send and answer what they answer.
TEST(TMplComPort, AsyncGenerationWriteAndFarReadAnswerAsTheSynchronousCalls)
{
    for (int generation = 1; generation <= 4; ++generation) {
        SerialPort p(generation);
        ASSERT_TRUE(p.open()) << generation;
        int answered = -1;
        EXPECT_EQ(p.port->Await([&](TMplComPort::AsyncDone d) {
            // Fits the generation callback, which has a status and a number, to the one Await
            // expects: the number is stored in the local variable and the status is passed on with
            // an empty reply. The AsyncDone is captured by value, since it is called after this
            // lambda has returned.
            return p.port->ReadDeviceGenerationAsync(1, [&answered, d](int r, int g) { answered = g, d(r, {}); });
        }),
                  0);
        EXPECT_EQ(answered, generation);
    }
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    TMplComPort &port = *p.port;
    QByteArray data(500, '\0');
    for (int i = 0; i < 500; ++i)
        data[i] = char(i * 7);
    EXPECT_EQ(port.Await([&](TMplComPort::AsyncDone d) { return port.WriteMemoryAsync(1, 0x1000, data, d); }), 0);
    EXPECT_EQ(p.model.memory().mid(0x1000, 500), data);
    const auto writes = requestsOf(p.dbl, 131);
    ASSERT_EQ(writes.size(), 3);
    EXPECT_EQ(writes[0].data.size(), 3 + 246);
    EXPECT_EQ(writes[2].data.left(3), QByteArray::fromHex("ec1108")) << "third frame at 1000h + 492, 8 bytes";
    QByteArray far;
    EXPECT_EQ(port.Await([&](TMplComPort::AsyncDone d) { return port.ReadFarMemoryAsync(1, 0x10000, 500, d); }, &far), 0);
    EXPECT_EQ(far, p.model.farMemory().mid(0x10000, 500));
    // 500 bytes at 246 a frame, so 246, 246 and 8, as in the synchronous far read.
    EXPECT_EQ(requestsOf(p.dbl, 143).size(), 3);
    // An odd length is refused as in the synchronous call, before anything is posted.
    EXPECT_EQ(port.ReadFarMemoryAsync(1, 0x100, 7, {}), ScpStatus::OddCommand);
    // A station that answers the check and then goes silent: the failure, no generation.
    p.dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 142; }, Fault::drop());
    // A second drop for the same command, so that a repeated 142 would go unanswered too. The
    // drops match this command alone, which lets the opening check succeed.
    p.dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 142; }, Fault::drop());
    int answered = -1;
    const int r = port.Await([&](TMplComPort::AsyncDone d) {
        return port.ReadDeviceGenerationAsync(1, [&answered, d](int r, int g) { answered = g, d(r, {}); });
    });
    EXPECT_TRUE(TMplComPort::StationUnreachable(r)) << r;
    // Starting from -1, the 0 shows that the callback ran and reported no generation.
    EXPECT_EQ(answered, 0);
}

// A refused request gives its reason as the return value and never calls back, so a caller must
// not wait for an answer after a status other than 0.
TEST(TMplComPort, AsyncRequestsRefusedBeforePosting)
{
    SerialPort p(4);
    ASSERT_TRUE(p.port);
    bool called = false;
    const auto done = [&](int, const QByteArray &) { called = true; };
    // Has to come before open(), because afterwards this request would be valid.
    EXPECT_EQ(p.port->RequestAsync(1, 152, {}, 0, done), ScpStatus::ServerNotActive) << "port not open";
    ASSERT_TRUE(p.open());
    EXPECT_EQ(p.port->RequestAsync(-1, 152, {}, 0, done), ScpStatus::InvalidStation);
    // One byte more than a request block can hold.
    EXPECT_EQ(p.port->RequestAsync(1, 152, QByteArray(ScpRequestBlock::DataSize + 1, 'x'), 0, done),
              ScpStatus::FieldOverflow);
    EXPECT_EQ(p.port->ReadOperandsAsync(1, 7, 0, 1, done), ScpStatus::InvalidVariableType);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    // Refusals must not keep a package, or repeated mistakes of a caller would drain the pool.
    EXPECT_EQ(p.port->BusyCount(), 0);
}

// Inside an await scope the synchronous calls wait as Await does: a multi-frame read
// gives what it gives outside one, and while a silent station is asked the timers go on
// and the call returns the link's failure, the station marked failed.
TEST(TMplComPort, SynchronousCallsInAnAwaitScopeLeaveTheThreadFree)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    TMplComPort &port = *p.port;
    ASSERT_EQ(port.PingStation(1), 0);
    uint8_t outside[300] = {}, inside[300] = {};
    // Read before the scope begins, to have the plain blocking result for comparison. At 300 bytes
    // it spans two frames, so the joining of frames is compared as well.
    ASSERT_EQ(port.ReadMemory(1, 0, false, 300, outside), 0);
    // In force until the end of the test, so the read and the write below both wait through the
    // event loop, although they are called as plain synchronous functions.
    TMplComPort::AwaitScope scope(&port);
    EXPECT_EQ(port.ReadMemory(1, 0, false, 300, inside), 0);
    EXPECT_EQ(std::memcmp(outside, inside, sizeof inside), 0);

    for (int i = 0; i < 8; ++i)
        p.dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 131; }, testdouble::Fault::drop());
    LineTurnProbe probe(&port);
    probe.start();
    // An ordinary write call; the scope alone makes it leave the thread free, which the probe
    // running around it observes.
    const int r = port.WriteMemory(1, 0x100, false, 4, inside);
    probe.stop();
    EXPECT_TRUE(TMplComPort::StationUnreachable(r)) << r;
    EXPECT_TRUE(probe.turnedOnTheLine) << "the thread was held while the worker waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "the write held the thread while the station was silent";
    EXPECT_EQ(port.GetStationState(1), TMplComPort::StationFailed);
    EXPECT_EQ(port.PendingRequests(), 0);
}

// A user command waits for its answer without holding the thread: timers go on while a
// silent station is asked, the answer is the synchronous call's, and a refused post
// returns at once.
TEST(TMplComPort, AwaitedRequestsLeaveTheThreadFree)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    TMplComPort &port = *p.port;
    ASSERT_EQ(port.PingStation(1), 0);
    QByteArray reply;
    // The second argument of Await receives the reply, here the bytes of two frames joined into
    // one array.
    EXPECT_EQ(port.Await([&](TMplComPort::AsyncDone d) { return port.ReadMemoryAsync(1, 0, 300, d); }, &reply), 0);
    EXPECT_EQ(reply.size(), 300);

    for (int i = 0; i < 8; ++i)
        p.dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 130; }, testdouble::Fault::drop());
    int waits = 0;
    // Adds one when a wait starts and takes one off when it ends. It is connected after the first
    // Await, so it counts from the request to the silent station on.
    QObject::connect(&port, &TMplComPort::OnAwait, [&](TMplComPort *, bool waiting) { waits += waiting ? 1 : -1; });
    LineTurnProbe probe(&port);
    probe.start();
    const int r = port.Await([&](TMplComPort::AsyncDone d) { return port.ReadMemoryAsync(1, 0, 16, d); }, &reply);
    probe.stop();
    EXPECT_TRUE(TMplComPort::StationUnreachable(r)) << r;
    EXPECT_TRUE(probe.turnedOnTheLine) << "the thread was held while the worker waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "the read held the thread while the station was silent";
    EXPECT_EQ(waits, 0) << "every wait that was said to start was said to end";
    // Station -1 is refused when posting, so there is no callback to wait for, and Await passes on
    // the refusal.
    EXPECT_EQ(port.Await([&](TMplComPort::AsyncDone d) { return port.RequestAsync(-1, 152, {}, 0, d); }),
              ScpStatus::InvalidStation);
    EXPECT_EQ(port.PendingRequests(), 0);
}

// A memory write without waiting sends the frames the synchronous write sends, the
// address wrapping at 64 KB; a silent station ends it with the line's failure, the
// frames after the unanswered one never sent.
TEST(TMplComPort, AsyncMemoryWriteSendsTheFramesOfTheSynchronousOne)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    TMplComPort &port = *p.port;
    QByteArray data(500, '\0');
    for (int i = 0; i < 500; ++i)
        data[i] = char(i * 5);
    QByteArray reply("untouched");
    const auto write = [&](uint16_t at) {
        return port.Await([&](TMplComPort::AsyncDone d) { return port.WriteMemoryAsync(1, at, data, d); }, &reply);
    };
    ASSERT_EQ(write(0xFF00), 0);
    EXPECT_TRUE(reply.isEmpty());
    const QByteArray image = p.model.memory();
    // 256 bytes fit between FF00h and the end of the image; the other 244 continue at address 0.
    EXPECT_EQ(image.mid(0xFF00, 256) + image.left(500 - 256), data);
    auto writes = requestsOf(p.dbl, 131);
    ASSERT_EQ(writes.size(), 3);
    // FF00h + 246 is FFF6h, so this frame itself runs over the end of memory: it is sent with one
    // start address and its full count of 246, not cut at the boundary.
    EXPECT_EQ(writes[1].data.left(3), QByteArray::fromHex("f6fff6"));
    // FF00h + 492 is 100ECh, which becomes 00ECh, and the last 8 bytes of the data follow the
    // count.
    EXPECT_EQ(writes[2].data, QByteArray::fromHex("ec0008") + data.mid(492));

    for (int i = 0; i < 8; ++i)
        p.dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 131; }, testdouble::Fault::drop());
    EXPECT_TRUE(TMplComPort::StationUnreachable(write(0x1000)));
    writes = requestsOf(p.dbl, 131);
    // The log also holds the earlier write, whose frames start at FF00h, FFF6h and 00ECh. None of
    // them begins with f6 10, the bytes of 1000h + 246, so the whole list can be searched.
    for (const auto &w : writes)
        EXPECT_NE(w.data.left(2), QByteArray::fromHex("f610")) << "the second frame was never sent";
    EXPECT_EQ(port.PendingRequests(), 0);
    p.dbl.clearFaults();
}
