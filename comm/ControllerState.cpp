/*
 * Keeps the last station and identity read, and signals a replacement only after storing it, so
 * slots see the new state.
 */
#include "comm/ControllerState.h"

bool ControllerState::TakeIdentity(int station, const QByteArray &identity)
{
    const bool changed = m_station == station && station != -1 && identity != m_identity;
    m_station = station;
    m_identity = identity;
    if (changed)
        emit IdentityChanged(station);
    return changed;
}

void ControllerState::ForgetIdentity()
{
    m_station = -1;
    m_identity.clear();
}
