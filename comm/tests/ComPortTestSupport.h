#pragma once

// A port component on a pseudo-terminal served by a controller model, for the port
// component and supervisor tests.

#include "comm/SerialDeviceMap.h"
#include "comm/TMplComPort.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "comm/tests/TScpThreadTestSupport.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/ControllerModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace comptest {

using namespace socktest;
using testdouble::ControllerModel;

inline constexpr int kSerialPort = 7;

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QString &body)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(body.toUtf8());
    return path;
}

// Time-outs a loaded machine keeps; only failing exchanges wait them out.
inline QString portSection(int maxFrame)
{
    return QStringLiteral("[PC_PORT_SESSION]\r\npcpsPort=%1\r\npcpsBaud=115200\r\npcpsDlyStartTransmition=0\r\n"
                          "pcpsScpRespTmo=1000\r\npcpsScpConexTmo=1000\r\npcpsScpInterCharTmo=300\r\n"
                          "pcpsRespThreadTmo=5000\r\npcpsScpComRetry=1\r\nMAX_DATA_FRAME_LEN=%2\r\n")
        .arg(kSerialPort)
        .arg(maxFrame);
}

// The requests of one command the double took, in order.
inline QList<testdouble::ScpRequest> requestsOf(const testdouble::ScpDoubleEngine &dbl, int command)
{
    QList<testdouble::ScpRequest> out;
    for (const auto &r : dbl.requests())
        if (r.command == command)
            out.append(r);
    return out;
}

// A port component on a pseudo-terminal whose other end a controller of one
// generation serves.
struct SerialPort
{
    QTemporaryDir dir;
    testdouble::ControllerDouble dbl;
    ControllerModel model;
    MainWindowStub window;
    std::unique_ptr<TMplComPort> port;
    QString file;

    explicit SerialPort(int generation, int maxFrame = 249, int station = 1) : model(generation)
    {
        app();
        model.attach(dbl);
        dbl.setStation(station);
        if (!dbl.start())
            return;
        SerialDeviceMap::setDevicePath(kSerialPort, dbl.devicePath());
        file = writeFile(dir, QStringLiteral("PORT.PSF"), portSection(maxFrame));
        port = std::make_unique<TMplComPort>(&window, file);
        window.layer = port.get();
    }
    ~SerialPort()
    {
        port.reset();
        dbl.stop();
        SerialDeviceMap::clear();
    }
    bool open() { return port && port->Open(file) == 0 && port->PortState() == TMplComPort::PortReady; }
};

} // namespace comptest
