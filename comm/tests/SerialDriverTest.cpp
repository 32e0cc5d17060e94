/*
 * Exercises the serial driver against a controller double, and the table that turns COM numbers
 * into device paths. Each driver test maps COM 1 to the double, which a driver with no port set
 * then opens. Refused opens and property changes arrive as exceptions carrying a code, while Read
 * and Write on an open port return the code and report the byte count through their second
 * argument. The device map is reached through static calls and outlives a test, so it is cleared
 * afterwards.
 */
#include "comm/EScp.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TAscDrv.h"
#include "comm/tests/CommTestSupport.h"


namespace {

// Runs f and gives the code of the EScp it throws, or 0 when it throws nothing. systemError is
// written only on a throw; an exception of another type passes through and fails the test.
int raised(const std::function<void()> &f, int *systemError = nullptr)
{
    try {
        f();
    } catch (const EScp &e) {
        if (systemError)
            *systemError = e.SystemError();
        return e.Ident();
    }
    return 0;
}

// Makes FeedReceived public, so a test can hand the driver received bytes without sending them
// over the line.
class LineDriver : public TAscDrv
{
public:
    using TAscDrv::FeedReceived;
};

class SerialDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dbl.start());
        SerialDeviceMap::setDevicePath(1, dbl.devicePath());
    }
    void TearDown() override { SerialDeviceMap::clear(); }
    testdouble::ControllerDouble dbl;
};

} // namespace

TEST_F(SerialDriverTest, PortNumbersAndExclusiveUse)
{
    TAscDrv drv;
    // SetPort takes these numbers without complaint; the refusal comes when the port is opened.
    for (int port : {0, 257}) {
        drv.SetPort(port);
        EXPECT_EQ(raised([&] { drv.OpenPort(); }), 19001) << port;
    }
    drv.SetPort(1);
    ASSERT_EQ(raised([&] { drv.OpenPort(); }), 0);
    EXPECT_TRUE(drv.IsOpen());
    EXPECT_EQ(drv.DevicePath(), dbl.devicePath());

    // The first driver has to stay open here. The refusal has the same code as a device that does
    // not exist, so the system error is checked as well.
    TAscDrv second;
    second.SetDevicePath(dbl.devicePath());
    int err = 0;
    EXPECT_EQ(raised([&] { second.OpenPort(); }, &err), 19016);
    EXPECT_NE(err, 0);

    TAscDrv missing;
    missing.SetDevicePath(QStringLiteral("/dev/no-such-serial-port"));
    EXPECT_EQ(raised([&] { missing.OpenPort(); }), 19016);
}

TEST_F(SerialDriverTest, CharacterTimeMultipliers)
{
    TAscDrv drv;
    drv.OpenPort();
    // A character takes 10 bits at 9600 8N1, about 1.04 ms, and 11 bits at 1200 8E1, about 9.2 ms,
    // so the multiplier has to follow both speed and parity.
    EXPECT_EQ(drv.ReadMultiplier(), 2) << "9600 8N1";
    drv.SetBaud(1200);
    drv.SetParity(TAscDrv::EvenParity);
    EXPECT_TRUE(drv.IsOpen());
    EXPECT_EQ(drv.ReadMultiplier(), 20) << "1200 8E1, taken by reopening the open port";
}

TEST_F(SerialDriverTest, ClosedDriverOnlyStoresProperties)
{
    TAscDrv drv;
    drv.SetBaud(115200);
    drv.SetStopBits(2);
    EXPECT_FALSE(drv.IsOpen());
    EXPECT_EQ(drv.Baud(), 115200);
    // On a closed port Read throws its code instead of returning it.
    EXPECT_EQ(raised([&] {
                  uint8_t b;
                  int n = 1;
                  drv.Read(&b, n);
              }),
              19035);
}

TEST_F(SerialDriverTest, ShortReadsAreResults)
{
    LineDriver drv;
    drv.OpenPort();
    drv.SetTimeouts(30, -1);
    uint8_t buf[4];
    // The count goes in as the bytes wanted and comes back as the bytes delivered, so it is set
    // anew before each read.
    int n = 1;
    EXPECT_EQ(drv.ReadConstant(), 30);
    EXPECT_EQ(drv.Read(buf, n), 19038);
    EXPECT_EQ(n, 0);

    // A character marked as damaged ends the read: framing without parity...
    const uint8_t marked[] = {0x41, 0xFF, 0x00, 0x42};
    // FF 00 x is the terminal's mark for a damaged character x. Of the three bytes asked for, only
    // the 0x41 before the mark is delivered.
    drv.FeedReceived(marked, sizeof marked);
    n = 3;
    EXPECT_EQ(drv.Read(buf, n), 19103);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(buf[0], 0x41);
    // ...parity when the line checks parity.
    drv.SetParity(TAscDrv::EvenParity);
    // Skipping the 0x41 puts the mark first, so the read fails before it delivers anything.
    drv.FeedReceived(marked + 1, 3);
    n = 1;
    EXPECT_EQ(drv.Read(buf, n), 19104);

    // Bytes that arrive within the time-out complete the read.
    dbl.sendRaw(QByteArray::fromHex("FF5A00"));
    // A genuine FF from the line has to come through as data and not be taken for the start of a
    // mark.
    n = 3;
    drv.SetTimeouts(200, -1);
    EXPECT_EQ(drv.Read(buf, n), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), 3), QByteArray::fromHex("FF5A00"));
}

TEST_F(SerialDriverTest, EthernetModeRefusesEveryComOperation)
{
    TAscDrv drv;
    drv.SetEthernetMode(true);
    EXPECT_EQ(raised([&] { drv.OpenPort(); }), 19022);
    // Setters are refused too, unlike on a merely closed driver, which stores the value.
    EXPECT_EQ(raised([&] { drv.SetBaud(300); }), 19022);
    EXPECT_EQ(raised([&] { drv.SetRTS(true); }), 19022);
    EXPECT_EQ(raised([&] { drv.ResetPort(); }), 19022);
}

TEST_F(SerialDriverTest, PseudoTerminalServesPlainAndModemLinesOnly)
{
    TAscDrv drv;
    drv.SetModem(true);
    ASSERT_EQ(raised([&] { drv.OpenPort(); }), 0) << "a modem line works without the control lines";
    EXPECT_FALSE(drv.HasModemLines());
    // Without control lines DTR can still be set and DtrState follows it, but there is no modem
    // status to read.
    EXPECT_EQ(raised([&] { drv.SetDTR(false); }), 0);
    EXPECT_FALSE(drv.DtrState());
    uint32_t status = 0;
    EXPECT_EQ(raised([&] { drv.GetModemStatus(status); }), 19041);
    // With the port closed the setters below raise nothing, so each refusal is that of OpenPort.
    drv.ClosePort();

    drv.SetModem(false);
    drv.SetRS485(true);
    EXPECT_EQ(raised([&] { drv.OpenPort(); }), 19031) << "RS485 needs RTS";
    drv.SetRS485(false);
    drv.SetRadio(true);
    EXPECT_EQ(raised([&] { drv.OpenPort(); }), 19031) << "a radio needs RTS and CTS";
    EXPECT_FALSE(drv.IsOpen());
}

TEST_F(SerialDriverTest, WritesReachTheLine)
{
    TAscDrv drv;
    drv.OpenPort();
    // Command 152 is the byte 0x98. The last two bytes are 0xFF66, low byte first, the complement
    // of 01 + 00 + 98 = 0x0099.
    const uint8_t frame[] = {0x5A, 0x01, 0x00, 0x98, 0x66, 0xFF};
    int n = sizeof frame;
    EXPECT_EQ(drv.Write(frame, n), 0);
    EXPECT_EQ(n, 6);
    ASSERT_TRUE(dbl.waitForFrames(1, 1000));
    EXPECT_EQ(dbl.requests()[0].command, 152);
    // Writing zero bytes is a success, not an error.
    n = 0;
    EXPECT_EQ(drv.Write(frame, n), 0);
}

// COM numbers take the machine's ports in a stable order; a number set explicitly wins
// over the default, and an unmapped number falls back to /dev/ttyS<N-1>. The settings
// keys round-trip and refuse what names no port.
TEST(SerialDeviceMapTest, OrderDefaultsAndSettingsKeys)
{
    // Numbers within a family sort by value, so ttyUSB2 precedes ttyUSB10, and the repeated
    // ttyUSB2 is listed once.
    EXPECT_EQ(SerialDeviceMap::orderedDevices({"/dev/ttyACM0", "/dev/ttyUSB10", "/dev/ttyS1", "/dev/ttyUSB2",
                                               "/dev/rfcomm0", "/dev/ttyS0", "/dev/ttyUSB2"}),
              QStringList({"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/rfcomm0"}));

    SerialDeviceMap::clear();
    SerialDeviceMap::setDefaults({{1, QStringLiteral("/dev/ttyUSB0")}, {2, QStringLiteral("/dev/ttyACM0")}});
    SerialDeviceMap::setDevicePath(2, QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(SerialDeviceMap::devicePath(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialDeviceMap::devicePath(2), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(SerialDeviceMap::devicePath(5), QStringLiteral("/dev/ttyS4"));
    // Only explicit settings are entries; defaults are left out.
    EXPECT_EQ(SerialDeviceMap::entries(), (QMap<int, QString>{{2, QStringLiteral("/dev/pts/7")}}));
    // An empty path removes the explicit setting, and the default shows again.
    SerialDeviceMap::setDevicePath(2, QString());
    EXPECT_EQ(SerialDeviceMap::devicePath(2), QStringLiteral("/dev/ttyACM0"));
    // Clearing drops the defaults too, so COM 1 falls back to ttyS0.
    SerialDeviceMap::clear();
    EXPECT_EQ(SerialDeviceMap::devicePath(1), QStringLiteral("/dev/ttyS0"));

    const QMap<int, QString> map{{1, QStringLiteral("/dev/ttyUSB0")}, {12, QStringLiteral("/dev/ttyACM1")}};
    EXPECT_EQ(SerialDeviceMap::fromKeys(SerialDeviceMap::toKeys(map)), map);
    const QMap<QString, QString> bad{{QStringLiteral("COM0"), QStringLiteral("/dev/ttyS0")},
                                     {QStringLiteral("COM256"), QStringLiteral("/dev/ttyS0")},
                                     {QStringLiteral("COMX"), QStringLiteral("/dev/ttyS0")},
                                     {QStringLiteral("COM3"), QStringLiteral("  ")},
                                     {QStringLiteral("com4"), QStringLiteral("/dev/ttyUSB1")}};
    // The prefix is matched without regard to case, so com4 is the one key that survives; a blank
    // path is refused like a bad number.
    EXPECT_EQ(SerialDeviceMap::fromKeys(bad), (QMap<int, QString>{{4, QStringLiteral("/dev/ttyUSB1")}}));
    // The machine's default is ordered and numbered from 1.
    const QMap<int, QString> machine = SerialDeviceMap::systemDefault();
    // A machine without ports gives an empty map, which is accepted here.
    EXPECT_EQ(machine.keys().isEmpty() ? 1 : machine.firstKey(), 1);
    EXPECT_EQ(SerialDeviceMap::orderedDevices(machine.values()), machine.values());
}
