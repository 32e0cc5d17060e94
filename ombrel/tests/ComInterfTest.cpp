// The panel interface against panel doubles of the second and third generation on a
// pseudo-terminal: identification and its refusals, the loaded-program check, service
// commands and passwords.

#include "PanelTestSupport.h"

#include "ombrel/ComInterf.h"
#include "ombrel/OPCompiler.h"

namespace {

using Config = testdouble::PanelDevice::Config;
using testdouble::PanelDevice;
constexpr int kStation = accesstest::kStation;

class ComInterfTest : public OmbrelFixture
{
protected:
    void start(const Config &config)
    {
        // The interface holds pointers to the link's port and controller, so it has to go before
        // the link does.
        panel.reset();
        link.reset(); // its end clears the device map the new one fills
        link = std::make_unique<PanelOnPty>(config);
        ASSERT_TRUE(link->open());
        panel = std::make_unique<TComInterf>(link->port.get(), link->controller.get());
        // Waits are recorded, not slept through: polling tests run at once and can compare the
        // exact delays.
        panel->Sleep = [this](int ms) { waits.append(ms); };
    }
    int identify()
    {
        int version = 0;
        return panel->Identify(kStation, version);
    }

    // Declared before the interface, so that on destruction the interface ends first, the same
    // order as in start().
    std::unique_ptr<PanelOnPty> link;
    std::unique_ptr<TComInterf> panel;
    QList<int> waits;
};

TEST_F(ComInterfTest, IdentifiesPanelsOfBothGenerationsAndFindsTheirDataBase)
{
    struct Case {
        const char *name;
        Config config;
        int model, firmware;
    };
    Config gii10 = PanelDevice::Gen2();
    gii10.model = 17;
    gii10.firmwareType = 10;
    gii10.firmwareVersion = 1800;
    Config oldGii = PanelDevice::Gen2();
    oldGii.setupVersion = 1150;
    Config oldGii10 = gii10;
    oldGii10.setupVersion = 1150;
    const Case cases[] = {{"type 31", PanelDevice::Gen2(), 50, 31},
                          {"type 31, old setup", oldGii, 50, 31},
                          {"type 10 through the directory", gii10, 17, 10},
                          {"type 10, old setup", oldGii10, 17, 10},
                          {"third generation", PanelDevice::Gen4(), 22, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start(c.config));
        // 40420 stands for a panel not identified yet; Reset further down brings the same status
        // back.
        EXPECT_EQ(panel->Status(), 40420);
        int version = 0;
        ASSERT_EQ(panel->Identify(kStation, version), 0);
        EXPECT_EQ(version, c.config.setupVersion);
        EXPECT_EQ(panel->ModelCode(), c.model);
        EXPECT_EQ(panel->FirmwareType(), c.firmware);
        EXPECT_EQ(panel->CommandArea(), PanelDevice::CommandArea);
        EXPECT_EQ(panel->ProgramAddress(), PanelDevice::ProgramAddress);
        QByteArray block;
        // GetPasswords takes no station number: it answers from a successful Identify until Reset,
        // then gives 40420.
        ASSERT_EQ(panel->GetPasswords(block), 0);
        EXPECT_EQ(block, passwordBlock("1", "2", "3", "4"));
        EXPECT_FALSE(panel->ModelName().isEmpty());
        EXPECT_EQ(panel->Reset(), 0);
        EXPECT_EQ(panel->Status(), 40420);
        EXPECT_EQ(panel->GetPasswords(block), 40420);
    }
    // The panel of the last case is still in place here, and its version text outlives the Reset
    // at the end of the loop.
    EXPECT_EQ(panel->FirmwareVersionText(), QStringLiteral("1.2.00"));
}

TEST_F(ComInterfTest, RefusesWhatThisEnvironmentDoesNotSupport)
{
    struct Case {
        const char *name;
        int field; // 0 model, 1 firmware type, 2 version, 3 setup version
        int value;
        // Numbers sit just past the accepted ends: 2499 and 2700 around 2500..2699, and 1099 below
        // the setup base 1100.
        int status;
    } cases[] = {
        {"model 52, the end mark", 0, 52, 40425}, {"model 0", 0, 0, 40425},
        {"loader mode before the version", 1, 250, 40431}, {"other firmware", 1, 10, 40424},
        {"newer firmware", 2, 2700, 40421}, {"older firmware", 2, 2499, 40422},
        {"setup too old", 3, 1099, 40426},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Config config = PanelDevice::Gen2();
        // Follows the numbering of Case::field; a changed order would put the bad value into
        // another setting.
        int *fields[] = {&config.model, &config.firmwareType, &config.firmwareVersion, &config.setupVersion};
        *fields[c.field] = c.value;
        // A version of 9999 would be too new on its own, so 40431 shows that type 250 is
        // recognised before the version is looked at.
        if (c.field == 1 && c.value == 250)
            config.firmwareVersion = 9999;
        ASSERT_NO_FATAL_FAILURE(start(config));
        EXPECT_EQ(identify(), c.status);
        // A failed identification answers every operation without a frame.
        const int frames = link->dbl.framesReceived();
        EXPECT_EQ(panel->SendPanelCode(kStation, 4, false), c.status);
        EXPECT_EQ(panel->CheckLoadedProgram(kStation, 1, "X"), c.status);
        EXPECT_EQ(link->dbl.framesReceived(), frames);
    }
}

TEST_F(ComInterfTest, ModelSeventeenWithNewerFirmwareIsRefusedBeforeItsDirectory)
{
    Config config = PanelDevice::Gen2();
    config.model = 17;
    config.firmwareType = 10;
    // The identification test has 1800 accepted for this model and type; 2100 is too new, and no
    // request 130 may follow.
    config.firmwareVersion = 2100;
    ASSERT_NO_FATAL_FAILURE(start(config));
    EXPECT_EQ(identify(), 40421);
    EXPECT_TRUE(link->requestsOf(130).isEmpty());
}

TEST_F(ComInterfTest, BadDirectoryDataBaseAndReplies)
{
    // Directory of version 2: 16522.
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen4()));
    // Written after start() and before identify(), since identification reads the directory; each
    // case starts afresh so that neither the change nor the stored status carries over.
    link->panel.setMemory(PanelDevice::Directory, QByteArray(1, 2));
    EXPECT_EQ(identify(), 16522);
    // A data base address of 0: 40432.
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen4()));
    link->panel.setMemory(PanelDevice::Directory + 9, QByteArray(2, '\0'));
    EXPECT_EQ(identify(), 40432);
    // A reply shorter than asked: 19101.
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen4()));
    ASSERT_EQ(identify(), 0);
    // Queued only after identification has succeeded, so the five-byte reply meets the first read
    // of the program check.
    link->dbl.queueFault(testdouble::Fault::raw(testdouble::buildReplyFrame(kStation, 0, QByteArray(5, '\0'))));
    EXPECT_EQ(panel->CheckLoadedProgram(kStation, 1, "X"), 19101);
    // A type 31 panel whose data base has no command area: 40423.
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen2()));
    link->panel.setMemory(PanelDevice::DataBase, QByteArray(33, '\0'));
    EXPECT_EQ(identify(), 40423);
}

// A controller of the first generation or a dual-port one at the station: the generation
// is asked first, so neither is taken for a panel and nothing of its records is read.
TEST_F(ComInterfTest, ControllerStationIsNoPanel)
{
    for (int generation : {1, 3}) {
        // Declared before the link, so it outlives the double it is attached to.
        testdouble::ControllerDevice device(generation);
        PanelOnPty link(PanelDevice::Gen2());
        device.attach(link.dbl);
        ASSERT_TRUE(link.open());
        TComInterf p(link.port.get(), link.controller.get());
        int version = 0;
        EXPECT_EQ(p.Identify(kStation, version), 40425) << generation;
        EXPECT_EQ(p.ModelName(), QString());
        EXPECT_EQ(p.ModelCode(), 0);
        // The compiler's constructor identifies the station by itself and keeps the refusal as its
        // status.
        TOPCompiler compiler(*base, link.port.get(), kStation);
        EXPECT_EQ(compiler.Status(), 40425) << generation;
        int read = 0;
        EXPECT_EQ(ReadPanelGeneration(link.port.get(), kStation, read), 0);
        EXPECT_EQ(read, generation);
        // No setup record was asked of it.
        EXPECT_TRUE(link.requestsOf(158).isEmpty()) << generation;
    }
}

TEST_F(ComInterfTest, LoadedProgramCheck)
{
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen2()));
    ASSERT_EQ(identify(), 0);
    // An erased area and the empty image both fail the checksum.
    EXPECT_EQ(panel->CheckLoadedProgram(kStation, 0x0102, "VAZIO"), 40427);
    // The first two bytes give FFFEh as the checksum, while bytes 2 to 28, all FFh, sum to 27 x
    // 255 = 6885 (1AE5h), whose complement is E51Ah.
    link->panel.setProgram(QByteArray(1, char(0xFE)) + QByteArray(29, char(0xFF)));
    EXPECT_EQ(panel->CheckLoadedProgram(kStation, 0x0102, "VAZIO"), 40427);

    base->Model()->SetCode(50);
    base->Model()->CopyResources();
    base->Project()->SetProjectName("VAZIO");
    base->Project()->SetProgramNumber(0x0102);
    // Has to agree with the project's model 50 set above; another model code would make BuildImage
    // refuse with 40407.
    PanelIdentity identity{2, 50, 31, 2600, 0, 0};
    TOPCompiler compiler(identity, *base);
    int status = 0, length = 0;
    const QByteArray *image = compiler.BuildImage(status, length);
    ASSERT_NE(image, nullptr);
    link->panel.setProgram(*image);
    EXPECT_EQ(panel->CheckLoadedProgram(kStation, *base->Project()), 0);
    EXPECT_EQ(panel->CheckLoadedProgram(kStation, 0x0103, "VAZIO"), 40428);
    EXPECT_EQ(panel->CheckLoadedProgram(kStation, 0x0102, "OUTRO"), 40428);
    // Eight name bytes without a terminator are read as eight characters.
    base->Project()->SetProjectName("OITOLETR");
    // The same compiler reads the project again at each build and so picks up the new name.
    image = compiler.BuildImage(status, length);
    ASSERT_NE(image, nullptr);
    link->panel.setProgram(*image);
    EXPECT_EQ(panel->CheckLoadedProgram(kStation, *base->Project()), 0);
}

TEST_F(ComInterfTest, ServiceCommandsPollTheCommandArea)
{
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen4()));
    ASSERT_EQ(identify(), 0);
    // Seven values despite the name: the first call sends six, and the refused one must still have
    // seven to point at.
    const uint8_t six[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(panel->SendPanelCommand(kStation, 4, false, 6, six), 0);
    const auto writes = link->requestsOf(131);
    ASSERT_EQ(writes.size(), 1);
    // After three leading bytes come command 4, FFh and the six parameters.
    EXPECT_EQ(writes[0].data.mid(3).toHex(), QByteArray("04ff010203040506"));
    EXPECT_EQ(waits, QList<int>{200});
    // Seven parameter bytes: nothing is written.
    EXPECT_EQ(panel->SendPanelCommand(kStation, 4, false, 7, six), 40433);
    EXPECT_EQ(link->requestsOf(131).size(), 1);
    // A panel that does not finish within three polls.
    link->panel.setCommandDelay(600000);
    // Drops the 200 ms of the first command, so the list holds the three polls of the next one
    // alone.
    waits.clear();
    EXPECT_EQ(panel->SendPanelCode(kStation, 8, true), 40430);
    EXPECT_EQ(waits, (QList<int>{1000, 1000, 1000}));
    // The delayed command 8 is not in the double's list; the 4 is from the first call.
    EXPECT_EQ(link->panel.commands(), QList<int>{4});
}

TEST_F(ComInterfTest, WritingPasswords)
{
    // Differs from the doubles' own 1, 2, 3 and 4 in each place, so reading it back proves the
    // write; the numbers have two to five digits.
    const QByteArray block = passwordBlock("11", "222", "3333", "32767");
    // Setup base 1100..1199: the setup record is rewritten, no command 8.
    Config old = PanelDevice::Gen2();
    old.setupVersion = 1150;
    ASSERT_NO_FATAL_FAILURE(start(old));
    ASSERT_EQ(identify(), 0);
    ASSERT_EQ(panel->WritePasswords(kStation, block), 0);
    EXPECT_EQ(link->panel.setupWrites(), 1);
    EXPECT_EQ(link->panel.passwords(), block);
    EXPECT_TRUE(link->panel.commands().isEmpty());
    // Newer panels: the data base is rewritten, then command 8.
    for (const Config &config : {PanelDevice::Gen2(), PanelDevice::Gen4()}) {
        // A new double for each panel, so the command list and the setup write count start empty.
        ASSERT_NO_FATAL_FAILURE(start(config));
        ASSERT_EQ(identify(), 0);
        ASSERT_EQ(panel->WritePasswords(kStation, block), 0);
        EXPECT_EQ(link->panel.passwords(), block);
        EXPECT_EQ(link->panel.commands(), QList<int>{8});
        EXPECT_EQ(link->panel.setupWrites(), 0);
    }
}

} // namespace
