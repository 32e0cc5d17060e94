/*
 * Takes fixed-size request blocks from TCP clients, has the controller double answer the
 * transactions among them, and returns each block with its result, after applying a queued fault
 * if there is one. run() cuts the input into blocks and serve() handles one from start to finish
 * on the same thread, so a reply delay or a gap between pieces holds up the other clients too.
 * m_faults and m_blocks are shared with the test's thread under m_lock. The controller is not
 * owned and has to outlive the serving.
 */
#include "tests/double/NetScpServerDouble.h"

#include "support/ByteBuffer.h"
#include "tests/double/NetControllerDouble.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

namespace testdouble {

namespace {
// Offsets of the request block.
constexpr int OffCode = 4;
constexpr int OffSequence = 8;
constexpr int OffResult = 16;
constexpr int OffStation = 80;
constexpr int OffCommand = 84;
constexpr int OffLength = 92;
constexpr int OffData = 112;
// The data area ends the block: 112 + 264 = 376, the BlockSize.
constexpr int DataSize = 264;
} // namespace

NetScpServerDouble::NetScpServerDouble(NetControllerDouble *controller)
    : m_controller(controller)
{
}

NetScpServerDouble::~NetScpServerDouble()
{
    stop();
}

bool NetScpServerDouble::start()
{
    stop();
    if (!m_tcp.listen(8))
        return false;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void NetScpServerDouble::stop()
{
    // The flag is read between passes, so the join also waits out a delay or split answer in
    // progress.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_tcp.close();
}

// Faults are used up one per block, in order, whatever the block's code or connection. A queued
// None lets one block through unharmed.
void NetScpServerDouble::queueFault(ServerFault fault, int times)
{
    std::lock_guard<std::mutex> l(m_lock);
    for (int i = 0; i < times; ++i)
        m_faults.push_back(fault);
}

int NetScpServerDouble::blocksReceived() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return int(m_blocks.size());
}

std::vector<QByteArray> NetScpServerDouble::blocks() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_blocks;
}

void NetScpServerDouble::sendPieces(int fd, const QByteArray &bytes, int pieces, int gapMs)
{
    // Rounded up so that no more than `pieces` parts result: 376 bytes in 3 pieces go as 126, 126
    // and 124.
    const qsizetype step = (bytes.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        if (at > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        const QByteArray piece = bytes.mid(at, step);
        if (!m_tcp.send(fd, 0, piece))
            return;
    }
}

void NetScpServerDouble::serve(int fd, const QByteArray &block)
{
    ServerFault fault = ServerFault::None;
    {
        std::lock_guard<std::mutex> l(m_lock);
        // Recorded before the fault is applied, so blocks that get no answer count as received
        // too.
        m_blocks.push_back(block);
        if (!m_faults.empty()) {
            fault = m_faults.front();
            m_faults.pop_front();
        }
    }
    LeReader r(block);
    const int code = r.i32At(OffCode);
    QByteArray answer = block;
    LeWriter w(answer);
    int result = 0;
    if (code == 2) {
        const int station = r.i32At(OffStation);
        const int command = r.i32At(OffCommand);
        // A length of 1000 becomes 264 and a negative one 0, which keeps the request data inside
        // the block.
        const int n = std::clamp(r.i32At(OffLength), 0, DataSize);
        const QByteArray frame = buildRequestFrame(station, command, block.mid(OffData, n));
        // A direct call on this thread, not a request through the controller's sockets.
        const ScpAnswer a = m_controller ? m_controller->answer(frame) : ScpAnswer();
        const QByteArray &reply = a.bytes;
        QByteArray data;
        if (reply.size() < 6 || a.close) {
            result = 19105;
        } else {
            const int len = uint8_t(reply[2]);
            result = uint8_t(reply[3]);
            data = reply.mid(4, len);
            // LEN 4 calls for 10 bytes; a reply of 7 gives 19106 and the 3 bytes found after the
            // header.
            if (reply.size() != len + 6)
                result = 19106;
        }
        if (a.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
        w.setI32(OffLength, int32_t(data.size()));
        // As many bytes are replaced as are put in, at most 255, so the answer keeps its 376
        // bytes.
        answer.replace(OffData, data.size(), data);
    } else if (code != 0 && code != 1 && code != 18 && code != 19) {
        result = 19093;
    }
    w.setI32(OffResult, result);

    // The fault touches only the way back: a transaction has already run on the controller, even
    // when its answer is withheld.
    switch (fault) {
    case ServerFault::None:
        sendPieces(fd, answer, 1, 0);
        break;
    case ServerFault::NoAnswer:
        break;
    case ServerFault::ShortAnswer:
        sendPieces(fd, answer.left(BlockSize - 1), 1, 0);
        break;
    case ServerFault::Split:
        sendPieces(fd, answer, 3, 20);
        break;
    case ServerFault::StaleFirst: {
        QByteArray stale = answer;
        LeWriter sw(stale);
        // For a request with sequence 8 the client gets 752 bytes in one send: a block with
        // sequence 7 and result 77, then the real answer.
        sw.setI32(OffSequence, r.i32At(OffSequence) - 1);
        sw.setI32(OffResult, 77);
        sendPieces(fd, stale + answer, 1, 0);
        break;
    }
    case ServerFault::BadLength:
        // Only the length field goes beyond the 264-byte data area; the block itself is sent at
        // full size.
        w.setI32(OffLength, 300);
        sendPieces(fd, answer, 1, 0);
        break;
    case ServerFault::Close:
        ::shutdown(fd, SHUT_RDWR);
        break;
    }
}

void NetScpServerDouble::run()
{
    while (!m_stop) {
        std::vector<pollfd> fds;
        const size_t first = m_tcp.preparePoll(fds);
        ::poll(fds.data(), nfds_t(fds.size()), 2);
        m_tcp.serve(fds, first, [this](LoopbackTcpServer::Client &c) {
            // One read may bring several blocks or part of one: of 800 bytes, two blocks are
            // served and 48 bytes wait.
            while (c.fd >= 0 && c.in.size() >= BlockSize) {
                const QByteArray block = c.in.left(BlockSize);
                c.in.remove(0, BlockSize);
                serve(c.fd, block);
            }
        });
    }
}

} // namespace testdouble
