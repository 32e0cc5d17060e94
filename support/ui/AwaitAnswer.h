#pragma once

#include <QByteArray>

#include <functional>

class QObject;

// A user command that waits for an asynchronous request's answer without holding the
// window thread: a local event loop leaves user input for later while the windows repaint
// and answer the window manager, with the busy pointer showing. For commands whose steps
// follow one another; a poll never waits this way, it takes its answer in its callback.
namespace AwaitAnswer {

// What a request's answer is given to: its status and the reply's bytes.
using Done = std::function<void(int status, const QByteArray &reply)>;

// Posts the request through `post`, which is given the done to pass on and returns what
// the posting call returned (non-zero: refused, and the wait ends at once with it). The
// wait ends with the answer, or with `goneStatus` when `guard` (the port that answers) is
// destroyed first. Returns the status; `reply`, when given, gets the bytes.
int Wait(const std::function<int(Done)> &post, QByteArray *reply = nullptr, QObject *guard = nullptr,
         int goneStatus = -1);

} // namespace AwaitAnswer
