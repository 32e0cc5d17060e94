// The compile-and-load driver: error reports, the code-date test, the compile chains
// over recorded controller bases, and loads into whole controller doubles.

#include "LaterGenFixture.h"

#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/app/AppContext.h"
#include "korvel/compiler/TControllerAcs.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace LaterGenTest;

namespace {

class RecordingPresenter : public MessagePresenter
{
public:
    int present(const QString &, const QString &text, unsigned flags) override
    {
        texts << text;
        icons << (flags & MbFlags::IconMask);
        return answer;
    }
    QStringList texts;
    QList<unsigned> icons;
    int answer = MbAnswer::Yes;
};

// Receives the driver's posted messages.
class MessageLog : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e)) {
            const auto *m = static_cast<platform::MessageEvent *>(e);
            messages.append({m->message(), m->wParam()});
            return true;
        }
        return QObject::event(e);
    }
    QList<int> ids() const
    {
        QList<int> out;
        for (const auto &m : messages)
            out << m.first;
        return out;
    }
    QList<qint64> progress() const
    {
        QList<qint64> out;
        for (const auto &m : messages)
            if (m.first == TControllerAcs::MsgProgress)
                out << m.second;
        return out;
    }
    QList<std::pair<int, qint64>> messages;
};

class ControllerAcsTest : public LaterProjectTest
{
protected:
    void SetUp() override
    {
        LaterProjectTest::SetUp();
        socktest::app();
        previous = SetMessagePresenter(&presenter);
        context.Program = project.get();
        context.Preferences = &prefs;
        project->SetNotifyReceiver(&main);
    }
    void TearDown() override
    {
        SetMessagePresenter(previous);
        env->ComPort = nullptr;
        env->PlcAccess = nullptr;
        env->GIIPlcAccess = nullptr;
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
        auto acs = std::make_unique<TControllerAcs>(&context, &log, generation, env);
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
    const struct {
        int kind;
        const std::exception *e;
        int errorLine, errorLogic, errorLogicLine;
        QString text;
    } cases[] = {
        {1, &withLogic, 0, 0, 0, head + ",\nFail in logic 2 [Line: 0005],\nprocessing cell 5, 3"},
        {1, &noLogic, 0, 0, 0, head + ",\nprocessing cell 7, 3"},
        {1, &nothing, 0, 0, 0, head},
        {4, &base, 12, -1, 12, head + ",\nprocessing logic started at line 12"},
        {5, nullptr, 4, 3, 40, head + ",\nFail processing logic 3 [Line: 0040]"},
        {5, nullptr, 4, -1, 40, head},
        {6, nullptr, 9, -1, -1, head + ",\nFail processing cell 9, 2"},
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
        // Exceptions are shown as errors, status codes as plain messages.
        EXPECT_EQ(presenter.icons.front() == MbFlags::IconError, c.kind >= 1 && c.kind <= 5) << c.kind;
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
    EXPECT_TRUE(presenter.texts.front().contains(QStringLiteral("Fail processing line 17")));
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
        int flushes = 0;
        acs->hooks.FlushEditor = [&] { ++flushes; };
        log.messages.clear();
        ASSERT_EQ(acs->CompileProgram(), 0) << presenter.texts.join('|').toStdString();
        EXPECT_EQ(flushes, 1);
        EXPECT_TRUE(QFile::exists(work("BLC")));
        QList<int> steps = log.ids();
        steps.removeAll(TControllerAcs::MsgProgress);
        EXPECT_EQ(steps, (QList<int>{51306, 51307, 51308, 51309, 51310, 51311}));
        EXPECT_TRUE(presenter.texts.isEmpty());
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
    EXPECT_TRUE(presenter.texts.front().endsWith(QStringLiteral("Fail processing cell 1, 9")));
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

} // namespace
