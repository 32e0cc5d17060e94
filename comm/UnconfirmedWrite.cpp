#include "comm/UnconfirmedWrite.h"

#include "comm/PortFailureText.h"
#include "comm/ScpStatus.h"
#include "support/Texts.h"

#include <QPointer>
#include <QTimer>

bool UnconfirmedWrite::MayStillApply(int status)
{
    // A request the link layer held back (the line out of step) never left.
    return status != ScpStatus::NotSentOutOfStep && PortFailureText::isLinkFailure(status);
}

QString UnconfirmedWrite::MayStillApplyText()
{
    QString text = LoadText(TextMayStillApply);
    StripMessageKind(text);
    return text;
}

QString UnconfirmedWrite::HoldsNowText(int station, const QString &what, const QString &value)
{
    QString text = LoadText(TextHoldsNow);
    StripMessageKind(text);
    return text.arg(station).arg(what, value);
}

UnconfirmedWrite *UnconfirmedWrite::Watch(QObject *owner, TMplComPort *port, int station, const QString &what,
                                          Read read, Shown shown)
{
    if (!owner || !port || !read)
        return nullptr;
    auto *watch = new UnconfirmedWrite(owner, port, station, what, std::move(read), std::move(shown));
    watch->attempt();
    return watch;
}

UnconfirmedWrite::UnconfirmedWrite(QObject *owner, TMplComPort *port, int station, const QString &what, Read read,
                                   Shown shown)
    : QObject(owner)
    , m_port(port)
    , m_station(station)
    , m_what(what)
    , m_read(std::move(read))
    , m_shown(std::move(shown))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(RetryMs);
    connect(m_timer, &QTimer::timeout, this, &UnconfirmedWrite::attempt);
}

void UnconfirmedWrite::attempt()
{
    if (m_pending || !m_answer.isEmpty())
        return;
    // The port component delivers the answer as an event; this object may be gone by then.
    QPointer<UnconfirmedWrite> self(this);
    m_pending = true;
    const int posted = m_read([self](int status, const QByteArray &reply) {
        if (!self)
            return;
        self->m_pending = false;
        if (status != 0) {
            // Silent still, or refused: the next read-back is tried a moment later. A read
            // sent after the write reaches the controller after it, so the first one
            // answered shows the value with the write carried out or not.
            self->m_timer->start();
            return;
        }
        if (self->m_shownLater) {
            // Further requests wait for the answer's delivery to end.
            self->m_pending = true;
            QTimer::singleShot(0, self.data(), [self, reply] {
                self->m_shownLater(reply, [self](const QString &value) {
                    if (!self)
                        return;
                    // No text: the further work did not get its answer; the watch goes on.
                    if (value.isEmpty()) {
                        self->m_pending = false;
                        self->m_timer->start();
                        return;
                    }
                    self->finish(value);
                });
            });
            return;
        }
        self->finish(self->m_shown ? self->m_shown(reply) : QString::fromLatin1(reply.toHex(' ')));
    });
    if (posted != 0) {
        m_pending = false;
        m_timer->start();
    }
}

UnconfirmedWrite *UnconfirmedWrite::WatchThen(QObject *owner, TMplComPort *port, int station, const QString &what,
                                              Read read, ShownLater shown, bool wholeSentence)
{
    if (!owner || !port || !read)
        return nullptr;
    auto *watch = new UnconfirmedWrite(owner, port, station, what, std::move(read), {});
    watch->m_shownLater = std::move(shown);
    watch->m_wholeSentence = wholeSentence;
    watch->attempt();
    return watch;
}

void UnconfirmedWrite::finish(const QString &value)
{
    m_pending = false;
    m_answer = m_wholeSentence ? value : HoldsNowText(m_station, m_what, value);
    const QString text = m_answer;
    QPointer<UnconfirmedWrite> self(this);
    emit answered(text);
    ShowMessageBox(text, MkWaw, MbFlags::DefButton1);
    if (self)
        deleteLater();
}

UnconfirmedWrite *UnconfirmedWrite::WatchMemory(QObject *owner, TMplComPort *port, int station, uint16_t address,
                                                int size)
{
    const QString what = QString::asprintf("%04Xh", unsigned(address));
    return Watch(
        owner, port, station, what,
        [port, station, address, size](TMplComPort::AsyncDone done) {
            return port->ReadMemoryAsync(station, address, size, std::move(done));
        },
        [](const QByteArray &reply) { return QString::fromLatin1(reply.toHex(' ').toUpper()); });
}
