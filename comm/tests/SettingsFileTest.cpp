/*
 * Follows the link settings from a settings file into the driver and back: defaults, validation,
 * rewriting, and links opened from a file over a serial double or a scripted Ethernet channel.
 * Calls report failure as a code, with 0 for success. The link builds its Ethernet channels itself
 * through a factory, so the script and the records of those channels are static and a test has to
 * clear what it uses before opening. The serial device map is shared in the same way and is
 * cleared by the tests that fill it.
 */
#include "comm/tests/CommTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>

namespace {

class SettingsFileTest : public ::testing::Test
{
protected:
    // Writes the text to a file in the test's temporary directory and returns its path, so the
    // call can stand inside another. Under the default name a later text replaces the earlier one,
    // which is how tests change the file behind a link.
    QString write(const QByteArray &text, const QString &name = QStringLiteral("link.psf"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }
    // Reads the text with a fresh driver, so nothing carries over between calls. The settings are
    // handed out even when the read fails, which lets a test look at what a refused text left
    // behind.
    int read(const QByteArray &text, ScpCommSettings *out = nullptr)
    {
        TAscModemDrv drv;
        ScpCommSettings s;
        const int r = drv.ReadSettings(write(text), s);
        if (out)
            *out = s;
        return r;
    }

    QTemporaryDir dir;
};

// An Ethernet channel that answers from a script, for the frame layer's Ethernet path.
class ScriptedChannel : public ScpChannel
{
public:
    using ScpChannel::ScpChannel;
    // One queue serves all scripted channels, and each write takes its front entry. Replies must
    // therefore be queued in the order of the writes, before the command that needs them.
    static inline std::deque<QByteArray> replies;
    static inline QList<QByteArray> written;
    static inline int opened = 0;
    // Taken from the channel's own settings at the moment it opens, which shows whether a channel
    // was built from an old or a new file.
    static inline QList<int> openedPorts;

    bool IsConnected() override { return true; }
    int Open() override
    {
        ++opened;
        openedPorts.append(Settings().port);
        return 0;
    }
    int Close() override { return 0; }
    // Drops what is left of a reply, so stray bytes do not reach the next exchange.
    int Flush() override { m_pending.clear(); return 0; }
    // All or nothing: with fewer than count bytes pending it fails at once, without waiting for
    // the time-out, and leaves them in place.
    int Read(uint8_t *buffer, int count, int) override
    {
        if (m_pending.size() < count)
            return 19105;
        std::memcpy(buffer, m_pending.constData(), size_t(count));
        m_pending.remove(0, count);
        return 0;
    }
    // Records the frame and makes at most one scripted reply readable. With an empty script the
    // write still succeeds, and the read that follows runs short unless bytes were already
    // pending.
    int Write(const uint8_t *bytes, int count) override
    {
        written.append(QByteArray(reinterpret_cast<const char *>(bytes), count));
        if (!replies.empty()) {
            m_pending.append(replies.front());
            replies.pop_front();
        }
        return 0;
    }

private:
    QByteArray m_pending;
};

} // namespace

TEST_F(SettingsFileTest, EmptyPortSectionGivesEveryDefault)
{
    ScpCommSettings s;
    // The section heading alone is enough for a valid file. Without it the read fails, even if
    // another section is present.
    ASSERT_EQ(read("[PC_PORT_SESSION]\n", &s), 0);
    EXPECT_EQ(s, ScpCommSettings::Defaults());
    EXPECT_EQ(s.pcpsPort, 1);
    EXPECT_EQ(s.pcpsBaud, 9600);
    EXPECT_EQ(read("[WEB_SERVER_SESSION]\nM_WEB_SERVER_PORT=1\n"), 19061);

    TAscModemDrv drv;
    ScpCommSettings untouched;
    // A value no default has, to show that a failed open of the file leaves the caller's settings
    // alone.
    untouched.pcpsBaud = 1234;
    EXPECT_EQ(drv.ReadSettings(dir.filePath(QStringLiteral("missing.psf")), untouched), 19013);
    EXPECT_EQ(untouched.pcpsBaud, 1234);
}

TEST_F(SettingsFileTest, ValidationRules)
{
    // Each case breaks one rule in otherwise default settings, setting further fields only to get
    // past earlier checks: the missing server name is reached only once a class is given.
    // Neighbouring cases show limits, such as 249 accepted and 250 refused for the frame length. A
    // response time-out of 300 falls below the default connection time-out, and 3000 is not below
    // the default thread time-out.
    struct Case {
        const char *name;
        std::function<void(ScpCommSettings &)> change;
        int expected;
    } cases[] = {
        {"server without port", [](ScpCommSettings &s) { s.M_USE_SCP_SERVER = true; s.M_SERVER_PORT = 0; }, 19018},
        {"server program without class", [](ScpCommSettings &s) { s.M_USE_SCP_SERVER = true; s.M_SCP_SERVER_FILE = "srv"; }, 19019},
        {"server program without name", [](ScpCommSettings &s) { s.M_USE_SCP_SERVER = true; s.M_SCP_SERVER_FILE = "srv"; s.M_SCP_SERVER_CLASS = "c"; }, 19020},
        {"thread time-out 0", [](ScpCommSettings &s) { s.pcpsRespThreadTmo = 0; }, 19023},
        {"delay -1", [](ScpCommSettings &s) { s.pcpsDlyStartTransmition = -1; }, 19028},
        {"frame length 48", [](ScpCommSettings &s) { s.MAX_DATA_FRAME_LEN = 48; }, 19027},
        {"frame length 249", [](ScpCommSettings &s) { s.MAX_DATA_FRAME_LEN = 249; }, 0},
        {"frame length 250", [](ScpCommSettings &s) { s.MAX_DATA_FRAME_LEN = 250; }, 19027},
        {"fails to reset 4", [](ScpCommSettings &s) { s.pcpsFailFramesToReset = 4; }, 19064},
        {"connection retries 6", [](ScpCommSettings &s) { s.pcpsScpConnectionRetry = 6; }, 19024},
        {"connection time-out 0", [](ScpCommSettings &s) { s.pcpsScpConexTmo = 0; }, 19023},
        {"command retries 0", [](ScpCommSettings &s) { s.pcpsScpComRetry = 0; }, 19024},
        {"response time-out 60001", [](ScpCommSettings &s) { s.pcpsScpRespTmo = 60001; }, 19023},
        {"response below connection", [](ScpCommSettings &s) { s.pcpsScpRespTmo = 300; }, 19025},
        {"response not below thread", [](ScpCommSettings &s) { s.pcpsScpRespTmo = 3000; }, 19026},
        {"port 0", [](ScpCommSettings &s) { s.pcpsPort = 0; }, 19001},
        {"baud 1234", [](ScpCommSettings &s) { s.pcpsBaud = 1234; }, 19002},
        {"parity 5", [](ScpCommSettings &s) { s.pcpsParity = 5; }, 19003},
        {"stop bits 3", [](ScpCommSettings &s) { s.pcpsStopBits = 3; }, 19004},
        {"data bits 4", [](ScpCommSettings &s) { s.pcpsDataBits = 4; }, 19005},
        {"modem port 0", [](ScpCommSettings &s) { s.pcpsModemSuport = true; }, 19006},
        {"auto connection without phone", [](ScpCommSettings &s) { s.pcpsModemSuport = true; s.pcpsModemPort = 2; s.pcpsAutoConnect = true; }, 19073},
        {"radio fill 11", [](ScpCommSettings &s) { s.pcpsRadioExtraBytes = 11; }, 19053},
        {"RS485 RTS extension 201", [](ScpCommSettings &s) { s.pcpsRS485RTSExtTime = 201; }, 19054},
        {"carrier-off 201", [](ScpCommSettings &s) { s.pcpsRadioRemCarrierOffTime = 201; }, 19055},
        {"modem string missing", [](ScpCommSettings &s) { s.pcpsModemSuport = true; s.pcpsModemPort = 2; s.pcpsModemAnswerString.clear(); }, 19082},
        {"Ethernet skips the line rules", [](ScpCommSettings &s) { s.transport = 2; s.pcpsPort = 0; s.pcpsBaud = 1234; }, 0},
    };
    for (const Case &c : cases) {
        // Starting from the defaults every time keeps one case's change out of the next.
        ScpCommSettings s = ScpCommSettings::Defaults();
        c.change(s);
        EXPECT_EQ(TAscModemDrv::ValidateSettings(s), c.expected) << c.name;
    }
    ScpCommSettings s;
    // The port and baud rate would both be refused on a serial line; pcpsTCP=1 selects transport
    // 2, where they are not checked.
    ASSERT_EQ(read("[PC_PORT_SESSION]\npcpsTCP=1\npcpsPort=0\npcpsBaud=1234\n", &s), 0);
    EXPECT_EQ(s.transport, 2);
}

TEST_F(SettingsFileTest, TextsLongerThanTheirFields)
{
    ScpCommSettings s;
    EXPECT_EQ(read("[PC_PORT_SESSION]\npcpsModemInitString=" + QByteArray(32, 'A') + "\n", &s), 19015);
    // An overlong text is not cut to fit: 31 characters are accepted, while 32 fail the read and
    // leave the field empty.
    EXPECT_TRUE(s.pcpsModemInitString.isEmpty());
    EXPECT_EQ(read("[PC_PORT_SESSION]\npcpsModemInitString=" + QByteArray(31, 'A') + "\n", &s), 0);
    EXPECT_EQ(read("[PC_PORT_SESSION]\npcpsPhone=" + QByteArray(32, '1') + "\n", &s), 19015);
    EXPECT_TRUE(s.pcpsPhone.isEmpty());
    EXPECT_EQ(read("[PC_PORT_SESSION]\n[CHANNEL_00]\nIP=" + QByteArray(32, '1') + "\n", &s), 19015);
    EXPECT_EQ(read("[PC_PORT_SESSION]\n[PC_SERVER_SESSION]\nM_SERVER_IPADD=" + QByteArray(32, '1') + "\n"), 19015);
    // These are ignored rather than refused.
    EXPECT_EQ(read("[PC_PORT_SESSION]\n[WEB_SERVER_SESSION]\nM_WEB_SERVER_NAME=" + QByteArray(64, 'w') + "\n", &s), 0);
    // The text is dropped whole, and the read still succeeds.
    EXPECT_TRUE(s.M_WEB_SERVER_NAME.isEmpty());
}

// A text holding a control character (NUL included) is refused with its field's code.
TEST_F(SettingsFileTest, TextsWithControlCharactersAreRefused)
{
    // Unlike the port and baud rules, the text rules also hold on Ethernet, as the case with
    // transport 2 shows. Accented letters lie above the control characters and pass.
    struct Case {
        const char *name;
        std::function<void(ScpCommSettings &)> change;
        int expected;
    } cases[] = {
        {"NUL inside a channel address", [](ScpCommSettings &s) {
             // Only channels below the count are checked, so the count has to be raised for this
             // address to matter.
             s.channelCount = 1;
             // The explicit length of 8 keeps the characters after the NUL, where a plain C string
             // would end.
             s.channels[0].ip = QString::fromLatin1("10\0\x05.0.1", 8);
         }, 19015},
        {"NUL in a channel beyond the count is not a channel", [](ScpCommSettings &s) {
             // The count stays at its default here, which puts index 3 beyond it.
             s.channels[3].ip = QString::fromLatin1("1\0", 2);
         }, 0},
        {"CR in a modem string", [](ScpCommSettings &s) { s.pcpsModemDialString = QStringLiteral("ATD\r"); }, 19082},
        {"tab in the phone", [](ScpCommSettings &s) { s.pcpsPhone = QStringLiteral("55\t12"); }, 19081},
        {"control byte in the server class", [](ScpCommSettings &s) { s.M_SCP_SERVER_CLASS = QStringLiteral("a\x01"); }, 19019},
        {"control byte in the server address", [](ScpCommSettings &s) { s.M_SERVER_IPADD = QStringLiteral("1.2.3.4\x1f"); }, 19220},
        {"control byte in a web text", [](ScpCommSettings &s) { s.M_WEB_USER_NAME = QStringLiteral("\x7fok\x1b"); }, 19015},
        {"on Ethernet as on the line", [](ScpCommSettings &s) { s.transport = 2; s.pcpsModemAnswerString = QStringLiteral("A\nTA"); }, 19082},
        {"printable Latin-1 passes", [](ScpCommSettings &s) { s.M_WEB_USER_NAME = QStringLiteral("operação"); }, 0},
    };
    for (const Case &c : cases) {
        ScpCommSettings s = ScpCommSettings::Defaults();
        c.change(s);
        EXPECT_EQ(TAscModemDrv::ValidateSettings(s), c.expected) << c.name;
    }
}

// The data-radio setting keeps the value it was read with.
TEST_F(SettingsFileTest, DataRadioValueIsKept)
{
    const QString path = write("[PC_PORT_SESSION]\npcpsDataRadioSuport=2\n");
    TAscModemDrv drv;
    ScpCommSettings s;
    ASSERT_EQ(drv.ReadSettings(path, s), 0);
    // The number itself is kept and not reduced to on or off, so a rewrite does not turn 2 into 1.
    EXPECT_EQ(s.pcpsDataRadioSuport, 2);
    ASSERT_EQ(drv.WriteSettings(path, s), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is written with CR LF line ends, although the text read had LF alone.
    EXPECT_TRUE(f.readAll().contains("pcpsDataRadioSuport=2\r\n"));
    ASSERT_EQ(drv.ReadSettings(path, s), 0);
    EXPECT_EQ(s.pcpsDataRadioSuport, 2);
    drv.ApplySettings(&s);
    EXPECT_TRUE(drv.Radio()) << "any value but 0 turns the radio on";
}

TEST_F(SettingsFileTest, ChannelsAndStationTable)
{
    ScpCommSettings s;
    ASSERT_EQ(read("[PC_PORT_SESSION]\n[CHANNEL_00]\nIP=10.0.0.1\n[CHANNEL_02]\nIP=10.0.0.3\n", &s), 0);
    EXPECT_EQ(s.channelCount, 1) << "reading stops at the first missing number";
    EXPECT_EQ(s.channels[0].ip, QStringLiteral("10.0.0.1"));
    // The section gives an address only, so the port and the time-out are the channel defaults.
    EXPECT_EQ(s.channels[0].port, 1001);
    EXPECT_EQ(s.channels[0].transmitTmo, 300);

    const QByteArray one = "[PC_PORT_SESSION]\n[CHANNEL_00]\nIP=10.0.0.1\n[PLC_ID]\n";
    // Entries of the station table read station=channel. Stations 0 and 1024 fall outside 1 to
    // 1023, channel 1 does not exist when only channel 0 is defined, and abc is no number; each
    // fails the whole read.
    EXPECT_EQ(read(one + "000=0\n"), 19401);
    EXPECT_EQ(read(one + "1024=0\n"), 19401);
    EXPECT_EQ(read(one + "005=1\n"), 19401);
    EXPECT_EQ(read(one + "abc=0\n"), 19401);

    TAscModemDrv drv;
    ASSERT_EQ(drv.ReadSettings(write(one + "005=0\n1023=0\n"), s), 0);
    EXPECT_EQ(s.stations[5], 0);
    // A station the table does not name holds -1, which means no channel.
    EXPECT_EQ(s.stations[6], -1);
    EXPECT_EQ(s.stations[1023], 0);
    // ReadSettings also sets up the driver's own channels, so these calls work without
    // ApplySettings.
    EXPECT_EQ(drv.ChannelCount(), 1);
    EXPECT_EQ(drv.ChannelIndexForStation(5), 0);
    EXPECT_EQ(drv.ChannelIndexForStation(6), -1);
}

TEST_F(SettingsFileTest, WriteRoundTrip)
{
    TAscModemDrv drv;
    // Writing updates an existing file only; a missing one is an error and is not created.
    EXPECT_EQ(drv.WriteSettings(dir.filePath(QStringLiteral("none.psf")), ScpCommSettings::Defaults()), 19063);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.psf"))));

    // The file starts with three channels, one more than will be written, and with a section the
    // program does not know, to show what a rewrite removes and what it keeps.
    const QString path = write("[PC_SERVER_SESSION]\nM_SCP_SERVER_FILE=server.exe\n[CHANNEL_00]\nIP=1.1.1.1\n"
                               "[CHANNEL_01]\nIP=1.1.1.2\n[CHANNEL_02]\nIP=1.1.1.3\n[MY_OWN]\nkeep=1\n");
    ScpCommSettings s = ScpCommSettings::Defaults();
    s.pcpsBaud = 115200;
    s.pcpsParity = 2;
    s.pcpsModemSuport = true;
    s.pcpsModemPort = 3;
    s.pcpsPhone = QStringLiteral("0xx11 5555-1234");
    s.pcpsModemInitString = QStringLiteral("AT&F E0 V0");
    s.pcpsDataRadioSuport = 1;
    s.M_USE_SCP_SERVER = true;
    s.M_SCP_SERVER_CLASS = QStringLiteral("Class");
    s.M_SCP_SERVER_NAME = QStringLiteral("Name");
    s.M_SERVER_IPADD = QStringLiteral("192.168.0.9");
    s.M_WEB_USER_NAME = QStringLiteral("operador");
    s.M_WEB_LINK_NAME = QStringLiteral("linha");
    s.channelCount = 2;
    // The two channels differ in every member, so a value stored under the wrong channel shows in
    // the comparison.
    s.channels[0] = {QStringLiteral("10.0.0.1"), 1001, true, true, 7, 900, 400, 350};
    s.channels[1] = {QStringLiteral("10.0.0.2"), 2002, false, false, 20, 800, 350, 300};
    // The first and the last station number the table accepts.
    s.stations[1] = 0;
    s.stations[1023] = 1;
    ASSERT_EQ(drv.WriteSettings(path, s), 0);

    ScpCommSettings back;
    // A second driver reads the file, so nothing remembered by the writer can make the comparison
    // pass.
    TAscModemDrv reader;
    ASSERT_EQ(reader.ReadSettings(path, back), 0);
    EXPECT_EQ(back.M_SCP_SERVER_FILE, QStringLiteral("server.exe")) << "never written, so kept";
    // The settings written had this field empty while the file kept its own value; clearing it
    // lets the rest be compared as a whole.
    back.M_SCP_SERVER_FILE.clear();
    EXPECT_EQ(back, s);
    EXPECT_EQ(reader.ChannelCount(), 2);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("CHANNEL_02")) << "old channel sections are erased";
    EXPECT_TRUE(text.contains("keep=1"));
    EXPECT_TRUE(text.contains("pcpsDataRadioSuport=1"));
    // Station numbers are written with three digits.
    EXPECT_TRUE(text.contains("001=0"));
}

TEST_F(SettingsFileTest, OpenLinkAppliesTheFile)
{
    testdouble::ControllerDouble dbl;
    ASSERT_TRUE(dbl.start());
    // The file below names port 4, so the double has to be mapped to that number before the link
    // opens.
    SerialDeviceMap::setDevicePath(4, dbl.devicePath());
    TScpLinkLayer link;
    ASSERT_EQ(link.OpenLink(write("[PC_PORT_SESSION]\npcpsPort=4\npcpsBaud=115200\npcpsScpRespTmo=100\n"
                                  "pcpsScpConexTmo=50\npcpsDlyStartTransmition=0\n")),
              0);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.Baud(), 115200);
    uint8_t reply[8];
    // The count passes in the number of request bytes and returns the number of reply bytes.
    int n = 2;
    const uint8_t req[2] = {7, 8};
    EXPECT_EQ(link.ExecuteCommand(1, 131, req, n, reply, sizeof reply), 0);
    EXPECT_EQ(n, 2);

    // An invalid file is applied all the same, and its failure returned.
    EXPECT_EQ(link.OpenLink(write("[PC_PORT_SESSION]\npcpsPort=4\npcpsBaud=19200\npcpsScpRespTmo=300\n")), 19025);
    // The response time-out of 300 is below the default connection time-out, which gives the
    // failure; the new baud rate shows that the settings were taken over nonetheless.
    EXPECT_EQ(link.Baud(), 19200);
    EXPECT_EQ(link.CloseLink(), 0);
    EXPECT_FALSE(link.IsOpen());
    SerialDeviceMap::clear();
}

TEST_F(SettingsFileTest, EthernetExchangeThroughTheStationMap)
{
    ScriptedChannel::replies.clear();
    ScriptedChannel::written.clear();
    ScriptedChannel::opened = 0;
    {
        TScpLinkLayer link;
        // The factory has to be in place before OpenLink, which creates the channels.
        link.SetChannelFactory([](const ScpChannelSettings &s, int index, bool inUse) {
            return std::unique_ptr<ScpChannel>(new ScriptedChannel(s, index, inUse));
        });
        ASSERT_EQ(link.OpenLink(write("[PC_PORT_SESSION]\npcpsTCP=1\npcpsDlyStartTransmition=0\n"
                                      "[CHANNEL_00]\nIP=10.0.0.1\npcpsFailFramesToReset=9\n"
                                      "[CHANNEL_01]\nIP=10.0.0.2\n[PLC_ID]\n005=0\n255=0\n")),
                  0);
        EXPECT_EQ(ScriptedChannel::opened, 1) << "a channel no station uses stays closed";

        // The reply is queued first because the scripted channel hands it over during the write.
        ScriptedChannel::replies.push_back(testdouble::buildReplyFrame(5, 0, hexBytes("AB")));
        uint8_t reply[8];
        int n = 1;
        const uint8_t req[1] = {1};
        EXPECT_EQ(link.ExecuteCommand(5, 131, req, n, reply, sizeof reply), 0);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(reply[0], 0xAB);
        // The value 9 stands in the channel's section, so the limit in force is that of the
        // channel last used and not that of the port section.
        EXPECT_EQ(link.FramesToReset(), 9);

        // The first byte must be the start byte; there is no retry.
        ScriptedChannel::replies.push_back(QByteArray(1, 0x00) + testdouble::buildReplyFrame(5, 0, {}));
        n = 1;
        EXPECT_EQ(link.ExecuteCommand(5, 131, req, n, reply, sizeof reply), 19108);
        // Two commands have sent two frames, so the bad reply caused no second attempt.
        EXPECT_EQ(link.Statistics()[ScpLinkStatistics::FramesSent], 2u);
        EXPECT_EQ(link.Statistics()[ScpLinkStatistics::OtherFailures], 1u);

        n = 1;
        // Station 6 is not in the station table, so the command fails before anything is written.
        EXPECT_EQ(link.ExecuteCommand(6, 131, req, n, reply, sizeof reply), 19029);
        // Station 0 goes to the channel of station 255. The reply behind the junk is
        // still owed, and carries 8 bytes at most: a probe (a memory read of 9 bytes)
        // proves the line in step first.
        ScriptedChannel::replies.push_back(testdouble::buildReplyFrame(0, 0, QByteArray(9, '\0')));
        // The probe's write takes the nine-byte reply above, and the command's write takes this
        // empty one.
        ScriptedChannel::replies.push_back(testdouble::buildReplyFrame(0, 0, {}));
        n = 0;
        EXPECT_EQ(link.ExecuteCommand(0, 131, nullptr, n, reply, sizeof reply), 0);
        // The two commands for station 5, the probe and the last command make four; the refused
        // station 6 added none.
        EXPECT_EQ(ScriptedChannel::written.size(), 4);
        // 0x82 is 130, the memory read, and the closing 09 is its length.
        EXPECT_EQ(ScriptedChannel::written[2].mid(3, 4), hexBytes("82 00 00 09"));
        link.CloseLink();
    }
}

// A link opened again after the file changed from a serial line to Ethernet with a new
// port for the station's channel: the channel opened is the file's new one, not the one a
// read of the file under the serial line had built.
TEST_F(SettingsFileTest, ReopenedFromSerialToEthernetTheChannelIsTheFilesNewOne)
{
    testdouble::ControllerDouble dbl;
    ASSERT_TRUE(dbl.start());
    SerialDeviceMap::setDevicePath(4, dbl.devicePath());
    ScriptedChannel::openedPorts.clear();
    {
        TScpLinkLayer link;
        link.SetChannelFactory([](const ScpChannelSettings &s, int index, bool inUse) {
            return std::unique_ptr<ScpChannel>(new ScriptedChannel(s, index, inUse));
        });
        // The port number is filled in for each file below. Because replace changes its object,
        // each use works on a copy of this text.
        const QByteArray channel = "[CHANNEL_00]\nIP=127.0.0.1\nPORT=%1\n[PLC_ID]\n001=0\n";
        ASSERT_EQ(link.OpenLink(write("[PC_PORT_SESSION]\npcpsPort=4\npcpsDlyStartTransmition=0\n"
                                      + QByteArray(channel).replace("%1", "5001"))),
                  0);
        EXPECT_TRUE(link.IsOpen());
        // On the serial line the channel section is read, but its channel is not opened.
        EXPECT_TRUE(ScriptedChannel::openedPorts.isEmpty());
        ASSERT_EQ(link.CloseLink(), 0);

        ASSERT_EQ(link.OpenLink(write("[PC_PORT_SESSION]\npcpsTCP=1\npcpsDlyStartTransmition=0\n"
                                      + QByteArray(channel).replace("%1", "5002"))),
                  0);
        // A single opening with 5002 rules out both the channel built from the first file and a
        // second opening of the new one.
        EXPECT_EQ(ScriptedChannel::openedPorts, QList<int> {5002});
        ASSERT_NE(link.ChannelForStation(1), nullptr);
        EXPECT_EQ(link.ChannelForStation(1)->Settings().port, 5002);

        // Opened again with the same file (a TCP port change alone), the new port too.
        ScriptedChannel::openedPorts.clear();
        // The link is closed before each reopening, and the records are emptied so that only the
        // next opening is counted.
        ASSERT_EQ(link.CloseLink(), 0);
        ASSERT_EQ(link.OpenLink(write("[PC_PORT_SESSION]\npcpsTCP=1\npcpsDlyStartTransmition=0\n"
                                      + QByteArray(channel).replace("%1", "5003"))),
                  0);
        EXPECT_EQ(ScriptedChannel::openedPorts, QList<int> {5003});
        link.CloseLink();
    }
    SerialDeviceMap::clear();
}
