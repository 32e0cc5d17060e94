/*
 * Exercises a program object's project descriptor: writing it to a file and reading it back,
 * resetting it, answering questions from its fields, and keeping the project's paths and station.
 * Each test gets a fresh program from the fixture, changes the descriptor in place through the
 * reference that Descriptor() returns, and then checks return codes, file bytes or recorded
 * messages. Messages pile up in the recorder until it is drained, so tests drain it before the
 * step they measure.
 */
#include "TAppProgramTestSupport.h"

namespace {

using ProgramTest = ProjectFixture;

} // namespace

TEST_F(ProgramTest, DescriptorFileLayoutAndStamps)
{
    // The fields get stale values first, so that the checks on the file can tell what
    // WriteDescriptor stamps from what it merely copies.
    AppConfigStruct &d = program->Descriptor();
    d.setNameText(QStringLiteral("PRENSA"));
    d.ctrl.modelCode = 900;
    d.ctrl.modelNumber = 9001;
    d.projectId = 99;
    d.reserved = 1234;
    d.nodeAddress = 0;
    d.lastChange = 1.0;
    SetCodeCurrent(true);

    const QString path = projects + QStringLiteral("A.PJW");
    ASSERT_EQ(program->WriteDescriptor(path), 0);
    const QByteArray file = readBytes(path);
    // The 186848 bytes are a header of 272 and a body of 186576, so body offset 40 lies at 312 in
    // the file.
    ASSERT_EQ(file.size(), 186848);
    const LeReader h(file);
    EXPECT_EQ(h.i32At(188), 128);   // file type
    EXPECT_EQ(file.mid(146, 28), QByteArray("Arquivo Descritor de Projeto"));
    const QByteArray body = file.mid(272);
    const LeReader r(body);
    EXPECT_EQ(r.i32At(40), 2903);
    EXPECT_EQ(r.i32At(460), 255);
    EXPECT_EQ(r.i32At(186168), 0);
    EXPECT_EQ(body.at(186573), 1);
    EXPECT_NEAR(LeReader(body, 32).f64(), AppConfigStruct::now(), 0.01);
    // The record in memory carries the stamps too, and the file is the record.
    EXPECT_EQ(body, d.toBytes());

    // Read back into a reset descriptor: equal byte for byte.
    const QByteArray written = d.toBytes();
    // The record, the code flag and the queued messages are all cleared here, so the equal bytes,
    // the set flag and the single mask 0 can only come from ReadDescriptor.
    program->ResetDescriptor();
    SetCodeCurrent(false);
    partMasks();
    ASSERT_EQ(program->ReadDescriptor(path), 0);
    EXPECT_EQ(program->Descriptor().toBytes(), written);
    EXPECT_TRUE(IsCodeCurrent());
    EXPECT_EQ(partMasks(), (std::vector<qint64>{0}));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ProgramTest, ReadFillsAMissingModelNumber)
{
    // The record is about 186 KB, so it is kept on the heap. Only modelCode is set after the
    // reset, and ReadDescriptor has to carry the 720 over to modelNumber.
    auto d = std::make_unique<AppConfigStruct>();
    d->reset();
    d->ctrl.modelCode = 720;
    const QString path = projects + QStringLiteral("B.PJW");
    ASSERT_TRUE(writeBytes(path, pjwFile(128, d->toBytes())));
    ASSERT_EQ(program->ReadDescriptor(path), 0);
    EXPECT_EQ(program->Descriptor().ctrl.modelNumber, 720);
}

// A file that cannot be read whole never changes the descriptor.
TEST_F(ProgramTest, BadDescriptorFilesLeaveTheRecord)
{
    program->Descriptor().setNameText(QStringLiteral("ABERTO"));
    program->Descriptor().projectId = 5;
    const QByteArray before = program->Descriptor().toBytes();

    auto other = std::make_unique<AppConfigStruct>();
    other->reset();
    other->setNameText(QStringLiteral("OUTRO"));
    const QByteArray body = other->toBytes();
    const QString path = projects + QStringLiteral("C.PJW");

    struct Case {
        QByteArray file;
        int status;
    };
    QByteArray badSum = pjwFile(128, body);
    // Changing byte 10 keeps the length and the version, so the file can only be refused for the
    // header's altered content.
    badSum[10] = char(badSum[10] ^ 0x55);
    // The first three are refused for their version although the body is whole. The next three cut
    // the file ever shorter: 1000 body bytes, the header alone, then 100 of the header's 272
    // bytes, each with its own status.
    const Case cases[] = {
        {pjwFile(129, body), 30109},
        {pjwFile(200, body), 30109},
        {pjwFile(105, body), 30105},
        {pjwFile(128, body.left(1000)), 15218},
        {pjwFile(128, {}), 15217},
        {pjwFile(128, body).left(100), 15216},
        {badSum, 15208},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(writeBytes(path, c.file));
        EXPECT_EQ(program->ReadDescriptor(path), c.status);
        EXPECT_EQ(program->Descriptor().toBytes(), before);
    }
    EXPECT_EQ(program->ReadDescriptor(projects + QStringLiteral("NADA.PJW")), 15202);
    EXPECT_EQ(program->Descriptor().toBytes(), before);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ProgramTest, ResetDescriptorAndProjectReset)
{
    // The id, the lock and the mask are moved away from their reset values first, so the checks
    // pass only if Reset restores them.
    program->Descriptor().projectId = 9;
    env->ProjectLocked = 1;
    env->PermissionMask = 3;
    partMasks();
    ASSERT_EQ(program->Reset(), 0);
    auto expected = std::make_unique<AppConfigStruct>();
    expected->reset();
    EXPECT_EQ(program->Descriptor().toBytes(), expected->toBytes());
    EXPECT_EQ(program->GetProjectName(), QStringLiteral("SemNome"));
    EXPECT_TRUE(program->IsUnnamed());
    EXPECT_FALSE(program->IsProjectOpen());
    EXPECT_EQ(env->ProjectLocked, 0);
    EXPECT_EQ(env->PermissionMask, 0xFFFFu);
    const std::vector<qint64> masks = partMasks();
    ASSERT_FALSE(masks.empty());
    // Masks are held in 64 bits, so bit 31 does not make them negative and they compare equal to
    // the unsigned constants. The full mask has to be the last one sent; others may come before
    // it.
    EXPECT_EQ(masks.back(), 0x8000FFFF);
    EXPECT_NE(std::find(masks.begin(), masks.end(), 0x80000008), masks.end());
}

TEST_F(ProgramTest, AllocationAnswersInTheirOrder)
{
    // The R, M, D, X and L fields each get their own number, so a swapped pair shows as a wrong
    // value: nvOffX is 8 and must arrive in xOffset.
    AppConfigStruct &d = program->Descriptor();
    d.nvCountR = 1; d.nvCountM = 2; d.nvCountD = 3; d.nvCountX = 4;
    d.nvOffR = 5; d.nvOffM = 6; d.nvOffD = 7; d.nvOffX = 8;
    d.nvOffL = 9; d.nvCountL = 10;
    d.flCountR = 11; d.flCountM = 12; d.flCountD = 13; d.flWord4 = 0xFFFF; d.flCountL = 14;
    TAppProgram::NvRamAllocation nv;
    ASSERT_EQ(program->GetNvRamAllocation(nv), 0);
    const uint16_t got[] = {nv.rCount, nv.mCount, nv.xOffset, nv.dOffset, nv.lOffset,
                            nv.mOffset, nv.rOffset, nv.xCount, nv.dCount, nv.lCount};
    const uint16_t want[] = {1, 2, 8, 7, 9, 6, 5, 4, 3, 10};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(got[i], want[i]) << i;
    TAppProgram::FlashAllocation fl;
    ASSERT_EQ(program->GetFlashAllocation(fl), 0);
    EXPECT_EQ(fl.rCount, 11);
    EXPECT_EQ(fl.mCount, 12);
    // The word 0xFFFF comes back as -1, so word4 is a signed value.
    EXPECT_EQ(fl.word4, -1);
    EXPECT_EQ(fl.dCount, 13);
    EXPECT_EQ(fl.lCount, 14);
}

TEST_F(ProgramTest, ModelQuestionsAndIdentification)
{
    AppConfigStruct &d = program->Descriptor();
    // With no model set there is no controller, yet the model still counts as first generation.
    EXPECT_FALSE(program->HasController());
    EXPECT_TRUE(program->IsFirstGenerationModel());
    d.ctrl.modelCode = 700;
    d.ctrl.racks[0].modules[0].code = 107300000;
    EXPECT_TRUE(program->HasController());
    EXPECT_TRUE(program->IsGIIFctModel());
    EXPECT_FALSE(program->IsG3Model());
    // The model code alone does not decide: 720 answers true only once the first module of rack 0
    // is 107200000 instead of 107300000.
    d.ctrl.modelCode = 720;
    EXPECT_FALSE(program->IsG3Model());
    d.ctrl.racks[0].modules[0].code = 107200000;
    EXPECT_TRUE(program->IsG3Model());
    EXPECT_EQ(program->GetControllerConfig(), &d.ctrl);

    EXPECT_FALSE(TAppProgram::IsMmiTypeSupported(920, 1));
    EXPECT_TRUE(TAppProgram::IsMmiTypeSupported(920, 0));
    EXPECT_TRUE(TAppProgram::IsMmiTypeSupported(0, 5));

    QByteArray ident(128, '\0');
    int32_t model = 0;
    for (auto [device, expected] : {std::pair{17, 900}, {19, 900}, {3, 1000}, {32, 700}}) {
        // The device number is a 32-bit value at offset 16 of the record. Two devices, 17 and 19,
        // lead to the same model 900.
        LeWriter(ident).setI32(16, device);
        EXPECT_EQ(TAppProgram::IdentifyControllerModel(ident, model), 0);
        EXPECT_EQ(model, expected) << device;
    }
}

TEST_F(ProgramTest, NodeAddress)
{
    std::vector<int> selected;
    program->SetStationSelector([&selected](int s) { selected.push_back(s); });
    EXPECT_EQ(program->GetNodeAddress(), 255);
    program->Descriptor().nodeAddress = 12;
    EXPECT_EQ(program->GetNodeAddress(), 12);
    recorder->Drain();

    // A refused address has no effect at all: no message, no call of the selector, and the 12
    // stays.
    for (int bad : {0, 1024, -1})
        program->SetNodeAddress(bad);
    EXPECT_TRUE(recorder->Drain().isEmpty());
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(program->Descriptor().nodeAddress, 12);

    // With no project open the station belongs to the link: nothing to save.
    program->SetNodeAddress(255);
    EXPECT_EQ(program->Descriptor().nodeAddress, 255);
    EXPECT_EQ(recorder->Drain(), (QList<std::pair<int, qint64>>{{51257, 1}}));
    EXPECT_EQ(selected, (std::vector<int>{255}));

    // An open project's station is a change to save, once.
    ASSERT_EQ(program->New(QString()), 0);
    ASSERT_TRUE(program->IsProjectOpen());
    // Whatever New sent is dropped, so the next drain holds only the messages of SetNodeAddress.
    recorder->Drain();
    program->SetNodeAddress(7);
    EXPECT_EQ(program->Descriptor().nodeAddress, 7);
    EXPECT_EQ(recorder->Drain(), (QList<std::pair<int, qint64>>{{51262, 8}, {51257, 1}}));
    program->SetNodeAddress(7);   // unchanged: no modified message
    EXPECT_EQ(recorder->Drain(), (QList<std::pair<int, qint64>>{{51257, 1}}));
}

TEST_F(ProgramTest, ControllerName)
{
    // Without a database the name falls back to the undefined text. With one, modelNumber decides:
    // 200 finds QOT16, while 4711 finds nothing although modelCode is still 200.
    EXPECT_EQ(program->GetControllerName(), QStringLiteral("Indefinido"));
    installPlcDb();
    program->Descriptor().ctrl.modelCode = 200;
    program->Descriptor().ctrl.modelNumber = 200;
    EXPECT_EQ(program->GetControllerName(), QStringLiteral("QOT16"));
    program->Descriptor().ctrl.modelNumber = 4711;
    EXPECT_EQ(program->GetControllerName(), QStringLiteral("Indefinido"));
}

TEST_F(ProgramTest, ProjectPaths)
{
    // Only the last extension is cut off, so the dot inside the name survives. Work files do not
    // take the project's name; theirs is KORVEL_WP.
    program->SetProjectPath(QStringLiteral("/dados/obras/Prensa.v2.PJW"));
    EXPECT_FALSE(program->IsUnnamed());
    EXPECT_EQ(program->GetProjectDir(), QStringLiteral("/dados/obras/"));
    EXPECT_EQ(program->GetProjectName(), QStringLiteral("Prensa.v2"));
    EXPECT_EQ(program->GetProjectFilePath(QStringLiteral("LBF")), QStringLiteral("/dados/obras/Prensa.v2.LBF"));
    EXPECT_TRUE(program->GetWorkFilePath(QStringLiteral("PJW")).endsWith(QStringLiteral("/WorkFolder/KORVEL_WP.PJW")));
    EXPECT_TRUE(program->GetWorkDir().startsWith(data.path()));
    QDateTime t;
    // No work file has been written yet, so there is no time to give and the status is 30013.
    EXPECT_EQ(program->GetWorkFileTime(QStringLiteral("BLC"), t), 30013);
}

TEST_F(ProgramTest, StoreLastProject)
{
    // The path is stored with backslashes in place of its slashes.
    ASSERT_EQ(program->StoreLastProject(QStringLiteral("/dados/obras/PRENSA.PJW")), 0);
    EXPECT_TRUE(readScript(env->SettingsFile).contains(QStringLiteral("LAST_PROJECT=\\dados\\obras\\PRENSA.PJW")));
    env->SettingsFile = dataFile(QStringLiteral("nao_existe.hsf"));
    EXPECT_EQ(program->StoreLastProject(QStringLiteral("/x.PJW")), 15202);
}
