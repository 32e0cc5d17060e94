#pragma once

#include "comm/TMplComPort.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// A write the controller did not confirm because its answer never came. The request went
// out and cannot be taken back: a controller that was only silent (frozen, its line held)
// carries it out when it answers again, perhaps long after the failure was shown. The
// window that wrote adds MayStillApplyText() to its failure and starts a watch: the value
// is read back until the controller answers, and what it then holds is shown, so that a
// late write (or force) is never carried out unannounced.
class UnconfirmedWrite : public QObject
{
    Q_OBJECT
public:
    // Pause between a read-back the line failed and the next one, in milliseconds.
    static constexpr int RetryMs = 1000;
    static constexpr int TextMayStillApply = 59742, TextHoldsNow = 59743;

    // Whether a failed write may still be carried out: the line failed (no answer, the line
    // gone) after the write was sent, rather than the controller refused it or the link
    // layer held it back.
    static bool MayStillApply(int status);
    // The sentence said after such a failure, in the user's language.
    static QString MayStillApplyText();
    // What the controller at `station` holds in `what` once it answered again.
    static QString HoldsNowText(int station, const QString &what, const QString &value);

    // Posts one read of the written value through the port's asynchronous path: 0 when
    // posted (`done` then gets the status and the reply), else the status.
    using Read = std::function<int(TMplComPort::AsyncDone done)>;
    // The value's text from a reply.
    using Shown = std::function<QString(const QByteArray &reply)>;
    // The value's text found by further work once the controller answered (run from the
    // event loop, not from within the answer's delivery): `show` takes it, or an empty
    // text when that work failed, and the watch then goes on.
    using ShownLater = std::function<void(const QByteArray &reply, std::function<void(const QString &)> show)>;

    // Watches one write into `what` of the controller at `station`, for as long as `owner`
    // lives: the read is posted again RetryMs after each failed one until one is answered;
    // its value is then shown (HoldsNowText) and the watch ends. Null when nothing can be
    // read.
    static UnconfirmedWrite *Watch(QObject *owner, TMplComPort *port, int station, const QString &what, Read read,
                                   Shown shown);

    // The watch of a write of `size` bytes at `address` of the controller's memory, shown
    // in hexadecimal.
    static UnconfirmedWrite *WatchMemory(QObject *owner, TMplComPort *port, int station, uint16_t address, int size);

    // Watch() whose text is found by ShownLater: the value's text, or with `wholeSentence`
    // the whole answer said (for a state that reads as its own sentence).
    static UnconfirmedWrite *WatchThen(QObject *owner, TMplComPort *port, int station, const QString &what, Read read,
                                       ShownLater shown, bool wholeSentence = false);

    // The text shown when the controller answered; empty before.
    const QString &Answer() const { return m_answer; }

signals:
    // The controller answered the read-back: `text` is what was shown.
    void answered(const QString &text);

private:
    UnconfirmedWrite(QObject *owner, TMplComPort *port, int station, const QString &what, Read read, Shown shown);
    void attempt();
    void finish(const QString &value);

    TMplComPort *m_port;
    int m_station;
    QString m_what;
    Read m_read;
    Shown m_shown;
    ShownLater m_shownLater;
    bool m_wholeSentence = false;
    QTimer *m_timer;
    bool m_pending = false;
    QString m_answer;
};
