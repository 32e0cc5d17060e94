// The device operations behind the panel actions, against a panel double on a
// pseudo-terminal: the access gate, compile and load, delete, faults during a load,
// passwords comparison, reinitialisation and the loader hooks.

#include "PanelTestSupport.h"

#include "comm/ControllerSession.h"
#include "comm/ScpStatus.h"
#include "ombrel/ComInterf.h"
#include "ombrel/DeviceOperations.h"
#include "ombrel/OPCompiler.h"
#include "ombrel/PanelFailure.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QDir>

namespace {

using Config = testdouble::PanelDevice::Config;
using testdouble::PanelDevice;
constexpr int kStation = accesstest::kStation;

// Records what the operations ask of the window.
struct RecordingUser : DeviceUser {
    QList<int> shown;
    QList<int> asked;
    bool answer = true;
    int prompts = 0;
    QStringList passwords; // answers of the prompt in order; empty: cancel
    QStringList lines;
    int progressStarts = 0, progressEnds = 0;
    double lastPercent = -1;
    std::function<void()> onProgress;
    int refreshes = 0;

    void ShowStatus(int status) override { shown << status; }
    bool Ask(int id) override
    {
        asked << id;
        return answer;
    }
    bool AskPassword(int, QString &password) override
    {
        ++prompts;
        if (passwords.isEmpty())
            return false;
        password = passwords.takeFirst();
        return true;
    }
    int CheckProject() override { return 0; }
    void AppendStatusLine(const QString &line) override { lines << line; }
    void ProgressStart() override { ++progressStarts; }
    void ProgressSet(double percent) override
    {
        lastPercent = percent;
        if (onProgress)
            onProgress();
    }
    void ProgressEnd() override { ++progressEnds; }
    void ProcessEvents() override {}
    void RefreshActions() override { ++refreshes; }
    bool confirmSetup = true; // the setup window's answer: Confirma, else Cancela
    int setupEdits = 0;
    bool EditGIISetup(QByteArray &) override
    {
        ++setupEdits;
        return confirmSetup;
    }
    bool EditDuoSetup(const QByteArray &, QByteArray &) override
    {
        ++setupEdits;
        return confirmSetup;
    }
};

class DeviceOperationsTest : public OmbrelFixture
{
protected:
    void SetUp() override
    {
        OmbrelFixture::SetUp();
        DeviceOperations::WrongPasswords() = 0;
        env = ombrel::GetGlobEnv();
        env->Station = kStation;
    }
    void TearDown() override
    {
        ops.reset();
        panel.reset();
        session.Release();
        link.reset();
        OmbrelFixture::TearDown();
    }
    void start(const Config &config)
    {
        ops.reset();
        panel.reset();
        session.Release();
        link.reset(); // its end clears the device map the new one fills
        link = std::make_unique<PanelOnPty>(config);
        ASSERT_TRUE(link->open());
        panel = std::make_unique<TComInterf>(link->port.get(), link->controller.get());
        panel->Sleep = [](int) {};
        int version = 0;
        ASSERT_EQ(panel->Identify(kStation, version), 0);
        session.Attach(link->port.get(), nullptr);
        ops = std::make_unique<DeviceOperations>(*base, env, session, panel.get(), &user);
        ops->Sleep = [](int) {};
    }
    // An open project for the VOJ930 saved in the temporary folder.
    void openProject()
    {
        ASSERT_EQ(base->NewProject(path("PAINEL.OPJ")), 0);
        base->Model()->SetCode(50);
        base->Model()->CopyResources();
        base->Project()->SetProjectName("PAINEL");
        env->ProjectPath = path("PAINEL.OPJ");
    }
    QList<QByteArray> securityFrames() const
    {
        QList<QByteArray> out;
        for (const auto &r : link->requestsOf(153))
            out << r.data.toHex();
        return out;
    }

    ombrel::TGlobEnv *env = nullptr;
    RecordingUser user;
    std::unique_ptr<PanelOnPty> link;
    ControllerSession session;
    std::unique_ptr<TComInterf> panel;
    std::unique_ptr<DeviceOperations> ops;
};

Config protectedPanel()
{
    Config c = PanelDevice::Gen2();
    c.protection = AccessGate::Firmware; // only firmware loads are free
    c.accessCode = ombrel::AccessCodeOf(QStringLiteral("segredo"));
    return c;
}

TEST_F(DeviceOperationsTest, UnprotectedPanelsPassTheGateWithoutAPrompt)
{
    Config unknown = PanelDevice::Gen2();
    unknown.knowsSecurity = false;
    ASSERT_NO_FATAL_FAILURE(start(unknown));
    EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::NoProtection);
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen4()));
    EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::Allowed);
    ASSERT_NO_FATAL_FAILURE(start(protectedPanel()));
    EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::Firmware), AccessGate::Allowed);
    EXPECT_EQ(user.prompts, 0);
    EXPECT_TRUE(user.shown.isEmpty());
}

TEST_F(DeviceOperationsTest, PasswordUnlocksAndTheCallerRelocks)
{
    ASSERT_NO_FATAL_FAILURE(start(protectedPanel()));
    user.passwords = {QStringLiteral("segredo")};
    const int gate = ops->CheckDeviceAccess(AccessGate::DeleteProgram);
    EXPECT_EQ(gate, AccessGate::Unlocked);
    EXPECT_TRUE(link->panel.unlocked());
    { RelockGuard relock(*ops, gate); }
    EXPECT_FALSE(link->panel.unlocked());
    const uint16_t code = ombrel::AccessCodeOf(QStringLiteral("segredo"));
    const QByteArray unlock = QByteArray::fromHex("55") + char(code & 0xFF) + char(code >> 8) + "\xff\xff";
    EXPECT_EQ(securityFrames(), (QList<QByteArray>{"60", unlock.toHex(), "550000ffff"}));
    // The accepted code is kept: the next protected action asks nothing.
    EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::Unlocked);
    EXPECT_EQ(user.prompts, 1);
    // A cancelled prompt.
    env->DeviceAccessCode = 0;
    EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::Cancelled);
}

TEST_F(DeviceOperationsTest, TenWrongPasswordsLockTheGateForGood)
{
    ASSERT_NO_FATAL_FAILURE(start(protectedPanel()));
    for (int i = 0; i < 9; ++i)
        user.passwords << QStringLiteral("errada");
    user.passwords << QStringLiteral("segredo") << QStringLiteral("errada");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::Refused);
    // A right password in between does not reset the count.
    ASSERT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::Unlocked);
    ops->RelockDevice(AccessGate::Unlocked);
    env->DeviceAccessCode = 0;
    EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::Refused);
    EXPECT_EQ(env->DeviceAccessCode, -1);
    EXPECT_EQ(user.shown.count(40003), 10);
    const int prompts = user.prompts;
    EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::Refused);
    EXPECT_EQ(user.prompts, prompts);
    EXPECT_EQ(user.shown.last(), 40004);
    // The eleventh wrong password of the run locks again after the workspace reset.
    env->DeviceAccessCode = 0;
    user.passwords = {QStringLiteral("errada")};
    EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::Refused);
    EXPECT_EQ(env->DeviceAccessCode, -1);
}

TEST_F(DeviceOperationsTest, DisabledProtectionAndAForgottenCode)
{
    ASSERT_NO_FATAL_FAILURE(start(protectedPanel()));
    env->DisableProtection = true;
    EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::Unlocked);
    EXPECT_EQ(user.prompts, 0);
    ops->RelockDevice(AccessGate::Unlocked);
    // A stored code the panel refuses (91) is forgotten.
    env->DeviceAccessCode = 1234;
    EXPECT_EQ(ops->CheckDeviceAccess(AccessGate::CompileAndLoad), AccessGate::CommFailure);
    EXPECT_EQ(env->DeviceAccessCode, 0);
    EXPECT_EQ(user.shown, QList<int>{91});
}

TEST_F(DeviceOperationsTest, CompileLoadAndDelete)
{
    ASSERT_NO_FATAL_FAILURE(start(protectedPanel()));
    ASSERT_NO_FATAL_FAILURE(openProject());
    EXPECT_EQ(ops->CompileProject(), 0);
    const QString edf = path("PAINEL.EDF");
    ASSERT_TRUE(QFile::exists(edf));
    EXPECT_EQ(user.lines.size(), 3);
    EXPECT_TRUE(user.lines.at(1).contains(QStringLiteral("PAINEL.EDF")));

    user.passwords = {QStringLiteral("segredo")};
    bool refused = true;
    EXPECT_EQ(ops->LoadProgramFile(edf, refused), 0);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(link->panel.unlocked());
    EXPECT_EQ(link->panel.commands(), (QList<int>{1, 2}));
    EXPECT_EQ(user.progressStarts, 1);
    EXPECT_EQ(user.progressEnds, 1);
    EXPECT_DOUBLE_EQ(user.lastPercent, 100.0);
    const QByteArray file = readBytes(edf);
    EXPECT_EQ(link->panel.program(int(file.size()) - 520), file.mid(520));
    EXPECT_EQ(panel->CheckLoadedProgram(kStation, *base->Project()), 0);

    EXPECT_EQ(ops->DeleteProgram(), 0);
    EXPECT_EQ(link->panel.program(29), QByteArray(1, char(0xFE)) + QByteArray(28, char(0xFF)));
    EXPECT_EQ(panel->CheckLoadedProgram(kStation, *base->Project()), 40427);
    EXPECT_EQ(link->panel.commands(), (QList<int>{1, 2, 1}));
    // Nothing is left beside the project.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("DUMMY"), Qt::CaseInsensitive),
              QStringList());

    EXPECT_EQ(ops->ReinitProgram(), 0);
    EXPECT_EQ(link->panel.commands().last(), 4);
}

TEST_F(DeviceOperationsTest, ALinkLostDuringALoadEndsWithThePortsCode)
{
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen4()));
    ASSERT_NO_FATAL_FAILURE(openProject());
    base->Model()->SetCode(22);
    base->Model()->CopyResources();
    for (int i = 0; i < 40; ++i)
        addNamed<TOPScreen>(base->Screens(), QString::asprintf("T%02d", i));
    ASSERT_EQ(ops->CompileProject(), 0);
    user.onProgress = [this] {
        user.onProgress = nullptr;
        link->dbl.queueFault(testdouble::Fault::closeLine(), 1);
        link->dbl.queueFault(testdouble::Fault::drop(), 50);
    };
    bool refused = false;
    const int status = ops->LoadProgramFile(path("PAINEL.EDF"), refused);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(refused);
    EXPECT_EQ(user.progressEnds, user.progressStarts);
    EXPECT_EQ(link->panel.commands(), QList<int>{1}); // never told the load ended
}

TEST_F(DeviceOperationsTest, ModelHookAndPasswordComparison)
{
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen2()));
    ASSERT_NO_FATAL_FAILURE(openProject());
    ASSERT_EQ(ops->CompileProject(), 0);
    base->Model()->SetCode(49);
    bool refused = false;
    EXPECT_EQ(ops->LoadProgramFile(path("PAINEL.EDF"), refused), 40407);
    ops->LoadingProgramFile = true;
    EXPECT_EQ(ops->LoadProgramFile(path("PAINEL.EDF"), refused), 0);
    EXPECT_EQ(ops->LoadProgramFile(path("NADA.EDF"), refused), 40401);

    user.shown.clear();
    EXPECT_EQ(ops->CheckPanelPasswords(), 0);
    EXPECT_TRUE(user.shown.isEmpty()); // 1, 2, 3, 4 as the model's defaults
    link->panel.setPasswords(passwordBlock("1", "2", "3", "44"));
    EXPECT_EQ(ops->CheckPanelPasswords(), 0);
    EXPECT_EQ(user.shown, QList<int>{40441});
}

// A program file the check refuses (another model, a cut file) is refused before the
// panel is told a load begins, so the panel is never left waiting for its end.
TEST_F(DeviceOperationsTest, ARefusedProgramFileLeavesThePanelUntold)
{
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen2()));
    ASSERT_NO_FATAL_FAILURE(openProject());
    ASSERT_EQ(ops->CompileProject(), 0);
    const QByteArray whole = readBytes(path("PAINEL.EDF"));
    bool refused = false;
    base->Model()->SetCode(49);
    EXPECT_EQ(ops->LoadProgramFile(path("PAINEL.EDF"), refused), 40407);
    EXPECT_EQ(link->panel.commands(), QList<int>{});
    base->Model()->SetCode(50);
    ASSERT_TRUE(writeBytes(path("CORTADO.EDF"), whole.left(whole.size() - 7)));
    EXPECT_NE(ops->LoadProgramFile(path("CORTADO.EDF"), refused), 0);
    EXPECT_EQ(link->panel.commands(), QList<int>{});
    EXPECT_EQ(ops->LoadProgramFile(path("PAINEL.EDF"), refused), 0);
    EXPECT_EQ(link->panel.commands(), (QList<int>{1, 2}));
}

TEST_F(DeviceOperationsTest, ProgressAndCablePrompts)
{
    DeviceOperations o(*base, ombrel::GetGlobEnv(), session, nullptr, &user);
    o.CreateProgressBar();
    EXPECT_FALSE(o.LoadProgress(0, 0));
    EXPECT_EQ(user.lastPercent, 0.0);
    EXPECT_FALSE(o.LoadProgress(50, 200));
    EXPECT_DOUBLE_EQ(user.lastPercent, 25.0);
    bool flag = true;
    user.answer = false;
    o.CablePrompt(-1, flag);
    EXPECT_FALSE(flag);
    o.CablePrompt(0, flag);
    o.CablePrompt(1, flag);
    o.CablePrompt(12, flag);
    EXPECT_EQ(user.asked, QList<int>{40397});
    EXPECT_EQ(user.shown, (QList<int>{40398, 40399}));
}

} // namespace

// A program file whose header was damaged after the compile (a word of block 0 or the
// block count changed) is refused with the cause named, before the panel is told a load
// begins, and the panel keeps the program it had; the intact file still loads. Both
// generations' panels, whose program addresses differ in their header words.
TEST_F(DeviceOperationsTest, ADamagedProgramHeaderIsRefusedAndThePanelKeepsItsProgram)
{
    struct Mutant {
        const char *what;
        int offset;      // in the file: 272-byte common header, then the code-file header
        QByteArray bytes;
        int status;
    };
    const QByteArray ffff("\xFF\xFF", 2), ffffffff("\xFF\xFF\xFF\xFF", 4);
    const QList<Mutant> mutants = {
        {"load address, low word FFFFh", 332, ffff, 59451},
        {"load address, high word FFFFh", 334, ffff, 59451},
        {"load address FFFFFFFFh", 332, ffffffff, 59451},
        {"load address one byte on", 332, QByteArray(), 59451}, // filled in below
        {"two blocks", 328, QByteArray("\x02\x00\x00\x00", 4), 59450},
        {"no block", 328, QByteArray(4, '\0'), 59450},
        {"block count FFFFFFFFh", 328, ffffffff, 59450},
        {"memory block", 340, QByteArray("\x14\x00\x00\x00", 4), 59450},
        {"flash block loaded in application mode", 340, QByteArray("\x0A\x80\x00\x00", 4), 59450},
        {"length FFFFh", 336, ffff, 16520},
        {"length FFFFFFFFh", 336, ffffffff, 59452},
    };
    for (const Config &config : {PanelDevice::Gen2(), PanelDevice::Gen4()}) {
        SCOPED_TRACE(config.model);
        ASSERT_NO_FATAL_FAILURE(start(config));
        ASSERT_NO_FATAL_FAILURE(openProject());
        base->Model()->SetCode(config.model);
        base->Model()->CopyResources();
        ASSERT_EQ(ops->CompileProject(), 0);
        const QByteArray whole = readBytes(path("PAINEL.EDF"));
        ASSERT_EQ(LeReader(whole).u32At(332), panel->ProgramAddress());
        const QByteArray before(64, char(0x5A));
        link->panel.setProgram(before);
        for (Mutant m : mutants) {
            SCOPED_TRACE(m.what);
            if (m.bytes.isEmpty()) {
                m.bytes = QByteArray(4, '\0');
                LeWriter(m.bytes).setU32(0, panel->ProgramAddress() + 1);
            }
            QByteArray damaged = whole;
            damaged.replace(m.offset, m.bytes.size(), m.bytes);
            ASSERT_TRUE(writeBytes(path("DANIFICADO.EDF"), damaged));
            bool refused = false;
            EXPECT_EQ(ops->LoadProgramFile(path("DANIFICADO.EDF"), refused), m.status);
            EXPECT_FALSE(refused);
            EXPECT_EQ(link->panel.commands(), QList<int>{});
            EXPECT_EQ(link->panel.program(before.size()), before);
        }
        bool refused = false;
        EXPECT_EQ(ops->LoadProgramFile(path("PAINEL.EDF"), refused), 0);
        EXPECT_EQ(link->panel.program(int(whole.size()) - 520), whole.mid(520));
    }
}

// Every word of the code-file header set to FFFFh, and every 32-bit field to FFFFFFFFh:
// a load either is refused (the panel untold) or leaves the panel holding the file's
// image; none reports success with other bytes in the panel.
TEST_F(DeviceOperationsTest, NoDamagedHeaderWordLoadsAsSuccessWithOtherBytes)
{
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen2()));
    ASSERT_NO_FATAL_FAILURE(openProject());
    ASSERT_EQ(ops->CompileProject(), 0);
    const QByteArray whole = readBytes(path("PAINEL.EDF"));
    const int image = int(whole.size()) - 520;
    int refused = 0, loaded = 0;
    for (int width : {2, 4}) {
        for (int at = 272; at + width <= 520; at += 2) {
            SCOPED_TRACE(QString::asprintf("%d bytes at %d", width, at).toStdString());
            QByteArray damaged = whole;
            damaged.replace(at, width, QByteArray(width, char(0xFF)));
            if (damaged == whole)
                continue;
            ASSERT_TRUE(writeBytes(path("DANIFICADO.EDF"), damaged));
            link->panel.setProgram(QByteArray(image, char(0x5A)));
            const qsizetype told = link->panel.commands().size();
            bool gate = false;
            const int status = ops->LoadProgramFile(path("DANIFICADO.EDF"), gate);
            if (status == 0) {
                ++loaded;
                EXPECT_EQ(link->panel.program(image), whole.mid(520));
            } else {
                ++refused;
                EXPECT_EQ(link->panel.commands().size(), told);
                EXPECT_EQ(link->panel.program(image), QByteArray(image, char(0x5A)));
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0); // words the load does not depend on (texts, reserved fields)
}

// The remote device's setup left with Cancela sends nothing and says nothing; confirmed,
// it is written and the window says that it takes effect after a reset.
TEST_F(DeviceOperationsTest, ACancelledRemoteSetupSaysNothing)
{
    ASSERT_NO_FATAL_FAILURE(start(PanelDevice::Gen2()));
    TController controller(link->port.get());
    user.confirmSetup = false;
    ops->EditSerialSetup(kStation, &controller);
    ASSERT_EQ(user.setupEdits, 1) << "shown: " << user.shown.size();
    EXPECT_TRUE(user.shown.isEmpty()) << user.shown.value(0);
    user.confirmSetup = true;
    ops->EditSerialSetup(kStation, &controller);
    EXPECT_EQ(user.shown, QList<int>{16528});
}

namespace {

// A refused connection is said in the panel's messages as the address refusing it, in
// both languages.
TEST(PanelFailureWording, ARefusedConnectionIsSaidAsTheAddressRefusingIt)
{
    const struct {
        int language;
        const char *text;
    } cases[] = {{0, "Conexão recusada pelo endereço"}, {1, "The address refused the connection"}};
    for (const auto &c : cases) {
        SetTextLanguage(c.language);
        QString text = LoadText(PanelFailure::Wording(ScpStatus::Refused));
        StripMessageKind(text);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
    SetTextLanguage(0);
}

} // namespace
