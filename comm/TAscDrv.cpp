/*
 * Runs a serial line through QSerialPort, with termios and ioctl calls for what that class does
 * not cover. OpenPort opens the device with OpenHandle and then applies the stored settings in
 * Configure; a setter that changes a value on an open port closes and reopens it. Input travels
 * from the port through Pump into m_decoder, where Read and DrainInput take it out, so bytes one
 * call leaves there wait for the next. Read and Write return a status code for a short transfer
 * and throw EScp when the port itself fails. Both also feed the optional frame trace.
 */
#include "comm/TAscDrv.h"

#include "comm/EScp.h"
#include "comm/ScpStatus.h"
#include "comm/SerialDeviceMap.h"
#include "comm/WindowsVersion.h"
#include "platform/SystemError.h"

#include <QDateTime>
#include <QFile>
#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {


// Indexes of the line error counters kept between reads.
enum { CntFrame, CntOverrun, CntParity, CntBreak, CntBufOverrun };

// Translates the port's last error through the table. A null port, or an error without a row,
// gives GenFailure.
int winErrorOf(const QSerialPort *port)
{
    static constexpr struct {
        QSerialPort::SerialPortError port;
        int win;
    } kErrors[] = {
        {QSerialPort::DeviceNotFoundError, platform::WinError::FileNotFound},
        {QSerialPort::PermissionError, platform::WinError::AccessDenied},
        {QSerialPort::UnsupportedOperationError, platform::WinError::NotSupported},
        {QSerialPort::TimeoutError, platform::WinError::Timeout},
        {QSerialPort::ReadError, platform::WinError::ReadFault},
        {QSerialPort::WriteError, platform::WinError::WriteFault},
    };
    const QSerialPort::SerialPortError error = port ? port->error() : QSerialPort::UnknownError;
    for (const auto &row : kErrors) {
        if (row.port == error)
            return row.win;
    }
    return platform::WinError::GenFailure;
}

const char kTraceHeader[] = "# Korvel Suite - korvel.local\n# Log de dados\n\n";

// Drives a modem line of a port that has them; a refusal throws the port's error.
void setModemLine(QSerialPort *serial, bool hasModemLines, bool on, bool (QSerialPort::*set)(bool))
{
    if (hasModemLines && !(serial->*set)(on)) {
        serial->clearError();
        throw EScp(ScpStatus::GeneralFail, winErrorOf(serial));
    }
}

} // namespace

// A failed version query is remembered instead of thrown, so the object can still be built;
// OpenHandle throws the stored code.
TAscDrv::TAscDrv(QObject *parent) : QObject(parent)
{
    int version = 0;
    if (GetWindowsVersion(m_platform, version) != 0)
        m_constructionError = ScpStatus::DriverUnsupported;
}

TAscDrv::~TAscDrv()
{
    // Stopping the trace here writes a running trace to its file, which would otherwise be lost
    // with the object.
    if (m_traceMode != 0)
        SetTraceMode(0);
    // CloseHandle is used because ClosePort throws in Ethernet mode, and an exception must not
    // leave a destructor.
    if (m_serial) {
        m_open = false;
        CloseHandle();
    }
}

void TAscDrv::CheckEthernet() const
{
    if (m_ethernetMode)
        throw EScp(ScpStatus::EthernetMode);
}

void TAscDrv::CheckHandle() const
{
    CheckEthernet();
    if (!m_serial)
        throw EScp(ScpStatus::DriverNotOpen);
}

QString TAscDrv::DevicePath() const
{
    return m_devicePath.isEmpty() ? SerialDeviceMap::devicePath(m_port) : m_devicePath;
}

// Opens and checks the device but applies no line settings and leaves m_open alone; OpenPort does
// both. On failure it throws with m_serial null.
void TAscDrv::OpenHandle(int port)
{
    CheckEthernet();
    if (m_constructionError)
        throw EScp(m_constructionError);
    // The range matters just for mapped ports; with an explicit device path the number is not
    // used.
    if (m_devicePath.isEmpty() && (port < 1 || port > 256))
        throw EScp(ScpStatus::InvalidPort);
    if (m_serial)
        CloseHandle();

    auto *serial = new QSerialPort(this);
    serial->setPortName(m_devicePath.isEmpty() ? SerialDeviceMap::devicePath(port) : m_devicePath);
    if (!serial->open(QIODevice::ReadWrite)) {
        // The error has to be read before the port object that holds it is deleted.
        const int err = winErrorOf(serial);
        delete serial;
        throw EScp(ScpStatus::PortNotFound, err);
    }
    const int fd = serial->handle();

    // Capability test: a terminal line, with modem-control lines when the line
    // control needs them. A pseudo-terminal has none and serves plain lines.
    int lines = 0;
    if (!::isatty(fd)) {
        delete serial;
        throw EScp(ScpStatus::Capabilities, platform::WinError::NotSupported);
    }
    // A successful TIOCMGET is the proof of modem lines. Later code relies on this flag to skip
    // RTS and DTR on a pseudo-terminal.
    m_hasModemLines = ::ioctl(fd, TIOCMGET, &lines) == 0;
    if (!m_hasModemLines && (m_radio || m_rs485)) {
        // errno is saved first because close() may overwrite it.
        const int err = platform::winErrorFromErrno(errno);
        serial->close();
        delete serial;
        throw EScp(ScpStatus::Capabilities, err);
    }

    serial_icounter_struct ic {};
    // Not every line driver offers the counters; without them ClassifyShortRead falls back on the
    // marks in the input.
    m_hasCounters = ::ioctl(fd, TIOCGICOUNT, &ic) == 0;
    ReadErrorCounters(m_counters);

    // Bytes left over from before the open would otherwise be read as the start of the first
    // answer.
    if (!serial->clear(QSerialPort::AllDirections) || ::tcflush(fd, TCIOFLUSH) != 0) {
        const int err = platform::winErrorFromErrno(errno);
        serial->close();
        delete serial;
        throw EScp(ScpStatus::OpenFailed, err);
    }
    // Ownership passes to m_serial after the last check, so the error paths above delete their own
    // local object.
    m_serial = serial;
    m_decoder.clear();
}

void TAscDrv::CloseHandle()
{
    if (!m_serial)
        return;
    if (m_manualRs485 || m_rs485) {
        serial_rs485 rs {};
        ::ioctl(m_serial->handle(), TIOCSRS485, &rs);
    }
    m_serial->close(); // restores the line settings found at open
    delete m_serial;
    m_serial = nullptr;
    // Input of the closed line must not reach a read made after the next open.
    m_decoder.clear();
}

// Does nothing on an open port. If Configure fails, the handle is closed again before the
// exception goes on, so the driver is not left with a handle while m_open is false.
void TAscDrv::OpenPort()
{
    CheckEthernet();
    if (m_open)
        return;
    OpenHandle(m_port);
    try {
        Configure();
    } catch (const EScp &) {
        CloseHandle();
        throw;
    }
    m_open = true;
}

// Applies the stored settings to the handle OpenHandle left in m_serial, which must not be null.
// It throws at the first setting refused and leaves the clean-up to OpenPort.
void TAscDrv::Configure()
{
    QSerialPort &s = *m_serial;
    bool ok = s.setBaudRate(m_baud);
    ok = ok && s.setStopBits(m_stopBits == 1 ? QSerialPort::OneStop : QSerialPort::TwoStop);
    ok = ok && s.setFlowControl(m_modem ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
    if (!ok)
        throw EScp(ScpStatus::OpenFailed, winErrorOf(&s));
    static const QSerialPort::Parity parities[5] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                    QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                    QSerialPort::SpaceParity};
    // This test must precede the use of m_parity as an index into the five-element table and the
    // cast of m_dataBits.
    if (m_parity < 0 || m_parity > 4 || m_dataBits < 5 || m_dataBits > 8)
        throw EScp(ScpStatus::OpenFailed, platform::WinError::InvalidParameter);
    // A virtual line (a pseudo-terminal) always carries 8-bit characters without
    // parity and refuses other framings; it is used as it is.
    const bool framed = s.setDataBits(QSerialPort::DataBits(m_dataBits)) && s.setParity(parities[m_parity]);
    if (!framed) {
        if (m_hasModemLines)
            throw EScp(ScpStatus::OpenFailed, winErrorOf(&s));
        // The refusal is accepted on a virtual line, so its error is wiped before a later check of
        // error() can take it for a real failure.
        s.clearError();
    }
    const int fd = s.handle();

    // Parity and framing errors and breaks are marked in the input (FF 00 x) so that
    // a read stops at them; the error counters of the line tell which it was.
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0)
        throw EScp(ScpStatus::OpenFailed, platform::winErrorFromErrno(errno));
    // This comes after the QSerialPort setters because they write the same line settings and could
    // undo it. INPCK turns on the input parity check, and PARMRK puts the mark in front of a bad
    // character.
    tio.c_iflag |= INPCK | PARMRK;
    // IGNPAR or IGNBRK would hide the very errors the marks report, ISTRIP would cut the eighth
    // data bit, and IXON or IXOFF would take the bytes 0x11 and 0x13 out of binary data.
    tio.c_iflag &= ~tcflag_t(IGNPAR | IGNBRK | BRKINT | ISTRIP | IXON | IXOFF);
    // With CLOCAL set the terminal would ignore the modem's carrier line.
    if (m_modem)
        tio.c_cflag &= ~tcflag_t(CLOCAL);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        throw EScp(ScpStatus::OpenFailed, platform::winErrorFromErrno(errno));

    m_dtrState = true;
    m_rtsState = m_modem;
    m_manualRs485 = false;
    if (m_hasModemLines) {
        if (!s.setDataTerminalReady(true))
            throw EScp(ScpStatus::OpenFailed, winErrorOf(&s));
        // With a modem RTS follows the hardware flow control; otherwise it stays off
        // until the line control raises it.
        if (!m_modem && !s.setRequestToSend(false))
            throw EScp(ScpStatus::OpenFailed, winErrorOf(&s));
        if (m_rs485) {
            // RTS follows the transmitter: in the kernel when the port can, else here.
            serial_rs485 rs {};
            rs.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
            // When the kernel refuses, Write switches RTS itself around each block.
            m_manualRs485 = ::ioctl(fd, TIOCSRS485, &rs) != 0;
        }
    }

    // Time of one character in ms, with two bits of slack. At 9600 baud, 8 data bits, 1 stop bit
    // and no parity it is 11 bits, about 1.146 ms; doubled and rounded, the multiplier is
    // int(2.79) = 2. At 115200 baud it comes to 0, and the constants alone set the limit.
    const double charTime = 1000.0 / double(m_baud) * double(m_dataBits + m_stopBits + 2 + (m_parity ? 1 : 0));
    m_readMultiplier = m_writeMultiplier = int(2.0 * charTime + 0.5);
    // Each open puts these back, so values given to SetTimeouts are lost on a reopen, also on one
    // caused by a setter.
    m_readInterval = 100;
    m_readConstant = 150;
    m_writeConstant = 150;
}

// May be called on a closed port, as CloseHandle returns at once without a handle.
void TAscDrv::ClosePort()
{
    CheckEthernet();
    CloseHandle();
    m_open = false;
}

// Leaves the caller's array unchanged when the counters cannot be read, so a comparison with the
// old values then shows no new error.
void TAscDrv::ReadErrorCounters(int *counters) const
{
    if (!m_hasCounters || !m_serial)
        return;
    serial_icounter_struct ic {};
    if (::ioctl(m_serial->handle(), TIOCGICOUNT, &ic) != 0)
        return;
    counters[CntFrame] = ic.frame;
    counters[CntOverrun] = ic.overrun;
    counters[CntParity] = ic.parity;
    counters[CntBreak] = ic.brk;
    counters[CntBufOverrun] = ic.buf_overrun;
}

// Finds the reason for a short read by comparing the line's running totals with those of the last
// look. If the frame count went from 3 to 4 the result is Framing; if the parity count rose as
// well, it is Parity. With no change and no mark it is Timeout. A break counts as a framing error.
int TAscDrv::ClassifyShortRead(bool sawMark)
{
    int now[5];
    std::copy(std::begin(m_counters), std::end(m_counters), now);
    ReadErrorCounters(now);
    bool frame = now[CntFrame] != m_counters[CntFrame] || now[CntBreak] != m_counters[CntBreak];
    const bool overrun = now[CntOverrun] != m_counters[CntOverrun];
    const bool bufOverrun = now[CntBufOverrun] != m_counters[CntBufOverrun];
    bool parity = now[CntParity] != m_counters[CntParity];
    // The new totals become the base, so an error is not reported again by the next short read.
    std::copy(std::begin(now), std::end(now), m_counters);
    if (sawMark && !frame && !parity) {
        // No counters on this line: a marked character is a parity error when the
        // line checks parity, else a framing error.
        if (m_parity != NoParity)
            parity = true;
        else
            frame = true;
    }
    // When several conditions hold the later one wins.
    int code = ScpStatus::Timeout;
    if (frame)
        code = ScpStatus::Framing;
    if (overrun)
        code = ScpStatus::Overrun;
    if (bufOverrun)
        code = ScpStatus::RxOverflow;
    if (parity)
        code = ScpStatus::Parity;
    return code;
}

// Throws ident with the port's error, which is read before ClearErrors resets it. An exception
// from the clean-up is swallowed so that the caller gets the original failure. Buffered input and
// output are dropped.
void TAscDrv::RaiseLineError(int ident)
{
    const int err = winErrorOf(m_serial);
    try {
        ClearErrors();
    } catch (const EScp &) {
    }
    throw EScp(ident, err);
}

// Moves what the port has received into m_decoder, waiting up to waitMs if nothing is buffered
// yet: 0 just polls, -1 waits without limit. Running out of time is no error here, so callers must
// check whether the decoder is still empty.
void TAscDrv::Pump(int waitMs)
{
    uint8_t chunk[1024];
    if (m_serial->bytesAvailable() == 0) {
        if (!m_serial->waitForReadyRead(waitMs)) {
            const auto e = m_serial->error();
            if (e != QSerialPort::TimeoutError && e != QSerialPort::NoError)
                RaiseLineError(ScpStatus::ReadFail);
            m_serial->clearError();
            return;
        }
    }
    for (;;) {
        const qint64 n = m_serial->read(reinterpret_cast<char *>(chunk), sizeof chunk);
        if (n < 0)
            RaiseLineError(ScpStatus::ReadFail);
        if (n == 0)
            break;
        m_decoder.feed(chunk, std::size_t(n));
    }
}

// Collects up to count bytes until the block is full, the total time or the gap between bytes runs
// out, or an error mark turns up. On return count holds the bytes delivered, also when the result
// is an error code. A count of zero or less reads nothing and returns 0.
int TAscDrv::Read(uint8_t *buffer, int &count)
{
    CheckHandle();
    const int wanted = count > 0 ? count : 0;
    int got = 0;
    bool sawMark = false;
    QElapsedTimer clock;
    clock.start();
    // For 20 bytes with a constant of 150 and a multiplier of 2 the limit is 190 ms for the whole
    // block.
    const qint64 total = qint64(m_readConstant) + qint64(m_readMultiplier) * wanted;
    qint64 lastByte = -1;
    int drainedAt = -1; // the count when the line was last drained after the time ran out
    while (got < wanted) {
        while (got < wanted && !m_decoder.empty()) {
            const int16_t v = m_decoder.take();
            // The mark is consumed and ends the read: bytes before it are delivered, those after
            // it stay in the decoder.
            if (v == LineErrorDecoder::ErrorMark) {
                sawMark = true;
                break;
            }
            buffer[got++] = uint8_t(v);
            lastByte = clock.elapsed();
        }
        if (got >= wanted || sawMark)
            break;
        const qint64 now = clock.elapsed();
        qint64 wait = total - now;
        // The gap limit applies once a byte has come. With a total of 190 ms, a last byte at 40 ms
        // and an interval of 100 ms, the wait at 50 ms is min(140, 90) = 90 ms.
        if (lastByte >= 0 && m_readInterval > 0)
            wait = std::min(wait, lastByte + m_readInterval - now);
        if (wait < 0) {
            // The time is up, but this thread may have been held while the bytes came
            // (a loaded machine): what the line already holds is taken before giving up.
            if (drainedAt == got)
                break;
            // Another drain is allowed only if the last one brought bytes, so the loop ends once
            // the line has nothing more.
            drainedAt = got;
            wait = 0;
        }
        Pump(int(wait));
        if (m_decoder.empty() && clock.elapsed() >= total)
            break;
        if (m_decoder.empty() && lastByte >= 0 && m_readInterval > 0 && clock.elapsed() - lastByte >= m_readInterval)
            break;
    }
    const int result = got < wanted ? ClassifyShortRead(sawMark) : 0;
    count = got;
    TraceBytes('R', buffer, got, result);
    return result;
}

// Sends one block and waits until QSerialPort has passed it on or the time is up. On return count
// holds the bytes passed on; fewer than asked gives TxTimeout. The error paths lower RTS before
// they throw, so that a manually switched RS-485 line is not left in the sending state.
int TAscDrv::Write(const uint8_t *buffer, int &count)
{
    CheckHandle();
    if (count <= 0) {
        count = 0;
        return 0;
    }
    if (m_manualRs485)
        SetRTS(true);
    // write() just queues the block; the loop below gets it out.
    const qint64 queued = m_serial->write(reinterpret_cast<const char *>(buffer), count);
    if (queued < 0) {
        if (m_manualRs485)
            SetRTS(false);
        RaiseLineError(ScpStatus::WriteFail);
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 total = qint64(m_writeConstant) + qint64(m_writeMultiplier) * count;
    while (m_serial->bytesToWrite() > 0) {
        const qint64 left = total - clock.elapsed();
        if (left <= 0)
            break;
        if (!m_serial->waitForBytesWritten(int(left))) {
            const auto e = m_serial->error();
            if (e != QSerialPort::TimeoutError && e != QSerialPort::NoError) {
                if (m_manualRs485)
                    SetRTS(false);
                RaiseLineError(ScpStatus::WriteFail);
            }
            m_serial->clearError();
        }
    }
    const qint64 pending = m_serial->bytesToWrite();
    const int written = int(queued - pending);
    // The unsent rest is discarded, or it would go out ahead of the next block.
    if (pending > 0)
        m_serial->clear(QSerialPort::Output);
    // An empty Qt buffer does not mean the characters have left the line. tcdrain waits for that;
    // lowering RTS sooner could cut off the last ones.
    if (m_manualRs485) {
        ::tcdrain(m_serial->handle());
        SetRTS(false);
    }
    const int result = written < count ? ScpStatus::TxTimeout : 0;
    TraceBytes('W', buffer, written, result);
    count = written;
    return result;
}

// Any negative value other than -1 is stored as 0, which leaves the per-character allowance as the
// total limit.
void TAscDrv::SetTimeouts(int readConstant, int writeConstant)
{
    CheckHandle();
    if (readConstant != -1)
        m_readConstant = readConstant < 0 ? 0 : readConstant;
    if (writeConstant != -1)
        m_writeConstant = writeConstant < 0 ? 0 : writeConstant;
}

// Tries to read one byte and returns 0 when none came, -1 when one did. That byte is consumed, and
// the new read constant stays in force afterwards.
int TAscDrv::WaitSilence(int ms)
{
    SetTimeouts(ms, -1);
    uint8_t b;
    int n = 1;
    Read(&b, n);
    return n == 0 ? 0 : -1;
}

// Empties the decoder in blocks of up to 256 bytes and waits quietMs for more each time it runs
// dry. With 300 bytes waiting, 256 and then 44 are traced, and a quiet wait follows. Error marks
// are skipped without a trace.
void TAscDrv::DrainInput(int quietMs)
{
    CheckHandle();
    uint8_t buf[256];
    Pump(0);
    for (;;) {
        int n = 0;
        while (!m_decoder.empty() && n < int(sizeof buf)) {
            const int16_t v = m_decoder.take();
            if (v >= 0)
                buf[n++] = uint8_t(v);
        }
        if (n == 0 && m_decoder.empty())
            break;
        TraceBytes('R', buf, n, 0);
        if (m_decoder.empty())
            Pump(quietMs);
    }
}

// Takes the wanted events in mask and returns in it those that happened; 0 means that a wait
// failed or ended early. Once the output is found empty, input is not looked at in the same call.
void TAscDrv::WaitEvent(uint32_t &mask)
{
    CheckHandle();
    uint32_t happened = 0;
    if (mask & EvTxEmpty) {
        while (m_serial->bytesToWrite() > 0 && m_serial->waitForBytesWritten(1000)) {
        }
        if (m_serial->bytesToWrite() == 0 && ::tcdrain(m_serial->handle()) == 0)
            happened |= EvTxEmpty;
    }
    if ((mask & EvRxChar) && !happened) {
        // This wait has no time limit, so a silent line blocks the caller.
        if (m_decoder.empty())
            Pump(-1);
        if (!m_decoder.empty())
            happened |= EvRxChar;
    }
    // Events other than these two cannot be waited for, so a mask without either is refused.
    if (!happened && (mask & (EvTxEmpty | EvRxChar)) == 0)
        throw EScp(ScpStatus::GeneralFail, platform::WinError::NotSupported);
    mask = happened;
}

// RTS and DTR codes succeed without effect when the device has no modem lines. m_rtsState and
// m_dtrState are not updated here, unlike in SetRTS and SetDTR. An unknown code throws.
void TAscDrv::EscapeFunction(int code)
{
    CheckHandle();
    bool ok = true;
    switch (code) {
    case SetRtsCode: ok = !m_hasModemLines || m_serial->setRequestToSend(true); break;
    case ClrRtsCode: ok = !m_hasModemLines || m_serial->setRequestToSend(false); break;
    case SetDtrCode: ok = !m_hasModemLines || m_serial->setDataTerminalReady(true); break;
    case ClrDtrCode: ok = !m_hasModemLines || m_serial->setDataTerminalReady(false); break;
    case SetBreakCode: ok = m_serial->setBreakEnabled(true); break;
    case ClrBreakCode: ok = m_serial->setBreakEnabled(false); break;
    default: ok = false; break;
    }
    if (!ok) {
        m_serial->clearError();
        throw EScp(ScpStatus::GeneralFail, platform::WinError::InvalidParameter);
    }
}

// Taking the current totals as the new base keeps earlier errors from being blamed on the next
// read. Unsent output is dropped along with the input.
void TAscDrv::ClearErrors()
{
    CheckHandle();
    ReadErrorCounters(m_counters);
    m_serial->clearError();
    m_serial->clear(QSerialPort::AllDirections);
    m_decoder.clear();
}

void TAscDrv::GetModemStatus(uint32_t &status)
{
    CheckHandle();
    int lines = 0;
    if (::ioctl(m_serial->handle(), TIOCMGET, &lines) != 0)
        throw EScp(ScpStatus::LineControl, platform::winErrorFromErrno(errno));
    // This assignment starts the value afresh, so it must stay ahead of the lines that add bits.
    // CTS and carrier together give 0x10 | 0x80 = 0x90.
    status = (lines & TIOCM_CTS) ? MsCtsOn : 0;
    if (lines & TIOCM_DSR)
        status |= 0x20;
    if (lines & TIOCM_RI)
        status |= 0x40;
    if (lines & TIOCM_CD)
        status |= 0x80;
}

// Reopens with the stored settings and does nothing on a closed port. If the reopening throws, the
// port stays closed.
void TAscDrv::ResetPort()
{
    CheckEthernet();
    if (!m_open)
        return;
    ClosePort();
    OpenPort();
}

void TAscDrv::SetActive(bool active)
{
    if (active != m_open) {
        if (active)
            OpenPort();
        else
            ClosePort();
    }
}

// Without modem lines the call just records the state and succeeds.
void TAscDrv::SetRTS(bool on)
{
    CheckHandle();
    m_rtsState = on;
    setModemLine(m_serial, m_hasModemLines, on, &QSerialPort::setRequestToSend);
}

void TAscDrv::SetDTR(bool on)
{
    CheckHandle();
    m_dtrState = on;
    setModemLine(m_serial, m_hasModemLines, on, &QSerialPort::setDataTerminalReady);
}

// On a closed port a changed setting simply waits for the next OpenPort. On an open one a failing
// reopen throws with the new value already stored and the port closed.
void TAscDrv::Reconfigure()
{
    if (m_open) {
        ClosePort();
        OpenPort();
    }
}

// An equal value returns early, which spares an open line a needless reopen. Values are not
// checked here: a parity of 9 is accepted on a closed port and refused later by Configure.
#define KORVEL_ASC_SETTER(Name, field, Type)                                                                           \
    void TAscDrv::Name(Type value)                                                                                     \
    {                                                                                                                  \
        CheckEthernet();                                                                                               \
        if (field == value)                                                                                            \
            return;                                                                                                    \
        field = value;                                                                                                 \
        Reconfigure();                                                                                                 \
    }

KORVEL_ASC_SETTER(SetPort, m_port, int)
KORVEL_ASC_SETTER(SetBaud, m_baud, int)
KORVEL_ASC_SETTER(SetDataBits, m_dataBits, int)
KORVEL_ASC_SETTER(SetParity, m_parity, int)
KORVEL_ASC_SETTER(SetStopBits, m_stopBits, int)
KORVEL_ASC_SETTER(SetRadio, m_radio, bool)
KORVEL_ASC_SETTER(SetRS485, m_rs485, bool)
KORVEL_ASC_SETTER(SetModem, m_modem, bool)
KORVEL_ASC_SETTER(SetDevicePath, m_devicePath, const QString &)

#undef KORVEL_ASC_SETTER

void TAscDrv::SleepMs(int ms)
{
    // A negative value cast to ulong would become an enormous sleep.
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void TAscDrv::SleepUs(qint64 us)
{
    if (us > 0)
        QThread::usleep(ulong(us));
}

// Frame trace --------------------------------------------------------------------

void TAscDrv::SetTraceBuffer(int size)
{
    // A size of 0 turns recording off whatever the trace mode, and a new size discards the text
    // gathered so far.
    m_traceSize = size > 0 ? size : 0;
    m_trace.clear();
    m_trace.reserve(m_traceSize);
}

// Text that does not fit is dropped whole. With a size of 10 and 6 bytes held, a three-byte item
// still fits (9 < 10), but the next one does not.
void TAscDrv::TraceAppend(const char *text)
{
    if (m_traceMode == 0 || m_traceSize <= 0)
        return;
    const qsizetype len = qsizetype(std::strlen(text));
    // One byte of the buffer stays for the terminating zero.
    if (m_trace.size() + len < m_traceSize)
        m_trace.append(text, len);
}

QByteArray TAscDrv::TraceText() const
{
    return m_trace;
}

void TAscDrv::TraceBytes(char direction, const uint8_t *data, int n, int result)
{
    if (m_traceMode == 0 || m_traceSize <= 0 || n <= 0)
        return;
    char text[64];
    // A time stamp starts a new line just when the direction changes, so successive blocks in one
    // direction run on in the same line.
    if (direction != m_lastDirection) {
        const QTime t = QTime::currentTime();
        std::snprintf(text, sizeof text, "\n%02d:%02d:%02d:%03d > %c: ", t.hour(), t.minute(), t.second(), t.msec(),
                      direction);
        TraceAppend(text);
        m_lastDirection = direction;
    }
    for (int i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "%02X ", data[i]);
        TraceAppend(text);
    }
    if (result != 0) {
        std::snprintf(text, sizeof text, "Ret: %d", result);
        TraceAppend(text);
    }
}

// Modes 1 and 2 start an empty trace; 0 stops it and writes the file, replacing it after mode 1
// and appending after mode 2. Other values are ignored.
void TAscDrv::SetTraceMode(int mode)
{
    if (mode == 1 || mode == 2) {
        m_trace.clear();
        // No block has this direction, so the first one gets its time stamp.
        m_lastDirection = '?';
        m_traceMode = mode;
        return;
    }
    if (mode != 0)
        return;
    const int previous = m_traceMode;
    // With the mode at 0 first, a second stop finds nothing to write. The text itself is kept and
    // TraceText still returns it.
    m_traceMode = 0;
    if ((previous == 1 || previous == 2) && !m_traceFile.isEmpty()) {
        QFile file(m_traceFile);
        const QIODevice::OpenMode how =
            QIODevice::WriteOnly | QIODevice::Text | (previous == 2 ? QIODevice::Append : QIODevice::Truncate);
        if (file.open(how)) {
            file.write(kTraceHeader);
            file.write(m_trace);
            file.close();
        }
    }
}
