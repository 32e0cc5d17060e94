#pragma once

#include "tests/double/ControllerDevice.h"
#include "tests/double/ScpDoubleEngine.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace testdouble {

// The security side of a protected controller in front of a whole controller double:
// SCP 153 {96} answers the security block with the operations free without a password
// and the password's hash, 55h with that hash unlocks, 55h 00 00 re-locks. Everything
// else goes to the controller double through an engine of its own.
class ProtectedController
{
public:
    ProtectedController(ControllerDevice &device, ScpDoubleEngine &outer, uint16_t hash, uint16_t freeMask);
    // The engine answers on its own again: a request still on the line when the guard
    // goes never reaches it.
    ~ProtectedController();
    ProtectedController(const ProtectedController &) = delete;
    ProtectedController &operator=(const ProtectedController &) = delete;

    bool unlocked() const;
    // The answer of the guarded controller to one request.
    std::optional<ScpReply> answer(const ScpRequest &r);

private:
    ScpDoubleEngine &m_outer;
    ScpDoubleEngine m_inner;
    const uint16_t m_hash;
    const uint16_t m_freeMask;
    mutable std::mutex m_lock;
    bool m_unlocked = false;
};

} // namespace testdouble
