#pragma once

// A controller double whose security block asks for a password, for the tests of the
// access gates against whole controllers.

#include "korvel/app/ControllerCommands.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/ScpDoubleEngine.h"

#include <QString>

#include <mutex>
#include <optional>

namespace cmdtest {

inline const QString kPassword = QStringLiteral("ABRE");
inline constexpr uint16_t kFreeMask = OperationBit::Reset; // only the reset needs no password

// The security side of a protected controller in front of a whole controller double:
// SCP 153 {96} answers the block with the free mask and the password's hash, 55h with
// that hash unlocks, 55h 00 00 re-locks with the mask given. Everything else goes to
// the controller double through an engine of its own.
class ProtectedController
{
public:
    ProtectedController(testdouble::ControllerDevice &device, testdouble::ScpDoubleEngine &outer, uint16_t hash)
        : m_hash(hash)
    {
        device.attach(m_inner);
        outer.setHandler([this](const testdouble::ScpRequest &r) { return answer(r); });
    }
    bool unlocked() const
    {
        std::lock_guard g(m_lock);
        return m_unlocked;
    }

private:
    std::optional<testdouble::ScpReply> answer(const testdouble::ScpRequest &r)
    {
        if (r.command == 153 && r.data.size() == 1 && uint8_t(r.data.at(0)) == 96) {
            QByteArray block(16, '\0');
            block[7] = char(kFreeMask & 0xFF);
            block[8] = char(kFreeMask >> 8);
            block[9] = char(m_hash & 0xFF);
            block[10] = char(m_hash >> 8);
            return testdouble::ScpReply{0, block};
        }
        if (r.command == 153 && r.data.size() == 5 && uint8_t(r.data.at(0)) == 0x55) {
            std::lock_guard g(m_lock);
            const uint16_t code = uint16_t(uint8_t(r.data.at(1)) | (uint8_t(r.data.at(2)) << 8));
            if (code == 0) {
                m_unlocked = false;
                return testdouble::ScpReply{0, {}};
            }
            if (code != m_hash)
                return testdouble::ScpReply{91, {}};
            m_unlocked = true;
            return testdouble::ScpReply{0, {}};
        }
        // The whole controller answers through its own engine; its reply frame is
        // taken apart again.
        const testdouble::ScpAnswer a = m_inner.answer(r.frame);
        if (a.bytes.size() < 6)
            return std::nullopt;
        return testdouble::ScpReply{uint8_t(a.bytes.at(3)), a.bytes.mid(4, uint8_t(a.bytes.at(2)))};
    }

    testdouble::ScpDoubleEngine m_inner;
    const uint16_t m_hash;
    mutable std::mutex m_lock;
    bool m_unlocked = false;
};

} // namespace cmdtest
