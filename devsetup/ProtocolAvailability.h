#pragma once

#include <QByteArray>
#include <QStringList>

// Which serial protocols a device port can run, from the capability byte that one of
// two record kinds carries for the port, and the protocol lists the setup windows build
// from it: only the available protocols, in table order.
enum class ProtocolSource {
    GIISetup,    // 136-byte second-generation setup record; ports 0..2
    Description, // 64-byte device description of the later generations; ports -1..2
};

// The port's capability byte widened as the record kind says; -1 when the record has
// no such port (or is too short to hold it).
int ProtocolCapability(ProtocolSource source, const QByteArray &record, int port);

bool ProtocolAvailableOnPort(int code, const QByteArray &giiSetup, int port);
bool ProtocolAvailableInDescription(int code, const QByteArray &description, int port);
bool ProtocolAvailable(ProtocolSource source, int code, const QByteArray &record, int port);

// The code shown at `position` of the port's list; 10 when no available protocol sits
// there (position -1, no choice, included).
int ProtocolAtListPosition(ProtocolSource source, int position, const QByteArray &record, int port);
// The position of `code` in the port's list; -1 when the port cannot run it.
int ListPositionOfProtocol(ProtocolSource source, int code, const QByteArray &record, int port);
// The texts of the port's list, in order.
QStringList ProtocolListTexts(ProtocolSource source, const QByteArray &record, int port);
