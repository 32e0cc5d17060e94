// The real cravit program, run in AutoMode as Korvel runs it, handing its result back
// over a message channel; the converted project is then opened by Korvel's project
// object through the descriptor migration. The cases take the socket lock: the program
// is a single instance and listens on its channel.
#include "cravit/tests/ConverterTestSupport.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/ui/TGraphicCell.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "support/TFileMannager.h"
#include "support/Texts.h"
#include "platform/MessageChannel.h"
#include "tests/GuiTestApp.h"
#include "tests/StartedProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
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

    // The program speaks the user's language: these cases read its Portuguese texts.
    static QProcessEnvironment portugueseEnvironment()
    {
        QProcessEnvironment env = StartedProgram::environment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
        return env;
    }

    // Runs the program in AutoMode and waits for its answer and its end.
    void convert(const ArdunProject &p)
    {
        ASSERT_TRUE(p.writeTo(input.path(), QStringLiteral("Velho")));
        StartedProgram program;
        ASSERT_TRUE(program.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/cravit"), arguments(), portugueseEnvironment(),
                                  30000));
        QProcess &cravit = program.process();
        ASSERT_TRUE(WaitFor([&] { return answer.count > 0; }, 60000)) << cravit.readAllStandardError().constData();
        ASSERT_TRUE(WaitFor([&] { return cravit.state() == QProcess::NotRunning; }, 60000));
        standardError = cravit.readAllStandardError();
        EXPECT_EQ(cravit.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cravit.exitCode(), 0);
    }
    QString target() const { return output.filePath(QStringLiteral("Convertido.PJW")); }
    // The converter's AutoMode run of the old project into the target, answering on the channel.
    QStringList arguments() const
    {
        return {QStringLiteral("-I"), input.filePath(QStringLiteral("Velho.PJT")), QStringLiteral("-O"), target(),
                QStringLiteral("-W"), channelName};
    }
    QString outFile(const char *ext) const { return output.filePath(QStringLiteral("Convertido.") + QLatin1String(ext)); }

    // Runs the program in AutoMode on a project that fails: the failure reaches the
    // standard error and, as no window can be seen on the tests' platform (offscreen),
    // the program ends by itself with a non-zero status once its log is written.
    void convertFailing(QByteArray &failure, const QStringList &args = {})
    {
        answer = {};
        StartedProgram program;
        ASSERT_TRUE(program.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/cravit"), args.isEmpty() ? arguments() : args,
                                  portugueseEnvironment(), 30000));
        QProcess &cravit = program.process();
        ASSERT_TRUE(WaitFor([&] {
            failure += cravit.readAllStandardError();
            return cravit.state() == QProcess::NotRunning;
        }, 60000)) << failure.constData();
        failure += cravit.readAllStandardError();
        EXPECT_TRUE(failure.contains(">>> Falha")) << failure.constData();
        EXPECT_EQ(cravit.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cravit.exitCode(), 1);
        // The hand-back of a failed run: nothing to open.
        ASSERT_TRUE(WaitFor([&] { return answer.count > 0; }, 30000));
        EXPECT_EQ(answer.payload, QByteArray());
    }
    std::map<QString, QByteArray> outputBytes() const
    {
        std::map<QString, QByteArray> out;
        for (const QString &name : QDir(output.path()).entryList(QDir::Files | QDir::Hidden))
            out[name] = withoutDates(name, fileBytes(output.filePath(name)));
        return out;
    }

    QTemporaryDir input, output;
    QByteArray standardError; // of the last successful run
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

    TAppProgram program(*env, GetAppContext());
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
    ASSERT_TRUE(ladder.HasDocumentation(0));
    EXPECT_EQ(ladder.FindDocumentation(0)->Height, 2);
    EXPECT_TRUE(ladder.FindDocumentation(0)->Text.contains(QStringLiteral("PARTIDA DO MOTOR")));
    EXPECT_TRUE(ladder.HasDocumentation(1));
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

// Element codes Korvel has no instruction for convert as they stand, each named on the
// standard error, the run a success with notes; Korvel opens the project and its ladder
// viewer draws those cells as the crossed rung.
TEST_F(CravitProgramLink, ElementCodesKorvelLacksOpenAsCrossedRungs)
{
    ArdunProject p = sampleProject();
    p.lines[1][3] = {60, 0, 0, 0, false, 2, 4};
    p.lines[0][7] = {20, 0, 0, 0, false, 5, 11};
    convert(p);
    EXPECT_EQ(QString::fromUtf8(answer.payload), target());
    const QString err = QString::fromLocal8Bit(standardError);
    const QString lad = QDir::toNativeSeparators(input.filePath(QStringLiteral("Velho.LAD")));
    EXPECT_TRUE(err.contains(QStringLiteral("cravit: %1: elemento desconhecido (20) em L: 0000, C: 09").arg(lad))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("cravit: %1: elemento desconhecido (60) em L: 0001, C: 03").arg(lad))) << err.toStdString();

    TAppProgram program(*env, GetAppContext());
    program.SetMessageFunction([](int) { return 0; });
    ASSERT_EQ(program.OpenProject(target(), true), 0) << program.ProblemFile().toStdString();
    TLadderDocument ladder;
    ASSERT_EQ(ladder.LoadFromFile(program.GetProjectFilePath(QStringLiteral("LBF"))), 0);
    QImage image(40, 40, QImage::Format_RGB32);
    for (const auto &[line, column, code] : {std::tuple{0, 9, 20}, std::tuple{1, 3, 60}}) {
        LadderCell *stored = ladder.CellAt(line, column);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->word[0] & 0xFF, code);
        TGraphicCell drawn(0, column);
        drawn.SetSize(40);
        drawn.Cell = stored;
        QPainter painter(&image);
        EXPECT_EQ(drawn.Draw(painter, nullptr, 128, Qt::black), 30619) << code;
    }
    EXPECT_EQ(ladder.CellAt(0, 8)->word[0], 1);
}

// A second start beside a running converter (its channel taken here): one that names a
// project converts in a process of its own and ends with its status, as a first start
// does; one that names none asks the running converter to the front and ends at once.
// The converted project opens in Korvel without a load date of its own.
TEST_F(CravitProgramLink, ASecondStartConvertsBesideARunningConverter)
{
    platform::MessageChannel running(nullptr);
    std::vector<int> toRunning;
    QObject::connect(&running, &platform::MessageChannel::messageReceived,
                     [&](int message) { toRunning.push_back(message); });
    ASSERT_TRUE(running.listen(QStringLiteral("CRAVIT")));

    convert(sampleProject());
    EXPECT_EQ(QString::fromUtf8(answer.payload), target());
    for (const QString &ext : TCravitConverter::OutputExtensions())
        EXPECT_TRUE(QFileInfo::exists(outFile(ext.toLatin1().constData()))) << ext.toStdString();
    EXPECT_TRUE(toRunning.empty());

    StartedProgram manual;
    ASSERT_TRUE(manual.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/cravit"), {}, portugueseEnvironment(), 30000));
    ASSERT_TRUE(WaitFor([&] { return manual.process().state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(manual.process().exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return !toRunning.empty(); }, 30000));
    EXPECT_EQ(toRunning, std::vector<int>{platform::MessageChannel::kRaiseWindow});

    TAppProgram program(*env, GetAppContext());
    program.SetMessageFunction([](int) { return 0; });
    ASSERT_EQ(program.OpenProject(target(), true), 0) << program.ProblemFile().toStdString();
    EXPECT_EQ(program.Descriptor().lastLoad, 0.0);
    EXPECT_GT(program.Descriptor().created, 0.0);
}

// The controller with fixed modules has no rack slot for the project's named channels: the
// run says so and ends "com ressalvas" as a success, exit 0, the note on the standard error.
TEST_F(CravitProgramLink, ConvertsAFamily3ProjectWithItsPanel)
{
    ArdunProject p = sampleProject();
    p.setWord(Legacy::Hdr::Family, 3);
    for (int s = 0; s < Legacy::SlotCount; ++s)
        p.setSlot(s, Legacy::EmptySlot);
    convert(p);
    EXPECT_EQ(QString::fromUtf8(answer.payload), target());
    EXPECT_TRUE(QString::fromLocal8Bit(standardError)
                    .contains(QStringLiteral("cravit: %1: 32 descrição(ões) de canais de entrada e saída não convertida(s): o "
                                             "controlador do projeto (modelo 500) tem módulos fixos")
                                  .arg(QDir::toNativeSeparators(input.filePath(QStringLiteral("Velho.BSI"))))))
        << standardError.constData();
    EXPECT_EQ(outputBytes().size(), 7u);
    TAppProgram program(*env, GetAppContext());
    program.SetMessageFunction([](int) { return 0; });
    ASSERT_EQ(program.OpenProject(target(), true), 0);
    EXPECT_EQ(program.Descriptor().ctrl.modelCode, 500);
    EXPECT_EQ(program.Mmi().modelId, 3);
}

// A damaged input: the failure names the file and what was wrong on the standard error
// too, the window shows it and the program ends with a non-zero status; no output is left.
TEST_F(CravitProgramLink, ADamagedInputIsNamedAndTheProgramEndsNonZero)
{
    struct Case {
        const char *what;
        const char *ext; // the file named
        std::function<void(ArdunProject &)> change;
        QString reason;
    };
    const auto counts = [](ArdunProject &p) { p.holdCounts(); };
    const Case cases[] = {
        {"truncated ladder", "LAD", {}, LoadText(17018) + QStringLiteral(": 1 de 2 linhas do programa")},
        {"program size", "PJT",
         [&](ArdunProject &p) {
             counts(p);
             p.setLong(Legacy::Hdr::ProgramSize, -40);
         },
         QStringLiteral("Tamanho de programa inválido no projeto: -40")},
        {"Q count", "PJT",
         [&](ArdunProject &p) {
             counts(p);
             p.setWord(Legacy::Hdr::QCount, 600);
         },
         QStringLiteral("Contagem inválida no projeto (valores Q): 600")},
    };
    for (const Case &c : cases) {
        const auto cut = [](const QByteArray &whole) { return whole.left(105 + 70); };
        const QString named = writeDamagedProject(input.path(), QStringLiteral("Velho"), c.change, c.ext,
                                                  c.change ? std::function<QByteArray(const QByteArray &)>() : cut);
        ASSERT_FALSE(named.isEmpty()) << c.what;
        QByteArray failure;
        convertFailing(failure);
        const QString text = QString::fromLocal8Bit(failure);
        EXPECT_TRUE(text.contains(QStringLiteral("cravit: Arquivo: %1\n").arg(QDir::toNativeSeparators(named))))
            << c.what << "\n" << failure.constData();
        EXPECT_TRUE(text.contains(QStringLiteral("cravit: >>> Falha: ") + c.reason)) << c.what << "\n" << failure.constData();
        EXPECT_TRUE(outputBytes().empty()) << c.what;
    }
}

// Every failure of a command-line run where no window can be seen ends the program with
// its lines on the standard error: a missing input, an output folder that does not exist.
TEST_F(CravitProgramLink, AFailureNoOneCanSeeEndsTheProgramNonZero)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Velho")));
    const QString pjt = input.filePath(QStringLiteral("Velho.PJT"));
    const struct {
        const char *what;
        QStringList args;
        QString said;
    } cases[] = {
        {"missing input", {"-I", input.filePath(QStringLiteral("falta.PJT")), "-O", target(), "-W", channelName},
         QStringLiteral("cravit: >>> Falha: Erro no acesso ao arquivo de projeto PJT do ARDUN5/6/7")},
        {"missing output folder", {"-I", pjt, "-O", output.filePath(QStringLiteral("falta/X.PJW")), "-W", channelName},
         QStringLiteral("a pasta não existe")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray failure;
        convertFailing(failure, c.args);
        EXPECT_TRUE(QString::fromLocal8Bit(failure).contains(c.said)) << failure.constData();
    }
    EXPECT_TRUE(outputBytes().empty());
}

// An output name taken by a folder: the run fails and the older project stays as it
// was, still opened by Korvel.
TEST_F(CravitProgramLink, ABlockedOutputNameLeavesTheOlderProjectUntouched)
{
    convert(sampleProject());
    ASSERT_TRUE(QFile::remove(outFile("PFC")));
    ASSERT_TRUE(QDir().mkdir(outFile("PFC")));
    const auto before = outputBytes();

    ArdunProject changed = sampleProject();
    changed.setByte(Legacy::Hdr::NodeAddress, 9);
    ASSERT_TRUE(changed.writeTo(input.path(), QStringLiteral("Velho")));
    QByteArray failure;
    convertFailing(failure);
    EXPECT_TRUE(QString::fromLocal8Bit(failure).contains(QStringLiteral("cravit: Arquivo: %1 - ").arg(outFile("PFC"))))
        << failure.constData();
    EXPECT_EQ(outputBytes(), before);

    TAppProgram program(*env, GetAppContext());
    program.SetMessageFunction([](int) { return 0; });
    ASSERT_EQ(program.OpenProject(target(), true), 0) << program.ProblemFile().toStdString();
    EXPECT_EQ(program.GetNodeAddress(), 7);
}

// Converting onto a folder whose ladder file has no type (0): the program is written as
// a typed ladder file, which Korvel opens.
TEST_F(CravitProgramLink, AProgramConvertedOverAnUntypedLadderFileOpens)
{
    TFileMannager untyped({}, FileError::CravitBase);
    ASSERT_EQ(untyped.CreateFile(outFile("LBF"), QStringLiteral("Programa antigo"), true, 0), 0);
    ASSERT_EQ(untyped.Close(), 0);
    convert(sampleProject());

    TAppProgram program(*env, GetAppContext());
    program.SetMessageFunction([](int) { return 0; });
    ASSERT_EQ(program.OpenProject(target(), true), 0) << program.ProblemFile().toStdString();
    TLadderDocument ladder;
    ASSERT_EQ(ladder.LoadFromFile(program.GetProjectFilePath(QStringLiteral("LBF"))), 0);
    EXPECT_EQ(ladder.CellAt(0, 9)->word[3], 10);
}

// A conversion killed while its files are renamed into place (at each place between
// the set's record and its removal): Korvel's opening of the project completes the set.
TEST_F(CravitProgramLink, KorvelCompletesAConversionKilledBetweenTheRenames)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Velho")));
    const QString delivered = QStringLiteral(KORVEL_BINARY_DIR "/bin/");
    TFileMannager older({}, FileError::CravitBase);
    ASSERT_EQ(older.CreateFile(outFile("LBF"), QStringLiteral("Arquivo do Programa Ladder"), true, 103), 0);
    ASSERT_EQ(older.Close(), 0);
    TCravitConverter whole(delivered, plcDb.get());
    whole.SetInputPath(input.filePath(QStringLiteral("Velho.PJT")));
    whole.SetOutputPath(target());
    ASSERT_EQ(whole.AcConvertExecute(), 0);
    const auto converted = outputBytes();

    const int count = int(TCravitConverter::OutputExtensions().size());
    for (int kill = 0; kill <= count; ++kill) {
        for (const QString &name : QDir(output.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(output.filePath(name));
        // An older project of the same name: a ladder file the run writes over, and files
        // that are no Korvel project's at all.
        for (const QString &ext : TCravitConverter::OutputExtensions()) {
            QFile f(outFile(ext.toLatin1().constData()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("antigo");
        }
        TFileMannager lbf({}, FileError::CravitBase);
        ASSERT_EQ(lbf.CreateFile(outFile("LBF"), QStringLiteral("Arquivo do Programa Ladder"), true, 103), 0);
        ASSERT_EQ(lbf.Close(), 0);
        TCravitConverter converter(delivered, plcDb.get());
        converter.SetInputPath(input.filePath(QStringLiteral("Velho.PJT")));
        converter.SetOutputPath(target());
        converter.BeforeRename = [kill](int i) { return i < kill; };
        EXPECT_NE(converter.AcConvertExecute(), 0) << kill;

        TAppProgram program(*env, GetAppContext());
        program.SetMessageFunction([](int) { return 0; });
        ASSERT_EQ(program.OpenProject(target(), true), 0) << kill << " " << program.ProblemFile().toStdString();
        program.CloseProject();
        EXPECT_EQ(outputBytes(), converted) << kill;
    }
}

} // namespace
