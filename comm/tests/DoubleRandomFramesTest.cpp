// The controller double under frames it was not made for: well-framed requests with
// random commands and data for every kind it can be (each generation with each module
// set and behind a password, each panel) end in an answer, never a crash; a malformed
// setup write is refused with the base kept; control lines it cannot apply are refused
// with its "not understood" text; the animation leaves a program being loaded alone.

#include "comm/DeviceRecords.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "support/ByteBuffer.h"
#include "tests/StartedProgram.h"
#include "tests/double/DeviceStack.h"
#include "tests/double/OperandAnimator.h"
#include "tests/double/RandomRequests.h"
#include "tests/double/ScpDoubleEngine.h"

#include <cstdio>
#include <random>

#include <gtest/gtest.h>

namespace {

using testdouble::DeviceStack;
using testdouble::ScpDoubleEngine;

constexpr int kFramesPerKind = 40000;

QByteArray request(int command, const QByteArray &data)
{
    return testdouble::buildRequestFrame(1, command, data);
}

std::optional<testdouble::ScpReply> ask(ScpDoubleEngine &engine, int command, const QByteArray &data)
{
    return testdouble::replyOf(engine.answer(request(command, data)));
}

class RandomFrames : public ::testing::TestWithParam<int>
{
};

} // namespace

// Every kind of one generation (0: the panels) answers a run of random frames; each is
// answered or dropped as a controller drops what is not for it, and the double survives.
TEST_P(RandomFrames, EveryKindSurvives)
{
    const int generation = GetParam();
    int kinds = 0;
    for (const DeviceStack::Kind &kind : DeviceStack::everyKind()) {
        if ((generation == 0) != !kind.options.panel.isEmpty() || (generation != 0 && kind.generation != generation))
            continue;
        SCOPED_TRACE(kind.name.toStdString());
        DeviceStack stack(kind.options);
        ASSERT_TRUE(stack.error().isEmpty()) << stack.error().toStdString();
        ScpDoubleEngine engine;
        stack.attach(engine);
        std::mt19937 random(uint32_t(0x5EED + 97 * kinds + generation));
        testdouble::RandomRequests requests([&random] { return uint8_t(random()); });
        int answered = 0, refused = 0;
        for (int i = 0; i < kFramesPerKind; ++i) {
            const auto reply = testdouble::replyOf(engine.answer(requests.next(1)));
            if (reply)
                ++(reply->status == 0 ? answered : refused);
            // The request log of a long run is not what is tested here.
            if (i % 1000 == 999)
                engine.clearLog();
        }
        // The device still answers sensibly: the status probe or the setup base.
        const auto probe = ask(engine, 158, {});
        ASSERT_TRUE(probe.has_value());
        std::printf("random frames: %s: %d frames, %d answered, %d refused\n", qPrintable(kind.name), kFramesPerKind,
                    answered, refused);
        EXPECT_GT(answered, 0);
        EXPECT_GT(refused, 0);
        ++kinds;
    }
    EXPECT_GT(kinds, 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, RandomFrames, ::testing::Values(1, 2, 3, 4, 0),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == 0 ? std::string("Panels") : "Generation" + std::to_string(info.param);
                         });

// A setup-base write that is empty, longer than the base or (second generation) leaves
// the base without its checksum is refused and the base stays as it was, also for the
// read in loader mode that follows; a write of the whole base is taken.
TEST(DoubleSetupWrites, AMalformedWriteIsRefusedWithTheBaseKept)
{
    for (int g = 2; g <= 4; ++g) {
        SCOPED_TRACE(g);
        DeviceStack stack({g, 1, true, {}, QStringList(), {}});
        ScpDoubleEngine engine;
        stack.attach(engine);
        const QByteArray base = ask(engine, 158, {})->data;
        const int size = g == 2 ? int(GIISetup::WireSize) : int(SetupBase::Size);
        ASSERT_EQ(base.size(), size);
        const int model = stack.device().modelCode();

        QList<QByteArray> refused = {QByteArray(), QByteArray(size + 1, 'x'), QByteArray(255, 'x')};
        if (g == 2)
            refused << QByteArray(10, 'x') << QByteArray(size, 'x');
        for (const QByteArray &write : refused) {
            const auto reply = ask(engine, 157, write);
            ASSERT_TRUE(reply.has_value());
            EXPECT_NE(reply->status, 0) << write.size();
            EXPECT_EQ(ask(engine, 158, {})->data, base) << write.size();
        }
        // Into loader mode: the base read there is the base with the loader's firmware type.
        ASSERT_EQ(ask(engine, 153, QByteArray("S"))->status, 0);
        const QByteArray loader = ask(engine, 158, {})->data;
        EXPECT_EQ(loader.size(), size);
        EXPECT_EQ(stack.device().modelCode(), model);

        // The whole base written back is taken.
        QByteArray changed = base;
        changed[base.size() - 1] = char(0x42);
        if (g == 2)
            LeWriter(changed).setU16(0, SetupBaseChecksum(changed, 2, size - 2));
        EXPECT_EQ(ask(engine, 157, changed)->status, 0);
    }
}

// Control lines the double program cannot apply are refused with its "not understood"
// text and change nothing; it goes on answering them.
TEST(DoubleProgramControl, LinesItCannotApplyAreRefused)
{
    socktest::app();
    StartedProgram program;
    ASSERT_TRUE(program.start(QStringLiteral(KORVEL_SCP_DOUBLE), {QStringLiteral("--generation"), QStringLiteral("2"),
                                                                   QStringLiteral("--animate"), QStringLiteral("--animate-ms"),
                                                                   QStringLiteral("50")}));
    ASSERT_FALSE(program.nextLine(QStringLiteral("serving ")).isEmpty());
    const char *const refused[] = {"timer 1500000000 0", "timer 0 1500000000", "timer -1 0", "input 5 7",
                                   "input -1 1",         "input 400 1",        "dump near 65530 100", "dump far -1 4",
                                   "dump near 0x10000 1", "dump flash3 0 4",   "bogus"};
    for (const char *line : refused) {
        program.writeLine(QString::fromLatin1(line));
        EXPECT_EQ(program.nextLine([](const QString &l) { return l.startsWith(QLatin1String("control not understood")); }),
                  QStringLiteral("control not understood: %1").arg(QLatin1String(line)));
    }
    // Lines it can apply are taken without a word, and the double still answers.
    for (const char *line : {"timer 3 5", "input 5 1", "input 5 0"})
        program.writeLine(QString::fromLatin1(line));
    program.writeLine(QStringLiteral("dump near 65532 4"));
    const QString dump = program.nextLine([](const QString &l) {
        return l.startsWith(QLatin1String("dump ")) || l.startsWith(QLatin1String("control not understood"));
    });
    EXPECT_TRUE(dump.startsWith(QLatin1String("dump ")) && dump.size() == 5 + 8) << dump.toStdString();
    EXPECT_TRUE(program.running());
}

// A first-generation program being loaded: its code area erased, then the head of its
// header written. The animation's input and output images, whose places the header
// gives, are not written over memory while that header is incomplete.
TEST(DoubleAnimation, AProgramBeingLoadedIsLeftAlone)
{
    testdouble::ControllerDevice device(1);
    ScpDoubleEngine engine;
    device.attach(engine);
    ASSERT_EQ(ask(engine, 140, QByteArray(1, char(132)))->status, 0); // erase the program
    QByteArray head(128, '\0');
    head.replace(0, 7, "ESTRADA");
    QByteArray write;
    write.append(char(49)).append(char(3)).append(char(testdouble::ControllerDevice::CodeStartGI & 0xFF));
    write.append(char(testdouble::ControllerDevice::CodeStartGI >> 8)).append(char(head.size())).append(head);
    ASSERT_EQ(ask(engine, 140, write)->status, 0);
    const QByteArray before = device.model().memory();
    ASSERT_EQ(before.mid(testdouble::ControllerDevice::CodeStartGI, 7), QByteArray("ESTRADA"));

    testdouble::OperandAnimator animator(device);
    animator.flipInput(0);
    animator.tick(3);
    ASSERT_TRUE(animator.setInput(1, true));
    EXPECT_EQ(device.model().memory(), before);
}
