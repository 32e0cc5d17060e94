// The compile-and-load window driven as a user would: second- and third-generation
// projects compiled against a controller double and loaded into it over a pseudo-terminal
// and over TCP, loads that meet line faults, and ladders the front end refuses.

#include "comm/ControllerSession.h"
#include "LaterGenFixture.h"

#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "comm/ui/TfmLoadFirmware.h"
#include "comm/ui/TfrLoadFirmware.h"
#include "korvel/project/AppContext.h"
#include "korvel/app/MainWindowStatus.h"
#include "korvel/compiler/TControllerAcs.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/project/LinkedIoLimits.h"
#include "korvel/project/TCtrlAccess.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/TTrafficLight.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "tests/double/ProgramRunner.h"
#include "tests/GuiTestApp.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace LaterGenTest;

namespace {

// The session the load windows under test are handed; a Controller attaches to it.
ControllerSession &controllerSession()
{
    static ControllerSession session;
    return session;
}

// Freezes the double's line right after its reply to the first request `at` matches once
// armed (the line answers nothing more, as a controller that stopped answering), until
// released.
struct LineFreeze {
    std::mutex lock;
    std::condition_variable thawed;
    std::function<bool(const testdouble::ScpRequest &)> at;
    bool armed = false, frozen = false, thaw = false;
    void arm()
    {
        std::lock_guard<std::mutex> l(lock);
        armed = true;
    }
    bool wasFrozen()
    {
        std::lock_guard<std::mutex> l(lock);
        return frozen;
    }
    void release()
    {
        std::lock_guard<std::mutex> l(lock);
        thaw = true;
        thawed.notify_all();
    }
    template <typename Double> static void install(Double &c, const std::shared_ptr<LineFreeze> &freeze)
    {
        c.line().setHandler([freeze, inner = c.device().handler()](const testdouble::ScpRequest &r) {
            std::unique_lock<std::mutex> l(freeze->lock);
            if (freeze->frozen)
                freeze->thawed.wait(l, [&] { return freeze->thaw; });
            const auto reply = inner(r);
            if (freeze->armed && freeze->at(r)) {
                freeze->armed = false;
                freeze->frozen = true;
            }
            return reply;
        });
    }
};

} // namespace
using testdouble::Fault;

namespace {

// The application's main window as far as the compile run speaks to it: it records the
// messages and takes the code-current flag from a part mask as the main window does.
class MainStub : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        const auto *m = static_cast<platform::MessageEvent *>(e);
        messages.append({m->message(), m->wParam()});
        if (m->message() == TAppProgram::MsgProjectParts) {
            MainWindowState state;
            const MainWindowStatus::PartMaskEffect effect = MainWindowStatus::ApplyPartMask(state, uint32_t(m->wParam()));
            if (effect.codeCurrent >= 0)
                SetCodeCurrent(effect.codeCurrent == 1);
        }
        return true;
    }
    bool received(int message, qint64 wParam) const { return messages.contains({message, wParam}); }
    QList<std::pair<int, qint64>> messages;
};

// A controller double of one generation on a pseudo-terminal or on loopback TCP, reached
// through the environment's port component and access objects.
struct Controller {
    std::unique_ptr<accesstest::DeviceOnPty> pty;
    std::unique_ptr<accesstest::DeviceOnTcp> tcp;
    std::unique_ptr<accesstest::DeviceProgram> program;
    std::unique_ptr<TGIIPlcAccess> gii;
    std::unique_ptr<TPlcAccess> plc;
    TGlobEnv *env;

    Controller(TGlobEnv *e, int generation, bool overTcp) : env(e)
    {
        TMplComPort *port = nullptr;
        if (overTcp) {
            tcp = std::make_unique<accesstest::DeviceOnTcp>(generation);
            port = tcp->port.get();
        } else {
            pty = std::make_unique<accesstest::DeviceOnPty>(generation);
            port = pty->port.get();
        }
        bind(port);
    }
#ifdef KORVEL_SCP_DOUBLE
    // The double as a program of its own.
    Controller(TGlobEnv *e, std::unique_ptr<accesstest::DeviceProgram> p) : program(std::move(p)), env(e)
    {
        bind(program->port.get());
    }
#endif
    void bind(TMplComPort *port)
    {
        if (!port)
            return;
        gii = std::make_unique<TGIIPlcAccess>(port, TCodeGenLater::EnvironmentVersion);
        plc = std::make_unique<TPlcAccess>(port);
        accesstest::noWaits(*gii);
        plc->Sleep = [](int) {};
        controllerSession().Attach(port, nullptr, plc.get(), gii.get());
        env->Station = accesstest::kStation;
    }
    ~Controller()
    {
        controllerSession().Release();
    }
    bool open() { return pty ? pty->open() : tcp ? tcp->open() : program->open(); }
    testdouble::ControllerDevice &device() { return pty ? pty->device : tcp->device; }
    testdouble::ScpDoubleEngine &line()
    {
        return pty ? static_cast<testdouble::ScpDoubleEngine &>(pty->dbl)
                   : static_cast<testdouble::ScpDoubleEngine &>(tcp->dbl);
    }
};

// An event filter that runs `action` once, when the watched window gets `message`.
class OnceOnMessage : public QObject
{
public:
    OnceOnMessage(int message, std::function<void()> action) : m_message(message), m_action(std::move(action)) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e, m_message) && m_action)
            std::exchange(m_action, nullptr)();
        return false;
    }

private:
    int m_message;
    std::function<void()> m_action;
};

QList<int> lights(const TFmLoad &w)
{
    QList<int> out;
    for (int i = 0; i < 4; ++i)
        out << w.Light(i)->trafficLight();
    return out;
}

const QStringList kProgram = {"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "NOC=R4 - - - - - - - - RLY=R5",
                              "- - - - - - - - - ENP"};

class LoadWindow : public LaterProjectTest
{
protected:
    void SetUp() override
    {
        LaterProjectTest::SetUp();
        EnsureTestApplication("compiler_tests");
        previous = SetMessagePresenter(&presenter);
        context.Program = project.get();
        context.Preferences = &prefs;
        project->SetNotifyReceiver(&main);
        SetCodeCurrent(false);
        TfrLoadFirmware::PrepareLoader = [this](TCodeLoader &loader, TfrLoadFirmware &frame) {
            accesstest::noWaits(loader);
            ++blockLoads;
            blockWindowTitle = frame.window()->windowTitle();
            if (onBlockLoader)
                onBlockLoader();
        };
    }
    void TearDown() override
    {
        TfrLoadFirmware::PrepareLoader = nullptr;
        SetCodeCurrent(false);
        SetMessagePresenter(previous);
        LaterProjectTest::TearDown();
    }
    void useProject(int generation)
    {
        if (generation == 4)
            useGIII();
        else
            useGII();
        project->Descriptor().ctrl.racks[0].modules[0].kind = 5001;
        env->Generation = generation;
    }
    // Runs the window as the main window's load action does (mode 0x2001) until it closes
    // or waits for the user.
    void runWindow(TFmLoad &w)
    {
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible() || (w.BtEnd->isEnabled() && !w.Running()); }, 120000));
    }
    // The program kProgram of a fourth-generation project compiled (and loaded) against a
    // double of its own: the work folder holds its code file.
    void compileFourthGeneration()
    {
        useProject(4);
        ASSERT_TRUE(prepare(kProgram));
        QFile::remove(work("BLC"));
        Controller compiler(env, 4, false);
        ASSERT_TRUE(compiler.open());
        TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
        runWindow(w);
        ASSERT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
    }
    // A fourth-generation load to compile whose block writes are all refused with
    // status 5 once the block loader runs; the failure question is answered No.
    void blockWritesRefused(Controller &c)
    {
        ASSERT_TRUE(c.open());
        useProject(4);
        ASSERT_TRUE(prepare(kProgram));
        QFile::remove(work("BLC"));
        presenter.otherwise = MbAnswer::No;
        onBlockLoader = [&c] { c.line().queueFault(Fault::status(5), 40); };
    }
    // The code of the compiled file's blocks `first` and `first + 1` as the device holds them.
    void expectDeviceHoldsTheCode(Controller &c)
    {
        CodeFileHeader header;
        qint64 length = 0;
        TCodeGeneration reader;
        ASSERT_EQ(reader.ReadCodeFileHeader(work("BLC"), header, length), 0);
        int status = 0;
        const QByteArray body = reader.ReadCodeFileBody(work("BLC"), length, status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(header.blockCount, 4);
        const QByteArray far = c.device().model().farMemory();
        // No program was in the device: bank 0 (blocks 0 and 1) is written.
        for (int i = 0; i < 2; ++i) {
            const CodeBlockDescriptor &b = header.blocks[size_t(i)];
            const qint64 at = qint64(b.loadAddress) % testdouble::ControllerModel::FarMemorySize;
            EXPECT_EQ(far.mid(at, b.length), body.mid(header.BlockOffset(i), b.length)) << "block " << i;
        }
    }

    QueuePresenter presenter{MbAnswer::Yes};
    MessagePresenter *previous = nullptr;
    AppPreferences prefs;
    AppContext context;
    MainStub main;
    int blockLoads = 0;
    QString blockWindowTitle;
    std::function<void()> onBlockLoader;
};

class LoadWindowLines : public LoadWindow, public ::testing::WithParamInterface<std::tuple<int, bool>>
{
};

// Out-of-date code is compiled and loaded through the block loader window; the double
// then holds exactly the compiled code and the project records the compilation. A second
// load finds the code current and skips compiling.
TEST_P(LoadWindowLines, CompilesWhenOutOfDateAndLoads)
{
    const auto [generation, overTcp] = GetParam();
    Controller c(env, generation, overTcp);
    ASSERT_TRUE(c.open());
    useProject(generation);
    ASSERT_TRUE(prepare(kProgram));
    QFile::remove(work("BLC"));
    {
        TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
        // Under way the load's light is amber, up to its last percent: red says a step
        // failed.
        QList<int> loadLights;
        QObject::connect(w.PBar, &QProgressBar::valueChanged, &w, [&] { loadLights << w.Light(3)->trafficLight(); });
        runWindow(w);
        ASSERT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
        EXPECT_EQ(lights(w), (QList<int>{st1Verde, st1Verde, st1Verde, st1Verde}));
        EXPECT_EQ(w.PBar->value(), 100);
        EXPECT_TRUE(loadLights.contains(st1Amarelo));
        EXPECT_FALSE(loadLights.contains(st1Vermelho));
    }
    EXPECT_EQ(blockLoads, 1);
    // The block loader names the project, not the work folder's internal code file.
    EXPECT_EQ(blockWindowTitle, LoadText(22076).replace(QStringLiteral("%s"), project->GetProjectName()));
    EXPECT_FALSE(blockWindowTitle.contains(QLatin1String(TAppProgram::WorkBaseName), Qt::CaseInsensitive));
    expectDeviceHoldsTheCode(c);
    EXPECT_TRUE(c.device().commands().contains(TGIIPlcAccess::CmdReloadProgram));
    EXPECT_TRUE(main.received(TAppProgram::MsgProjectParts, 40));
    EXPECT_TRUE(main.received(TAppProgram::MsgStatus, 5));
    // The window's own notice comes last.
    EXPECT_TRUE(socktest::waitUntil([&] { return main.received(TAppProgram::MsgStatus, 9); }));
    EXPECT_TRUE(IsCodeCurrent());
    EXPECT_TRUE(presenter.texts.isEmpty());

    main.messages.clear();
    {
        TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
        runWindow(w);
        ASSERT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
        EXPECT_EQ(lights(w), (QList<int>{st1Cinza, st1Cinza, st1Cinza, st1Verde}));
        if (generation == 3 && !overTcp)
            shot(&w, QStringLiteral("TFmLoad_second_load"));
    }
    EXPECT_EQ(blockLoads, 2);
    EXPECT_TRUE(socktest::waitUntil([&] { return main.received(TAppProgram::MsgStatus, 9); }));
    // A load of code compiled before is the project's last load too.
    EXPECT_TRUE(main.received(TAppProgram::MsgProjectParts, 40));
}

INSTANTIATE_TEST_SUITE_P(GenerationsAndLines, LoadWindowLines,
                         ::testing::Combine(::testing::Values(2, 3, 4), ::testing::Bool()),
                         [](const auto &info) {
                             return QStringLiteral("G%1_%2")
                                 .arg(std::get<0>(info.param))
                                 .arg(std::get<1>(info.param) ? QStringLiteral("Tcp") : QStringLiteral("Pty"))
                                 .toStdString();
                         });

// A later generation's load is one step that ends in the block loader's window: a Cancel
// given while that step's first reads wait for the controller ends the load before the
// block loader opens, said once as a cancel, and nothing is written.
TEST_F(LoadWindow, ACancelWhileALaterLoadReadsEndsItBeforeTheBlockLoader)
{
    ASSERT_NO_FATAL_FAILURE(compileFourthGeneration());
    Controller c(env, 4, false);
    ASSERT_TRUE(c.open());
    presenter.texts.clear();
    blockLoads = 0;
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
    TMplComPort *port = controllerSession().Port();
    // The load's first read is answered late: it waits long enough to be seen.
    OnceOnMessage slow(TControllerAcs::MsgLoadStart, [&] { c.line().queueFault(Fault::late(150)); });
    w.installEventFilter(&slow);
    bool clicked = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!clicked && port->Awaiting() && w.Light(3)->trafficLight() == st1Amarelo) {
            clicked = true;
            QTest::mouseClick(w.BtEnd, Qt::LeftButton);
        }
    });
    ticker.start(1);
    runWindow(w);
    ASSERT_TRUE(clicked) << "the load's reads waited for their answers in an event loop";
    EXPECT_EQ(w.result(), TFmLoad::ResultCancel) << presenter.texts.join('|').toStdString();
    EXPECT_EQ(blockLoads, 0);
    EXPECT_FALSE(c.device().commands().contains(TGIIPlcAccess::CmdReloadProgram));
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("cancelado"))) << presenter.texts[0].toStdString();
}

// A code file chosen on disk (mode 0x8000) is loaded into another controller through the
// block loader window, without compiling; the window closes by itself.
TEST_F(LoadWindow, LoadsACodeFileChosenOnDisk)
{
    compileFourthGeneration();
    if (HasFatalFailure())
        return;
    const QString chosen = dir.filePath(QStringLiteral("APP.BLC"));
    ASSERT_TRUE(QFile::copy(work("BLC"), chosen));
    QFile::remove(work("BLC"));
    Controller c(env, 4, true);
    ASSERT_TRUE(c.open());
    TFmLoad w(nullptr, TFmLoad::ModeFromDisk, &context, *env, &controllerSession());
    w.ChooseCodeFile = [&](const QString &) { return chosen; };
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }, 120000));
    EXPECT_EQ(w.result(), TFmLoad::ResultOk);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
    EXPECT_EQ(lights(w), (QList<int>{st1Cinza, st1Cinza, st1Cinza, st1Verde}));
    EXPECT_EQ(blockLoads, 2);
    // A file chosen on disk is named by its own name.
    EXPECT_TRUE(blockWindowTitle.contains(QStringLiteral("[APP.BLC]"))) << blockWindowTitle.toStdString();
    ASSERT_TRUE(QFile::copy(chosen, work("BLC")));
    expectDeviceHoldsTheCode(c);
}

#ifdef KORVEL_SCP_DOUBLE
class DoubleProgramLines : public LoadWindow, public ::testing::WithParamInterface<bool>
{
};

// The double started as a program of its own, on its pseudo-terminal and on TCP: a
// compiled program loads into it through the load window and reads back over the line;
// the program printed the requests it answered.
TEST_P(DoubleProgramLines, AProgramLoadsIntoTheDoubleProgramAndReadsBack)
{
    const bool overTcp = GetParam();
    compileFourthGeneration();
    if (HasFatalFailure())
        return;
    Controller c(env, std::make_unique<accesstest::DeviceProgram>(QStringLiteral(KORVEL_SCP_DOUBLE), 4, overTcp));
    ASSERT_FALSE(c.program->serving.isEmpty()) << c.program->program.errorOutput().toStdString();
    ASSERT_TRUE(c.open());
    TFmLoad w(nullptr, TFmLoad::ModeFromDisk, &context, *env, &controllerSession());
    const QString code = work("BLC");
    w.ChooseCodeFile = [&](const QString &) { return code; };
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }, 120000));
    EXPECT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
    shot(&w, QStringLiteral("TFmLoad_double_program_%1").arg(overTcp ? QStringLiteral("tcp") : QStringLiteral("pty")));

    CodeFileHeader header;
    qint64 length = 0;
    TCodeGeneration reader;
    ASSERT_EQ(reader.ReadCodeFileHeader(code, header, length), 0);
    int status = 0;
    const QByteArray body = reader.ReadCodeFileBody(code, length, status);
    ASSERT_EQ(status, 0);
    for (int i = 0; i < 2; ++i) {
        const CodeBlockDescriptor &b = header.blocks[size_t(i)];
        // Far reads take even lengths that stay short of a 64 KB page's end.
        QByteArray back;
        for (int at = 0; at < b.length;) {
            const uint32_t address = uint32_t(b.loadAddress + at);
            const int toPageEnd = int(0x10000 - (address & 0xFFFF)) - 1;
            const int n = std::max(2, std::min({64, (b.length - at + 1) & ~1, toPageEnd & ~1}));
            QByteArray piece(n, '\0');
            ASSERT_EQ(controllerSession().Port()->ReadFarMemory(accesstest::kStation, address, false, n,
                                                  reinterpret_cast<uint8_t *>(piece.data())),
                      0)
                << "at " << address;
            back += piece;
            at += n;
        }
        EXPECT_EQ(back.left(b.length), body.mid(header.BlockOffset(i), b.length)) << "block " << i;
    }
    EXPECT_TRUE(socktest::waitUntil([&] { return c.program->output().contains(QLatin1String("command")); }, 20000));
}

INSTANTIATE_TEST_SUITE_P(PtyAndTcp, DoubleProgramLines, ::testing::Values(false, true));
#endif

// A program of `rungs` rungs of eight contacts, each its own coil from R10 on, then R4 on
// at the end of the scan: R4 tells that a scan ran the whole code.
QStringList longProgram(int rungs)
{
    QStringList rows;
    for (int i = 0; i < rungs; ++i)
        rows << QStringLiteral("NCC=R1 NCC=R2 NCC=R1 NCC=R2 NCC=R1 NCC=R2 NCC=R1 NCC=R2 - RLY=R%1").arg(10 + i);
    rows << QStringLiteral("NCC=R1 - - - - - - - - RLY=R4") << QStringLiteral("- - - - - - - - - ENP");
    return rows;
}

class ProgramSizes : public LoadWindow, public ::testing::WithParamInterface<std::tuple<int, int>>
{
protected:
    // The length of block `i` of the work folder's code file.
    int blockLength(int i)
    {
        CodeFileHeader header;
        qint64 length = 0;
        EXPECT_EQ(TCodeGeneration().ReadCodeFileHeader(work("BLC"), header, length), 0);
        return header.blocks[size_t(i)].length;
    }
    // R4 as the double holds it.
    bool r4(Controller &c) { return c.device().model().operands(0).at(4) != 0; }
};

// Programs of 4 to 16 KB of code per bank, on both later generations, compiled and loaded
// through the load window into an empty controller (bank 0) and then again into the one
// that holds it (bank 1): each runs in the double through its code window to the end of
// its scan.
TEST_P(ProgramSizes, RunInBothBanksOfTheDouble)
{
    if (!testdouble::ProgramRunner::available())
        GTEST_SKIP() << "built without the emulator";
    const auto [generation, kilobytes] = GetParam();
    Controller c(env, generation, false);
    ASSERT_TRUE(c.open());
    useProject(generation);
    // Code bytes a rung takes, measured on these rungs.
    const int perRung = 49;
    ASSERT_TRUE(prepare(longProgram(kilobytes * 1024 / perRung)));
    QFile::remove(work("BLC"));
    testdouble::ProgramRunner runner(c.device());
    for (const int bank : {0, 1}) {
        SCOPED_TRACE(bank);
        c.device().setStatusFlags(uint8_t(c.device().statusFlags() & ~0x02));
        QByteArray r = c.device().model().operands(0);
        r[4] = 0;
        c.device().model().setOperands(0, r);
        {
            TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
            runWindow(w);
            ASSERT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
        }
        const int code = blockLength(2 * bank);
        EXPECT_GE(code, kilobytes * 1024 - 512);
        EXPECT_LE(code, kilobytes * 1024 + 1024);
        c.device().setStatusFlags(uint8_t(c.device().statusFlags() | 0x03));
        for (int i = 0; i < 3; ++i)
            runner.cycle();
        EXPECT_TRUE(runner.error().isEmpty()) << runner.error().toStdString();
        EXPECT_GE(runner.scans(), 1);
        EXPECT_TRUE(r4(c)) << "code bytes " << code;
        std::printf("generation %d, bank %d: %d code bytes %s\n", generation, bank, code,
                    runner.error().isEmpty() && r4(c) ? "run" : "fail");
    }
}

INSTANTIATE_TEST_SUITE_P(GenerationsAndSizes, ProgramSizes,
                         ::testing::Combine(::testing::Values(2, 4), ::testing::Values(4, 8, 12, 16)),
                         [](const auto &info) {
                             return QStringLiteral("G%1_%2KB")
                                 .arg(std::get<0>(info.param))
                                 .arg(std::get<1>(info.param))
                                 .toStdString();
                         });

// The double refuses the first request of the code step, in every generation: the run
// ends with the failure shown once, the compile light red and the bar where it stopped.
TEST_F(LoadWindow, ARefusedReadOfTheCodeStepIsShownOnceInEveryGeneration)
{
    for (const int generation : {1, 2, 3, 4}) {
        SCOPED_TRACE(generation);
        Controller c(env, generation, false);
        ASSERT_TRUE(c.open());
        if (generation == 1)
            env->Generation = 1;
        else
            useProject(generation);
        ASSERT_TRUE(prepare(kProgram));
        QFile::remove(work("BLC"));
        presenter.texts.clear();
        TFmLoad w(nullptr, TFmLoad::ModeIdle, &context, *env, &controllerSession());
        OnceOnMessage filter(TControllerAcs::MsgCodeStart, [&] { c.line().queueFault(Fault::status(5), 12); });
        w.installEventFilter(&filter);
        w.show();
        const int r = w.RunCompileAndLoad();
        QCoreApplication::processEvents();
        EXPECT_NE(r, 0);
        EXPECT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
        EXPECT_EQ(lights(w), (QList<int>{st1Verde, st1Verde, st1Vermelho, st1Cinza}));
        // The bar is the refused code step's share (it measures none), not what the
        // consistency step left there.
        EXPECT_EQ(w.PBar->value(), 0);
        shot(&w, QStringLiteral("TFmLoad_code_step_refused_g%1").arg(generation));
    }
}

// Faults on the line once the load has begun: the run ends in a documented error shown
// once, the load light stays red and the project records no compilation.
TEST_F(LoadWindow, LineFaultsEndTheLoadWithAnError)
{
    const struct {
        const char *name;
        Fault fault;
    } faults[] = {{"drop", Fault::drop()},
                  {"bad checksum", Fault::badChecksum()},
                  {"short reply", Fault::shortReply(2)},
                  {"closed line", Fault::closeLine()}};
    for (const auto &f : faults) {
        SCOPED_TRACE(f.name);
        Controller c(env, 2, false);
        ASSERT_TRUE(c.open());
        useProject(2);
        ASSERT_TRUE(prepare(kProgram));
        QFile::remove(work("BLC"));
        presenter.texts.clear();
        main.messages.clear();
        TFmLoad w(nullptr, TFmLoad::ModeIdle, &context, *env, &controllerSession());
        // The faults meet the first requests of the load.
        OnceOnMessage filter(TControllerAcs::MsgLoadStart, [&] { c.line().queueFault(f.fault, 12); });
        w.installEventFilter(&filter);
        w.show();
        const int r = w.RunCompileAndLoad();
        QCoreApplication::processEvents();
        const bool lineFailure = r >= 19000 && r <= 19420;
        EXPECT_TRUE(lineFailure) << r;
        EXPECT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
        EXPECT_EQ(lights(w), (QList<int>{st1Verde, st1Verde, st1Verde, st1Vermelho}));
        EXPECT_EQ(w.PBar->value(), 0);
        EXPECT_FALSE(main.received(TAppProgram::MsgProjectParts, 40));
        EXPECT_FALSE(main.received(TAppProgram::MsgStatus, 9));
        if (std::string(f.name) == "drop")
            shot(&w, QStringLiteral("TFmLoad_line_fault"));
    }
}

// Faults that meet the block writes are retried by the block loader window; after ten
// failures of one step the user is asked, and a No cancels the load with 20010: the
// message says so and that the controller holds no complete program.
TEST_F(LoadWindow, BlockWriteFaultsAskAndCancel)
{
    Controller c(env, 4, false);
    ASSERT_NO_FATAL_FAILURE(blockWritesRefused(c));
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
    runWindow(w);
    QString asked = LoadText(TfrLoadFirmware::FailureQuestion);
    StripMessageKind(asked);
    QString canceled = LoadText(TControllerAcs::TxLoadCanceledPartly);
    StripMessageKind(canceled);
    ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(presenter.texts[0].startsWith(asked.section(QLatin1Char('('), 0, 0)));
    EXPECT_TRUE(presenter.texts[1].startsWith(canceled + QLatin1Char('\n'))) << presenter.texts[1].toStdString();
    // The window went with the message: a failed load leaves nothing holding the main window.
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), TFmLoad::ResultCancel);
    EXPECT_EQ(w.Light(3)->trafficLight(), st1Vermelho);
    EXPECT_FALSE(main.received(TAppProgram::MsgProjectParts, 40));
    EXPECT_FALSE(c.device().commands().contains(TGIIPlcAccess::CmdReloadProgram));
}

// The failure question opens over the load window that asks it, as that window's own,
// and not where the window manager puts a box of no window's (a corner of the screen).
TEST_F(LoadWindow, TheFailureQuestionOpensOverTheLoadWindow)
{
    Controller c(env, 4, false);
    ASSERT_NO_FATAL_FAILURE(blockWritesRefused(c));
    BoxPlace place;
    QString asked = LoadText(TfrLoadFirmware::FailureQuestion);
    StripMessageKind(asked);
    RealBoxOnce real(presenter, [&](QMessageBox *box) {
        place = BoxPlace::of(box);
        shot(box, QStringLiteral("TFmLoad_failure_question"));
        box->button(QMessageBox::No)->click();
    }, [&](const QString &text) { return text.startsWith(asked.section(QLatin1Char('('), 0, 0)); });
    SetMessagePresenter(&real);
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
    runWindow(w);
    SetMessagePresenter(&presenter);
    ASSERT_TRUE(real.shown()) << presenter.texts.join('|').toStdString();
    EXPECT_EQ(place.windowClass, QStringLiteral("TfmLoadFirmware"));
    ASSERT_NE(place.transient, nullptr);
    EXPECT_EQ(place.transient, place.windowHandle);
    EXPECT_TRUE(place.centred()) << place.box.x() << "," << place.box.y() << " over " << place.over.x() << ","
                                 << place.over.y() << " " << place.over.width() << "x" << place.over.height();
}

} // namespace

namespace {

// The controller restarts while the block loader writes, once a page is programmed: its
// code area comes back erased, and the requests sent meanwhile are lost. The writes that
// go on once it answers again start over from the first page, and the load ends with the
// controller holding the whole program (resuming where the line failed left the pages
// written before missing).
TEST_F(LoadWindow, AWriteAfterALostLinkStartsAgainFromTheFirstPage)
{
    Controller c(env, 4, true);
    ASSERT_TRUE(c.open());
    useProject(4);
    ASSERT_TRUE(prepare(kProgram));
    QFile::remove(work("BLC"));
    bool restarted = false;
    QStringList log;
    TfrLoadFirmware::PrepareLoader = [&](TCodeLoader &loader, TfrLoadFirmware &frame) {
        accesstest::noWaits(loader);
        const auto shown = loader.OnProgress;
        loader.OnProgress = [&, shown](int station, int done, int total) {
            if (!restarted && done > 0 && c.device().pagesProgrammed() > 0) {
                restarted = true;
                c.device().writeFar(testdouble::ControllerDevice::CodeStart,
                                    QByteArray(testdouble::ControllerDevice::CodeSize, char(0xFF)));
                c.line().queueFault(Fault::lost(), 4);
            }
            const bool cancel = shown(station, done, total);
            log = frame.LogLines();
            return cancel;
        };
    };
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
    runWindow(w);
    ASSERT_TRUE(restarted);
    ASSERT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
    expectDeviceHoldsTheCode(c);
    // The block loader's log says why the writes started over.
    QString again = LoadText(59740).trimmed();
    EXPECT_TRUE(log.join('\n').contains(again)) << log.join('|').toStdString();
}

// Loads whose blocks all went out but after which the controller does not report the
// program sent: it restarted with its code area erased (no program), or the link was lost
// while the block loader wrote and it then reports another program (an older one). The
// load is not called done, and the message says that the program was not stored whole
// and names the station.
TEST_F(LoadWindow, ALoadTheControllerDoesNotReportAsSentIsNeverCalledLoaded)
{
    struct Case {
        const char *name;
        int text;
        bool linkLost;
        std::function<void(Controller &)> afterWrites;
    };
    const Case cases[] = {
        {"no program after a restart", TGIIPlcAccess::ProgramMissingAfterLoad, false,
         [](Controller &c) {
             c.device().writeFar(testdouble::ControllerDevice::CodeStart, QByteArray(400, char(0xFF)));
         }},
        {"another program after a lost link", TGIIPlcAccess::ProgramDiffersAfterLoad, true,
         [](Controller &c) {
             constexpr uint32_t at = testdouble::ControllerDevice::CodeStart;
             QByteArray base = c.device().model().farMemory().mid(int(at), 231);
             LeWriter(base).setU16(3, uint16_t(LeReader(base).u16At(3) + 1));
             LeWriter(base).setU16(0, SetupBaseChecksum(base, 2, 229));
             c.device().writeFar(at, base);
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        presenter.texts.clear();
        main.messages.clear();
        Controller c(env, 4, false);
        ASSERT_TRUE(c.open());
        useProject(4);
        ASSERT_TRUE(prepare(kProgram));
        QFile::remove(work("BLC"));
        TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
        w.PrepareContext = [&](TControllerAcs &acs) {
            acs.hooks.RunBlockLoader = [&](int station, const QString &path, int expected,
                                           const TCodeLoader::AddressList &addresses) {
                if (k.linkLost)
                    c.line().queueFault(Fault::lost(), 2);
                const int r =
                    TfmLoadFirmware::RunForApplication(controllerSession().Port(), station, path, expected, addresses);
                k.afterWrites(c);
                return r;
            };
        };
        runWindow(w);
        EXPECT_NE(w.result(), TFmLoad::ResultOk);
        ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
        QString expected = LoadText(k.text);
        StripMessageKind(expected);
        EXPECT_TRUE(presenter.texts[0].startsWith(expected)) << presenter.texts[0].toStdString();
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral(" %1,").arg(accesstest::kStation)))
            << presenter.texts[0].toStdString();
        EXPECT_EQ(w.Light(3)->trafficLight(), st1Vermelho);
        EXPECT_FALSE(main.received(TAppProgram::MsgStatus, 9));
        EXPECT_FALSE(main.received(TAppProgram::MsgProjectParts, 40));
        if (!k.linkLost)
            shot(&w, QStringLiteral("TFmLoad_no_program_after_load"));
    }
}

// A code file compiled for a KYV170 (second generation) while an eKYV170 (its dual-port
// variant, of the same model code) is connected: the code is not for the connected
// controller, so the load compiles it again for that one and loads it, with no refusal
// and no question; the code file then names the connected controller.
TEST_F(LoadWindow, CodeCompiledForTheOtherVariantIsCompiledAgainForTheConnectedOne)
{
    useProject(2);
    ASSERT_TRUE(prepare(kProgram));
    QFile::remove(work("BLC"));
    int32_t compiledFor = 0;
    {
        Controller first(env, 2, false);
        ASSERT_TRUE(first.open());
        TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
        runWindow(w);
        ASSERT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
        compiledFor = first.gii->Ident.modelCode;
    }
    // The first load's own notice, posted, is in before the load that follows.
    ASSERT_TRUE(socktest::waitUntil([&] { return main.received(TAppProgram::MsgStatus, 9); }));
    ASSERT_TRUE(IsCodeCurrent());
    Controller c(env, 3, false);
    ASSERT_TRUE(c.open());
    env->Generation = 3;
    presenter.texts.clear();
    main.messages.clear();
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
    runWindow(w);
    EXPECT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
    EXPECT_EQ(lights(w), (QList<int>{st1Verde, st1Verde, st1Verde, st1Verde}));
    EXPECT_GT(c.device().pagesProgrammed(), 0);
    EXPECT_TRUE(c.device().statusFlags() & 0x01);
    CodeFileHeader header;
    qint64 length = 0;
    ASSERT_EQ(TCodeGeneration().ReadCodeFileHeader(work("BLC"), header, length), 0);
    EXPECT_NE(header.deviceModel, compiledFor);
    EXPECT_EQ(header.deviceModel, c.gii->Ident.modelCode);
}

// Compiling switched off in the preferences: a load that would compile compiles nothing.
// Without a compiled program it says so and loads nothing; with one that no longer matches
// the ladder it asks, and loads that code unchanged only on Yes; with one built for another
// controller it says so and loads nothing; current code loads without a word.
TEST_F(LoadWindow, CompilingSwitchedOffInThePreferencesIsNeverCompiledAndSaysSo)
{
    // Code compiled for a KYV170; an eKYV170 is the other controller of that model.
    useProject(2);
    ASSERT_TRUE(prepare(kProgram));
    QFile::remove(work("BLC"));
    {
        Controller first(env, 2, false);
        ASSERT_TRUE(first.open());
        TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
        runWindow(w);
        ASSERT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
    }
    ASSERT_TRUE(socktest::waitUntil([&] { return main.received(TAppProgram::MsgStatus, 9); }));
    QFile compiled(work("BLC"));
    ASSERT_TRUE(compiled.open(QIODevice::ReadOnly));
    const QByteArray code = compiled.readAll();
    compiled.close();
    prefs.EffectiveFlags |= OptionFlags::DisableCompile;
    const auto restore = qScopeGuard([this] { prefs.EffectiveFlags &= ~OptionFlags::DisableCompile; });

    enum Code { None, Stale, OtherController, Current };
    struct Case {
        Code code;
        int answer;
        bool loaded;
        const char *said;
    };
    const Case cases[] = {
        {None, MbAnswer::Yes, false, "e não há programa compilado para carregar"},
        {Stale, MbAnswer::No, false, "não corresponde ao programa ladder atual"},
        {Stale, MbAnswer::Yes, true, "não corresponde ao programa ladder atual"},
        {OtherController, MbAnswer::Yes, false, "é para KYV170, não para o eKYV170 conectado"},
        {Current, MbAnswer::Yes, true, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.code) * 10 + k.answer);
        env->Generation = k.code == OtherController ? 3 : 2;
        Controller c(env, env->Generation, false);
        ASSERT_TRUE(c.open());
        QFile::remove(work("BLC"));
        if (k.code != None) {
            QFile out(work("BLC"));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(code);
            out.close();
        }
        SetCodeCurrent(k.code != Stale);
        presenter.texts.clear();
        presenter.answers = {k.answer};
        TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
        runWindow(w);
        // Nothing compiled: the syntax light never lit, and the code file is as it was.
        EXPECT_EQ(w.Light(0)->trafficLight(), st1Cinza);
        QFile after(work("BLC"));
        if (k.code == None) {
            EXPECT_FALSE(after.exists());
        } else {
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_EQ(after.readAll(), code);
        }
        EXPECT_EQ(c.device().pagesProgrammed() > 0, k.loaded);
        EXPECT_EQ(w.result(), k.loaded ? TFmLoad::ResultOk : TFmLoad::ResultCancel)
            << presenter.texts.join('|').toStdString();
        if (k.said) {
            ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
            EXPECT_TRUE(presenter.texts[0].startsWith(QStringLiteral("A compilação e a geração de código estão desabilitadas")))
                << presenter.texts[0].toStdString();
            EXPECT_TRUE(presenter.texts[0].contains(QString::fromUtf8(k.said))) << presenter.texts[0].toStdString();
        } else {
            EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
        }
        if (k.code == Stale && k.answer == MbAnswer::No)
            shot(&w, QStringLiteral("TFmLoad_compile_disabled_declined"));
    }
}

// A fourth-generation controller that runs a program, frozen right after the new program's
// base was committed (the last page written) and before the load's next request, for a
// changed program (the order to take it is the next) and for the same one (the status read
// before that order): the message says the controller was not stopped and goes on with the
// program in use, and that its state could not be read back, never that it is stopped
// with a partial program. Answering again, the controller runs on, and a load of the same
// program never sent it the order to switch.
TEST_F(LoadWindow, ALoadFrozenBeforeTheBankSwitchSaysTheRunningProgramGoesOn)
{
    useProject(4);
    ASSERT_TRUE(prepare(kProgram));
    QFile::remove(work("BLC"));
    // The base's page is programmed at the head of the code area.
    const QByteArray basePage = QByteArray::fromHex("00000100");
    const struct {
        const char *name;
        QStringList program;
    } cases[] = {{"same", {}}, {"changed", {"NOC=R1 - - - - - - - - RLY=R7", "- - - - - - - - - ENP"}}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // A controller of its own, running kProgram from its first bank.
        ASSERT_TRUE(prepare(kProgram));
        Controller c(env, 4, false);
        ASSERT_TRUE(c.open());
        auto freeze = std::make_shared<LineFreeze>();
        freeze->at = [basePage](const testdouble::ScpRequest &r) { return r.command == 154 && r.data.startsWith(basePage); };
        const auto thaw = qScopeGuard([freeze] { freeze->release(); });
        LineFreeze::install(c, freeze);
        {
            TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
            runWindow(w);
            ASSERT_EQ(w.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
        }
        ASSERT_EQ(c.gii->StartProgram(accesstest::kStation), 0);
        ASSERT_TRUE(c.device().statusFlags() & 0x02);
        if (!k.program.isEmpty()) {
            ASSERT_TRUE(prepare(k.program));
        }
        presenter.texts.clear();
        presenter.answers.clear();
        const testdouble::ControllerDevice::ProgramTakes before = c.device().programTakes();
        freeze->arm();
        TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
        runWindow(w);
        EXPECT_TRUE(freeze->wasFrozen());
        freeze->release();
        EXPECT_NE(w.result(), TFmLoad::ResultOk);
        ASSERT_FALSE(presenter.texts.isEmpty());
        const QString &said = presenter.texts.last();
        EXPECT_TRUE(said.startsWith(QStringLiteral("A carga do programa foi interrompida depois que o novo programa foi "
                                                   "gravado por inteiro no banco de onde o controlador não executa o programa: ")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("o controlador não foi parado e segue com o programa em uso")))
            << said.toStdString();
        // The order was never sent: nothing says it may still arrive.
        EXPECT_TRUE(said.contains(QStringLiteral("A ordem de passar ao novo programa não foi enviada"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("ainda pode chegar"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("O estado do controlador não pôde ser lido de volta: "))) << said.toStdString();
        // No parentheses inside parentheses.
        EXPECT_FALSE(said.contains(QRegularExpression(QStringLiteral("\\([^)]*\\(")))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("está parado"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("só em parte"))) << said.toStdString();
        // The link comes back by itself: the user is not sent to connect it.
        EXPECT_FALSE(said.contains(QStringLiteral("Conectar"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("a comunicação volta sozinha"))) << said.toStdString();
        // Each sentence ends before the next begins.
        EXPECT_FALSE(said.contains(QRegularExpression(QStringLiteral("[a-z]\\n[A-Z]")))) << said.toStdString();
        if (!k.program.isEmpty())
            shot(&w, QStringLiteral("TFmLoad_frozen_before_bank_switch"));
        // Answering again, the controller runs; the same program's load never told it to switch.
        ASSERT_TRUE(socktest::waitUntil([&] { return c.gii->ReadIdentification(accesstest::kStation) == 0; }, 60000));
        EXPECT_TRUE(c.device().statusFlags() & 0x02);
        if (k.program.isEmpty()) {
            EXPECT_EQ(c.device().programTakes().unchanged, before.unchanged);
            EXPECT_EQ(c.device().programTakes().changed, before.changed);
        }

        // The base now names the bank the controller was never told to take: the next load
        // does not know which bank runs. It asks to stop the controller first; a No writes
        // nothing and the bank that runs stays byte for byte as it was.
        const int runningBank = int(testdouble::ControllerDevice::CodeStart + 4096);
        const QByteArray running = c.device().model().farMemory().mid(runningBank, 4096);
        presenter.texts.clear();
        presenter.answers = {int(MbAnswer::No)};
        c.line().clearLog();
        {
            TFmLoad again(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
            runWindow(again);
            EXPECT_NE(again.result(), TFmLoad::ResultOk);
        }
        ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join('|').toStdString();
        EXPECT_TRUE(presenter.texts[0].endsWith(QStringLiteral("Parar o controlador e carregar?")))
            << presenter.texts[0].toStdString();
        EXPECT_TRUE(presenter.texts[1].contains(QStringLiteral("não se sabe de qual dos seus bancos")))
            << presenter.texts[1].toStdString();
        EXPECT_TRUE(presenter.texts[1].contains(QStringLiteral("Nada foi gravado no controlador")))
            << presenter.texts[1].toStdString();
        for (const testdouble::ScpRequest &r : c.line().requests())
            EXPECT_TRUE(r.command != 131 && r.command != 154 && r.command != 156) << "request " << r.command;
        EXPECT_EQ(c.device().model().farMemory().mid(runningBank, 4096), running);
        EXPECT_TRUE(c.device().statusFlags() & 0x02);

        // A Yes stops it first, loads, and starts it again.
        presenter.texts.clear();
        presenter.answers = {int(MbAnswer::Yes)};
        c.line().clearLog();
        {
            TFmLoad again(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
            runWindow(again);
            EXPECT_EQ(again.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
        }
        const QList<testdouble::ScpRequest> log = c.line().requests();
        const auto firstPage = std::find_if(log.begin(), log.end(), [](const auto &r) { return r.command == 156; });
        const auto stop = std::find_if(log.begin(), log.end(), [](const auto &r) {
            return r.command == 131 && r.data.contains(char(TGIIPlcAccess::CmdStop));
        });
        EXPECT_TRUE(stop < firstPage) << "the controller is stopped before any page is written";
        EXPECT_TRUE(c.device().statusFlags() & 0x02);
    }
}

// The controller runs, and which bank it runs from is not known (a load frozen after its
// base write); the user agrees to stop it first, and the line freezes right after the
// stop order was answered. Nothing of the program was written, but the controller stops
// once it answers again: the message says the stop order was sent and the controller may
// be stopped, never that the controller was not changed.
TEST_F(LoadWindow, ALoadFrozenWhileStoppingTheControllerSaysItMayBeStopped)
{
    useProject(4);
    ASSERT_TRUE(prepare(kProgram));
    QFile::remove(work("BLC"));
    Controller c(env, 4, false);
    ASSERT_TRUE(c.open());
    const auto load = [&] {
        TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
        runWindow(w);
        return w.result();
    };
    ASSERT_EQ(load(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
    ASSERT_EQ(c.gii->StartProgram(accesstest::kStation), 0);
    ASSERT_TRUE(prepare({"NOC=R1 - - - - - - - - RLY=R7", "- - - - - - - - - ENP"}));
    const QByteArray basePage = QByteArray::fromHex("00000100");
    const struct {
        std::function<bool(const testdouble::ScpRequest &)> at;
        std::deque<int> answers;
    } steps[] = {
        {[basePage](const testdouble::ScpRequest &r) { return r.command == 154 && r.data.startsWith(basePage); }, {}},
        {[](const testdouble::ScpRequest &r) {
             return r.command == 131 && r.data.size() > 3 && quint8(r.data.at(3)) == TGIIPlcAccess::CmdStop;
         },
         {int(MbAnswer::Yes)}},
    };
    for (const auto &step : steps) {
        auto freeze = std::make_shared<LineFreeze>();
        freeze->at = step.at;
        const auto thaw = qScopeGuard([freeze] { freeze->release(); });
        LineFreeze::install(c, freeze);
        presenter.texts.clear();
        presenter.answers = step.answers;
        c.line().clearLog();
        freeze->arm();
        EXPECT_NE(load(), TFmLoad::ResultOk);
        EXPECT_TRUE(freeze->wasFrozen());
        freeze->release();
        ASSERT_TRUE(socktest::waitUntil([&] { return c.gii->ReadIdentification(accesstest::kStation) == 0; }, 60000));
    }
    ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(presenter.texts[0].endsWith(QStringLiteral("Parar o controlador e carregar?")));
    const QString &said = presenter.texts[1];
    EXPECT_TRUE(said.startsWith(QStringLiteral("A carga do programa foi interrompida ao parar o controlador"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("o controlador pode estar parado"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("antes de alterar o controlador"))) << said.toStdString();
    // Nothing of the program was written after the stop order; the order itself reached
    // the controller, which is stopped now.
    for (const testdouble::ScpRequest &r : c.line().requests())
        EXPECT_TRUE(r.command != 154 && r.command != 156) << "request " << r.command;
    EXPECT_FALSE(c.device().statusFlags() & 0x02);
}

// Ladders the syntax check passes but the node graph refuses, and one the syntax check
// refuses, compiled from the window: the message names the failing cell (a fault of a
// node at the element that shows it), and the editor button places the editor there.
// A consistency step that fails half way leaves the bar there, its share written beside
// it, not over the edge of the filled part.
TEST_F(LoadWindow, AConsistencyStepFailedHalfWayShowsItsShareBesideTheBar)
{
    Controller c(env, 2, false);
    ASSERT_TRUE(c.open());
    useProject(2);
    // The coil of line 5 is used again on line 8: the check stops at line 5 of 10.
    QStringList rows;
    for (int line = 0; line < 9; ++line)
        rows << QStringLiteral("NOC=R1 - - - - - - - - RLY=R%1").arg(line == 8 ? 25 : 20 + line);
    rows << QStringLiteral("- - - - - - - - - ENP");
    ASSERT_TRUE(prepare(rows));
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
    runWindow(w);
    ASSERT_EQ(w.Light(0)->trafficLight(), st1Vermelho) << presenter.texts.join('|').toStdString();
    EXPECT_EQ(w.PBar->value(), 50);
    shot(&w, QStringLiteral("TFmLoad_consistency_failed_half_way"));
    const auto *share = w.findChild<QLabel *>(QStringLiteral("LbPercent"));
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->text(), QStringLiteral("50%"));
    EXPECT_FALSE(w.PBar->isTextVisible());
    EXPECT_FALSE(share->geometry().intersects(w.PBar->geometry()));
    EXPECT_TRUE(w.rect().contains(share->geometry()));
    EXPECT_TRUE(c.device().commands().isEmpty());
}

TEST_F(LoadWindow, CompileErrorsNameTheirCell)
{
    const struct {
        int id;
        QStringList rows;
        const char *named; // what the message ends with
        int line, column;  // the editor's position afterwards; column -1: left as it was
    } cases[] = {
        {30806, {"NOC=R1 - - - - - - - - RLY=R100", ". . . . . . . . . BBK=T0", ". . . . . . . . . ENP"},
         "Falha ao processar a célula 1, 9", 1, 9},
        {31010, {". - - - - - - NCC=R4 . -", ". . . . . . . . . ENP"}, "processando a célula 0, 7", 0, 7},
        // Power-line node wired to an element's output.
        {31005,
         {"NCC=R4| - NOC=R1| - NCC=R4| -| - - NOC=R1| RLY=R3", "- - - - NOC=R1 - - - - .",
          ". . . . . . . . . ENP"},
         "processando a célula 0, 0", 0, 0},
        // Reference node wired to an element's input.
        {31006,
         {"MOV=M4 - - NCC=R2 - NOC=R1| MOV=M4| - NOC=R1| -", ":=M6 - - - - . :=M6 - - -",
          ". . . . . . . . . ENP"},
         "processando a célula 0, 8", 0, 8},
    };
    Controller c(env, 2, false);
    ASSERT_TRUE(c.open());
    useProject(2);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.id);
        prepare(k.rows);
        presenter.texts.clear();
        EditorPlacement editor;
        editor.CursorLine = 40;
        editor.CursorColumn = 5;
        context.Editor = &editor;
        TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
        runWindow(w);
        ASSERT_TRUE(w.BtEdit->isEnabled());
        ASSERT_EQ(presenter.texts.size(), 1);
        QString head = LoadText(k.id);
        StripMessageKind(head);
        EXPECT_TRUE(presenter.texts.front().startsWith(head)) << presenter.texts.front().toStdString();
        EXPECT_TRUE(presenter.texts.front().endsWith(QString::fromUtf8(k.named))) << presenter.texts.front().toStdString();
        EXPECT_NE(w.Light(0)->trafficLight(), st1Cinza);
        EXPECT_EQ(w.Light(3)->trafficLight(), st1Cinza);
        if (k.id == 31005)
            shot(&w, QStringLiteral("TFmLoad_compile_error"));
        w.BtEdit->click();
        EXPECT_EQ(w.result(), TFmLoad::ResultEdit);
        EXPECT_EQ(editor.CursorLine, k.line);
        EXPECT_EQ(editor.CursorColumn, k.column == -1 ? 5 : k.column);
        context.Editor = nullptr;
        EXPECT_TRUE(c.device().commands().isEmpty());
    }
}

// A project whose modules (WIQ19X and QAV560) offer outputs O0000..O0015 linked to a
// controller whose I/O map takes O0000..O0011: the consistency step passes O0015, the
// memory layout does not. The message names the operand, what the controller takes and
// the cell; the editor button is live beside the message and opens the editor there.
TEST_F(LoadWindow, AnOutputTheControllerLacksIsNamedAtItsCell)
{
    Controller c(env, 4, false);
    ASSERT_TRUE(c.open());
    useModel(902, {108900000, 108510000});
    project->Descriptor().ctrl.racks[0].modules[0].kind = 5001;
    // Each module's 8 digital inputs and 8 digital outputs, as the configuration lists them.
    for (int m = 0; m < 2; ++m) {
        ModuleConfigStruct &module = project->Descriptor().ctrl.racks[0].modules[size_t(m)];
        module.channelCount = 16;
        for (int ch = 0; ch < 16; ++ch)
            module.channels[size_t(ch)].kind = ch < 8 ? 4001 : 4002;
    }
    env->Generation = 4;
    const QStringList rows = {"NOC=R1 - - - - - - - - RLY=O3", "NOC=R2 - - - - - - - - RLY=O15", "- - - - - - - - - ENP"};
    ASSERT_TRUE(prepare(rows));
    // The operand editor on the coil: what it offers for outputs.
    TBaseLadderProg drawn;
    LadderPicture::draw(drawn, 0, rows);
    const TCtrlAccess hardware(project->GetControllerConfig(), &project->Mmi(), env->PlcDb);
    const auto offeredOutputs = [&] {
        TLadderEditBox box(nullptr, nullptr, &hardware, &descriptions, &drawn, env);
        box.Open(nullptr, drawn.CellAt(1, 9), QRect(0, 0, 40, 20));
        return box.State().ValidRange();
    };
    EXPECT_EQ(offeredOutputs(), QStringLiteral("O0000..O0015")) << "the configuration's, nothing read yet";
    struct ForgetLinked {
        ~ForgetLinked() { SetLinkedIoLimits(0, -1, {-1, -1, -1, -1}); }
    } forget;
    EditorPlacement editor;
    editor.CursorLine = 40;
    editor.CursorColumn = 5;
    context.Editor = &editor;
    TFmLoad w(nullptr, TFmLoad::ModeAutoClose | 1, &context, *env, &controllerSession());
    // The box as the program shows it: the window behind it is looked at while it is up.
    bool offered = false;
    RealBoxOnce box(presenter, [&](QMessageBox *b) {
        offered = w.BtEdit->isEnabled();
        shot(&w, QStringLiteral("TFmLoad_output_controller_lacks"));
        shot(b, QStringLiteral("TFmLoad_output_controller_lacks_box"));
        if (QAbstractButton *ok = b->button(QMessageBox::Ok))
            ok->click();
        else
            b->accept();
    });
    SetMessagePresenter(&box);
    runWindow(w);
    SetMessagePresenter(&presenter);
    struct Forget {
        AppContext &context;
        ~Forget() { context.Editor = nullptr; }
    } forgetEditor{context};
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
    const QString &text = presenter.texts[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("Canal digital não disponível"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("O0015 não existe no controlador conectado, que aceita O0000..O0011")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Falha ao processar a célula 1, 9"))) << text.toStdString();
    EXPECT_EQ(w.Light(0)->trafficLight(), st1Verde) << "the consistency step took it";
    EXPECT_EQ(w.Light(1)->trafficLight(), st1Verde);
    EXPECT_EQ(w.Light(2)->trafficLight(), st1Vermelho);
    // The bar is the refused step's share, not what the consistency step left there.
    EXPECT_EQ(w.PBar->value(), 0);
    EXPECT_TRUE(offered) << "the editor button is grey beside the message";
    ASSERT_TRUE(w.BtEdit->isEnabled());
    w.BtEdit->click();
    EXPECT_EQ(w.result(), TFmLoad::ResultEdit);
    EXPECT_EQ(editor.CursorLine, 1);
    EXPECT_EQ(editor.CursorColumn, 9);
    EXPECT_EQ(w.Light(3)->trafficLight(), st1Cinza) << "nothing loaded";
    // The editor now offers what the controller takes.
    EXPECT_EQ(offeredOutputs(), QStringLiteral("O0000..O0011"));
}

} // namespace
