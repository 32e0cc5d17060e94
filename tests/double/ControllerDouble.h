#pragma once

#include "tests/double/ScpDoubleEngine.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

namespace testdouble {

// A controller on the other end of a serial line, for tests and manual checks. It
// serves the master side of a pseudo-terminal pair (or an existing serial device) on
// a thread of its own and answers SCP frames as a controller of a chosen generation
// with a chosen station number and device id: from a table of scripted replies, a
// handler, or by default (see ScpDoubleEngine). It can pose as a Hayes modem (AT
// commands, CONNECT after a dial, RING) and inject faults into its replies.
class ControllerDouble : public ScpDoubleEngine
{
public:
    ControllerDouble();
    ~ControllerDouble();
    ControllerDouble(const ControllerDouble &) = delete;
    ControllerDouble &operator=(const ControllerDouble &) = delete;

    // Opens a pseudo-terminal pair and serves its master end; devicePath() names the
    // slave end for the code under test through a link of this double's own, which goes
    // before the terminal is given back: a port still pointed at it after the double is
    // gone finds nothing, never the terminal the system gave another double since.
    bool start();
    // Serves an existing device (a real or virtual serial line) at a baud rate.
    bool startOnDevice(const QString &path, int baud);
    void stop();
    QString devicePath() const { return m_path; }
    bool running() const { return m_running; }

    // Identity, scripted replies, faults and the log of what arrived come from
    // ScpDoubleEngine; this double answers station 1 with a zero device id until told
    // otherwise.

    // Paces the line: each exchange takes at least the time its request and reply
    // need at this baud rate (10 bits a byte). 0 turns pacing off.
    void setLineBaud(int baud);

    // Clears the frame log, the count of handled frames and the modem command log.
    void clearLog();
    // Waits until `count` frames since the last clearLog were handled: answered (the
    // reply written, after any delay), dropped or refused.
    bool waitForHandled(int count, int timeoutMs) const;
    // Bytes of the replies written since the last clearLog.
    qint64 replyBytes() const;
    // CPU time of the double's own thread so far, ms (0 when it is not running): what a
    // benchmark leaves out of the figures of the program under test.
    double threadCpuMs() const;

    // Hayes modem mode.
    void setModemMode(bool on);
    bool modemConnected() const;
    void setModemVerbose(bool words);
    void setModemEcho(bool on);
    // Result of a dial ("1" CONNECT, "10" CONNECT 2400, "5", "7" BUSY, ...) after a delay.
    void setDialResult(const QByteArray &code, int delayMs);
    // Delay between ATA and its CONNECT.
    void setAnswerDelay(int ms);
    // Result code for a command (upper case, as sent), instead of OK.
    void setModemResult(const QByteArray &command, const QByteArray &code);
    void setEscapeAnswered(bool on);
    // Answers a bare CR with OK, also while connected (a line with no frame going).
    void setAnswerEmptyLine(bool on);
    // An incoming call: sends RING.
    void ring();
    // Command lines received in command mode, in order ("+++" for an escape): the last
    // ModemCommandsKept of them, as a modem keeps no history either.
    QStringList modemCommands() const;
    // Every command line received since the last clearLog, also the ones no longer kept.
    qint64 modemCommandCount() const;
    // The kept command lines after the first `seen` ones, and `seen` moved to the count.
    QStringList modemCommandsAfter(qint64 &seen) const;
    bool waitForModemCommands(int count, int timeoutMs) const;

    // A command line holds this many characters, as a modem's command buffer does;
    // a longer line is answered ERROR.
    static constexpr int ModemLineBound = 255;
    static constexpr int ModemCommandsKept = 1000;

    // Writes bytes to the line at once.
    void sendRaw(const QByteArray &bytes);
    // Closes the line (the other end sees a hang-up).
    void closeLine();

private:
    using Clock = std::chrono::steady_clock;
    struct Scheduled {
        Clock::time_point due;
        QByteArray bytes;
        bool connect = false;
    };

    bool startFd(int fd, int slave, const QString &path);
    void run();
    void onByte(uint8_t b);
    void onFrameByte(uint8_t b);
    void handleFrame(const QByteArray &frame);
    void onModemChar(uint8_t c);
    void handleModemLine(const QByteArray &line);
    void logModemCommand(const QString &command); // with m_lock held
    QByteArray modemResult(const QByteArray &code) const;
    void writeAll(const QByteArray &bytes);
    void closeFd();

    int m_fd = -1;
    // The slave end of the pseudo-terminal stays open until the double is destroyed or
    // started again: once the master closes, the device node goes, and holding the slave
    // keeps its number from being given to another pseudo-terminal meanwhile, so a port
    // that reopens the path after the line died finds nothing rather than another
    // process's double.
    int m_slave = -1;
    QString m_path;
    // The folder of the link to the terminal (made once, removed with the double).
    QString m_linkFolder;
    void releaseTerminal();
    std::thread m_thread;
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_closeRequest {false};

    // Guarded by the engine's m_lock, as is the modem state below (m_line and
    // m_plusCount excepted).
    int m_lineBaud = 0;
    int m_handled = 0;
    qint64 m_replyBytes = 0;
    QByteArray m_outbox; // bytes queued by other threads

    // Frame receiver (double's thread only).
    QByteArray m_frame;
    QByteArray m_heldReply; // a reply held until the next frame starts (Fault::heldToNext)
    Clock::time_point m_frameStart;
    Clock::time_point m_lastByte;

    // Modem.
    bool m_modem = false;
    bool m_connected = false;
    bool m_verbose = false;
    bool m_echo = false;
    bool m_escapeAnswered = true;
    bool m_answerEmpty = false;
    bool m_swallowCr = false;
    QByteArray m_dialCode = "1";
    int m_dialDelay = 20;
    int m_answerDelay = 20;
    QMap<QByteArray, QByteArray> m_results;
    QByteArray m_line;
    bool m_lineOverflow = false;
    int m_plusCount = 0;
    QStringList m_modemCommands;
    qint64 m_modemCommandCount = 0;
    std::deque<Scheduled> m_scheduled;
};

} // namespace testdouble
