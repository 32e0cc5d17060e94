/*
 * Builds a serial port and its controller over a started device double, so tests can open the port
 * and then read back the requests the double received. The constructor maps the port number to the
 * double's device path before the port is made from a settings file in the temporary directory.
 */
#pragma once

// A port component on a pseudo-terminal whose other end an operator-panel double serves.

#include "OmbrelTestSupport.h"

#include "comm/TController.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "tests/double/PanelDevice.h"

#include <memory>

struct PanelOnPty {
    QTemporaryDir dir;
    testdouble::ControllerDouble dbl;
    testdouble::PanelDevice panel;
    socktest::MainWindowStub window;
    std::unique_ptr<TMplComPort> port;
    std::unique_ptr<TController> controller;
    QString file;

    explicit PanelOnPty(const testdouble::PanelDevice::Config &config) : panel(config)
    {
        socktest::app();
        panel.attach(dbl);
        dbl.setStation(accesstest::kStation);
        // A double that fails to start leaves port and controller null, so open() returns false.
        if (!dbl.start())
            return;
        SerialDeviceMap::setDevicePath(accesstest::kPortNumber, dbl.devicePath());
        file = accesstest::writeFile(dir, QStringLiteral("PORT.PSF"),
                                     accesstest::portSettings(accesstest::kPortNumber, 1));
        port = std::make_unique<TMplComPort>(&window, file);
        window.layer = port.get();
        controller = std::make_unique<TController>(port.get());
        accesstest::noWaits(*controller);
    }
    // The controller holds a raw pointer to the port, so it goes first; both go before the double
    // stops serving the device.
    ~PanelOnPty()
    {
        controller.reset();
        port.reset();
        dbl.stop();
        SerialDeviceMap::clear();
    }
    bool open() { return port && port->Open(file) == 0 && port->PortState() == TMplComPort::PortReady; }
    QList<testdouble::ScpRequest> requestsOf(int command) const { return comptest::requestsOf(dbl, command); }
};

// A password block of four decimal texts.
inline QByteArray passwordBlock(const char *a, const char *b, const char *c, const char *d)
{
    QByteArray block;
    // Each text fills five bytes, zero-padded or cut: "12" becomes "12" and three zeros, so the
    // block has 20 bytes.
    for (const char *p : {a, b, c, d})
        block += QByteArray(p).leftJustified(5, '\0', true);
    return block;
}
