/*
 * Turns a callback-style request into a blocking call. Wait posts the request with a callback that
 * fills a shared record, then runs a local event loop until that callback or the guard's
 * destruction quits it.
 */
#include "support/ui/AwaitAnswer.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>

#include <memory>

namespace AwaitAnswer {

int Wait(const std::function<int(Done)> &post, QByteArray *reply, QObject *guard, int goneStatus)
{
    struct Answer
    {
        bool done = false;
        int status = 0;
        QByteArray bytes;
        QEventLoop *loop = nullptr;
    };
    // Shared with the callback, which may outlive this call: an answer arriving after the guard
    // ended the wait still has a record to write to.
    auto answer = std::make_shared<Answer>();
    const int r = post([answer](int status, const QByteArray &bytes) {
        if (answer->done)
            return;
        answer->done = true;
        answer->status = status;
        answer->bytes = bytes;
        if (answer->loop)
            answer->loop->quit();
    });
    if (r != 0)
        return r;
    // A callback already run inside `post` needs no loop, and its quit would have come too early.
    if (!answer->done) {
        QEventLoop loop;
        answer->loop = &loop;
        QMetaObject::Connection gone;
        if (guard)
            gone = QObject::connect(guard, &QObject::destroyed, &loop, &QEventLoop::quit);
        const bool pointer = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
        if (pointer)
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (pointer)
            QGuiApplication::restoreOverrideCursor();
        // A late answer must not reach the loop, which dies with this block.
        answer->loop = nullptr;
        if (gone)
            QObject::disconnect(gone);
        if (!answer->done)
            return goneStatus;
    }
    if (reply)
        *reply = answer->bytes;
    return answer->status;
}

} // namespace AwaitAnswer
