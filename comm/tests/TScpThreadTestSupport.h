/*
 * Lets worker tests run without a serial line: requests pass through the real layer and worker and
 * end in a link whose behaviour is set by a state object shared with the test. The factory hands
 * that state to each link it makes, so a test sets results before posting and reads back what the
 * link recorded. The window stub completes asynchronous requests by passing the finished package
 * back to the layer. The last function builds a handler that answers from the controller double.
 */
#pragma once

// A stand-in link for the worker tests and a main window that forwards 49555.

#include "comm/TScpThread.h"
#include "comm/TScpThreadLayer.h"
#include "comm/TScpDataPack.h"
#include "platform/MessageEvent.h"
#include "tests/double/NetControllerDouble.h"

#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace socktest {

// Touched by both the test thread and the worker: lock guards opened, timingsSeen and held, while
// the atomics are read without it. The handler has no guard, so set it while no transaction is
// running.
struct FakeLinkState
{
    std::mutex lock;
    std::vector<QString> opened;
    std::vector<ScpLinkTimings> timingsSeen;
    // While held, transactions wait in the worker until released.
    bool held = false;
    std::condition_variable gate;
    std::atomic<int> finished{0}; // transactions that returned
    std::atomic<int> modemState{0};
    std::atomic<int> commands{0};
    std::atomic<QThread *> thread{nullptr};
    // Result of a raw frame exchange; 0 echoes the frame as the reply.
    std::atomic<int> rawResult{0};
    ScpLinkStatistics stats;
    std::atomic<int> maxFrame{249}; // MAX_DATA_FRAME_LEN the link reports

    void hold()
    {
        std::lock_guard<std::mutex> l(lock);
        held = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> l(lock);
            held = false;
        }
        // Notified after the lock is dropped, so the woken worker can take it at once. The wait
        // has no time limit: a held transaction stays in the worker until this runs.
        gate.notify_all();
    }
    // Answers a transaction; without it the request data is echoed.
    std::function<int(int station, int command, const QByteArray &req, QByteArray &reply)> handler;
};

class FakeLink : public TScpLink
{
public:
    // Records the thread that runs the factory, which lets a test tell whether the link was made
    // on the worker.
    explicit FakeLink(std::shared_ptr<FakeLinkState> s) : m_s(std::move(s)) { m_s->thread = QThread::currentThread(); }

    int OpenLink(const QString &file) override
    {
        std::lock_guard<std::mutex> l(m_s->lock);
        m_s->opened.push_back(file);
        return file.endsWith(QStringLiteral("bad")) ? 19013 : 0;
    }
    int CloseLink() override { return 0; }
    int ExecuteCommand(int station, int command, const uint8_t *request, int &count, uint8_t *reply,
                       int replySize) override
    {
        ++m_s->commands;
        {
            // Timings are recorded before the wait, so a test can inspect them while the
            // transaction is held. The lock ends with this block, leaving the handler free to take
            // it.
            std::unique_lock<std::mutex> l(m_s->lock);
            m_s->timingsSeen.push_back(m_timings);
            m_s->gate.wait(l, [this] { return !m_s->held; });
        }
        // The destructor counts the transaction on every way out, including an exception thrown by
        // the handler.
        struct Finish {
            FakeLinkState &s;
            ~Finish() { ++s.finished; }
        } finish {*m_s};
        const QByteArray req(reinterpret_cast<const char *>(request), count);
        QByteArray out = req;
        int r = 0;
        if (m_s->handler)
            r = m_s->handler(station, command, req, out);
        if (r != 0)
            return r;
        // An oversized reply is refused whole: 5 bytes for a 4-byte buffer give 19100, with reply
        // and count untouched.
        if (out.size() > replySize)
            return 19100;
        std::memcpy(reply, out.constData(), size_t(out.size()));
        count = int(out.size());
        return 0;
    }
    int ExecuteRawFrame(const uint8_t *frame, int &length, uint8_t *reply, int replySize) override
    {
        // A failure leaves the length as it came, like the frame layer does.
        if (m_s->rawResult != 0)
            return m_s->rawResult;
        // Clipped, not refused: a 9-byte frame comes back as 9 bytes in a 64-byte buffer but as 4
        // in a 4-byte one.
        length = std::min(length, replySize);
        std::memcpy(reply, frame, size_t(length));
        return 0;
    }
    void SetDeviceId(const uint8_t *) override {}
    void ResetStatistics() override {}
    const ScpLinkStatistics *Statistics() const override { return &m_s->stats; }
    int MaxDataFrameLen() const override { return m_s->maxFrame; }
    ScpLinkTimings Timings() const override { return m_timings; }
    void SetTimings(const ScpLinkTimings &t) override { m_timings = t; }
    int ReadSettings(const QString &, ScpCommSettings &record) override
    {
        record = ScpCommSettings::Defaults();
        record.pcpsScpRespTmo = 123;
        return 0;
    }
    int WriteSettings(const QString &, const ScpCommSettings &) override { return 0; }
    int ValidateSettings(const ScpCommSettings &) override { return 0; }
    int LoadSettings(const QString &) override { return 0; }
    int ResetPort() override { return 0; }
    int Dial(const QString &) override { return 0; }
    int HangUp() override { return 0; }
    int CheckModem() override { return 0; }
    int ResetModem() override { return 0; }
    int PollModem(bool &connected) override
    {
        connected = true;
        return 0;
    }
    bool RtsState() const override { return false; }
    int SetRts(bool) override { return 0; }
    int ModemState() const override { return m_s->modemState; }
    int SetModemState(int state) override
    {
        m_s->modemState = state;
        if (OnModemState)
            OnModemState(state);
        return 0;
    }
    int SetAnswerMode(bool) override { return 0; }

private:
    std::shared_ptr<FakeLinkState> m_s;
    // Kept per link, not in the shared state: a newly made link starts from the defaults again.
    ScpLinkTimings m_timings = ScpCommSettings::Defaults().Timings();
};

inline TScpThread::LinkFactory fakeFactory(const std::shared_ptr<FakeLinkState> &s)
{
    // Captured by value, so the state lives as long as the factory or a link still holds it.
    return [s] { return std::unique_ptr<TScpLink>(new FakeLink(s)); };
}

// The main window: forwards asynchronous completions to the layer and keeps every
// other message.
class MainWindowStub : public QObject
{
public:
    TScpThreadLayer *layer = nullptr;
    std::vector<std::pair<int, qint64>> messages; // message, lParam
    std::vector<qint64> wParams;                   // of the same messages
    int completions = 0;
    std::vector<int> handlerResults; // what HandleAsyncReply returned, in order

    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        // Without a layer a completion is kept as an ordinary message, and its package is not
        // handed back.
        if (m->message() == TScpThread::MsgRequestDone && layer) {
            ++completions;
            handlerResults.push_back(layer->HandleAsyncReply(reinterpret_cast<TScpDataPack *>(m->lParam())));
        } else {
            messages.push_back({m->message(), m->lParam()});
            wParams.push_back(m->wParam());
        }
        return true;
    }
};

// An SCP frame-level stand-in: runs each transaction through the controller double's
// answer (faults included) and maps what comes back to the frame layer's results.
inline std::function<int(int, int, const QByteArray &, QByteArray &)>
doubleHandler(testdouble::NetControllerDouble *dbl)
{
    return [dbl](int station, int command, const QByteArray &req, QByteArray &reply) {
        int delay = 0;
        bool close = false;
        const QByteArray out = dbl->answer(testdouble::buildRequestFrame(station, command, req), delay, close);
        if (close)
            return 19405;
        if (out.isEmpty())
            return 19105;
        if (uint8_t(out[0]) != 0x5A)
            return 19108;
        // Six bytes surround the data, so 3 data bytes make a 9-byte answer. The minimum size is
        // tested first because out[2] must exist before it is read.
        if (out.size() < 6 || out.size() != uint8_t(out[2]) + 6)
            return 19105;
        // The checksum takes the last two bytes, low byte first: in a 9-byte answer sumAt is 7,
        // and 28 FF there reads as 0xFF28. The start byte at index 0 stays out of the sum.
        const int sumAt = int(out.size()) - 2;
        if (SetupBaseChecksum(out, 1, sumAt - 1) != uint16_t(uint8_t(out[sumAt]) | (uint8_t(out[sumAt + 1]) << 8)))
            return 19107;
        // A non-zero status byte becomes the result as it is, 1 to 255, and reply keeps what the
        // caller put in.
        if (uint8_t(out[3]) != 0)
            return int(uint8_t(out[3]));
        reply = out.mid(4, uint8_t(out[2]));
        return 0;
    };
}

} // namespace socktest
