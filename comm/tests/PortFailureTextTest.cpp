#include "comm/PortFailureText.h"

#include "comm/SerialDeviceMap.h"
#include "comm/TMplComPort.h"
#include "comm/tests/ComPortTestSupport.h"
#include "support/Texts.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace comptest;
using testdouble::Fault;

namespace {

QString serialText(int port, const QString &device)
{
    return LoadText(47313).arg(port).arg(device);
}

} // namespace

// A failure text names the port from the settings its open applied, which the port holds:
// building it waits for nothing on the line (a request to a silent station stays on its way
// meanwhile). The settings file edited afterwards changes nothing until the next open, which
// names the port it tried even when it could not open it.
TEST(PortFailureText, ThePortIsNamedFromTheSettingsItsOpenApplied)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    TMplComPort &port = *p.port;
    const QString applied = serialText(kSerialPort, p.dbl.devicePath());
    EXPECT_EQ(PortFailureText::portDescription(port, 1), applied);

    p.dbl.queueFault(Fault::drop(), 1000000);
    int answered = 0;
    ASSERT_EQ(port.ReadMemoryAsync(1, 0, 16, [&](int, const QByteArray &) { ++answered; }), 0);
    EXPECT_EQ(PortFailureText::portDescription(port, 1), applied);
    // The answer of the request before would be on its way to this thread had the text
    // waited behind it.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(port.PendingRequests(), 1) << "building the text waited for the line";
    EXPECT_EQ(answered, 0);
    p.dbl.clearFaults();
    ASSERT_TRUE(waitUntil([&] { return answered > 0; }, 60000));

    const int other = kSerialPort + 1;
    const QString missing = p.dir.filePath(QStringLiteral("no-such-tty"));
    SerialDeviceMap::setDevicePath(other, missing);
    writeFile(p.dir, QStringLiteral("PORT.PSF"), portSection(249).replace(QStringLiteral("pcpsPort=%1").arg(kSerialPort),
                                                                           QStringLiteral("pcpsPort=%1").arg(other)));
    EXPECT_EQ(PortFailureText::portDescription(port, 1), applied);
    EXPECT_NE(port.Open(p.file), 0);
    EXPECT_EQ(PortFailureText::portDescription(port, 1), serialText(other, missing));
}
