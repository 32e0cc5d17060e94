#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <functional>
#include <memory>

#include <cerrno>

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A program a test starts beside itself (the controller double, the panel editor): it
// runs in a process group of its own, which the object ends whole when it goes, so that
// neither the program nor anything it started outlives the fixture, also after an early
// return or a failed assertion. Should the test process itself die (a crash, a time-out),
// the system ends the program with it. Every program a test starts goes through here, so
// that what they are given (their environment) is decided in one place.
class StartedProgram
{
public:
    StartedProgram() = default;
    ~StartedProgram() { stop(); }
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    // What a started program is given: the test's own environment, with the sanitizer
    // options the suite runs under.
    static QProcessEnvironment environment() { return QProcessEnvironment::systemEnvironment(); }

    // Starts `program` (after ending one this object started before); false when it did
    // not start within `timeoutMs`.
    bool start(const QString &program, const QStringList &arguments, int timeoutMs = 20000)
    {
        return start(program, arguments, environment(), timeoutMs);
    }
    // The same with an environment of the caller's, made from environment().
    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
               int timeoutMs = 20000)
    {
        stop();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        const pid_t parent = ::getpid();
        m_process->setChildProcessModifier([parent] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The test ended before the request above took hold.
            if (::getppid() != parent)
                ::_exit(127);
        });
        m_process->start(program, arguments);
        if (!m_process->waitForStarted(timeoutMs)) {
            m_process.reset();
            return false;
        }
        m_group = pid_t(m_process->processId());
        return true;
    }

    // Starts the controller double `program` for `generation` at `station` (`more` options
    // after those) and returns the device it says it serves; empty when it did not start
    // or say so in time.
    QString startDouble(const QString &program, int generation, int station, const QStringList &more = {})
    {
        if (!start(program, QStringList {QStringLiteral("--generation"), QString::number(generation),
                                         QStringLiteral("--station"), QString::number(station)}
                                + more))
            return {};
        return nextLine(QStringLiteral("serving ")).mid(8);
    }

    // Started and not yet stopped or killed here (it may have ended by itself).
    bool started() const { return m_process != nullptr; }
    bool running() const { return m_process && m_process->state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    // The program's process (its output, its exit); only after a start.
    QProcess &process() { return *m_process; }
    // What the program wrote on its error output so far (for a failure's message).
    QString errorOutput() { return m_process ? QString::fromUtf8(m_process->readAllStandardError()) : QString(); }

    // The next line the program prints that `wanted` accepts, read within `timeoutMs`
    // (the lines passed over are dropped); empty when none came.
    QString nextLine(const std::function<bool(const QString &)> &wanted, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (m_process && t.elapsed() < timeoutMs) {
            while (m_process->canReadLine()) {
                const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
                if (wanted(line))
                    return line;
            }
            if (!running() && !m_process->canReadLine())
                break;
            m_process->waitForReadyRead(100);
        }
        return {};
    }
    QString nextLine(const QString &head, int timeoutMs = 20000)
    {
        return nextLine([&head](const QString &line) { return line.startsWith(head); }, timeoutMs);
    }
    void writeLine(const QString &line)
    {
        if (!m_process)
            return;
        m_process->write((line + QLatin1Char('\n')).toUtf8());
        m_process->waitForBytesWritten(5000);
    }

    // Ends the program and its group: SIGTERM, then SIGKILL for what is left after
    // `graceMs`.
    void stop(int graceMs = 20000)
    {
        if (!m_process)
            return;
        if (running()) {
            signalGroup(SIGTERM);
            if (!m_process->waitForFinished(graceMs)) {
                signalGroup(SIGKILL);
                m_process->waitForFinished(5000);
            }
        }
        // What the program started and left behind in its group.
        signalGroup(SIGKILL);
        m_process.reset();
        m_group = 0;
    }
    // Ends it at once, as a crash or a pulled cable would.
    void kill()
    {
        if (!m_process)
            return;
        signalGroup(SIGKILL);
        m_process->waitForFinished(20000);
        m_process.reset();
        m_group = 0;
    }
    // Stops the program and lets it go on, as a controller busy for a moment is. A stop
    // takes hold only once a thread of the program has taken the signal and stopped the
    // others, which a busy machine may delay by tens of milliseconds while the program's
    // line thread goes on answering: pause(true) returns once the whole program is
    // stopped (or has ended), so that nothing sent afterwards is answered before
    // pause(false).
    void pause(bool paused)
    {
        signalGroup(paused ? SIGSTOP : SIGCONT);
        if (!paused || m_group <= 0)
            return;
        // Told when every thread has stopped; WNOWAIT leaves the state to QProcess's own
        // wait, and an end of the program ends the wait as well.
        siginfo_t info {};
        while (::waitid(P_PID, id_t(m_group), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
    }

private:
    void signalGroup(int sig)
    {
        if (m_group > 0)
            ::kill(-m_group, sig);
    }

    std::unique_ptr<QProcess> m_process;
    pid_t m_group = 0;
};
