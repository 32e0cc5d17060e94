// The real cravit program, run in AutoMode as Korvel runs it, handing its result back
// over a message channel; the converted project is then opened by Korvel's project
// object through the descriptor migration. The cases take the socket lock: the program
// is a single instance and listens on its channel.
#include "cravit/tests/ConverterTestSupport.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "platform/MessageChannel.h"
#include "tests/GuiTestApp.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("cravit_tests"));

struct Answer {
    int message = 0;
    QByteArray payload;
    int count = 0;
};

class CravitProgramLink : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(input.isValid() && output.isValid());
        // Korvel's side: its delivered settings, database and documentation template.
        for (const char *name : {"KORVEL0416.hsf", "KORVELDB0416.hsf", "DOCBASE0416.TXT"})
            ASSERT_TRUE(QFile::copy(deliveredFile(name), programFile(QString::fromLatin1(name)))) << name;
        env->SettingsFile = dataFile(QStringLiteral("KORVEL0416.hsf"));
        ASSERT_TRUE(QFile::copy(deliveredFile("KORVEL0416.hsf"), env->SettingsFile));
        plcDb = std::make_unique<TPlcDb>(programFile(QStringLiteral("KORVELDB0416.hsf")));
        ASSERT_EQ(plcDb->Status(), 0);
        env->PlcDb = plcDb.get();
        channelName = QStringLiteral("cravit-link-%1").arg(QCoreApplication::applicationPid());
        channel = std::make_unique<platform::MessageChannel>(nullptr);
        QObject::connect(channel.get(), &platform::MessageChannel::messageReceived,
                         [this](int message, qint64, qint64, const QByteArray &payload) {
                             answer.message = message;
                             answer.payload = payload;
                             ++answer.count;
                         });
        ASSERT_TRUE(channel->listen(channelName));
    }
    void TearDown() override
    {
        channel.reset();
        env->PlcDb = nullptr;
        plcDb.reset();
        AppFixture::TearDown();
    }

    // Runs the program in AutoMode and waits for its answer and its end.
    void convert(const ArdunProject &p)
    {
        ASSERT_TRUE(p.writeTo(input.path(), QStringLiteral("Velho")));
        QProcess cravit;
        cravit.setProgram(QStringLiteral(KORVEL_BINARY_DIR "/bin/cravit"));
        cravit.setArguments({QStringLiteral("-I"), input.filePath(QStringLiteral("Velho.PJT")), QStringLiteral("-O"),
                             target(), QStringLiteral("-W"), channelName});
        cravit.start();
        ASSERT_TRUE(cravit.waitForStarted(30000));
        ASSERT_TRUE(WaitFor([&] { return answer.count > 0; }, 60000)) << cravit.readAllStandardError().constData();
        ASSERT_TRUE(WaitFor([&] { return cravit.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(cravit.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cravit.exitCode(), 0);
    }
    QString target() const { return output.filePath(QStringLiteral("Convertido.PJW")); }

    QTemporaryDir input, output;
    std::unique_ptr<TPlcDb> plcDb;
    QString channelName;
    std::unique_ptr<platform::MessageChannel> channel;
    Answer answer;
};

TEST_F(CravitProgramLink, ConvertsAFamily0ProjectThatKorvelOpens)
{
    // Slots 0..9: a module of every kind that has a catalogue code; slot 5 holds the
    // local terminal controller.
    ArdunProject p = sampleProject();
    const int kinds[] = {0x02, 0x11, 0x21, 0x31, 0x41, 0x51, 0x71, 0x81, 0x91, 0xC0};
    for (int s = 0; s < 10; ++s)
        p.setSlot(s, kinds[s]);
    // Slot 1 (the inputs) takes the first sixteen channel descriptions.
    p.descriptions[QStringLiteral("BSI")][0] = "CHAVE GERAL";
    convert(p);
    EXPECT_EQ(answer.message, 51326);
    EXPECT_EQ(QString::fromUtf8(answer.payload), target());
    for (const QString &ext : TCravitConverter::OutputExtensions())
        EXPECT_TRUE(QFileInfo::exists(output.filePath(QStringLiteral("Convertido.") + ext))) << ext.toStdString();

    TAppProgram program(env);
    program.SetMessageFunction([](int) { return 0; });
    ASSERT_EQ(program.OpenProject(target(), true), 0) << program.ProblemFile().toStdString();
    const AppConfigStruct &d = program.Descriptor();
    // Model 201 is the controller 200 with its expansion rack: slots 8 and up go there.
    EXPECT_EQ(d.ctrl.modelCode, 200);
    EXPECT_EQ(program.GetNodeAddress(), 7);
    EXPECT_EQ(program.GetProjectName(), QStringLiteral("Convertido"));
    // The modules carry their current catalogue codes; Korvel's migration drops the
    // servo and step motor controllers (slots 6 and 7) and says so.
    const int32_t current[] = {102209000, 102213000, 102217000, 102230000, 102260000,
                               102240000, 0,         0,         102285010, 102285110};
    ASSERT_EQ(d.ctrl.rackCount, 2);
    ASSERT_EQ(d.ctrl.racks[0].moduleCount, 8);
    ASSERT_EQ(d.ctrl.racks[1].moduleCount, 2);
    EXPECT_EQ(d.ctrl.racks[1].code, 201);
    for (int i = 0; i < 10; ++i) {
        const auto &m = d.ctrl.racks[i < 8 ? 0 : 1].modules[size_t(i % 8)];
        EXPECT_EQ(m.code, current[i]) << i;
        if (current[i] != 0) {
            EXPECT_EQ(m.slot, i % 8) << i;
        }
    }

    // The terminal block: the local terminal, the message and the passwords.
    TMmiApi mmi(&program.Mmi());
    EXPECT_EQ(program.Mmi().modelId, 1);
    EXPECT_EQ(mmi.EntryLineText(1, 5, 0).trimmed(), QStringLiteral("MOTOR LIGADO"));
    EXPECT_EQ(mmi.Entry(4, 0).fields[0].operand, 12);
    EXPECT_EQ(QByteArray(program.Mmi().supervisor.password.data()), QByteArray("1234"));
    EXPECT_EQ(program.Mmi().operatorLevel.ranges[0], 5);

    // The ladder with its documentation, and the operand descriptions.
    TLadderDocument ladder;
    ASSERT_EQ(ladder.LoadFromFile(program.GetProjectFilePath(QStringLiteral("LBF"))), 0);
    EXPECT_EQ(ladder.CellAt(0, 9)->word[0] & 0xFF, 4);
    EXPECT_EQ(ladder.CellAt(0, 9)->word[3], 10);
    EXPECT_EQ(ladder.CellAt(0, 8)->word[0], 1);
    ASSERT_TRUE(ladder.HasDocumentation(5));
    EXPECT_EQ(ladder.FindDocumentation(5)->Height, 2);
    EXPECT_TRUE(ladder.FindDocumentation(5)->Text.contains(QStringLiteral("PARTIDA DO MOTOR")));
    EXPECT_TRUE(ladder.HasDocumentation(12));
    TOperandDescription descriptions;
    ASSERT_EQ(descriptions.Load(program.GetProjectFilePath(QStringLiteral("ODF"))), 0);
    EXPECT_EQ(descriptions.DescriptionText(OperandTypeBit::R, 2), QStringLiteral("B"));
    QString text;
    int flags = 0;
    int32_t value = 0;
    ASSERT_EQ(descriptions.GetConstant(OperandTypeBit::K, 1, text, flags, value), 0);
    EXPECT_EQ(value, 501);
    EXPECT_NE(flags & OperandDescEntry::HexMark, 0);
    EXPECT_TRUE(descriptions.HasEntry(OperandTypeBit::Q, 3));
    EXPECT_EQ(descriptions.DescriptionText(OperandTypeBit::I, 0), QStringLiteral("CHAVE GERAL"));
    EXPECT_EQ(descriptions.DescriptionText(OperandTypeBit::O, 0), QStringLiteral("ENTRADA 0"));
}

TEST_F(CravitProgramLink, ConvertsAFamily3ProjectWithItsPanel)
{
    ArdunProject p = sampleProject();
    p.setWord(Legacy::Hdr::Family, 3);
    convert(p);
    EXPECT_EQ(QString::fromUtf8(answer.payload), target());
    TAppProgram program(env);
    program.SetMessageFunction([](int) { return 0; });
    ASSERT_EQ(program.OpenProject(target(), true), 0);
    EXPECT_EQ(program.Descriptor().ctrl.modelCode, 500);
    EXPECT_EQ(program.Mmi().modelId, 3);
}

} // namespace
