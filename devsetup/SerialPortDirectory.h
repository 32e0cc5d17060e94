#pragma once

#include <QString>
#include <QStringList>

// What the communication settings window needs of the serial device map: the device a
// COM number opens, a new device for a number, and the machine's serial ports to offer.
// The program's settings keep the map; the window only reads and proposes changes.
class SerialPortDirectory
{
public:
    virtual ~SerialPortDirectory() = default;
    virtual QString DevicePath(int port) const = 0;
    // An empty path returns the number to its default device.
    virtual void SetDevicePath(int port, const QString &path) = 0;
    virtual QStringList MachinePorts() const = 0;
};

// The device map of the running program (comm/SerialDeviceMap) and the ports the
// system reports.
class LiveSerialPortDirectory : public SerialPortDirectory
{
public:
    QString DevicePath(int port) const override;
    void SetDevicePath(int port, const QString &path) override;
    QStringList MachinePorts() const override;
};

// The machine's serial devices (ttyS, ttyUSB, ttyACM) as device paths: by kind in that
// order, then by number, so the list reads the same every time.
QStringList SortSerialDevices(const QStringList &paths);
