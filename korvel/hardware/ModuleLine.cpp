/*
 * Runs the port's asynchronous requests as calls that return a status. Each function hands Await a
 * starter that passes on the completion callback, collects any answer in a local array and copies
 * it out only on status 0. A null port gives -1 before anything is sent.
 */
#include "korvel/hardware/ModuleLine.h"

#include "comm/DeviceRecords.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"

#include <algorithm>

namespace ModuleLine {

int Service(TMplComPort *port, int station, int subFunction, const QByteArray &request, QByteArray *reply,
            int replySize)
{
    if (!port)
        return -1;
    QByteArray bytes;
    const int r = port->Await(
        [&](TMplComPort::AsyncDone done) {
            // Without a reply buffer the request asks for 0 bytes back.
            return port->ServiceRequestAsync(station, subFunction, request, reply ? replySize : 0, std::move(done));
        },
        &bytes);
    if (r == 0 && reply)
        *reply = bytes;
    return r;
}

int ReadMemory(TMplComPort *port, int station, uint16_t address, int n, uint8_t *buffer)
{
    if (!port)
        return -1;
    QByteArray bytes;
    const int r = port->Await(
        [&](TMplComPort::AsyncDone done) { return port->ReadMemoryAsync(station, address, n, std::move(done)); },
        &bytes);
    // At most n bytes are copied. A shorter answer with status 0 leaves the rest of the buffer as
    // it was, so the caller should initialise it.
    if (r == 0)
        std::copy(bytes.constBegin(), bytes.constBegin() + std::min(int(bytes.size()), n), buffer);
    return r;
}

int WriteMemory(TMplComPort *port, int station, uint16_t address, int n, const uint8_t *data)
{
    if (!port)
        return -1;
    // QByteArray takes a negative length as a request to measure the data up to a zero byte, so n
    // is held at 0 or above.
    const QByteArray bytes(reinterpret_cast<const char *>(data), std::max(n, 0));
    return port->Await([&](TMplComPort::AsyncDone done) {
        return port->WriteMemoryAsync(station, address, bytes, std::move(done));
    });
}

int ReadDeviceGeneration(TMplComPort *port, int station, PlcIdentStruct &ident)
{
    // Cleared before the port test, so that no earlier generation survives any failure.
    ident.generation = 0;
    if (!port)
        return -1;
    QByteArray generation;
    const int r = port->Await(
        [&](TMplComPort::AsyncDone done) {
            // Await collects bytes while this request reports a number, so the code is wrapped as
            // a single byte and unwrapped below as unsigned; only its low 8 bits are kept.
            return port->ReadDeviceGenerationAsync(station, [done = std::move(done)](int status, int code) {
                done(status, QByteArray(1, char(code)));
            });
        },
        &generation);
    if (r == 0 && !generation.isEmpty())
        ident.generation = uint8_t(generation.at(0));
    return r;
}

int ReadGIIIDescription(TMplComPort *port, int station, QByteArray &record)
{
    if (!port)
        return -1;
    // Must live until Await returns, as the request is started through it.
    TController controller(port);
    QByteArray bytes;
    const int r = port->Await(
        [&](TMplComPort::AsyncDone done) { return controller.ReadGIIIDescriptionAsync(station, std::move(done)); },
        &bytes);
    if (r == 0)
        record = bytes;
    return r;
}

} // namespace ModuleLine
