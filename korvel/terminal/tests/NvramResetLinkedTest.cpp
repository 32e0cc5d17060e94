// The NVRAM initialisation from the main window of a linked controller double of each
// generation: exactly the computed areas are cleared, in blocks of 240 bytes.

#include "comm/PortFailureText.h"
#include "comm/UnconfirmedWrite.h"
#include "comm/tests/ComPortTestSupport.h"
#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/app/ui/TfmNvRAM.h"
#include "korvel/terminal/ui/TerminalInstall.h"
#include "support/ByteBuffer.h"
#include "tests/LanguageCheck.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/RequestGate.h"

#include "korvel/project/TAppProgram.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-nvram-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

using testdouble::ControllerDevice;

class NvramResetLinked : public LinkedMainWindowBase, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override {}

    // The double's areas: R 300 at 0x6000, M 250 at 0x6400, D 10 at 0x6800 (and L 5 at
    // 0x6A00 for the third generation), memory around them marked.
    void start(int generation)
    {
        SetUpLinked("terminal_tests", generation, [] { InstallTerminalWindows(); }, [generation](ControllerDevice &d) {
            d.model().setMemory(0x5F00, QByteArray(0x1000, char(0xAA)));
            if (generation == 1) {
                d.model().setMemory(ControllerDevice::NvStartGI - 16, QByteArray(ControllerDevice::NvSizeGI + 32, char(0xAA)));
                return;
            }
            QByteArray spec = d.model().memory().mid(ControllerDevice::SpecBase, 64);
            const int counts[] = {300, 250, 10, 5};
            const int bases[] = {0x6000, 0x6400, 0x6800, 0x6A00};
            const int baseAt = generation == 4 ? 10 : 8;
            for (int a = 0; a < (generation == 4 ? 4 : 3); ++a) {
                LeWriter(spec).setU16(2 * a, uint16_t(counts[a]));
                LeWriter(spec).setU16(baseAt + 2 * a, uint16_t(bases[a]));
            }
            d.model().setMemory(ControllerDevice::SpecBase, spec);
        });
        ASSERT_NO_FATAL_FAILURE(startLinkedWindow(generation));
        ASSERT_NO_FATAL_FAILURE(newLinkedProject(QStringLiteral("nvram")));
    }
    QByteArray memory(int address, int n) const { return device->model().memory().mid(address, n); }
};

} // namespace

TEST_P(NvramResetLinked, ClearsExactlyTheAreasTheControllerDeclares)
{
    const int generation = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(generation));
    // The last generation's run speaks English: the window's texts while it clears too.
    const bool english = generation == 4;
    if (english) {
        env->LanguageId = TGlobEnv::LanguageEnglish;
        env->TextLanguage = 1;
        SetTextLanguage(1);
    }
    const auto portuguese = qScopeGuard([] { SetTextLanguage(0); });
    dbl.clearLog();
    bool shown = false;
    whenModal<TfmNvRAM>([&](TfmNvRAM *d) {
        shown = true;
        EXPECT_EQ(d->OpenStatus(), 0);
        EXPECT_FALSE(d->HasProgram());
        EXPECT_EQ(d->LbMsg->text(), LoadText(40591));
        EXPECT_TRUE(d->BtStart->isEnabled());
        EXPECT_EQ(d->BtStartClick(), 0) << presenter.texts.join(QLatin1Char('|')).toStdString();
        // The window says it is done and what it cleared, area by area; its button closes it.
        EXPECT_EQ(d->windowTitle(), LoadText(62310));
        const QString area = LoadText(62312);
        const QString cleared =
            generation == 1
                ? LoadText(62311).arg(ControllerDevice::NvSizeGI).arg(area.arg(QStringLiteral("NVRAM")).arg(ControllerDevice::NvSizeGI).arg(QStringLiteral("B800")))
                : LoadText(62311)
                      .arg(generation == 4 ? 860 : 840)
                      .arg(QStringList {area.arg(QStringLiteral("R")).arg(300).arg(QStringLiteral("6000")),
                                        area.arg(QStringLiteral("M")).arg(500).arg(QStringLiteral("6400")),
                                        area.arg(QStringLiteral("D")).arg(40).arg(QStringLiteral("6800"))}
                               .join(QStringLiteral("; "))
                           + (generation == 4 ? QStringLiteral("; ") + area.arg(QStringLiteral("L")).arg(20).arg(QStringLiteral("6A00"))
                                              : QString()));
        EXPECT_EQ(d->LbMsg->text(), cleared);
        EXPECT_TRUE(d->LbMsg->isVisible());
        EXPECT_EQ(d->PBar->value(), d->PBar->maximum());
        EXPECT_EQ(d->BtCancel->text(), LoadText(19627));
        if (english) {
            const QStringList foreign = language_check::foreignTexts(d, language_check::kEnglish);
            EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
        }
        shot(d, QStringLiteral("TfmNvRAM_generation_%1").arg(generation));
        d->BtCancel->click();
    });
    window->action(QStringLiteral("AcResetNVRAM"))->trigger();
    ASSERT_TRUE(shown);
    if (generation == 1) {
        EXPECT_EQ(memory(ControllerDevice::NvStartGI, ControllerDevice::NvSizeGI), QByteArray(ControllerDevice::NvSizeGI, '\0'));
        EXPECT_EQ(memory(ControllerDevice::NvStartGI - 1, 1), QByteArray(1, char(0xAA)));
        return;
    }
    EXPECT_EQ(memory(0x6000, 300), QByteArray(300, '\0'));
    EXPECT_EQ(memory(0x6000 + 300, 1), QByteArray(1, char(0xAA)));
    EXPECT_EQ(memory(0x6400, 500), QByteArray(500, '\0'));
    EXPECT_EQ(memory(0x6400 + 500, 1), QByteArray(1, char(0xAA)));
    EXPECT_EQ(memory(0x6800, 40), QByteArray(40, '\0'));
    EXPECT_EQ(memory(0x6A00, 1), QByteArray(1, char(generation == 4 ? '\0' : char(0xAA))));
    // The M area of 500 bytes went as 240, 240 and 20 (each write in the port's frames).
    QList<int> mWrites;
    for (const testdouble::ScpRequest &r : comptest::requestsOf(dbl, 131)) {
        const int address = uint8_t(r.data[0]) | (uint8_t(r.data[1]) << 8);
        if (address >= 0x6400 && address < 0x6400 + 500)
            mWrites << uint8_t(r.data[2]);
    }
    int sum = 0;
    for (int n : mWrites)
        sum += n;
    EXPECT_EQ(sum, 500);
    EXPECT_EQ(mWrites.last(), 20);
}

INSTANTIATE_TEST_SUITE_P(Generations, NvramResetLinked, ::testing::Values(1, 2, 4));

namespace {
class NvramResetSaid : public NvramResetLinked
{
};
} // namespace

// A third-generation program that keeps no operand in NVRAM: only reads go out, and the
// window says at once that there was nothing to clear.
TEST_F(NvramResetSaid, AProgramWithoutNvramIsSaidToHaveNothingToClear)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    device->setStatusFlags(0x01);
    device->setPidTables(0, 0, 0);
    dbl.clearLog();
    bool shown = false;
    whenModal<TfmNvRAM>([&](TfmNvRAM *d) {
        shown = true;
        EXPECT_TRUE(d->HasProgram());
        EXPECT_EQ(d->LbMsg->text(), LoadText(40590));
        EXPECT_EQ(d->BtStartClick(), 0) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(d->windowTitle(), LoadText(62310));
        EXPECT_EQ(d->LbMsg->text(), LoadText(62313));
        EXPECT_TRUE(d->LbMsg->isVisible());
        EXPECT_FALSE(d->PBar->isVisible());
        EXPECT_EQ(d->BtCancel->text(), LoadText(19627));
        shot(d, QStringLiteral("TfmNvRAM_nothing_to_clear"));
        d->BtCancel->click();
    });
    window->action(QStringLiteral("AcResetNVRAM"))->trigger();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(comptest::requestsOf(dbl, 131).isEmpty());
    EXPECT_EQ(memory(0x6000, 1), QByteArray(1, char(0xAA)));
}

// A write the controller refuses stops the clearing: the window says where, why and how
// much was cleared; the areas after it keep their bytes.
TEST_F(NvramResetSaid, AStoppedClearingSaysWhereAndHowFarItGot)
{
    ASSERT_NO_FATAL_FAILURE(start(2));
    dbl.queueFaultOn(
        [](const testdouble::ScpRequest &r) {
            return r.command == 131 && r.data.size() >= 2 && uint8_t(r.data[0]) == 0xF0 && uint8_t(r.data[1]) == 0x60;
        },
        testdouble::Fault::status(31));
    bool shown = false;
    whenModal<TfmNvRAM>([&](TfmNvRAM *d) {
        shown = true;
        const int rc = d->BtStartClick();
        EXPECT_NE(rc, 0);
        EXPECT_EQ(d->windowTitle(), LoadText(62315));
        // The controller's cause after the colon, as a clause.
        EXPECT_EQ(d->LbMsg->text(), LoadText(62314).arg(QStringLiteral("60F0"), AsClause(LoadText(rc))).arg(240).arg(840));
        EXPECT_EQ(d->BtCancel->text(), LoadText(19627));
        d->BtCancel->click();
    });
    window->action(QStringLiteral("AcResetNVRAM"))->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(memory(0x6000, 240), QByteArray(240, '\0'));
    EXPECT_EQ(memory(0x6400, 1), QByteArray(1, char(0xAA)));
}

// A clearing whose controller freezes on one of its writes: that write went out, so the
// window says that it was sent and not confirmed and that the controller may still clear
// its bytes, not that they were left as they were; once the controller answers (and
// carries the write out) the bytes are read back and the window says what they hold.
TEST_F(NvramResetSaid, AWriteTheControllerFreezesOnIsSaidSentAndReadBack)
{
    ASSERT_NO_FATAL_FAILURE(start(2));
    auto freeze = std::make_shared<testdouble::RequestGate>();
    const auto thawAtEnd = qScopeGuard([freeze] { freeze->open(); });
    dbl.setHandler(testdouble::RequestGate::hold(freeze, [](const testdouble::ScpRequest &r) {
        return r.command == 131 && r.data.size() >= 2 && uint8_t(r.data[0]) == 0xF0 && uint8_t(r.data[1]) == 0x60;
    }, device->handler()));
    bool shown = false;
    QString said, after;
    whenModal<TfmNvRAM>([&](TfmNvRAM *d) {
        shown = true;
        const int rc = d->BtStartClick();
        EXPECT_TRUE(PortFailureText::isLinkFailure(rc)) << rc;
        said = d->LbMsg->text();
        EXPECT_EQ(d->windowTitle(), LoadText(62315));
        freeze->open();
        EXPECT_TRUE(socktest::waitUntil([&] { return d->LbMsg->text() != said; }, 120000));
        after = d->LbMsg->text();
        shot(d, QStringLiteral("TfmNvRAM_write_unconfirmed_read_back"));
        d->BtCancel->click();
    });
    window->action(QStringLiteral("AcResetNVRAM"))->trigger();
    ASSERT_TRUE(shown);
    const QString unconfirmed = LoadText(65209);
    EXPECT_TRUE(said.startsWith(unconfirmed.left(unconfirmed.indexOf(QLatin1String("%3")))
                                    .arg(QStringLiteral("60F0"), QStringLiteral("612B"))))
        << said.toStdString();
    // The box says the same, not only that the controller did not answer.
    EXPECT_TRUE(presenter.texts.contains(said)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    // The last 60 bytes of the R area, written once the controller went on.
    EXPECT_EQ(memory(0x60F0, 60), QByteArray(60, '\0'));
    EXPECT_EQ(memory(0x612C, 1), QByteArray(1, char(0xAA)));
    EXPECT_TRUE(after.endsWith(UnconfirmedWrite::HoldsNowText(accesstest::kStation, QStringLiteral("60F0h-612Bh"),
                                                              LoadText(65210).arg(60))))
        << after.toStdString();
}
