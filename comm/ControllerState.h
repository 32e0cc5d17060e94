#pragma once

#include <QByteArray>
#include <QObject>

// What the session knows of the controller at its station, kept once for every window
// rather than in a copy per window. It holds the identity the supervisor's poll reads
// (the controller's description, or its setup record where it has no description): a
// different one at the same station means another controller answers on the line, and
// IdentityChanged tells the windows to identify it again before they use what they
// keep of the former one.
class ControllerState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Takes the identity read at `station`. True, after IdentityChanged, when one was
    // kept for that station and this one differs; the first one read is kept.
    bool TakeIdentity(int station, const QByteArray &identity);
    // Nothing kept: the next identity read is taken as the controller's (the station
    // changed or stopped answering, and whoever watches it identifies it anew).
    void ForgetIdentity();
    bool IdentityKnown() const { return m_station != -1; }

signals:
    void IdentityChanged(int station);

private:
    int m_station = -1;
    QByteArray m_identity;
};
