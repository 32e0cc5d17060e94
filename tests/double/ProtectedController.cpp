/*
 * Puts a password layer between an outer protocol engine and a controller double. The outer
 * engine's handler passes requests to answer(), which handles the security block and the unlock
 * request itself and hands the rest to the inner engine attached to the device. The handler
 * captures this object, so the destructor has to clear it.
 */
#include "tests/double/ProtectedController.h"

namespace testdouble {

namespace {
constexpr int kServiceCode = 153;
constexpr uint8_t kSecurityBlock = 96;
constexpr uint8_t kUnlock = 0x55;
constexpr int kWrongPassword = 91;
} // namespace

ProtectedController::ProtectedController(ControllerDevice &device, ScpDoubleEngine &outer, uint16_t hash,
                                         uint16_t freeMask)
    : m_outer(outer), m_hash(hash), m_freeMask(freeMask)
{
    device.attach(m_inner);
    outer.setHandler([this](const ScpRequest &r) { return answer(r); });
}

ProtectedController::~ProtectedController()
{
    m_outer.setHandler({});
}

bool ProtectedController::unlocked() const
{
    std::lock_guard g(m_lock);
    return m_unlocked;
}

std::optional<ScpReply> ProtectedController::answer(const ScpRequest &r)
{
    // The hash and mask are const, so this branch needs no lock.
    if (r.command == kServiceCode && r.data.size() == 1 && uint8_t(r.data.at(0)) == kSecurityBlock) {
        QByteArray block(16, '\0');
        block[7] = char(m_freeMask & 0xFF);
        block[8] = char(m_freeMask >> 8);
        // Low byte first: a hash of 0x1234 gives 0x34 here and 0x12 in the next byte.
        block[9] = char(m_hash & 0xFF);
        block[10] = char(m_hash >> 8);
        return ScpReply{0, block};
    }
    // Only the exact length matches; a 55h request of another size goes on to the inner engine.
    if (r.command == kServiceCode && r.data.size() == 5 && uint8_t(r.data.at(0)) == kUnlock) {
        std::lock_guard g(m_lock);
        // The uint8_t casts prevent sign extension where char is signed; bytes 3 and 4 are not
        // looked at.
        const uint16_t code = uint16_t(uint8_t(r.data.at(1)) | (uint8_t(r.data.at(2)) << 8));
        // Tested before the hash, so zero locks whatever the hash is.
        if (code == 0) {
            m_unlocked = false;
            return ScpReply{0, {}};
        }
        // A wrong code leaves the state as it was, so an earlier unlock stays in force.
        if (code != m_hash)
            return ScpReply{kWrongPassword, {}};
        m_unlocked = true;
        return ScpReply{0, {}};
    }
    // The whole controller answers through its own engine.
    return replyOf(m_inner.answer(r.frame, r.client));
}

} // namespace testdouble
