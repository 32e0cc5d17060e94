/*
 * Gives the communication tests a Qt application for the whole run and a fixture that connects a
 * link to a device double. SetUp starts the double and maps it to port 1, open applies the
 * settings and opens the port, and exec then runs single commands. Opening is separate so that a
 * test can change the settings first.
 */
#include "comm/tests/CommTestSupport.h"

#include <QApplication>

namespace {

// The serial port classes need a Qt application object on the main thread; a widget
// application, for the load window's tests, drawing offscreen unless the caller chose.
class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            // QApplication keeps references to argc and argv, so they must outlive this function.
            static int argc = 1;
            static char name[] = "comm_tests";
            static char *argv[] = {name, nullptr};
            if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            m_app = new QApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QCoreApplication *m_app = nullptr;
};

// Registering from a static initializer puts the environment in place before the tests run.
// GoogleTest owns and deletes it; the variable exists only to trigger the call.
[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

ScpCommSettings fastSettings()
{
    ScpCommSettings s = ScpCommSettings::Defaults();
    // Must be the port number that SetUp maps to the double.
    s.pcpsPort = 1;
    s.pcpsBaud = 115200;
    s.pcpsDlyStartTransmition = 0;
    // Long enough for a busy machine: only failing exchanges wait them out.
    s.pcpsScpRespTmo = testdouble::kBusyAnswerMs;
    s.pcpsScpConexTmo = testdouble::kBusyAnswerMs;
    s.pcpsScpInterCharTmo = testdouble::kBusyAnswerMs / 2;
    s.pcpsScpComRetry = 3;
    s.pcpsScpConnectionRetry = 1;
    s.pcpsShortModemTmo = 20;
    s.pcpsModemFastResponse = 2000;
    s.pcpsModemConnectTmo = 3000;
    s.pcpsModemDiscTmo = 1000;
    return s;
}

QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

void LinkTest::SetUp()
{
    ASSERT_TRUE(dbl.start());
    SerialDeviceMap::setDevicePath(1, dbl.devicePath());
    settings = fastSettings();
}

void LinkTest::TearDown()
{
    // An exception from closing must not keep the double running or leave its device path mapped
    // for the next test.
    try {
        link.CloseLink();
    } catch (...) {
    }
    dbl.stop();
    SerialDeviceMap::clear();
}

void LinkTest::open()
{
    link.ApplySettings(&settings);
    link.OpenPort();
}

// The count goes in as the request length and comes back as the reply length, which trims the
// buffer. On failure the reply is emptied, so no old content remains.
int LinkTest::exec(int station, int command, const QByteArray &request, QByteArray *reply, int replySize)
{
    QByteArray buf(replySize, '\0');
    int count = int(request.size());
    const int r = link.ExecuteCommand(station, command, reinterpret_cast<const uint8_t *>(request.constData()), count,
                                      reinterpret_cast<uint8_t *>(buf.data()), replySize);
    if (reply)
        *reply = r == 0 ? buf.left(count) : QByteArray();
    return r;
}
