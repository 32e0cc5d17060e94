#pragma once

#include <QByteArray>

#include <cstdint>

class TMplComPort;
struct PlcIdentStruct;

// The requests of the module windows' openings and user commands: each is posted to the
// port's worker and waited for in a local event loop that leaves user input for later
// (TMplComPort::Await), so the window thread goes on painting and answering the window
// manager while the controller is slow or silent. Status and bytes are those of the
// port's synchronous calls. A poll never comes here: it takes its answer as an event.
namespace ModuleLine {

// A service request (command 140): `request` without its count byte; a negative
// sub-function sends its bytes as they are. `reply` (when given) gets what came back, at
// most `replySize` bytes, and is left as it was on failure.
int Service(TMplComPort *port, int station, int subFunction, const QByteArray &request, QByteArray *reply,
            int replySize);
int ReadMemory(TMplComPort *port, int station, uint16_t address, int n, uint8_t *buffer);
int WriteMemory(TMplComPort *port, int station, uint16_t address, int n, const uint8_t *data);
// The generation code into ident.generation (0 on failure).
int ReadDeviceGeneration(TMplComPort *port, int station, PlcIdentStruct &ident);
// The third generation's description record (TController::ReadGIIIDescription).
int ReadGIIIDescription(TMplComPort *port, int station, QByteArray &record);

} // namespace ModuleLine
