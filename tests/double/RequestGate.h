#pragma once

#include "tests/double/ScpDoubleEngine.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace testdouble {

// A controller frozen at an exact request: the double's serving thread waits on the
// requests a test picks until the test opens the gate, and then answers them as the
// wrapped handler does (what the PC sent meanwhile waits in the line, carried out in order).
class RequestGate
{
public:
    using Match = std::function<bool(const ScpRequest &)>;

    // A handler that holds every request `held` accepts until open(), then answers as `inner`.
    static ScpDoubleEngine::Handler hold(std::shared_ptr<RequestGate> gate, Match held,
                                         ScpDoubleEngine::Handler inner)
    {
        return [gate = std::move(gate), held = std::move(held), inner = std::move(inner)](const ScpRequest &r) {
            if (held(r)) {
                std::unique_lock<std::mutex> l(gate->m_lock);
                gate->m_changed.wait(l, [&] { return gate->m_open; });
            }
            return inner(r);
        };
    }

    void open()
    {
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace testdouble
