#pragma once

#include "devsetup/DatagramLink.h"

#include <QEventLoop>
#include <QTimer>

// The waiter a window hands to its datagram client: runs a local event loop (the
// window keeps its buttons disabled meanwhile) until `done` holds or the bound passes,
// looking at `done` again on every `signal` of `sender`.
template <class Sender, class Signal>
ReplyWaiter EventLoopWaiter(Sender *sender, Signal signal)
{
    return [sender, signal](const std::function<bool()> &done, int timeoutMs) {
        if (done())
            return true;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(sender, signal, &loop, [&] {
            if (done())
                loop.quit();
        });
        timer.start(timeoutMs);
        loop.exec();
        return done();
    };
}
