/*
 * Builds the request for a command that fits one frame, hands it to SendCommand and reads its
 * status. The length argument of SendCommand works both ways: the request's length goes in, and
 * the reply's length comes back. The file and service commands share SendPacketCommand, while the
 * generation and presence checks build on PingStation, whose kUnknownCommand they take as an
 * answer and not as a failure.
 */
#include "comm/TMplComPort.h"

#include "comm/TMplComPortFrames.h"

#include "comm/DeviceRecords.h"

// The commands of one frame: information blocks, the file and service commands, the
// generation and the presence check.

using namespace mplport;

// A replyLength of 0 succeeds without sending anything. The length that comes back in n is not
// passed on, so the caller learns the status alone.
int TMplComPort::ReadInfoBlock(int station, int infoCode, bool async, int replyLength, uint8_t *buffer,
                               int parameter)
{
    if (replyLength == 0)
        return 0;
    const uint8_t request[2] = {uint8_t(infoCode), uint8_t(parameter)};
    int n = 2;
    return SendCommand(station, kInfoBlock, async, replyLength, buffer, n, request);
}

// packet is counted: its first byte tells how many follow. With subFunction 5 and a packet of {2,
// a, b} the request is 5, a, b and n is 3.
int TMplComPort::SendPacketCommand(int station, int command, int subFunction, bool async, int &replyLength,
                                   uint8_t *buffer, const uint8_t *packet)
{
    // Large enough for the longest case, the subfunction byte and the 255 bytes a packet can
    // count.
    uint8_t request[256];
    int n = 0;
    const int count = packet ? packet[0] : 0;
    if (subFunction >= 0) {
        request[n++] = uint8_t(subFunction);
        if (count > 0)
            std::memcpy(request + n, packet + 1, size_t(count));
        n += count;
    } else {
        if (!packet)
            return InvalidCommand;
        std::memcpy(request, packet + 1, size_t(count));
        n = count;
    }
    const int r = SendCommand(station, command, async, replyLength, buffer, n, request);
    // For an async call n does not yet hold the reply's length, so replyLength stays as it was.
    if (r == 0 && !async)
        replyLength = n;
    return r;
}

int TMplComPort::SendFileCommand(int station, int subFunction, bool async, int &replyLength, uint8_t *buffer,
                                 const uint8_t *packet)
{
    return SendPacketCommand(station, kFileCommand, subFunction, async, replyLength, buffer, packet);
}

int TMplComPort::SendServiceCommand(int station, int subFunction, bool async, int &replyLength, uint8_t *buffer,
                                    const uint8_t *packet)
{
    return SendPacketCommand(station, kServiceCommand, subFunction, async, replyLength, buffer, packet);
}

int TMplComPort::ServiceRequest(int station, int subFunction, const QByteArray &request, QByteArray *reply,
                                int replySize)
{
    // With the subfunction byte in front, 254 bytes make a request of 255.
    if (request.size() > 254)
        return -1;
    QByteArray packet;
    packet.append(char(request.size())).append(request);
    QByteArray buffer(std::max(replySize, 1), '\0');
    int length = replySize;
    const int r = SendServiceCommand(station, subFunction, false, length, reinterpret_cast<uint8_t *>(buffer.data()),
                                     reinterpret_cast<const uint8_t *>(packet.constData()));
    // On success the reply is cut to the length received; on failure it is emptied, so no old
    // bytes remain in it.
    if (reply)
        *reply = r == 0 ? buffer.left(std::clamp(length, 0, replySize)) : QByteArray();
    return r;
}

// Generation stays 0 on failure, so a caller can tell that none was found.
int TMplComPort::ReadDeviceGeneration(int station, PlcIdentStruct &ident)
{
    ident.generation = 0;
    int r = PingStation(station);
    if (r == kUnknownCommand) {
        ident.generation = GenerationGI;
        return 0;
    }
    if (r != 0)
        return r;
    uint8_t description[kDescriptionSize] = {};
    int n = 0;
    r = SendCommand(station, kDescription, false, kDescriptionSize, description, n, nullptr);
    if (r == kUnknownCommand) {
        ident.generation = GenerationGII;
        return 0;
    }
    if (r != 0)
        return r;
    ident.generation = generationOfDescription(QByteArray(reinterpret_cast<const char *>(description), kDescriptionSize));
    return 0;
}

// Returns the raw status, kUnknownCommand included, because ReadDeviceGeneration needs to tell it
// from 0.
int TMplComPort::PingStation(int station, int)
{
    int n = 0;
    return SendCommand(station, kStatusProbe, false, 0, nullptr, n, nullptr);
}

int TMplComPort::CheckStation(int station)
{
    const int r = PingStation(station);
    return r == kUnknownCommand ? 0 : r;
}

int TMplComPort::ConnectStation(int station, int)
{
    return CheckStation(station);
}
