/*
 * Serves one end of a serial line on a thread of its own: run() writes queued and due bytes, reads
 * what arrives and passes it byte by byte to onByte(), which routes it to the modem's command line
 * or to the frame receiver. A complete frame gets its reply from the engine's answer(), and
 * handleFrame() delays, holds or paces it. Other threads only change settings, queue bytes or
 * raise flags, sharing state under m_lock, and wait on m_changed for progress. The descriptor is
 * replaced only after stop() has joined the thread.
 */
#include "tests/double/ControllerDouble.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace testdouble {

namespace {

// Tells whether a dial result opens the connection. Numeric codes 1, 5 and from 10 up do, so "10"
// connects and "7" does not; a result given as text connects when it starts with CONNECT.
bool isConnectCode(const QByteArray &code)
{
    bool ok = false;
    const int n = code.toInt(&ok);
    if (!ok)
        return code.startsWith("CONNECT");
    return n == 1 || n == 5 || n >= 10;
}

const char *wordFor(int code)
{
    switch (code) {
    case 0: return "OK";
    case 1: return "CONNECT";
    case 2: return "RING";
    case 3: return "NO CARRIER";
    case 4: return "ERROR";
    case 5: return "CONNECT 1200";
    case 6: return "NO DIALTONE";
    case 7: return "BUSY";
    case 8: return "NO ANSWER";
    default: return "CONNECT 2400";
    }
}

// A rate outside the table falls back to 9600 instead of failing.
speed_t speedFor(int baud)
{
    switch (baud) {
    case 300: return B300;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

} // namespace

ControllerDouble::ControllerDouble()
{
    setStation(1);
    setDeviceId(QByteArray(6, '\0'));
}

ControllerDouble::~ControllerDouble()
{
    // The thread uses the members, so it has to end before they go. The folder comes last because
    // rmdir removes only an empty one, and releaseTerminal() takes the link out of it first.
    stop();
    releaseTerminal();
    if (!m_linkFolder.isEmpty())
        ::rmdir(QFile::encodeName(m_linkFolder).constData());
}

// The link goes first: once the slave end is closed the terminal's number is free for
// the next pair the system opens.
void ControllerDouble::releaseTerminal()
{
    if (m_slave < 0)
        return;
    if (!m_linkFolder.isEmpty())
        ::unlink(QFile::encodeName(m_linkFolder + QStringLiteral("/tty")).constData());
    ::close(m_slave);
    m_slave = -1;
}

bool ControllerDouble::start()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return false;
    // Raw mode is set before the thread starts: a terminal's default settings would echo bytes
    // back and translate carriage returns, which spoils binary frames.
    termios tio {};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    if (!startFd(master, slave, QString::fromLocal8Bit(name)))
        return false;
    // The folder is made once; the link follows the terminal of each start.
    if (m_linkFolder.isEmpty()) {
        QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/scp-double-XXXXXX"));
        if (::mkdtemp(folder.data()))
            m_linkFolder = QFile::decodeName(folder);
    }
    // If the folder or the link cannot be made, m_path keeps the slave's own name from startFd()
    // and the start still succeeds.
    const QString link = m_linkFolder + QStringLiteral("/tty");
    if (!m_linkFolder.isEmpty() && ::symlink(name, QFile::encodeName(link).constData()) == 0)
        m_path = link;
    return true;
}

bool ControllerDouble::startOnDevice(const QString &path, int baud)
{
    // O_NOCTTY keeps the device from becoming the controlling terminal of the process.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    termios tio {};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, speedFor(baud));
        // CLOCAL ignores the modem control lines, so a line without carrier still works; CREAD
        // enables the receiver.
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return startFd(fd, -1, path);
}

// Takes ownership of both descriptors. The old thread is joined and the old link and slave are
// released before the members are overwritten, and the flags are reset before the new thread can
// read them. A slave of -1 means there is no terminal pair to hold.
bool ControllerDouble::startFd(int fd, int slave, const QString &path)
{
    stop();
    releaseTerminal();
    m_fd = fd;
    m_slave = slave;
    m_path = path;
    m_stop = false;
    m_closeRequest = false;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void ControllerDouble::stop()
{
    // The flag is set before the wake-up, so a thread coming out of a pause finds it and leaves
    // its loop. The descriptor is closed only after the join, as the thread may be using it until
    // then. Calling this again is harmless, but it must come from another thread, since a thread
    // cannot join itself.
    m_stop = true;
    wakePaused();
    if (m_thread.joinable())
        m_thread.join();
    closeFd();
    m_heldReply.clear();
    m_running = false;
}

void ControllerDouble::closeFd()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void ControllerDouble::setLineBaud(int baud)
{
    std::lock_guard g(m_lock);
    m_lineBaud = baud;
}

void ControllerDouble::clearLog()
{
    ScpDoubleEngine::clearLog();
    std::lock_guard g(m_lock);
    m_modemCommands.clear();
    m_modemCommandCount = 0;
    m_handled = 0;
    m_replyBytes = 0;
}

qint64 ControllerDouble::replyBytes() const
{
    std::lock_guard g(m_lock);
    return m_replyBytes;
}

double ControllerDouble::threadCpuMs() const
{
    clockid_t clock {};
    timespec ts {};
    // native_handle() is not a const member, hence the cast. A failed clock query gives 0, the
    // same as a double that is not running.
    if (!m_running || pthread_getcpuclockid(const_cast<std::thread &>(m_thread).native_handle(), &clock) != 0
        || clock_gettime(clock, &ts) != 0)
        return 0;
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

bool ControllerDouble::waitForHandled(int count, int timeoutMs) const
{
    // Returns at once if the count is already reached, and false if the timeout passes first. The
    // lock is released while waiting, so the double's thread can go on counting.
    std::unique_lock g(m_lock);
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_handled >= count; });
}

void ControllerDouble::setModemMode(bool on)
{
    // A switch in either direction drops the connection, so modem mode begins in command mode.
    std::lock_guard g(m_lock);
    m_modem = on;
    m_connected = false;
}

bool ControllerDouble::modemConnected() const
{
    std::lock_guard g(m_lock);
    return m_connected;
}

void ControllerDouble::setModemVerbose(bool words)
{
    std::lock_guard g(m_lock);
    m_verbose = words;
}

void ControllerDouble::setModemEcho(bool on)
{
    std::lock_guard g(m_lock);
    m_echo = on;
}

void ControllerDouble::setDialResult(const QByteArray &code, int delayMs)
{
    std::lock_guard g(m_lock);
    m_dialCode = code;
    m_dialDelay = delayMs;
}

void ControllerDouble::setAnswerDelay(int ms)
{
    std::lock_guard g(m_lock);
    m_answerDelay = ms;
}

void ControllerDouble::setModemResult(const QByteArray &command, const QByteArray &code)
{
    std::lock_guard g(m_lock);
    m_results.insert(command, code);
}

void ControllerDouble::setEscapeAnswered(bool on)
{
    std::lock_guard g(m_lock);
    m_escapeAnswered = on;
}

void ControllerDouble::setAnswerEmptyLine(bool on)
{
    std::lock_guard g(m_lock);
    m_answerEmpty = on;
}

void ControllerDouble::ring()
{
    std::lock_guard g(m_lock);
    // Queued only: the double's thread writes it on its next pass, whatever the modem mode or
    // connection state.
    m_outbox.append(modemResult("2"));
}

namespace {

// The kept commands from `first` on, in buffers of their own: a test's copy never shares a
// buffer with the log the double's thread goes on growing (Qt's implicit sharing would
// hand such a buffer between the threads outside the lock).
QStringList ownCopy(const QStringList &log, qsizetype first)
{
    QStringList copy;
    copy.reserve(log.size() - first);
    for (qsizetype i = first; i < log.size(); ++i)
        copy.append(QString(log.at(i).constData(), log.at(i).size()));
    return copy;
}

} // namespace

QStringList ControllerDouble::modemCommands() const
{
    std::lock_guard g(m_lock);
    return ownCopy(m_modemCommands, 0);
}

qint64 ControllerDouble::modemCommandCount() const
{
    std::lock_guard g(m_lock);
    return m_modemCommandCount;
}

QStringList ControllerDouble::modemCommandsAfter(qint64 &seen) const
{
    std::lock_guard g(m_lock);
    // The difference is clamped at both ends. With 1200 commands counted, 1000 kept and `seen` at
    // 100, the 1100 new ones become the 1000 kept. If clearLog() has reset the count below `seen`,
    // the result is empty and `seen` moves down to the new count.
    const qint64 fresh = std::clamp<qint64>(m_modemCommandCount - seen, 0, m_modemCommands.size());
    seen = m_modemCommandCount;
    return ownCopy(m_modemCommands, m_modemCommands.size() - fresh);
}

void ControllerDouble::logModemCommand(const QString &command)
{
    // The oldest entries fall out beyond the bound while the count goes on rising, so the count,
    // not the list size, is what waiting and `seen` rely on.
    m_modemCommands.append(command);
    if (m_modemCommands.size() > ModemCommandsKept)
        m_modemCommands.remove(0, m_modemCommands.size() - ModemCommandsKept);
    ++m_modemCommandCount;
}

bool ControllerDouble::waitForModemCommands(int count, int timeoutMs) const
{
    std::unique_lock g(m_lock);
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_modemCommandCount >= count; });
}

void ControllerDouble::sendRaw(const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    m_outbox.append(bytes);
}

void ControllerDouble::closeLine()
{
    // Only a request: the double's thread closes the descriptor on its next pass, so it is not
    // closed under a read or write in progress.
    m_closeRequest = true;
}

QByteArray ControllerDouble::modemResult(const QByteArray &code) const
{
    // Called with m_lock held, since it reads m_verbose. Code "10" becomes "10\r", or "\r\nCONNECT
    // 2400\r\n" with words on. A code that is not a number is sent as a framed word in both modes.
    bool ok = false;
    const int n = code.toInt(&ok);
    if (!m_verbose && ok)
        return code + '\r';
    const QByteArray word = ok ? QByteArray(wordFor(n)) : code;
    return "\r\n" + word + "\r\n";
}

void ControllerDouble::writeAll(const QByteArray &bytes)
{
    // A write may take only part of the bytes, so the rest is retried from `done`. A full or
    // interrupted line is waited on for up to 10 ms at a time, which lets m_stop end the loop;
    // other errors drop what is left.
    qsizetype done = 0;
    while (done < bytes.size() && m_fd >= 0) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p {m_fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            break;
        }
        if (m_stop)
            break;
    }
}

void ControllerDouble::run()
{
    uint8_t buf[4096];
    while (!m_stop) {
        if (paused()) {
            waitWhilePaused(m_stop);
            continue;
        }
        if (m_closeRequest.exchange(false))
            closeFd();
        QByteArray out;
        {
            // The outbox is emptied under the lock but written after it, so a slow line does not
            // block the threads that queue bytes or change settings.
            std::lock_guard g(m_lock);
            out.swap(m_outbox);
            const auto now = Clock::now();
            // Only the front entry is checked, so results leave in the order their commands came.
            // The connection is marked open before CONNECT is written: whoever has read CONNECT
            // already finds the double taking frames.
            while (!m_scheduled.empty() && m_scheduled.front().due <= now) {
                out.append(m_scheduled.front().bytes);
                if (m_scheduled.front().connect)
                    m_connected = true;
                m_scheduled.pop_front();
            }
        }
        if (!out.isEmpty())
            writeAll(out);
        // A closed line does not end the thread; it idles until stop().
        if (m_fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        pollfd p {m_fd, POLLIN, 0};
        // The short timeout bounds how long a quiet line delays queued bytes, due results and a
        // stop request.
        const int pr = ::poll(&p, 1, 2);
        if (pr > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0) {
                // Handling a byte can sleep for a reply's delay, so m_stop is checked between
                // bytes too.
                for (ssize_t i = 0; i < n && !m_stop; ++i)
                    onByte(buf[i]);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } else if (pr > 0) {
            // A hang-up or error makes poll return at once; without the sleep this loop would
            // spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!m_frame.isEmpty() && Clock::now() - m_lastByte > std::chrono::milliseconds(200))
            m_frame.clear(); // an incomplete frame is forgotten, as a controller does
    }
}

void ControllerDouble::onByte(uint8_t b)
{
    // The flags are copied so that the lock is free again when the handlers below take it
    // themselves.
    bool modem, connected;
    {
        std::lock_guard g(m_lock);
        modem = m_modem;
        connected = m_connected;
    }
    if (modem && !connected) {
        onModemChar(b);
        return;
    }
    if (modem) {
        if (b == '+') {
            if (++m_plusCount == 3) {
                m_plusCount = 0;
                m_frame.clear();
                QByteArray answer;
                {
                    std::lock_guard g(m_lock);
                    m_connected = false;
                    // The escape is often sent with a carriage return behind it. In command mode
                    // that would count as an empty line, so onModemChar() is told to skip it.
                    m_swallowCr = true;
                    logModemCommand(QStringLiteral("+++"));
                    if (m_escapeAnswered)
                        answer = modemResult("0");
                }
                m_changed.notify_all();
                writeAll(answer);
            }
            return;
        }
        m_plusCount = 0;
        // A carriage return between frames is answered here only when empty lines are to be
        // answered; otherwise it goes on to the frame receiver, which ignores it as it does not
        // start a frame.
        if (b == '\r' && m_frame.isEmpty()) {
            QByteArray answer;
            {
                std::lock_guard g(m_lock);
                if (m_answerEmpty) {
                    logModemCommand(QString());
                    answer = modemResult("0");
                }
            }
            if (!answer.isEmpty()) {
                m_changed.notify_all();
                writeAll(answer);
                return;
            }
        }
    }
    onFrameByte(b);
}

void ControllerDouble::onFrameByte(uint8_t b)
{
    const auto now = Clock::now();
    if (m_frame.isEmpty()) {
        // Bytes between frames are skipped until the start byte 0x5A.
        if (b != 0x5A)
            return;
        m_frameStart = now;
        // A reply held for the next frame goes out now: its requester has given up on it.
        if (!m_heldReply.isEmpty())
            writeAll(std::exchange(m_heldReply, QByteArray()));
    }
    m_frame.append(char(b));
    m_lastByte = now;
    // The third byte gives the length, and a frame is that many bytes plus 6: a value of 10 ends
    // it at 16 bytes. The cast keeps values from 128 up from turning negative. The buffer is
    // cleared before handling, so the next byte starts afresh.
    if (m_frame.size() >= 3 && m_frame.size() == uint8_t(m_frame.at(2)) + 6) {
        const QByteArray f = m_frame;
        m_frame.clear();
        handleFrame(f);
    }
}

void ControllerDouble::handleFrame(const QByteArray &f)
{
    // Its destructor counts the frame on each way out of the method, after the reply has been
    // written, so waitForHandled() also sees frames that were dropped, held or answered by closing
    // the line.
    struct Handled {
        ControllerDouble &d;
        ~Handled()
        {
            {
                std::lock_guard g(d.m_lock);
                ++d.m_handled;
            }
            d.m_changed.notify_all();
        }
    } handled {*this};
    const ScpAnswer a = answer(f);
    if (a.close) {
        m_closeRequest = true;
        return;
    }
    // The sleep holds up the double's whole thread: nothing is read or sent meanwhile.
    if (a.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
    if (a.bytes.isEmpty())
        return;
    if (a.heldToNext) {
        m_heldReply = a.bytes;
        return;
    }
    int baud = 0;
    {
        std::lock_guard g(m_lock);
        baud = m_lineBaud;
        m_replyBytes += a.bytes.size();
    }
    if (baud > 0) {
        // A 16-byte request and a 16-byte reply at 9600 baud need 32 * 10 / 9600 s, about 33 ms.
        // This is measured from the frame's first byte, so arrival time and the delay above count
        // towards it, and a reply already later than that goes out at once.
        const auto lineTime = std::chrono::microseconds(qint64(f.size() + a.bytes.size()) * 10 * 1000000 / baud);
        const auto due = m_frameStart + lineTime;
        if (due > Clock::now())
            std::this_thread::sleep_until(due);
    }
    writeAll(a.bytes);
}

void ControllerDouble::onModemChar(uint8_t c)
{
    bool echo;
    {
        std::lock_guard g(m_lock);
        echo = m_echo;
    }
    // The echo goes out before the character is acted on, so a command's echo, its carriage return
    // included, precedes its answer.
    if (echo)
        writeAll(QByteArray(1, char(c)));
    if (c == '\r') {
        const QByteArray line = m_line;
        const bool overflow = m_lineOverflow;
        m_line.clear();
        m_lineOverflow = false;
        if (overflow) {
            // The buffer ran over: the line is refused whole, as a modem does.
            QByteArray answer;
            {
                std::lock_guard g(m_lock);
                m_swallowCr = false;
                logModemCommand(QString::fromLatin1(line.trimmed().toUpper()));
                answer = modemResult("4");
            }
            m_changed.notify_all();
            writeAll(answer);
            return;
        }
        bool swallow;
        {
            std::lock_guard g(m_lock);
            // Only an empty line right after an escape is skipped, neither logged nor answered.
            // With "+++ATH\r" the line is "ATH" and is handled; either way the flag is used up by
            // this line.
            swallow = m_swallowCr && line.isEmpty();
            m_swallowCr = false;
        }
        if (!swallow)
            handleModemLine(line);
        return;
    }
    if (c == '\n')
        return;
    // The first 255 characters are kept for the log; the next one marks the line as too long, and
    // the refusal waits for its carriage return.
    if (m_line.size() >= ModemLineBound) {
        m_lineOverflow = true; // the rest of the line is lost
        return;
    }
    m_line.append(char(c));
}

void ControllerDouble::handleModemLine(const QByteArray &line)
{
    // Upper case makes "atdt123" match the ATD branch, and is why the keys of m_results have to be
    // upper case.
    const QByteArray cmd = line.trimmed().toUpper();
    QByteArray answer;
    {
        std::lock_guard g(m_lock);
        logModemCommand(QString::fromLatin1(cmd));
        if (cmd.isEmpty()) {
            if (m_answerEmpty)
                answer = modemResult("0");
        } else if (cmd == "+++") {
            m_connected = false;
            if (m_escapeAnswered)
                answer = modemResult("0");
        } else if (!cmd.startsWith("AT")) {
            answer = modemResult("4");
        } else if (m_results.contains(cmd)) {
            answer = modemResult(m_results.value(cmd));
        } else if (cmd.startsWith("ATD")) {
            // Nothing is answered yet: run() sends the result when it is due and opens the
            // connection if the code is a connecting one. Its wording is fixed now, by the verbose
            // setting at the time of the dial.
            m_scheduled.push_back({Clock::now() + std::chrono::milliseconds(m_dialDelay), modemResult(m_dialCode),
                                   isConnectCode(m_dialCode)});
        } else if (cmd.startsWith("ATA")) {
            m_scheduled.push_back(
                {Clock::now() + std::chrono::milliseconds(m_answerDelay), modemResult("1"), true});
        } else if (cmd.startsWith("ATH")) {
            m_connected = false;
            answer = modemResult("0");
        } else {
            // Several settings may share a line, as in "ATE0V1". They apply before the answer is
            // built, so ATV1 is already answered in words and ATV0 with a digit.
            if (cmd.contains("V0"))
                m_verbose = false;
            if (cmd.contains("V1"))
                m_verbose = true;
            if (cmd.contains("E0"))
                m_echo = false;
            if (cmd.contains("E1"))
                m_echo = true;
            answer = modemResult("0");
        }
    }
    m_changed.notify_all();
    if (!answer.isEmpty())
        writeAll(answer);
}

} // namespace testdouble
