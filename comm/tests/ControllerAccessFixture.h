#pragma once

// A port component on a pseudo-terminal (or loopback TCP) whose other end a whole
// controller double of one generation serves, and helpers to build code files.

#include "comm/ControllerBases.h"
#include "comm/DeviceRecords.h"
#include "comm/TCodeGeneration.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "comm/SerialDeviceMap.h"
#include "comm/tests/ComPortTestSupport.h"
#include "tests/StartedProgram.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/LoopbackTcpServer.h"
#include "tests/double/NetControllerDouble.h"
#include "support/ByteBuffer.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace accesstest {

constexpr int kPortNumber = 9;
constexpr int kStation = 1;

using comptest::writeFile;

// The line's settings of the tests: the time-outs a busy machine needs (kBusyAnswerMs),
// never the product's defaults. A case about a time-out makes it with the double.
inline QString portSettings(int port, int retries)
{
    return QStringLiteral("[PC_PORT_SESSION]\r\npcpsPort=%1\r\npcpsBaud=115200\r\npcpsDlyStartTransmition=0\r\n"
                          "pcpsScpRespTmo=%3\r\npcpsScpConexTmo=%3\r\npcpsScpInterCharTmo=%4\r\n"
                          "pcpsRespThreadTmo=%5\r\npcpsScpComRetry=%2\r\npcpsScpConnectionRetry=%2\r\n"
                          "MAX_DATA_FRAME_LEN=249\r\n")
        .arg(port)
        .arg(retries)
        .arg(testdouble::kBusyAnswerMs)
        .arg(testdouble::kBusyAnswerMs / 2)
        .arg(4 * testdouble::kBusyAnswerMs);
}

// Waits of the access classes pass at once in tests.
inline void noWaits(TController &c)
{
    c.Sleep = [](int) {};
}

struct DeviceOnPty {
    QTemporaryDir dir;
    testdouble::ControllerDouble dbl;
    testdouble::ControllerDevice device;
    socktest::MainWindowStub window;
    std::unique_ptr<TMplComPort> port;
    QString file;

    explicit DeviceOnPty(int generation, int retries = 1) : device(generation)
    {
        socktest::app();
        device.attach(dbl);
        dbl.setStation(kStation);
        if (!dbl.start())
            return;
        SerialDeviceMap::setDevicePath(kPortNumber, dbl.devicePath());
        file = writeFile(dir, QStringLiteral("PORT.PSF"), portSettings(kPortNumber, retries));
        port = std::make_unique<TMplComPort>(&window, file);
        window.layer = port.get();
    }
    ~DeviceOnPty()
    {
        port.reset();
        dbl.stop();
        SerialDeviceMap::clear();
    }
    bool open() { return port && port->Open(file) == 0 && port->PortState() == TMplComPort::PortReady; }
    QList<testdouble::ScpRequest> requestsOf(int command) const { return comptest::requestsOf(dbl, command); }
};

// Port settings of a controller on loopback TCP at `port`.
inline QString tcpPortSettings(uint16_t port)
{
    return portSettings(kPortNumber, 1)
           + QStringLiteral("pcpsTCP=1\r\n[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=%1\r\n"
                            "pcpsScpRespTmo=%2\r\npcpsScpConexTmo=%2\r\n[PLC_ID]\r\n001=0\r\n")
               .arg(port)
               .arg(testdouble::kBusyAnswerMs);
}

struct DeviceOnTcp {
    QTemporaryDir dir;
    testdouble::NetControllerDouble dbl;
    testdouble::ControllerDevice device;
    socktest::MainWindowStub window;
    std::unique_ptr<TMplComPort> port;
    QString file;

    explicit DeviceOnTcp(int generation) : device(generation)
    {
        socktest::app();
        device.attach(dbl);
        if (!dbl.start())
            return;
        file = writeFile(dir, QStringLiteral("NET.PSF"), tcpPortSettings(dbl.tcpPort()));
        port = std::make_unique<TMplComPort>(&window, file);
        window.layer = port.get();
    }
    // The port goes first, then the double's thread, which tells the device of the
    // connections it closes: the device must still be whole by then.
    ~DeviceOnTcp()
    {
        port.reset();
        dbl.stop();
    }
    DeviceOnTcp(const DeviceOnTcp &) = delete;
    DeviceOnTcp &operator=(const DeviceOnTcp &) = delete;
    bool open() { return port && port->Open(file) == 0 && port->PortState() == TMplComPort::PortReady; }
};

// The controller double as a separate program (`program`, the scp_double binary) of one
// generation, on the pseudo-terminal it prints or on loopback TCP, reached through a port
// component as Korvel reaches a controller.
struct DeviceProgram {
    QTemporaryDir dir;
    StartedProgram program;
    socktest::MainWindowStub window;
    std::unique_ptr<TMplComPort> port;
    QString file;
    QString serving; // what the program says it serves

    DeviceProgram(const QString &program, int generation, bool overTcp)
    {
        socktest::app();
        QStringList arguments{QStringLiteral("--generation"), QString::number(generation), QStringLiteral("--station"),
                              QString::number(kStation)};
        uint16_t tcp = 0;
        if (overTcp) {
            // A port free a moment ago.
            const int fd = testdouble::openLoopbackSocket(SOCK_STREAM, tcp);
            ::close(fd);
            arguments << QStringLiteral("--tcp") << QString::number(tcp);
        }
        if (!this->program.start(program, arguments))
            return;
        const QString first = this->program.nextLine([](const QString &) { return true; });
        if (!first.startsWith(QLatin1String("serving ")))
            return;
        serving = first.mid(8);
        if (!overTcp)
            SerialDeviceMap::setDevicePath(kPortNumber, serving);
        file = writeFile(dir, QStringLiteral("PORT.PSF"), overTcp ? tcpPortSettings(tcp) : portSettings(kPortNumber, 1));
        port = std::make_unique<TMplComPort>(&window, file);
        window.layer = port.get();
    }
    ~DeviceProgram()
    {
        port.reset();
        program.stop();
        SerialDeviceMap::clear();
    }
    bool open() { return port && port->Open(file) == 0 && port->PortState() == TMplComPort::PortReady; }
    // What the program printed so far (its log of requests).
    QString output()
    {
        if (program.started())
            printed += QString::fromUtf8(program.process().readAllStandardOutput());
        return printed;
    }
    QString printed;
};

// The program base of one bank as the code generators encode it (a load compares the base
// the controller then reports with the code file's).
inline QByteArray programBase(int generation, int version, int bank)
{
    if (generation == 4) {
        QByteArray b(231, '\0');
        LeWriter w(b);
        w.setU16(3, uint16_t(version));
        b.replace(5, 8, "PROGRAM1");
        b[29] = char(bank);
        w.setU16(98, 0x1234);
        b[182] = 2;
        b.replace(183, 4, QByteArray::fromHex("01020304"));
        w.setU16(0, SetupBaseChecksum(b, 2, 229));
        return b;
    }
    QByteArray record(ProgramBaseGII::RecordSize, '\0');
    LeWriter w(record);
    record[ProgramBaseGII::Revision] = 1;
    w.setU16(ProgramBaseGII::ProgramVersion, uint16_t(version));
    record.replace(ProgramBaseGII::ProgramName, 8, "PROGRAM1");
    record[ProgramBaseGII::Bank] = char(bank);
    w.setU16(ProgramBaseGII::StartupChecksum, 0x1234);
    record[ProgramBaseGII::AreaCount] = 2;
    record[ProgramBaseGII::Areas] = 2;
    record.replace(ProgramBaseGII::Areas + 1, 6, QByteArray::fromHex("010005020006"));
    QByteArray wire;
    EncodeProgramBaseGII(record, wire);
    return wire;
}

inline QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 13 + seed) & 0xFF);
    return b;
}

// A code-file header for a device of the double.
inline CodeFileHeader headerFor(const testdouble::ControllerDevice &device)
{
    CodeFileHeader h;
    h.format = CodeFileHeader::CurrentFormat;
    h.environmentId = 3;
    h.environmentVersion = 2903;
    h.deviceModel = device.modelCode();
    h.firmwareType = device.firmwareType();
    h.firmwareVersion = testdouble::ControllerDevice::FirmwareVersion;
    return h;
}

inline void addBlock(CodeFileHeader &h, QByteArray &body, int32_t address, int32_t type, const QByteArray &data)
{
    CodeBlockDescriptor &b = h.blocks[size_t(h.blockCount++)];
    b.loadAddress = address;
    b.length = int32_t(data.size());
    b.typeFlags = type;
    body.append(data);
}

inline QString writeCodeFile(const QTemporaryDir &dir, const QString &name, const CodeFileHeader &h,
                             const QByteArray &body)
{
    const QString path = dir.filePath(name);
    TCodeGeneration().WriteCodeFile(path, h, body);
    return path;
}

// An application code file for a later-generation device on a pty: the code and the
// program base of each bank (the base of version `version`, bank 0 and bank 1).
struct AppFile {
    QString path;
    QByteArray code0, base0, code1, base1;
};

constexpr uint32_t kCodeArea = testdouble::ControllerDevice::CodeStart;
constexpr uint32_t kBank0Code = kCodeArea + 4096;
constexpr uint32_t kBank1Code = kCodeArea + 4096 + (testdouble::ControllerDevice::CodeSize - 4096) / 2;

inline AppFile applicationFile(const QTemporaryDir &dir, const testdouble::ControllerDevice &device, int version)
{
    AppFile f;
    const int g = device.generation();
    f.code0 = pattern(600, version);
    f.base0 = programBase(g, version, 0);
    f.code1 = pattern(600, version + 1);
    f.base1 = programBase(g, version, 1);
    CodeFileHeader h = headerFor(device);
    QByteArray body;
    addBlock(h, body, int32_t(kBank0Code), CodeBlockDescriptor::FlashBlock, f.code0);
    addBlock(h, body, int32_t(kCodeArea), CodeBlockDescriptor::FlashBlock, f.base0);
    addBlock(h, body, int32_t(kBank1Code), CodeBlockDescriptor::FlashBlock, f.code1);
    addBlock(h, body, int32_t(kCodeArea), CodeBlockDescriptor::FlashBlock, f.base1);
    f.path = writeCodeFile(dir, QStringLiteral("APP%1.BLC").arg(version), h, body);
    return f;
}

// Freezes the line at an exact request of an application load, as a controller that stops
// answering: right after the page that holds the program base is programmed, right after
// the write that follows it (the order to take the program) is answered, or with that order
// carried out but its answer lost (as an order held in a frozen controller's socket and
// read once it runs again). From then on no request arrives (up to `silence` of them),
// until thaw().
class LoadFreeze
{
public:
    enum At { AfterBase, AfterOrder, OrderUnanswered };

    LoadFreeze(testdouble::ControllerDevice &device, testdouble::ScpDoubleEngine &dbl, At at, int silence = 60)
        : m_dbl(dbl)
    {
        auto frozen = m_frozen;
        auto baseWritten = std::make_shared<std::atomic<bool>>(false);
        dbl.setHandler([inner = device.handler(), frozen, baseWritten, at](const testdouble::ScpRequest &r) {
            auto reply = inner(r);
            // The program base lies at the head of the code area.
            if (r.command == 154 && r.data.left(4) == QByteArray::fromHex("00000100")) {
                *baseWritten = true;
                if (at == AfterBase)
                    *frozen = true;
            } else if (r.command == 131 && *baseWritten && at != AfterBase) {
                *frozen = true;
            }
            return reply;
        });
        if (at == OrderUnanswered)
            dbl.queueFaultOn([baseWritten](const testdouble::ScpRequest &r) { return r.command == 131 && *baseWritten; },
                             testdouble::Fault::drop());
        for (int i = 0; i < silence; ++i)
            dbl.queueFaultOn([frozen](const testdouble::ScpRequest &) { return frozen->load(); },
                             testdouble::Fault::lost());
    }
    bool frozen() const { return m_frozen->load(); }
    // The line answers again.
    void thaw()
    {
        m_dbl.clearFaults();
        *m_frozen = false;
    }

private:
    testdouble::ScpDoubleEngine &m_dbl;
    std::shared_ptr<std::atomic<bool>> m_frozen = std::make_shared<std::atomic<bool>>(false);
};

} // namespace accesstest
