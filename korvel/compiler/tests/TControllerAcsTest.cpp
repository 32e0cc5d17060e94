// The compile-and-load driver: error reports, the code-date test, the compile chains
// over recorded controller bases, and loads into whole controller doubles.

#include "LaterGenFixture.h"
#include "LoadTestSupport.h"

#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/project/AppContext.h"
#include "korvel/compiler/ECodeGen.h"
#include "korvel/compiler/TControllerAcs.h"
#include "korvel/project/CompileStatistics.h"
#include "support/Texts.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "support/ui/TTrafficLight.h"
#include "platform/MessageEvent.h"
#include "support/TFileMannager.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"

#include "tests/GuiTestApp.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace LaterGenTest;
using namespace LoadTest;

namespace {

// The window tests need a widget application; it is created before any test runs, so
// that no test's plain application object comes first.
const auto *const g_guiEnv = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("compiler_tests"));

void widgetApp()
{
    EnsureTestApplication("compiler_tests");
}

class ControllerAcsTest : public LaterProjectTest
{
protected:
    void SetUp() override
    {
        LaterProjectTest::SetUp();
        widgetApp();
        previous = SetMessagePresenter(&presenter);
        context.Program = project.get();
        context.Preferences = &prefs;
        project->SetNotifyReceiver(&main);
    }
    void TearDown() override
    {
        SetMessagePresenter(previous);
        LaterProjectTest::TearDown();
    }
    // A driver for `generation` whose connected controller matches the project.
    // A second- or third-generation project whose slot 0 holds the processor.
    void useLater(int generation)
    {
        if (generation == 4)
            useGIII();
        else
            useGII();
        project->Descriptor().ctrl.racks[0].modules[0].kind = 5001;
    }
    std::unique_ptr<TControllerAcs> driver(int generation)
    {
        auto acs = std::make_unique<TControllerAcs>(&context, &log, generation, *env, &LoadTest::LineSession());
        acs->hooks.ConnectedModel = [this](int32_t &model) {
            model = project->Descriptor().ctrl.modelCode;
            return 0;
        };
        acs->hooks.FirmwareType = [generation](int &type) {
            type = generation == 1 ? 1 : generation == 4 ? 12 : 10;
            return 0;
        };
        return acs;
    }

    RecordingPresenter presenter;
    MessagePresenter *previous = nullptr;
    AppPreferences prefs;
    AppContext context;
    MessageLog log, main;
};

// ---- error reports ----------------------------------------------------------------------------

TEST_F(ControllerAcsTest, ReportsNameThePosition)
{
    auto acs = driver(2);
    QString head = LoadText(30806);
    StripMessageKind(head);
    ELadderNode withLogic(30806, 7, 3, 2, 5);
    ELadderNode noLogic(30806, 7, 3, -1, -1);
    ELadderNode nothing(30806, -1, -1, -1, -1);
    EBaseCodeGen base(30806, 12);
    ECodeGen atCell(30806, -1, -1, CodeGenCell{1, 2, QStringLiteral("O0015 está fora")});
    const struct {
        int kind;
        const std::exception *e;
        int errorLine, errorLogic, errorLogicLine;
        QString text;
    } cases[] = {
        // The failing cell itself, in the logic that spans it.
        {1, &withLogic, 0, 0, 0, head + ",\nFalha na lógica 2 [Linha: 0005],\nprocessando a célula 7, 3"},
        {1, &noLogic, 0, 0, 0, head + ",\nprocessando a célula 7, 3"},
        {1, &nothing, 0, 0, 0, head},
        {4, &base, 12, -1, 12, head + ",\nprocessando a lógica iniciada na linha 12"},
        {5, nullptr, 4, 3, 40, head + ",\nFalha ao processar a lógica 3 [Linha: 0040]"},
        {5, nullptr, 4, -1, 40, head},
        // A layout failure about one cell: what the cell holds, then the cell.
        {5, &atCell, 1, -1, 1, head + ":\nO0015 está fora,\nFalha ao processar a célula 1, 2"},
        {6, nullptr, 9, -1, -1, head + ",\nFalha ao processar a célula 9, 2"},
        {6, nullptr, -1, -1, -1, head},
        {0, nullptr, 9, -1, -1, head},
    };
    for (const auto &c : cases) {
        presenter.texts.clear();
        presenter.icons.clear();
        acs->ErrorLine = c.errorLine;
        acs->ErrorColumn = 2;
        acs->ErrorLogic = c.errorLogic;
        acs->ErrorLogicLine = c.errorLogicLine;
        acs->ReportCompileError(30806, c.kind, c.e);
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_EQ(presenter.texts.front(), c.text) << c.kind;
        // Exceptions, syntax-check statuses and failure statuses all show as errors.
        EXPECT_EQ(presenter.icons.front(), MbFlags::IconError) << c.kind;
    }
    // A failure whose text carries no kind of its own ("There is no End Program block.")
    // shows as an error too, from the syntax check and as a plain status.
    for (const int kind : {6, 0}) {
        presenter.icons.clear();
        acs->ErrorLine = -1;
        acs->ReportCompileError(30820, kind, nullptr);
        ASSERT_EQ(presenter.icons.size(), 1);
        EXPECT_EQ(presenter.icons.front(), MbFlags::IconError) << kind;
    }
    // An indirect-branch overflow names the remedy.
    presenter.texts.clear();
    acs->ErrorLine = 17;
    EAsm180 overflow(31315, 17, 0);
    acs->ReportCompileError(31315, 3, &overflow);
    ASSERT_EQ(presenter.texts.size(), 1);
    QString remedy = LoadText(31420);
    StripMessageKind(remedy);
    EXPECT_TRUE(presenter.texts.front().startsWith(remedy));
    EXPECT_TRUE(presenter.texts.front().contains(QStringLiteral("Falha ao processar a linha 17")));
}

// ---- code dates --------------------------------------------------------------------------------

TEST_F(ControllerAcsTest, CodeIsOutOfDateUnlessNotOlderThanBothSources)
{
    auto acs = driver(2);
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-100);
    auto stamp = [](const QString &path, const QDateTime &t) {
        QFile f(path);
        if (!f.exists()) {
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
        f.close();
        f.open(QIODevice::ReadWrite);
        f.setFileTime(t, QFileDevice::FileModificationTime);
    };
    const QString code = work("BLC");
    bool upToDate = true;
    EXPECT_EQ(acs->IsCodeOutOfDate(code, upToDate), 0);
    EXPECT_FALSE(upToDate); // no code file

    stamp(code, t0);
    SetCodeCurrent(true);
    QFile::remove(work("LBF"));
    EXPECT_EQ(acs->IsCodeOutOfDate(code, upToDate), 30064);
    EXPECT_EQ(presenter.texts.size(), 1);

    const struct {
        int lbf, odf;
        bool current, expected;
    } cases[] = {{0, 0, true, true}, {-5, -5, true, true}, {5, 0, true, false}, {0, 5, true, false},
                 {-5, -5, false, false}};
    for (const auto &c : cases) {
        stamp(work("LBF"), t0.addSecs(c.lbf));
        stamp(work("ODF"), t0.addSecs(c.odf));
        SetCodeCurrent(c.current);
        upToDate = !c.expected;
        EXPECT_EQ(acs->IsCodeOutOfDate(code, upToDate), 0);
        EXPECT_EQ(upToDate, c.expected) << c.lbf << ' ' << c.odf << ' ' << c.current;
    }
    SetCodeCurrent(false);
}

// ---- compile chains ---------------------------------------------------------------------------

// Each generation's chain checks, builds the postfix and writes the code file, posting
// its steps in order.
TEST_F(ControllerAcsTest, CompileChainOfEachGeneration)
{
    const QStringList rows = {"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "- - - - - - - - - ENP"};
    for (int generation : {1, 2, 4}) {
        SCOPED_TRACE(generation);
        RecordedBases bases = generation == 4 ? basesGIII() : basesGII();
        if (generation != 1)
            useLater(generation);
        ASSERT_TRUE(prepare(rows));
        QFile::remove(work("BLC"));
        auto acs = driver(generation);
        acs->hooks.Bases = &bases;
        acs->hooks.RecordsGI = [](ControllerRecordsGI &r) {
            r = CodeGenTest::controllerRecords();
            return 0;
        };
        // The open editor writes its files first.
        int flushes = 0;
        project->SetEditorSave([&] { return ++flushes, 0; });
        context.LadderEditorWindow = &main;
        log.messages.clear();
        ASSERT_EQ(acs->CompileProgram(), 0) << presenter.texts.join('|').toStdString();
        EXPECT_EQ(flushes, 1);
        context.LadderEditorWindow = nullptr;
        EXPECT_TRUE(QFile::exists(work("BLC")));
        QList<int> steps = log.ids();
        steps.removeAll(TControllerAcs::MsgProgress);
        EXPECT_EQ(steps, (QList<int>{51306, 51307, 51308, 51309, 51310, 51311}));
        EXPECT_TRUE(presenter.texts.isEmpty());
    }
}

// The statistics are taken from a compilation: with compiling switched off in the
// preferences none is run, and the refusal names the preference.
TEST_F(ControllerAcsTest, StatisticsAreNotCompiledWithCompilingSwitchedOff)
{
    useLater(2);
    ASSERT_TRUE(prepare({"NOC=R1 - - - - - - - - RLY=R3", "- - - - - - - - - ENP"}));
    RecordedBases bases = basesGII();
    auto acs = driver(2);
    acs->hooks.Bases = &bases;
    prefs.EffectiveFlags = OptionFlags::DisableCompile;
    CompileStatistics figures;
    log.messages.clear();
    EXPECT_EQ(acs->CollectStatistics(figures), TControllerAcs::TxCompileDisabledStatistics);
    EXPECT_TRUE(log.ids().isEmpty());
    EXPECT_TRUE(LoadText(TControllerAcs::TxCompileDisabledStatistics).contains(QStringLiteral("Exibir > Preferências > Compilação")));
    prefs.EffectiveFlags = 0;
    EXPECT_EQ(acs->CollectStatistics(figures), 0) << presenter.texts.join('|').toStdString();
    EXPECT_FALSE(log.ids().isEmpty());
}

// A controller read of the code step that fails, in every generation, is shown once with
// the text of its code; the code step does not end.
TEST_F(ControllerAcsTest, AFailedControllerReadOfTheCodeStepIsShownOnce)
{
    constexpr int kLineFailure = 19003;
    QString expected = LoadText(kLineFailure);
    StripMessageKind(expected);
    const struct {
        int generation;
        int failAt; // the bases' read that fails (the first generation's records fail instead)
    } cases[] = {{1, -1}, {2, 5}, {2, 6}, {3, 5}, {4, 5}, {4, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "generation " << c.generation << " step " << c.failAt);
        RecordedBases bases = c.generation == 4 ? basesGIII() : basesGII();
        bases.failAt = c.failAt;
        bases.failure = kLineFailure;
        if (c.generation != 1)
            useLater(c.generation);
        ASSERT_TRUE(prepare({"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "- - - - - - - - - ENP"}));
        auto acs = driver(c.generation);
        acs->hooks.Bases = &bases;
        acs->hooks.RecordsGI = [](ControllerRecordsGI &r) {
            r = CodeGenTest::controllerRecords();
            return r.status = kLineFailure;
        };
        presenter.texts.clear();
        log.messages.clear();
        EXPECT_EQ(acs->CompileProgram(), kLineFailure);
        EXPECT_EQ(presenter.texts, QStringList{expected});
        EXPECT_TRUE(log.ids().contains(TControllerAcs::MsgCodeStart));
        EXPECT_FALSE(log.ids().contains(TControllerAcs::MsgCodeDone));
    }
}

// A ladder the syntax check refuses names its cell; the connected-controller test
// refuses another model and another firmware kind.
TEST_F(ControllerAcsTest, CompileFailuresAreReportedOnce)
{
    useLater(2);
    RecordedBases bases = basesGII();
    prepare({"NOC=R1 - - - - - - - - RLY=R100", ". . . . . . . . . BBK=T0", ". . . . . . . . . ENP"});
    auto acs = driver(2);
    acs->hooks.Bases = &bases;
    EXPECT_EQ(acs->CompileProgram(), 30806);
    EXPECT_EQ(acs->ErrorLine, 1);
    EXPECT_EQ(acs->ErrorColumn, 9);
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.front().endsWith(QStringLiteral("Falha ao processar a célula 1, 9")));
    EXPECT_FALSE(log.ids().contains(51307));

    ASSERT_TRUE(prepare({"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "- - - - - - - - - ENP"}));
    acs->hooks.ConnectedModel = [](int32_t &model) {
        model = 12345;
        return 0;
    };
    EXPECT_EQ(acs->CheckConnectedController(), TControllerAcs::ErrModelDiffers);
    presenter.texts.clear();
    EXPECT_EQ(acs->CompileProgram(), TControllerAcs::ErrModelDiffers);
    EXPECT_EQ(presenter.texts.size(), 1);

    auto third = driver(2);
    third->hooks.FirmwareType = [](int &type) { type = 12; return 0; };
    EXPECT_EQ(third->CheckConnectedController(), TControllerAcs::ErrNotPlcFirmware);
    // A failed firmware query counts as no match.
    third->hooks.FirmwareType = [](int &) { return -1; };
    EXPECT_EQ(third->CheckConnectedController(), TControllerAcs::ErrNotPlcFirmware);
    // No station answered.
    EXPECT_EQ(driver(0)->CheckConnectedController(), -1);
    EXPECT_TRUE(driver(0)->CodeBuffer.empty());
    EXPECT_EQ(driver(0)->LoadProgram(work("BLC"), 0), TControllerAcs::ErrNotRecognized);
}

// ---- loads into the double ---------------------------------------------------------------

constexpr uint32_t kBank0 = testdouble::ControllerDevice::CodeStart + 4096;

// A later-generation code file for the double: bank 0's code and base.
QByteArray writeApplication(const testdouble::ControllerDevice &device, const QString &path, int firmwareVersion)
{
    CodeFileHeader h = accesstest::headerFor(device);
    h.firmwareVersion = firmwareVersion;
    QByteArray body;
    const QByteArray code = accesstest::pattern(700, 3);
    accesstest::addBlock(h, body, int32_t(kBank0), CodeBlockDescriptor::FlashBlock, code);
    accesstest::addBlock(h, body, int32_t(testdouble::ControllerDevice::CodeStart), CodeBlockDescriptor::FlashBlock,
                         accesstest::programBase(device.generation(), 7, 0));
    TCodeGeneration().WriteCodeFile(path, h, body);
    return code;
}

class LaterLoad : public ControllerAcsTest, public ::testing::WithParamInterface<int>
{
};

// An up-to-date code file is loaded without compiling; the double then holds it.
TEST_P(LaterLoad, CurrentCodeIsLoadedWithoutCompiling)
{
    Line line(env, GetParam());
    ASSERT_TRUE(line.dev.open());
    const QString code = work("BLC");
    const QByteArray image = writeApplication(line.dev.device, code, testdouble::ControllerDevice::FirmwareVersion);
    QFile(code).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    SetCodeCurrent(true);
    auto acs = driver(GetParam());
    ASSERT_EQ(acs->CompileIfNeededAndLoad(code, 0), 0) << presenter.texts.join('|').toStdString();
    SetCodeCurrent(false);
    EXPECT_EQ(line.dev.device.model().farMemory().mid(int(kBank0), image.size()), image);
    QList<int> steps = log.ids();
    steps.removeAll(TControllerAcs::MsgProgress);
    EXPECT_EQ(steps, (QList<int>{51312, 51313}));
    const QList<qint64> progress = log.progress();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), 100);
    // Nothing compiled; the load is the project's last one.
    EXPECT_TRUE(main.messages.contains(std::pair<int, qint64>(TAppProgram::MsgProjectParts, 40)));
    EXPECT_FALSE(line.gii->OnProgress || line.gii->OnProgramChanged || line.gii->OnWriteApplication
                 || line.gii->OnBankUnknown);
}

// A line fault ends the load with a reported error and no completion.
TEST_P(LaterLoad, LineFaultFailsTheLoad)
{
    Line line(env, GetParam());
    ASSERT_TRUE(line.dev.open());
    const QString code = work("BLC");
    writeApplication(line.dev.device, code, testdouble::ControllerDevice::FirmwareVersion);
    auto acs = driver(GetParam());
    line.dev.dbl.queueFault(testdouble::Fault::drop(), 20);
    const int r = acs->LoadProgramReporting(code, 0);
    EXPECT_NE(r, 0);
    EXPECT_EQ(presenter.texts.size(), 1);
    EXPECT_FALSE(log.ids().contains(TControllerAcs::MsgLoadDone));
    EXPECT_FALSE(line.gii->OnProgress);
}

// A code file for another firmware version is compiled once more and loaded once more;
// the second failure is reported and returned.
TEST_P(LaterLoad, VersionMismatchRecompilesOnce)
{
    Line line(env, GetParam());
    ASSERT_TRUE(line.dev.open());
    useLater(GetParam());
    ASSERT_TRUE(prepare({"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "- - - - - - - - - ENP"}));
    const QString code = work("BLC");
    writeApplication(line.dev.device, code, testdouble::ControllerDevice::FirmwareVersion + 1);
    QFile(code).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    SetCodeCurrent(true);
    RecordedBases bases = GetParam() == 4 ? basesGIII() : basesGII();
    auto acs = driver(GetParam());
    acs->hooks.Bases = &bases;
    const int r = acs->CompileIfNeededAndLoad(code, 0);
    SetCodeCurrent(false);
    EXPECT_NE(r, 0);
    EXPECT_EQ(log.ids().count(TControllerAcs::MsgSyntaxStart), 1);
    EXPECT_EQ(log.ids().count(TControllerAcs::MsgLoadStart), 2);
    EXPECT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(main.messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Generations, LaterLoad, ::testing::Values(2, 3, 4));

// First generation: the code goes in pieces of at most 128 bytes; D operands that are
// not finite floats are zeroed one by one.
TEST_F(ControllerAcsTest, FirstGenerationPiecesAndDOperands)
{
    Line line(env, 1);
    ASSERT_TRUE(line.dev.open());
    auto acs = driver(1);
    const QByteArray code = accesstest::pattern(300, 5);
    line.dev.dbl.clearLog();
    ASSERT_EQ(acs->WriteCodeInPieces(0x2000, int(code.size()), 3, false,
                                     reinterpret_cast<const uint8_t *>(code.constData())),
              0);
    EXPECT_EQ(line.dev.device.model().memory().mid(0x2000, code.size()), code);
    EXPECT_EQ(log.progress(), (QList<qint64>{42, 85, 100}));

    QByteArray d(16, '\0');
    LeWriter w(d);
    w.setU32(0, 0x3F800000);  // 1.0
    w.setU32(4, 0x7FC00000);  // NaN
    w.setU32(8, 0x7F800000);  // infinity
    w.setU32(12, 0x40000000); // 2.0
    line.dev.device.model().setOperands(2, d);
    EXPECT_EQ(acs->ZeroInvalidDOperands(4), TControllerAcs::MsgDZeroed);
    const QByteArray after = line.dev.device.model().operands(2).left(16);
    EXPECT_EQ(LeReader(after).u32At(0), 0x3F800000u);
    EXPECT_EQ(LeReader(after).u32At(4), 0u);
    EXPECT_EQ(LeReader(after).u32At(8), 0u);
    EXPECT_EQ(LeReader(after).u32At(12), 0x40000000u);
    EXPECT_EQ(acs->ZeroInvalidDOperands(4), 0);
    EXPECT_EQ(acs->ZeroInvalidDOperands(0), 0);
    // A failed read is the failure, not success.
    line.dev.dbl.queueFault(testdouble::Fault::closeLine(), 20);
    EXPECT_NE(acs->ZeroInvalidDOperands(4), 0);
}

// A first-generation code file whose code part exceeds the generation's buffer is
// refused before it is read.
TEST_F(ControllerAcsTest, FirstGenerationCodeLargerThanTheBufferIsRefused)
{
    Line line(env, 1);
    ASSERT_TRUE(line.dev.open());
    auto acs = driver(1);
    auto writeCode = [&](int codeSize) {
        FileHeaderTexts texts;
        texts.version = QStringLiteral("1.3.00"); // before the descriptor copy
        TFileMannager file(texts);
        EXPECT_EQ(file.CreateFile(work("BLC"), QStringLiteral("test"), true, 102), 0);
        file.Write(QByteArray(TControllerAcs::ProgramHeaderSize + codeSize, '\0'));
        EXPECT_EQ(file.Close(), 0);
    };
    writeCode(TControllerAcs::CodeBufferSize(1) + 1);
    EXPECT_EQ(acs->LoadProgram(work("BLC"), 0), TControllerAcs::ErrCodeTooLarge);
    writeCode(TControllerAcs::CodeBufferSize(1));
    EXPECT_NE(acs->LoadProgram(work("BLC"), 0), TControllerAcs::ErrCodeTooLarge);
}

// ---- the compile-and-load window --------------------------------------------------------------

void saveScreenshot(QWidget &w, const QString &name)
{
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QList<int> lightStates(const TFmLoad &w)
{
    QList<int> out;
    for (int i = 0; i < 4; ++i)
        out << w.Light(i)->trafficLight();
    return out;
}

// Shown with mode 0x2001 the window loads the current code into the double and closes
// itself with OK; only the load light has turned.
TEST_F(ControllerAcsTest, WindowLoadsAndClosesItself)
{
    Line line(env, 2);
    ASSERT_TRUE(line.dev.open());
    const QString code = work("BLC");
    const QByteArray image = writeApplication(line.dev.device, code, testdouble::ControllerDevice::FirmwareVersion);
    QFile(code).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    SetCodeCurrent(true);
    useLater(2);
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &LoadTest::LineSession());
    w.PrepareContext = [this](TControllerAcs &acs) {
        acs.hooks.ConnectedModel = [this](int32_t &model) {
            model = project->Descriptor().ctrl.modelCode;
            return 0;
        };
    };
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }, 30000));
    SetCodeCurrent(false);
    EXPECT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
    EXPECT_EQ(lightStates(w), (QList<int>{st1Cinza, st1Cinza, st1Cinza, st1Verde}));
    EXPECT_EQ(w.PBar->value(), 100);
    EXPECT_EQ(line.dev.device.model().farMemory().mid(int(kBank0), image.size()), image);
    saveScreenshot(w, QStringLiteral("TFmLoad_loaded"));
}

// A ladder the syntax check refuses: light 1 stays red, the editor button opens the
// editor at the failing cell.
TEST_F(ControllerAcsTest, WindowFailureOpensTheEditorAtTheCell)
{
    useLater(2);
    RecordedBases bases = basesGII();
    prepare({"NOC=R1 - - - - - - - - RLY=R100", ". . . . . . . . . BBK=T0", ". . . . . . . . . ENP"});
    EditorPlacement editor;
    editor.CursorLine = 40;
    context.Editor = &editor;
    TFmLoad w(nullptr, 0, &context, *env, &LoadTest::LineSession());
    w.PrepareContext = [&](TControllerAcs &acs) {
        acs.Generation = 2;
        acs.hooks.Bases = &bases;
        acs.hooks.ConnectedModel = [this](int32_t &model) {
            model = project->Descriptor().ctrl.modelCode;
            return 0;
        };
        acs.hooks.FirmwareType = [](int &type) {
            type = 10;
            return 0;
        };
    };
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return w.BtEnd->isEnabled() && !w.Running(); }, 30000));
    EXPECT_EQ(lightStates(w), (QList<int>{st1Vermelho, st1Cinza, st1Cinza, st1Cinza}));
    EXPECT_TRUE(w.BtEdit->isEnabled());
    EXPECT_EQ(presenter.texts.size(), 1);
    saveScreenshot(w, QStringLiteral("TFmLoad_failed"));
    w.BtEdit->click();
    EXPECT_EQ(w.result(), TFmLoad::ResultEdit);
    EXPECT_EQ(editor.CursorLine, 1);
    EXPECT_EQ(editor.CursorColumn, 9);
    context.Editor = nullptr;
}

// Progress is clamped; mode 0x4000 starts nothing; a chosen file's folder is kept only
// when it fits its field, and the window closes whatever the load gave.
TEST_F(ControllerAcsTest, WindowModes)
{
    {
        TFmLoad w(nullptr, TFmLoad::ModeIdle, &context, *env, &LoadTest::LineSession());
        w.show();
        w.HandleLoadMessage(TControllerAcs::MsgProgress, -5);
        EXPECT_EQ(w.PBar->value(), 0);
        w.HandleLoadMessage(TControllerAcs::MsgProgress, 250);
        EXPECT_EQ(w.PBar->value(), 100);
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.BtEnd->isEnabled() || w.BtEdit->isEnabled());
        EXPECT_EQ(lightStates(w), (QList<int>{st1Cinza, st1Cinza, st1Cinza, st1Cinza}));
        EXPECT_TRUE(w.isVisible());
    }
    for (const QString &folder : {dir.path(), dir.path() + QLatin1Char('/') + QString(300, QLatin1Char('d'))}) {
        prefs.CompiledDir = QStringLiteral("/kept");
        TFmLoad w(nullptr, TFmLoad::ModeFromDisk, &context, *env, &LoadTest::LineSession());
        QString asked;
        w.ChooseCodeFile = [&](const QString &start) {
            asked = start;
            return folder + QStringLiteral("/APP.BLC");
        };
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }, 30000));
        EXPECT_EQ(w.result(), TFmLoad::ResultOk);
        EXPECT_EQ(prefs.CompiledDir, folder.size() < AppPreferences::CompiledDirSize ? folder : QStringLiteral("/kept"));
        EXPECT_EQ(presenter.texts.size(), 1); // the failed load (no controller) is reported
        presenter.texts.clear();
    }
}

} // namespace
