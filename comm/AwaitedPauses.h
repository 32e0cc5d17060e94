#pragma once

#include <QPointer>

#include <functional>
#include <initializer_list>
#include <vector>

class TMplComPort;

// While one lives, the pauses of the access objects it is given (a command area polled
// for its answer, a file-system request polled, a mode switch waiting for the device)
// wait in the port component's local event loop, as the requests of a
// TMplComPort::AwaitScope do, instead of sleeping on the thread: a user command's steps
// leave the windows painting. A pause its owner has set stays as it is. `owner` (when
// given) is what frees the access objects: once it has gone, they are not touched again.
class AwaitedPauses
{
public:
    using Pause = std::function<void(int ms)>;

    AwaitedPauses(TMplComPort *port, std::initializer_list<Pause *> pauses, QObject *owner = nullptr);
    ~AwaitedPauses();
    AwaitedPauses(const AwaitedPauses &) = delete;
    AwaitedPauses &operator=(const AwaitedPauses &) = delete;

    // Waits `ms` in `port`'s local event loop; nothing once the component has gone.
    static void Wait(const QPointer<TMplComPort> &port, int ms);

private:
    std::vector<Pause *> m_set;
    QPointer<QObject> m_owner;
    bool m_owned = false;
};
