// The first-generation load end to end: a saved project compiled by the driver and
// loaded into a first-generation controller double over a pty, and the expansion-module
// check of the compact models against a unit double on its remote-I/O port.

#include "LaterGenFixture.h"
#include "LoadTestSupport.h"

#include "cravit/TCravitConverter.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TPlcDb.h"
#include "comm/ProgramHeaderGI.h"
#include "comm/ScpStatus.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/compiler/TCodeGen.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "korvel/hardware/TQAH870.h"
#include "support/ByteBuffer.h"
#include "support/TFileMannager.h"
#include "support/ui/TTrafficLight.h"
#include "tests/double/ProgramRunner.h"
#include "tests/double/SioUnitDouble.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace LaterGenTest;
using namespace LoadTest;

namespace {

constexpr int kKindHybrid = 5015, kKindNetwork = 5016;
constexpr int kCommFirst = 19000, kCommLast = 19420; // communication failures
const QStringList kRows = {"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "NOC=R4 - - - - - - - - RLY=R5",
                           "- - - - - - - - - ENP"};

// The parts of a first-generation code file of the current layout.
struct CodeFile {
    QByteArray descriptor, header, code;

    static CodeFile read(const QString &path)
    {
        CodeFile f;
        TFileMannager file;
        if (file.OpenFile(path, 102) != 0)
            return f;
        QByteArray all;
        file.ReadAll(all);
        file.Close();
        f.descriptor = all.left(TControllerAcs::DescriptorCopySize);
        f.header = all.mid(TControllerAcs::DescriptorCopySize, TControllerAcs::ProgramHeaderSize);
        f.code = all.mid(TControllerAcs::DescriptorCopySize + TControllerAcs::ProgramHeaderSize);
        return f;
    }
    // Writes the parts under a header of writer version `version` ("1.3.00" leaves the
    // descriptor copy out, as files before 1.4.03 have none).
    void write(const QString &path, const QString &version) const
    {
        FileHeaderTexts texts = GetGlobEnv()->FileHeaderTexts;
        texts.version = version;
        TFileMannager file(texts);
        file.CreateFile(path, QStringLiteral("test"), true, 102);
        if (!version.startsWith(QLatin1String("1.3")))
            file.Write(descriptor);
        file.Write(header);
        file.Write(code);
        file.Close();
    }
    uint16_t loadAddress() const { return LeReader(header).u16At(10); }
};

// Calls `onProgress` at each progress message the window receives.
class ProgressSpy : public QObject
{
public:
    explicit ProgressSpy(std::function<void()> onProgress) : m_onProgress(std::move(onProgress)) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e, TControllerAcs::MsgProgress))
            m_onProgress();
        return false;
    }

private:
    std::function<void()> m_onProgress;
};

QByteArray descriptorCopy(const CtrlConfigStruct &c)
{
    return c.toBytes();
}

// The legacy samples' cells as a legacy editor writes them: every element's first row
// with both node bits (the move's second row has none), and links with their node bits
// from the move to the right rail (line 2) and from the left rail to the end (line 4).
QByteArray asAnEditorWritesIt(QByteArray lad)
{
    constexpr int header = 105, node = 0xC0;
    const auto at = [](int line, int cell) { return header + line * 40 + cell * 5; };
    for (int l = 0; l < 5; ++l)
        for (int c = 0; c < 8; ++c) {
            const int i = at(l, c);
            const bool empty = (uint8_t(lad[i]) & 0x3F) == 0;
            if ((l == 2 && c >= 2) || (l == 4 && c < 7)) {
                if (empty)
                    lad.replace(i, 5, QByteArray("\x01\0\0\0\0", 5));
            } else if (empty || (uint8_t(lad[i + 1]) & 0x38) != 0) {
                continue;
            }
            lad[i] = char(uint8_t(lad[i]) | node);
        }
    return lad;
}

// Converts the legacy sample `name` from `in` into `out` with Korvel's delivered
// database, its cells as they stand or (`drawn`) as an editor writes them; the converted
// project's path, empty when the conversion failed.
QString convertLegacySample(const QString &name, bool drawn, const QTemporaryDir &in, const QTemporaryDir &out,
                            TPlcDb &plcDb)
{
    const QString samples = QStringLiteral(KORVEL_SOURCE_DIR "/tests/fixtures/legacy-linha/");
    for (const QString &file : QDir(samples).entryList({name + QStringLiteral(".*")}, QDir::Files))
        if (!QFile::copy(samples + file, in.filePath(file)))
            return {};
    if (drawn) {
        QFile lad(in.filePath(name + QStringLiteral(".LAD")));
        if (!lad.open(QIODevice::ReadWrite))
            return {};
        const QByteArray bytes = asAnEditorWritesIt(lad.readAll());
        if (!lad.seek(0) || lad.write(bytes) != bytes.size())
            return {};
    }
    TCravitConverter converter(QStringLiteral(KORVEL_BINARY_DIR "/bin/"), &plcDb);
    converter.SetInputPath(in.filePath(name + QStringLiteral(".PJT")));
    const QString converted = out.filePath(name + QStringLiteral(".PJW"));
    converter.SetOutputPath(converted);
    return converter.AcConvertExecute() == 0 ? converted : QString();
}

class FirstGenLoad : public LaterProjectTest
{
protected:
    void SetUp() override
    {
        LaterProjectTest::SetUp();
        previous = SetMessagePresenter(&presenter);
        context.Program = project.get();
        context.Preferences = &prefs;
        project->SetNotifyReceiver(&main);
        line = std::make_unique<Line>(env, 1);
        ASSERT_TRUE(line->dev.open());
        useUnit(nullptr);
    }
    void TearDown() override
    {
        line.reset();
        SetMessagePresenter(previous);
        SetCodeCurrent(false);
        LaterProjectTest::TearDown();
    }
    // Puts `next` (or nothing) on the remote-I/O port. The double serves the port on its
    // own thread with its lock held, so the hand-over happens under that lock; the units
    // handed over stay alive until the line is gone, whatever a late exchange still does.
    void useUnit(std::unique_ptr<testdouble::SioUnitDouble> next)
    {
        testdouble::SioUnitDouble *served = next.get();
        line->dev.device.setServiceExtension([served](const QByteArray &d) {
            return served ? served->answer(d) : std::nullopt;
        });
        if (unit)
            retired.push_back(std::move(unit));
        unit = std::move(next);
    }
    // A driver that reads the generation from the line.
    std::unique_ptr<TControllerAcs> driver()
    {
        auto acs = std::make_unique<TControllerAcs>(&context, &log, -1, *env, &LoadTest::LineSession());
        useDouble(*acs);
        return acs;
    }
    // The line's double is taken as it reports itself; only the module waits pass at once.
    static void useDouble(TControllerAcs &acs) { acs.hooks.ModuleSleep = [](int) {}; }
    void setDeviceFlags(uint8_t flags)
    {
        line->dev.device.model().setMemory(testdouble::ControllerDevice::StatusBase, QByteArray(1, char(flags)));
    }
    uint8_t deviceFlags() const
    {
        return uint8_t(line->dev.device.model().memory().at(testdouble::ControllerDevice::StatusBase));
    }
    // The service sub-functions of the load, in the order the double took them.
    QList<int> loadSteps() const
    {
        QList<int> out;
        for (const QByteArray &d : line->service()) {
            const int sub = uint8_t(d.at(0));
            if (QList<int> {128, 129, 130, 132, 141, 142}.contains(sub))
                out << sub;
        }
        return out;
    }
    // What the double holds where the code file's code goes (flash page 3: the double's
    // CPU reports the current class).
    QByteArray heldCode(const CodeFile &f) const
    {
        return line->dev.device.flashPage(3).mid(f.loadAddress(), f.code.size());
    }
    void makeCodeCurrent()
    {
        QFile(work("BLC")).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        SetCodeCurrent(true);
    }
    // Gives the project a compact controller's expansion module and its network list.
    void useExpansion(int kind, const QByteArray &networkList = {})
    {
        CtrlConfigStruct &c = project->Descriptor().ctrl;
        RackConfigStruct &rack = c.racks[0];
        ModuleConfigStruct &m = rack.modules[size_t(rack.moduleCount)];
        m.kind = kind;
        m.slot = rack.moduleCount++;
        c.maxSlots = std::max(c.maxSlots, rack.moduleCount);
        std::copy(networkList.begin(), networkList.end(), c.setupRest.begin());
    }

    RecordingPresenter presenter;
    MessagePresenter *previous = nullptr;
    AppPreferences prefs;
    AppContext context;
    MessageLog log, main;
    std::unique_ptr<Line> line;
    std::unique_ptr<testdouble::SioUnitDouble> unit;
    std::vector<std::unique_ptr<testdouble::SioUnitDouble>> retired;
};

QByteArray networkList(int seed)
{
    QByteArray l(TQAH870::ModuleListSize, '\0');
    for (int i = 0; i < 6; ++i) {
        l[4 * i] = char(0x31 + seed + i);
        l[4 * i + 1] = char(16);
        l[4 * i + 2] = char(i % 2 ? 0xFF : 0);
    }
    return l;
}

// A saved project is compiled, the running controller is stopped, prepared, erased,
// written in pieces of at most 128 bytes and started again; the double then holds
// exactly the compiled code. A second load of the current code compiles nothing.
TEST_F(FirstGenLoad, CompiledProgramRunsInTheDouble)
{
    ASSERT_TRUE(prepare(kRows));
    QFile::remove(work("BLC"));
    setDeviceFlags(0x03); // a program, running
    auto acs = driver();
    ASSERT_EQ(acs->Generation, 1);
    ASSERT_EQ(acs->CompileIfNeededAndLoad(work("BLC"), 0x300), 0) << presenter.texts.join('|').toStdString();

    const CodeFile f = CodeFile::read(work("BLC"));
    ASSERT_FALSE(f.code.isEmpty());
    EXPECT_EQ(heldCode(f), f.code);
    EXPECT_EQ(loadSteps(), (QList<int> {130, 141, 142, 132, 128, 129}));
    EXPECT_EQ(deviceFlags() & 0x03, 0x03);
    // Both questions were asked (options bits 8 and 9) and nothing else was shown.
    ASSERT_EQ(presenter.texts.size(), 2);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("parado")));
    EXPECT_TRUE(presenter.texts[1].contains(QStringLiteral("iniciado")));
    // Flash pieces of at most 128 bytes at increasing addresses cover the code.
    int covered = 0;
    for (const QByteArray &d : line->service()) {
        if (uint8_t(d.at(0)) != 49)
            continue;
        const int n = uint8_t(d.at(4));
        EXPECT_LE(n, 128);
        EXPECT_EQ(LeReader(d).u16At(2), f.loadAddress() + covered);
        covered += n;
    }
    EXPECT_EQ(covered, f.code.size());
    EXPECT_EQ(log.steps(), (QList<int> {51306, 51307, 51308, 51309, 51310, 51311, 51312, 51313}));
    EXPECT_EQ(log.progress().back(), 100);
    // Compiled and loaded: the project records the load.
    EXPECT_TRUE(main.messages.contains(std::pair<int, qint64>(TAppProgram::MsgProjectParts, 40)));
    EXPECT_TRUE(main.messages.contains(std::pair<int, qint64>(TAppProgram::MsgStatus, 5)));

    // The code is current now: the second load compiles nothing and asks nothing, and the
    // project records this load too (its report's last load is this one).
    makeCodeCurrent();
    project->Descriptor().lastLoad = 1.0;
    log.messages.clear();
    main.messages.clear();
    presenter.texts.clear();
    line->dev.dbl.clearLog();
    auto again = driver();
    ASSERT_EQ(again->CompileIfNeededAndLoad(work("BLC"), 0), 0) << presenter.texts.join('|').toStdString();
    EXPECT_EQ(log.steps(), (QList<int> {51312, 51313}));
    EXPECT_EQ(loadSteps(), (QList<int> {130, 141, 142, 132, 128, 129}));
    EXPECT_EQ(heldCode(f), f.code);
    EXPECT_TRUE(presenter.texts.isEmpty());
    EXPECT_GT(project->Descriptor().lastLoad, 1.0);
    EXPECT_TRUE(main.messages.contains(std::pair<int, qint64>(TAppProgram::MsgProjectParts, 40)));
}

// The questions: a No to the stop cancels before anything is sent; a No to the start
// leaves the controller stopped and the load successful; a stopped controller is
// neither stopped nor started.
TEST_F(FirstGenLoad, QuestionsDecideStopAndStart)
{
    ASSERT_TRUE(prepare(kRows));
    auto acs = driver();
    ASSERT_EQ(acs->CompileProgram(), 0) << presenter.texts.join('|').toStdString();

    setDeviceFlags(0x03);
    presenter.answer = MbAnswer::No;
    line->dev.dbl.clearLog();
    EXPECT_EQ(acs->LoadProgram(work("BLC"), 0x100), TControllerAcs::ErrCanceled);
    EXPECT_TRUE(loadSteps().isEmpty());

    line->dev.dbl.clearLog();
    presenter.texts.clear();
    EXPECT_EQ(acs->LoadProgram(work("BLC"), 0x200), 0);
    EXPECT_EQ(loadSteps(), (QList<int> {130, 141, 142, 132, 128}));
    EXPECT_EQ(presenter.texts.size(), 1);
    EXPECT_EQ(deviceFlags() & 0x02, 0);

    // Stopped with a program: no stop, no start, no question.
    presenter.texts.clear();
    line->dev.dbl.clearLog();
    EXPECT_EQ(acs->LoadProgram(work("BLC"), 0x300), 0);
    EXPECT_EQ(loadSteps(), (QList<int> {141, 142, 132, 128}));
    EXPECT_TRUE(presenter.texts.isEmpty());
    EXPECT_EQ(heldCode(CodeFile::read(work("BLC"))), CodeFile::read(work("BLC")).code);
}

// A file for another model family is refused; one for another firmware version is
// compiled once more and loaded once more.
TEST_F(FirstGenLoad, OtherModelOrFirmware)
{
    ASSERT_TRUE(prepare(kRows));
    auto acs = driver();
    ASSERT_EQ(acs->CompileProgram(), 0) << presenter.texts.join('|').toStdString();
    const CodeFile compiled = CodeFile::read(work("BLC"));

    CodeFile other = compiled;
    LeWriter(other.header).setU16(22, uint16_t(LeReader(other.header).u16At(22) ^ 0x1000));
    other.write(work("BLC"), GetGlobEnv()->FileHeaderTexts.version);
    line->dev.dbl.clearLog();
    EXPECT_EQ(acs->LoadProgram(work("BLC"), 0), TControllerAcs::ErrOtherModel);
    EXPECT_TRUE(loadSteps().isEmpty());

    CodeFile firmware = compiled;
    firmware.header[8] = char(firmware.header.at(8) + 1);
    firmware.write(work("BLC"), GetGlobEnv()->FileHeaderTexts.version);
    makeCodeCurrent();
    log.messages.clear();
    presenter.texts.clear();
    EXPECT_EQ(acs->CompileIfNeededAndLoad(work("BLC"), 0), 0) << presenter.texts.join('|').toStdString();
    EXPECT_EQ(log.ids().count(TControllerAcs::MsgSyntaxStart), 1);
    EXPECT_EQ(log.ids().count(TControllerAcs::MsgLoadStart), 2);
    EXPECT_EQ(heldCode(compiled), compiled.code);
    EXPECT_TRUE(presenter.texts.isEmpty());
}

// The processor class decides where the code goes: a controller whose status reports a
// flash program takes it in RAM, one of the current class in flash; an obsolete
// processor is refused before anything is sent.
TEST_F(FirstGenLoad, ProcessorClassChoosesTheCodeMemory)
{
    ASSERT_TRUE(prepare(kRows));
    auto acs = driver();
    ASSERT_EQ(acs->CompileProgram(), 0) << presenter.texts.join('|').toStdString();
    const CodeFile f = CodeFile::read(work("BLC"));
    testdouble::ControllerModel &model = line->dev.device.model();

    model.setMemory(testdouble::ControllerDevice::StatusBase + 1, QByteArray(1, 0x10)); // class 0
    ASSERT_EQ(acs->LoadProgram(work("BLC"), 0), 0);
    EXPECT_EQ(model.memory().mid(f.loadAddress(), f.code.size()), f.code);
    EXPECT_EQ(line->dev.device.flashPage(3).mid(f.loadAddress(), f.code.size()),
              QByteArray(f.code.size(), char(0xFF))); // erased, not written

    model.setMemory(testdouble::ControllerDevice::StatusBase + 1, QByteArray(1, 0));
    QByteArray id = model.idBytes();
    id[6] = char(id.at(6) & ~0x04); // class 2
    model.setIdBytes(id);
    line->dev.dbl.clearLog();
    EXPECT_EQ(acs->LoadProgram(work("BLC"), 0), TControllerAcs::ErrObsoleteCpu);
    EXPECT_TRUE(loadSteps().isEmpty());
}

// D operands of the loaded program that are not finite floats are zeroed; the load
// then reports 31414 and does not start the controller.
TEST_F(FirstGenLoad, InvalidDOperandsAreZeroed)
{
    project->Descriptor().nvCountD = 4;
    ASSERT_TRUE(prepare(kRows));
    auto acs = driver();
    ASSERT_EQ(acs->CompileProgram(), 0) << presenter.texts.join('|').toStdString();
    QByteArray d(16, '\0');
    LeWriter(d).setU32(0, 0x3F800000);
    LeWriter(d).setU32(8, 0x7FC00000);
    line->dev.device.model().setOperands(2, d);
    setDeviceFlags(0x03);
    presenter.texts.clear();
    EXPECT_EQ(acs->LoadProgramReporting(work("BLC"), 0), TControllerAcs::MsgDZeroed);
    EXPECT_EQ(LeReader(line->dev.device.model().operands(2)).u32At(8), 0u);
    EXPECT_EQ(LeReader(line->dev.device.model().operands(2)).u32At(0), 0x3F800000u);
    EXPECT_EQ(loadSteps(), (QList<int> {130, 141, 142, 132, 128}));
    EXPECT_EQ(presenter.texts.size(), 1);
    EXPECT_FALSE(log.ids().contains(TControllerAcs::MsgLoadDone));
}

// Line faults end the load with the link's error, reported once, without completion; a
// fault on the firmware query, the load's first exchange, counts as another firmware.
TEST_F(FirstGenLoad, LineFaultEndsTheLoad)
{
    ASSERT_TRUE(prepare(kRows));
    auto acs = driver();
    ASSERT_EQ(acs->CompileProgram(), 0) << presenter.texts.join('|').toStdString();
    line->dev.dbl.queueFault(testdouble::Fault::drop(), 40);
    EXPECT_EQ(acs->LoadProgramReporting(work("BLC"), 0), TControllerAcs::ErrNotPlcFirmware);
    acs->hooks.FirmwareType = [](int &type) {
        type = 1;
        return 0;
    };
    for (const testdouble::Fault &fault : {testdouble::Fault::drop(), testdouble::Fault::badChecksum(),
                                           testdouble::Fault::shortReply(2), testdouble::Fault::closeLine()}) {
        presenter.texts.clear();
        log.messages.clear();
        line->dev.dbl.clearFaults();
        line->dev.dbl.queueFault(fault, 40);
        const int r = acs->LoadProgramReporting(work("BLC"), 0);
        // A later request of the load may be held back by the link layer, the line still
        // owing the unanswered one's reply: that is the link's error as well.
        EXPECT_TRUE((r >= kCommFirst && r <= kCommLast) || r == ScpStatus::NotSentOutOfStep
                    || r == ScpStatus::HeldBackAfterSent)
            << r;
        EXPECT_EQ(presenter.texts.size(), 1);
        EXPECT_FALSE(log.ids().contains(TControllerAcs::MsgLoadDone));
    }
    line->dev.dbl.clearFaults();
}

// ---- the expansion module of models 500 and 501 --------------------------------------------

TEST_F(FirstGenLoad, ExpansionModuleMustMatchTheUnit)
{
    auto acs = driver();
    struct Case {
        int model, kind, unitType, expected;
    };
    const Case cases[] = {
        {500, kKindHybrid, 1, 0},
        {501, kKindHybrid, 2, 0},
        {500, kKindHybrid, 3, TControllerAcs::ErrExpansionModule},
        {500, kKindNetwork, 1, TControllerAcs::ErrExpansionModule},
        {500, kKindHybrid, 0, TControllerAcs::ErrExpansionModule},
        {500, kKindHybrid, -1, TControllerAcs::ErrExpansionIdentify}, // nothing answers
        {600, kKindHybrid, -1, 0},                                      // not a compact model
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model * 100000 + c.kind * 10 + c.unitType);
        project->Descriptor().ctrl.modelCode = c.model;
        project->Descriptor().ctrl.racks[0].moduleCount = 1;
        useExpansion(c.kind);
        useUnit(c.unitType >= 0 ? std::make_unique<testdouble::SioUnitDouble>(c.unitType) : nullptr);
        EXPECT_EQ(acs->CheckExpansionModule(descriptorCopy(project->Descriptor().ctrl)), c.expected);
    }
    // Without an expansion module nothing is asked of the line.
    project->Descriptor().ctrl.modelCode = 500;
    project->Descriptor().ctrl.racks[0].moduleCount = 1;
    line->dev.dbl.clearLog();
    EXPECT_EQ(acs->CheckExpansionModule(descriptorCopy(project->Descriptor().ctrl)), 0);
    EXPECT_TRUE(line->service().isEmpty());
}

// A network interface whose list differs from the project's gets the project's list
// after a Yes, written and stored; a No cancels; an equal list asks nothing.
TEST_F(FirstGenLoad, NetworkInterfaceTakesTheProjectList)
{
    auto acs = driver();
    useExpansion(kKindNetwork, networkList(0));
    useUnit(std::make_unique<testdouble::SioUnitDouble>(3));
    QByteArray interfaceList = networkList(5);
    for (int i = 0; i < TQAH870::ModuleCount; ++i)
        interfaceList[4 * i + 3] = char(0x77); // the fourth byte is not compared nor replaced
    unit->setBlock(0, interfaceList);
    const QByteArray descriptor = descriptorCopy(project->Descriptor().ctrl);

    presenter.answer = MbAnswer::No;
    EXPECT_EQ(acs->CheckExpansionModule(descriptor), TControllerAcs::ErrCanceled);
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("interface de rede")));
    EXPECT_EQ(unit->stores(), 0);

    presenter.answer = MbAnswer::Yes;
    EXPECT_EQ(acs->CheckExpansionModule(descriptor), 0);
    QByteArray expected = networkList(0);
    for (int i = 0; i < TQAH870::ModuleCount; ++i)
        expected[4 * i + 3] = char(0x77);
    EXPECT_EQ(unit->storedBlock().left(TQAH870::ModuleListSize), expected);

    presenter.texts.clear();
    EXPECT_EQ(acs->CheckExpansionModule(descriptor), 0);
    EXPECT_TRUE(presenter.texts.isEmpty());
    EXPECT_EQ(unit->stores(), 1);
    // A failed list read is the check's failure.
    unit->setCompletion(9);
    EXPECT_EQ(acs->CheckExpansionModule(descriptor), 9);
}

// The load checks the expansion module from the file's descriptor copy; a file written
// before 1.4.03 has none and loads without the check.
TEST_F(FirstGenLoad, LoadChecksTheExpansionModuleOfTheCurrentLayout)
{
    ASSERT_TRUE(prepare(kRows));
    auto acs = driver();
    ASSERT_EQ(acs->CompileProgram(), 0) << presenter.texts.join('|').toStdString();
    // The file's descriptor copy names a hybrid I/O module; a network interface answers.
    useExpansion(kKindHybrid);
    CodeFile withModule = CodeFile::read(work("BLC"));
    withModule.descriptor = descriptorCopy(project->Descriptor().ctrl);
    withModule.write(work("BLC"), GetGlobEnv()->FileHeaderTexts.version);
    useUnit(std::make_unique<testdouble::SioUnitDouble>(3));
    presenter.texts.clear();
    EXPECT_EQ(acs->LoadProgramReporting(work("BLC"), 0), TControllerAcs::ErrExpansionModule);
    EXPECT_TRUE(loadSteps().isEmpty());
    ASSERT_EQ(presenter.texts.size(), 1);
    // The message names the project's module, its slot and the station.
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("definido no projeto, não é o módulo conectado")))
        << presenter.texts[0].toStdString();

    const CodeFile current = CodeFile::read(work("BLC"));
    current.write(work("BLC"), QStringLiteral("1.3.00"));
    line->dev.dbl.clearLog();
    EXPECT_EQ(acs->LoadProgram(work("BLC"), 0), 0);
    EXPECT_EQ(heldCode(current), current.code);
    for (const QByteArray &d : line->service())
        EXPECT_NE(uint8_t(d.at(0)), 66); // no identification
}

// The legacy projects as delivered, LINHA7 (without its .DSI and .BSI) and LINHA9 (all
// seven files): contacts I0 and I1 driving coils O0 and O1, contact I2 moving the constant
// 100 into M10, the end of the program. Their cells carry no node bits, which no legacy
// editor writes, and the move's rung and the end of the program no links: converted, the
// cells are copied as they stand and the compiler refuses the program at its end of
// program, naming its cell, rather than compiling a scan without its end (which ran into
// erased memory, RST 38h); nothing is loaded. The same ladder as a legacy editor writes it
// (node bits on the elements' rows, the rungs drawn to the rails) converts, compiles,
// loads and is run by the double scan after scan, its outputs and M10 as the ladder says.
TEST_F(FirstGenLoad, ConvertedLegacyProjectRunsInTheDouble)
{
    if (!testdouble::ProgramRunner::available())
        GTEST_SKIP() << "built without the emulator";
    TPlcDb plcDb(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVELDB0416.hsf"));
    ASSERT_EQ(plcDb.Status(), 0);
    // Korvel's delivered database names the converted modules.
    TPlcDb *const testDb = env->PlcDb;
    env->PlcDb = &plcDb;
    struct Restore {
        TGlobEnv *env;
        TPlcDb *db;
        ~Restore() { env->PlcDb = db; }
    } restore{env, testDb};
    project->SetMessageFunction([](int) { return 0; });
    testdouble::ControllerDevice &device = line->dev.device;
    const uint8_t stopped = device.statusFlags();

    for (const bool drawn : {false, true}) {
        for (const QString &name : {QStringLiteral("LINHA7"), QStringLiteral("LINHA9")}) {
            SCOPED_TRACE((name + (drawn ? QStringLiteral(" as an editor writes it") : QString())).toStdString());
            QTemporaryDir in, out;
            ASSERT_TRUE(in.isValid() && out.isValid());
            const QString samples = QStringLiteral(KORVEL_SOURCE_DIR "/tests/fixtures/legacy-linha/");
            for (const QString &file : QDir(samples).entryList({name + QStringLiteral(".*")}, QDir::Files))
                ASSERT_TRUE(QFile::copy(samples + file, in.filePath(file)));
            if (drawn) {
                QFile lad(in.filePath(name + QStringLiteral(".LAD")));
                ASSERT_TRUE(lad.open(QIODevice::ReadWrite));
                const QByteArray bytes = asAnEditorWritesIt(lad.readAll());
                ASSERT_TRUE(lad.seek(0));
                ASSERT_EQ(lad.write(bytes), bytes.size());
            }
            TCravitConverter converter(QStringLiteral(KORVEL_BINARY_DIR "/bin/"), &plcDb);
            QStringList log;
            converter.Log = [&log](const QString &l) { log << l; };
            converter.SetInputPath(in.filePath(name + QStringLiteral(".PJT")));
            const QString converted = out.filePath(name + QStringLiteral(".PJW"));
            converter.SetOutputPath(converted);
            ASSERT_EQ(converter.AcConvertExecute(), 0) << log.join('\n').toStdString();
            // LINHA7 lacks two description files; LINHA9's channels have no slot on the
            // controller with fixed modules (both named in the converter's window test).
            EXPECT_EQ(converter.Notes().size(), name == QLatin1String("LINHA7") ? 2 : 1) << log.join('\n').toStdString();

            ASSERT_EQ(project->OpenProject(converted, true), 0) << project->ProblemFile().toStdString();
            QFile::remove(work("BLC"));
            presenter.texts.clear();
            line->dev.dbl.clearLog();
            auto acs = driver();
            // The project's expansion module (slot 1) is not what is tried here.
            acs->hooks.CheckExpansionModule = [](const QByteArray &) { return 0; };
            const int compiled = acs->CompileIfNeededAndLoad(work("BLC"), 0x300);
            if (!drawn) {
                EXPECT_NE(compiled, 0);
                ASSERT_FALSE(presenter.texts.isEmpty());
                const QString refusal = presenter.texts.last();
                // The end's own text, in the logic that spans it (lines 2 to 4, the end in
                // the last column).
                EXPECT_TRUE(refusal.startsWith(QStringLiteral("Fim de programa (ENP) sem conexão"))
                            && refusal.contains(QStringLiteral("[Linha: 0002]"))
                            && refusal.endsWith(QStringLiteral("processando a célula 4, 9")))
                    << refusal.toStdString();
                EXPECT_EQ(acs->ErrorLine, 4);
                EXPECT_EQ(acs->ErrorColumn, 9);
                EXPECT_EQ(loadSteps(), QList<int>{}) << "nothing loaded";
                EXPECT_FALSE(QFileInfo::exists(work("BLC")));
                continue;
            }
            ASSERT_EQ(compiled, 0) << presenter.texts.join('|').toStdString();
            EXPECT_TRUE(loadSteps().contains(128)) << "loaded";

            device.setStatusFlags(0x03);
            testdouble::ProgramRunner runner(device);
            const ProgramHeaderGI header = ProgramHeaderGI::DecodeWire(
                device.model().memory().mid(testdouble::ControllerDevice::CodeStartGI, ProgramHeaderGI::WireSize));
            const auto outputs = [&] { return uint8_t(device.model().memory().at(header.ioImage[1].b)) & 0x03; };
            const auto m10 = [&] { return LeReader(device.model().operands(1)).i16At(2 * 10); };
            ASSERT_TRUE(runner.cycle()) << runner.error().toStdString();
            EXPECT_EQ(outputs(), 0x02) << "O1 on through the closed contact of I1";
            EXPECT_EQ(m10(), 0);
            runner.setInput(0, true);
            runner.setInput(1, true);
            runner.setInput(2, true);
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(runner.cycle()) << runner.error().toStdString();
            EXPECT_EQ(outputs(), 0x01);
            EXPECT_EQ(m10(), 100);
            EXPECT_EQ(device.statusFlags() & 0x03, 0x03) << "still running";
            EXPECT_GE(runner.scans(), 4);
            device.setStatusFlags(stopped);
        }
    }
}

// A converted project's program carries no checksum until the editor saves it: the first
// compilation gives it one (the cells stay as they were), so that the compiled code then
// counts as current and the debugger does not call the loaded program out of date.
TEST_F(FirstGenLoad, AConvertedProgramCountsAsCompiledOnceCompiled)
{
    TPlcDb plcDb(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVELDB0416.hsf"));
    ASSERT_EQ(plcDb.Status(), 0);
    TPlcDb *const testDb = env->PlcDb;
    env->PlcDb = &plcDb;
    struct Restore {
        TGlobEnv *env;
        TPlcDb *db;
        ~Restore() { env->PlcDb = db; }
    } restore{env, testDb};
    project->SetMessageFunction([](int) { return 0; });
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    TCravitConverter converter(QStringLiteral(KORVEL_BINARY_DIR "/bin/"), &plcDb);
    converter.SetInputPath(QStringLiteral(KORVEL_SOURCE_DIR "/tests/fixtures/legacy-linha/LINHA9.PJT"));
    const QString converted = out.filePath(QStringLiteral("LINHA9.PJW"));
    converter.SetOutputPath(converted);
    ASSERT_EQ(converter.AcConvertExecute(), 0);
    ASSERT_EQ(project->OpenProject(converted, true), 0) << project->ProblemFile().toStdString();
    EXPECT_EQ(project->Descriptor().lastLoad, 0.0) << "never compiled nor loaded";

    TBaseLadderProg before(env->FileHeaderTexts);
    ASSERT_EQ(before.LoadFromFile(work("LBF")), 0);
    ASSERT_EQ(before.Checksum(), 0u);
    ASSERT_EQ(TCodeGen::CopyWorkSnapshots(*project), 0);
    EXPECT_TRUE(CheckCodeCurrent(true, env->WorkDir, env->FileHeaderTexts));
    TBaseLadderProg after(env->FileHeaderTexts);
    ASSERT_EQ(after.LoadFromFile(work("LBF")), 0);
    EXPECT_NE(after.Checksum(), 0u);
    for (int l = 0; l < TBaseLadderProg::Lines; ++l)
        for (int c = 0; c < TBaseLadderProg::Columns; ++c)
            ASSERT_TRUE(*after.CellAt(l, c) == *before.CellAt(l, c)) << l << "," << c;
    SetCodeCurrent(false);
}

// Korvel's delivered database in the environment while a test converts legacy samples.
struct DeliveredDatabase {
    explicit DeliveredDatabase(TGlobEnv *e) : env(e), db(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVELDB0416.hsf"))
    {
        previous = env->PlcDb;
        env->PlcDb = &db;
    }
    ~DeliveredDatabase() { env->PlcDb = previous; }
    TGlobEnv *env;
    TPlcDb db;
    TPlcDb *previous = nullptr;
};

// A converted project's first compile and load leaves it counted as compiled and loaded
// (the debugger opens without calling the controller's program out of date, and a second
// load compiles nothing): the program file takes its checksum before the code file is
// written, never after. A save, which stamps the program file with the project, keeps it
// so.
TEST_F(FirstGenLoad, AConvertedProjectIsCurrentAfterItsFirstLoad)
{
    DeliveredDatabase delivered(env);
    ASSERT_EQ(delivered.db.Status(), 0);
    project->SetMessageFunction([](int) { return 0; });
    QTemporaryDir in, out;
    ASSERT_TRUE(in.isValid() && out.isValid());
    for (const QString &name : {QStringLiteral("LINHA7"), QStringLiteral("LINHA9")}) {
        SCOPED_TRACE(name.toStdString());
        const QString converted = convertLegacySample(name, true, in, out, delivered.db);
        ASSERT_FALSE(converted.isEmpty());
        ASSERT_EQ(project->OpenProject(converted, true), 0) << project->ProblemFile().toStdString();
        presenter.texts.clear();
        auto acs = driver();
        acs->hooks.CheckExpansionModule = [](const QByteArray &) { return 0; };
        ASSERT_EQ(acs->CompileIfNeededAndLoad(work("BLC"), 0x300), 0) << presenter.texts.join('|').toStdString();
        ASSERT_TRUE(loadSteps().contains(128)) << "loaded";
        EXPECT_LE(QFileInfo(work("LBF")).lastModified(), QFileInfo(work("BLC")).lastModified());
        EXPECT_EQ(project->CheckCompiled(), 0);
        bool upToDate = false;
        EXPECT_EQ(driver()->IsCodeOutOfDate(work("BLC"), upToDate), 0);
        EXPECT_TRUE(upToDate) << "a second load compiles again";

        ASSERT_EQ(project->Save(), 0);
        TBaseLadderProg saved(env->FileHeaderTexts);
        ASSERT_EQ(saved.LoadFromFile(work("LBF")), 0);
        EXPECT_EQ(saved.Image().projectId, project->Descriptor().projectId) << "stamped by the save";
        EXPECT_EQ(project->CheckCompiled(), 0) << "current after the save";
        line->dev.dbl.clearLog();
    }
    SetCodeCurrent(false);
}

// A converted program whose cells carry no node bits is refused at its end of program,
// which no logic reaches from the rail: the message names the end's own cell (the logic
// that spans it starts at line 2, the end is at line 4 in the last column), and the
// editor button, live beside the message, opens the editor on that cell.
TEST_F(FirstGenLoad, AConvertedEndCutFromTheRailOpensTheEditorOnIt)
{
    DeliveredDatabase delivered(env);
    ASSERT_EQ(delivered.db.Status(), 0);
    project->SetMessageFunction([](int) { return 0; });
    QTemporaryDir in, out;
    ASSERT_TRUE(in.isValid() && out.isValid());
    const QString converted = convertLegacySample(QStringLiteral("LINHA7"), false, in, out, delivered.db);
    ASSERT_FALSE(converted.isEmpty());
    ASSERT_EQ(project->OpenProject(converted, true), 0) << project->ProblemFile().toStdString();
    presenter.texts.clear();
    EditorPlacement editor;
    editor.CursorLine = 40;
    editor.CursorColumn = 5;
    context.Editor = &editor;
    struct Restore {
        AppContext &context;
        RecordingPresenter &presenter;
        ~Restore()
        {
            context.Editor = nullptr;
            presenter.onPresent = nullptr;
        }
    } restore{context, presenter};
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose, &context, *env, &LoadTest::LineSession());
    w.PrepareContext = [](TControllerAcs &acs) { useDouble(acs); };
    bool offered = false;
    presenter.onPresent = [&] {
        offered = w.BtEdit->isEnabled();
        const QString shots = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
        QDir().mkpath(shots);
        w.grab().save(shots + QStringLiteral("/TFmLoad_converted_end_refused.png"));
    };
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible() || (w.BtEnd->isEnabled() && !w.Running()); }, 60000));
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
    const QString &refusal = presenter.texts[0];
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Fim de programa (ENP) sem conexão")) && refusal.contains(QStringLiteral("[Linha: 0002]"))
                && refusal.endsWith(QStringLiteral("processando a célula 4, 9")))
        << refusal.toStdString();
    EXPECT_TRUE(offered) << "the editor button is grey beside the message";
    ASSERT_TRUE(w.BtEdit->isEnabled());
    w.BtEdit->click();
    EXPECT_EQ(w.result(), TFmLoad::ResultEdit);
    EXPECT_EQ(editor.CursorLine, 4);
    EXPECT_EQ(editor.CursorColumn, 9);
    EXPECT_EQ(loadSteps(), QList<int>{}) << "nothing loaded";
}

// Rungs the compiler accepts although they do nothing (a contact after the end of the
// program with a vertical link to nothing, a coil linked straight to the rail) still
// compile, and the compilation says so once, naming each line and cell; a program
// without them compiles without a word.
TEST_F(FirstGenLoad, RungsThatDoNothingAreWarnedAtCompile)
{
    ASSERT_TRUE(prepare({"NOC=R1 - - - - - - - - RLY=R3", "- - - - - - - - - RLY=R5", "- - - - - - - - - ENP",
                         "NOC=R4|"},
                        true))
        << refusal;
    QFile::remove(work("BLC"));
    auto acs = driver();
    ASSERT_EQ(acs->CompileProgram(), 0) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(work("BLC")));
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
    const QString &warning = presenter.texts[0];
    EXPECT_TRUE(warning.contains(QStringLiteral("linha 1 (célula 1, 9): a bobina está ligada direto ao trilho")))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("linha 3 (célula 3, 0): a lógica não termina em uma bobina")))
        << warning.toStdString();
    EXPECT_EQ(presenter.icons[0], unsigned(MbFlags::IconWarning));

    presenter.texts.clear();
    ASSERT_TRUE(prepare(kRows, true)) << refusal;
    ASSERT_EQ(driver()->CompileProgram(), 0);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
}

// ---- the compile-and-load window ------------------------------------------------------------

// Shown with automatic close, the window compiles the saved project, loads it into the
// double and closes itself with OK, every light green.
TEST_F(FirstGenLoad, WindowCompilesAndLoads)
{
    ASSERT_TRUE(prepare(kRows));
    QFile::remove(work("BLC"));
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose, &context, *env, &LoadTest::LineSession());
    w.PrepareContext = [](TControllerAcs &acs) { useDouble(acs); };
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }, 60000));
    EXPECT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.Light(i)->trafficLight(), st1Verde) << i;
    EXPECT_EQ(w.PBar->value(), 100);
    const CodeFile f = CodeFile::read(work("BLC"));
    ASSERT_FALSE(f.code.isEmpty());
    EXPECT_EQ(heldCode(f), f.code);
    const QString shots = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    w.grab().save(shots + QStringLiteral("/TFmLoad_firstGeneration.png"));
}

// Cancel while the code goes in pieces: the click, taken by the window's event loop
// between two steps, ends the load before the next piece; the window reports the
// cancel, closes with Cancel, and the controller gets neither the rest of the code nor
// its restart.
TEST_F(FirstGenLoad, WindowCancelStopsAtTheNextStep)
{
    ASSERT_TRUE(prepare(kRows));
    QFile::remove(work("BLC"));
    setDeviceFlags(0x03); // a program, running
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose, &context, *env, &LoadTest::LineSession());
    w.PrepareContext = [](TControllerAcs &acs) { useDouble(acs); };
    // Once the double has taken a piece, the user clicks Cancel (a queued click, as the
    // window's event loop delivers one).
    bool clicked = false;
    bool enabledWhileRunning = false;
    ProgressSpy spy([&] {
        if (clicked || !loadSteps().contains(132))
            return;
        for (const QByteArray &d : line->service()) {
            if (uint8_t(d.at(0)) == 49) {
                clicked = true;
                enabledWhileRunning = w.BtEnd->isEnabled() && w.Running();
                const QString shots = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
                QDir().mkpath(shots);
                w.grab().save(shots + QStringLiteral("/TFmLoad_firstGeneration_cancel.png"));
                QMetaObject::invokeMethod(w.BtEnd, &QPushButton::click, Qt::QueuedConnection);
                return;
            }
        }
    });
    w.installEventFilter(&spy);
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }, 60000));
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(enabledWhileRunning) << "the Cancel button works while the load runs";
    EXPECT_EQ(w.result(), TFmLoad::ResultCancel);
    EXPECT_EQ(w.Context()->CanceledBefore(), ProgramLoadJob::Step::Pieces);
    int pieces = 0;
    for (const QByteArray &d : line->service())
        pieces += uint8_t(d.at(0)) == 49;
    EXPECT_EQ(pieces, 1);
    EXPECT_GT(CodeFile::read(work("BLC")).code.size(), TControllerAcs::PieceSize) << "more than one piece was due";
    EXPECT_EQ(loadSteps(), (QList<int>{130, 141, 142, 132})) << "no commit, no restart";
    EXPECT_EQ(deviceFlags() & 0x02, 0) << "left stopped";
    // Erased and partly written: the message says that the controller holds no complete program.
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("cancelada pelo usuário"))) << presenter.texts[0].toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("não tem um programa completo")))
        << presenter.texts[0].toStdString();
    EXPECT_EQ(w.Light(3)->trafficLight(), st1Vermelho);
}

// The controller stops answering once the first piece of code is in: each step waits for
// its answer with the thread free (a timer goes on ticking while a request is
// outstanding), the load ends in the link's failure, named once, and the window goes
// with that message.
TEST_F(FirstGenLoad, ASilentControllerLeavesTheLoadWindowFree)
{
    ASSERT_TRUE(prepare(kRows));
    QFile::remove(work("BLC"));
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose, &context, *env, &LoadTest::LineSession());
    w.PrepareContext = [](TControllerAcs &acs) { useDouble(acs); };
    TMplComPort *port = line->dev.port.get();
    bool silenced = false;
    // Watches the requests of the load once the controller fell silent.
    SilentLineProbe probe(port);
    ProgressSpy spy([&] {
        if (silenced)
            return;
        for (const QByteArray &d : line->service())
            if (uint8_t(d.at(0)) == 49) {
                silenced = true;
                line->dev.dbl.queueFault(testdouble::Fault::drop(), 1000000);
                probe.start();
                return;
            }
    });
    w.installEventFilter(&spy);
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return silenced && !w.Running() && !w.isVisible(); }, 60000))
        << presenter.texts.join('|').toStdString();
    probe.stop();
    EXPECT_TRUE(probe.turnedOnTheLine) << "the thread was held while the load waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "a request of the load held the thread while the controller was silent";
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("A carga do programa foi interrompida")))
        << presenter.texts[0].toStdString();
    // The window went with the message.
    EXPECT_EQ(w.result(), TFmLoad::ResultCancel);
    EXPECT_EQ(w.Light(3)->trafficLight(), st1Vermelho);
    EXPECT_LT(w.PBar->value(), 100);
    EXPECT_EQ(port->PendingRequests(), 0);
}

// Cancel given while a step waits for the controller (the erase, answered late): the
// wait ends at once and the load stops before the next step; no piece of code goes out,
// and the message says that the erased controller holds no complete program.
TEST_F(FirstGenLoad, ACancelGivenWhileAStepWaitsIsTakenAtTheNextStep)
{
    ASSERT_TRUE(prepare(kRows));
    QFile::remove(work("BLC"));
    setDeviceFlags(0x03); // a program, running
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose, &context, *env, &LoadTest::LineSession());
    w.PrepareContext = [](TControllerAcs &acs) { useDouble(acs); };
    TMplComPort *port = line->dev.port.get();
    line->dev.dbl.queueFaultOn(
        [](const testdouble::ScpRequest &r) { return r.command == 140 && r.data.size() > 0 && uint8_t(r.data.at(0)) == 132; },
        testdouble::Fault::late(150));
    const auto pieces = [&] {
        int n = 0;
        for (const QByteArray &d : line->service())
            n += uint8_t(d.at(0)) == 49;
        return n;
    };
    bool clicked = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!clicked && port->Awaiting() && loadSteps().contains(132)) {
            clicked = true;
            QTest::mouseClick(w.BtEnd, Qt::LeftButton);
        }
    });
    ticker.start(1);
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }, 60000));
    ASSERT_TRUE(clicked) << "a step waited for its answer in an event loop";
    EXPECT_EQ(w.result(), TFmLoad::ResultCancel);
    EXPECT_EQ(w.Context()->CanceledBefore(), ProgramLoadJob::Step::Pieces);
    EXPECT_EQ(pieces(), 0);
    EXPECT_EQ(loadSteps(), (QList<int>{130, 141, 142, 132})) << "no commit, no restart";
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("cancelada pelo usuário"))) << presenter.texts[0].toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("não tem um programa completo")))
        << presenter.texts[0].toStdString();
}

// Cancel between the compile's steps: after the syntax check the run ends without
// postfix, code or load, and says so once.
TEST_F(FirstGenLoad, CancelBetweenCompileSteps)
{
    ASSERT_TRUE(prepare(kRows));
    QFile::remove(work("BLC"));
    auto acs = driver();
    acs->BeginCompileIfNeededAndLoad(work("BLC"), 0);
    while (!log.ids().contains(TControllerAcs::MsgSyntaxDone))
        ASSERT_TRUE(acs->NextStep());
    line->dev.dbl.clearLog();
    acs->Cancel();
    EXPECT_FALSE(acs->NextStep());
    EXPECT_FALSE(acs->Running());
    EXPECT_EQ(acs->RunResult(), TControllerAcs::ErrCanceled);
    EXPECT_FALSE(log.ids().contains(TControllerAcs::MsgPostfixStart));
    EXPECT_FALSE(QFileInfo::exists(work("BLC")));
    EXPECT_TRUE(line->dev.dbl.requests().isEmpty());
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("cancelado")));
}

} // namespace
